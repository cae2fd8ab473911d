/*
 * Builds a title strip whose child buttons are created once in the constructor and are painted by
 * the bar itself. Each paint hands the bar's render target, root and style lists on to the
 * children first, so they need no binding of their own. Hover changes and new titles all end in
 * procPaint, which picks the background from isMouseOver.
 */
#include "component/EditorTitleBar.h"

#include "control/ControlPaint.h"
#include "control/VectorIcon.h"
#include "resource/DrawingResource.h"
#include "translate/TranslateService.h"
#include "window/StyleBitmapList.h"
#include "window/StyleBrushList.h"

#include <algorithm>

namespace Component {

namespace {

// Over the bar's buttons, the title sits between the window icon and the
// two button places at the right end.
std::int32_t buttonSize(std::int32_t height)
{
    return std::max(height - 4, 0);
}

} // namespace

// Places the buttons from the right end. With height 30 and three buttons, x is -88, -58 and -28;
// each is 26 wide, so the last one ends 2 pixels before the edge.
EditorTitleBar::EditorTitleBar(Window::ControlArea& area, std::int32_t height, std::size_t bitmapIndex,
                               const std::vector<Button>& ownButtons, std::function<void()> close)
    : Window::WindowControlRenderTarget(area, 0, 0, 0, height),
      titleColour(Window::StyleBrushList::Text),
      bitmapIndex(bitmapIndex),
      windowIcon(*this, 2, 2, buttonSize(height), buttonSize(height))
{
    std::vector<Button> all = ownButtons;
    // The close entry must stay last, because the position in this list decides the place in the
    // bar.
    all.push_back(Button{&Control::IconClose, L"", std::move(close)});
    const auto count = static_cast<std::int32_t>(all.size());
    for (std::int32_t i = 0; i < count; ++i) {
        // Counted from the right edge: the last button is the rightmost.
        const std::int32_t x = -((count - i) * height - 2);
        auto button = std::make_unique<Control::IconButtonControl>(*this, x, 2, buttonSize(height), buttonSize(height));
        button->icon = all[static_cast<std::size_t>(i)].icon;
        button->toolTipText = all[static_cast<std::size_t>(i)].toolTip;
        // The callback keeps its own copy, since the list it comes from dies with the constructor.
        // An entry without a command is allowed: calling an empty std::function would throw, hence
        // the test inside.
        std::function<void()> command = all[static_cast<std::size_t>(i)].command;
        button->clickCallback = [command](Control::ButtonControl&) {
            if (command)
                command();
        };
        buttons.push_back(std::move(button));
    }
}

bool EditorTitleBar::isMouseOver() const
{
    if (hover || windowIcon.hover)
        return true;
    return std::any_of(buttons.begin(), buttons.end(), [](const auto& button) { return button->hover; });
}

void EditorTitleBar::setTitle(std::wstring text, std::size_t colour)
{
    title = std::move(text);
    titleColour = colour;
    procPaint();
}

void EditorTitleBar::procMouseDown(std::int32_t, std::int32_t)
{
    if (clickCallback)
        clickCallback();
}

// The background depends on hover, so entering and leaving each need a repaint.
void EditorTitleBar::procMouseEnter()
{
    procPaint();
}

void EditorTitleBar::procMouseLeave()
{
    procPaint();
}

void EditorTitleBar::procPaint()
{
    if (target == nullptr || styleBrushList == nullptr || !Control::canPaint(*this))
        return;
    Control::PaintPass pass(*this);
    const std::int32_t w = unclippedRect.width;
    const std::int32_t h = unclippedRect.height;
    Platform::Brush* background = Control::styleBrush(
        *this, isMouseOver() ? Window::StyleBrushList::GroupingSelect : Window::StyleBrushList::Grouping);
    fillRect(0, 0, w, h, background);
    if (textFormatList != nullptr) {
        Resource::TextFormat& format = (*textFormatList)[0];
        const Control::TextSize size = Control::measureText(format, title);
        // With w 400 and h 30 the title starts at 32 and is 308 wide, ending at 340, which is 2h
        // before the right end. A very narrow bar still gets a width of 1.
        const std::int32_t width = std::max(w - 2 * h - (h + 2), 1);
        drawText(title.c_str(), format.get(), Control::styleBrush(*this, titleColour), h + 2, (h - size.height) / 2,
                 width, size.height);
    }
    // The buttons draw where the bar draws, on its background.
    auto bindButton = [this, background](Window::WindowControlRenderTarget& button) {
        button.target = target;
        button.root = root;
        button.styleBrushList = styleBrushList;
        button.styleBitmapList = styleBitmapList;
        if (auto* icon = dynamic_cast<Control::IconButtonControl*>(&button)) {
            icon->backgroundBrush = background;
            icon->iconBrush = Control::styleBrush(*this, Window::StyleBrushList::Text);
        }
    };
    bindButton(windowIcon);
    // Set by hand, because bindButton gives brushes only to icon buttons.
    windowIcon.backgroundBrush = background;
    // Looked up at the first paint that has a bitmap list and then kept, so changing bitmapIndex
    // afterwards has no effect unless the bitmap is reset to null.
    if (styleBitmapList != nullptr && windowIcon.bitmap == nullptr)
        windowIcon.bitmap = styleBitmapList->get(bitmapIndex);
    if (windowIcon.bitmap != nullptr)
        windowIcon.procPaint();
    for (const auto& button : buttons) {
        bindButton(*button);
        button->procPaint();
    }
}

} // namespace Component
