#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Platform {

class ImageDrawTarget;

// The program's single top-level window: a native window with a title, a
// status line along its bottom edge and room for the panes. It is made
// visible when constructed and destroyed with the object.
//
// Closing it from the window system (the title bar's close button, the window
// manager, a session ending) does not destroy it: the close handler runs and
// decides; the window stays until its owner lets the object go. Without a
// handler a close request is ignored.
//
// Main thread only, and only while the application object exists.
class MainWindow {
public:
    // Titles and texts are UTF-8. Throws std::runtime_error without an
    // application object or off the main thread.
    explicit MainWindow(const std::string& title);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    void setTitle(const std::string& title);
    std::string getTitle() const;

    // The text of the status line; empty clears it.
    void setStatusText(const std::string& text);
    std::string getStatusText() const;

    // Shows the busy cursor over the window while set.
    void setBusyCursor(bool busy);

    // Runs on the main thread whenever the window system asks the window to
    // close.
    void setCloseHandler(std::function<void()> handler);

    // Asks the window to close, as the window system's close button does:
    // the close handler runs.
    void requestClose();

    // Schedules a repaint of the whole window.
    void update();

    // The back buffer the program draws the window's client area into: an
    // 8-bit premultiplied image in device pixels, the size of the area. When
    // the outermost drawing on it ends, the window shows the area drawn. A
    // resize of the window resizes it (cleared) between drawings.
    ImageDrawTarget& getBackBuffer();

    bool isVisible() const;
    // The window system's identifier of the window (an X11 window id, for
    // example); 0 on window systems without one.
    std::uintptr_t getNativeId() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Platform
