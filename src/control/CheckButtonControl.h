#pragma once

// A two-state button: the check boxes of boolean items, the enable and fold
// toggles of effect panels. It holds the state and draws a check mark when
// on. A click toggles only once setCheckCallback has installed the toggle;
// owners may also set the state directly without any callback running.
//
// Painting: the state body colour when hovered, pressed, or framed and on;
// else the background provider's brush, or "Grouping". Then drawContent,
// then the frame when framed.

#include "control/ButtonControl.h"

namespace Control {

class CheckButtonControl : public ButtonControl {
public:
    using CheckCallback = std::function<void(CheckButtonControl&)>;

    // On a control area or inside a parent control, at the relative
    // rectangle (Window::WindowControl).
    CheckButtonControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                       std::int32_t height);
    CheckButtonControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                       std::int32_t height);

    // Stores the callback and installs as click callback a handler that
    // inverts the state and then calls it: the callback sees the new state.
    void setCheckCallback(CheckCallback callback);

    void procPaint() override;
    // Draws the state inside the body, origin at the button's top-left. Here:
    // when on, a check mark of two lines in "Text" in the square of side
    // min(width, height) at the left.
    virtual void drawContent();

    bool checked = false;
    bool framed = true;
    // "Grouping", taken when the button is made (or at the first paint when
    // the style list was not there yet).
    Platform::Brush* defaultBackground = nullptr;
    CheckCallback checkCallback;
    std::function<Platform::Brush*()> backgroundProvider;

private:
    void takeDefaultBackground();
};

} // namespace Control
