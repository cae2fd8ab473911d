#pragma once

// Little-endian fields of media file headers, and the wave format details the
// built-in AVI and WAV readers share.

#include "media/WaveFormat.h"
#include "system/DataBuffer.h"

#include <cstdint>
#include <cstring>

namespace Plugin::ReaderBytes {

// The highest sample rate the readers take: one second of it must fit an
// audio block buffer, and a decompressor's buffers are sized from it, so a
// header claiming more is refused before any buffer is made.
constexpr std::uint32_t kMaxSampleRate = 1000000;

inline std::uint16_t readU16(const std::uint8_t* at)
{
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

inline std::uint32_t readU32(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

inline std::uint64_t readU64(const std::uint8_t* at)
{
    return static_cast<std::uint64_t>(readU32(at)) | static_cast<std::uint64_t>(readU32(at + 4)) << 32;
}

// Reads the wave format record of a format chunk. An extensible record
// (tag 0xFFFE) whose sub-format is integer PCM or IEEE float is taken as that
// plain format, so 24-bit and float files written that way read directly.
// False when the chunk is shorter than the 16-byte record.
inline bool readWaveFormat(const System::DataBuffer& chunk, Media::WaveFormat& wave)
{
    if (!wave.readFrom(chunk.getData(), chunk.getSize()))
        return false;
    constexpr std::uint16_t kExtensible = 0xFFFE;
    // The sub-format GUID follows valid bits (2) and the channel mask (4) in
    // the 22 extra bytes; its last 14 bytes are the same for every plain tag.
    static constexpr std::uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    if (wave.formatTag == kExtensible && wave.extraSize >= 22 && chunk.getSize() >= 18 + 22) {
        const std::uint8_t* guid = chunk.getData() + 18 + 6;
        const std::uint16_t tag = readU16(guid);
        if ((tag == Media::WaveFormat::formatPcm || tag == Media::WaveFormat::formatIeeeFloat) &&
            std::memcmp(guid + 2, kGuidTail, sizeof(kGuidTail)) == 0)
            wave.formatTag = tag;
    }
    return true;
}

} // namespace Plugin::ReaderBytes
