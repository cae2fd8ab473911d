#pragma once

// The log pane "ログ表示" (section "Window.log"): the title strip "ログ", a
// vertical scroll bar on the right and the view of the logger's newest
// lines (LogViewControl). It reads the logger's view buffer and never logs
// lines of its own. The context menu copies the log to the clipboard, clears
// the view buffer and opens the log settings.
//
// The scroll state counts lines from the oldest entry (0): the top line T
// shown in the view's top row, the visible lines V (view height / L + 1),
// the total N last read from the logger, the line height L of the "Log" text
// format and T at the last right-button press. T may be negative while the
// log holds fewer lines than fit, so the lines stand at the bottom.
//
// Main thread only.

#include "component/LogViewControl.h"
#include "control/ScrollBarControl.h"
#include "control/TitleHeaderControl.h"
#include "resource/FontResource.h"
#include "window/ControlArea.h"
#include "window/WindowClientRenderTarget.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Component {

class LogComponent : public Window::WindowClientRenderTarget, public Resource::FontResource {
public:
    // The scroll bar's step, in lines.
    static constexpr std::int32_t kScrollStep = 3;
    // The drawing resources' text format "Log".
    static constexpr std::size_t kLogTextFormat = 9;

    struct ScrollState {
        std::int32_t top = 0;        // T
        std::int32_t visible = 1;    // V
        std::int32_t total = 0;      // N
        std::int32_t lineHeight = 1; // L
        std::int32_t savedTop = 0;
    };

    LogComponent();
    ~LogComponent() override;
    LogComponent(const LogComponent&) = delete;
    LogComponent& operator=(const LogComponent&) = delete;

    // Right-button drags scroll: T = saved top − dy / L, unbounded below.
    void procMouseDrag(std::int32_t dx, std::int32_t dy) override;
    void procRButtonDown(std::int32_t x, std::int32_t y) override;
    // Handed to the scroll bar as if over it: 3 lines per notch.
    void procMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta) override;
    // The children in one drawing pass, unless hidden.
    void procPaint() override;
    void procMove() override;
    // The log menu, then the standard pane items.
    void createMenu(Window::PopupMenu& menu) override;

    // T at most N − V; the bar's range [min(0, N − 1), max(0, N − 1)] and
    // its span [T, T + V − 1].
    void updateScroll();
    // The lines oldest first, each ending in "\r\n", on the clipboard.
    void copyLog();
    // Empties the logger's view buffer and repaints.
    void clearLog();

    // A lambda's generated name "<lambda…>::operator ()" becomes
    // "<lambda>"; the UTF-8 line becomes wide text.
    static std::wstring cleanLogLine(const std::string& line);
    // The text copyLog puts on the clipboard.
    static std::wstring getLogText();

    ScrollState scroll;

    Window::ControlArea controlArea{&rect, &rect};
    Control::TitleHeaderControl titleHeader;
    Control::ScrollBarControl scrollBar;
    LogViewControl view;
};

} // namespace Component
