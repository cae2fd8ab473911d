#pragma once

// A planar float buffer made from a block of interleaved file data (integer
// PCM or float), as the built-in readers deliver it; shared read-only between
// the audio cache and the render workers once filled.

#include "media/AudioBuffer.h"
#include "media/InterleavedAudioBlock.h"

namespace Media {

class AudioBlockBuffer : public AudioBuffer {
public:
    AudioBlockBuffer() = default;
    explicit AudioBlockBuffer(const InterleavedAudioBlock& block) { convertFrom(block); }

    // Converts the block, reusing the arrays when they are large enough:
    //   float 32-bit stereo / mono: the floats, de-interleaved / copied (mono
    //     stays one channel);
    //   PCM 16-bit: × 1/32768; PCM 24-bit: the three bytes in the top of a
    //     32-bit integer × 1/2147483648; mono integer data gives the same
    //     value in both channels of a stereo buffer.
    // Trailing bytes that do not fill a frame are ignored. Any other
    // combination logs a WARN line and leaves an empty stereo buffer.
    void convertFrom(const InterleavedAudioBlock& block);
};

} // namespace Media
