#pragma once

// One pixel-format conversion between a CPU image and the GPU, made on the
// stack for the call: one full-target pass of a conversion shader of the
// built-in shader table, texel to pixel, no filtering.
//
// Upload: a CPU image in an input format (10, 11, 13, 28, 87, 88, YUY2 107)
// becomes a work texture in the working format, premultiplied (8-bit RGBA
// and BGRA), opaque (BGRX, YUV) or converted through the YUV2RGB table.
// Read-back: a frame in the working format leaves as YC48 (13) or YUY2 (107)
// through the RGB2YUV table and the "Direct3D" output settings.

#include "media/Direct3DService.h"
#include "media/YUVformat.h"

#include <cstdint>
#include <memory>

namespace Shader {
class ShaderList;
}

namespace Media {

class ImageBuffer;
class RenderBuffer;
class ResourceBuffer;

class ResourceConvert {
public:
    // Refers to the Direct3D service and the drawing-resource service's
    // shader table.
    ResourceConvert();

    // Sizes destination to the image (each side at most 16384; a new size
    // drops its texture and makes an empty one) and draws the image into it.
    // The destination must be in the working format 10 and the image in one of
    // the input formats, else "unsupported convert format." (note "DXGI
    // format <upload format> -> <destination format>"). An image the device
    // cannot hold (a side above its limit) fails with the texture-creation
    // exception; an odd-width YUY2 image converts like any other.
    void convert(const ImageBuffer& source, ResourceBuffer& destination, YUVformat::Selection selection);

    // The frame (format 10) read back as a new CPU image of format 13 (YC48:
    // Y, Cb, Cr, alpha with 32767 for 1.0) or 107 (YUY2, chroma of the even
    // pixel of each pair); another pair throws "unsupported convert format.".
    std::shared_ptr<ImageBuffer> convert(const RenderBuffer& frame, std::uint32_t targetFormat);

private:
    Direct3DService& service_;
    Shader::ShaderList& shaders_;
};

} // namespace Media
