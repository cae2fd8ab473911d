// The GPU context, the GPU lock, textures, samplers and GLSL programs, on the
// machine's GL (llvmpipe in CI).

#include "platform/GpuDevice.h"
#include "platform/GpuInternalPass.h"
#include "platform/GpuProgram.h"
#include "platform/GpuReadBack.h"
#include "platform/GpuSampler.h"
#include "platform/GpuTexture.h"
#include "platform/SystemMemory.h"

#include "support/ProcessMemory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Platform;
using namespace std::chrono_literals;

GpuDevice& device()
{
    static GpuDevice instance;
    return instance;
}

// Colour as uniform `color`; everything else black.
constexpr const char* solidColorGlsl = R"glsl(#version 450
uniform vec4 hlsl_cb0[1];
layout(location = 0) out vec4 result;
void main() { result = hlsl_cb0[0]; }
)glsl";

// Rows whose gl_FragCoord.y is below 2 become white: with the upper-left
// origin these are rows 0 and 1 of the texture.
constexpr const char* topRowsByFragCoordGlsl = R"glsl(#version 450
layout(location = 0) out vec4 result;
void main() { result = gl_FragCoord.y < 2.0 ? vec4(1.0) : vec4(0.0, 0.0, 0.0, 1.0); }
)glsl";

// A quad over the upper half of clip space (y from 0 to 1).
constexpr const char* upperHalfQuadGlsl = R"glsl(#version 450
void main()
{
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    gl_Position = vec4(corner.x * 2.0 - 1.0, corner.y, 0.0, 1.0);
}
)glsl";

constexpr const char* whiteGlsl = R"glsl(#version 450
layout(location = 0) out vec4 result;
void main() { result = vec4(1.0); }
)glsl";

// Reads t0 at the quad's TEXCOORD shifted by `offset` (in uv units).
constexpr const char* sampleShiftedGlsl = R"glsl(#version 450
uniform vec4 hlsl_cb0[1];
layout(binding = 0) uniform sampler2D hlsl_t0_s0;
layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 result;
void main() { result = texture(hlsl_t0_s0, texcoord + hlsl_cb0[0].xy); }
)glsl";

// Writes (x / 4, y / 4, 0.5, 1) at every texel of image unit 0.
constexpr const char* computeRamp16fGlsl = R"glsl(#version 450
layout(local_size_x = 1, local_size_y = 1) in;
layout(binding = 0, rgba16f) uniform writeonly image2D target;
void main()
{
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    imageStore(target, p, vec4(vec2(p) / 4.0, 0.5, 1.0));
}
)glsl";

// One row per texel: 1 where the row is lit (≈ 1), 0 where it is not.
std::vector<int> litRows(const GpuTexture& texture)
{
    auto texels = texture.readFloat();
    std::vector<int> rows;
    for (int y = 0; y < texture.height(); ++y) {
        bool lit = true;
        bool dark = true;
        for (int x = 0; x < texture.width(); ++x) {
            float r = texels[(static_cast<std::size_t>(y) * texture.width() + x) * 4];
            lit = lit && r == 1.0f;
            dark = dark && r == 0.0f;
        }
        rows.push_back(lit ? 1 : dark ? 0 : -1);
    }
    return rows;
}

std::vector<float> repeatTexel(std::vector<float> texel, int count)
{
    std::vector<float> all;
    for (int i = 0; i < count; ++i)
        all.insert(all.end(), texel.begin(), texel.end());
    return all;
}

// ---------------------------------------------------------------------------

TEST(GpuDevice, ComesUpWithGl45CoreAndTheRequiredCapabilities)
{
    const auto& caps = device().capabilities();
    EXPECT_GE(caps.majorVersion * 10 + caps.minorVersion, 45) << caps.version;
    EXPECT_FALSE(caps.renderer.empty());
    EXPECT_TRUE(caps.dualSourceBlending);
    EXPECT_TRUE(caps.clipControl);
    EXPECT_TRUE(caps.computeShaders);
    EXPECT_TRUE(caps.imageLoadStore);
    EXPECT_GE(caps.maxTextureSize, GpuCapabilities::requiredTextureSize);
    EXPECT_TRUE(caps.robustAccess);
    EXPECT_TRUE(caps.meetsRequirements());
}

TEST(GpuDevice, RequirementsFailWhenOneCapabilityIsMissing)
{
    GpuCapabilities caps = device().capabilities();
    ASSERT_TRUE(caps.meetsRequirements());
    auto small = caps;
    small.maxTextureSize = 8192;
    EXPECT_FALSE(small.meetsRequirements());
    auto old = caps;
    old.majorVersion = 4;
    old.minorVersion = 3;
    EXPECT_FALSE(old.meetsRequirements());
    auto noDualSource = caps;
    noDualSource.dualSourceBlending = false;
    EXPECT_FALSE(noDualSource.meetsRequirements());
}

TEST(GpuDevice, SecondDeviceCanLiveBesideTheFirst)
{
    device();
    {
        GpuDevice second;
        GpuTexture texture(second, 2, 2, GpuFormat::Rgba8);
        texture.clear(1, 0, 0, 1);
        EXPECT_EQ(texture.readBytes()[0], 255);
    }
    // The first device still works after the second released the display.
    GpuTexture texture(device(), 2, 2, GpuFormat::Rgba8);
    texture.clear(0, 1, 0, 1);
    EXPECT_EQ(texture.readBytes()[1], 255);
}

