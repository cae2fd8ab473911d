#include "window/WindowService.h"

#include "edit/EditService.h"
#include "event/EventService.h"
#include "platform/Draw2D.h"
#include "platform/MainDispatcher.h"
#include "setting/SettingService.h"
#include "setting/SettingValue.h"
#include "system/Exception.h"
#include "system/StringHelper.h"
#include "translate/TranslateService.h"
#include "window/DropTarget.h"
#include "window/ListBox.h"
#include "window/WindowClient.h"
#include "window/WindowMouseService.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace Window {

namespace {

std::atomic<WindowService*> currentWindowService{nullptr};

using Message = Platform::MainWindow::Message;

std::int32_t lowWord(std::intptr_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) & 0xFFFF);
}

std::int32_t highWord(std::intptr_t value)
{
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(value) >> 16) & 0xFFFF);
}

// What the export lock swallows: mouse, keyboard and characters, menu
// commands, close, and the drop messages.
bool isLockedMessage(std::uint32_t message)
{
    return (message >= 0x200 && message <= 0x20E) || (message >= 0x100 && message <= 0x109) ||
           message == WindowService::kMessageCommand || message == Message::kClose ||
           (message >= 0x401 && message <= 0x403);
}

// While the drop-down list is open, a left press in the window closes it and
// the right button and the context menu do nothing: none of them reaches a
// target, so the click that closes the list does nothing else. True when the
// message is one of them (it then gets the default handling alone).
bool closesDropDownList(WindowHandle, std::uint32_t message, std::uintptr_t, std::intptr_t)
{
    constexpr std::uint32_t kContextMenu = 0x007B;
    if (message == kContextMenu || message == Message::kRButtonDown)
        return true;
    if (message == Message::kLButtonDown) {
        ListBox::hide();
        return true;
    }
    return false;
}

} // namespace

bool WindowService::inputEnabled = true;
WindowService::MessageFilter WindowService::messageFilter;

WindowService::WindowService()
    : WindowMouse(&clientRect_, 0), binding_(config_, Setting::SettingServiceSystem::getMainIni())
{
    // InitCommonControlsEx and RegisterClassExW have nothing to do here: the
    // platform window needs neither.
    createWindowManager();
    currentWindowService.store(this);
}

WindowService::~WindowService()
{
    WindowService* expected = this;
    currentWindowService.compare_exchange_strong(expected, nullptr);
    // Panes that outlive the service (tests) no longer reach it.
    for (WindowClient* pane : panes_)
        pane->windowService = nullptr;
    // The window goes first. Its procedure is unhooked before: a window torn
    // down with its service has no main loop left to end.
    if (window_) {
        if (DropTarget::find(window_.get()) != nullptr)
            DropTarget::Revoke(window_.get());
        WindowMouseService* mouse = WindowMouseService::current();
        if (mouse != nullptr && mouse->window == window_.get()) {
            mouse->window = nullptr;
            mouse->appliedCursor = nullptr;
        }
        window_->setUserData(nullptr);
        window_->setProcedure(nullptr);
        window_->destroy();
    }
    window_.reset();
    // binding_ writes section "Window" back as it goes; then the wait
    // handles, the footer, the lists, the render target and the style lists.
    for (auto& [handle, entry] : waitHandles_)
        Platform::MainDispatcher::removeWaitHandle(entry.loopId);
    waitHandles_.clear();
    footer_.reset();
    target = nullptr;
}

WindowService* WindowService::current()
{
    return currentWindowService.load();
}

// ---------------------------------------------------------------- the window

void WindowService::createWindowManager()
{
    window_ = std::make_unique<Platform::MainWindow>(System::toUtf8String(title), placement_.x, placement_.y,
                                                     placement_.w, placement_.h);
    window_->setUserData(static_cast<WindowProcHook*>(this));
    Platform::MainWindow* hwnd = window_.get();
    window_->setProcedure([hwnd](std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
        return windowProc(hwnd, message, wParam, lParam);
    });
    // What the window's creation does: the mouse service gets the window
    // with the arrow as its default and current cursor, and the window its
    // drop target.
    if (WindowMouseService* mouse = WindowMouseService::current()) {
        mouse->window = hwnd;
        mouse->appliedCursor = nullptr;
        mouse->setDefaultCursor(WindowMouseService::CursorArrow);
        mouse->currentCursor = mouse->defaultCursor;
        // The input method is associated as the service starts out.
        hwnd->setInputMethodEnabled(mouse->inputContextAssociated);
    }
    DropTarget::Register(hwnd);
    setWindowMenu(*window_);
    createRenderTarget();
    footer_ = std::make_unique<WindowFooter>(*this);
    window_->show(placement_.zoom != 0);
}

