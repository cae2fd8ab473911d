#pragma once

// The base of every clickable widget: a rectangle of the window drawn with
// the 2-D drawing service and fed by the mouse dispatcher, not a platform
// window. A click fires when the left button goes down, not when it comes
// up; moving away before the release does not cancel it. Enter, leave and
// release redraw the button so that its hover and pressed colours follow the
// mouse; resting on it shows its tooltip just below the cursor.
//
// Owners set the fields (callbacks, texts, bitmaps, brushes, flags)
// directly after construction. Brushes and bitmaps belong to the style lists
// and are never released by a button. Main thread only.

#include "window/WindowControlRenderTarget.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Control {

// The state body colour of every widget, as a style brush entry: not enabled
// "ButtonBodyDisable", else pressed "ButtonBodyPress", else hovered
// "ButtonBodyHover", else "ButtonBody".
std::size_t stateBodyColor(bool enabled, bool pressed, bool hover);
// The text colour: "Text" when enabled, "TextDisable" when not.
std::size_t textColor(bool enabled);

class ButtonControl : public Window::WindowControlRenderTarget {
public:
    using ClickCallback = std::function<void(ButtonControl&)>;

    // On a control area or inside a parent control, at the relative
    // rectangle (Window::WindowControl).
    ButtonControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    ButtonControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                  std::int32_t height);

    // The press: the dispatcher's press target (this button) is marked
    // pressed, the button redraws, then the click callback runs.
    void procMouseDown(std::int32_t x, std::int32_t y) override;
    void procMouseEnter() override;
    void procMouseLeave() override;
    void procMouseRelease() override;
    // A non-empty tooltip shows just below the cursor until the next move.
    void procMouseHover() override;

    ClickCallback clickCallback;
    std::wstring toolTipText;

protected:
    Platform::Brush* brush(std::size_t entry);
    Platform::Brush* stateBodyBrush();
    Platform::Brush* textBrush();
    // The 2-pixel "Border" frame around the whole button.
    void drawFrame();
};

} // namespace Control