// Clip control: row 0 of a texture is the top row, as in D3D.
TEST(GpuDevice, FragCoordOfRowZeroIsTheTopRow)
{
    GpuTexture target(device(), 4, 4, GpuFormat::Rgba16F);
    GpuProgram program(device(), GpuProgram::fullTargetQuadVertexGlsl(), topRowsByFragCoordGlsl);
    program.draw(target);
    EXPECT_THAT(litRows(target), testing::ElementsAre(1, 1, 0, 0));
}

TEST(GpuDevice, UpperHalfOfClipSpaceLandsInTheFirstRows)
{
    GpuTexture target(device(), 4, 4, GpuFormat::Rgba16F);
    target.clear(0, 0, 0, 1);
    GpuProgram program(device(), upperHalfQuadGlsl, whiteGlsl);
    program.draw(target);
    EXPECT_THAT(litRows(target), testing::ElementsAre(1, 1, 0, 0));
}

// ---------------------------------------------------------------------------
// GPU lock

TEST(GpuLock, IsReentrantOnTheSameThread)
{
    GpuDevice::Lock outer(device());
    EXPECT_TRUE(device().isLockedByThisThread());
    {
        GpuDevice::Lock inner(device());
        GpuTexture texture(device(), 1, 1, GpuFormat::R32F); // takes the lock a third time
        texture.clear(0.5f, 0, 0, 0);
    }
    // The inner scopes ended; the context is still current for the outer one.
    EXPECT_TRUE(device().isLockedByThisThread());
    GpuTexture texture(device(), 1, 1, GpuFormat::R32F);
    texture.clear(0.25f, 0, 0, 0);
    EXPECT_EQ(texture.readFloat()[0], 0.25f);
}

TEST(GpuLock, AnotherThreadWaitsUntilTheHolderReleases)
{
    std::atomic<bool> acquired{false};
    std::promise<void> started;
    std::future<void> worker;
    {
        GpuDevice::Lock lock(device());
        worker = std::async(std::launch::async, [&] {
            started.set_value();
            GpuDevice::Lock second(device());
            acquired = true;
            EXPECT_TRUE(device().isLockedByThisThread());
        });
        started.get_future().wait();
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(acquired.load());
        EXPECT_FALSE(std::async(std::launch::async, [] { return device().isLockedByThisThread(); }).get());
    }
    EXPECT_FALSE(device().isLockedByThisThread());
    ASSERT_EQ(worker.wait_for(120s), std::future_status::ready);
    worker.get();
    EXPECT_TRUE(acquired.load());
}

TEST(GpuLock, MakesTheContextCurrentOnAnotherThread)
{
    GpuTexture target(device(), 4, 4, GpuFormat::Rgba16F);
    GpuProgram program(device(), GpuProgram::fullTargetQuadVertexGlsl(), solidColorGlsl);

    // A second thread draws and reads back under its own lock ...
    auto fromOtherThread = std::async(std::launch::async, [&] {
        GpuDevice::Lock lock(device());
        const float blue[4] = {0.0f, 0.25f, 1.0f, 1.0f};
        program.setConstants(0, blue, sizeof blue);
        program.draw(target);
        return target.readFloat();
    });
    ASSERT_EQ(fromOtherThread.wait_for(120s), std::future_status::ready);
    EXPECT_EQ(fromOtherThread.get(), repeatTexel({0.0f, 0.25f, 1.0f, 1.0f}, 16));

    // ... then this thread works with the same objects again.
    const float red[4] = {0.5f, 0.0f, 0.0f, 1.0f};
    program.setConstants(0, red, sizeof red);
    program.draw(target);
    EXPECT_EQ(target.readFloat(), repeatTexel({0.5f, 0.0f, 0.0f, 1.0f}, 16));
}

// ---------------------------------------------------------------------------
// Textures

TEST(GpuTexture, NativeBytesRoundTripInEveryFormat)
{
    for (auto format : {GpuFormat::Rgba16F, GpuFormat::Rgba8, GpuFormat::R32F, GpuFormat::Rgba32F}) {
        SCOPED_TRACE(static_cast<int>(format));
        GpuTexture texture(device(), 3, 2, format);
        std::vector<std::uint8_t> bytes(3 * 2 * gpuFormatBytesPerTexel(format));
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
        // Bit patterns that are finite in half and single precision.
        if (format == GpuFormat::Rgba16F)
            for (std::size_t i = 1; i < bytes.size(); i += 2)
                bytes[i] = static_cast<std::uint8_t>(0x38 + i % 8);
        if (format == GpuFormat::R32F || format == GpuFormat::Rgba32F)
            for (std::size_t i = 3; i < bytes.size(); i += 4)
                bytes[i] = 0x3F;
        texture.upload(bytes.data());
        EXPECT_EQ(texture.readBytes(), bytes);
    }
}

