#pragma once

// Base of the panes of the main window. A pane has a configuration section
// ("Window.edit", "Window.explorer:2") and a title; while it exists it stands
// in the window service's pane list, in the order the panes were made.
//
// So far a pane has no area of its own: the docking layout that gives each
// pane its rectangle follows with the window framework.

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

    // Recomputes the pane's rectangle from its layout and tells the pane when
    // it changed or when forced.
    void updateRect(bool force);

private:
    std::string section_;
    std::wstring title_;
    bool hidden_ = false;
};

} // namespace Window
