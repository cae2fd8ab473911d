#include "platform/GpuTexture.h"

#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"
#include "platform/GpuInternalPass.h"
#include "platform/SystemMemory.h"

#include <GL/glcorearb.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace Platform {
namespace {

struct FormatInfo {
    GLenum internalFormat;
    GLenum pixelFormat;        // storage channels, for float read-back and clears
    GLenum nativeFormat;       // channels of the CPU layout as GL transfers them
    GLenum nativeType;         // component type of the CPU layout
    int channels;              // storage channels
    std::size_t bytesPerTexel; // CPU layout
};

FormatInfo formatInfo(GpuFormat format)
{
    switch (format) {
    case GpuFormat::Rgba16F:
        return {GL_RGBA16F, GL_RGBA, GL_RGBA, GL_HALF_FLOAT, 4, 8};
    case GpuFormat::Rgba8:
        return {GL_RGBA8, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4};
    case GpuFormat::R32F:
        return {GL_R32F, GL_RED, GL_RED, GL_FLOAT, 1, 4};
    case GpuFormat::Rgba32F:
        return {GL_RGBA32F, GL_RGBA, GL_RGBA, GL_FLOAT, 4, 16};
    case GpuFormat::Rgba16:
        return {GL_RGBA16, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT, 4, 8};
    case GpuFormat::Rgba16Snorm:
        return {GL_RGBA16_SNORM, GL_RGBA, GL_RGBA, GL_SHORT, 4, 8};
    case GpuFormat::Bgra8:
        return {GL_RGBA8, GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, 4, 4};
    case GpuFormat::Bgrx8:
        return {GL_RGBA8, GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, 4, 4};
    // GL core has no alpha-only transfer: the CPU byte is spread to RGBA here.
    case GpuFormat::Alpha8:
        return {GL_RGBA8, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 4, 1};
    // Packed pairs are expanded by a pass; the CPU layout is two bytes a texel.
    case GpuFormat::Yuy2:
        return {GL_RGBA8, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 4, 2};
    }
    throw std::invalid_argument("unknown GPU texture format");
}

// Bytes a texel takes in GL storage (not the CPU layout).
std::uint64_t storageBytesPerTexel(GLenum internalFormat)
{
    switch (internalFormat) {
    case GL_RGBA32F:
        return 16;
    case GL_RGBA16F:
    case GL_RGBA16:
    case GL_RGBA16_SNORM:
        return 8;
    default:
        return 4;
    }
}

// Rows of rowBytes each that one call moves or fills: at most
// kMaxTransferBytes (see below), and at most a piece of the gate's work when
// there is a gate; at least one row.
std::uint64_t rowsPerBand(std::uint64_t rowBytes, const GpuPieceGate* gate);

// Calls work(firstRow, rows) for bands of whole rows covering rows 0 ..
// height - 1 in order (rowsPerBand rows each), asking the gate, if any,
// between two bands whether to go on. False when it stopped the work before
// the last band.
template <typename Work>
bool forEachRowBand(int height, std::uint64_t rowBytes, GpuPieceGate* gate, Work&& work)
{
    const std::uint64_t bandRows = rowsPerBand(rowBytes, gate);
    for (int y = 0; y < height;) {
        if (y > 0 && gate && !gate->goOn())
            return false;
        const int rows = static_cast<int>(std::min<std::uint64_t>(bandRows, static_cast<std::uint64_t>(height - y)));
        work(y, rows);
        y += rows;
    }
    return true;
}

// Clears the texture through a framebuffer: the clear is queued behind the
// commands given so far, and the software GPU fills the tiles on its own
// threads, where glClearTexImage fills every texel on the calling thread
// after waiting for every pass still using the texture. With a gate the
// clear goes as scissored bands of whole rows, a piece of work each, and
// stops between two when the gate says so (complete is then false).
// False (nothing done) for a format GL cannot render into here. The caller
// holds the GPU lock.
bool clearThroughFramebuffer(GpuDevice& device, GLuint texture, int width, int height, std::uint64_t rowBytes,
                             const float color[4], GpuPieceGate* gate, bool& complete)
{
    GLuint& framebuffer = device.internalPrograms().clearFramebuffer;
    if (!framebuffer) {
        glCreateFramebuffers(1, &framebuffer);
        glNamedFramebufferDrawBuffer(framebuffer, GL_COLOR_ATTACHMENT0);
    }
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, texture, 0);
    const bool renderable = glCheckNamedFramebufferStatus(framebuffer, GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    complete = true;
    if (renderable) {
        // A clear obeys the colour mask and the scissor test that the
        // context's drawing set: neither may cut this one.
        GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
        glGetBooleani_v(GL_COLOR_WRITEMASK, 0, mask);
        const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (gate && rowsPerBand(rowBytes, gate) < static_cast<std::uint64_t>(height)) {
            // The bands' own scissor boxes; the context's box comes back
            // after them.
            GLint box[4] = {0, 0, 0, 0};
            glGetIntegerv(GL_SCISSOR_BOX, box);
            glEnable(GL_SCISSOR_TEST);
            complete = forEachRowBand(height, rowBytes, gate, [&](int y, int rows) {
                // Row y of the texture is window y (upper-left origin).
                glScissor(0, y, width, rows);
                glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, color);
            });
            glScissor(box[0], box[1], box[2], box[3]);
        } else {
            glDisable(GL_SCISSOR_TEST);
            glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, color);
        }
        glColorMaski(0, mask[0], mask[1], mask[2], mask[3]);
        if (scissor)
            glEnable(GL_SCISSOR_TEST);
        else
            glDisable(GL_SCISSOR_TEST);
    }
    // Detached, so the framebuffer holds no texture that goes away later.
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, 0, 0);
    return renderable;
}

