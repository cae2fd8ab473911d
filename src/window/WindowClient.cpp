/*
 * Gives a pane its place in the main window, keeps that place in the configuration and offers the
 * right-click menu that changes it. The layout holds four edge fractions, an area number and a
 * hide flag. The placement commands change these values and then ask the window service to redraw;
 * updateRect takes the resulting pixel rectangle from the service. Commands that exchange or shift
 * fractions call normalizeLayout before that redraw. Without a window service, the commands that
 * need neighbours return at once.
 */
#include "window/WindowClient.h"

#include "setting/SettingService.h"
#include "window/PopupMenu.h"
#include "window/ToolTips.h"
#include "window/WindowMouseService.h"
#include "window/WindowService.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Window {

// The nearest floats of the decimals: first explorer and further explorers,
// scene list, object list, setting window, colour editor, preview, timeline,
// time-control editor, text editor, log, and one no pane uses.
const std::array<DefaultLayout, 12> defaultLayouts{{
    {0.0f, 0.0f, 0.2f, 0.7f, DockLeft, true},
    {0.0f, 0.0f, 0.2f, 0.7f, DockLeft, false},
    {0.0f, 0.7f, 0.2f, 1.0f, DockLeft, true},
    {0.8f, 0.0f, 1.0f, 0.3f, DockRight, true},
    {0.8f, 0.3f, 1.0f, 0.7f, DockRight, true},
    {0.8f, 0.7f, 1.0f, 1.0f, DockRight, false},
    {0.2f, 0.0f, 0.8f, 0.7f, DockTop, true},
    {0.2f, 0.7f, 0.5f, 1.0f, DockBottom, true},
    {0.5f, 0.7f, 0.8f, 1.0f, DockBottom, false},
    {0.5f, 0.7f, 0.8f, 1.0f, DockBottom, false},
    {0.0f, 0.7f, 1.0f, 1.0f, DockCentre, false},
    {0.0f, 0.7f, 1.0f, 1.0f, DockCentre, false},
}};

// ---------------------------------------------------------------- layout configuration

WindowClient::LayoutConfig::LayoutConfig(const std::string& section, const DefaultLayout& defaults)
    : section_(section),
      leftParameter_(config_, "left", &left, defaults.left),
      topParameter_(config_, "top", &top, defaults.top),
      rightParameter_(config_, "right", &right, defaults.right),
      bottomParameter_(config_, "bottom", &bottom, defaults.bottom),
      areaParameter_(config_, "area", &area, defaults.area),
      hideParameter_(config_, "hide", &hide, defaults.shown ? 0 : 1),
      saver_(config_, Setting::SettingServiceSystem::getMainIni())
{
    // Without a main configuration the binding reads nothing: the defaults.
    if (Setting::SettingServiceSystem::getMainIni() == nullptr)
        for (::System::Config::Parameter* parameter : config_.parameters)
            parameter->reset();
}

// An index other than the three named here gives the bottom edge, so a wrong one goes unnoticed.
float& WindowClient::LayoutConfig::edge(std::int32_t index)
{
    switch (index) {
    case EdgeLeft:
        return left;
    case EdgeTop:
        return top;
    case EdgeRight:
        return right;
    default:
        return bottom;
    }
}

float WindowClient::LayoutConfig::edge(std::int32_t index) const
{
    return const_cast<LayoutConfig*>(this)->edge(index);
}

// ---------------------------------------------------------------- the pane

WindowClient::WindowClient(std::wstring title, std::string section, const DefaultLayout& defaults)
    : WindowMouse(&rect, kDepth),
      windowService(WindowService::current()),
      section_(std::move(section)),
      title_(std::move(title)),
      layout(section_, defaults)
{
    // A hidden pane waits outside the window until it is shown.
    if (isHidden())
        rect = Rect{kParked, kParked, 0, 0};
    // Registration comes last, when layout has been read and a hidden pane is parked. The
    // constructor of a derived pane has not run yet at this point, so addPane must not rely on it.
    if (windowService != nullptr)
        windowService->addPane(this);
}

