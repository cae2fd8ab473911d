/*
 * Turns rate, scale and tempo into an origin and a beat length in frames once, at construction,
 * and answers later queries from those values. Each query first asks getMode whether beats, bars
 * or nothing fit the zoom of the given axis, then picks the matching unit and places lines with
 * lineFrame. Drawing and snapping therefore agree on the same frames.
 */
#include "component/TempoGrid.h"

#include "edit/Scene.h"

#include <cmath>

namespace Component {

TempoGrid::TempoGrid(std::int32_t rate, std::int32_t scale, float beatsPerMinute, std::int32_t beatsPerBar,
                     float offsetSeconds)
    : beatsPerBar_(beatsPerBar)
{
    const float r = static_cast<float>(rate);
    const float s = static_cast<float>(scale);
    const float minuteFrames = 60.0f * r;
    // At rate 30, scale 1 and tempo 120 this gives 1800 / 120 = 15 frames per beat.
    const float beatDivisor = s * beatsPerMinute;
    // The guard also keeps a tempo that is not a number out.
    if (!(minuteFrames > 0.0f) || !(beatDivisor > 0.0f))
        return;
    origin_ = r * offsetSeconds / s;
    beat_ = minuteFrames / beatDivisor;
    if (!std::isfinite(origin_) || !std::isfinite(beat_) || !(beat_ > 0.0f))
        return;
    valid_ = true;
    // A bar of one beat would be no wider than the beat that getMode has already rejected, so bars
    // need at least 2.
    barsValid_ = beatsPerBar >= 2 && std::isfinite(beat_ * static_cast<float>(beatsPerBar));
}

TempoGrid::TempoGrid(const Edit::Scene& scene)
    : TempoGrid(scene.getVideoRate(), scene.getVideoScale(), scene.tempoBeatPerMinute, scene.tempoBeatTime,
                scene.tempoOffsetTime)
{
}

std::int32_t TempoGrid::lineFrame(std::int64_t k, float unit) const
{
    const double frame = std::trunc(static_cast<float>(k) * unit + origin_);
    // Converting a double outside the 32-bit range to an integer is undefined, so far-off lines
    // stick to the limits.
    if (frame < -2147483648.0)
        return INT32_MIN;
    if (frame > 2147483647.0)
        return INT32_MAX;
    return static_cast<std::int32_t>(frame);
}

bool TempoGrid::spans(const TimelineAxis& axis, float unit) const
{
    return axis.x(lineFrame(1, unit)) - axis.x(lineFrame(0, unit)) >= kMinSpacing;
}

TempoGrid::Mode TempoGrid::getMode(const TimelineAxis& axis) const
{
    if (!valid_)
        return Mode::None;
    // With scroll and origin 0 and beats of 15 frames, zoom 2000 puts beats 3 pixels apart, which
    // is too close, but bars of four beats 12 apart, so Bars is chosen.
    if (spans(axis, beat_))
        return Mode::Beats;
    if (barsValid_ && spans(axis, beat_ * static_cast<float>(beatsPerBar_)))
        return Mode::Bars;
    return Mode::None;
}

std::vector<TempoGrid::Line> TempoGrid::getLines(const TimelineAxis& axis, std::int32_t first, std::int32_t last) const
{
    std::vector<Line> lines;
    const Mode mode = getMode(axis);
    if (mode == Mode::None || last < first)
        return lines;
    const float unit = mode == Mode::Beats ? beat_ : beat_ * static_cast<float>(beatsPerBar_);
    // Truncation toward zero may add a line just outside the range but loses none inside: with
    // origin 0 and unit 30, first = 100 gives index 3, the line at frame 90.
    const auto from = static_cast<std::int64_t>(std::trunc((static_cast<float>(first) - origin_) / unit));
    const auto to = static_cast<std::int64_t>(std::trunc((static_cast<float>(last) - origin_) / unit));
    for (std::int64_t k = from; k <= to; ++k) {
        const std::int32_t frame = lineFrame(k, unit);
        // The test for a positive bar length also prevents a division by zero; multiples before
        // the origin have remainder 0 as well.
        const bool border = mode == Mode::Bars || (beatsPerBar_ > 0 && k % beatsPerBar_ == 0);
        lines.push_back(Line{frame, axis.x(frame), border});
    }
    return lines;
}

std::int32_t TempoGrid::findFrame(const TimelineAxis& axis, std::int32_t frame) const
{
    const Mode mode = getMode(axis);
    if (mode == Mode::None)
        return -1;
    const float unit = mode == Mode::Beats ? beat_ : beat_ * static_cast<float>(beatsPerBar_);
    const double k = std::round((static_cast<double>(frame) - origin_) / unit);
    return lineFrame(static_cast<std::int64_t>(k), unit);
}

} // namespace Component