// The most bytes one GL call moves between a texture and memory or another
// texture. GL takes a block's size as a 32-bit signed GLsizei, and the
// software GPU works a read-back's whole size out in 32-bit signed integers
// too: a read-back of 2 GiB or more (a 16384 x 16384 frame in the working
// format is exactly 2 GiB) wraps, and the driver's copy runs past the block.
// Uploads and copies go the same way, so that no call moves a size a 32-bit
// count cannot hold: larger transfers go as bands of whole rows, each at
// most this size, which also bounds what the driver stages for one call.
constexpr std::uint64_t kMaxTransferBytes = 256ull << 20;

std::uint64_t rowsPerBand(std::uint64_t rowBytes, const GpuPieceGate* gate)
{
    std::uint64_t bandBytes = kMaxTransferBytes;
    if (gate)
        bandBytes = std::min(bandBytes, gate->pieceBytes());
    return std::max<std::uint64_t>(1, bandBytes / std::max<std::uint64_t>(rowBytes, 1));
}

// Bytes of one texel in memory as GL transfers it in the format and type.
std::uint64_t transferTexelBytes(GLenum pixelFormat, GLenum pixelType)
{
    const std::uint64_t channels = pixelFormat == GL_RED ? 1 : 4;
    switch (pixelType) {
    case GL_FLOAT:
        return channels * 4;
    case GL_HALF_FLOAT:
    case GL_UNSIGNED_SHORT:
    case GL_SHORT:
        return channels * 2;
    default:
        return channels;
    }
}

void checkTextureGlError(const char* call)
{
    GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        throw std::runtime_error(fmt::format("{}() failed (GL error 0x{:04X}).", call, error));
}

// Reads every texel of a width x height texture into destination in the
// format and type, rows packed, row 0 first, band by band; false when the
// gate stopped it before the last band (the rows after it are left as they
// were). The caller holds the GPU lock and has set the pack state
// (alignment 1, row length 0).
bool readTexels(GLuint texture, int width, int height, GLenum pixelFormat, GLenum pixelType, void* destination,
                GpuPieceGate* gate)
{
    const std::uint64_t rowBytes = transferTexelBytes(pixelFormat, pixelType) * static_cast<std::uint64_t>(width);
    auto* bytes = static_cast<std::uint8_t*>(destination);
    const bool complete = forEachRowBand(height, rowBytes, gate, [&](int y, int rows) {
        glGetTextureSubImage(texture, 0, 0, y, 0, width, rows, 1, pixelFormat, pixelType,
                             static_cast<GLsizei>(rowBytes * static_cast<std::uint64_t>(rows)),
                             bytes + rowBytes * static_cast<std::uint64_t>(y));
    });
    checkTextureGlError("glGetTextureSubImage");
    return complete;
}

