/*
 * Draws vector geometry into a main-memory image with the size and format of a work texture, then
 * copies that image into the texture. The constructor makes the image, a Pass brackets the draw
 * calls, and upload sends the pixels on. Drawings reach the texture only through upload, so it has
 * to follow the end of the pass.
 */
#include "media/RenderTargetDirect3D.h"

#include "media/ComResource.h"
#include "media/ResourceBuffer.h"
#include "platform/GpuTexture.h"
#include "system/Exception.h"

namespace Media {

namespace {

// Runs while the bitmap member is initialised, so a buffer in any other format throws before a
// surface exists.
Platform::ImageFormat surfaceFormat(std::uint32_t format)
{
    if (format == DxgiFormat::R16G16B16A16_FLOAT)
        return Platform::ImageFormat::RgbaHalfPremultiplied;
    if (format == DxgiFormat::A8_UNORM)
        return Platform::ImageFormat::Alpha8;
    throw System::makeException("Media::RenderTargetDirect3D::RenderTargetDirect3D", "invalid pixel format.", nullptr);
}

} // namespace

RenderTargetDirect3D::RenderTargetDirect3D(ResourceBuffer& buffer)
    : buffer(&buffer),
      bitmap(std::make_shared<Platform::ImageDrawTarget>(buffer.getWidth(), buffer.getHeight(),
                                                         surfaceFormat(buffer.getFormat()))),
      context(bitmap.get())
{
}

RenderTargetDirect3D::Pass::Pass(RenderTargetDirect3D& surface) : surface_(surface)
{
    // lock_ is constructed before this body and destroyed after the destructor's body, so
    // beginDraw and endDraw both run under the lock.
    surface_.context->beginDraw();
}

RenderTargetDirect3D::Pass::~Pass()
{
    surface_.context->endDraw();
}

void RenderTargetDirect3D::drawGeometry(const Platform::PathGeometry* geometry, const Platform::Brush* fillBrush,
                                        float offsetX, float offsetY, const Platform::Brush* strokeBrush,
                                        float strokeWidth, const Platform::StrokeStyle* strokeStyle)
{
    drawGeometryOn(*context, geometry, fillBrush, offsetX, offsetY, strokeBrush, strokeWidth, strokeStyle);
}

void RenderTargetDirect3D::drawGeometryOn(Platform::DrawTarget& context, const Platform::PathGeometry* geometry,
                                          const Platform::Brush* fillBrush, float offsetX, float offsetY,
                                          const Platform::Brush* strokeBrush, float strokeWidth,
                                          const Platform::StrokeStyle* strokeStyle)
{
    // The offset goes into a moved copy, which leaves the caller's geometry as it was. Unlike the
    // brushes, geometry must not be null.
    ComResource<Platform::PathGeometry> transformed;
    transformed.resource = std::make_shared<Platform::PathGeometry>(geometry->translated(offsetX, offsetY));
    if (strokeBrush && strokeWidth > 0.0f)
        context.drawGeometry(*transformed.resource, *strokeBrush, strokeWidth, strokeStyle);
    // After the outline, so only the outline's outer half shows.
    if (fillBrush)
        context.fillGeometry(*transformed.resource, *fillBrush);
}

void RenderTargetDirect3D::upload()
{
    // An empty buffer has no texture to receive the pixels.
    if (buffer->isEmpty())
        return;
    buffer->texture->upload(bitmap->bits(), Platform::GpuPixelLayout::Native, bitmap->stride());
}

} // namespace Media
