/*
 * Replaces the frame and time of a render context with a moment computed from the control object's
 * span and its items. Video and audio both go through retime, which has mapTime do the arithmetic
 * and then writes the result into the context. The audio side also moves the start of its sample
 * window. The mapping reads the very frame it overwrites, so a second pass over one context would
 * map an already mapped frame.
 */
#include "effect/object/TimeControl.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "render/AudioRenderObject.h"

#include <algorithm>
#include <cmath>

namespace Effect {

TimeControl::TimeControl() : EffectBase(kName, EffectType::Control, EffectMedia::VideoAudio)
{
    objectClass = EffectMedia::ReplaceableControl;
    category = L"オブジェクト制御";
}

TimeControl::~TimeControl() = default;

std::shared_ptr<EffectBase> TimeControl::create()
{
    return std::make_shared<TimeControl>();
}

void TimeControl::resetItems()
{
    position.setMovement(findMovement(L"直線移動(時間制御)"));
    // Both slots must exist before index 1 is set.
    position.resizeValues(2);
    position.setValue(0, 0);
    position.setValue(100, 1);
}

double TimeControl::mapTime(const Render::RenderObject& object, std::int32_t start, std::int32_t end,
                            std::int32_t repeat, std::int32_t drop) const
{
    const std::int64_t span = static_cast<std::int64_t>(end) - start + 1;
    const std::int64_t relative = static_cast<std::int64_t>(object.frame) - start;
    // C++ % truncates toward zero, as the hold must for frames before the
    // start as well.
    const std::int64_t held = relative - relative % std::max<std::int64_t>(drop, 1);
    // Multiplying before the wrap makes the span run repeat times. With span 10..19, repeat 2,
    // drop 3 and frame 17, relative 7 is held at 6, and 12 % 10 gives index 12.
    const std::int64_t index = span > 0 ? start + (held * std::max(repeat, 1)) % span : start;
    const double percent = position.getSectionValue(object, static_cast<std::int32_t>(index));
    // Scaled by end - start, not span, so 100 lands on the last frame itself: 50 in 10..19 gives
    // 14.5.
    return percent * 0.01 * (static_cast<double>(end) - start) + start;
}

std::int64_t TimeControl::firstSample(std::int32_t audioRate, double time, std::int32_t rate, std::int32_t scale)
{
    if (rate == 0)
        return 0;
    return std::llround(static_cast<double>(audioRate) * time * scale / rate);
}

void TimeControl::retime(Render::RenderObject& object, std::int32_t dropFrames) const
{
    const Edit::Object* control = object.object;
    if (!control)
        return;
    const double time = mapTime(object, control->start, control->end, repeat.value, dropFrames);
    object.setTime(time);
    // The fraction survives only in the time; 14.5 gives frame 14.
    object.frame = static_cast<std::int32_t>(std::trunc(time));
}

void TimeControl::prepareVideo(Render::RenderObject& object)
{
    retime(object, drop.value);
}

void TimeControl::prepareAudio(Render::RenderObject& object)
{
    // Called by the audio walk: the audio context's window moves too.
    if (object.audioObject) {
        prepareAudio(*object.audioObject);
        object.frame = object.audioObject->frame;
        object.setTime(object.audioObject->time);
        // Returning here keeps the copied result from being mapped again.
        return;
    }
    retime(object, 1);
}

void TimeControl::prepareAudio(Render::AudioRenderObject& object)
{
    // The items read through a video-side context with the same base.
    Render::RenderObject context;
    static_cast<Render::RenderObjectBase&>(context) = object;
    retime(context, 1);
    object.frame = context.frame;
    object.setTime(context.time);
    // Needs the mapped time set just above; without a scene the window stays put.
    if (object.scene)
        object.sampleRange.start = firstSample(object.sampleRange.audioRate, object.time, object.scene->getVideoRate(),
                                               object.scene->getVideoScale());
}

} // namespace Effect
