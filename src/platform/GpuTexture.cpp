#include "platform/GpuTexture.h"

#include "platform/GpuDevice.h"

#include <GL/glcorearb.h>

#include <fmt/format.h>

#include <stdexcept>

namespace Platform {
namespace {

struct FormatInfo {
    GLenum internalFormat;
    GLenum pixelFormat;  // channels as uploaded and read back
    GLenum pixelType;    // native component type
    int channels;
    std::size_t bytesPerTexel;
};

FormatInfo formatInfo(GpuFormat format) {
    switch (format) {
    case GpuFormat::Rgba16F: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 4, 8};
    case GpuFormat::Rgba8: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4};
    case GpuFormat::R32F: return {GL_R32F, GL_RED, GL_FLOAT, 1, 4};
    case GpuFormat::Rgba32F: return {GL_RGBA32F, GL_RGBA, GL_FLOAT, 4, 16};
    }
    throw std::invalid_argument("unknown GPU texture format");
}

void checkGlError(const char* call) {
    GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        throw std::runtime_error(fmt::format("{}() failed (GL error 0x{:04X}).", call, error));
}

}  // namespace

int gpuFormatChannels(GpuFormat format) {
    return formatInfo(format).channels;
}

std::size_t gpuFormatBytesPerTexel(GpuFormat format) {
    return formatInfo(format).bytesPerTexel;
}

GpuTexture::GpuTexture(GpuDevice& device, int width, int height, GpuFormat format)
    : device_(device), width_(width), height_(height), format_(format) {
    int maxSize = device.capabilities().maxTextureSize;
    if (width < 1 || height < 1 || width > maxSize || height > maxSize)
        throw std::invalid_argument(fmt::format("texture size {}x{} outside 1..{}", width, height, maxSize));
    const FormatInfo info = formatInfo(format);
    GpuDevice::Lock lock(device_);
    glCreateTextures(GL_TEXTURE_2D, 1, &name_);
    glTextureStorage2D(name_, 1, info.internalFormat, width, height);
    // Sampler objects decide filtering and addressing when the texture is
    // read; these only keep a texture bound without a sampler well defined.
    glTextureParameteri(name_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(name_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTextureParameteri(name_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(name_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    try {
        checkGlError("glTextureStorage2D");
    } catch (...) {
        glDeleteTextures(1, &name_);
        throw;
    }
}

GpuTexture::~GpuTexture() {
    GpuDevice::Lock lock(device_);
    glDeleteTextures(1, &name_);
}

unsigned GpuTexture::nativeFormat() const {
    return formatInfo(format_).internalFormat;
}

void GpuTexture::upload(const void* pixels, GpuPixelLayout layout) {
    upload(0, 0, width_, height_, pixels, layout);
}

void GpuTexture::upload(int x, int y, int width, int height, const void* pixels, GpuPixelLayout layout) {
    if (x < 0 || y < 0 || width < 0 || height < 0 || x + width > width_ || y + height > height_)
        throw std::out_of_range(fmt::format("upload rectangle ({}, {}, {}, {}) outside the {}x{} texture", x, y,
                                            width, height, width_, height_));
    const FormatInfo info = formatInfo(format_);
    GLenum pixelFormat = info.pixelFormat;
    GLenum pixelType = info.pixelType;
    switch (layout) {
    case GpuPixelLayout::Native:
        break;
    case GpuPixelLayout::Float:
        pixelType = GL_FLOAT;
        break;
    case GpuPixelLayout::Bgra8:
        if (format_ != GpuFormat::Rgba8)
            throw std::invalid_argument("BGRA bytes are uploaded only to RGBA8 textures");
        pixelFormat = GL_BGRA;
        pixelType = GL_UNSIGNED_BYTE;
        break;
    }
    if (width == 0 || height == 0)
        return;
    GpuDevice::Lock lock(device_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTextureSubImage2D(name_, 0, x, y, width, height, pixelFormat, pixelType, pixels);
    checkGlError("glTextureSubImage2D");
}

std::vector<float> GpuTexture::readFloat() const {
    const FormatInfo info = formatInfo(format_);
    std::vector<float> texels(static_cast<std::size_t>(width_) * height_ * info.channels);
    GpuDevice::Lock lock(device_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glGetTextureImage(name_, 0, info.pixelFormat, GL_FLOAT, static_cast<GLsizei>(texels.size() * sizeof(float)),
                      texels.data());
    checkGlError("glGetTextureImage");
    return texels;
}

std::vector<std::uint8_t> GpuTexture::readBytes() const {
    const FormatInfo info = formatInfo(format_);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width_) * height_ * info.bytesPerTexel);
    GpuDevice::Lock lock(device_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glGetTextureImage(name_, 0, info.pixelFormat, info.pixelType, static_cast<GLsizei>(bytes.size()), bytes.data());
    checkGlError("glGetTextureImage");
    return bytes;
}

void GpuTexture::clear(float r, float g, float b, float a) {
    const float color[4] = {r, g, b, a};
    const FormatInfo info = formatInfo(format_);
    GpuDevice::Lock lock(device_);
    glClearTexImage(name_, 0, info.pixelFormat, GL_FLOAT, color);
    checkGlError("glClearTexImage");
}

}  // namespace Platform
