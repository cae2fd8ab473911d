// Transfers of 2 GiB and more between textures and memory: a 16384 x 16384
// frame in the working format is exactly 2 GiB, one byte more than a 32-bit
// signed count holds. Every texel is compared, so every row where a transfer
// could be cut (the first, the last, each band's end) is seen. Each test
// needs several GiB and skips, saying so, on a machine that has not that
// much available; under the thread sanitizer, whose shadow memory takes four
// times the blocks the test touches, they skip too.

#include "platform/GpuDevice.h"
#include "platform/GpuReadBack.h"
#include "platform/GpuTexture.h"
#include "platform/SystemMemory.h"

#include "support/ProcessMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace GpuLargeTransferTestLocal {

using namespace Platform;

GpuDevice& device()
{
    static GpuDevice instance;
    return instance;
}

constexpr int kSide = 16384;
constexpr std::uint64_t kGiB = 1ull << 30;
constexpr std::uint64_t kRowBytes = kSide * 8;
constexpr std::uint64_t kFrameBytes = kRowBytes * kSide; // 2 GiB

// The half-float bits of texel (x, y) of the working format: every texel
// differs from its neighbours in a row and a column, every value is a finite
// normal half (0x2000 .. 0x5FFF, 1/128 .. 512), alpha is 1.
void halfPatternRow(int y, std::uint16_t* row)
{
    for (int x = 0; x < kSide; ++x) {
        row[x * 4 + 0] = static_cast<std::uint16_t>(0x2000 + (y & 0x3FFF));
        row[x * 4 + 1] = static_cast<std::uint16_t>(0x2000 + (x & 0x3FFF));
        row[x * 4 + 2] = static_cast<std::uint16_t>(0x2000 + ((x * 7 + y * 3) & 0x3FFF));
        row[x * 4 + 3] = 0x3C00;
    }
}

// What the read-back pass makes of each half of the pattern: the value
// clamped to 0 .. 1, × 255, rounded to even (the process's rounding mode).
// Indexed by the half's bits; only positive normal halves are filled.
std::vector<std::uint8_t> eightBitOfHalves()
{
    std::vector<std::uint8_t> bytes(0x7C00);
    for (unsigned bits = 0x0400; bits < 0x7C00; ++bits) {
        const float value =
            std::ldexp(1.0f + static_cast<float>(bits & 0x3FF) / 1024.0f, static_cast<int>(bits >> 10) - 15);
        bytes[bits] = static_cast<std::uint8_t>(std::nearbyint(std::clamp(value, 0.0f, 1.0f) * 255.0f));
    }
    return bytes;
}

// The first row of a frame of pattern rows (rowBytes each) that differs from
// the pattern, or -1.
template <typename Pattern>
int firstWrongRow(const std::uint8_t* frame, int height, std::size_t rowBytes, Pattern&& pattern)
{
    std::vector<std::uint8_t> expected(rowBytes);
    for (int y = 0; y < height; ++y) {
        pattern(y, expected.data());
        if (std::memcmp(expected.data(), frame + rowBytes * static_cast<std::size_t>(y), rowBytes) != 0)
            return y;
    }
    return -1;
}

int firstWrongHalfRow(const std::uint8_t* frame)
{
    return firstWrongRow(frame, kSide, kRowBytes,
                         [](int y, std::uint8_t* row) { halfPatternRow(y, reinterpret_cast<std::uint16_t*>(row)); });
}

// A 16384 x 16384 texture in the working format holding the pattern,
// uploaded from a block of the pattern, which is handed back for reuse.
std::unique_ptr<GpuTexture> makePatternFrame(std::unique_ptr<std::uint8_t[]>& block)
{
    block.reset(new std::uint8_t[kFrameBytes]);
    for (int y = 0; y < kSide; ++y)
        halfPatternRow(y, reinterpret_cast<std::uint16_t*>(block.get() + kRowBytes * y));
    auto texture =
        std::make_unique<GpuTexture>(device(), kSide, kSide, GpuFormat::Rgba16F, GpuInitialContents::Undefined);
    texture->upload(block.get());
    return texture;
}

