#pragma once

// The preview's picture holder: it keeps the current picture, places it by
// the pane's zoom (fit, "WindowSize", or a percentage) and shows two scroll
// bars when the zoomed picture does not fit. The picture and the anchors are
// drawn by the video control inside it (PreviewVideoControl).
//
// Pictures are made on the main thread from the pane's 8-bit frame copy
// (premultiplied colour, alpha taken as 1, so it shows over black) or from
// the player's shown record. Main thread only; the pane's three mutexes are
// each taken alone.

#include "anchor/AnchorList.h"
#include "component/PreviewVideoControl.h"
#include "control/LayoutControl.h"
#include "control/ScrollBarControl.h"
#include "platform/Draw2D.h"
#include "window/WindowControlRenderTarget.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace Media {
class LockedImageBuffer;
}
namespace Window {
class BaseMenu;
}

namespace Component {

// The anchors of the last rendered frame on their way from the render thread
// to the video control: swapped in by the render thread, taken by the main
// thread when fresh is set.
struct PendingAnchors {
    std::mutex mutex;
    Anchor::AnchorList list;
    bool fresh = false;
};

class PreviewControl : public Window::WindowControlRenderTarget {
public:
    // On the pane's area at the relative rectangle; zoom points at the pane's
    // "DisplayZoom" (0 = fit), scrollBarSize is the scroll bars' width.
    PreviewControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                   std::int32_t* zoom, std::int32_t scrollBarSize);

    // One drawing pass over the control in which the children paint.
    void procPaint() override;
    // Lays the children out again; with the scroll bars shown the view keeps
    // its centre.
    void procMove() override;

    // A new picture from the frame copy (under its mutex), the pending
    // anchors when fresh (under their mutex), then the anchors are mapped and
    // the video control repaints.
    void updatePicture(Media::LockedImageBuffer& frameCopy, PendingAnchors& pending);
    // The picture made from 8-bit premultiplied rows (alpha ignored); null
    // for an image without pixels.
    static std::shared_ptr<Platform::Bitmap> makePicture(Media::LockedImageBuffer& image);
    // Replaces the picture (playback) without touching the anchors.
    void setPicture(std::shared_ptr<Platform::Bitmap> next) { picture = std::move(next); }
    // Drops the anchors on screen and maps the empty list.
    void clearAnchors();

    // The picture rectangle in video-control pixels {x0, y0, x1, y1}; may
    // show or hide the scroll bars. All zero without a picture.
    Platform::RectF getPictureRect();
    void setScrollBars(bool show, std::int32_t contentWidth, std::int32_t contentHeight);
    void scrollTo(std::int32_t x, std::int32_t y);
    // One item per "PreviewZoom" value of at least 0 ("WindowSize" for 0,
    // else "%d%%"), the current zoom checked. A part that is no number
    // throws the configuration error.
    void insertZoomMenu(Window::BaseMenu& menu);
    // The percent at which the fitted picture shows (100 without a picture).
    std::int32_t getFitZoom() const;
    // Sets the zoom and repaints the video control.
    void setZoom(std::int32_t percent);

    std::shared_ptr<Platform::Bitmap> picture;
    std::int32_t* displayZoom;
    bool scrollBarsShown = true;
    std::int32_t scrollBarSize;

    Control::LayoutControl layout;
    PreviewVideoControl video;
    Control::ScrollBarControl horizontalScrollBar;
    Control::ScrollBarControl verticalScrollBar;

private:
    bool hasPicture() const { return picture && picture->width() != 0 && picture->height() != 0; }
    void relayout();
    void repaintBars();
};

} // namespace Component