// Replaces the rectangle (x, y, width, height) of the texture with texels in
// the format and type, rows rowStride bytes apart in pixels (as the unpack
// state the caller set describes them), band by band. The caller holds the
// GPU lock.
void uploadTexels(GLuint texture, int x, int y, int width, int height, GLenum pixelFormat, GLenum pixelType,
                  const void* pixels, std::uint64_t rowStride)
{
    // Never cut short: a texture half uploaded would hold texels nobody can
    // tell from the image's.
    const auto* bytes = static_cast<const std::uint8_t*>(pixels);
    forEachRowBand(height, rowStride, nullptr, [&](int first, int rows) {
        glTextureSubImage2D(texture, 0, x, y + first, width, rows, pixelFormat, pixelType,
                            bytes + rowStride * static_cast<std::uint64_t>(first));
    });
    checkTextureGlError("glTextureSubImage2D");
}

// Copies the rectangle (sourceX, sourceY, width, height) of source to (x, y)
// of destination, textures of one storage of texelBytes a texel, band by
// band; false when the gate stopped it before the last band. The caller
// holds the GPU lock.
bool copyTexels(GLuint source, int sourceX, int sourceY, GLuint destination, int x, int y, int width, int height,
                std::uint64_t texelBytes, GpuPieceGate* gate)
{
    const bool complete =
        forEachRowBand(height, texelBytes * static_cast<std::uint64_t>(width), gate, [&](int first, int rows) {
            glCopyImageSubData(source, GL_TEXTURE_2D, 0, sourceX, sourceY + first, 0, destination, GL_TEXTURE_2D, 0,
                               x, y + first, 0, width, rows, 1);
        });
    checkTextureGlError("glCopyImageSubData");
    return complete;
}

} // namespace

int gpuFormatChannels(GpuFormat format)
{
    return formatInfo(format).channels;
}

std::size_t gpuFormatBytesPerTexel(GpuFormat format)
{
    return formatInfo(format).bytesPerTexel;
}

std::size_t gpuFormatRowBytes(GpuFormat format, int width)
{
    const auto pixels = static_cast<std::size_t>(std::max(width, 0));
    if (format == GpuFormat::Yuy2)
        return static_cast<std::size_t>(yuy2RowBytes(pixels));
    return formatInfo(format).bytesPerTexel * pixels;
}

