#pragma once

// The audio render context: what every audio effect operation of one object
// sees. An audio section walk fills one record for a frame's sample window
// and queues a copy for each sounding object; the copy is what that object's
// effects see on "RenderObjectWorkerAudio".
//
// The effect slots take the video-side context (Render::RenderObject): the
// walkers below call them with a context that carries this record's base and
// points back at it (RenderObject::audioObject), so audio effects reach the
// gains, the target block and the sample window through it. Frame and time
// that an effect rewrites on that context are copied back here.

#include "render/RenderObject.h"

#include <cstdint>
#include <memory>

namespace Edit {
class Object;
}
namespace Media {
class AudioBuffer;
}

namespace Render {

// The sample window of one frame.
struct SampleRange {
    // First sample of the window minus the current object's first sample:
    // where the window lies inside the object's sound.
    std::int64_t objectOffset = 0;
    // The scene's audio sampling rate in Hz.
    std::int32_t audioRate = 0;
    // First sample of the window, counted from the scene's frame 0.
    std::int64_t start = 0;
    // Samples in the window.
    std::int32_t count = 0;
};

// The first sample of frame at audioRate for a scene of rate ÷ scale frames
// per second: llround(audioRate × frame × scale ÷ rate), halves away from
// zero. Exact for every 32-bit frame (integer arithmetic, no float drift);
// 0 for a rate of 0.
std::int64_t frameToSample(std::int32_t audioRate, std::int64_t frame, std::int32_t rate, std::int32_t scale);

class AudioRenderObject;

// The window of the context's frame and its current object:
// {start − first sample of the object, A, start, count} with start the
// first sample of the frame and count the samples up to the next frame's.
SampleRange getFrameSampleRange(const AudioRenderObject& object);

class AudioRenderObject : public RenderObjectBase {
public:
    // ---- chains ----
    // Replaces the chain by the current object followed by the audio filter
    // objects of the following layers (RenderObject::collectObjectChain with
    // media 2).
    void collectObjectChain();
    // Appends the audio group object in force and its enclosing audio
    // groups, innermost first, each only when it carries effects besides its
    // control. A parent counts when it is shown, enabled, of media 2 or 3
    // and named "グループ制御(音声)".
    void collectGroupChain();

    // ---- chain walkers ----
    // Each visits the chain's objects in order, making each current with its
    // section position, and makes the remembered object current again after,
    // also when an effect throws.
    // prepareAudio of every enabled input and filter (types 1 and 3).
    void callAudioTimeHook();
    // filterAudio of every enabled filter of media 2 or 3, each given the
    // previous result; stops as soon as the block is missing or empty.
    std::unique_ptr<Media::AudioBuffer> applyAudioFilters(std::unique_ptr<Media::AudioBuffer> block);
    // Mixes block into the target with the output effect (index 1) of the
    // chain's first object; nothing for an empty block.
    void outputAudio(Media::AudioBuffer* block);

    // The object task: input, filters, output into the target.
    void renderObject();

    // A video-side context with this record's base, pointing back here; the
    // effect slots are called with it.
    RenderObject makeSlotContext();
    // Copies frame and time back when the slot call changed them on context.
    void takeTimeFrom(const RenderObject& context, std::int32_t frameBefore, double timeBefore,
                      std::int32_t timeStateBefore);

    // 1.0 and 1.0 at the start of a section; the audio outputs scale them
    // and later effects of the same pass see the scaled gains.
    float leftGain = 1.0f;
    float rightGain = 1.0f;
    // The block the objects mix into; borrowed from the audio task.
    Media::AudioBuffer* target = nullptr;
    // The innermost "グループ制御(音声)" object in force, or empty.
    std::shared_ptr<Edit::Object> audioGroupObject;
    SampleRange sampleRange;

private:
    template <typename Visit>
    void walkChain(Visit visit);
};

} // namespace Render
