// The drawing context: state kept between calls, objects unbound when they
// go, and the texture formats' CPU layouts.

#include "platform/GpuBuffer.h"
#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"
#include "platform/GpuFramebuffer.h"
#include "platform/GpuProgram.h"
#include "platform/GpuSampler.h"
#include "platform/GpuTexture.h"
#include "platform/HlslCompiler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace Platform;
using testing::ElementsAre;
using testing::ElementsAreArray;

constexpr const char* positionVertexGlsl = R"glsl(#version 450
layout(location = 0) in vec4 position;
void main() { gl_Position = position; }
)glsl";

constexpr const char* colourGlsl = R"glsl(#version 450
uniform vec4 hlsl_cb0[1];
layout(location = 0) out vec4 result;
void main() { result = hlsl_cb0[0]; }
)glsl";

// The full-target quad as a strip of three-float positions.
constexpr float quad[4][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
constexpr GpuVertexElement positionLayout[] = {{0, 3, 0}};

class GpuContextTest : public testing::Test {
protected:
    static GpuDevice& device()
    {
        static GpuDevice instance;
        return instance;
    }
    GpuContextTest() : lock_(device()), context_(device()), quad_(device(), quad, sizeof quad)
    {
        vertex_ = GpuProgram::separable(device(), GpuShaderStage::Vertex, positionVertexGlsl);
        context_.setVertexProgram(vertex_.get(), positionLayout);
        context_.setVertexBuffer(&quad_, 12);
        // The strip's first triangle runs counter-clockwise on the target,
        // which the default state would cull.
        GpuRasterizerState noCulling;
        noCulling.cull = GpuCullMode::None;
        context_.setRasterizerState(&noCulling);
    }

    // A pixel program filling the target with the colour.
    std::unique_ptr<GpuProgram> colourProgram(std::vector<float> colour)
    {
        auto program = GpuProgram::separable(device(), GpuShaderStage::Pixel, colourGlsl);
        program->setConstants(0, colour.data(), colour.size() * sizeof(float));
        return program;
    }

    GpuDevice::Lock lock_;
    GpuContext context_;
    GpuBuffer quad_;
    std::unique_ptr<GpuProgram> vertex_;
};

TEST_F(GpuContextTest, StateStaysBoundAcrossDraws)
{
    auto red = colourProgram({1, 0, 0, 1});
    GpuTexture first(device(), 1, 1, GpuFormat::Rgba16F);
    GpuTexture second(device(), 1, 1, GpuFormat::Rgba16F);
    GpuFramebuffer firstTarget(first), secondTarget(second);
    context_.setPixelProgram(red.get());
    context_.setRenderTarget(&firstTarget);
    context_.draw(GpuTopology::TriangleStrip, 4);
    // Only the target changes: program, blend and rasterizer stay.
    context_.setRenderTarget(&secondTarget);
    context_.draw(GpuTopology::TriangleStrip, 4);
    context_.setRenderTarget(nullptr);
    EXPECT_THAT(first.readFloat(), ElementsAre(1, 0, 0, 1));
    EXPECT_THAT(second.readFloat(), ElementsAre(1, 0, 0, 1));
    EXPECT_EQ(context_.stateChanges().draws, 2u);
}

TEST_F(GpuContextTest, ObjectsGoingAwayAreUnboundFromTheContext)
{
    GpuTexture target(device(), 1, 1, GpuFormat::Rgba16F);
    auto framebuffer = std::make_unique<GpuFramebuffer>(target);
    auto red = colourProgram({1, 0, 0, 1});
    auto sampler = std::make_unique<GpuSampler>(device());
    auto texture = std::make_unique<GpuTexture>(device(), 1, 1, GpuFormat::Rgba16F);
    context_.setPixelProgram(red.get());
    context_.setRenderTarget(framebuffer.get());
    context_.setSampler(0, sampler.get());
    context_.setTexture(0, texture.get());
    context_.setImage(1, texture.get());
    red.reset();
    sampler.reset();
    texture.reset();
    // A draw now has no pixel program and reads none of the objects gone
    // (a sanitizer build catches a read of freed memory here).
    EXPECT_NO_THROW(context_.draw(GpuTopology::TriangleStrip, 4));
    framebuffer.reset();

    // New objects (maybe at the same addresses) bind and draw normally.
    auto green = colourProgram({0, 1, 0, 1});
    GpuFramebuffer again(target);
    context_.setPixelProgram(green.get());
    context_.setRenderTarget(&again);
    EXPECT_NO_THROW(context_.draw(GpuTopology::TriangleStrip, 4));
    context_.setRenderTarget(nullptr);
    EXPECT_THAT(target.readFloat(), ElementsAre(0, 1, 0, 1));
}

// A pass whose shader reads one texture both through a sampler and by Load
// needs a second unit for it. Registers 1 and 2, left bound by an earlier
// pass, must still hold their own textures for the next pass that reads them.
TEST_F(GpuContextTest, ASecondReadingOfATextureLeavesOtherRegistersBound)
{
    struct Case {
        const char* name;
        const char* hlsl;
        std::vector<float> expected; // of the pass itself
    };
    const std::vector<Case> cases = {
        {"t0 sampled and loaded",
         R"hlsl(
Texture2D first : register(t0);
SamplerState pointSampler : register(s0);
float4 main(float4 position : SV_Position) : SV_Target
{
    return float4(first.Sample(pointSampler, float2(0.5, 0.5)).r, first.Load(int3(0, 0, 0)).r, 0, 1);
}
)hlsl",
         {0.25f, 0.25f, 0, 1}},
        {"t0 and t1 sampled and loaded",
         R"hlsl(
Texture2D first : register(t0);
Texture2D second : register(t1);
SamplerState pointSampler : register(s0);
float4 main(float4 position : SV_Position) : SV_Target
{
    float2 uv = float2(0.5, 0.5);
    return float4(first.Sample(pointSampler, uv).r, first.Load(int3(0, 0, 0)).r,
                  second.Sample(pointSampler, uv).r, second.Load(int3(0, 0, 0)).r);
}
)hlsl",
         {0.25f, 0.25f, 0.5f, 0.5f}},
    };
    // The later pass reads registers 1 and 2 only.
    const auto later = HlslCompiler::compile(R"hlsl(
Texture2D second : register(t1);
Texture2D third : register(t2);
float4 main(float4 position : SV_Position) : SV_Target
{
    return float4(second.Load(int3(0, 0, 0)).r, third.Load(int3(0, 0, 0)).r, 0, 1);
}
)hlsl",
                                             "main", GpuShaderStage::Pixel);
    ASSERT_TRUE(later.succeeded) << later.messages;
    auto laterProgram = GpuProgram::separable(device(), GpuShaderStage::Pixel, later.glsl);

    GpuTexture first(device(), 1, 1, GpuFormat::Rgba16F);
    GpuTexture second(device(), 1, 1, GpuFormat::Rgba16F);
    GpuTexture third(device(), 1, 1, GpuFormat::Rgba16F);
    first.clear(0.25f, 0, 0, 1);
    second.clear(0.5f, 0, 0, 1);
    third.clear(0.75f, 0, 0, 1);
    GpuSampler pointSampler(device(), {GpuFilter::Point});
    GpuTexture passTexture(device(), 1, 1, GpuFormat::Rgba16F);
    GpuTexture laterTexture(device(), 1, 1, GpuFormat::Rgba16F);
    GpuFramebuffer passTarget(passTexture), laterTarget(laterTexture);

    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto compiled = HlslCompiler::compile(test.hlsl, "main", GpuShaderStage::Pixel);
        ASSERT_TRUE(compiled.succeeded) << compiled.messages;
        for (const auto& binding : compiled.bindings) {
            if (binding.kind == HlslResourceBinding::Kind::Texture && binding.glBinding != binding.hlslRegister) {
                EXPECT_GE(binding.glBinding, textureRegisterCount) << binding.glslName;
            }
        }
        auto program = GpuProgram::separable(device(), GpuShaderStage::Pixel, compiled.glsl);

        // Registers 1 and 2 stay bound from an earlier pass.
        context_.setTexture(1, &second);
        context_.setTexture(2, &third);
        context_.setTexture(0, &first);
        context_.setSampler(0, &pointSampler);
        context_.setPixelProgram(program.get());
        context_.setRenderTarget(&passTarget);
        context_.draw(GpuTopology::TriangleStrip, 4);
        EXPECT_THAT(passTexture.readFloat(), ElementsAreArray(test.expected));

        context_.setPixelProgram(laterProgram.get());
        context_.setRenderTarget(&laterTarget);
        context_.draw(GpuTopology::TriangleStrip, 4);
        context_.setRenderTarget(nullptr);
        EXPECT_THAT(laterTexture.readFloat(), ElementsAre(0.5f, 0.75f, 0, 1));
    }
}