// Released textures keep their storage for the next texture of the same
// size and format; the new one must still start zeroed, in every format
// (Yuy2 and Alpha8 share the 8-bit storage with other formats), and keep
// the swizzles of its own format.
TEST(GpuTexture, TextureMadeAfterAReleasedOneStartsZeroed)
{
    for (auto format : {GpuFormat::Rgba16F, GpuFormat::Rgba8, GpuFormat::R32F, GpuFormat::Rgba32F, GpuFormat::Bgrx8,
                        GpuFormat::Yuy2, GpuFormat::Alpha8}) {
        SCOPED_TRACE(static_cast<int>(format));
        {
            GpuTexture used(device(), 5, 3, format);
            std::vector<std::uint8_t> bytes(gpuFormatRowBytes(format, 5) * 3, 0x3C);
            used.upload(bytes.data());
        }
        GpuTexture fresh(device(), 5, 3, format);
        const std::vector<std::uint8_t> zeros(gpuFormatRowBytes(format, 5) * 3, 0);
        if (format == GpuFormat::Bgrx8 || format == GpuFormat::Alpha8) {
            // Read back through the storage: only the stored channels count.
            for (float value : fresh.readFloat())
                EXPECT_EQ(value, 0.0f);
        } else {
            EXPECT_EQ(fresh.readBytes(), zeros);
        }
    }
    // A kept texture of another size or format is not handed out.
    {
        GpuTexture used(device(), 4, 4, GpuFormat::Rgba8);
        std::vector<std::uint8_t> bytes(4 * 4 * 4, 0xFF);
        used.upload(bytes.data());
    }
    GpuTexture other(device(), 4, 4, GpuFormat::Rgba16F);
    for (float value : other.readFloat())
        EXPECT_EQ(value, 0.0f);
}

// Released storage waits for a texture of its size and format, unless the
// texture was marked to delete it: then it goes at once and nothing is kept.
TEST(GpuTexture, ReleasedStorageIsKeptUnlessMarkedForDeletion)
{
    const std::uint64_t bytes = 7 * 5 * 16;
    const std::uint64_t keptBefore = GpuDevice::getKeptTextureBytes();
    const std::uint64_t allBefore = GpuDevice::getTextureBytes();
    std::optional<GpuTexture> first(std::in_place, device(), 7, 5, GpuFormat::Rgba32F);
    EXPECT_EQ(GpuDevice::getTextureBytes(), allBefore + bytes);
    first.reset();
    EXPECT_EQ(GpuDevice::getKeptTextureBytes(), keptBefore + bytes);
    EXPECT_EQ(GpuDevice::getTextureBytes(), allBefore + bytes);

    std::optional<GpuTexture> second(std::in_place, device(), 7, 5, GpuFormat::Rgba32F);
    EXPECT_EQ(GpuDevice::getKeptTextureBytes(), keptBefore);
    second->deleteStorageWithTexture();
    second.reset();
    EXPECT_EQ(GpuDevice::getKeptTextureBytes(), keptBefore);
    EXPECT_EQ(GpuDevice::getTextureBytes(), allBefore);
}

// Reading into the caller's block gives the bytes readBytes gives, and
// refuses a block of another size or a converted layout.
TEST(GpuTexture, ReadIntoABlockMatchesTheReturnedBytes)
{
    for (auto format : {GpuFormat::Rgba16F, GpuFormat::Rgba8, GpuFormat::Bgrx8, GpuFormat::R32F}) {
        SCOPED_TRACE(static_cast<int>(format));
        GpuTexture texture(device(), 5, 3, format);
        std::vector<std::uint8_t> bytes(5 * 3 * gpuFormatBytesPerTexel(format));
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i % 61);
        texture.upload(bytes.data());
        std::vector<std::uint8_t> block(bytes.size(), 0xEE);
        ASSERT_TRUE(texture.readBytes(block.data(), block.size()));
        EXPECT_EQ(block, texture.readBytes());
        std::vector<std::uint8_t> wrong(bytes.size() - 1, 0xEE);
        EXPECT_FALSE(texture.readBytes(wrong.data(), wrong.size()));
        EXPECT_EQ(wrong, std::vector<std::uint8_t>(bytes.size() - 1, 0xEE));
    }
    GpuTexture packed(device(), 4, 2, GpuFormat::Yuy2);
    std::vector<std::uint8_t> block(4 * 2 * 2);
    EXPECT_FALSE(packed.readBytes(block.data(), block.size()));
}

