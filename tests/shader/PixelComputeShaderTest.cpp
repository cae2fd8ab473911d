// The compute shaders of the built-in table: each dispatch of (1, 1, 1)
// changes one pixel of u0 with one of the pixel modes.

#include "media/ComputeShader.h"
#include "media/ConstantBufferCommon.h"
#include "media/ResourceBuffer.h"
#include "shader/ShaderList.h"

#include "support/GpuServices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using TestSupport::expectHalfNear;
using Texel = std::array<float, 4>;

// Each test builds a small image, reads its texels back, runs one shader through dispatch() and
// reads the image again. The expected pixel comes from blended(), which works out the same modes
// on the CPU from the texels read before the dispatch, so neither side depends on how the texture
// stored the initial floats.
class PixelComputeShaderTest : public TestSupport::GpuTest {
protected:
    static Shader::ShaderList& table() { return resources().shaderList; }

    // A 3 × 3 image of distinct premultiplied texels.
    static std::unique_ptr<Media::ResourceBuffer> image(float shift = 0)
    {
        // Alpha climbs from 0.25 at (0, 0) to 0.75 at (2, 2) in steps of 0.0625, so no two texels
        // are equal and a write or read at the wrong position shows. Colours are factors times
        // alpha; shift must stay within -0.25 to 0.5 to keep red and blue between 0 and alpha.
        std::vector<float> texels;
        for (int i = 0; i < 9; ++i) {
            const float a = 0.25f + 0.0625f * static_cast<float>(i);
            texels.insert(texels.end(), {a * (0.5f + shift), a * 0.25f, a * (0.75f - shift), a});
        }
        return makeBuffer(3, 3, texels);
    }

    // Runs the shader once with the 32 bytes of "constant0" and the images.
    static void dispatch(Media::ComputeShader& shader, const std::uint8_t (&constants)[32], Media::ResourceBuffer& dst,
                         Media::ResourceBuffer* src = nullptr)
    {
        Media::ConstantBufferCommon buffer;
        buffer.create(constants, 32);
        direct3D().context->setConstantBuffer(Platform::GpuShaderStage::Compute, 0, buffer.buffer.get());
        direct3D().setComputeUnorderedAccessView(0, dst);
        // Without src only image 0 is bound, which is how copyPixelShader runs, since it takes its
        // source pixel from the destination image.
        if (src)
            direct3D().setComputeUnorderedAccessView(1, *src);
        shader.dispatch(1, 1, 1);
        // Both slots are cleared even when src is null, so neither image stays bound for the
        // readback or for a later dispatch.
        direct3D().context->setImage(0, nullptr);
        direct3D().context->setImage(1, nullptr);
    }

    static void putPixel(Media::ResourceBuffer& dst, const Texel& color, std::int32_t x, std::int32_t y,
                         std::int32_t blend)
    {
        // Zero-filled because the fields end at byte 28 while dispatch() takes the full 32 bytes.
        std::uint8_t bytes[32] = {};
        const std::int32_t pos[2] = {x, y};
        std::memcpy(bytes, color.data(), 16); // color at 0
        std::memcpy(bytes + 16, pos, 8);      // pos at 16
        std::memcpy(bytes + 24, &blend, 4);   // blend at 24
        dispatch(table().putPixelShader, bytes, dst);
    }

    static void copyPixel(Media::ComputeShader& shader, Media::ResourceBuffer& dst, Media::ResourceBuffer* src,
                          std::int32_t dstX, std::int32_t dstY, std::int32_t srcX, std::int32_t srcY,
                          std::int32_t blend)
    {
        // The layout differs from putPixel(): both positions come first and blend sits at 16,
        // leaving bytes 20 to 31 zero.
        std::uint8_t bytes[32] = {};
        const std::int32_t positions[4] = {dstX, dstY, srcX, srcY};
        std::memcpy(bytes, positions, 16);  // dstPos at 0, srcPos at 8
        std::memcpy(bytes + 16, &blend, 4); // blend at 16
        dispatch(shader, bytes, dst, src);
    }

    // The pixel modes: c written over the old pixel d.
    static Texel blended(const Texel& c, const Texel& d, int blend)
    {
        // Colours are premultiplied, so c is added without scaling by its alpha. With c = (0.25,
        // 0.5, 0.125, 0.5) over a d of red 0.34375 and alpha 0.6875, red becomes 0.421875 in mode
        // 0, 0.59375 in mode 1, 0.09375 in mode 2 and 0.2578125 in mode 3. Alpha is 0.84375 in all
        // four.
        const float keep = 1 - c[3];
        Texel out{};
        for (int k = 0; k < 4; ++k) {
            const auto i = static_cast<std::size_t>(k);
            const bool colour = k < 3;
            switch (blend) {
            case 0:
                out[i] = d[i] * keep + c[i];
                break;
            case 1:
                out[i] = d[i] * keep + (colour ? d[i] * c[3] + c[i] : c[3]);
                break;
            case 2:
                // The two d terms add up to d, so this is d - c. Nothing is clamped: green
                // 0.171875 minus 0.5 gives -0.328125, and the shader's result has to match that
                // negative value.
                out[i] = d[i] * keep + (colour ? d[i] * c[3] - c[i] : c[3]);
                break;
            case 3:
                out[i] = d[i] * keep + (colour ? d[i] * c[i] : c[3]);
                break;
            default:
                out[i] = c[i];
                break; // below 0 and any other mode: replaced
            }
        }
        return out;
    }

