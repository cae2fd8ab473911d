#pragma once

// A centred text button with a small clickable bitmap in the square at its
// right end. The square is a mouse target of its own (depth 300, above any
// control) while a bitmap is set; without one it is disabled and hidden from
// the hit test, so a press there reaches the button.

#include "control/ButtonControl.h"
#include "resource/FontResource.h"
#include "window/WindowMouse.h"

namespace Resource {
class TextFormat;
}

namespace Control {

class TextIconButtonControl : public ButtonControl, public Resource::FontResource {
public:
    // The clickable square at the right end of the button.
    class IconControl : public Window::WindowMouse {
    public:
        static constexpr std::int32_t kDepth = 300;

        explicit IconControl(TextIconButtonControl& button);

        // Calls the button's icon click callback with the button, when set.
        void procMouseDown(std::int32_t x, std::int32_t y) override;
        // Redraw the button, whose square shows the icon part's hover.
        void procMouseEnter() override;
        void procMouseLeave() override;
        void procMouseRelease() override;
        // The icon tooltip, when not empty, just below the cursor.
        void procMouseHover() override;

        TextIconButtonControl& button;
        Rect rect; // window pixels; the hit rectangle
    };

    // Width wide at (0, 0), the parent's full height; the icon part starts
    // with an empty rectangle.
    TextIconButtonControl(Window::ControlArea& area, std::int32_t width, std::wstring text);
    TextIconButtonControl(Window::WindowControl& parent, std::int32_t width, std::wstring text);

    // The text as a mode-0 text button; when a bitmap is set, the bitmap in
    // the icon square inset by 3 at opacity 0.7, or, while the icon part is
    // hovered, over the square filled in its state colour at opacity 1.0;
    // then the frame.
    void procPaint() override;
    // Places the icon part on the square at the right end of the visible
    // rectangle, enabled and hit-testable exactly when a bitmap is set.
    void procMove() override;

    Resource::TextFormat* textFormat = nullptr; // "Control" of the drawing resources
    std::wstring text;
    std::wstring iconToolTipText;
    const Platform::Bitmap* iconBitmap = nullptr; // not owned; may be null
    ClickCallback iconClickCallback;
    IconControl iconPart{*this};

private:
    void hideIconPart();
};

} // namespace Control