void WindowService::createRenderTarget()
{
    Platform::ImageDrawTarget& backBuffer = window_->getBackBuffer();
    target = &backBuffer;
    areaX = 0;
    areaY = 0;
    areaWidth = static_cast<std::int32_t>(backBuffer.width());
    areaHeight = static_cast<std::int32_t>(backBuffer.height());
    clientRect_ = WindowMouse::Rect{0, 0, areaWidth, areaHeight};
    styleBrushList.renderTarget = this;
    styleBitmapList.renderTarget = this;
}

std::intptr_t WindowService::windowProc(WindowHandle hwnd, std::uint32_t message, std::uintptr_t wParam,
                                        std::intptr_t lParam)
{
    auto* hook = static_cast<WindowProcHook*>(hwnd->getUserData());
    if (hook == nullptr)
        return defaultProc(hwnd, message, wParam, lParam);
    if (!inputEnabled) {
        // A copy: the filter may end the lock (and replace itself) while it
        // runs.
        const MessageFilter filter = messageFilter;
        if (filter && filter(hwnd, message, wParam, lParam))
            return 0;
        if (isLockedMessage(message))
            return 0;
    }
    if (ListBox::isShown() && closesDropDownList(hwnd, message, wParam, lParam))
        return defaultProc(hwnd, message, wParam, lParam);
    if (WindowMouseService* mouse = WindowMouseService::current()) {
        if (mouse->dispatch(hwnd, message, wParam, lParam))
            return 0;
    }
    return hook->procMessage(hwnd, message, wParam, lParam);
}

std::intptr_t WindowService::procMessage(WindowHandle hwnd, std::uint32_t message, std::uintptr_t wParam,
                                         std::intptr_t lParam)
{
    switch (message) {
    case Message::kDestroy:
        if (DropTarget::find(hwnd) != nullptr)
            DropTarget::Revoke(hwnd);
        return defaultProc(hwnd, message, wParam, lParam);
    case Message::kSize:
        resize(lowWord(lParam), highWord(lParam));
        return 0;
    case Message::kPaint:
        paintAll();
        return 0;
    case Message::kClose:
        // Unsaved work never goes without the question.
        if (Edit::EditService* edit = Edit::EditService::current()) {
            if (!edit->confirmDiscardProject())
                return 0;
        }
        return defaultProc(hwnd, message, wParam, lParam);
    case Message::kMouseActivate:
        // The click that activates the window is not dispatched.
        return hwnd->isActive() ? 0 : Platform::MainWindow::kActivateAndEat;
    case Message::kGetMinMaxInfo: {
        auto* info = reinterpret_cast<Platform::MainWindow::MinMaxInfo*>(lParam);
        info->minTrackWidth = kMinimumSize;
        info->minTrackHeight = kMinimumSize;
        return 0;
    }
    case Message::kWindowPosChanged: {
        // x, y, w, h change only while the window is restored, so they
        // always hold the last restored placement.
        if (!hwnd->isMinimized()) {
            if (hwnd->isMaximized()) {
                placement_.zoom = 1;
            } else {
                placement_.zoom = 0;
                const auto* position = reinterpret_cast<const Platform::MainWindow::WindowPos*>(lParam);
                if (!(position->flags & Platform::MainWindow::kNoMove)) {
                    placement_.x = position->x;
                    placement_.y = position->y;
                }
                if (!(position->flags & Platform::MainWindow::kNoSize)) {
                    placement_.w = position->cx;
                    placement_.h = position->cy;
                }
            }
        }
        return 0;
    }
    case kMessageCommand:
        // A menu-bar item's whole id, never cut to 16 bits: ids are not
        // reused, so they grow past 65535 over many language switches. A
        // control's notification carries its window in lParam and is no
        // menu command; an id the map does not hold runs nothing.
        if (lParam == 0)
            runCommand(static_cast<std::uint32_t>(wParam));
        return 0;
    case kMessageInitMenuPopup:
        initMenuPopup();
        return 0;
    case kMessageUser:
        Event::EventService::processEventCommandMessage(Event::EventService::current(),
                                                        static_cast<std::int32_t>(wParam), lParam);
        return 0;
    default:
        return defaultProc(hwnd, message, wParam, lParam);
    }
}

