#pragma once

// The status footer along the bottom of the main window: the progress text
// and ratio that the window service's footer holds. So far the window shows
// the footer's text in its own status line; the footer's drawing follows
// with the main window panes.

namespace Component {

class StatusComponent {
public:
    StatusComponent();
    ~StatusComponent();
    StatusComponent(const StatusComponent&) = delete;
    StatusComponent& operator=(const StatusComponent&) = delete;
};

} // namespace Component
