#pragma once

// The status footer along the bottom of the main window: the window service
// draws it with its progress text and ratio. So far this component sets no
// texts of its own; the left and right status texts ("FooterLeft",
// "FooterRight") follow with the main window panes.

namespace Component {

class StatusComponent {
public:
    StatusComponent();
    ~StatusComponent();
    StatusComponent(const StatusComponent&) = delete;
    StatusComponent& operator=(const StatusComponent&) = delete;
};

} // namespace Component
