#pragma once

// The two-channel level meter beside the preview picture: per channel a peak
// bar over green, yellow and red zones, a held-peak mark and an RMS notch on
// a scale from -60 dB to 0 dB. It shows a copy of the last level record it
// was given; while the pointer rests on it during playback it labels its
// scale. The zone thresholds are the player's "LevelMeterThresholdYellow"
// and "LevelMeterThresholdRed". Main thread only.

#include "render/MoviePlayer.h"
#include "resource/FontResource.h"
#include "window/WindowControlRenderTarget.h"

#include <cstdint>

namespace Component {

class LevelMeterControl : public Window::WindowControlRenderTarget,
                          public Render::MoviePlayerInstance,
                          public Resource::FontResource {
public:
    // Peak, RMS, held peak and a fourth value per channel in dB (-60..60).
    using LevelRecord = Render::MoviePlayer::LevelRecord;

    // The layout procMove computes from the control's size.
    struct Geometry {
        std::int32_t scaleHeight = 1; // H: the height, 1 below 2
        std::int32_t bottom = 0;      // the y of 0 (the bottom edge)
        std::int32_t barWidth = 1;    // W
        std::int32_t markHeight = 3;  // m: held peak and RMS notch
        std::int32_t yellowHeight = 0;
        std::int32_t redHeight = 0;
    };
    static Geometry computeGeometry(std::int32_t width, std::int32_t height, std::int32_t thresholdRed,
                                    std::int32_t thresholdYellow);
    // The height of a level above the bottom: round(H × (d + 60) / 60), the
    // fraction clamped to [0, 1], half away from zero.
    static std::int32_t levelHeight(std::int32_t scaleHeight, float decibels);

    LevelMeterControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                      std::int32_t height);

    // Copies the record and repaints.
    void setRecord(const LevelRecord& next);
    // Every value back to -60, then a repaint.
    void reset();
    void procMouseEnter() override;
    void procMouseLeave() override;
    void procPaint() override;
    void procMove() override;

    // The thresholds in dB: the player's, or -3 and -20 without one.
    std::int32_t thresholdRed() const;
    std::int32_t thresholdYellow() const;

    LevelRecord record;
    Geometry geometry;
    Render::MoviePlayer* player = nullptr; // the pane's, not owned
    bool visible = true;
    std::int32_t paintCount = 0; // repaints so far (tests, diagnostics)

private:
    void drawBar(std::int32_t x1, std::int32_t x2, const Render::MoviePlayer::ChannelLevel& levels);
    void drawScale();
    bool scenePlaying() const;
};

} // namespace Component