WindowClient::~WindowClient()
{
    if (windowService != nullptr)
        windowService->removePane(this);
    // layout writes the section back as it goes; WindowMouse leaves the
    // target list after it.
}

void WindowClient::procMove() {}

void WindowClient::setVisible(bool visible)
{
    // Asked before the pane moves away, while its controls lie where the
    // pointer found them.
    const bool tipGoes = !visible && holdsToolTip();
    layout.hide = visible ? 0 : 1;
    updateRect(false);
    if (tipGoes)
        ToolTips::hide();
}

// Judges by position alone: a target counts as this pane's when its hit rectangle lies wholly
// inside rect, shared edges included. In a pane from x 100 to 300, a control from 250 to 300
// counts and one from 250 to 301 does not.
bool WindowClient::holdsToolTip() const
{
    // The tip belongs to the control under the pointer (or the one being
    // pressed).
    if (!ToolTips::current().visible || mouseService == nullptr)
        return false;
    for (const WindowMouse* target : {mouseService->getHover(), mouseService->getPress()}) {
        if (target == nullptr || target->hitRect == nullptr)
            continue;
        const Rect& r = *target->hitRect;
        if (r.x >= rect.x && r.y >= rect.y && r.x + r.width <= rect.x + rect.width &&
            r.y + r.height <= rect.y + rect.height)
            return true;
    }
    return false;
}

// Without force, an unchanged rectangle costs neither a move nor a painting. procMove comes first
// so that the painting finds the pane already arranged; a hidden pane gets procMove but no
// procPaint. Without a window service a shown pane keeps the rectangle it has.
void WindowClient::updateRect(bool force)
{
    const Rect before = rect;
    if (windowService != nullptr)
        rect = windowService->pixelRect(*this);
    else if (isHidden())
        rect = Rect{kParked, kParked, 0, 0};
    const bool changed =
        rect.x != before.x || rect.y != before.y || rect.width != before.width || rect.height != before.height;
    if (!changed && !force)
        return;
    procMove();
    if (!isHidden())
        procPaint();
}

// ---------------------------------------------------------------- right-click menu

void WindowClient::procContextMenu(std::int32_t, std::int32_t)
{
    // Built anew for each call, so the check marks and enabled items match the layout of the
    // moment.
    PopupMenu menu;
    createMenu(menu);
    menu.show({});
}

void WindowClient::createMenu(PopupMenu& menu)
{
    // Indexed by area number, so the texts must stay in the order of the dock area values.
    static const wchar_t* const areaTexts[DockAreaCount] = {L"左側エリア", L"右側エリア", L"上側エリア", L"下側エリア",
                                                            L"中央エリア"};
    BaseMenu placement(menu, L"ウィンドウ配置");
    for (std::int32_t area = 0; area < DockAreaCount; ++area)
        placement.insertItem(areaTexts[area], [this, area] { moveToArea(area); })
            .setRadio()
            .setChecked(layout.area == area);
    placement.insertSeparator();
    if (windowService != nullptr) {
        const std::vector<WindowClient*> sorted = windowService->sortedClientsOfArea(layout.area);
        const auto found = std::find(sorted.begin(), sorted.end(), this);
        if (found != sorted.end()) {
            const auto count = static_cast<std::int32_t>(sorted.size());
            const auto index = static_cast<std::int32_t>(found - sorted.begin());
            BaseMenu move(placement, L"ウィンドウの移動");
            // With three panes the first can move only later, the middle one both ways and the
            // last only earlier; a single pane can move neither way.
            const bool earlier = count >= 2 && index >= 1;
            const bool later = count > 1 && index < count - 1;
            move.insertItem(L"先頭に移動", [this] { moveFirst(); }).setEnabled(earlier);
            move.insertItem(L"上に移動", [this] { moveEarlier(); }).setEnabled(earlier);
            move.insertItem(L"下に移動", [this] { moveLater(); }).setEnabled(later);
            move.insertItem(L"最後に移動", [this] { moveLast(); }).setEnabled(later);
        }
    }
    placement.insertSeparator();
    placement.insertItem(L"ウィンドウを閉じる", [this] { close(); });
}