std::intptr_t WindowService::defaultProc(WindowHandle hwnd, std::uint32_t message, std::uintptr_t wParam,
                                         std::intptr_t lParam)
{
    if (message == Message::kDestroy) {
        Platform::MainDispatcher::postQuit(0);
        return 0;
    }
    return hwnd->defaultProcedure(message, wParam, lParam);
}

// ---------------------------------------------------------------- main loop

int WindowService::processMessage()
{
    return Platform::MainDispatcher::runLoop();
}

void WindowService::addWaitHandle(int handle, std::function<void()> callback)
{
    if (waitHandles_.count(handle) != 0)
        return;
    const std::uint64_t loopId =
        Platform::MainDispatcher::addWaitHandle(handle, [this, handle] { runWaitHandle(handle); });
    if (loopId == 0)
        throw System::makeException("Window::WindowService::addWaitHandle", "wait handle not registered.",
                                    std::to_string(handle).c_str());
    waitHandles_.emplace(handle,
                         WaitHandle{std::make_shared<const std::function<void()>>(std::move(callback)), loopId});
}

void WindowService::removeWaitHandle(int handle)
{
    auto found = waitHandles_.find(handle);
    if (found == waitHandles_.end())
        return;
    Platform::MainDispatcher::removeWaitHandle(found->second.loopId);
    waitHandles_.erase(found);
}

void WindowService::runWaitHandle(int handle)
{
    auto found = waitHandles_.find(handle);
    if (found == waitHandles_.end())
        return;
    // Reading the count resets the handle; however many expirations it
    // counted, the callback runs once. A handle that turned out not ready
    // (read by someone else meanwhile) runs nothing.
    std::uint64_t count = 0;
    if (::read(handle, &count, sizeof count) != static_cast<ssize_t>(sizeof count) || count == 0)
        return;
    // A copy, so the callback may remove its own handle (or add others)
    // while it runs.
    const std::shared_ptr<const std::function<void()>> callback = found->second.callback;
    (*callback)();
}

// ---------------------------------------------------------------- painting

void WindowService::paintAll()
{
    const DrawScope scope = beginDraw(0, 0, areaWidth, areaHeight, true);
    // A copy: a pane may leave the list while it paints.
    const std::vector<WindowClient*> panes = panes_;
    for (WindowClient* pane : panes) {
        if (!pane->isHidden())
            pane->procPaint();
    }
    drawEmptyBackground();
    drawFooter();
    drawSeparators();
}

void WindowService::resize(std::int32_t width, std::int32_t height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (nestingCount != 0) {
        // The buffer cannot change size inside a draw pass (a size message
        // that came through a nested loop): the resize runs once the pass
        // is over.
        Platform::MainDispatcher::post([width, height] {
            if (WindowService* window = WindowService::current())
                window->resize(width, height);
        });
        return;
    }
    if (width != areaWidth || height != areaHeight) {
        areaWidth = width;
        areaHeight = height;
        clientRect_ = WindowMouse::Rect{0, 0, width, height};
        // The buffer keeps one pixel at least; the drawing size is the
        // client's, even when that is 0 × 0.
        window_->getBackBuffer().resize(static_cast<std::uint32_t>(std::max(width, 1)),
                                        static_cast<std::uint32_t>(std::max(height, 1)));
    }
    const std::int32_t separator = Setting::WindowSeparatorSize;
    layoutWidth = width + separator - 2;
    layoutHeight = height + separator - Setting::FooterHeight;
    relayout();
}

void WindowService::redraw()
{
    // resize draws in one pass of its own.
    resize(window_->getClientWidth(), window_->getClientHeight());
}

