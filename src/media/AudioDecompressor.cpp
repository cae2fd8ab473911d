#include "media/AudioDecompressor.h"

#include "platform/AudioStreamDecoder.h"
#include "system/Exception.h"

#include <algorithm>
#include <cstring>

namespace Media {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatIeeeFloat = 3;
// The record without the count of extra bytes, as old files store it.
constexpr std::uint32_t kShortWaveFormatBytes = 16;
constexpr std::uint32_t kWaveFormatBytes = 18;

std::uint16_t readWaveU16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t readWaveU32(const std::uint8_t* bytes)
{
    return readWaveU16(bytes) | static_cast<std::uint32_t>(readWaveU16(bytes + 2)) << 16;
}

} // namespace

AudioDecompressor::AudioDecompressor() : decoder_(std::make_unique<Platform::AudioStreamDecoder>()) {}

AudioDecompressor::~AudioDecompressor() = default;

bool AudioDecompressor::initialize()
{
    if (format.getSize() < kShortWaveFormatBytes)
        return false;
    const std::uint8_t* record = format.getData();
    Platform::AudioStreamFormat source;
    source.formatTag = readWaveU16(record);
    source.channels = readWaveU16(record + 2);
    source.samplesPerSecond = readWaveU32(record + 4);
    source.averageBytesPerSecond = readWaveU32(record + 8);
    source.blockAlign = readWaveU16(record + 12);
    source.bitsPerSample = readWaveU16(record + 14);
    if (format.getSize() >= kWaveFormatBytes) {
        // The count the record gives, limited to the bytes really there.
        const std::uint32_t declared = readWaveU16(record + 16);
        source.extraSize = std::min(declared, format.getSize() - kWaveFormatBytes);
        source.extraBytes = record + kWaveFormatBytes;
    }

    destinationFormat = WaveFormat{};
    destinationFormat.formatTag = kFormatPcm;
    destinationFormat.channels = source.channels;
    destinationFormat.samplesPerSecond = source.samplesPerSecond;
    destinationFormat.blockAlign = static_cast<std::uint16_t>(source.channels * 2);
    destinationFormat.averageBytesPerSecond = destinationFormat.blockAlign * source.samplesPerSecond;
    destinationFormat.bitsPerSample = 16;

    // Plain PCM and float need no decompressor.
    if (source.formatTag == kFormatPcm || source.formatTag == kFormatIeeeFloat)
        return false;
    if (!decoder_->open(source))
        return false;

    // Two seconds of decoded audio each; the product is kept within 32 bits.
    const std::uint64_t twoSeconds = 2ull * destinationFormat.blockAlign * source.samplesPerSecond;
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

    producedBytes = outputBytes = static_cast<std::uint32_t>(result.producedBytes);
    const auto consumed = static_cast<std::uint32_t>(result.consumedBytes);
    sourceLength = available - consumed;
    if (sourceLength > 0 && consumed > 0)
        std::memmove(sourceBuffer.getData(), sourceBuffer.getData() + consumed, sourceLength);

    if (result.error != 0)
        throw System::makeExceptionFormat("Media::AudioDecompressor::decode", "acmStreamConvert failed.",
                                          L"MMRESULT = %d", result.error);
}

void AudioDecompressor::dropSourceData()
{
    sourceLength = 0;
    decoder_->reset();
}

} // namespace Media
