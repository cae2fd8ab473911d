#pragma once

// The vertical scroll bar of a multi-line text edit: it shows the edit's
// vertical scroll position over the range 0 … my + text height (my the
// edit's vertical margin) and scrolls the edit when dragged, paged or
// wheeled; the edit passes its own wheel to it. The bar and the edit point
// at each other; whichever goes first unbinds the other.
//
// Main thread only.

#include "control/ScrollBarControl.h"

#include <cstdint>

namespace Control {

class EditControl;

class EditScrollBarControl : public ScrollBarControl {
public:
    // A bar at relative x with the width (the full height of the area or
    // parent), bound to the edit: step 2 × ceil(font size), the edit's
    // onScroll updates the bar, the bar's changes scroll the edit.
    EditScrollBarControl(Window::ControlArea& area, EditControl& edit, std::int32_t x, std::int32_t width);
    EditScrollBarControl(Window::WindowControl& parent, EditControl& edit, std::int32_t x, std::int32_t width);
    ~EditScrollBarControl() override;

    // Range and visible part from the edit's text height and scroll
    // position, then repaint.
    void update();

    EditControl* edit;

private:
    void bind();
};

} // namespace Control
