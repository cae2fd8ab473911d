#pragma once

// The status footer: the bottom strip of the main window, "FooterHeight"
// pixels high and the client's full width. It shows a left and a right
// status text and, while a long operation runs, a progress text with a
// progress bar. It is no pane: the window service paints it with its own
// drawing steps and the layout of the panes leaves its strip free.
//
// Texts use the "Footer" text format of the drawing-resource service;
// without that service (tools, tests of the window alone) the footer paints
// its background and bar only. Main thread only.

#include "media/RenderTarget.h"

#include <cstdint>
#include <string>

namespace Resource {
class TextFormat;
}

namespace Window {

class StyleBrushList;
class WindowService;

class WindowFooter : public Media::RenderTarget {
public:
    // Bound to the window's target and drawing root.
    explicit WindowFooter(WindowService& window);

    // Paints the footer in its strip (inside a draw scope of its own).
    void draw();

    // The strip in the window's layout extents: from (0, H − S), width
    // max(W − S + 2, 0), down to the client's bottom.
    std::int32_t getTop() const;
    std::int32_t getWidth() const;

    std::wstring leftText;
    std::wstring rightText;
    std::wstring progressText; // empty while no operation runs
    float progressRatio = 0.0f;

    // Measured by the last draw: the width of the clip the left (or
    // progress) text was drawn in, and where the right text began.
    std::int32_t leftClipWidth = 0;
    std::int32_t rightTextX = 0;

    // The "Footer" text format of the drawing-resource service (not owned);
    // null without that service.
    Resource::TextFormat* format = nullptr;

private:
    WindowService* window_;
    StyleBrushList* brushes_;
};

} // namespace Window
