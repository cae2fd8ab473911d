#pragma once

// The drop target of the main window: files dragged onto the window become
// synchronous window messages carrying the file list and the point, and the
// mouse-target service hands them to the pane or control under the point
// (procDragOver, procDrop, procDragLeave), which says whether it takes the
// paths. The target itself decides nothing.
//
// Messages, each a direct call of the window's procedure, wParam 0:
// - 0x401 drag over, lParam the drop record: when a drag of files enters
//   (after the paths were read) and at every move;
// - 0x402 drop, lParam the drop record;
// - 0x403 drag leave, lParam 0: when the drag leaves, and after every drop.
// The window answers with copy when the record came back accepted.
//
// One target per window, registered when the window is created and revoked
// when it is destroyed. Main thread only.

#include "platform/MainWindow.h"
#include "window/WindowProcHook.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Window {

// What a file drag carries to the targets.
struct DropRecord {
    // Full paths in the order the drag lists them.
    std::vector<std::wstring> paths;
    // The pointer, screen device pixels.
    std::int32_t x = 0;
    std::int32_t y = 0;
    // Set by the message handler when the target under the point takes the
    // paths.
    bool accepted = false;
};

class DropTarget : public Platform::MainWindow::DropHandler {
public:
    static constexpr std::uint32_t kMessageDragOver = 0x401;
    static constexpr std::uint32_t kMessageDrop = 0x402;
    static constexpr std::uint32_t kMessageDragLeave = 0x403;

    // Makes the window's drop target and registers it with the window.
    // Throws "RegisterDragDrop" when the window has one already.
    static void Register(WindowHandle hwnd);
    // Unregisters and frees the window's drop target. Throws
    // "RevokeDragDrop" when the window has none.
    static void Revoke(WindowHandle hwnd);
    // The window's drop target, or null.
    static DropTarget* find(WindowHandle hwnd);

    explicit DropTarget(WindowHandle hwnd);
    DropTarget(const DropTarget&) = delete;
    DropTarget& operator=(const DropTarget&) = delete;

    // Reads the paths, clears accepted and sends drag over.
    bool dragEnter(std::vector<std::string> paths, std::int32_t x, std::int32_t y) override;
    // The paths of the enter; clears accepted and sends drag over.
    bool dragOver(std::int32_t x, std::int32_t y) override;
    // Clears the paths and sends drag leave.
    void dragLeave() override;
    // Clears accepted and sends drop; then clears the paths and sends drag
    // leave. The answer is the drop's.
    bool drop(std::int32_t x, std::int32_t y) override;

    const DropRecord& getRecord() const { return record_; }

private:
    bool send(std::uint32_t message, std::int32_t x, std::int32_t y);

    WindowHandle hwnd_;
    DropRecord record_;
};

} // namespace Window
