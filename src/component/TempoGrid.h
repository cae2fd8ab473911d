#pragma once

// The tempo grid of the timeline: the beat (or bar) frames of the scene's
// tempo, which the object area draws and object drags snap to.
//
// With tempo T (beats per minute), beats per bar B, offset O (seconds) and
// the scene's rate r and scale s: the origin g = r × O / s and the beat
// length b = 60 × r / (s × T) frames, both in single precision; beat k lies
// at frame trunc(k × b + g). Beats are shown when one spans at least 6
// pixels at the zoom, else bars of B beats when B >= 2 and a bar spans 6
// pixels, else nothing. A tempo, rate or scale that makes 60 × r or s × T
// zero or negative gives no grid (a project file may hold any tempo).

#include "component/TimelineAxis.h"

#include <cstdint>
#include <vector>

namespace Edit {
class Scene;
}

namespace Component {

class TempoGrid {
public:
    // The least pixel distance between two lines of the grid.
    static constexpr std::int32_t kMinSpacing = 6;

    // From the parameters as the scene holds them.
    TempoGrid(std::int32_t rate, std::int32_t scale, float beatsPerMinute, std::int32_t beatsPerBar,
              float offsetSeconds);
    // From the scene's rate, scale and tempo.
    explicit TempoGrid(const Edit::Scene& scene);

    enum class Mode : std::int32_t { None = 0, Beats = 1, Bars = 2 };
    // What the density rule shows on axis.
    Mode getMode(const TimelineAxis& axis) const;

    struct Line {
        std::int32_t frame;
        std::int32_t x; // axis.x(frame)
        bool border;    // "Border" when true, else "GuideLine"
    };
    // The lines for the visible frames [first, last] of a row, in order.
    std::vector<Line> getLines(const TimelineAxis& axis, std::int32_t first, std::int32_t last) const;
    // The grid frame nearest to frame for the mode on axis, -1 without a
    // grid (halves of the beat index round away from zero).
    std::int32_t findFrame(const TimelineAxis& axis, std::int32_t frame) const;

    bool valid() const { return valid_; }
    float origin() const { return origin_; }
    float beat() const { return beat_; }
    std::int32_t beatsPerBar() const { return beatsPerBar_; }

private:
    // Frame of the k-th line of length unit.
    std::int32_t lineFrame(std::int64_t k, float unit) const;
    // Whether one unit from the origin spans at least kMinSpacing pixels.
    bool spans(const TimelineAxis& axis, float unit) const;

    bool valid_ = false;
    bool barsValid_ = false;
    float origin_ = 0.0f;
    float beat_ = 0.0f;
    std::int32_t beatsPerBar_ = 0;
};

} // namespace Component
