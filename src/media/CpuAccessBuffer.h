#pragma once

// The CPU side of a read-back: a block the size of a texture of the given
// format, rows packed (rowPitch bytes each) in the format's CPU layout, which
// a texture is copied into through the pixel-pack path.

#include "media/Direct3DService.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Media {

class CpuAccessBuffer {
public:
    // Throws the "Direct3DService::Get().device->CreateTexture2D" exception
    // for a format without GPU storage.
    CpuAccessBuffer(std::uint32_t width, std::uint32_t height, std::uint32_t format);

    // Copies the whole texture (of this buffer's size and format) in.
    void copyResource(const Platform::GpuTexture& source);
    // Copies the whole texture into destination, which holds exactly size
    // bytes: the texels with rows packed, in a format whose CPU layout is its
    // storage's own (not Alpha8 or Yuy2). Throws as copyResource does.
    static void copyResource(const Platform::GpuTexture& source, void* destination, std::size_t size);

    const std::uint8_t* data() const { return pixels_.data(); }
    std::uint32_t rowPitch() const { return rowPitch_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::uint32_t format() const { return format_; }

private:
    std::uint32_t width_;
    std::uint32_t height_;
    std::uint32_t format_;
    std::uint32_t rowPitch_ = 0;
    std::vector<std::uint8_t> pixels_;
};

} // namespace Media
