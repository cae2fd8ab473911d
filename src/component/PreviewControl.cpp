/*
 * Holds one bitmap, works out where it lies in the pane and keeps two scroll bars in step with it.
 * Pixels and anchors of still frames come in through updatePicture, a ready bitmap through
 * setPicture; painting is left to the video control inside. getPictureRect ties it together: it
 * reads the zoom through a pointer to the pane's value and switches the bars through setScrollBars
 * as a side effect. Scrolling and resizing change the bars' positions, which getPictureRect turns
 * back into an offset.
 */
#include "component/PreviewControl.h"

#include "media/LockedImageBuffer.h"
#include "menu/DisplayMenu.h"
#include "setting/SettingService.h"
#include "system/Log.h"
#include "system/StringHelper.h"
#include "window/BaseMenu.h"

#include <cmath>
#include <string>

namespace Component {

namespace {

constexpr std::int32_t kScrollBarParked = -1;

} // namespace

// scrollBarsShown starts as true to match the rectangles given here, which leave room for the
// bars. The first setScrollBars(false, ...) therefore really hides them instead of returning
// early.
PreviewControl::PreviewControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                               std::int32_t height, std::int32_t* zoom, std::int32_t scrollBarSize)
    : Window::WindowControlRenderTarget(area, x, y, width, height),
      displayZoom(zoom),
      scrollBarSize(scrollBarSize),
      layout(*this, 0, 0, 0, 0),
      video(layout, 0, 0, -scrollBarSize, -scrollBarSize, *this),
      horizontalScrollBar(layout, 0, -scrollBarSize, -scrollBarSize, scrollBarSize),
      verticalScrollBar(layout, -scrollBarSize, 0, scrollBarSize, -scrollBarSize)
{
    horizontalScrollBar.changeCallback = [this](Control::ScrollBarControl&, int start) {
        scrollTo(start, verticalScrollBar.start);
    };
    verticalScrollBar.changeCallback = [this](Control::ScrollBarControl&, int start) {
        scrollTo(horizontalScrollBar.start, start);
    };
}

std::shared_ptr<Platform::Bitmap> PreviewControl::makePicture(Media::LockedImageBuffer& image)
{
    // Held until the bitmap is made: a render thread writes this copy, and a write in between
    // would mix two frames or move the pixels away.
    std::lock_guard lock(image.mutex);
    if (image.image.width == 0 || image.image.height == 0 || image.image.pixels.getData() == nullptr)
        return nullptr;
    // Premultiplied colour with alpha taken as 1: a transparent pixel shows
    // black, a half-covered red one dark red.
    return image.image.createRenderTargetBitmap(nullptr, Platform::BitmapFormat::Rgba8Ignore).resource;
}

void PreviewControl::updatePicture(Media::LockedImageBuffer& frameCopy, PendingAnchors& pending)
{
    // The old picture goes before the new one is made, so the two are never
    // held at once. A picture that cannot be made (no memory for it) leaves
    // none: the frame is not shown.
    picture.reset();
    try {
        picture = makePicture(frameCopy);
    } catch (const std::exception& exception) {
        // Logged where it was built.
        System::Log::error("Component::PreviewControl::updatePicture", "preview picture not made\n%s",
                           exception.what());
    }
    {
        // After the swap pending.list holds the items that were on screen, and clear drops them.
        // When nothing is fresh the video control keeps its anchors, which are mapped again below
        // for the new picture.
        std::lock_guard lock(pending.mutex);
        if (pending.fresh) {
            // The hovered item points into the old list: forget it first.
            video.clearHoverItem();
            std::swap(pending.list.items, video.anchors.items);
            pending.list.clear();
            pending.fresh = false;
        }
    }
    video.updateAnchorList();
}

void PreviewControl::clearAnchors()
{
    video.clearHoverItem();
    video.anchors.clear();
    video.updateAnchorList();
}

void PreviewControl::relayout()
{
    layout.updatePosition();
    video.updatePosition();
    horizontalScrollBar.updatePosition();
    verticalScrollBar.updatePosition();
    horizontalScrollBar.procMove();
    verticalScrollBar.procMove();
}

void PreviewControl::repaintBars()
{
    if (target == nullptr)
        return;
    horizontalScrollBar.procPaint();
    verticalScrollBar.procPaint();
}