// A packed YUY2 row holds whole pairs: five pixels take three pairs, 12
// bytes. The upload reads exactly pitch × (height − 1) + 12 bytes at any
// pitch (the blocks end there, so AddressSanitizer sees any read beyond),
// refuses a pitch shorter than a row, and reads back the same rows.
TEST(GpuTexture, OddWidthYuy2RowsHoldWholePairs)
{
    constexpr int width = 5, height = 3;
    ASSERT_EQ(gpuFormatRowBytes(GpuFormat::Yuy2, width), 12u);
    ASSERT_EQ(gpuFormatRowBytes(GpuFormat::Yuy2, 6), 12u);
    ASSERT_EQ(gpuFormatRowBytes(GpuFormat::Yuy2, 1), 4u);
    // Pair p of row r: Y0 = 40r + 8p + 1, U = .. + 2, Y1 = .. + 3, V = .. + 4.
    auto pairByte = [](int row, int pair, int k) { return static_cast<std::uint8_t>(40 * row + 8 * pair + k + 1); };
    for (std::size_t pitch : {std::size_t{0}, std::size_t{12}, std::size_t{13}, std::size_t{16}}) {
        SCOPED_TRACE(pitch);
        const std::size_t stride = pitch ? pitch : 12;
        std::vector<std::uint8_t> block(stride * (height - 1) + 12, 0xEE);
        for (int row = 0; row < height; ++row)
            for (int pair = 0; pair < 3; ++pair)
                for (int k = 0; k < 4; ++k)
                    block[stride * row + 4 * pair + k] = pairByte(row, pair, k);
        GpuTexture texture(device(), width, height, GpuFormat::Yuy2);
        texture.upload(block.data(), GpuPixelLayout::Native, pitch);

        // Each pixel samples (U, Y, V, 1) of its pair.
        const std::vector<float> texels = texture.readFloat();
        ASSERT_EQ(texels.size(), std::size_t{width * height * 4});
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; ++x) {
                const float* texel = &texels[(row * width + x) * 4];
                const int pair = x / 2;
                EXPECT_NEAR(texel[0], pairByte(row, pair, 1) / 255.0f, 0.5f / 255) << row << "," << x;
                EXPECT_NEAR(texel[1], pairByte(row, pair, x % 2 ? 2 : 0) / 255.0f, 0.5f / 255) << row << "," << x;
                EXPECT_NEAR(texel[2], pairByte(row, pair, 3) / 255.0f, 0.5f / 255) << row << "," << x;
                EXPECT_EQ(texel[3], 1.0f);
            }

        // Read back as 12-byte rows; the pair past the last pixel repeats
        // that pixel's Y.
        std::vector<std::uint8_t> expected;
        for (int row = 0; row < height; ++row)
            for (int pair = 0; pair < 3; ++pair)
                for (int k = 0; k < 4; ++k)
                    expected.push_back(pairByte(row, pair, pair == 2 && k == 2 ? 0 : k));
        EXPECT_EQ(texture.readBytes(), expected);
    }

    // Rows of 2 × width bytes lack the last half pair: refused, not read past.
    GpuTexture texture(device(), width, height, GpuFormat::Yuy2);
    std::vector<std::uint8_t> tight(2 * width * height, 0x80);
    EXPECT_THROW(texture.upload(tight.data(), GpuPixelLayout::Native, 2 * width), std::invalid_argument);
    GpuTexture rgba(device(), 2, 2, GpuFormat::Rgba8);
    std::vector<std::uint8_t> overlapping(7 * 2, 0);
    EXPECT_THROW(rgba.upload(overlapping.data(), GpuPixelLayout::Native, 7), std::invalid_argument);
}

TEST(GpuTexture, FloatUploadIsStoredInTheFormat)
{
    GpuTexture half(device(), 2, 1, GpuFormat::Rgba16F);
    const std::vector<float> values = {0.5f, -2.0f, 1024.0f, 0.0009765625f, 1.0f, 0.25f, -0.125f, 65504.0f};
    half.upload(values.data(), GpuPixelLayout::Float);
    EXPECT_EQ(half.readFloat(), values);
    // 1.0 as a half float is 0x3C00, stored little-endian.
    EXPECT_EQ(half.readBytes()[8], 0x00);
    EXPECT_EQ(half.readBytes()[9], 0x3C);

    GpuTexture depth(device(), 2, 2, GpuFormat::R32F);
    const std::vector<float> depths = {0.1f, 51.2f, -3.0f, 1e-7f};
    depth.upload(depths.data(), GpuPixelLayout::Float);
    EXPECT_EQ(depth.readFloat(), depths);

    GpuTexture mask(device(), 1, 1, GpuFormat::Rgba8);
    const float maskValue[4] = {0.0f, 1.0f, 0.2f, 0.6f};
    mask.upload(maskValue, GpuPixelLayout::Float);
    EXPECT_THAT(mask.readBytes(), testing::ElementsAre(0, 255, 51, 153));
}

TEST(GpuTexture, BgraBytesBecomeRgbaTexels)
{
    GpuTexture image(device(), 2, 1, GpuFormat::Rgba8);
    const std::uint8_t bgra[] = {10, 20, 30, 40, 50, 60, 70, 80};
    image.upload(bgra, GpuPixelLayout::Bgra8);
    EXPECT_THAT(image.readBytes(), testing::ElementsAre(30, 20, 10, 40, 70, 60, 50, 80));
    GpuTexture half(device(), 2, 1, GpuFormat::Rgba16F);
    EXPECT_THROW(half.upload(bgra, GpuPixelLayout::Bgra8), std::invalid_argument);
}

TEST(GpuTexture, RectangleUploadChangesOnlyThatRectangle)
{
    GpuTexture texture(device(), 3, 3, GpuFormat::R32F);
    texture.clear(0.0f, 0.0f, 0.0f, 0.0f);
    const float values[] = {1.0f, 2.0f, 3.0f, 4.0f};
    texture.upload(1, 1, 2, 2, values, GpuPixelLayout::Float);
    EXPECT_THAT(texture.readFloat(), testing::ElementsAre(0, 0, 0, 0, 1, 2, 0, 3, 4));
    EXPECT_THROW(texture.upload(2, 2, 2, 1, values, GpuPixelLayout::Float), std::out_of_range);
    EXPECT_THROW(texture.upload(-1, 0, 1, 1, values, GpuPixelLayout::Float), std::out_of_range);
}

