#include "window/DropTarget.h"

#include "system/Exception.h"
#include "system/StringHelper.h"
#include "window/WindowService.h"

#include <map>

namespace Window {

namespace {

// The registered targets, by window; a registration owns its target.
std::map<WindowHandle, std::unique_ptr<DropTarget>>& registrations()
{
    static std::map<WindowHandle, std::unique_ptr<DropTarget>> targets;
    return targets;
}

// The platform's answer to a second registration and to revoking none.
constexpr std::int32_t kAlreadyRegistered = static_cast<std::int32_t>(0x80040101);
constexpr std::int32_t kNotRegistered = static_cast<std::int32_t>(0x80040100);

} // namespace

void DropTarget::Register(WindowHandle hwnd)
{
    auto& targets = registrations();
    if (targets.count(hwnd) != 0)
        throw System::makeHResultException("RegisterDragDrop", "Window::DropTarget::Register", kAlreadyRegistered);
    auto target = std::make_unique<DropTarget>(hwnd);
    hwnd->registerDropHandler(target.get());
    targets.emplace(hwnd, std::move(target));
}

void DropTarget::Revoke(WindowHandle hwnd)
{
    auto& targets = registrations();
    auto found = targets.find(hwnd);
    if (found == targets.end())
        throw System::makeHResultException("RevokeDragDrop", "Window::DropTarget::Revoke", kNotRegistered);
    if (hwnd->getDropHandler() == found->second.get())
        hwnd->registerDropHandler(nullptr);
    targets.erase(found);
}

DropTarget* DropTarget::find(WindowHandle hwnd)
{
    auto& targets = registrations();
    auto found = targets.find(hwnd);
    return found == targets.end() ? nullptr : found->second.get();
}

DropTarget::DropTarget(WindowHandle hwnd) : hwnd_(hwnd) {}

bool DropTarget::dragEnter(std::vector<std::string> paths, std::int32_t x, std::int32_t y)
{
    // The list of this drag alone: a longer list of an earlier drag leaves
    // nothing behind.
    record_.paths.resize(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        record_.paths[i] = System::toWideString(paths[i]);
    return send(kMessageDragOver, x, y);
}

bool DropTarget::dragOver(std::int32_t x, std::int32_t y)
{
    return send(kMessageDragOver, x, y);
}

void DropTarget::dragLeave()
{
    record_.paths.clear();
    WindowService::windowProc(hwnd_, kMessageDragLeave, 0, 0);
}

bool DropTarget::drop(std::int32_t x, std::int32_t y)
{
    const bool accepted = send(kMessageDrop, x, y);
    // Every drop ends like a leave, so targets can always clear their
    // highlight there.
    dragLeave();
    return accepted;
}

bool DropTarget::send(std::uint32_t message, std::int32_t x, std::int32_t y)
{
    record_.x = x;
    record_.y = y;
    record_.accepted = false;
    WindowService::windowProc(hwnd_, message, 0, reinterpret_cast<std::intptr_t>(&record_));
    return record_.accepted;
}

} // namespace Window
