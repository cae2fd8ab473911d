#include "media/ResourceConvert.h"

#include "media/ConstantBufferCommon.h"
#include "media/ImageBuffer.h"
#include "media/PixelShader.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "resource/ResourceService.h"
#include "shader/ShaderList.h"
#include "system/Exception.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace Media {
namespace {

constexpr const char* convertPlace = "Media::ResourceConvert::convert";

std::runtime_error makeFormatError(std::uint32_t from, std::uint32_t to)
{
    return System::makeExceptionFormat(convertPlace, "unsupported convert format.", L"DXGI format %d -> %d",
                                       static_cast<int>(from), static_cast<int>(to));
}

// The constant buffer of one conversion pass, bound at b0 of the pixel stage
// for the pass; released (and so unbound) when the scope ends.
class TransformConstants {
public:
    TransformConstants(Direct3DService& service, const YUVformat::ColorTransform& transform)
    {
        buffer_.create(&transform, sizeof transform);
        service.context->setConstantBuffer(Platform::GpuShaderStage::Pixel, 0, buffer_.buffer.get());
    }

private:
    ConstantBufferCommon buffer_;
};

} // namespace

ResourceConvert::ResourceConvert()
    : service_(Direct3DService::Get()), shaders_(Resource::ResourceService::Get().shaderList)
{
}

void ResourceConvert::convert(const ImageBuffer& source, ResourceBuffer& destination, YUVformat::Selection selection)
{
    Direct3DService::Lock lock(*service_.device);

    // The destination takes the image's size, each side clamped as every
    // work texture is.
    const std::uint32_t width = std::min(source.width, ResourceBuffer::maxSide);
    const std::uint32_t height = std::min(source.height, ResourceBuffer::maxSide);
    if (destination.width != width || destination.height != height) {
        destination.release();
        destination.width = width;
        destination.height = height;
        // The conversion pass below writes every texel.
        destination.createTexture2D(nullptr, true);
    }

    // The image as it is, at its exact size: not clamped, so an image larger
    // than the device allows fails here with the texture-creation exception.
    // YUY2 goes up packed, one 8-bit RGBA texel (Y0, U, Y1, V) per pair of
    // pixels, and one pass converts each pixel from its half of the pair.
    const bool packedPairs = source.format == DxgiFormat::YUY2;
    const std::uint32_t uploadFormat = packedPairs ? DxgiFormat::G8R8_G8B8_UNORM : source.format;
    ResourceBuffer upload(0, 0, uploadFormat);
    if (!packedPairs) {
        upload.uploadImageBuffer(source);
    } else {
        // The packed texture is half as wide, yet the image is refused as if
        // it went up whole: the limit is the same for every format.
        const int maxSide = service_.device->capabilities().maxTextureSize;
        if (source.width > static_cast<std::uint32_t>(maxSide) || source.height > static_cast<std::uint32_t>(maxSide))
            throw Direct3DService::makePlatformException(
                "Direct3D.device->CreateTexture2D", "Media::ResourceBuffer::createTexture2D",
                std::invalid_argument(
                    fmt::format("texture size {}x{} outside 1..{}", source.width, source.height, maxSide)));
        upload.format = DxgiFormat::R8G8B8A8_UNORM;
        upload.width = (source.width + 1) / 2;
        upload.height = source.height;
        // A pitch shorter than the rows the upload reads (a tightly packed
        // image of odd width lacks the last half pair) would read past the
        // image: such rows go through a padded copy, the missing bytes
        // neutral (128).
        const auto rowBytes = static_cast<std::size_t>(source.getRowBytes());
        std::vector<std::uint8_t> padded;
        SubresourceData data{source.pixels.getData(), source.pitch};
        if (data.pixels && source.width != 0 && source.height != 0 && source.pitch < rowBytes) {
            padded.assign(rowBytes * source.height, 128);
            for (std::uint32_t row = 0; row < source.height; ++row)
                std::memcpy(padded.data() + rowBytes * row, source.getRow(row), source.pitch);
            data = SubresourceData{padded.data(), static_cast<std::uint32_t>(rowBytes)};
        }
        upload.createTexture2D(&data);
    }

    PixelShader* shader = nullptr;
    switch (uploadFormat) {
    case DxgiFormat::R16G16B16A16_FLOAT:
    case DxgiFormat::R16G16B16A16_UNORM:
        shader = &shaders_.copyShader;
        break;
    case DxgiFormat::R8G8B8A8_UNORM:
    case DxgiFormat::B8G8R8A8_UNORM:
        shader = &shaders_.premultiplyShader;
        break;
    case DxgiFormat::B8G8R8X8_UNORM:
        shader = &shaders_.opaqueShader;
        break;
    case DxgiFormat::R16G16B16A16_SNORM:
        shader = &shaders_.yuvToRgbShader;
        break;
    case DxgiFormat::G8R8_G8B8_UNORM:
        shader = &shaders_.yuy2ToRgbShader;
        break;
    default:
        break;
    }
    if (destination.format != DxgiFormat::R16G16B16A16_FLOAT || !shader)
        throw makeFormatError(uploadFormat, destination.format);
    if (!upload.texture || !destination.texture)
        return;

    // The YUV inputs go through the chosen YUV2RGB entry, chosen by the
    // selection and the image height, written into the conversion's program
    // (bound as constants as well, for a program that could not take them);
    // the copies take no constants.
    std::optional<TransformConstants> constants;
    if (shader == &shaders_.yuvToRgbShader || shader == &shaders_.yuy2ToRgbShader) {
        const YUVformat::ColorSpace& space = YUVformat::chooseColorSpace(
            YUVformat::getYUV2RGBTable(), selection.colorSpace, static_cast<std::int32_t>(source.height));
        const YUVformat::ColorTransform& transform = uploadFormat == DxgiFormat::R16G16B16A16_SNORM ? space.deep
                                                     : selection.fullRange != 0                     ? space.full
                                                                                                    : space.limited;
        constants.emplace(service_, transform);
        shader = &shaders_.withFixedConstants(*shader, std::as_bytes(std::span(&transform, 1)));
    }
    // No blend state: the destination is overwritten.
    shader->drawResourceToResourceNoConstant(destination, upload, nullptr);
}