TEST_F(GpuContextTest, AScissorRectangleKeepsDrawsInsideItAndCountsOnlyItsTexels)
{
    // A 4 x 3 target filled red, then green through the rectangle of
    // columns 1-2, row 1 (row 0 the top row), then blue again without it.
    auto red = colourProgram({1, 0, 0, 1});
    auto green = colourProgram({0, 1, 0, 1});
    GpuTexture target(device(), 4, 3, GpuFormat::Rgba16F);
    GpuFramebuffer framebuffer(target);
    context_.setRenderTarget(&framebuffer);
    context_.setPixelProgram(red.get());
    context_.draw(GpuTopology::TriangleStrip, 4);

    GpuDevice::resetCounters();
    const GpuRect rect{1, 1, 2, 1};
    context_.setScissorRect(&rect);
    context_.setPixelProgram(green.get());
    context_.draw(GpuTopology::TriangleStrip, 4);
    EXPECT_EQ(GpuDevice::getCounters().passTexels, 2u);
    // A rectangle reaching past the target counts only its part inside.
    const GpuRect past{3, 2, 5, 5};
    context_.setScissorRect(&past);
    context_.draw(GpuTopology::TriangleStrip, 4);
    EXPECT_EQ(GpuDevice::getCounters().passTexels, 3u);
    context_.setScissorRect(nullptr);
    // Without the rectangle a draw reaches the whole of another target.
    GpuTexture whole(device(), 4, 3, GpuFormat::Rgba16F);
    GpuFramebuffer wholeTarget(whole);
    context_.setRenderTarget(&wholeTarget);
    context_.draw(GpuTopology::TriangleStrip, 4);
    EXPECT_EQ(GpuDevice::getCounters().passTexels, 15u);
    context_.setRenderTarget(nullptr);
    std::vector<float> allGreen;
    for (int texel = 0; texel < 12; ++texel)
        allGreen.insert(allGreen.end(), {0, 1, 0, 1});
    EXPECT_THAT(whole.readFloat(), ElementsAreArray(allGreen));

    std::vector<float> expected;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) {
            const bool inside = (row == 1 && (column == 1 || column == 2)) || (row == 2 && column == 3);
            expected.insert(expected.end(), {inside ? 0.0f : 1.0f, inside ? 1.0f : 0.0f, 0, 1});
        }
    EXPECT_THAT(target.readFloat(), ElementsAreArray(expected));

    // Clears and copies count their texels apart from the passes.
    GpuTexture other(device(), 4, 3, GpuFormat::Rgba16F);
    GpuDevice::resetCounters();
    other.clear(0, 0, 0, 0);
    other.copyFrom(target, 0, 0, 2, 2, 1, 1);
    const GpuCounters counters = GpuDevice::getCounters();
    EXPECT_EQ(counters.passTexels, 0u);
    EXPECT_EQ(counters.fillTexels, 12u + 4u);
}

