#pragma once

// Base of the panes of the main window. A pane has a configuration section
// ("Window.edit", "Window.explorer:2") and a title; while it exists it stands
// in the window service's pane list, in the order the panes were made.
//
// So far a pane has no area of its own: until the docking layout gives it a
// rectangle it counts as hidden, and its paint step draws nothing.

#include <cstdint>
#include <string>

namespace Window {

class WindowClient {
public:
    // Enters the pane in the list of the window service that exists now.
    WindowClient(std::string section, std::wstring title);
    // Leaves the list.
    virtual ~WindowClient();
    WindowClient(const WindowClient&) = delete;
    WindowClient& operator=(const WindowClient&) = delete;

    const std::string& getSection() const { return section_; }
    const std::wstring& getTitle() const { return title_; }
    bool isHidden() const { return hidden_; }

    // Draws the pane into its rectangle (paintAll calls it for visible
    // panes). The base draws nothing.
    virtual void procPaint();

    // The pane's rectangle in client pixels; empty until laid out.
    struct Rect {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
    };
    const Rect& getRect() const { return rect_; }

    // Recomputes the pane's rectangle from its layout and tells the pane when
    // it changed or when forced.
    void updateRect(bool force);

private:
    std::string section_;
    std::wstring title_;
    bool hidden_ = true;
    Rect rect_;
};

} // namespace Window
