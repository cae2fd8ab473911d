#pragma once

// A 2-D drawing surface on a work texture: an image in the texture's format
// (half-float premultiplied colour for the working format, coverage for
// masks) that is drawn on in main memory and then uploaded into the texture.
//
// Drawing on a surface follows one protocol, from any thread:
//
//     Media::RenderTargetDirect3D surface(buffer);
//     {
//         Media::RenderTargetDirect3D::Pass pass(surface); // lock, beginDraw
//         surface.drawGeometry(...);
//     }                                                    // endDraw, unlock
//     surface.upload();                                    // under the GPU lock
//
// The pass holds the Direct2D service's multithread lock, so passes of
// several threads never overlap.

#include "media/Direct2DService.h"
#include "platform/Draw2D.h"

#include <memory>

namespace Media {

class ResourceBuffer;

class RenderTargetDirect3D {
public:
    // A transparent surface of the buffer's size and format. Throws "invalid
    // pixel format." for formats other than the working and mask formats.
    explicit RenderTargetDirect3D(ResourceBuffer& buffer);

    class Pass {
    public:
        explicit Pass(RenderTargetDirect3D& surface);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

    private:
        Direct2DService::MultithreadLock lock_;
        RenderTargetDirect3D& surface_;
    };

    // Strokes (when a stroke brush is given and the width is above 0), then
    // fills (when a fill brush is given) the geometry moved by the offset. The
    // fill covers the inner half of the outline.
    void drawGeometry(const Platform::PathGeometry* geometry, const Platform::Brush* fillBrush, float offsetX,
                      float offsetY, const Platform::Brush* strokeBrush, float strokeWidth,
                      const Platform::StrokeStyle* strokeStyle);

    // The same on any draw target.
    static void drawGeometryOn(Platform::DrawTarget& target, const Platform::PathGeometry* geometry,
                               const Platform::Brush* fillBrush, float offsetX, float offsetY,
                               const Platform::Brush* strokeBrush, float strokeWidth,
                               const Platform::StrokeStyle* strokeStyle);

    // Copies the surface into the texture.
    void upload();

    ResourceBuffer* buffer;
    std::shared_ptr<Platform::ImageDrawTarget> bitmap; // the surface
    Platform::DrawTarget* context;                     // draws into the surface
};

} // namespace Media
