#pragma once

// "時間制御(オブジェクト)": a control object that re-times the layers below
// it. While the section walk passes it, the frame and time of the render
// context become the moment its "位置" item names: a percentage of the
// control object's own length, read at a frame that "繰り返し" plays the
// span over several times and "コマ落ち" holds for several frames. The walk
// restores the asked frame after the last covered layer.
//

#include "effect/EffectBase.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"

#include <cstdint>

namespace Render {
class AudioRenderObject;
}

namespace Effect {

class TimeControl final : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"時間制御(オブジェクト)";

    TimeControl();
    ~TimeControl() override;

    // Rewrites the context's frame and time (the walk calls it before any
    // task of the covered layers is queued).
    void prepareVideo(Render::RenderObject& object) override;
    // The same without frame dropping: the sound is never held.
    void prepareAudio(Render::RenderObject& object) override;
    // The same on the audio context, whose sample window then starts at the
    // mapped time: llround(audio rate × t × scale ÷ rate).
    void prepareAudio(Render::AudioRenderObject& object);
    EffectItemInteger* getLayerRange() override { return &layerRange; }
    // "位置" back to its standard course: linear from 0 to 100.
    void resetItems() override;
    std::shared_ptr<EffectBase> create() override;

    // The mapped time (a fractional frame) for the context's frame, the
    // control object spanning start..end (both inclusive), played repeat
    // times over and held for drop frames.
    double mapTime(const Render::RenderObject& object, std::int32_t start, std::int32_t end, std::int32_t repeat,
                   std::int32_t drop) const;
    // The first sample of the audio range for mapped time t:
    // llround(audioRate × t × scale ÷ rate).
    static std::int64_t firstSample(std::int32_t audioRate, double time, std::int32_t rate, std::int32_t scale);

    EffectItemNumber position{items, L"位置", 0, 0, 100, 0.001};
    EffectItemInteger repeat{items, L"繰り返し", 1, 1, 1, 100};
    EffectItemInteger drop{items, L"コマ落ち", 1, 1, 1, 100};
    EffectItemLayerRange layerRange{items};

private:
    void retime(Render::RenderObject& object, std::int32_t dropFrames) const;
};

} // namespace Effect