// Fit example: 1920 x 1080 in a pane of 800 x 600 gives a = 1152000 and b = 864000, so the width
// is the limit, the height is 864000 / 1920 = 450 and the rectangle {0, 75, 800, 525}. In a pane
// of 1000 x 450 a is the smaller, and the picture is 800 wide from x = 100.
Platform::RectF PreviewControl::getPictureRect()
{
    // Clamped at 0 before the cast: a negative side would become a huge unsigned one.
    const auto vw = static_cast<std::uint32_t>(std::max(unclippedRect.width, 0));
    const auto vh = static_cast<std::uint32_t>(std::max(unclippedRect.height, 0));
    // A picture without pixels counts as none (the fit divides by its sides).
    if (!hasPicture()) {
        setScrollBars(false, 0, 0);
        return {};
    }
    const std::uint32_t bw = picture->width();
    const std::uint32_t bh = picture->height();
    const std::int32_t zoom = displayZoom ? *displayZoom : 0;
    if (zoom < 1) {
        setScrollBars(false, 0, 0);
        // Unsigned 32-bit products, as the fit compares them.
        const std::uint32_t a = bw * vh;
        const std::uint32_t b = bh * vw;
        // The side across the pane in whole pixels (unsigned division).
        if (a <= b) {
            const auto sw = static_cast<float>(a / bh);
            const float x0 = (static_cast<float>(vw) - sw) * 0.5f;
            return {x0, 0.0f, x0 + sw, static_cast<float>(vh)};
        }
        const auto sh = static_cast<float>(b / bw);
        const float y0 = (static_cast<float>(vh) - sh) * 0.5f;
        return {0.0f, y0, static_cast<float>(vw), y0 + sh};
    }
    const float sw = static_cast<float>(bw) * static_cast<float>(zoom) * 0.01f;
    const float sh = static_cast<float>(bh) * static_cast<float>(zoom) * 0.01f;
    // Negative when the picture is larger than the pane. The division truncates towards 0, so a
    // picture one pixel too large still counts as fitting: (800 - 801) / 2 = 0.
    std::int32_t x0 = (static_cast<std::int32_t>(vw) - static_cast<std::int32_t>(sw)) / 2;
    std::int32_t y0 = (static_cast<std::int32_t>(vh) - static_cast<std::int32_t>(sh)) / 2;
    if (x0 >= 0 && y0 >= 0) {
        setScrollBars(false, 0, 0);
    } else {
        setScrollBars(true, static_cast<std::int32_t>(std::lround(sw)), static_cast<std::int32_t>(std::lround(sh)));
        // Read after setScrollBars, which may just have placed the bars. A side that fits keeps
        // its centred offset even while the bars are shown for the other one.
        if (x0 < 0)
            x0 = -horizontalScrollBar.start;
        if (y0 < 0)
            y0 = -verticalScrollBar.start;
    }
    const auto fx = static_cast<float>(x0);
    const auto fy = static_cast<float>(y0);
    return {fx, fy, fx + sw, fy + sh};
}

// The content sizes are those of the zoomed picture and are ignored when hiding. It returns early
// when nothing changes, so repeated calls for the same picture and zoom leave the scroll position
// alone.
void PreviewControl::setScrollBars(bool show, std::int32_t contentWidth, std::int32_t contentHeight)
{
    if (!show) {
        if (!scrollBarsShown)
            return;
        scrollBarsShown = false;
        horizontalScrollBar.relativeRect = {kScrollBarParked, kScrollBarParked, kScrollBarParked, kScrollBarParked};
        verticalScrollBar.relativeRect = {kScrollBarParked, kScrollBarParked, kScrollBarParked, kScrollBarParked};
        horizontalScrollBar.visible = false;
        verticalScrollBar.visible = false;
        video.relativeRect = {0, 0, 0, 0};
        relayout();
        return;
    }
    if (scrollBarsShown && horizontalScrollBar.max == contentWidth && verticalScrollBar.max == contentHeight)
        return;
    double rx = 0.5;
    double ry = 0.5;
    auto ratioOf = [](const Control::ScrollBarControl& bar) {
        // The centre of the visible part as a share of the range: start 1000 and end 1800 in 0 ..
        // 3840 give 1400.5 / 3841, about 0.36. A bar that shows its whole range gives exactly 0.5.
        return ((bar.start + bar.end + 1) * 0.5 - bar.min) / (static_cast<double>(bar.max) - bar.min + 1.0);
    };
    // Bars already shown keep their centre through a change of zoom; bars shown anew start in the
    // middle. The ratios must be taken before apply overwrites the ranges.
    if (scrollBarsShown) {
        rx = ratioOf(horizontalScrollBar);
        ry = ratioOf(verticalScrollBar);
    } else {
        scrollBarsShown = true;
        horizontalScrollBar.visible = true;
        verticalScrollBar.visible = true;
        horizontalScrollBar.relativeRect = {0, -scrollBarSize, -scrollBarSize, 0};
        verticalScrollBar.relativeRect = {-scrollBarSize, 0, 0, 0};
        video.relativeRect = {0, 0, -scrollBarSize, -scrollBarSize};
        // Needed before apply: the page lengths come from the video control's size, which the new
        // rectangle has just changed.
        relayout();
    }
    auto apply = [](Control::ScrollBarControl& bar, std::int32_t content, std::int32_t page, double ratio) {
        bar.min = std::min(content, 0);
        bar.max = std::max(content, 0);
        // The previous visible part again, so clamped into the new range.
        bar.setPosition(bar.start, bar.end);
        bar.setPosition(0, page);
        bar.setRatio(ratio);
    };
    apply(horizontalScrollBar, contentWidth, video.unclippedRect.width, rx);
    apply(verticalScrollBar, contentHeight, video.unclippedRect.height, ry);
    repaintBars();
}