void WindowService::drawSeparators()
{
    const DrawScope scope = beginDraw(0, 0, areaWidth, areaHeight, true);
    const std::int32_t s = Setting::WindowSeparatorSize;
    std::vector<const WindowClient*> visible;
    for (const WindowClient* pane : panes_)
        if (!pane->isHidden())
            visible.push_back(pane);
    if (visible.empty())
        return;
    WindowMouseService* mouse = WindowMouseService::current();
    const bool separatorDragRuns = mouse != nullptr && mouse->isDragging(this);
    Platform::Brush* bar = styleBrushList.get(StyleBrushList::WindowSeparator);
    for (const WindowClient* pane : visible) {
        const WindowClient::Rect& r = pane->getRect();
        if (r.x + r.width + s < layoutWidth)
            fillRect(r.x + r.width, r.y, r.x + r.width + s, r.y + r.height, bar);
        // The bottom bar covers the corner.
        if (r.y + r.height + s < layoutHeight)
            fillRect(r.x, r.y + r.height, r.x + r.width + s, r.y + r.height + s, bar);
    }
    for (const WindowClient* pane : visible) {
        const WindowClient::Rect& r = pane->getRect();
        const bool dragged = separatorDragRuns && std::find(dragList.begin(), dragList.end(), pane) != dragList.end();
        drawRect(r.x - 1, r.y - 1, r.x + r.width + 1, r.y + r.height + 1,
                 styleBrushList.get(dragged ? StyleBrushList::BorderFocus : StyleBrushList::WindowBorder), 1, nullptr);
    }
}

void WindowService::drawEmptyBackground()
{
    for (const WindowClient* pane : panes_)
        if (!pane->isHidden())
            return;
    const DrawScope scope = beginDraw(0, 0, areaWidth, areaHeight, true);
    const std::int32_t s = Setting::WindowSeparatorSize;
    fillRect(1, 0, layoutWidth - s + 1, layoutHeight - s, styleBrushList.get(StyleBrushList::Background));
    drawRect(0, -1, layoutWidth - s + 2, layoutHeight - s + 1, styleBrushList.get(StyleBrushList::WindowBorder), 1,
             nullptr);
}

void WindowService::drawFooter()
{
    const DrawScope scope = beginDraw(0, 0, areaWidth, areaHeight, true);
    footer_->draw();
}

// ---------------------------------------------------------------- footer

void WindowService::setProgress(const wchar_t* text, const wchar_t* detail, float ratio)
{
    std::wstring shown = text != nullptr ? Translate::TranslateService::getText(
                                               Translate::TranslateService::Table::Message, std::wstring(text))
                                         : std::wstring();
    if (detail != nullptr)
        shown += L" " + std::wstring(detail);
    // The busy cursor follows the text whether or not it changed, applied
    // at once: no dispatch step runs while a long operation does.
    if (WindowMouseService* mouse = WindowMouseService::current())
        mouse->setCurrentCursor(shown.empty() ? WindowMouseService::CursorArrow : WindowMouseService::CursorBusy);
    if (shown == footer_->progressText && ratio == footer_->progressRatio)
        return;
    footer_->progressText = std::move(shown);
    footer_->progressRatio = ratio;
    drawFooter();
}

void WindowService::setTitle(const wchar_t* left, const wchar_t* right)
{
    bool changed = false;
    const std::wstring newLeft = left != nullptr ? std::wstring(left) : std::wstring();
    if (newLeft != footer_->leftText) {
        footer_->leftText = newLeft;
        changed = true;
    }
    if (right != nullptr && footer_->rightText != right) {
        footer_->rightText = right;
        changed = true;
    }
    if (changed)
        drawFooter();
}

void WindowService::setWindowTitle(const std::wstring& text)
{
    if (text == title)
        return;
    title = text;
    if (window_)
        window_->setTitle(System::toUtf8String(title));
}

// ---------------------------------------------------------------- panes

void WindowService::addPane(WindowClient* pane)
{
    panes_.push_back(pane);
}

void WindowService::removePane(WindowClient* pane)
{
    panes_.erase(std::remove(panes_.begin(), panes_.end(), pane), panes_.end());
    dragList.erase(std::remove(dragList.begin(), dragList.end(), pane), dragList.end());
}

} // namespace Window
