#pragma once

// A text field look-alike (the file items of the setting window) with a
// clear mark at its right end that shows while the mouse is over it, when
// the owner can clear: a press on the mark calls the clear callback, a press
// elsewhere does nothing. No frame is drawn around it.

#include "resource/FontResource.h"
#include "window/WindowControlRenderTarget.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Resource {
class TextFormat;
}

namespace Control {

class TextClearButtonControl : public Window::WindowControlRenderTarget, public Resource::FontResource {
public:
    // On a control area or inside a parent control, at the relative
    // rectangle (Window::WindowControl).
    TextClearButtonControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                           std::int32_t height);
    TextClearButtonControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                           std::int32_t height);

    // Enter shows the mark when a clear callback is set, unless a can-clear
    // predicate says no; leave hides it. Both redraw.
    void procMouseEnter() override;
    void procMouseLeave() override;
    // While the mark shows, the cursor counts as over it from
    // x = width - height + 2 on; a change redraws.
    void procMouseMove(std::int32_t x, std::int32_t y) override;
    // Only over the mark: hides it and calls the clear callback.
    void procMouseDown(std::int32_t x, std::int32_t y) override;
    void procMouseHover() override;
    // The background provider's brush (none without one); the text at the
    // left edge, vertically centred, in "Text"; the mark when shown.
    void procPaint() override;

    Resource::TextFormat* textFormat = nullptr; // "Control" of the drawing resources
    std::wstring text;
    bool showClear = false;
    bool overClear = false;
    std::function<void()> hoverCallback;
    std::function<void()> clearCallback;
    std::function<bool()> canClearPredicate;
    std::function<Platform::Brush*()> backgroundProvider;
};

} // namespace Control
