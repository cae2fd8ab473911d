#pragma once

// The description of interleaved sample data as media files store it in their
// "fmt " chunk: a format tag (1 integer PCM, 3 IEEE float, anything else a
// compressed codec), the channel count, the sampling rate, the byte rate, the
// bytes of one sample frame, the bits of one sample and the count of
// codec-specific bytes that follow the 18-byte record in the file.
//
// Kept as plain fields in host order; readFrom/writeTo convert to and from the
// file's little-endian record.

#include <cstddef>
#include <cstdint>

namespace Media {

struct WaveFormat {
    static constexpr std::uint16_t formatPcm = 1;
    static constexpr std::uint16_t formatIeeeFloat = 3;
    // The record with its extra-size field; files may store only the first
    // 16 bytes (no extra-size field) for integer PCM.
    static constexpr std::size_t recordBytes = 18;
    static constexpr std::size_t shortRecordBytes = 16;

    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t extraSize = 0;

    // Uncompressed formats: block alignment = channels × bits / 8 and byte
    // rate = block alignment × rate, no extra bytes.
    static WaveFormat pcm(std::uint16_t channels, std::uint32_t samplesPerSec, std::uint16_t bitsPerSample)
    {
        return uncompressed(formatPcm, channels, samplesPerSec, bitsPerSample);
    }
    static WaveFormat ieeeFloat(std::uint16_t channels, std::uint32_t samplesPerSec)
    {
        return uncompressed(formatIeeeFloat, channels, samplesPerSec, 32);
    }

    // Reads the record from the first bytes of a format chunk. A 16-byte
    // chunk has no extra-size field (read as 0). Returns false, leaving the
    // object unchanged, when fewer than 16 bytes are given.
    bool readFrom(const std::uint8_t* bytes, std::size_t size)
    {
        if (bytes == nullptr || size < shortRecordBytes)
            return false;
        formatTag = read16(bytes + 0);
        channels = read16(bytes + 2);
        samplesPerSec = read32(bytes + 4);
        avgBytesPerSec = read32(bytes + 8);
        blockAlign = read16(bytes + 12);
        bitsPerSample = read16(bytes + 14);
        extraSize = size >= recordBytes ? read16(bytes + 16) : 0;
        return true;
    }

    // Writes the 18-byte little-endian record.
    void writeTo(std::uint8_t* bytes) const
    {
        write16(bytes + 0, formatTag);
        write16(bytes + 2, channels);
        write32(bytes + 4, samplesPerSec);
        write32(bytes + 8, avgBytesPerSec);
        write16(bytes + 12, blockAlign);
        write16(bytes + 14, bitsPerSample);
        write16(bytes + 16, extraSize);
    }

    friend bool operator==(const WaveFormat&, const WaveFormat&) = default;

private:
    static WaveFormat uncompressed(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits)
    {
        WaveFormat format;
        format.formatTag = tag;
        format.channels = channels;
        format.samplesPerSec = rate;
        format.blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
        format.avgBytesPerSec = format.blockAlign * rate;
        format.bitsPerSample = bits;
        return format;
    }
    static std::uint16_t read16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }
    static std::uint32_t read32(const std::uint8_t* at)
    {
        return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
               static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
    }
    static void write16(std::uint8_t* at, std::uint16_t value)
    {
        at[0] = static_cast<std::uint8_t>(value);
        at[1] = static_cast<std::uint8_t>(value >> 8);
    }
    static void write32(std::uint8_t* at, std::uint32_t value)
    {
        for (int index = 0; index < 4; ++index)
            at[index] = static_cast<std::uint8_t>(value >> (8 * index));
    }
};

} // namespace Media