// A texture is cleared whole and in every channel while the context's
// drawing has a scissor and writes alpha only (a mask target), and the
// drawing goes on with both as they were.
TEST_F(GpuContextTest, AClearIgnoresAndKeepsTheDrawingsScissorAndMask)
{
    GpuTexture mask(device(), 2, 1, GpuFormat::Alpha8);
    GpuFramebuffer maskTarget(mask);
    const GpuRect second{1, 0, 1, 1};
    context_.setScissorRect(&second);
    auto half = colourProgram({0, 0, 0, 0.5f});
    context_.setPixelProgram(half.get());
    context_.setRenderTarget(&maskTarget);

    GpuTexture cleared(device(), 3, 2, GpuFormat::Rgba16F);
    cleared.clear(0.25f, 0.5f, 0.75f, 1);
    context_.draw(GpuTopology::TriangleStrip, 4);
    EXPECT_THAT(mask.readFloat(), ElementsAre(0, 0, 0, 0, 0, 0, 0, testing::FloatNear(0.5f, 0.003f)));
    mask.clear(0, 0, 0, 1);
    std::vector<float> everyTexel;
    for (int i = 0; i < 6; ++i)
        everyTexel.insert(everyTexel.end(), {0.25f, 0.5f, 0.75f, 1});
    EXPECT_THAT(cleared.readFloat(), ElementsAreArray(everyTexel));
    EXPECT_THAT(mask.readFloat(), ElementsAre(0, 0, 0, 1, 0, 0, 0, 1));
    // Still scissored to the second texel, still alpha only.
    auto quarter = colourProgram({1, 1, 1, 0.25f});
    context_.setPixelProgram(quarter.get());
    context_.draw(GpuTopology::TriangleStrip, 4);
    context_.setRenderTarget(nullptr);
    EXPECT_THAT(mask.readFloat(), ElementsAre(0, 0, 0, 1, 0, 0, 0, testing::FloatNear(0.25f, 0.003f)));
}

