#pragma once

// A read-back that keeps nobody waiting for the GPU. start() draws one pass
// over the source texture that converts every texel to 8-bit channels and
// writes it, in the byte order asked for, into a buffer the CPU keeps mapped,
// places a fence behind that pass and returns at once: the thread that
// started it goes on drawing. wait() and data() may then be used on any
// thread without the GPU lock; the bytes are there once wait() returned.
//
// The conversion and the 8-bit rounding are those of the image passes that
// draw a frame into an 8-bit target before an ordinary read-back (channels
// clamped to 0 .. 1, × 255, rounded to the nearest integer, ties to even),
// so both roads give the same bytes.

#include "platform/GpuDevice.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Platform {

class GpuTexture;

// What the pass does to each texel before the 8-bit write (colours are
// premultiplied by alpha):
enum class GpuPackConversion {
    Copy,               // as it is
    Opaque,             // alpha set to 1
    Unpremultiply,      // colour divided by alpha; a texel with alpha <= 0 becomes 0
    ClampPremultiplied, // alpha clamped to 0 .. 1, each colour channel to 0 .. alpha
};

// Byte order of each 4-byte pixel in memory.
enum class GpuPackOrder {
    Rgba,
    Bgra,
};

class GpuReadBack {
public:
    // A buffer for width × height pixels, rows packed (width × 4 bytes).
    GpuReadBack(GpuDevice& device, int width, int height);
    // Waits for a started pass before the buffer goes back to the device.
    ~GpuReadBack();
    GpuReadBack(const GpuReadBack&) = delete;
    GpuReadBack& operator=(const GpuReadBack&) = delete;

    // Queues the pass over source (of this read-back's size; any format a
    // shader samples as floats) behind the commands given so far. Takes the
    // GPU lock; leaves the drawing state of the device's context as it was.
    void start(const GpuTexture& source, GpuPackConversion conversion, GpuPackOrder order);
    // Returns once the pass has been carried out (at once when none was
    // started); needs no GPU lock.
    void wait();

    const std::uint8_t* data() const { return buffer_.data; }
    std::size_t rowPitch() const { return static_cast<std::size_t>(width_) * 4; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    GpuDevice& device_;
    int width_;
    int height_;
    GpuDevice::MappedBuffer buffer_;
    std::unique_ptr<GpuFence> fence_;
};

} // namespace Platform