TEST(GpuTexture, ClearSetsEveryTexel)
{
    GpuTexture texture(device(), 2, 2, GpuFormat::Rgba16F);
    texture.clear(0.25f, 0.5f, 0.75f, 1.0f);
    EXPECT_EQ(texture.readFloat(), repeatTexel({0.25f, 0.5f, 0.75f, 1.0f}, 4));
    GpuTexture depth(device(), 2, 1, GpuFormat::R32F);
    depth.clear(51.2f, 9.0f, 9.0f, 9.0f);
    EXPECT_THAT(depth.readFloat(), testing::ElementsAre(51.2f, 51.2f));
}

// Pieces of one row each, as the work of a frame cuts clears, read-backs
// and copies at the smallest piece; the gate lets allowed pieces after the
// first through (all when negative) and counts how often it was asked.
class RowPieces : public GpuPieceGate {
public:
    static inline int asked = 0;
    static inline int allowed = -1;
    bool goOn() override
    {
        ++asked;
        return allowed < 0 || asked <= allowed;
    }
    std::uint64_t pieceBytes() const override { return 1; }
};

// The device makes RowPieces gates while it lives.
class RowPiecesScope {
public:
    explicit RowPiecesScope(int allowed)
    {
        RowPieces::asked = 0;
        RowPieces::allowed = allowed;
        device().setPieceGateMaker([] { return std::make_unique<RowPieces>(); });
    }
    ~RowPiecesScope() { device().setPieceGateMaker(nullptr); }
    RowPiecesScope(const RowPiecesScope&) = delete;
    RowPiecesScope& operator=(const RowPiecesScope&) = delete;
};