// A texture counts as all 0 only while nothing can have written it since it
// was made zeroed or cleared to 0.
TEST_F(GpuContextTest, ATextureIsKnownZeroUntilSomethingWritesIt)
{
    auto red = colourProgram({1, 0, 0, 1});
    GpuTexture source(device(), 2, 2, GpuFormat::Rgba16F);
    struct Step {
        const char* what;
        std::function<void(GpuTexture&)> act;
        bool zero;
    };
    const std::vector<Step> steps = {
        {"made zeroed", [](GpuTexture&) {}, true},
        {"cleared to a colour", [](GpuTexture& t) { t.clear(0, 0, 0, 0.5f); }, false},
        {"cleared to 0", [](GpuTexture& t) { t.clear(0, 0, 0, 0); }, true},
        {"uploaded to",
         [](GpuTexture& t) {
             const std::vector<float> zeros(16, 0.0f);
             t.upload(zeros.data(), GpuPixelLayout::Float);
         },
         false},
        {"cleared again", [](GpuTexture& t) { t.clear(0, 0, 0, 0); }, true},
        {"copied into", [&](GpuTexture& t) { t.copyFrom(source, 0, 0, 1, 1, 1, 1); }, false},
        {"cleared once more", [](GpuTexture& t) { t.clear(0, 0, 0, 0); }, true},
        {"drawn into",
         [&](GpuTexture& t) {
             GpuFramebuffer target(t);
             context_.setPixelProgram(red.get());
             context_.setRenderTarget(&target);
             context_.draw(GpuTopology::TriangleStrip, 4);
             context_.setRenderTarget(nullptr);
         },
         false},
        {"and cleared", [](GpuTexture& t) { t.clear(0, 0, 0, 0); }, true},
        {"bound as an image of a draw",
         [&](GpuTexture& t) {
             GpuTexture other(device(), 2, 2, GpuFormat::Rgba16F);
             GpuFramebuffer target(other);
             context_.setRenderTarget(&target);
             context_.setImage(1, &t);
             context_.draw(GpuTopology::TriangleStrip, 4);
             context_.setImage(1, nullptr);
             context_.setRenderTarget(nullptr);
         },
         false},
        {"cleared and read as a copy's source",
         [&](GpuTexture& t) {
             t.clear(0, 0, 0, 0);
             source.copyFrom(t, 0, 0, 2, 2, 0, 0);
         },
         true},
    };
    GpuTexture texture(device(), 2, 2, GpuFormat::Rgba16F);
    for (const Step& step : steps) {
        step.act(texture);
        EXPECT_EQ(texture.isKnownZero(), step.zero) << step.what;
    }
    // Storage its maker overwrites is not cleared, so nothing is known of it.
    GpuTexture overwritten(device(), 2, 2, GpuFormat::Rgba16F, GpuInitialContents::Undefined);
    EXPECT_FALSE(overwritten.isKnownZero());
    // A mask stores alpha alone, R32F red alone.
    GpuTexture mask(device(), 2, 2, GpuFormat::Alpha8);
    mask.clear(1, 1, 1, 0);
    EXPECT_TRUE(mask.isKnownZero());
    GpuTexture depth(device(), 2, 2, GpuFormat::R32F);
    depth.clear(0, 1, 1, 1);
    EXPECT_TRUE(depth.isKnownZero());
}

