#pragma once

// The title bar of the setting editors (the time-curve window, the text
// editor): with h its height, the window's bitmap as a button at (2, 2) of
// size h − 4, the title from x = h + 2 to 2h before the right end, and icon
// buttons of size h − 4 at the right end, the owner's in order and then the
// close icon. The bar is "Grouping", "GroupingSelect" while the mouse is over
// it or one of its buttons, and its buttons take the same background; the
// icons are drawn in "Text". A press on the bar outside its buttons runs
// the owner's click callback; the close icon runs the close callback.

#include "control/BitmapButtonControl.h"
#include "control/IconButtonControl.h"
#include "resource/FontResource.h"
#include "window/WindowControlRenderTarget.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Component {

class EditorTitleBar : public Window::WindowControlRenderTarget, public Resource::FontResource {
public:
    struct Button {
        const Control::VectorIcon* icon = nullptr;
        std::wstring toolTip;
        std::function<void()> command;
    };

    // Across the top of area, height pixels high. bitmapIndex is the window
    // icon's style bitmap (Window::StyleBitmapList).
    EditorTitleBar(Window::ControlArea& area, std::int32_t height, std::size_t bitmapIndex,
                   const std::vector<Button>& buttons, std::function<void()> close);

    void procPaint() override;
    void procMouseDown(std::int32_t x, std::int32_t y) override;
    void procMouseEnter() override;
    void procMouseLeave() override;

    // Sets the title and its style colour (Window::StyleBrushList) and
    // repaints.
    void setTitle(std::wstring text, std::size_t colour);
    // Whether the mouse is over the bar or one of its buttons.
    bool isMouseOver() const;

    std::wstring title;
    std::size_t titleColour;
    std::function<void()> clickCallback;
    std::size_t bitmapIndex;
    Control::BitmapButtonControl windowIcon;
    // The owner's buttons, then the close button (last).
    std::vector<std::unique_ptr<Control::IconButtonControl>> buttons;
};

} // namespace Component