std::shared_ptr<ImageBuffer> ResourceConvert::convert(const RenderBuffer& frame, std::uint32_t targetFormat)
{
    if (frame.format != DxgiFormat::R16G16B16A16_FLOAT ||
        (targetFormat != DxgiFormat::R16G16B16A16_SNORM && targetFormat != DxgiFormat::YUY2))
        throw makeFormatError(frame.format, targetFormat);
    Direct3DService::Lock lock(*service_.device);

    // An output colour space the table lacks counts as automatic.
    const YUVformat::ColorSpace& space = YUVformat::chooseColorSpace(
        YUVformat::getRGB2YUVTable(), YUVformat::getColorSpaceIndex(service_.outputYUVColorSpace),
        static_cast<std::int32_t>(frame.height));
    const YUVformat::ColorTransform& transform = targetFormat == DxgiFormat::R16G16B16A16_SNORM ? space.deep
                                                 : service_.outputYUVColorRange != 0            ? space.full
                                                                                                : space.limited;

    // YUY2 is packed on the CPU from 8-bit texels (Y, Cb, Cr, alpha).
    RenderBuffer converted(targetFormat == DxgiFormat::YUY2 ? DxgiFormat::R8G8B8A8_UNORM
                                                            : DxgiFormat::R16G16B16A16_SNORM);
    converted.sampleCount = 1;
    converted.sampleQuality = 0;
    converted.createTexture2D(frame.width, frame.height);
    if (converted.texture) {
        TransformConstants constants(service_, transform);
        shaders_.rgbToYuvShader.drawViewToRender(converted, frame.createShaderResourceView(), nullptr);
    }
    return targetFormat == DxgiFormat::YUY2 ? converted.createImageBufferYUY2() : converted.createImageBuffer();
}

} // namespace Media
