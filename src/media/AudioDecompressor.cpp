/*
 * Feeds compressed audio through a platform stream decoder and hands back 16-bit PCM, using one
 * buffer for each side. A successful initialize must come first, since it opens the decoder and
 * sizes both buffers; after that, insertions and decode calls alternate. Each decode overwrites
 * the PCM of the one before, so a caller takes the output before converting again, while
 * unconsumed input carries over through sourceLength.
 */
#include "media/AudioDecompressor.h"

#include "platform/AudioStreamDecoder.h"
#include "system/Exception.h"

#include <algorithm>
#include <cstring>

namespace Media {

AudioDecompressor::AudioDecompressor() : decoder_(std::make_unique<Platform::AudioStreamDecoder>()) {}

// Defined here because the header only forward-declares the decoder, and unique_ptr needs the
// complete type to delete it.
AudioDecompressor::~AudioDecompressor() = default;

bool AudioDecompressor::initialize()
{
    // Cleared first, so every early return leaves decode doing nothing, even after an earlier
    // success.
    prepared_ = false;
    WaveFormat record;
    if (!record.readFrom(format.getData(), format.getSize()))
        return false;
    Platform::AudioStreamFormat source;
    source.formatTag = record.formatTag;
    source.channels = record.channels;
    source.samplesPerSecond = record.samplesPerSec;
    source.averageBytesPerSecond = record.avgBytesPerSec;
    source.blockAlign = record.blockAlign;
    source.bitsPerSample = record.bitsPerSample;
    if (format.getSize() >= WaveFormat::recordBytes) {
        // The codec bytes the record counts, limited to the bytes really there.
        source.extraSize = std::min<std::size_t>(record.extraSize, format.getSize() - WaveFormat::recordBytes);
        source.extraBytes = format.getData() + WaveFormat::recordBytes;
    }

    // 16-bit PCM with the source's channels and rate.
    destinationFormat = WaveFormat::pcm(record.channels, record.samplesPerSec, 16);

    // Plain PCM and float need no decompressor.
    if (source.formatTag == WaveFormat::formatPcm || source.formatTag == WaveFormat::formatIeeeFloat)
        return false;
    if (!decoder_->open(source))
        return false;

    // Two seconds of decoded audio each; the product is kept within 32 bits.
    const std::uint64_t twoSeconds = 2ull * destinationFormat.blockAlign * record.samplesPerSec;
    // At 48000 Hz stereo this is 2 × 4 × 48000 = 384000 bytes; a rate of zero gives 0 and is
    // refused.
    if (twoSeconds == 0 || twoSeconds > UINT32_MAX) {
        decoder_->close();
        return false;
    }
    sourceBuffer.allocMemory(static_cast<std::uint32_t>(twoSeconds));
    destinationBuffer.allocMemory(static_cast<std::uint32_t>(twoSeconds));
    prepared_ = true;
    sourceLength = 0;
    producedBytes = 0;
    outputBytes = 0;
    return true;
}

void AudioDecompressor::insertSourceData(const std::uint8_t* bytes, std::uint32_t count)
{
    // The first test keeps the subtraction in the second from wrapping, and subtracting avoids an
    // overflowing sum.
    if (count > sourceBuffer.getSize() || sourceLength > sourceBuffer.getSize() - count)
        throw System::makeException("Media::AudioDecompressor::insertSourceData", "not enough source buffer.", nullptr);
    if (count > 0)
        std::memcpy(sourceBuffer.getData() + sourceLength, bytes, count);
    sourceLength += count;
}

void AudioDecompressor::decode()
{
    if (!prepared_)
        return;
    producedBytes = 0;
    outputBytes = 0;
    // A reader that wrote past the buffer's end cannot have more than it.
    const std::uint32_t available = std::min(sourceLength, sourceBuffer.getSize());
    const Platform::AudioDecodeResult result =
        decoder_->decode(sourceBuffer.getData(), available, destinationBuffer.getData(), destinationBuffer.getSize());

    // The counts and the leftover input are settled before the error check, so they already
    // describe this call when it throws.
    producedBytes = outputBytes = static_cast<std::uint32_t>(result.producedBytes);
    const auto consumed = static_cast<std::uint32_t>(result.consumedBytes);
    sourceLength = available - consumed;
    // With 1000 bytes available and 900 consumed, the last 100 move to the front; memmove because
    // the ranges can overlap.
    if (sourceLength > 0 && consumed > 0)
        std::memmove(sourceBuffer.getData(), sourceBuffer.getData() + consumed, sourceLength);

    if (result.error != 0)
        throw System::makeExceptionFormat("Media::AudioDecompressor::decode", "acmStreamConvert failed.",
                                          L"MMRESULT = %d", result.error);
}

void AudioDecompressor::dropSourceData()
{
    // producedBytes and outputBytes stay as they are, so PCM already decoded can still be taken.
    sourceLength = 0;
    decoder_->reset();
}

} // namespace Media
