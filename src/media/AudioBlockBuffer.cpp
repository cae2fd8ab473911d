/*
 * Turns a block of interleaved audio bytes into separate float arrays, one per channel. The
 * format, bit depth and channel count together choose a branch, which sizes the buffer with
 * allocate before it takes the channel pointers and fills them. Float input is copied bit for bit,
 * while 16-bit and 24-bit integers go through the helpers and come out from -1 up to just below 1.
 * A combination outside these branches is logged and leaves zero samples instead of throwing.
 */
#include "media/AudioBlockBuffer.h"

#include "system/Log.h"

#include <cstring>

namespace Media {

namespace {

// The exact single-precision factors 1/32768 and 1/2147483648.
constexpr float pcm16Scale = 3.0517578e-5f;
constexpr float pcm24Scale = 4.656613e-10f;

float pcm16At(const std::uint8_t* at)
{
    // The cast to 16 bits brings the sign back: bytes 00 80 join to 32768, become -32768 and scale
    // to -1.0.
    return static_cast<float>(static_cast<std::int16_t>(at[0] | at[1] << 8)) * pcm16Scale;
}

// The 24-bit little-endian value shifted into the top of a signed 32-bit
// integer, so bytes 00 00 80 give -2^31.
float pcm24At(const std::uint8_t* at)
{
    // Each byte is widened to unsigned first, since shifting a promoted int of 0x80 or more by 24
    // would run into its sign bit.
    const std::uint32_t bits = static_cast<std::uint32_t>(at[0]) << 8 | static_cast<std::uint32_t>(at[1]) << 16 |
                               static_cast<std::uint32_t>(at[2]) << 24;
    return static_cast<float>(static_cast<std::int32_t>(bits)) * pcm24Scale;
}

} // namespace

void AudioBlockBuffer::convertFrom(const InterleavedAudioBlock& block)
{
    const std::uint32_t byteCount = block.bytes.getSize();
    const std::uint8_t* bytes = block.bytes.getData();

    if (block.format == 3 && block.bitsPerSample == 32 && block.channels == 2) {
        allocate(byteCount / 8, 2);
        float* left = getChannelData(0);
        float* right = getChannelData(1);
        for (std::uint32_t i = 0; i < samples; ++i) {
            std::memcpy(&left[i], bytes + 8 * i, 4);
            std::memcpy(&right[i], bytes + 8 * i + 4, 4);
        }
    } else if (block.format == 3 && block.bitsPerSample == 32 && block.channels == 1) {
        // Mono float stays at one channel, unlike mono integer input, which is doubled to two.
        allocate(byteCount / 4, 1);
        // With no samples the pointers may be null, which memcpy does not allow even for a length
        // of 0.
        if (samples > 0)
            std::memcpy(getChannelData(0), bytes, static_cast<std::size_t>(samples) * 4);
    } else if (block.format == 1 && block.bitsPerSample == 16 && (block.channels == 1 || block.channels == 2)) {
        const std::uint32_t frameBytes = 2 * block.channels;
        // The division drops an incomplete last frame: 10 bytes of 16-bit stereo give 2 frames and
        // leave 2 bytes unread.
        allocate(byteCount / frameBytes, 2);
        float* left = getChannelData(0);
        float* right = getChannelData(1);
        for (std::uint32_t i = 0; i < samples; ++i) {
            const std::uint8_t* frame = bytes + static_cast<std::size_t>(i) * frameBytes;
            left[i] = pcm16At(frame);
            right[i] = block.channels == 2 ? pcm16At(frame + 2) : left[i];
        }
    } else if (block.format == 1 && block.bitsPerSample == 24 && (block.channels == 1 || block.channels == 2)) {
        const std::uint32_t frameBytes = 3 * block.channels;
        allocate(byteCount / frameBytes, 2);
        float* left = getChannelData(0);
        float* right = getChannelData(1);
        for (std::uint32_t i = 0; i < samples; ++i) {
            const std::uint8_t* frame = bytes + static_cast<std::size_t>(i) * frameBytes;
            left[i] = pcm24At(frame);
            // Mono repeats the left sample just written, so left has to be filled first.
            right[i] = block.channels == 2 ? pcm24At(frame + 3) : left[i];
        }
    } else {
        System::Log::warn("Media::AudioBlockBuffer::AudioBlockBuffer",
                          "can not convert audio data. format=%d bit=%d channel=%d", static_cast<int>(block.format),
                          static_cast<int>(block.bitsPerSample), static_cast<int>(block.channels));
        allocate(0, 2);
    }
}

} // namespace Media
