#pragma once

// A planar audio buffer holding the given channels (lists of equal length),
// for the audio buffer tests.

#include "media/AudioBuffer.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace TestSupport {

inline Media::AudioBuffer makeAudioBuffer(const std::vector<std::vector<float>>& channels)
{
    Media::AudioBuffer buffer;
    const auto samples = static_cast<std::uint32_t>(channels[0].size());
    buffer.allocate(samples, static_cast<std::uint32_t>(channels.size()));
    for (std::uint32_t c = 0; c < channels.size(); ++c) {
        if (samples > 0)
            std::memcpy(buffer.getChannelData(c), channels[c].data(), samples * sizeof(float));
    }
    return buffer;
}

} // namespace TestSupport