    static Texel texelAt(const std::vector<float>& texels, int x, int y)
    {
        // Rows are three texels of four floats, so (1, 2) starts at (2 * 3 + 1) * 4 = 28. There is
        // no range check; x and y must be 0 to 2.
        const auto at = static_cast<std::size_t>((y * 3 + x) * 4);
        return {texels[at], texels[at + 1], texels[at + 2], texels[at + 3]};
    }

    // Every pixel but (x, y) as before; (x, y) as expected.
    static void expectOnlyPixelChanged(const std::vector<float>& before, const std::vector<float>& after, int x, int y,
                                       const Texel& expected)
    {
        for (int py = 0; py < 3; ++py)
            for (int px = 0; px < 3; ++px) {
                SCOPED_TRACE(testing::Message() << "pixel (" << px << ", " << py << ")");
                const Texel now = texelAt(after, px, py);
                // The written pixel is compared with a tolerance because the shader computes it,
                // while untouched pixels must match exactly.
                if (px == x && py == y)
                    expectHalfNear({now.begin(), now.end()}, {expected.begin(), expected.end()});
                else
                    EXPECT_EQ(now, texelAt(before, px, py));
            }
    }
};

TEST_F(PixelComputeShaderTest, OnePutPixelChangesExactlyTheAddressedPixelByTheMode)
{
    const Texel color = {0.25f, 0.5f, 0.125f, 0.5f};
    // -1, 4 and 99 all take the replacing branch, covering values on both sides of the known
    // modes.
    for (int blend : {-1, 0, 1, 2, 3, 4, 99}) {
        SCOPED_TRACE(testing::Message() << "mode " << blend);
        // A fresh image for each mode keeps one result from becoming the next one's old pixel.
        auto target = image();
        const auto before = target->texture->readFloat();
        putPixel(*target, color, 1, 2, blend);
        expectOnlyPixelChanged(before, target->texture->readFloat(), 1, 2,
                               blended(color, texelAt(before, 1, 2), blend));
    }
}

TEST_F(PixelComputeShaderTest, PositionsOutsideTheImageChangeNothing)
{
    auto target = image();
    const auto before = target->texture->readFloat();
    // Each position is one step beyond an edge. Opaque white in replacing mode differs from every
    // texel of the image, so a stray or wrapped write could not go unnoticed, and one target can
    // serve all the calls.
    for (auto [x, y] : {std::pair{3, 0}, std::pair{-1, 1}, std::pair{0, 3}, std::pair{0, -1}})
        putPixel(*target, {1, 1, 1, 1}, x, y, -1);
    EXPECT_EQ(target->texture->readFloat(), before);
    // A copy to a destination outside changes nothing either.
    copyPixel(table().copyPixelShader, *target, nullptr, 5, 5, 0, 0, -1);
    EXPECT_EQ(target->texture->readFloat(), before);
}

TEST_F(PixelComputeShaderTest, CopyPixelCopiesWithinTheImageAndReadsZeroOutside)
{
    for (int blend : {-1, 0, 3}) {
        SCOPED_TRACE(testing::Message() << "mode " << blend);
        auto target = image();
        const auto before = target->texture->readFloat();
        copyPixel(table().copyPixelShader, *target, nullptr, 2, 1, 0, 0, blend);
        expectOnlyPixelChanged(before, target->texture->readFloat(), 2, 1,
                               blended(texelAt(before, 0, 0), texelAt(before, 2, 1), blend));
    }
    // A source outside reads (0, 0, 0, 0): replacing clears the pixel.
    auto target = image();
    const auto before = target->texture->readFloat();
    // Only a replacing mode can show the zero source: with c all zero, keep is 1 and modes 0 to 3
    // return the old pixel unchanged.
    copyPixel(table().copyPixelShader, *target, nullptr, 0, 1, -4, 0, -1);
    expectOnlyPixelChanged(before, target->texture->readFloat(), 0, 1, {0, 0, 0, 0});
}

TEST_F(PixelComputeShaderTest, CopyPixelFromTakesThePixelOfTheSecondImage)
{
    for (int blend : {-1, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "mode " << blend);
        auto target = image();
        // The shift makes red and blue differ from the target at the same position: red at (2, 2)
        // is 0.5625 here but 0.375 in the target, so reading from the wrong image fails.
        auto source = image(0.25f);
        const auto before = target->texture->readFloat();
        const auto sourceTexels = source->texture->readFloat();
        copyPixel(table().copyPixelFromShader, *target, source.get(), 0, 0, 2, 2, blend);
        expectOnlyPixelChanged(before, target->texture->readFloat(), 0, 0,
                               blended(texelAt(sourceTexels, 2, 2), texelAt(before, 0, 0), blend));
        // The second image is bound with unordered access too, so this checks that the shader only
        // reads it.
        EXPECT_EQ(source->texture->readFloat(), sourceTexels);
    }
}

} // namespace