// A clear left for the texture's first use is carried out before anything
// reads or draws the texture, also through a target or texture bound before
// the clear was asked for; a copy or upload over every texel drops it.
TEST_F(GpuContextTest, AClearLeftForFirstUseIsFilledBeforeAnyUseAndDroppedByAWholeCopy)
{
    auto red = colourProgram({1, 0, 0, 1});
    GpuTexture green(device(), 2, 2, GpuFormat::Rgba16F);
    green.clear(0, 1, 0, 1);
    const std::vector<float> g = {0, 1, 0, 1};
    const std::vector<float> r = {1, 0, 0, 1};
    const std::vector<float> o = {0, 0, 0, 0};
    auto texels = [](std::initializer_list<std::vector<float>> four) {
        std::vector<float> all;
        for (const auto& texel : four)
            all.insert(all.end(), texel.begin(), texel.end());
        return all;
    };
    struct Case {
        const char* what;
        // Runs before the clear is asked for (a binding made earlier).
        std::function<void(GpuTexture&)> before;
        std::function<void(GpuTexture&)> act;
        std::vector<float> expected;
        // Texels filled by the act: the pending clear's 4 where it ran.
        std::uint64_t fillTexels;
    };
    std::unique_ptr<GpuFramebuffer> target;
    GpuTexture scratch(device(), 2, 2, GpuFormat::Rgba16F);
    const std::vector<Case> cases = {
        {"read", {}, [](GpuTexture&) {}, texels({o, o, o, o}), 0},
        {"copied over whole", {}, [&](GpuTexture& t) { t.copyFrom(green, 0, 0, 2, 2, 0, 0); }, texels({g, g, g, g}), 4},
        {"copied over part", {}, [&](GpuTexture& t) { t.copyFrom(green, 0, 0, 1, 1, 1, 1); }, texels({o, o, o, g}),
         4 + 1},
        {"uploaded whole",
         {},
         [&](GpuTexture& t) {
             const std::vector<float> all = texels({g, r, g, r});
             t.upload(all.data(), GpuPixelLayout::Float);
         },
         texels({g, r, g, r}), 0},
        {"uploaded in part", {}, [&](GpuTexture& t) { t.upload(0, 0, 1, 1, g.data(), GpuPixelLayout::Float); },
         texels({g, o, o, o}), 4},
        {"drawn into part through a target bound before",
         [&](GpuTexture& t) {
             target = std::make_unique<GpuFramebuffer>(t);
             context_.setRenderTarget(target.get());
         },
         [&](GpuTexture&) {
             const GpuRect one{1, 0, 1, 1};
             context_.setPixelProgram(red.get());
             context_.setScissorRect(&one);
             context_.draw(GpuTopology::TriangleStrip, 4);
             context_.setScissorRect(nullptr);
             context_.setRenderTarget(nullptr);
             target.reset();
         },
         texels({o, r, o, o}), 4},
        {"read as a copy's source",
         {},
         [&](GpuTexture& t) {
             scratch.clear(1, 1, 1, 1);
             scratch.copyFrom(t, 0, 0, 2, 2, 0, 0);
             t.copyFrom(scratch, 0, 0, 2, 2, 0, 0);
         },
         texels({o, o, o, o}), 4 + 4 + 4 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GpuTexture texture(device(), 2, 2, GpuFormat::Rgba16F);
        texture.clear(0.5f, 0.25f, 0.75f, 1);
        if (c.before)
            c.before(texture);
        texture.clearWhenUsed();
        EXPECT_TRUE(texture.isKnownZero());
        GpuDevice::resetCounters();
        c.act(texture);
        EXPECT_EQ(GpuDevice::getCounters().fillTexels, c.fillTexels);
        EXPECT_EQ(texture.readFloat(), c.expected);
    }
}

// A texture that owes its texels to a keeper (the storage handed to another
// buffer) copies them into the keeper only when it must: when the keeper is
// used, or before the texture itself is written or goes. A keeper that goes,
// or is overwritten whole, first is never copied into.
TEST_F(GpuContextTest, TexelsOwedToAKeeperAreCopiedOnlyWhenNeeded)
{
    auto red = colourProgram({1, 0, 0, 1});
    const std::vector<float> g = {0, 1, 0, 1};
    const std::vector<float> r = {1, 0, 0, 1};
    const std::vector<float> b = {0, 0, 1, 1};
    const std::vector<float> o = {0, 0, 0, 0};
    auto four = [](const std::vector<float>& texel) {
        std::vector<float> all;
        for (int i = 0; i < 4; ++i)
            all.insert(all.end(), texel.begin(), texel.end());
        return all;
    };
    GpuTexture blue(device(), 2, 2, GpuFormat::Rgba16F);
    blue.clear(0, 0, 1, 1);
    struct Case {
        const char* what;
        // Acts on the texture that owes (holding green) and its keeper.
        std::function<void(std::unique_ptr<GpuTexture>&, std::unique_ptr<GpuTexture>&)> act;
        std::vector<float> keeper;
        std::vector<float> owing; // empty: the owing texture is gone
        std::uint64_t copies;     // texture copies the act made
    };
    const std::vector<Case> cases = {
        {"keeper read", [](auto&, auto&) {}, four(g), four(g), 1},
        {"owing texture cleared", [](auto& t, auto&) { t->clear(1, 0, 0, 1); }, four(g), four(r), 1},
        {"owing texture cleared when used", [](auto& t, auto&) { t->clearWhenUsed(); }, four(g), four(o), 1},
        {"owing texture uploaded to in part",
         [&](auto& t, auto&) { t->upload(0, 0, 1, 1, r.data(), GpuPixelLayout::Float); }, four(g),
         std::vector<float>{1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, 1},
        {"owing texture copied into", [&](auto& t, auto&) { t->copyFrom(blue, 0, 0, 2, 2, 0, 0); }, four(g), four(b),
         2},
        {"owing texture drawn into",
         [&](auto& t, auto&) {
             GpuFramebuffer target(*t);
             context_.setPixelProgram(red.get());
             context_.setRenderTarget(&target);
             context_.draw(GpuTopology::TriangleStrip, 4);
             context_.setRenderTarget(nullptr);
         },
         four(g), four(r), 1},
        {"owing texture deleted", [](auto& t, auto&) { t.reset(); }, four(g), {}, 1},
        {"keeper copied over whole", [&](auto&, auto& k) { k->copyFrom(blue, 0, 0, 2, 2, 0, 0); }, four(b), four(g), 1},
        {"keeper copied over in part", [&](auto&, auto& k) { k->copyFrom(blue, 0, 0, 1, 1, 1, 1); },
         std::vector<float>{0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1}, four(g), 2},
        {"keeper deleted, then the owing texture cleared",
         [](auto& t, auto& k) {
             k.reset();
             t->clear(1, 0, 0, 1);
         },
         {},
         four(r),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto owing = std::make_unique<GpuTexture>(device(), 2, 2, GpuFormat::Rgba16F);
        owing->clear(0, 1, 0, 1);
        auto keeper = std::make_unique<GpuTexture>(device(), 2, 2, GpuFormat::Rgba16F);
        keeper->clear(1, 1, 1, 1);
        keeper->clearWhenUsed();
        owing->copyToWhenNeeded(*keeper);
        EXPECT_FALSE(keeper->isKnownZero());
        GpuDevice::resetCounters();
        c.act(owing, keeper);
        if (keeper) {
            EXPECT_EQ(keeper->readFloat(), c.keeper);
        }
        if (owing) {
            EXPECT_EQ(owing->readFloat(), c.owing);
        }
        EXPECT_EQ(GpuDevice::getCounters().copies, c.copies);
    }

    // Only a texture of the same storage and size can keep the texels.
    GpuTexture texture(device(), 2, 2, GpuFormat::Rgba16F);
    GpuTexture wider(device(), 3, 2, GpuFormat::Rgba16F);
    GpuTexture eightBit(device(), 2, 2, GpuFormat::Rgba8);
    EXPECT_THROW(texture.copyToWhenNeeded(wider), std::invalid_argument);
    EXPECT_THROW(texture.copyToWhenNeeded(eightBit), std::invalid_argument);
    EXPECT_THROW(texture.copyToWhenNeeded(texture), std::invalid_argument);
}

TEST_F(GpuContextTest, ProgramsOfAnotherKindAreRefused)
{
    GpuProgram linked(device(), GpuProgram::fullTargetQuadVertexGlsl(), colourGlsl);
    EXPECT_THROW(context_.setPixelProgram(&linked), std::invalid_argument);
    auto pixel = colourProgram({0, 0, 0, 0});
    EXPECT_THROW(context_.setVertexProgram(pixel.get(), positionLayout), std::invalid_argument);
    EXPECT_THROW(pixel->draw(*std::make_unique<GpuTexture>(device(), 1, 1, GpuFormat::Rgba16F)), std::logic_error);
}

TEST(GpuTextureFormats, EachFormatHandsItsBytesOverInItsOwnLayout)
{
    static GpuDevice device;
    struct Case {
        const char* name;
        GpuFormat format;
        std::vector<std::uint8_t> bytes; // two texels
        std::vector<float> stored;       // RGBA of the storage
    };
    const std::vector<Case> cases = {
        {"rgba8", GpuFormat::Rgba8, {255, 0, 51, 255, 0, 102, 0, 0}, {1, 0, 0.2f, 1, 0, 0.4f, 0, 0}},
        {"bgra8", GpuFormat::Bgra8, {255, 0, 51, 255, 0, 102, 0, 0}, {0.2f, 0, 1, 1, 0, 0.4f, 0, 0}},
        {"alpha8", GpuFormat::Alpha8, {51, 255}, {0, 0, 0, 0.2f, 0, 0, 0, 1}},
        {"yuy2",
         GpuFormat::Yuy2,
         {16, 128, 32, 64},
         {128 / 255.f, 16 / 255.f, 64 / 255.f, 1, 128 / 255.f, 32 / 255.f, 64 / 255.f, 1}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        GpuTexture texture(device, 2, 1, test.format);
        texture.upload(test.bytes.data());
        auto stored = texture.readFloat();
        ASSERT_EQ(stored.size(), test.stored.size());
        for (std::size_t i = 0; i < stored.size(); ++i)
            EXPECT_NEAR(stored[i], test.stored[i], 0.5 / 255) << i;
        EXPECT_EQ(texture.readBytes(), test.bytes);
    }
}

TEST(GpuTextureFormats, CopiesOutsideEitherTextureAreRefused)
{
    static GpuDevice device;
    GpuTexture source(device, 4, 4, GpuFormat::Rgba16F);
    GpuTexture target(device, 2, 2, GpuFormat::Rgba16F);
    EXPECT_THROW(target.copyFrom(source, 3, 0, 2, 2, 0, 0), std::out_of_range);
    EXPECT_THROW(target.copyFrom(source, 0, 0, 2, 2, 1, 0), std::out_of_range);
    EXPECT_THROW(target.copyFrom(source, -1, 0, 1, 1, 0, 0), std::out_of_range);
    EXPECT_NO_THROW(target.copyFrom(source, 2, 2, 2, 2, 0, 0));
    GpuTexture other(device, 2, 2, GpuFormat::R32F);
    EXPECT_THROW(other.copyFrom(source, 0, 0, 1, 1, 0, 0), std::invalid_argument);
}

} // namespace
