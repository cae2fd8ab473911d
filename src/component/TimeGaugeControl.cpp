/*
 * Paints the time ruler and passes mouse input on to the object area. Painting reads the scene and
 * the pane's axis anew each time, then layers background, range band, ticks with labels and
 * cursor, so later steps cover earlier ones. A press is handed over by changing the mouse
 * service's press target and both pressed flags before the object area's handler runs. Ticks and
 * labels follow from the zoom through getTickFrames and formatTime.
 */
#include "component/TimeGaugeControl.h"

#include "component/EditComponent.h"
#include "edit/EditCommand.h"
#include "edit/Scene.h"
#include "resource/DrawingResource.h"
#include "setting/SettingService.h"
#include "window/PopupMenu.h"
#include "window/StyleBrushList.h"
#include "window/WindowMouseService.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Component {

namespace {

constexpr std::size_t kTimeGaugeFormat = 5;

// procPaint keeps each result in a function-local static, so a key is looked up only the first
// time its branch runs.
std::size_t brushIndex(const char* key)
{
    return Window::StyleBrushList::findSolid(key);
}

} // namespace

TimeGaugeControl::TimeGaugeControl(EditComponent& owner, Window::WindowControl& parent, std::int32_t x, std::int32_t y,
                                   std::int32_t width, std::int32_t height)
    : WindowControlRenderTarget(parent, x, y, width, height), owner(&owner)
{
    rightButton = true;
    wheel = true;
    contextMenu = true;
}

float TimeGaugeControl::getDpiScale()
{
    const Setting::SettingService* settings = Setting::SettingService::current();
    return settings != nullptr ? settings->dpiScale : 1.0f;
}

// At DPI factor 1 the minimum distance is 10 pixels, so zoom 10000 gives 10 frames per tick and
// zoom 3000 gives 100000 / 3000 = 33. The upper clamp leaves room for ten ticks, one label step,
// within 32 bits. A zoom of zero or less returns early, before the division.
std::int32_t TimeGaugeControl::getTickFrames(std::int32_t zoom, float dpiScale)
{
    const long minDistance = std::lround(static_cast<double>(dpiScale) * 10.0);
    if (zoom <= 0)
        return 1;
    const std::int64_t frames = static_cast<std::int64_t>(minDistance) * 10000 / zoom;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(frames, 1, INT32_MAX / 10));
}

// Frame 4545 at rate 30 and scale 1 is 151.5 seconds: 151 whole seconds split into 2 minutes and
// 31 seconds, and 15150 % 100 leaves 50, giving "00:02:31.50". A rate of 0 yields time zero
// instead of a division by zero.
std::wstring TimeGaugeControl::formatTime(std::int64_t frame, std::int32_t rate, std::int32_t scale)
{
    const double seconds = rate != 0 ? static_cast<double>(scale) * static_cast<double>(frame) / rate : 0.0;
    const auto whole = static_cast<std::int64_t>(seconds);
    const std::int64_t hours = whole / 3600;
    const std::int64_t minutes = (whole - hours * 3600) / 60;
    const std::int64_t secs = whole - (whole / 60) * 60;
    const std::int64_t hundredths = static_cast<std::int64_t>(seconds * 100.0) % 100;
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%02lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(secs), static_cast<long long>(hundredths));
    // Widening char by char is enough because the text holds only ASCII characters.
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

void TimeGaugeControl::procMouseDown(std::int32_t x, std::int32_t y)
{
    if (objectArea == nullptr || mouseService == nullptr || mouseService->pressTarget != this)
        return;
    // The target and both flags change before the call, so the object area's handler already runs
    // as the holder of the press.
    mouseService->pressTarget = objectArea;
    pressed = false;
    objectArea->pressed = true;
    // Adding the ruler's own corner and subtracting the object area's moves the point between the
    // two. With tops at 30 and 60, y = 10 becomes -20, so the object area must expect points above
    // its top edge.
    objectArea->procMouseDown(x + unclippedRect.x - objectArea->unclippedRect.x,
                              y + unclippedRect.y - objectArea->unclippedRect.y);
}

// Same handover as procMouseDown, for the right button.
void TimeGaugeControl::procRButtonDown(std::int32_t x, std::int32_t y)
{
    if (objectArea == nullptr || mouseService == nullptr || mouseService->pressTarget != this)
        return;
    mouseService->pressTarget = objectArea;
    pressed = false;
    objectArea->pressed = true;
    objectArea->procRButtonDown(x + unclippedRect.x - objectArea->unclippedRect.x,
                                y + unclippedRect.y - objectArea->unclippedRect.y);
}

// Unlike the presses, the wheel needs no press target, so only the object area has to be set.
void TimeGaugeControl::procMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta)
{
    if (objectArea == nullptr)
        return;
    objectArea->procMouseWheel(x + unclippedRect.x - objectArea->unclippedRect.x,
                               y + unclippedRect.y - objectArea->unclippedRect.y, delta);
}

void TimeGaugeControl::clearFrameRange()
{
    Edit::EditCommand::clearFrameRange(owner->getScene(), [this] { procPaint(); });
}