// ---------------------------------------------------------------- placement commands

void WindowClient::moveToArea(std::int32_t area)
{
    // The pane keeps its fractions; the layout re-arranges from them.
    layout.area = area;
    if (windowService != nullptr)
        windowService->redraw();
}

namespace {

// Trades the four edges, so each pane takes the other's place and size; area and hide stay with
// their pane.
void exchangeFractions(WindowClient& a, WindowClient& b)
{
    std::swap(a.layout.left, b.layout.left);
    std::swap(a.layout.top, b.layout.top);
    std::swap(a.layout.right, b.layout.right);
    std::swap(a.layout.bottom, b.layout.bottom);
}

} // namespace

void WindowClient::moveEarlier()
{
    moveByOne(-1);
}

void WindowClient::moveLater()
{
    moveByOne(1);
}

// Changes places with a neighbour in the sorted order of the area: -1 is the pane before, 1 the
// pane after. With no such neighbour nothing is exchanged, but the redraw still runs.
void WindowClient::moveByOne(std::int32_t direction)
{
    if (windowService == nullptr)
        return;
    const std::vector<WindowClient*> sorted = windowService->sortedClientsOfArea(layout.area);
    const auto found = std::find(sorted.begin(), sorted.end(), this);
    if (sorted.size() >= 2 && found != sorted.end()) {
        // Signed, so that the first pane moving earlier gives -1 and fails the range check instead
        // of wrapping to a huge index.
        const std::ptrdiff_t neighbour = (found - sorted.begin()) + direction;
        if (neighbour >= 0 && neighbour < static_cast<std::ptrdiff_t>(sorted.size())) {
            exchangeFractions(*this, *sorted[static_cast<std::size_t>(neighbour)]);
            windowService->normalizeLayout();
        }
    }
    windowService->redraw();
}

void WindowClient::moveFirst()
{
    moveToEnd(false);
}

void WindowClient::moveLast()
{
    moveToEnd(true);
}

void WindowClient::moveToEnd(bool last)
{
    if (windowService == nullptr)
        return;
    const std::vector<WindowClient*> panes = windowService->visibleClientsOfArea(layout.area);
    if (panes.size() >= 2) {
        const std::int32_t area = layout.area;
        // Read before the loop, because shifting the panes would change the bounds.
        const WindowService::Fractions bounds =
            windowService->areaBounds([area](const WindowClient& pane) { return pane.layout.area == area; });
        // The panes on the side the pane leaves make room for it on the
        // other side: moving first, those before it move on by its size;
        // moving last, those after it move back.
        const float width = layout.right - layout.left;
        const float height = layout.bottom - layout.top;
        const float sign = last ? -1.0f : 1.0f;
        for (WindowClient* other : panes) {
            if (other == this)
                continue;
            // Each axis is tested by itself and strictly, so a pane level with this one on an axis
            // keeps its place there. This pane's own layout changes after the loop, so the tests
            // compare with its old place.
            if (last ? other->layout.right > layout.right : other->layout.left < layout.left) {
                other->layout.left += sign * width;
                other->layout.right += sign * width;
            }
            if (last ? other->layout.bottom > layout.bottom : other->layout.top < layout.top) {
                other->layout.top += sign * height;
                other->layout.bottom += sign * height;
            }
        }
        layout.left = last ? bounds.right - width : bounds.left;
        layout.top = last ? bounds.bottom - height : bounds.top;
        layout.right = layout.left + width;
        layout.bottom = layout.top + height;
        windowService->normalizeLayout();
    }
    windowService->redraw();
}

// Works as a toggle: a shown pane is hidden and a hidden one shown. When showing, layoutArea runs
// while the pane is still hidden, before setVisible updates its rectangle.
void WindowClient::close()
{
    if (isHidden()) {
        if (windowService != nullptr)
            windowService->layoutArea(*this);
        setVisible(true);
    } else {
        setVisible(false);
    }
    if (windowService != nullptr)
        windowService->redraw();
}

} // namespace Window
