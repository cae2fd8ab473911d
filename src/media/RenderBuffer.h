#pragma once

// A frame target: one frame-sized texture a render draws into, with its views,
// five depth and work buffers made on request for 3-D drawing, and the
// frame's lights. The holder sets service, format and sample description
// (the constructors take them from the service) and calls createTexture2D.
// Frames are single-sampled. Row 0 is the top row.

#include "media/Direct3DService.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Platform {
class GpuReadBack;
}

namespace Media {

class ImageBuffer;
class ResourceBuffer;

// A frame on its way from the GPU to memory (RenderBuffer::startImageBufferAs).
// take() waits for it on any thread without the GPU lock and gives the
// picture (empty when there is none); later calls give the same picture.
class PendingImage {
public:
    // An image that is there already.
    explicit PendingImage(std::shared_ptr<ImageBuffer> ready);
    // The bytes of a started read-back, as an image of the format.
    PendingImage(std::unique_ptr<Platform::GpuReadBack> readBack, std::uint32_t format);
    ~PendingImage();
    PendingImage(const PendingImage&) = delete;
    PendingImage& operator=(const PendingImage&) = delete;

    std::shared_ptr<ImageBuffer> take();

private:
    std::unique_ptr<Platform::GpuReadBack> readBack_;
    std::uint32_t format_ = 0;
    std::shared_ptr<ImageBuffer> image_;
};

// One light of the frame (32 bytes, as the lighting shader reads it): type 1
// (directional) lights from its unit direction, which points from the
// surface towards the light; the colours of type 0 (ambient) add to the
// ambient term. color[3] is the ambient factor: the ambient term gains the
// product of the factors of all used records (max(1 − brightness, 0) for a
// directional light, 0 for an ambient one).
struct LightRecord {
    std::int32_t type;  // byte 0
    float direction[3]; // byte 4
    float color[4];     // byte 16; the ambient factor at byte 28
};
static_assert(sizeof(LightRecord) == 32);

class RenderBuffer {
public:
    // Working pixel format, the frame sample description.
    RenderBuffer();
    explicit RenderBuffer(std::uint32_t format);
    ~RenderBuffer();
    RenderBuffer(const RenderBuffer&) = delete;
    RenderBuffer& operator=(const RenderBuffer&) = delete;

    // (Re)makes the texture at the size; nothing happens when the size is
    // unchanged. A new size drops the views and the work buffers.
    void createTexture2D(std::uint32_t width, std::uint32_t height);
    ShaderResourceView* createShaderResourceView() const;
    // Working format only.
    UnorderedAccessView* createUnorderedAccessView() const;
    RenderTargetView* createRenderTargetView();

    // Made and cleared on first request at the frame's current size: depth
    // buffers R32_FLOAT cleared to 1e10, the work buffer in the frame's format
    // cleared to 0, the float work buffers R16G16B16A16_FLOAT cleared to
    // (0, 0, 0, -1).
    ResourceBuffer* getDepthBuffer();
    ResourceBuffer* getWorkBuffer();
    ResourceBuffer* getSecondDepthBuffer();
    ResourceBuffer* getFloatWorkBuffer();
    ResourceBuffer* getSecondFloatWorkBuffer();

    // A new work texture of the frame's size in the working format: a copy
    // of the texture when copy is set (converted from the frame's format
    // when it is another, e.g. a mask's), else the colour with alpha 1.
    std::unique_ptr<ResourceBuffer> createResourceBuffer(bool copy);
    // The frame's pixels in its own format.
    std::shared_ptr<ImageBuffer> createImageBuffer() const;
    // The frame's pixels in the format: 88 opaque; 28 and 87 straight colour
    // (straightAlpha) or premultiplied colour clamped to alpha; others copied.
    // 107 (YUY2) and 13 (YC48) through the RGB2YUV table (ResourceConvert).
    std::shared_ptr<ImageBuffer> createImageBufferAs(std::uint32_t format, bool straightAlpha);
    // The same picture without waiting for the GPU: for 88, 87 and 28 one
    // pass converts the frame straight into mapped memory behind the
    // commands given so far, and the caller goes on at once (the frame may be
    // released or drawn again: the pass has read it by the time anything
    // queued later runs). Other formats are converted now, as
    // createImageBufferAs does.
    std::shared_ptr<PendingImage> startImageBufferAs(std::uint32_t format, bool straightAlpha);
    // A YUY2 image from a frame whose texels hold Y, U, V and an ignored byte.
    std::shared_ptr<ImageBuffer> createImageBufferYUY2() const;
    // width × 4 bytes per row, rows packed; formats 28 and 87 only.
    void copyToRGBA(std::uint8_t* destination) const;

    std::uint32_t getWidth() const { return width; }
    std::uint32_t getHeight() const { return height; }
    std::uint32_t getFormat() const { return format; }

    Direct3DService* service;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t format;
    std::uint32_t sampleCount = 1;
    std::uint32_t sampleQuality = 0;
    // Renewed whenever createTexture2D makes a texture of a new size
    // (nextTextureSerial); 0 before the first.
    std::uint64_t serial = 0;
    std::unique_ptr<Platform::GpuTexture> texture;
    std::unique_ptr<RenderTargetView> renderTargetView;
    std::unique_ptr<ResourceBuffer> depthBuffer;
    std::unique_ptr<ResourceBuffer> workBuffer;
    std::unique_ptr<ResourceBuffer> secondDepthBuffer;
    std::unique_ptr<ResourceBuffer> floatWorkBuffer;
    std::unique_ptr<ResourceBuffer> secondFloatWorkBuffer;
    std::vector<LightRecord> lights;

private:
    ResourceBuffer* workBufferOf(std::unique_ptr<ResourceBuffer>& slot, std::uint32_t format, const float clear[4]);
    void release();
};

} // namespace Media
