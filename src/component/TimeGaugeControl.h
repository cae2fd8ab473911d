#pragma once

// The time ruler above the object area of the timeline: time labels and
// ticks for the visible frames, the frame range selection as a band in its
// lower half and the cursor frame. It shares the object area's x axis
// (TimelineAxis of the pane), hands presses and the wheel to the object
// area, and its context menu clears the frame range selection.
//
// Ticks lie F = max(1, m × 10000 / zoom) frames apart, m = lround(DPI factor
// × 10) pixels, and every tenth tick carries a label; F never falls below 1,
// so the tick loop ends also for DPI factors below 1 at the largest zoom.

#include "edit/EditInstance.h"
#include "resource/FontResource.h"
#include "window/WindowControlRenderTarget.h"

#include <cstdint>
#include <string>

namespace Edit {
class Scene;
}

namespace Component {

class EditComponent;

class TimeGaugeControl : public Edit::EditInstance,
                         public Window::WindowControlRenderTarget,
                         public Resource::FontResource {
public:
    TimeGaugeControl(EditComponent& owner, Window::WindowControl& parent, std::int32_t x, std::int32_t y,
                     std::int32_t width, std::int32_t height);

    // Presses (only while the ruler holds the press) and the wheel go to the
    // object area with the point moved into its pixels.
    void procMouseDown(std::int32_t x, std::int32_t y) override;
    void procRButtonDown(std::int32_t x, std::int32_t y) override;
    void procMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta) override;
    // "フレーム範囲選択を解除", a separator and the pane's options.
    void procContextMenu(std::int32_t x, std::int32_t y) override;
    void procPaint() override;

    // The menu's item: ends the frame range selection, repaints the ruler
    // and tells hub list 2; nothing without a selection.
    void clearFrameRange();

    // Frames per tick at zoom for the DPI factor (at least 1).
    static std::int32_t getTickFrames(std::int32_t zoom, float dpiScale);
    // The label of frame at rate / scale: "HH:MM:SS.hh", hundredths cut.
    static std::wstring formatTime(std::int64_t frame, std::int32_t rate, std::int32_t scale);
    // The DPI factor of the setting service (1 without one).
    static float getDpiScale();

    EditComponent* owner;
    // Where presses and the wheel go; null until the owner sets it.
    Window::WindowControl* objectArea = nullptr;
};

} // namespace Component
