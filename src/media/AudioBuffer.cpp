#include "media/AudioBuffer.h"

#include "media/RawAudioBuffer.h"
#include "system/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Media {

namespace {

constexpr std::uint32_t vectorBytes = 32;
constexpr std::uint32_t framesPerGroup = 8;

std::uint32_t roundUp(std::uint32_t value, std::uint32_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// Bytes for count floats, padded to whole 32-byte vectors.
std::uint32_t paddedFloatBytes(std::uint32_t count)
{
    return roundUp(count * static_cast<std::uint32_t>(sizeof(float)), vectorBytes);
}

// The nearest 16-bit value, ties to even (the rounding mode is the default
// round-to-nearest), clamped. fmax/fmin also send NaN to the lower bound,
// as the saturating vector conversion does.
std::int16_t toPcm16(float value)
{
    float scaled = std::nearbyint(value * 32768.0f);
    scaled = std::fmin(std::fmax(scaled, -32768.0f), 32767.0f);
    return static_cast<std::int16_t>(scaled);
}

} // namespace

void AudioBuffer::allocate(std::uint32_t sampleCount, std::uint32_t channelCount)
{
    samples = sampleCount;
    channels = channelCount;
    channel0.allocMemory(paddedFloatBytes(sampleCount));
    if (channelCount == 2)
        channel1.allocMemory(paddedFloatBytes(sampleCount));
    else
        channel1.release();
}

float* AudioBuffer::getChannelData(std::uint32_t channel)
{
    return reinterpret_cast<float*>(channel == 0 || channels == 1 ? channel0.getData() : channel1.getData());
}

const float* AudioBuffer::getChannelData(std::uint32_t channel) const
{
    return reinterpret_cast<const float*>(channel == 0 || channels == 1 ? channel0.getData() : channel1.getData());
}

void AudioBuffer::clear()
{
    clearFrom(0);
}

void AudioBuffer::clearFrom(std::uint32_t position)
{
    if (position >= samples)
        return;
    const std::size_t bytes = static_cast<std::size_t>(samples - position) * sizeof(float);
    std::memset(getChannelData(0) + position, 0, bytes);
    if (channels == 2)
        std::memset(getChannelData(1) + position, 0, bytes);
}

std::uint32_t AudioBuffer::copyFrom(std::uint32_t position, const AudioBuffer& source, std::uint32_t begin,
                                    std::uint32_t end)
{
    if (end <= begin || position >= samples)
        return position;
    const std::uint32_t count = std::min(end - begin, samples - position);
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(float);
    // Channel 0 first: for a one-channel buffer the second copy below lands
    // on channel 0 again and wins.
    std::memmove(getChannelData(0) + position, source.getChannelData(0) + begin, bytes);
    std::memmove(getChannelData(1) + position, source.getChannelData(1) + begin, bytes);
    return position + count;
}

std::unique_ptr<AudioBuffer> AudioBuffer::clone() const
{
    auto copy = std::make_unique<AudioBuffer>();
    copy->allocate(samples, channels);
    const std::size_t bytes = static_cast<std::size_t>(samples) * sizeof(float);
    if (bytes > 0) {
        std::memcpy(copy->channel0.getData(), channel0.getData(), bytes);
        if (channels == 2)
            std::memcpy(copy->channel1.getData(), channel1.getData(), bytes);
    }
    return copy;
}

void AudioBuffer::convertTo(RawAudioBuffer& target) const
{
    enum class Layout { pcm16Stereo, floatStereo, floatMono };
    Layout layout;
    if (target.channels == 2 && target.format == 1 && target.bitsPerSample == 16)
        layout = Layout::pcm16Stereo;
    else if (target.channels == 2 && target.format == 3 && target.bitsPerSample == 32)
        layout = Layout::floatStereo;
    else if (target.channels == 1 && target.format == 3 && target.bitsPerSample == 32)
        layout = Layout::floatMono;
    else
        throw System::makeExceptionFormat("Media::AudioBuffer::convertTo", "audio format not supported.",
                                          L"format = %d, bit = %d, ch = %d", target.format, target.bitsPerSample,
                                          target.channels);

    // Room for whole groups of 8 frames of what this layout writes, even when
    // the caller's block size is too small for it; the size field tells the
    // bytes of the frames held (the second call only sets the size).
    const std::uint32_t frameBytes = layout == Layout::floatStereo ? 8 : 4;
    target.samples = samples;
    target.bytes.allocMemory(
        roundUp(roundUp(samples, framesPerGroup) * std::max(target.blockSize, frameBytes), vectorBytes));
    target.bytes.allocMemory(samples * target.blockSize);
    if (samples == 0)
        return;

    const float* left = getChannelData(0);
    const float* right = getChannelData(1);
    std::uint8_t* out = target.bytes.getData();
    switch (layout) {
    case Layout::pcm16Stereo: {
        auto* pcm = reinterpret_cast<std::int16_t*>(out);
        for (std::uint32_t i = 0; i < samples; ++i) {
            pcm[2 * i] = toPcm16(left[i]);
            pcm[2 * i + 1] = toPcm16(right[i]);
        }
        break;
    }
    case Layout::floatStereo: {
        auto* floats = reinterpret_cast<float*>(out);
        for (std::uint32_t i = 0; i < samples; ++i) {
            floats[2 * i] = left[i];
            floats[2 * i + 1] = right[i];
        }
        break;
    }
    case Layout::floatMono: {
        // The sum, not the average: a one-channel source gives twice its value.
        auto* floats = reinterpret_cast<float*>(out);
        for (std::uint32_t i = 0; i < samples; ++i)
            floats[i] = left[i] + right[i];
        break;
    }
    }
}

} // namespace Media
