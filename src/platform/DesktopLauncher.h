#pragma once

// Hands a local folder or a web address to the desktop, which opens it in
// its file manager or browser. The result is not reported. Tests install an
// opener that records the targets instead. Main thread only.

#include <functional>
#include <string>

namespace Platform {

class DesktopLauncher {
public:
    // target: a local path, or a web address when webAddress is true.
    using Opener = std::function<void(const std::wstring& target, bool webAddress)>;

    static void openFolder(const std::wstring& path);
    static void openWebPage(const std::wstring& address);

    // Replaces the desktop's opener; empty: the desktop's again.
    static void setOpener(Opener opener);
};

} // namespace Platform
