#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Platform {

class GpuDevice;

// Texel formats of GPU textures. Rgba16F is the working format of frames and
// work textures; R32F holds depth and noise. The 8-bit formats all live in
// GL_RGBA8 storage and differ in how the CPU hands their bytes over and in
// what a shader samples:
enum class GpuFormat {
    Rgba16F,
    Rgba8,
    R32F,
    Rgba32F,
    Rgba16,      // 16-bit unsigned normalised
    Rgba16Snorm, // 16-bit signed normalised; drawn through an image store where GL cannot render it
    Bgra8,       // bytes B, G, R, A on the CPU side
    Bgrx8,       // bytes B, G, R, X on the CPU side; samples alpha 1
    Alpha8,      // masks: one byte per texel on the CPU side; samples (0, 0, 0, a), draws write alpha only
    Yuy2,        // packed Y0 U Y1 V on the CPU side (2 bytes per texel); stored expanded, one texel per
                 // pixel, and samples (U, Y, V, 1) like a G8R8_G8B8 texture
};

// Channels of the storage (what readFloat returns per texel).
int gpuFormatChannels(GpuFormat format);
// Bytes per texel on the CPU side (upload in Native layout, readBytes). A
// Yuy2 row is not a whole number of texels: see gpuFormatRowBytes.
std::size_t gpuFormatBytesPerTexel(GpuFormat format);
// Bytes of one packed 4:2:2 row of width pixels (Y0, U, Y1, V per pair). A
// row holds whole pairs: with an odd width the last pair's second pixel lies
// outside the picture, so the row takes ((width + 1) / 2) × 4 bytes. YUY2
// images, the decoders that write them and the upload all size rows by this.
constexpr std::uint64_t yuy2RowBytes(std::uint64_t width)
{
    return (width + 1) / 2 * 4;
}
// Bytes of one row of width texels in the format's CPU layout, rows packed
// tightly (what upload reads and readBytes gives per row).
std::size_t gpuFormatRowBytes(GpuFormat format, int width);
// True when the device can make 2-D textures of the format.
bool gpuFormatSupported(GpuDevice& device, GpuFormat format);

// How the bytes handed to GpuTexture::upload are laid out. Row 0 comes first
// (row 0 is the top row).
enum class GpuPixelLayout {
    Native, // the format's own CPU layout (half floats for Rgba16F, B,G,R,A for Bgra8, ...)
    Float,  // 32-bit floats, as many per texel as the storage has channels (not for Alpha8 and Yuy2)
    Bgra8,  // 8-bit B, G, R, A (images whose bytes come in Windows order); Rgba8 textures only
};

// What a new texture holds: zeros, or whatever its storage held before, for
// a texture its maker overwrites whole at once (an upload, a copy, a pass
// over every texel), which saves clearing storage used before.
enum class GpuInitialContents {
    Zero,
    Undefined,
};