GpuTexture::GpuTexture(GpuDevice& device, int width, int height, GpuFormat format, GpuInitialContents contents)
    : device_(device), width_(width), height_(height), format_(format)
{
    int maxSize = device.capabilities().maxTextureSize;
    if (width < 1 || height < 1 || width > maxSize || height > maxSize)
        throw std::invalid_argument(fmt::format("texture size {}x{} outside 1..{}", width, height, maxSize));
    const FormatInfo info = formatInfo(format);
    GpuDevice::Lock lock(device_);
    name_ = device_.takeTexture(width, height, static_cast<int>(format));
    knownZero_ = contents == GpuInitialContents::Zero;
    if (name_ != 0) {
        // Storage a texture of the same size and format released: it keeps
        // the parameters set below and gets the zeros new storage has,
        // unless its maker overwrites it anyway.
        if (knownZero_) {
            const float zeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            // Cut short for a frame nobody wants: then it is not zero.
            knownZero_ = fill(zeros);
        }
        return;
    }
    // New storage is process memory on the software GPU, written (zeroed)
    // at once: storage the system cannot give is refused before it is asked
    // for.
    const std::uint64_t bytes = storageBytesPerTexel(info.internalFormat) * static_cast<std::uint64_t>(width) *
                                static_cast<std::uint64_t>(height);
    if (!systemMemoryFits(bytes))
        throw std::bad_alloc();
    glCreateTextures(GL_TEXTURE_2D, 1, &name_);
    glTextureStorage2D(name_, 1, info.internalFormat, width, height);
    // Sampler objects decide filtering and addressing when the texture is
    // read; these only keep a texture bound without a sampler well defined.
    glTextureParameteri(name_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(name_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTextureParameteri(name_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(name_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // What shaders sample from the 8-bit formats without alpha or colour.
    if (format == GpuFormat::Bgrx8 || format == GpuFormat::Yuy2)
        glTextureParameteri(name_, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    if (format == GpuFormat::Alpha8) {
        glTextureParameteri(name_, GL_TEXTURE_SWIZZLE_R, GL_ZERO);
        glTextureParameteri(name_, GL_TEXTURE_SWIZZLE_G, GL_ZERO);
        glTextureParameteri(name_, GL_TEXTURE_SWIZZLE_B, GL_ZERO);
    }
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        glDeleteTextures(1, &name_);
        if (error == GL_OUT_OF_MEMORY)
            throw std::bad_alloc();
        throw std::runtime_error(fmt::format("glTextureStorage2D() failed (GL error 0x{:04X}).", error));
    }
    GpuDevice::count(GpuDevice::Count::NewStorage);
    GpuDevice::countTextureBytes(static_cast<std::int64_t>(bytes));
}

GpuTexture::~GpuTexture()
{
    GpuDevice::Lock lock(device_);
    // Texels owed to a keeper go to it before the storage does; a keeper
    // that goes first needs nothing.
    settleBeforeReplacingAll();
    if (GpuContext* context = device_.context())
        context->forgetTexture(this);
    const FormatInfo info = formatInfo(format_);
    const std::uint64_t bytes = storageBytesPerTexel(info.internalFormat) * static_cast<std::uint64_t>(width_) *
                                static_cast<std::uint64_t>(height_);
    if (keepStorage_)
        device_.keepTexture(name_, width_, height_, static_cast<int>(format_), bytes);
    else
        device_.deleteTexture(name_, bytes);
}

unsigned GpuTexture::nativeFormat() const
{
    return formatInfo(format_).internalFormat;
}

void GpuTexture::upload(const void* pixels, GpuPixelLayout layout, std::size_t rowPitch)
{
    const FormatInfo info = formatInfo(format_);
    const std::size_t rowBytes = layout == GpuPixelLayout::Float
                                     ? sizeof(float) * static_cast<std::size_t>(info.channels) * width_
                                     : gpuFormatRowBytes(format_, width_);
    if (rowPitch == 0)
        rowPitch = rowBytes;
    // Rows that overlap would also make the last one reach past
    // rowPitch × (height − 1) + rowBytes, the block the caller describes.
    if (rowPitch < rowBytes)
        throw std::invalid_argument(fmt::format("row pitch {} is shorter than a row of {} bytes", rowPitch, rowBytes));
    if (format_ == GpuFormat::Yuy2 && layout == GpuPixelLayout::Native) {
        // Pairs of pixels arrive as one RGBA8 texel (Y0, U, Y1, V); a pass
        // spreads each pair over its two texels.
        const int packedWidth = (width_ + 1) / 2;
        GpuDevice::Lock lock(device_);
        GpuTexture packed(device_, packedWidth, height_, GpuFormat::Rgba8, GpuInitialContents::Undefined);
        GpuDevice::count(GpuDevice::Count::Upload);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (rowPitch % 4 == 0) {
            glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowPitch / 4));
            uploadTexels(packed.nativeHandle(), 0, 0, packedWidth, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels,
                         rowPitch);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        } else {
            // GL counts a row length in whole 4-byte texels: any other pitch
            // goes one row at a time.
            const auto* bytes = static_cast<const std::uint8_t*>(pixels);
            for (int y = 0; y < height_; ++y)
                glTextureSubImage2D(packed.nativeHandle(), 0, 0, y, packedWidth, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                                    bytes + rowPitch * static_cast<std::size_t>(y));
            checkTextureGlError("glTextureSubImage2D");
        }
        noteWritten();
        Internal::expandYuy2(*this, packed);
        return;
    }
    if (rowPitch == rowBytes) {
        upload(0, 0, width_, height_, pixels, layout);
        return;
    }
    // Rows rowPitch bytes apart: one row at a time keeps any pitch valid.
    const auto* bytes = static_cast<const std::uint8_t*>(pixels);
    GpuDevice::Lock lock(device_);
    for (int y = 0; y < height_; ++y)
        upload(0, y, width_, 1, bytes + rowPitch * static_cast<std::size_t>(y), layout);
}

void GpuTexture::upload(int x, int y, int width, int height, const void* pixels, GpuPixelLayout layout)
{
    if (x < 0 || y < 0 || width < 0 || height < 0 || x + width > width_ || y + height > height_)
        throw std::out_of_range(fmt::format("upload rectangle ({}, {}, {}, {}) outside the {}x{} texture", x, y, width,
                                            height, width_, height_));
    const FormatInfo info = formatInfo(format_);
    GLenum pixelFormat = info.nativeFormat;
    GLenum pixelType = info.nativeType;
    std::vector<std::uint8_t> spread;
    switch (layout) {
    case GpuPixelLayout::Native:
        if (format_ == GpuFormat::Yuy2)
            throw std::invalid_argument("packed YUY2 is uploaded whole");
        if (format_ == GpuFormat::Alpha8) {
            // Masks keep rgb 0, so they sample (0, 0, 0, a) also where the
            // swizzle does not apply (image loads).
            spread.assign(static_cast<std::size_t>(width) * height * 4, 0);
            const auto* alpha = static_cast<const std::uint8_t*>(pixels);
            for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i)
                spread[i * 4 + 3] = alpha[i];
            pixels = spread.data();
        }
        break;
    case GpuPixelLayout::Float:
        if (format_ == GpuFormat::Alpha8 || format_ == GpuFormat::Yuy2)
            throw std::invalid_argument("float texels are not uploaded to mask or YUY2 textures");
        pixelFormat = info.pixelFormat;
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
    if (coversAll(x, y, width, height)) {
        clearPending_ = false;
        forgetOwedTexels();
    }
    fillPendingClear();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    GpuDevice::count(GpuDevice::Count::Upload);
    noteWritten();
    uploadTexels(name_, x, y, width, height, pixelFormat, pixelType, pixels,
                 transferTexelBytes(pixelFormat, pixelType) * static_cast<std::uint64_t>(width));
}

std::vector<float> GpuTexture::readFloat() const
{
    const FormatInfo info = formatInfo(format_);
    std::vector<float> texels(static_cast<std::size_t>(width_) * height_ * info.channels);
    GpuDevice::Lock lock(device_);
    fillPendingClear();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    GpuDevice::count(GpuDevice::Count::ReadBack);
    readTexels(name_, width_, height_, info.pixelFormat, GL_FLOAT, texels.data(), device_.makePieceGate().get());
    return texels;
}

std::vector<std::uint8_t> GpuTexture::readBytes() const
{
    const FormatInfo info = formatInfo(format_);
    const std::size_t texels = static_cast<std::size_t>(width_) * height_;
    GpuDevice::Lock lock(device_);
    fillPendingClear();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (format_ == GpuFormat::Alpha8 || format_ == GpuFormat::Yuy2) {
        std::vector<std::uint8_t> rgba(texels * 4);
        GpuDevice::count(GpuDevice::Count::ReadBack);
        readTexels(name_, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data(), device_.makePieceGate().get());
        if (format_ == GpuFormat::Alpha8) {
            std::vector<std::uint8_t> alpha(texels);
            for (std::size_t i = 0; i < texels; ++i)
                alpha[i] = rgba[i * 4 + 3];
            return alpha;
        }
        // Each pair becomes Y0, U, Y1, V with its first texel's chroma; past
        // an odd width the pair's second Y repeats its first.
        const std::size_t rowBytes = gpuFormatRowBytes(format_, width_);
        std::vector<std::uint8_t> pairs(rowBytes * static_cast<std::size_t>(height_));
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; x += 2) {
                const std::size_t at = static_cast<std::size_t>(y) * width_ + x;
                const std::uint8_t* first = &rgba[at * 4];
                const std::uint8_t* second = x + 1 < width_ ? first + 4 : first;
                std::uint8_t* pair = &pairs[rowBytes * static_cast<std::size_t>(y) + static_cast<std::size_t>(x) * 2];
                pair[0] = first[1];
                pair[1] = first[0];
                pair[2] = second[1];
                pair[3] = first[2];
            }
        return pairs;
    }
    std::vector<std::uint8_t> bytes(texels * info.bytesPerTexel);
    GpuDevice::count(GpuDevice::Count::ReadBack);
    readTexels(name_, width_, height_, info.nativeFormat, info.nativeType, bytes.data(), device_.makePieceGate().get());
    return bytes;
}

bool GpuTexture::readBytes(void* destination, std::size_t size) const
{
    const FormatInfo info = formatInfo(format_);
    if (format_ == GpuFormat::Alpha8 || format_ == GpuFormat::Yuy2 ||
        size != static_cast<std::size_t>(width_) * height_ * info.bytesPerTexel)
        return false;
    GpuDevice::Lock lock(device_);
    fillPendingClear();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    GpuDevice::count(GpuDevice::Count::ReadBack);
    readTexels(name_, width_, height_, info.nativeFormat, info.nativeType, destination, device_.makePieceGate().get());
    return true;
}

bool GpuTexture::fill(const float color[4]) const
{
    const FormatInfo info = formatInfo(format_);
    GpuDevice::count(GpuDevice::Count::FillTexels, texelCount());
    const std::unique_ptr<GpuPieceGate> gate = device_.makePieceGate();
    const std::uint64_t rowBytes = storageBytesPerTexel(info.internalFormat) * static_cast<std::uint64_t>(width_);
    bool complete = true;
    if (!clearThroughFramebuffer(device_, name_, width_, height_, rowBytes, color, gate.get(), complete)) {
        complete = forEachRowBand(height_, rowBytes, gate.get(), [&](int y, int rows) {
            glClearTexSubImage(name_, 0, 0, y, 0, width_, rows, 1, info.pixelFormat, GL_FLOAT, color);
        });
    }
    checkTextureGlError("glClearTexImage");
    return complete;
}

void GpuTexture::clear(float r, float g, float b, float a)
{
    float color[4] = {r, g, b, a};
    if (format_ == GpuFormat::Alpha8)
        color[0] = color[1] = color[2] = 0.0f;
    // R32F stores r alone; Alpha8 keeps rgb 0 whatever is asked.
    const bool zero = format_ == GpuFormat::R32F
                          ? color[0] == 0.0f
                          : color[0] == 0.0f && color[1] == 0.0f && color[2] == 0.0f && color[3] == 0.0f;
    GpuDevice::Lock lock(device_);
    // Every texel is set here: a fill or copy still pending would only be
    // overwritten.
    settleBeforeReplacingAll();
    clearPending_ = false;
    // A fill cut short for a frame nobody wants leaves texels of before.
    knownZero_ = fill(color) && zero;
}

void GpuTexture::clearWhenUsed()
{
    GpuDevice::Lock lock(device_);
    settleBeforeReplacingAll();
    if (knownZero_)
        return;
    clearPending_ = true;
    knownZero_ = true;
}

void GpuTexture::fillPendingClearNow() const
{
    GpuDevice::Lock lock(device_);
    takeOwedTexels();
    if (!clearPending_)
        return;
    clearPending_ = false;
    const float zeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // A fill cut short for a frame nobody wants leaves texels of before.
    if (!fill(zeros))
        knownZero_ = false;
}

bool GpuTexture::coversAll(int x, int y, int width, int height) const
{
    return x == 0 && y == 0 && width == width_ && height == height_;
}

void GpuTexture::copyToWhenNeeded(GpuTexture& keeper)
{
    if (&keeper == this || keeper.nativeFormat() != nativeFormat() || keeper.width_ != width_ ||
        keeper.height_ != height_)
        throw std::invalid_argument("texels are owed only to another texture of the same storage and size");
    GpuDevice::Lock lock(device_);
    // Earlier debts are settled first: this texture holds its own texels and
    // owes nobody, and the keeper hands over what it owes before it changes.
    payOwedTexels();
    fillPendingClear();
    keeper.settleBeforeReplacingAll();
    keeper.clearPending_ = false;
    keeper.knownZero_ = knownZero_;
    owedTo_ = &keeper;
    keeper.owedBy_ = this;
}

void GpuTexture::settleBeforeWrite() const
{
    GpuDevice::Lock lock(device_);
    payOwedTexels();
    takeOwedTexels();
}

void GpuTexture::payOwedTexels() const
{
    if (owedTo_)
        owedTo_->takeOwedTexels();
}

void GpuTexture::settleBeforeReplacingAll() const
{
    payOwedTexels();
    forgetOwedTexels();
}

void GpuTexture::takeOwedTexels() const
{
    const GpuTexture* source = owedBy_;
    if (!source)
        return;
    GpuDevice::Lock lock(device_);
    forgetOwedTexels();
    GpuDevice::count(GpuDevice::Count::Copy);
    GpuDevice::count(GpuDevice::Count::FillTexels, texelCount());
    // A copy cut short for a frame nobody wants leaves texels of before.
    if (!copyTexels(source->name_, 0, 0, name_, 0, 0, width_, height_,
                    storageBytesPerTexel(formatInfo(format_).internalFormat), device_.makePieceGate().get()))
        knownZero_ = false;
}

void GpuTexture::forgetOwedTexels() const
{
    if (!owedBy_)
        return;
    owedBy_->owedTo_ = nullptr;
    owedBy_ = nullptr;
}

void GpuTexture::copyFrom(const GpuTexture& source, int sourceX, int sourceY, int width, int height, int x, int y)
{
    if (source.nativeFormat() != nativeFormat())
        throw std::invalid_argument("textures of different storage are not copied");
    auto inside = [](int left, int top, int w, int h, const GpuTexture& texture) {
        return left >= 0 && top >= 0 && w >= 0 && h >= 0 && left <= texture.width_ - w && top <= texture.height_ - h;
    };
    if (!inside(sourceX, sourceY, width, height, source) || !inside(x, y, width, height, *this))
        throw std::out_of_range(fmt::format("copy of ({}, {}, {}, {}) to ({}, {}) outside the textures", sourceX,
                                            sourceY, width, height, x, y));
    if (width == 0 || height == 0)
        return;
    GpuDevice::Lock lock(device_);
    source.fillPendingClear();
    // A copy over every texel makes a pending clear or copy needless; over
    // part of them, the rest must be there first.
    if (coversAll(x, y, width, height) && &source != this) {
        clearPending_ = false;
        forgetOwedTexels();
    }
    fillPendingClear();
    noteWritten();
    GpuDevice::count(GpuDevice::Count::Copy);
    GpuDevice::count(GpuDevice::Count::FillTexels,
                     static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height));
    copyTexels(source.name_, sourceX, sourceY, name_, x, y, width, height,
               storageBytesPerTexel(formatInfo(format_).internalFormat), device_.makePieceGate().get());
}

bool gpuFormatSupported(GpuDevice& device, GpuFormat format)
{
    const FormatInfo info = formatInfo(format);
    GpuDevice::Lock lock(device);
    GLint supported = GL_FALSE;
    glGetInternalformativ(GL_TEXTURE_2D, info.internalFormat, GL_INTERNALFORMAT_SUPPORTED, 1, &supported);
    while (glGetError() != GL_NO_ERROR) {}
    return supported == GL_TRUE;
}

} // namespace Platform
