#pragma once

// The mixing routine of the outputs that sound ("音声再生", "映像再生"): adds
// an object's block of samples into the scene's block with a left and a
// right gain. A mono source feeds both sides; a mono destination receives
// both contributions.

namespace Media {
class AudioBuffer;
}
namespace Render {
class AudioRenderObject;
class RenderObject;
} // namespace Render

namespace Effect {

class OutputAudioEffect {
public:
    // target[i] += source[i] × gain for exactly the first n samples, n the
    // smaller of the two counts: a shorter source leaves the rest of the
    // block as it was, and the channels' padding is never read.
    static void mixAudio(float gainLeft, float gainRight, Media::AudioBuffer& target, const Media::AudioBuffer& source);
    // Mixes source into target with the context's gains, multiplied by the
    // gains of the audio group control in force (when the context has one).
    static void mixAudio(const Render::AudioRenderObject& object, Media::AudioBuffer& target,
                         const Media::AudioBuffer& source);

protected:
    // A video-side context with the audio context's base, through which the
    // items are read at the context's frame and time.
    static Render::RenderObject itemContext(const Render::AudioRenderObject& object);
};

} // namespace Effect
