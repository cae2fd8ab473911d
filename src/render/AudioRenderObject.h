#pragma once

// The audio render context: what every audio effect operation of one object
// sees. A section walk fills one record per frame window and queues a copy
// for each sounding object. So far the record and its sample window; the
// audio walk and tasks that fill and use it follow with the audio worker.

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

class AudioRenderObject : public RenderObjectBase {
public:
    // 1.0 and 1.0 at the start of a section; the audio outputs scale them
    // and later effects of the same pass see the scaled gains.
    float leftGain = 1.0f;
    float rightGain = 1.0f;
    // The block the objects mix into; borrowed from the audio task.
    Media::AudioBuffer* target = nullptr;
    // The innermost "グループ制御(音声)" object in force, or empty.
    std::shared_ptr<Edit::Object> audioGroupObject;
    SampleRange sampleRange;
};

} // namespace Render
