/*
 * Keeps a scroll bar and a text edit in step in both directions. The edit's onScroll runs update,
 * which derives range and thumb from the edit; a change of the bar writes scrollY, repaints the
 * edit and then runs update as well.
 */
#include "control/EditScrollBarControl.h"

#include "control/EditControl.h"

#include <algorithm>
#include <cmath>

namespace Control {

EditScrollBarControl::EditScrollBarControl(Window::ControlArea& area, EditControl& boundEdit, std::int32_t x,
                                           std::int32_t width)
    : ScrollBarControl(area, x, 0, width, 0), edit(&boundEdit)
{
    bind();
}

EditScrollBarControl::EditScrollBarControl(Window::WindowControl& parent, EditControl& boundEdit, std::int32_t x,
                                           std::int32_t width)
    : ScrollBarControl(parent, x, 0, width, 0), edit(&boundEdit)
{
    bind();
}

EditScrollBarControl::~EditScrollBarControl()
{
    // Null once the edit has gone first; otherwise its callback, which captures this bar, must not
    // outlive it.
    if (edit != nullptr) {
        edit->scrollBar = nullptr;
        edit->onScroll = nullptr;
        edit->wheel = false;
    }
}

void EditScrollBarControl::bind()
{
    edit->scrollBar = this;
    step = 2 * static_cast<int>(std::ceil(edit->fontSize()));
    edit->onScroll = [this](EditControl&) { update(); };
    changeCallback = [this](ScrollBarControl&, int position) {
        if (edit == nullptr)
            return;
        edit->scrollY = position;
        edit->procPaint();
        update();
    };
    update();
}

void EditScrollBarControl::update()
{
    if (edit == nullptr)
        return;
    const std::int32_t height = edit->unclippedRect.height;
    const std::int32_t visible = std::max(height - 8, 0);
    // Height 100, font size 14.5 and text height 300 give min(25, 15) + 300 = 315, with 92
    // visible. An edit of height 8 or less gets an empty range.
    const std::int32_t total =
        visible != 0 ? std::min(height / 4, static_cast<std::int32_t>(std::ceil(edit->fontSize()))) + edit->textHeight
                     : 0;
    min = std::min(total, 0);
    max = std::max(total, 0);
    // Takes the old position again under the new range before the edit's own is set.
    setPosition(start, end);
    setPosition(edit->scrollY, edit->scrollY + visible);
    procPaint();
}

} // namespace Control