// Every texel different, values a half float holds exactly.
std::vector<float> patternTexels(int width, int height, int channels)
{
    std::vector<float> texels(static_cast<std::size_t>(width * height * channels));
    for (std::size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<float>(i % 97) / 128.0f;
    return texels;
}

// A clear (through a framebuffer, or through the texture where GL cannot
// render the format), a read-back and a copy of a part done a row at a
// time give the texels of the work done whole.
TEST(GpuTexture, ClearsReadBacksAndCopiesInPiecesGiveTheTexelsOfTheWorkDoneWhole)
{
    constexpr int kWidth = 7;
    constexpr int kHeight = 9;
    for (auto format : {GpuFormat::Rgba16F, GpuFormat::R32F, GpuFormat::Rgba8, GpuFormat::Rgba16Snorm}) {
        SCOPED_TRACE(static_cast<int>(format));
        const int channels = gpuFormatChannels(format);
        const std::vector<float> pattern = patternTexels(kWidth, kHeight, channels);
        struct Results {
            std::vector<float> cleared;
            std::vector<std::uint8_t> read;
            std::vector<float> copied;
        };
        auto work = [&] {
            Results results;
            GpuTexture texture(device(), kWidth, kHeight, format);
            texture.upload(pattern.data(), GpuPixelLayout::Float);
            results.read = texture.readBytes();
            GpuTexture copy(device(), kWidth, kHeight, format);
            copy.copyFrom(texture, 1, 2, 5, 6, 2, 1);
            results.copied = copy.readFloat();
            texture.clear(0.25f, 0.5f, 0.75f, 1.0f);
            results.cleared = texture.readFloat();
            return results;
        };
        const Results whole = work();
        Results pieces;
        {
            const RowPiecesScope rows(-1);
            pieces = work();
            // Between the rows of each: the read-back, the copy's six rows,
            // the clear and the read-backs of the results (and the clears of
            // storage kept from the textures before).
            EXPECT_GE(RowPieces::asked, (kHeight - 1) + 5 + (kHeight - 1) + 2 * (kHeight - 1));
        }
        EXPECT_EQ(pieces.read, whole.read);
        EXPECT_EQ(pieces.copied, whole.copied);
        EXPECT_EQ(pieces.cleared, whole.cleared);
        EXPECT_NE(whole.cleared, pattern);
    }
}

// Work its gate stops is left undone from there on: a clear leaves the rest
// of the rows as they were, and the texture is not taken for zero after it
// (a later clear to 0 fills it); a read-back leaves the rest of the block.
TEST(GpuTexture, WorkStoppedBetweenPiecesLeavesTheRestAsItWasAndIsNotTakenForZero)
{
    constexpr int kWidth = 3;
    constexpr int kHeight = 5;
    const std::vector<float> ones = repeatTexel({1, 1, 1, 1}, kWidth * kHeight);
    GpuTexture texture(device(), kWidth, kHeight, GpuFormat::Rgba16F);
    texture.upload(ones.data(), GpuPixelLayout::Float);
    {
        // The first row and two more.
        const RowPiecesScope rows(2);
        texture.clear(0, 0, 0, 0);
    }
    EXPECT_FALSE(texture.isKnownZero());
    std::vector<float> expected = repeatTexel({0, 0, 0, 0}, kWidth * 3);
    const std::vector<float> rest = repeatTexel({1, 1, 1, 1}, kWidth * 2);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(texture.readFloat(), expected);
    texture.clear(0, 0, 0, 0);
    EXPECT_TRUE(texture.isKnownZero());
    EXPECT_EQ(texture.readFloat(), repeatTexel({0, 0, 0, 0}, kWidth * kHeight));

    // A copy stopped after its first row is no zero either.
    GpuTexture source(device(), kWidth, kHeight, GpuFormat::Rgba16F);
    source.upload(ones.data(), GpuPixelLayout::Float);
    {
        const RowPiecesScope rows(0);
        texture.copyFrom(source, 0, 0, kWidth, kHeight, 0, 0);
        std::vector<std::uint8_t> block(kWidth * kHeight * 8, 0xEE);
        ASSERT_TRUE(source.readBytes(block.data(), block.size()));
        EXPECT_EQ(std::vector<std::uint8_t>(block.begin() + kWidth * 8, block.end()),
                  std::vector<std::uint8_t>((kHeight - 1) * kWidth * 8, 0xEE));
    }
    EXPECT_FALSE(texture.isKnownZero());
    expected = repeatTexel({1, 1, 1, 1}, kWidth);
    const std::vector<float> zeros = repeatTexel({0, 0, 0, 0}, kWidth * (kHeight - 1));
    expected.insert(expected.end(), zeros.begin(), zeros.end());
    EXPECT_EQ(texture.readFloat(), expected);
}

TEST(GpuTexture, SizeOutsideTheDeviceLimitsIsRefused)
{
    int limit = device().capabilities().maxTextureSize;
    EXPECT_THROW(GpuTexture(device(), 0, 4, GpuFormat::Rgba8), std::invalid_argument);
    EXPECT_THROW(GpuTexture(device(), 4, -1, GpuFormat::Rgba8), std::invalid_argument);
    EXPECT_THROW(GpuTexture(device(), limit + 1, 1, GpuFormat::Rgba8), std::invalid_argument);
}

constexpr std::uint64_t kMiB = 1ull << 20;

// Holds the device's kept-texture limit at a value for one test.
class KeptTextureLimit {
public:
    explicit KeptTextureLimit(std::uint64_t bytes) : saved_(device().getKeptTextureLimit())
    {
        device().setKeptTextureLimit(bytes);
    }
    ~KeptTextureLimit() { device().setKeptTextureLimit(saved_); }
    KeptTextureLimit(const KeptTextureLimit&) = delete;
    KeptTextureLimit& operator=(const KeptTextureLimit&) = delete;

private:
    std::uint64_t saved_;
};

// A frame-sized texture that was cleared and read by a pass, then released
// with nothing kept, gives its storage back to the system at once: the
// software GPU's pipeline still held it as the last target and the last
// texture read, and kept it resident until later passes happened to replace
// those (beside the next frame's storage).
TEST(GpuTexture, ReleasedFrameSizedStorageGoesBackToTheSystemAtOnce)
{
    SKIP_UNDER_ADDRESS_OR_THREAD_SANITIZER();
    KeptTextureLimit nothingKept(0);
    GpuTexture target(device(), 2, 1, GpuFormat::Rgba16F);
    GpuProgram program(device(), GpuProgram::fullTargetQuadVertexGlsl(), sampleShiftedGlsl);
    const float noShift[4] = {};
    program.setConstants(0, noShift, sizeof noShift);
    const std::uint64_t before = TestSupport::processMemoryBytes("VmRSS");
    {
        GpuTexture frame(device(), 4096, 4096, GpuFormat::Rgba16F); // 128 MiB
        frame.clear(0.25f, 0.5f, 0.75f, 1.0f);
        program.setTexture(0, &frame);
        program.draw(target);
        program.setTexture(0, nullptr);
        EXPECT_EQ(target.readFloat(), (std::vector<float>{0.25f, 0.5f, 0.75f, 1, 0.25f, 0.5f, 0.75f, 1}));
        EXPECT_GT(TestSupport::processMemoryBytes("VmRSS"), before + 96 * kMiB)
            << "the frame's storage was never resident";
    }
    {
        GpuDevice::Lock lock(device());
        device().finish();
    }
    EXPECT_LT(TestSupport::processMemoryBytes("VmRSS"), before + 32 * kMiB);
}

// The same, when the thread that hands the release's draws over is held up
// between them (as on a busy machine): the draws wait at their gate for the
// last, and each takes a pass slot of its own, so no slot keeps the frame
// that a pass of its had read while an earlier pass still ran. A release
// whose draws went on before the gate opened left the frame resident.
TEST(GpuTexture, ReleasedFrameSizedStorageGoesBackAlsoWhenTheReleaseIsHandedOverSlowly)
{
    SKIP_UNDER_ADDRESS_OR_THREAD_SANITIZER();
    if (!device().capabilities().softwarePassSlots)
        GTEST_SKIP() << "only the software GPU keeps pass slots";
    KeptTextureLimit nothingKept(0);
    GpuTexture target(device(), 2, 1, GpuFormat::Rgba16F);
    GpuProgram program(device(), GpuProgram::fullTargetQuadVertexGlsl(), sampleShiftedGlsl);
    const float noShift[4] = {};
    program.setConstants(0, noShift, sizeof noShift);
    struct Pause {
        Pause() { Internal::setReleaseHandOverPause(std::chrono::milliseconds(10)); }
        ~Pause() { Internal::setReleaseHandOverPause(std::chrono::milliseconds(0)); }
    } pause;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const std::uint64_t before = TestSupport::processMemoryBytes("VmRSS");
        {
            GpuTexture frame(device(), 4096, 4096, GpuFormat::Rgba16F); // 128 MiB
            frame.clear(0.25f, 0.5f, 0.75f, 1.0f);
            // Passes handed over while the clear still runs take other slots.
            program.setTexture(0, &frame);
            for (int pass = 0; pass < 3; ++pass) {
                program.draw(target);
                GpuDevice::Lock lock(device());
                device().flush();
            }
            program.setTexture(0, nullptr);
            EXPECT_EQ(target.readFloat(), (std::vector<float>{0.25f, 0.5f, 0.75f, 1, 0.25f, 0.5f, 0.75f, 1}));
        }
        {
            GpuDevice::Lock lock(device());
            device().finish();
        }
        EXPECT_LT(TestSupport::processMemoryBytes("VmRSS"), before + 32 * kMiB);
    }
}

