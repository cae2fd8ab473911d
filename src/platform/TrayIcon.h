#pragma once

// The notification-area icon the program shows for a while after an export,
// with a balloon message. Where the desktop has no notification area
// (headless, a bare X server) available() is false and nothing shows.
//
// The window service reaches the icon only through this interface, so tests
// put a counting double in its place. Main thread only.

#include <memory>
#include <string>

namespace Platform {

class TrayIcon {
public:
    virtual ~TrayIcon() = default;

    // Whether the desktop has a notification area.
    virtual bool available() const = 0;
    // Shows the program's icon with a balloon of title and text (an
    // information balloon).
    virtual void add(const std::wstring& title, const std::wstring& text) = 0;
    // Takes the icon away.
    virtual void remove() = 0;

    // The icon of the running application, or null when no application
    // object exists.
    static std::unique_ptr<TrayIcon> create();
};

} // namespace Platform
