#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Platform {

class GpuDevice;

// Texel formats of GPU textures. Rgba16F is the working format of frames and
// work textures; Rgba8 holds masks and 8-bit images; R32F depth and noise.
enum class GpuFormat {
    Rgba16F,
    Rgba8,
    R32F,
    Rgba32F,
};

int gpuFormatChannels(GpuFormat format);
std::size_t gpuFormatBytesPerTexel(GpuFormat format);

// How the bytes handed to GpuTexture::upload are laid out. Rows are tightly
// packed, row 0 first (row 0 is the top row).
enum class GpuPixelLayout {
    Native,  // the texture's own texel layout (half floats for Rgba16F)
    Float,   // 32-bit floats, as many per texel as the format has channels
    Bgra8,   // 8-bit B, G, R, A (images whose bytes come in Windows order); Rgba8 textures only
};

// A 2-D texture of one mip level. Every call takes the device's GPU lock
// itself, so it may be used with or without a lock already held.
class GpuTexture {
public:
    // Throws std::runtime_error for a size outside 1 .. the device's maximum.
    GpuTexture(GpuDevice& device, int width, int height, GpuFormat format);
    ~GpuTexture();
    GpuTexture(const GpuTexture&) = delete;
    GpuTexture& operator=(const GpuTexture&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    GpuFormat format() const { return format_; }
    GpuDevice& device() const { return device_; }

    // Replaces all texels; pixels holds width × height texels in the layout.
    void upload(const void* pixels, GpuPixelLayout layout = GpuPixelLayout::Native);
    // Replaces a rectangle (x, y, width, height) of texels.
    void upload(int x, int y, int width, int height, const void* pixels,
                GpuPixelLayout layout = GpuPixelLayout::Native);

    // All texels as floats (channels per texel as the format), row 0 first.
    std::vector<float> readFloat() const;
    // All texels in the texture's own layout, row 0 first.
    std::vector<std::uint8_t> readBytes() const;

    // Sets every texel to the colour (converted to the format; R32F takes r).
    void clear(float r, float g, float b, float a);

    // The GL texture name and internal format, for the platform layer's own use.
    unsigned nativeHandle() const { return name_; }
    unsigned nativeFormat() const;

private:
    GpuDevice& device_;
    int width_;
    int height_;
    GpuFormat format_;
    unsigned name_ = 0;
};

}  // namespace Platform