// Storage the system has no memory for is refused before it is asked for,
// as out of memory; storage reused from a released texture is not asked for.
TEST(GpuTexture, StorageTheSystemCannotGiveIsRefusedAsOutOfMemory)
{
    KeptTextureLimit nothingKept(0);
    overrideAvailableMemory(600 * kMiB);                                                // 88 MiB beside the reserve
    EXPECT_THROW(GpuTexture(device(), 4096, 4096, GpuFormat::Rgba16F), std::bad_alloc); // 128 MiB
    EXPECT_NO_THROW(GpuTexture(device(), 4096, 4096, GpuFormat::Rgba8));                // 64 MiB
    overrideAvailableMemory(std::nullopt);
    EXPECT_NO_THROW(GpuTexture(device(), 4096, 4096, GpuFormat::Rgba16F));
}

// Read-back buffers given back are kept within the kept-texture limit in
// bytes as well as in number; those beyond it go with the GPU lock.
TEST(GpuReadBack, BuffersGivenBackAreKeptWithinTheKeptTextureLimit)
{
    KeptTextureLimit eightMiB(8 * kMiB);
    GpuTexture source(device(), 1024, 1024, GpuFormat::Rgba16F);
    source.clear(1, 0, 0, 1);
    {
        // Three at once: each takes a buffer of its own (4 MiB).
        std::vector<std::unique_ptr<GpuReadBack>> readBacks;
        for (int i = 0; i < 3; ++i) {
            readBacks.push_back(std::make_unique<GpuReadBack>(device(), 1024, 1024));
            readBacks.back()->start(source, GpuPackConversion::Copy, GpuPackOrder::Rgba);
        }
        for (auto& readBack : readBacks) {
            readBack->wait();
            EXPECT_EQ(readBack->data()[0], 255);
        }
    }
    EXPECT_LE(device().getKeptReadBackBytes(), 8 * kMiB);
    EXPECT_GE(device().getKeptReadBackBytes(), 4 * kMiB) << "nothing kept for the next read-back";
}

// ---------------------------------------------------------------------------
// Programs

TEST(GpuProgram, SamplerObjectStateDecidesAddressing)
{
    // Two texels, red and green; the quad reads one texel width to the right,
    // so the right pixel reads past the edge.
    GpuTexture source(device(), 2, 1, GpuFormat::Rgba16F);
    const float texels[] = {1, 0, 0, 1, 0, 1, 0, 1};
    source.upload(texels, GpuPixelLayout::Float);
    GpuTexture target(device(), 2, 1, GpuFormat::Rgba16F);
    GpuProgram program(device(), GpuProgram::fullTargetQuadVertexGlsl(), sampleShiftedGlsl);
    const float shift[4] = {0.5f, 0.0f, 0.0f, 0.0f};
    program.setConstants(0, shift, sizeof shift);
    program.setTexture(0, &source);

    struct Case {
        const char* name;
        GpuAddressMode mode;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"clamp", GpuAddressMode::Clamp, {0, 1, 0, 1, 0, 1, 0, 1}},
        {"wrap", GpuAddressMode::Wrap, {0, 1, 0, 1, 1, 0, 0, 1}},
        {"border", GpuAddressMode::Border, {0, 1, 0, 1, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GpuSampler sampler(device(), {GpuFilter::Point, c.mode, c.mode});
        program.setSampler(0, &sampler);
        program.draw(target);
        EXPECT_EQ(target.readFloat(), c.expected);
    }
    // Without a sampler of its own the program reads clamped, never repeated.
    program.setSampler(0, nullptr);
    program.draw(target);
    EXPECT_EQ(target.readFloat(), (std::vector<float>{0, 1, 0, 1, 0, 1, 0, 1}));
}

TEST(GpuProgram, ComputeWritesAnImageBoundWithItsTextureFormat)
{
    GpuTexture target(device(), 4, 4, GpuFormat::Rgba16F);
    target.clear(0, 0, 0, 0);
    GpuProgram program(device(), computeRamp16fGlsl);
    EXPECT_TRUE(program.isCompute());
    program.setImage(0, &target);
    program.dispatch(4, 4);
    auto texels = target.readFloat();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const float* t = &texels[(y * 4 + x) * 4];
            EXPECT_EQ(t[0], x / 4.0f);
            EXPECT_EQ(t[1], y / 4.0f);
            EXPECT_EQ(t[2], 0.5f);
            EXPECT_EQ(t[3], 1.0f);
        }
}