void PreviewControl::procMove()
{
    layout.updatePosition();
    video.updatePosition();
    horizontalScrollBar.updatePosition();
    verticalScrollBar.updatePosition();
    if (!scrollBarsShown) {
        horizontalScrollBar.procMove();
        verticalScrollBar.procMove();
        return;
    }
    // The view keeps its centre: the ratios of the ranges before the move.
    auto ratioOf = [](const Control::ScrollBarControl& bar) {
        return ((bar.start + bar.end + 1) * 0.5 - bar.min) / (static_cast<double>(bar.max) - bar.min + 1.0);
    };
    // Taken while the bars still hold the old page length; the lines below set the new length and
    // bring the old centre back. The ranges stay, as they depend on picture and zoom and not on
    // the pane.
    const double rx = ratioOf(horizontalScrollBar);
    const double ry = ratioOf(verticalScrollBar);
    horizontalScrollBar.procMove();
    verticalScrollBar.procMove();
    horizontalScrollBar.setPosition(0, video.unclippedRect.width);
    verticalScrollBar.setPosition(0, video.unclippedRect.height);
    horizontalScrollBar.setRatio(rx);
    verticalScrollBar.setRatio(ry);
}

void PreviewControl::scrollTo(std::int32_t x, std::int32_t y)
{
    bool moved = false;
    auto scroll = [&moved](Control::ScrollBarControl& bar, std::int32_t value) {
        if (value == bar.start)
            return;
        const std::int32_t page = bar.end - bar.start;
        // With max 3840 and a page of 800, a request for 3500 becomes 3040. When the page is
        // longer than the content this goes below min, and the next line lets min win.
        if (value + page > bar.max)
            value = bar.max - page;
        value = std::max(value, bar.min);
        bar.setPosition(value, value + page);
        moved = true;
    };
    scroll(horizontalScrollBar, x);
    scroll(verticalScrollBar, y);
    if (moved && target != nullptr) {
        const Media::RenderTarget::DrawScope scope =
            beginDraw(unclippedRect.x, unclippedRect.y, unclippedRect.x + unclippedRect.width,
                      unclippedRect.y + unclippedRect.height, true);
        repaintBars();
        video.procPaint();
    }
}

void PreviewControl::insertZoomMenu(Window::BaseMenu& menu)
{
    const std::int32_t current = displayZoom ? *displayZoom : 0;
    for (const std::int32_t percent : Menu::DisplayMenu::previewZoomList()) {
        const std::wstring label = percent == 0 ? std::wstring(L"WindowSize") : std::to_wstring(percent) + L"%";
        menu.insertItem(label, [this, percent] { setZoom(percent); }).setChecked(percent == current);
    }
}

void PreviewControl::setZoom(std::int32_t percent)
{
    if (displayZoom)
        *displayZoom = percent;
    if (target == nullptr)
        return;
    const Media::RenderTarget::DrawScope scope =
        beginDraw(unclippedRect.x, unclippedRect.y, unclippedRect.x + unclippedRect.width,
                  unclippedRect.y + unclippedRect.height, true);
    video.procPaint();
    // Tested after the video control has painted, since a getPictureRect call during that paint
    // can show or hide the bars.
    if (scrollBarsShown)
        repaintBars();
}

// Both sides are scaled in whole percent and the smaller one fits: 1920 x 1080 in 800 x 600 gives
// min(55, 41) = 41. A pane without size gives 0.
std::int32_t PreviewControl::getFitZoom() const
{
    if (!hasPicture())
        return 100;
    const auto vw = static_cast<std::uint32_t>(std::max(unclippedRect.width, 0));
    const auto vh = static_cast<std::uint32_t>(std::max(unclippedRect.height, 0));
    return static_cast<std::int32_t>(std::min(vh * 100 / picture->height(), vw * 100 / picture->width()));
}

void PreviewControl::procPaint()
{
    if (!visible || unclippedRect.width < 1 || unclippedRect.height < 1 || target == nullptr)
        return;
    const Media::RenderTarget::DrawScope scope =
        beginDraw(unclippedRect.x, unclippedRect.y, unclippedRect.x + unclippedRect.width,
                  unclippedRect.y + unclippedRect.height, true);
    video.procPaint();
    if (scrollBarsShown)
        repaintBars();
}

} // namespace Component