void TimeGaugeControl::procContextMenu(std::int32_t, std::int32_t)
{
    Window::PopupMenu menu;
    const Edit::Scene& scene = owner->getScene();
    // A negative start or end means there is no selection; the item is then shown disabled.
    menu.insertItem(L"フレーム範囲選択を解除", [this] { clearFrameRange(); })
        .setEnabled(scene.frameRangeStart >= 0 && scene.frameRangeEnd >= 0);
    menu.insertSeparator();
    owner->insertOptionsMenu(menu);
    menu.show({});
}

void TimeGaugeControl::procPaint()
{
    const Window::WindowMouse::Rect& r = clippedRect;
    if (!visible || target == nullptr || styleBrushList == nullptr || r.width < 1 || r.height < 1)
        return;
    // Unclipped: the ruler shares its x axis with the object area.
    const Window::WindowMouse::Rect& u = unclippedRect;
    const std::int32_t width = u.width;
    const std::int32_t height = u.height;
    // Both scopes are locals that last until the method returns and end in reverse order. The
    // outer one covers the clipped rectangle, the inner one the unclipped rectangle.
    const Media::RenderTarget::DrawScope clipScope = beginDraw(r.x, r.y, r.x + r.width, r.y + r.height, true);
    const Media::RenderTarget::DrawScope scope = beginDraw(u.x, u.y, u.x + u.width, u.y + u.height, true);

    const Edit::Scene& scene = owner->getScene();
    const TimelineAxis axis = owner->getAxis();

    // Without a format list these stay zero and null: ticks are still drawn, labels are left out.
    float lineHeight = 0.0f;
    Platform::TextFormat* format = nullptr;
    if (textFormatList != nullptr) {
        Resource::TextFormat& entry = (*textFormatList)[kTimeGaugeFormat];
        format = entry.get();
        lineHeight = entry.getHeight();
    }
    const std::int32_t labelTickTop = static_cast<std::int32_t>(height * 0.5);
    const std::int32_t tickTop = static_cast<std::int32_t>(height * 0.75);
    // The label sits just above the long ticks: with height 40 and line height 14 the text starts
    // at y = 7 and the long ticks at 20.
    const auto labelTop = static_cast<std::int32_t>(std::lround(height * 0.5 - lineHeight) + 1);

    fillArea(styleBrushList->get(Window::StyleBrushList::Background));

    if (scene.frameRangeStart >= 0 && scene.frameRangeEnd >= 0) {
        static const std::size_t outside = brushIndex("FrameRangeOutside");
        static const std::size_t select = brushIndex("FrameRangeSelect");
        // The whole lower half gets the outside colour first and the selected part is painted over
        // it. The end frame belongs to the selection, hence the + 1: at zoom 10000 and scroll 0,
        // frames 10 to 19 fill columns 10 up to 20.
        fillRect(0, labelTickTop + 1, width, height, styleBrushList->get(outside));
        fillRect(axis.x(scene.frameRangeStart), labelTickTop + 1, axis.x(std::int64_t{scene.frameRangeEnd} + 1), height,
                 styleBrushList->get(select));
    }

    const std::int32_t tick = getTickFrames(axis.zoom, getDpiScale());
    const std::int64_t label = std::int64_t{tick} * 10;
    Platform::Brush* border = styleBrushList->get(Window::StyleBrushList::Border);
    Platform::Brush* text = styleBrushList->get(Window::StyleBrushList::Text);
    // Starts at the label step at or before the scroll frame, for example 200 for scroll frame 250
    // and step 100, so a label that begins left of the view still shows its visible part. Counting
    // from a multiple also keeps labels on the same frames while scrolling.
    for (std::int64_t t = axis.scrollFrame - axis.scrollFrame % label; axis.x(t) < width; t += tick) {
        const std::int32_t x = axis.x(t);
        const bool labelled = t % label == 0;
        if (labelled && format != nullptr) {
            const std::wstring time = formatTime(t, scene.getVideoRate(), scene.getVideoScale());
            drawText(time.c_str(), format, text, x, labelTop, 0, 0);
        }
        // Only the tick line is skipped left of the view; its label was drawn above.
        if (x >= 0)
            drawLine(x, labelled ? labelTickTop : tickTop, x, height, border, 1, nullptr);
    }

    const std::int32_t x0 = axis.x(scene.cursorFrame);
    const std::int32_t x1 = axis.x(std::int64_t{scene.cursorFrame} + 1);
    if (x1 >= 0 && x0 < width) {
        // A frame narrower than 2 pixels is drawn as a line, since a fill could have no width at
        // all. At zoom 30000 the frame is 3 pixels wide and is filled instead.
        if (x1 - x0 < 2) {
            static const std::size_t cursor = brushIndex("FrameCursor");
            drawLine(x0, 0, x0, height, styleBrushList->get(cursor), 1, nullptr);
        } else {
            static const std::size_t wide = brushIndex("FrameCursorWide");
            fillRect(x0, 0, x1, height, styleBrushList->get(wide));
        }
    }
}

} // namespace Component