TEST(GpuProgram, ConstantsArePaddedCutAndIgnoredForUnusedBuffers)
{
    GpuTexture target(device(), 1, 1, GpuFormat::Rgba32F);
    GpuProgram program(device(), GpuProgram::fullTargetQuadVertexGlsl(), solidColorGlsl);
    EXPECT_EQ(program.constantBufferSize(0), 16u);
    EXPECT_EQ(program.constantBufferSize(1), 0u);

    const float two[2] = {0.5f, 0.25f};
    program.setConstants(0, two, sizeof two);
    program.draw(target);
    EXPECT_THAT(target.readFloat(), testing::ElementsAre(0.5f, 0.25f, 0.0f, 0.0f));

    const float six[6] = {1, 2, 3, 4, 5, 6};
    program.setConstants(0, six, sizeof six);
    program.setConstants(3, six, sizeof six);
    program.draw(target);
    EXPECT_THAT(target.readFloat(), testing::ElementsAre(1, 2, 3, 4));
}

TEST(GpuProgram, BlendStateAndWriteMaskApplyToOneDrawOnly)
{
    GpuTexture target(device(), 1, 1, GpuFormat::Rgba16F);
    target.clear(0.5f, 0.5f, 0.5f, 0.5f);
    GpuProgram program(device(), GpuProgram::fullTargetQuadVertexGlsl(), solidColorGlsl);
    const float color[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    program.setConstants(0, color, sizeof color);

    GpuBlendState add;
    add.enabled = true;
    add.destColor = GpuBlendFactor::One;
    add.destAlpha = GpuBlendFactor::One;
    add.writeMask = 0x8; // alpha only
    program.draw(target, add);
    EXPECT_THAT(target.readFloat(), testing::ElementsAre(0.5f, 0.5f, 0.5f, 0.75f));

    const float factor[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    GpuBlendState scaled;
    scaled.enabled = true;
    scaled.srcColor = GpuBlendFactor::BlendFactor;
    scaled.srcAlpha = GpuBlendFactor::BlendFactor;
    program.draw(target, scaled, factor);
    EXPECT_THAT(target.readFloat(), testing::ElementsAre(0.125f, 0.125f, 0.125f, 0.125f));

    // The next draw has blending off and all channels written again.
    program.draw(target);
    EXPECT_THAT(target.readFloat(), testing::ElementsAre(0.25f, 0.25f, 0.25f, 0.25f));
}

TEST(GpuProgram, GlslErrorsThrowWithTheDriversLog)
{
    try {
        GpuProgram program(device(), GpuProgram::fullTargetQuadVertexGlsl(),
                           "#version 450\nvoid main() { undeclared = 1.0; }\n");
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), testing::HasSubstr("glCompileShader() failed"));
        EXPECT_THAT(error.what(), testing::HasSubstr("undeclared"));
    }
    GpuProgram compute(device(), computeRamp16fGlsl);
    GpuTexture target(device(), 1, 1, GpuFormat::Rgba16F);
    EXPECT_THROW(compute.draw(target), std::logic_error);
    GpuProgram graphics(device(), GpuProgram::fullTargetQuadVertexGlsl(), solidColorGlsl);
    EXPECT_THROW(graphics.dispatch(1), std::logic_error);
}

// A one-stage program is compiled when made but linked at its first use:
// a link error (a shader without main compiles, and cannot link) comes from
// the call that uses it, with the linker's log, and again at the next use.
TEST(GpuProgram, OneStageLinkErrorsComeFromEveryUse)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<GpuProgram>()> make;
        std::function<void(GpuProgram&)> use;
    };
    const Case cases[] = {
        {"separable pixel",
         [] { return GpuProgram::separable(device(), GpuShaderStage::Pixel, "#version 450\nvoid helper() {}\n"); },
         [](GpuProgram& program) { program.nativeHandle(); }},
        {"compute",
         [] {
             return std::make_unique<GpuProgram>(device(),
                                                 "#version 450\nlayout(local_size_x = 1) in;\nvoid helper() {}\n");
         },
         [](GpuProgram& program) { program.dispatch(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GpuProgram> program = c.make();
        for (int use = 0; use < 2; ++use) {
            try {
                c.use(*program);
                ADD_FAILURE() << "no exception at use " << use;
            } catch (const std::runtime_error& error) {
                EXPECT_THAT(error.what(), testing::HasSubstr("glLinkProgram() failed"));
            }
        }
    }
}

TEST(GpuProgram, GlErrorOfAPassIsReportedByThatPass)
{
    GpuProgram program(device(), computeRamp16fGlsl);
    GpuTexture target(device(), 1, 1, GpuFormat::Rgba16F);
    program.setImage(100000, &target); // beyond every image unit
    EXPECT_THROW(program.dispatch(1), std::runtime_error);
    // The error is not left behind for the next call.
    program.setImage(100000, nullptr);
    program.setImage(0, &target);
    EXPECT_NO_THROW(program.dispatch(1));
    EXPECT_NO_THROW(target.clear(0, 0, 0, 0));
}

} // namespace