// A 2-D texture of one mip level. Every call takes the device's GPU lock
// itself, so it may be used with or without a lock already held.
//
// Clears, read-backs and copies of many rows go in bands of whole rows; in
// the work of a frame each band is a piece of work of the device's piece
// gate (GpuDevice::makePieceGate), which stops the rest when nobody wants
// the frame any more. Such work is left incomplete: a clear or copy cut
// short leaves the texture not known to be zero (isKnownZero), a read-back
// cut short leaves the rows after it as they were in the destination.
// Uploads are never cut short.
class GpuTexture {
public:
    // Throws std::runtime_error for a size outside 1 .. the device's maximum.
    GpuTexture(GpuDevice& device, int width, int height, GpuFormat format,
               GpuInitialContents contents = GpuInitialContents::Zero);
    ~GpuTexture();
    GpuTexture(const GpuTexture&) = delete;
    GpuTexture& operator=(const GpuTexture&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    GpuFormat format() const { return format_; }
    GpuDevice& device() const { return device_; }

    // Replaces all texels; pixels holds height rows of width texels in the
    // layout (gpuFormatRowBytes for Native), packed tightly, or rowPitch
    // bytes apart when rowPitch is not 0. Exactly rowPitch × (height − 1) +
    // the row's bytes are read. A rowPitch shorter than a row throws
    // std::invalid_argument.
    void upload(const void* pixels, GpuPixelLayout layout = GpuPixelLayout::Native, std::size_t rowPitch = 0);
    // Replaces a rectangle (x, y, width, height) of texels (not for Yuy2).
    void upload(int x, int y, int width, int height, const void* pixels,
                GpuPixelLayout layout = GpuPixelLayout::Native);

    // All texels as floats (channels per texel as the storage), row 0 first.
    std::vector<float> readFloat() const;
    // All texels in the format's CPU layout, rows packed, row 0 first. A
    // Yuy2 pair takes its chroma from its first pixel; the pair after the
    // last pixel of an odd width repeats that pixel's Y.
    std::vector<std::uint8_t> readBytes() const;
    // The same into destination, which holds exactly size bytes: false
    // (nothing read) when size is not what the texels take or the format is
    // one whose layout is converted on the way (Alpha8, Yuy2).
    bool readBytes(void* destination, std::size_t size) const;

    // Sets every texel to the colour (converted to the format; R32F takes r,
    // Alpha8 takes a and keeps rgb 0).
    void clear(float r, float g, float b, float a);
    // Makes every texel 0 as clear(0, 0, 0, 0) does, but fills them only
    // when the texture is next used (bound, drawn with, read, copied or
    // uploaded to in part). A copy or upload that replaces every texel first
    // drops the fill: a frame whose first picture covers it whole is never
    // cleared. The texture counts as known zero meanwhile.
    void clearWhenUsed();

    // Makes keeper hold this texture's present texels (same storage, same
    // size), copying them only when it must: when keeper is next used, or
    // before this texture is next written or deleted, whichever comes first;
    // a keeper deleted or overwritten whole before then is never copied
    // into. Drawing code that hands a texture's storage to another buffer
    // keeps the texels the first buffer still owes its readers this way.
    void copyToWhenNeeded(GpuTexture& keeper);

    // Copies the rectangle (sourceX, sourceY, width, height) of source to
    // (x, y) of this texture. Both textures must have the same storage, and
    // the rectangle must lie inside both (std::out_of_range otherwise).
    void copyFrom(const GpuTexture& source, int sourceX, int sourceY, int width, int height, int x, int y);

    // True while every texel is 0 for certain: the texture was made zeroed or
    // cleared to 0 and nothing has been drawn into it, written to it as an
    // image, uploaded or copied to it since. Drawing code skips clearing it
    // again, and may copy an image into it where drawing that image over it
    // would give the image's own texels.
    bool isKnownZero() const { return knownZero_; }
    // Called by the platform layer wherever GL may write the texture, before
    // it does: texels another texture is owed are handed over first.
    void noteWritten() const
    {
        if (owedTo_ || owedBy_)
            settleBeforeWrite();
        knownZero_ = false;
    }
    // Carries out a fill clearWhenUsed left pending, or the copy
    // copyToWhenNeeded left pending; the platform layer calls it before GL
    // uses a texture it bound earlier. The caller holds the GPU lock.
    void fillPendingClear() const
    {
        if (clearPending_ || owedBy_)
            fillPendingClearNow();
    }

    // The GL texture name and internal format, for the platform layer's own
    // use: GL may use the texture once it has the name, so a pending clear
    // is carried out first. The caller holds the GPU lock.
    unsigned nativeHandle() const
    {
        fillPendingClear();
        return name_;
    }
    unsigned nativeFormat() const;

    // The storage goes back to the driver with the texture instead of into
    // the device's kept storage (GpuDevice::keepTexture): for a one-off
    // texture no later one is likely to fit, which would only push useful
    // kept storage out while holding its own memory.
    void deleteStorageWithTexture() { keepStorage_ = false; }

private:
    std::uint64_t texelCount() const
    {
        return static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_);
    }

    GpuDevice& device_;
    int width_;
    int height_;
    void fillPendingClearNow() const;
    // Hands this texture's texels to the texture it owes them (copy), and
    // takes those it is owed; the caller holds the GPU lock.
    void settleBeforeWrite() const;
    // Copies every texel of this texture into the one it owes them to
    // (owedTo_), if any, and ends that debt.
    void payOwedTexels() const;
    // Before every texel is replaced: pays what this texture owes and drops
    // what it is owed, uncopied.
    void settleBeforeReplacingAll() const;
    // Copies every texel of owedBy_ into this texture and ends the debt;
    // nothing when nothing is owed.
    void takeOwedTexels() const;
    // Ends the debt without a copy: this texture is overwritten whole.
    void forgetOwedTexels() const;
    // Sets every texel to the colour; the caller holds the GPU lock. False
    // when the device's piece gate stopped it before the last piece (a
    // frame nobody wants): texels of before are left in the rest.
    bool fill(const float color[4]) const;
    bool coversAll(int x, int y, int width, int height) const;

    GpuFormat format_;
    unsigned name_ = 0;
    bool keepStorage_ = true;
    mutable bool knownZero_ = false;
    // clearWhenUsed's fill has not been carried out yet.
    mutable bool clearPending_ = false;
    // copyToWhenNeeded's copy has not been made yet: owedTo_ (on the texture
    // that holds the texels) and owedBy_ (on the keeper) name each other.
    mutable const GpuTexture* owedTo_ = nullptr;
    mutable const GpuTexture* owedBy_ = nullptr;
};

} // namespace Platform
