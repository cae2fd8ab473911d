#pragma once

// A work texture: the image of one object or one intermediate step, in the
// working pixel format unless a format is given, with its views made on
// demand. A constructor clamps each side to 16384; a buffer with a side of 0
// is empty and has no texture (a valid value). The content of a new texture
// is undefined until it is cleared or drawn. Colours are premultiplied by
// alpha; row 0 is the top row.
//
// Buffers in the working format, the mask format, R32_FLOAT or
// R32G32B32A32_FLOAT can be drawn into and written as images; buffers in any
// other format (the upload formats) are only read by shaders.

#include "media/Direct3DService.h"
#include "media/YUVformat.h"
#include "resource/ShaderResource.h"
#include "resource/ShaderStateResource.h"

#include <cstdint>
#include <memory>

namespace Media {

class ImageBuffer;

// A number no texture made before has had: work textures and frames take a
// new one whenever their texture is (re)made, so a copy of their pixels can
// name its source without an address that a later texture may reuse.
std::uint64_t nextTextureSerial();

// Initial texels of a texture: rows rowPitch bytes apart in the format's CPU
// layout (0: packed).
struct SubresourceData {
    const void* pixels = nullptr;
    std::uint32_t rowPitch = 0;
};

class ResourceBuffer : public Resource::ShaderResource, public Resource::ShaderStateResource {
public:
    static constexpr std::uint32_t maxSide = 16384;

    // In the working pixel format.
    ResourceBuffer(std::uint32_t width, std::uint32_t height);
    ResourceBuffer(std::uint32_t width, std::uint32_t height, std::uint32_t format);
    ~ResourceBuffer();
    ResourceBuffer(const ResourceBuffer&) = delete;
    ResourceBuffer& operator=(const ResourceBuffer&) = delete;

    // A buffer (working format unless given) whose texels the caller
    // overwrites whole right away, a copy or a pass over every texel: its
    // texture starts undefined instead of cleared.
    static std::unique_ptr<ResourceBuffer> makeForOverwrite(std::uint32_t width, std::uint32_t height);

    // A buffer holding a CPU image. An image in the working format is
    // uploaded as it is; other formats are converted into a working-format
    // buffer of the image's size, each side at most 16384 (ResourceConvert,
    // which takes the YUV choice).
    static std::unique_ptr<ResourceBuffer> createFromImageBuffer(const ImageBuffer& image,
                                                                 YUVformat::Selection yuv = {});

    // (Re)makes the texture at the image's size and format (YUY2 becomes
    // G8R8_G8B8) with the image's pixels. Not clamped: an image larger than
    // the device allows fails here.
    void uploadImageBuffer(const ImageBuffer& image);
    // Fills an empty buffer from width × 4 bytes per row, rows packed; formats
    // 28 and 87 only. Not clamped.
    void copyFromRGBA(std::uint32_t format, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height);

    void clearColor(const float rgba[4]);
    // Sets every texel to (value, value, value, value).
    void clearUnorderedAccess(float value);
    // Copies the rectangle (x, y, width, height) of source to the origin of
    // this buffer. The rectangle is clipped to the source and to this buffer;
    // a rectangle whose right or bottom edge wraps past 32 bits, or that ends
    // before this buffer's right or bottom edge, copies nothing.
    void copyRegionFrom(const ResourceBuffer& source, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                        std::uint32_t height);
    // A copy in a new buffer (working format only).
    std::unique_ptr<ResourceBuffer> clone() const;
    // A new width × height buffer in the working format, transparent, with
    // this buffer's pixel (0, 0) at (x, y); negative x or y cut the left or
    // top part off.
    std::unique_ptr<ResourceBuffer> crop(std::uint32_t width, std::uint32_t height, std::int32_t x,
                                         std::int32_t y) const;

    // Make (or remake, releasing the old one) the texture or a view. The
    // texture starts cleared unless initial pixels fill it, or the caller
    // says it overwrites it whole.
    void createTexture2D(const SubresourceData* initial = nullptr, bool overwritten = false);
    ShaderResourceView* createShaderResourceView() const;
    RenderTargetView* createRenderTargetView();
    UnorderedAccessView* createUnorderedAccessView();
    // Releases the views and the texture; width, height and format stay.
    void release();

    std::uint32_t getWidth() const { return width; }
    std::uint32_t getHeight() const { return height; }
    std::uint32_t getFormat() const { return format; }
    bool isEmpty() const { return texture == nullptr; }
    // True when the buffer can be drawn into and written as an image.
    bool isTarget() const;

    Direct3DService* service;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t format;
    std::unique_ptr<Platform::GpuTexture> texture;
    std::unique_ptr<RenderTargetView> renderTargetView;
    // Renewed by createTexture2D (nextTextureSerial); 0 before the first.
    std::uint64_t serial = 0;
};

} // namespace Media
