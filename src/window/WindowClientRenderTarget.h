#pragma once

// A pane that draws with the 2-D drawing service into the window's one
// render target: it shares the window service's target and nesting root, and
// paints with its style brushes and bitmaps. Every pane derives from it.
//
// Without a window service (tools, tests) the target, root and style lists
// stay null until the owner sets them.

#include "media/RenderTarget.h"
#include "window/WindowClient.h"

namespace Window {

class StyleBitmapList;
class StyleBrushList;

class WindowClientRenderTarget : public WindowClient, public Media::RenderTarget {
public:
    // A pane titled title whose place is kept in section, first laid out by
    // the default layout record.
    WindowClientRenderTarget(std::wstring title, std::string section, const DefaultLayout& defaults);

    StyleBrushList* styleBrushList = nullptr;   // the window service's, not owned
    StyleBitmapList* styleBitmapList = nullptr; // the window service's, not owned
};

} // namespace Window