// Every form of upload and read-back moves every texel of a texture whose
// texels take 2 GiB or more: the frame's own bytes into the caller's block
// and into a new one, each texel converted to 8 bits by the read-back pass,
// and floats of more than 2 GiB up and back.
TEST(GpuLargeTransfer, EveryUploadAndReadBackOfMoreThan2GiBMovesEveryTexel)
{
    SKIP_UNDER_THREAD_SANITIZER();
    if (!systemMemoryFits(2 * kFrameBytes + kGiB))
        GTEST_SKIP() << "the machine has not the 5 GiB available that a texture and a block of 2 GiB need";
    std::unique_ptr<std::uint8_t[]> block;
    std::unique_ptr<GpuTexture> frame = makePatternFrame(block);

    // The bytes into the caller's block, filled with another byte first so
    // that any byte left unwritten shows.
    std::memset(block.get(), 0xEE, kFrameBytes);
    ASSERT_TRUE(frame->readBytes(block.get(), kFrameBytes));
    EXPECT_EQ(firstWrongHalfRow(block.get()), -1);
    block.reset();
    {
        const std::vector<std::uint8_t> bytes = frame->readBytes();
        ASSERT_EQ(bytes.size(), kFrameBytes);
        EXPECT_EQ(firstWrongHalfRow(bytes.data()), -1);
    }

    // The read-back pass into bytes R, G, B, A.
    {
        GpuReadBack readBack(device(), kSide, kSide);
        readBack.start(*frame, GpuPackConversion::Copy, GpuPackOrder::Rgba);
        readBack.wait();
        const std::vector<std::uint8_t> eightBit = eightBitOfHalves();
        std::vector<std::uint16_t> halves(kSide * 4);
        EXPECT_EQ(firstWrongRow(readBack.data(), kSide, readBack.rowPitch(),
                                [&](int y, std::uint8_t* row) {
                                    halfPatternRow(y, halves.data());
                                    for (std::size_t i = 0; i < halves.size(); ++i)
                                        row[i] = eightBit[halves[i]];
                                }),
                  -1);
    }
    frame.reset();

    // Floats: 16384 x 8200 texels of four floats are 2.15 GB (the texture
    // half that). Integers up to 2048 and 0.5 are exact halves.
    constexpr int kFloatHeight = 8200;
    auto floatRow = [](int y, float* row) {
        for (int x = 0; x < kSide; ++x) {
            row[x * 4 + 0] = static_cast<float>(y % 2048);
            row[x * 4 + 1] = static_cast<float>(x % 2048);
            row[x * 4 + 2] = 0.5f;
            row[x * 4 + 3] = static_cast<float>((x + y) % 3);
        }
    };
    constexpr std::size_t kFloatRowBytes = kSide * 4 * sizeof(float);
    ASSERT_GT(kFloatRowBytes * kFloatHeight, 2 * kGiB);
    GpuTexture halves(device(), kSide, kFloatHeight, GpuFormat::Rgba16F, GpuInitialContents::Undefined);
    {
        std::vector<float> values(kSide * std::size_t{4} * kFloatHeight);
        for (int y = 0; y < kFloatHeight; ++y)
            floatRow(y, values.data() + kSide * std::size_t{4} * y);
        halves.upload(values.data(), GpuPixelLayout::Float);
    }
    const std::vector<float> values = halves.readFloat();
    ASSERT_EQ(values.size(), kSide * std::size_t{4} * kFloatHeight);
    EXPECT_EQ(firstWrongRow(reinterpret_cast<const std::uint8_t*>(values.data()), kFloatHeight, kFloatRowBytes,
                            [&floatRow](int y, std::uint8_t* row) { floatRow(y, reinterpret_cast<float*>(row)); }),
              -1);
}

// A texture of 2 GiB is copied whole into another, by a copy asked for and by
// one left until needed, and read back.
TEST(GpuLargeTransfer, CopiesOfA2GiBTextureMoveEveryTexel)
{
    SKIP_UNDER_THREAD_SANITIZER();
    if (!systemMemoryFits(2 * kFrameBytes + kGiB))
        GTEST_SKIP() << "the machine has not the 5 GiB available that two textures of 2 GiB need";
    std::unique_ptr<std::uint8_t[]> block;
    std::unique_ptr<GpuTexture> frame = makePatternFrame(block);
    block.reset();

    auto copy = std::make_unique<GpuTexture>(device(), kSide, kSide, GpuFormat::Rgba16F, GpuInitialContents::Undefined);
    copy->copyFrom(*frame, 0, 0, kSide, kSide, 0, 0);
    frame.reset();
    {
        const std::vector<std::uint8_t> bytes = copy->readBytes();
        ASSERT_EQ(bytes.size(), kFrameBytes);
        EXPECT_EQ(firstWrongHalfRow(bytes.data()), -1);
    }

    // The keeper takes the texels as the texture that owes them is cleared.
    auto keeper =
        std::make_unique<GpuTexture>(device(), kSide, kSide, GpuFormat::Rgba16F, GpuInitialContents::Undefined);
    copy->copyToWhenNeeded(*keeper);
    copy->clear(0, 0, 0, 0);
    copy.reset();
    const std::vector<std::uint8_t> bytes = keeper->readBytes();
    ASSERT_EQ(bytes.size(), kFrameBytes);
    EXPECT_EQ(firstWrongHalfRow(bytes.data()), -1);
}

} // namespace GpuLargeTransferTestLocal
