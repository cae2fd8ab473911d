// The blend, sampler and rasterizer state lists, checked by drawing tiny
// textures and reading them back. Expected values are the lists' formulas
// written out independently here.

#include "shader/BlendStateList.h"
#include "shader/RasterizerStateList.h"
#include "shader/SamplerStateList.h"

#include "media/PixelShader.h"
#include "media/VertexBufferCommon.h"
#include "shader/ShaderList.h"

#include "support/GpuServices.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>

namespace {

using TestSupport::expectHalfNear;
using Colour = std::array<float, 4>;

using TestSupport::thrownText;

// ---- lazily made entries -------------------------------------------------------

TEST(ComResource, MakesItsObjectOnceOnFirstUse)
{
    // Counts the generator runs; the lambda holds it by reference, so it must outlive the entry.
    int made = 0;
    // The generator writes into the slot it is given and returns nothing. The entry keeps the
    // shared pointer, and createResource() hands out a plain pointer that the caller does not own.
    Media::ComResource<int> entry([&made](std::shared_ptr<int>* slot) {
        ++made;
        *slot = std::make_shared<int>(7);
    });
    // Constructing the entry must not run the generator; the slot stays empty until the first
    // createResource().
    EXPECT_EQ(entry.resource, nullptr);
    int* first = entry.createResource();
    EXPECT_EQ(entry.createResource(), first);
    EXPECT_EQ(*first, 7);
    EXPECT_EQ(made, 1);
}

TEST(ComResource, AFailingGeneratorLeavesTheEntryEmptyForTheNextTry)
{
    int calls = 0;
    Media::ComResource<int> entry([&calls](std::shared_ptr<int>* slot) {
        // The first call throws before it touches the slot, and the second one succeeds.
        if (++calls == 1)
            throw std::runtime_error("not yet");
        *slot = std::make_shared<int>(1);
    });
    EXPECT_THROW(entry.createResource(), std::runtime_error);
    // A failure leaves nothing behind, neither an object nor a mark that the entry was tried. The
    // next createResource() therefore runs the generator again, which the count of 2 confirms.
    EXPECT_EQ(entry.resource, nullptr);
    EXPECT_NE(entry.createResource(), nullptr);
    EXPECT_EQ(calls, 2);
}

TEST(ComResource, AnEntryWithoutGeneratorNamesItsInterface)
{
    Media::ComResource<Media::BlendState> blend;
    // The full text is compared once, with its blank line and the place. The two other interfaces
    // below need only the part that differs, their name.
    EXPECT_EQ(thrownText([&] { blend.createResource(); }),
              "resource generator not set.\n\n[Place]\nMedia::ComResource<struct ID3D11BlendState>::createResource()");
    Media::ComResource<Media::SamplerState> sampler;
    EXPECT_THAT(thrownText([&] { sampler.createResource(); }),
                testing::HasSubstr("Media::ComResource<struct ID3D11SamplerState>::createResource()"));
    Media::ComResource<Media::RasterizerState> rasterizer;
    EXPECT_THAT(thrownText([&] { rasterizer.createResource(); }),
                testing::HasSubstr("Media::ComResource<struct ID3D11RasterizerState>::createResource()"));
}

// ---- blend states ----------------------------------------------------------------

class BlendStateListTest : public TestSupport::GpuTest {
protected:
    // Draws source S over a 1 × 1 frame holding D with the entry; the second
    // source S1 goes through the dual-source copy.
    std::vector<float> blend(std::size_t entry, const Colour& source, const Colour& destination, const float* factor,
                             const Colour* second)
    {
        // The second source decides the path: with one, the dual-source copy draws and the factor
        // is not used; without one, the plain copy draws with the factor, which may be null.
        auto& table = resources().shaderList;
        auto sourceBuffer = makeBuffer(1, 1, {source.begin(), source.end()});
        auto frame = makeFrame(1, 1, {destination.begin(), destination.end()});
        // The frame already holds the destination colour when the state is applied, so what is
        // read back is the result of the blend and not just the source.
        const Media::BlendState* state = resources().blendStateList[entry].createResource();
        if (second) {
            auto secondBuffer = makeBuffer(1, 1, {second->begin(), second->end()});
            table.copyTwoShader.drawResource2ToRender(*frame, *sourceBuffer, *secondBuffer, state);
        } else {
            table.copyShader.drawResourceToRenderWithFactor(*frame, *sourceBuffer, factor, state);
        }
        return frame->texture->readFloat();
    }
};

TEST_F(BlendStateListTest, EveryEntryBlendsAsItsFormulaSays)
{
    // Values a half float holds exactly.
    const Colour S = {0.5f, 0.25f, 0.125f, 0.5f};
    const Colour D = {0.25f, 0.5f, 0.75f, 0.75f};
    // Only the alpha of the second source occurs in the formulas, so its colour channels can stay
    // zero.
    const Colour S1 = {0.0f, 0.0f, 0.0f, 0.25f};
    // A quarter differs from its complement, so entries 20 and 21 cannot be mistaken for each
    // other: in red they give 0.5 × 0.25 + 0.25 × 0.75 = 0.3125 and 0.5 × 0.75 + 0.25 × 0.25 =
    // 0.4375.
    const float F = 0.25f;
    const float factor[4] = {F, F, F, F};
    const float sa = S[3], da = D[3], s1a = S1[3];

    // Per channel c (0..2 colour, 3 alpha) the formula of the entry.
    using Formula = std::function<float(int c)>;
    // Joins separate formulas for colour and alpha into one per-channel function. Both are copied
    // into the result, but the lambdas passed in refer to the constants above, so the cases may
    // not outlive this test.
    auto colourAlpha = [](Formula colour, Formula alpha) {
        return Formula([=](int c) { return c < 3 ? colour(c) : alpha(c); });
    };
    // The two flags pick the arguments of blend(): a constant factor, a second source, or neither.
    // No entry uses both.
    struct Case {
        std::size_t entry;
        Formula expected;
        bool withFactor = false;
        bool dualSource = false;
    };
    // Entry 0, for example, gives red 0.5 + 0.25 × (1 - 0.5) = 0.625 and alpha 0.5 + 0.75 × 0.5 =
    // 0.875. Entry 18 gives alpha 0.5 + 0.75 = 1.25, so a target that clamps at 1 would fail here.
    const std::vector<Case> cases = {
        {0, [&](int c) { return S[c] + D[c] * (1 - sa); }},
        {1, [&](int c) { return S[c] * (1 - da) + D[c]; }},
        {2, colourAlpha([&](int c) { return S[c] * sa + D[c] * (1 - sa); }, [&](int) { return sa + da * (1 - sa); })},
        {3, colourAlpha([&](int c) { return S[c] * da + D[c] * (1 - sa); }, [&](int) { return da; })},
        {4, [&](int c) { return S[c]; }},
        {5, [&](int c) { return S[c] * (1 - s1a) + D[c] * s1a; }, false, true},
        {6, [&](int c) { return S[c] * s1a + D[c] * (1 - s1a); }, false, true},
        {7, [&](int c) { return S[c] * (1 - s1a); }, false, true},
        {8, [&](int c) { return D[c] * sa; }},
        {9, [&](int c) { return D[c] * (1 - sa); }},
        {10, colourAlpha([&](int c) { return D[c] * sa; }, [&](int) { return sa; })},
        {11, colourAlpha([&](int c) { return D[c] * S[c]; }, [&](int) { return da; })},
        {12, colourAlpha([&](int c) { return S[c] + D[c]; }, [&](int) { return sa + da * (1 - sa); })},
        {13, colourAlpha([&](int c) { return S[c] + D[c]; }, [&](int) { return sa * (1 - da) + da; })},
        {14, colourAlpha([&](int c) { return S[c] * F + D[c]; }, [&](int) { return sa * F + da * (1 - sa); }), true},
        {15, [&](int c) { return S[c] * da; }},
        {16, [&](int c) { return std::max(S[c], D[c]); }},
        {17, colourAlpha([&](int c) { return D[c] * sa; }, [&](int) { return da; })},
        {18, [&](int c) { return S[c] + D[c]; }},
        {19, colourAlpha([&](int c) { return S[c] * da + D[c]; }, [&](int) { return da; })},
        {20, [&](int c) { return S[c] * F + D[c] * (1 - F); }, true},
        {21, [&](int c) { return S[c] * (1 - F) + D[c] * F; }, true},
    };
    // A new entry in the list fails here until its formula is added above.
    ASSERT_EQ(cases.size(), Shader::BlendStateList::count);
    for (const auto& test : cases) {
        SCOPED_TRACE("blend entry " + std::to_string(test.entry));
        std::vector<float> expected;
        for (int c = 0; c < 4; ++c)
            expected.push_back(test.expected(c));
        expectHalfNear(blend(test.entry, S, D, test.withFactor ? factor : nullptr, test.dualSource ? &S1 : nullptr),
                       expected);
    }
}

TEST_F(BlendStateListTest, CrossFadeByAQuarterKeepsThreeQuartersOfTheDestination)
{
    const float factor[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    // Entry 20 weights the source by the factor and the destination by the rest. Red is 1 × 0.25 +
    // 0 × 0.75, green 0 × 0.25 + 1 × 0.75, blue stays 0.5 because both sides are equal, and alpha
    // is 0.25.
    expectHalfNear(blend(20, {1, 0, 0.5f, 1}, {0, 1, 0.5f, 0}, factor, nullptr), {0.25f, 0.75f, 0.5f, 0.25f});
}

TEST_F(BlendStateListTest, AnEntryIsMadeOnceAndKept)
{
    auto& list = resources().blendStateList;
    const Media::BlendState* first = list[4].createResource();
    EXPECT_EQ(list[4].createResource(), first);
    // Entry 4 replaces the destination, so blending is off while all four channels are written.
    // The sampler and rasterizer tests rely on this to read back exactly what the shader returned.
    EXPECT_FALSE(first->enabled);
    EXPECT_EQ(first->writeMask, 0xFu);
    // The index is checked: the last valid entry is 21, and 22 is the first that throws.
    EXPECT_THROW(list[22], std::out_of_range);
}

// ---- sampler states ----------------------------------------------------------

class SamplerStateListTest : public TestSupport::GpuTest {
protected:
    // Samples a 2 × 1 texture (red, green) at (u, 0.5) with the entry: a
    // triangle covering the 1 × 1 target with the same coordinate at each
    // vertex.
    std::vector<float> sampleAt(std::size_t entry, float u)
    {
        auto& table = resources().shaderList;
        // Red on the left, green on the right, both opaque, so the result tells which texel was
        // read, and zero alpha means the border.
        auto texture = makeBuffer(2, 1, {1, 0, 0, 1, 0, 1, 0, 1});
        Media::ResourceBuffer target(1, 1);
        Media::Direct3DService& service = direct3D();
        service.setRenderTargetResource(target);
        service.context->setTexture(0, texture->createShaderResourceView());
        service.bindPixelSampler0(resources().samplerStateList[entry].createResource());
        // Rasterizer entry 0 drops neither winding and blend entry 4 copies. With those two fixed,
        // the sampler is the only state that varies between calls.
        service.bindRasterizerState(resources().rasterizerStateList[0].createResource());
        service.bindBlendState(resources().blendStateList[4].createResource());
        service.bindVertexShader(&table.positionUvVertexShader);
        service.bindPixelShader(&table.sampleShader);
        // Clip space runs from -1 to 1, and the long edge from (3, 1) to (-1, -3) passes through
        // the corner (1, -1), so the triangle covers the whole target and no clear is needed.
        // Equal coordinates at all three corners leave nothing to interpolate.
        const Media::XYZ_UV vertices[3] = {
            {-1, 1, 0, u, 0.5f, 1, 0}, {3, 1, 0, u, 0.5f, 1, 0}, {-1, -3, 0, u, 0.5f, 1, 0}};
        service.drawTriangle(vertices);
        // The context outlives this call while the texture and the target are local, so both are
        // unbound before they go away.
        service.context->setTexture(0, nullptr);
        service.context->setRenderTarget(nullptr);
        return target.texture->readFloat();
    }
};

TEST_F(SamplerStateListTest, OutsideTheEdgesEachEntryAddressesAsDescribed)
{
    const std::vector<float> transparent = {0, 0, 0, 0}, red = {1, 0, 0, 1}, green = {0, 1, 0, 1};
    // One entry sampled at one u. The helper keeps v at 0.5, the centre of the only row, so
    // vertical addressing has no influence on these results.
    struct Case {
        std::size_t entry;
        float u;
        std::vector<float> expected;
    };
    // Texel centres lie at u = 0.25 (red) and 0.75 (green); u = -0.25 is
    // half a texel left of the left edge, u = -0.5 a whole texel.
    const std::vector<Case> cases = {
        {0, -0.5f, transparent},  // linear, border
        {1, -0.5f, red},          // linear, clamp: the edge texel
        {2, -0.25f, green},       // linear, wrap: the texel of the opposite edge
        {3, -0.25f, red},         // linear, mirror
        {4, -0.25f, red},         // mirror in u
        {5, -0.25f, transparent}, // point, border
        {6, -0.25f, red},         // point, clamp
        {6, 1.5f, green},
        {0, 0.25f, red}, // inside: the texel itself
        {1, 0.5f, {0.5f, 0.5f, 0, 1}},
    };
    // The case at u = 0.5 lies midway between the two texel centres, so linear filtering gives
    // half red and half green, with alpha still 1.
    for (const auto& test : cases) {
        SCOPED_TRACE("sampler entry " + std::to_string(test.entry) + " at u " + std::to_string(test.u));
        expectHalfNear(sampleAt(test.entry, test.u), test.expected);
    }
}

TEST_F(SamplerStateListTest, EntryFourBordersVertically)
{
    auto& table = resources().shaderList;
    // A single opaque white texel: any addressing that leads back into the texture gives ones, and
    // only the border gives zeros.
    auto texture = makeBuffer(1, 1, {1, 1, 1, 1});
    Media::ResourceBuffer target(1, 1);
    Media::Direct3DService& service = direct3D();
    service.setRenderTargetResource(target);
    service.context->setTexture(0, texture->createShaderResourceView());
    service.bindPixelSampler0(resources().samplerStateList[4].createResource());
    service.bindRasterizerState(resources().rasterizerStateList[0].createResource());
    service.bindBlendState(resources().blendStateList[4].createResource());
    service.bindVertexShader(&table.positionUvVertexShader);
    service.bindPixelShader(&table.sampleShader);
    // u = 0.5 is the horizontal centre, while v = -1 lies a full texel height above the texture,
    // far enough that linear filtering takes in no part of it.
    const Media::XYZ_UV vertices[3] = {
        {-1, 1, 0, 0.5f, -1, 1, 0}, {3, 1, 0, 0.5f, -1, 1, 0}, {-1, -3, 0, 0.5f, -1, 1, 0}};
    service.drawTriangle(vertices);
    service.context->setTexture(0, nullptr);
    service.context->setRenderTarget(nullptr);
    // Clamping, wrapping or mirroring in v would all have found the white texel, so four zeros can
    // only come from the border.
    expectHalfNear(target.texture->readFloat(), {0, 0, 0, 0});
}

// ---- rasterizer states ---------------------------------------------------------

class RasterizerStateListTest : public TestSupport::GpuTest {
protected:
    // Draws one white triangle over a cleared 8 × 8 target; true per pixel
    // (row 0 first) where it drew.
    std::vector<bool> drawn(std::size_t entry, const Media::XYZ_UV (&vertices)[3])
    {
        auto& table = resources().shaderList;
        Media::ResourceBuffer target(8, 8);
        const float clear[4] = {0, 0, 0, 0};
        // Untouched pixels must have alpha 0, because the scan below takes alpha 1 as the sign
        // that the triangle was drawn there.
        target.clearColor(clear);
        Media::Direct3DService& service = direct3D();
        service.setRenderTargetResource(target);
        service.bindRasterizerState(resources().rasterizerStateList[entry].createResource());
        service.bindBlendState(resources().blendStateList[4].createResource());
        service.bindVertexShader(&table.positionUvVertexShader);
        service.bindPixelShader(&table.fillWhiteShader);
        service.drawTriangle(vertices);
        service.context->setRenderTarget(nullptr);
        std::vector<bool> white;
        auto texels = target.texture->readFloat();
        // Four floats per pixel, alpha last. The result therefore has 64 flags, with pixel (x, y)
        // at index y × 8 + x.
        for (std::size_t i = 0; i < texels.size(); i += 4)
            white.push_back(texels[i + 3] == 1.0f);
        return white;
    }
    // Enough for the winding tests, where the triangle covers either all 64 pixels or none.
    int drawnPixels(std::size_t entry, const Media::XYZ_UV (&vertices)[3])
    {
        auto pixels = drawn(entry, vertices);
        return static_cast<int>(std::count(pixels.begin(), pixels.end(), true));
    }

    // Both triangles cover the whole target: top-left, top-right, bottom-left
    // runs clockwise on the target (row 0 at the top); the other order
    // counter-clockwise.
    const Media::XYZ_UV clockwise[3] = {{-1, 1, 0, 0, 0, 1, 0}, {5, 1, 0, 0, 0, 1, 0}, {-1, -5, 0, 0, 0, 1, 0}};
    // The same corners with the last two swapped, so the winding is all that differs. The long
    // edge runs well outside the target, which keeps edge rules out of the count.
    const Media::XYZ_UV counterClockwise[3] = {{-1, 1, 0, 0, 0, 1, 0}, {-1, -5, 0, 0, 0, 1, 0}, {5, 1, 0, 0, 0, 1, 0}};
};

TEST_F(RasterizerStateListTest, EntryOneDropsTrianglesRunningCounterClockwiseOnScreen)
{
    // 64 is the full 8 × 8 target. This check comes with the next one: it shows that the triangle
    // is drawn at all, so the 0 is due to the winding.
    EXPECT_EQ(drawnPixels(1, clockwise), 64);
    EXPECT_EQ(drawnPixels(1, counterClockwise), 0);
}

TEST_F(RasterizerStateListTest, EntryZeroDrawsBothWindings)
{
    EXPECT_EQ(drawnPixels(0, clockwise), 64);
    EXPECT_EQ(drawnPixels(0, counterClockwise), 64);
}

TEST_F(RasterizerStateListTest, EntryTwoDrawsOnlyTheEdges)
{
    // A triangle well inside the target, corners on the pixel centres (1, 1),
    // (6, 1) and (1, 6): pixel (3, 3) lies two pixels from every edge.
    const Media::XYZ_UV inner[3] = {
        {-0.625f, 0.625f, 0, 0, 0, 1, 0}, {0.625f, 0.625f, 0, 0, 0, 1, 0}, {-0.625f, -0.625f, 0, 0, 0, 1, 0}};
    // Pixel (3, 3) has index 27 and the corner (1, 1) index 9. The centre of column 1 lies at 1.5
    // / 8 × 2 - 1 = -0.625 in clip space, which is where the corner coordinates above come from.
    const std::size_t interior = 3 * 8 + 3;
    const std::size_t corner = 1 * 8 + 1;
    auto solid = drawn(0, inner);
    auto wireframe = drawn(2, inner);
    // The solid drawing proves that the triangle covers this pixel. Without it, an empty interior
    // in the wireframe could also mean a misplaced triangle.
    EXPECT_TRUE(solid[interior]);
    EXPECT_FALSE(wireframe[interior]);
    // Two edges meet at this pixel, so it has to be drawn. This rules out that the wireframe
    // interior is empty because nothing was drawn.
    EXPECT_TRUE(wireframe[corner]);
}

} // namespace
