// The blend modes against a numpy transcription of the blend-mode table, run
// at test time, through both shader families that apply them: the image
// passes (blendModeShader, blendModeOffsetShader) and the textured object
// shader drawing a vertex list. Where the
// table divides by an alpha of 0 (modes 20 to 23), the transcription takes
// the quotient as 0, as the shaders do.

#include "media/PixelShader.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/VertexList.h"
#include "platform/GpuContext.h"
#include "platform/GpuFramebuffer.h"
#include "shader/ShaderList.h"

#include "shader/ImagePassTestSupport.h"
#include "support/GpuServices.h"
#include "support/PythonOracle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using TestSupport::sharedConstants;

// Input: the texel count n, n source and n destination texels (RGBA,
// premultiplied), then any number of cases "mode alpha shift" (the source
// read shift texels to the right, transparent beyond the row). Output per
// case: one line per texel, RGBA or "x x x x" where the source texel is
// discarded, and a line "--" after the case.
constexpr const char* blendModeOracle = R"python(
import sys
import numpy as np
data = sys.stdin.read().split()
n = int(data[0])
values = np.array([float(v) for v in data[1:1 + 8 * n]], dtype=np.float64)
sources = values[:4 * n].reshape(n, 4)
d = values[4 * n:].reshape(n, 4)
rest = data[1 + 8 * n:]

def luma(c): return 0.299 * c[:, 0] + 0.587 * c[:, 1] + 0.114 * c[:, 2]
def cb(c): return -0.169 * c[:, 0] - 0.331 * c[:, 1] + 0.5 * c[:, 2]
def cr(c): return 0.5 * c[:, 0] - 0.419 * c[:, 1] - 0.081 * c[:, 2]
def recombine(y, b, r): return np.stack([y + 1.402 * r, y - 0.344 * b - 0.714 * r, y + 1.772 * b], axis=1)
def over_alpha(t, a):
    # t / a per row, 0 where a is 0
    safe = np.where(a == 0, 1.0, a)
    return np.where(a == 0, 0.0, t / safe)

lines = []
for c in range(0, len(rest), 3):
    mode, alpha, shift = int(rest[c]), float(rest[c + 1]), int(rest[c + 2])
    s = np.zeros((n, 4))
    s[:n - shift] = sources[shift:]
    S, Sa = s[:, :3], s[:, 3:4]
    D, Da = d[:, :3], d[:, 3:4]
    if 1 <= mode <= 12:
        if mode == 1: rgb = D * Sa + S
        elif mode == 2: rgb = D * Sa - S
        elif mode == 3: rgb = D * S
        elif mode == 4: rgb = S + D * (Sa - S)
        elif mode == 5: rgb = np.where(D < 0.5, 2 * D * S, 2 * (S + D * (Sa - S)) - Sa)
        elif mode == 6: rgb = np.maximum(S, Sa * D)
        elif mode == 7: rgb = np.minimum(S, Sa * D)
        elif mode == 8: rgb = recombine(luma(S), cb(Sa * D), cr(Sa * D))
        elif mode == 9: rgb = recombine(luma(Sa * D), cb(S), cr(S))
        elif mode == 10: rgb = np.clip(D * Sa + S - Sa, 0, Sa)
        elif mode == 11: rgb = np.clip(D * Sa + 2 * S - Sa, 0, Sa)
        elif mode == 12: rgb = np.abs(D * Sa - S)
        out = np.concatenate([rgb, Sa], axis=1) * alpha
    elif mode == 20:
        t = s * alpha + d
        out = over_alpha(t, t[:, 3:4]) * np.minimum(Sa * alpha + Da, 1)
    elif mode == 21:
        t = s * alpha + d * (1 - Sa * alpha)
        out = over_alpha(t, t[:, 3:4]) * np.minimum(Sa * alpha + Da, 1)
    elif mode == 22:
        t = s * alpha + d
        out = over_alpha(t, t[:, 3:4]) * np.maximum(Da, Sa * alpha)
    elif mode == 23:
        out = over_alpha(d, Da) * np.maximum(Da - Sa * alpha, 0)
    else:
        out = s * alpha
    for i in range(n):
        if s[i, 3] < 0.001:
            lines.append("x x x x")
        else:
            lines.append(" ".join(repr(float(v)) for v in out[i]))
    lines.append("--")
print("\n".join(lines))
)python";

constexpr float sentinel = -7;

class BlendModeShaderTest : public TestSupport::ImagePassTest {
protected:
    // Premultiplied source and destination texels: scattered colours (a fixed
    // linear congruential sequence) and the cases that matter: transparent
    // and nearly transparent sources (discarded), transparent destinations
    // (divisions by 0 in 20 to 23), opaque ones, channels on both sides of 0.5.
    static void SetUpTestSuite()
    {
        TestSupport::ImagePassTest::SetUpTestSuite();
        std::uint32_t state = 2024;
        auto next = [&] {
            state = state * 1664525u + 1013904223u;
            return static_cast<float>(state >> 8) / 16777216.0f;
        };
        auto premultiplied = [&](float a) { return std::vector<float>{next() * a, next() * a, next() * a, a}; };
        auto append = [](std::vector<float>& all, const std::vector<float>& texel) {
            all.insert(all.end(), texel.begin(), texel.end());
        };
        std::vector<float> sources, destinations;
        for (int i = 0; i < 12; ++i) {
            append(sources, premultiplied(0.05f + 0.95f * next()));
            append(destinations, premultiplied(i % 3 == 0 ? 1.0f : next()));
        }
        const std::vector<std::vector<float>> special[] = {
            {{0.5f, 0.25f, 0.75f, 1}, {0, 0, 0, 0}},                       // transparent destination
            {{0, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 1}},                         // transparent source: discarded
            {{0.0004f, 0, 0, 0.0005f}, {0.2f, 0.3f, 0.4f, 1}},             // alpha below 0.001: discarded
            {{0.0011f, 0.0011f, 0.0011f, 0.0011f}, {0.9f, 0.1f, 0.6f, 1}}, // alpha just above 0.001: drawn
            {{0.4f, 0.4f, 0.4f, 0.5f}, {0.25f, 0.5f, 0.75f, 1}},           // overlay on both sides of 0.5
            {{1, 1, 1, 1}, {1, 1, 1, 1}},
        };
        for (const auto& pair : special) {
            append(sources, pair[0]);
            append(destinations, pair[1]);
        }
        count_ = static_cast<std::uint32_t>(sources.size() / 4);
        source_ = makeBuffer(count_, 1, sources).release();
        destination_ = makeBuffer(count_, 1, destinations).release();
    }
    static void TearDownTestSuite()
    {
        delete source_;
        delete destination_;
        TestSupport::ImagePassTest::TearDownTestSuite();
    }

    // The shader's output for every texel (blending off), the sentinel where
    // it discards.
    static std::vector<float> draw(Media::PixelShader& shader, const Shader::SharedConstants& constants)
    {
        table().constants = constants;
        table().uploadConstants();
        direct3D().context->setConstantBuffer(Platform::GpuShaderStage::Pixel, 0, table().constantBuffer.buffer.get());
        Media::ResourceBuffer target(count_, 1);
        target.texture->clear(sentinel, sentinel, sentinel, sentinel);
        shader.drawResource2ToResource(target, *source_, *destination_, nullptr);
        return target.texture->readFloat();
    }

    struct Case {
        int mode;
        float alpha;
        int shift = 0; // the source read this many texels to the right
    };

    // The transcription's output for the stored texels, per case: one line
    // per texel.
    static std::vector<std::vector<std::string>> expected(const std::vector<Case>& cases)
    {
        std::string input = std::to_string(count_) + " " + TestSupport::floatText(source_->texture->readFloat()) +
                            TestSupport::floatText(destination_->texture->readFloat());
        for (const auto& c : cases)
            input += "\n" + std::to_string(c.mode) + " " + TestSupport::floatText({c.alpha}) + std::to_string(c.shift);
        const std::string output = TestSupport::runPython(blendModeOracle, input);
        std::vector<std::vector<std::string>> blocks(1);
        std::size_t start = 0;
        while (start < output.size()) {
            auto end = output.find('\n', start);
            if (end == std::string::npos)
                end = output.size();
            const std::string line = output.substr(start, end - start);
            if (line == "--")
                blocks.emplace_back();
            else if (!line.empty())
                blocks.back().push_back(line);
            start = end + 1;
        }
        blocks.pop_back();
        return blocks;
    }

    // Within one half-float step of the result (the conversion of the output;
    // the inputs are taken as stored), plus float arithmetic near zero.
    static void compare(const std::vector<float>& actual, const std::vector<std::string>& expectedLines)
    {
        ASSERT_EQ(expectedLines.size(), count_);
        for (std::uint32_t i = 0; i < count_; ++i) {
            const std::vector<float> texel(actual.begin() + i * 4, actual.begin() + i * 4 + 4);
            if (expectedLines[i] == "x x x x") {
                EXPECT_THAT(texel, testing::Each(sentinel)) << "texel " << i << " should be discarded";
                continue;
            }
            const auto wanted = TestSupport::parseFloats(expectedLines[i]);
            ASSERT_EQ(wanted.size(), 4u);
            for (int k = 0; k < 4; ++k) {
                EXPECT_FALSE(std::isnan(texel[static_cast<std::size_t>(k)]));
                EXPECT_NEAR(texel[static_cast<std::size_t>(k)], wanted[static_cast<std::size_t>(k)],
                            TestSupport::halfStep(wanted[static_cast<std::size_t>(k)]) + 2e-6)
                    << "texel " << i << ", channel " << k;
            }
        }
    }

    static inline Media::ResourceBuffer* source_ = nullptr;
    static inline Media::ResourceBuffer* destination_ = nullptr;
    static inline std::uint32_t count_ = 0;
};

TEST_F(BlendModeShaderTest, EveryModeMatchesTheTranscription)
{
    std::vector<Case> cases;
    for (float alpha : {1.0f, 0.625f})
        for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 21, 22, 23, 13, -1})
            cases.push_back({mode, alpha});
    for (int mode : {20, 21, 22, 23})
        cases.push_back({mode, -0.5f});
    const auto wanted = expected(cases);
    ASSERT_EQ(wanted.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "mode " << cases[i].mode << ", alpha " << cases[i].alpha);
        // blend at byte 0, alpha at byte 4.
        compare(draw(table().blendModeShader, sharedConstants({cases[i].mode, cases[i].alpha})), wanted[i]);
    }
}

// The textured object shader (set 0 of a quad list) with `blend` set: the
// source texels through a point sampler, one per pixel, the opacity from the
// vertex alpha (record alpha 1 times the constant alpha), t1 the destination.
// Mode 0 is left out: the object shader draws it as texel × alpha without
// discarding. A negative opacity takes modes 20 to 22 through a negative
// alpha sum, which is divided by like any other that is not 0.
TEST_F(BlendModeShaderTest, ObjectShaderPathMatchesTheTranscription)
{
    auto& context = *direct3D().context;
    Platform::GpuRasterizerState noCulling;
    noCulling.cull = Platform::GpuCullMode::None;
    context.setRasterizerState(&noCulling);
    direct3D().bound.rasterizerState = nullptr;
    context.setBlendState(nullptr, nullptr);
    direct3D().bound.blendState = nullptr;
    direct3D().bindPixelSampler0(resources().samplerStateList[6].createResource()); // point, clamp
    context.setTexture(0, source_->texture.get());
    context.setTexture(1, destination_->texture.get());
    Media::ResourceBuffer target(count_, 1);
    Platform::GpuFramebuffer framebuffer(*target.texture);
    context.setRenderTarget(&framebuffer);

    Media::VertexListQuadPosUv quad;
    quad.vertices = {
        {-1, 1, 0.5f, 0, 0, 1, 0}, {1, 1, 0.5f, 1, 0, 1, 0}, {1, -1, 0.5f, 1, 1, 1, 0}, {-1, -1, 0.5f, 0, 1, 1, 0}};
    quad.bindShaderSet0();
    std::vector<Case> cases;
    for (float alpha : {1.0f, 0.625f})
        for (int mode : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 21, 22, 23, 13, -1})
            cases.push_back({mode, alpha});
    for (int mode : {20, 21, 22, 23})
        cases.push_back({mode, -0.5f});
    const auto wanted = expected(cases);
    ASSERT_EQ(wanted.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "mode " << cases[i].mode << ", alpha " << cases[i].alpha);
        auto& constants = table().objectConstant;
        constants = {};
        constants.projection[0] = constants.projection[5] = constants.projection[10] = constants.projection[15] = 1;
        constants.alpha = cases[i].alpha;
        constants.blend = cases[i].mode;
        table().uploadObjectConstants();
        target.texture->clear(sentinel, sentinel, sentinel, sentinel);
        quad.draw();
        compare(target.texture->readFloat(), wanted[i]);
    }
    context.setRenderTarget(nullptr);
    context.setTexture(0, nullptr);
    context.setTexture(1, nullptr);
}

TEST_F(BlendModeShaderTest, DivisionsByZeroAlphaGiveTransparentBlackInModes20To23)
{
    // With alpha 0 nothing of the source counts: modes 20 to 22 divide by
    // the destination's alpha, which is 0 for the transparent destination.
    const std::vector<Case> cases = {{20, 0.0f}, {21, 0.0f}, {22, 0.0f}, {23, 0.0f}};
    const auto wanted = expected(cases);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "mode " << cases[i].mode);
        auto result = draw(table().blendModeShader, sharedConstants({cases[i].mode, 0.0f}));
        compare(result, wanted[i]);
        // Texel 12 has the transparent destination.
        EXPECT_THAT(std::vector<float>(result.begin() + 48, result.begin() + 52), testing::Each(0.0f));
    }
}

TEST_F(BlendModeShaderTest, TheOffsetVariantReadsTheSourceAtTheOffset)
{
    const std::vector<Case> cases = {{1, 0.75f, 1}, {5, 0.75f, 1}, {21, 0.75f, 1}};
    const auto wanted = expected(cases);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "mode " << cases[i].mode);
        // blend at 0, alpha at 4, offset at 8.
        compare(draw(table().blendModeOffsetShader, sharedConstants({cases[i].mode, 0.75f, 1, 0})), wanted[i]);
    }
}

TEST_F(BlendModeShaderTest, DiscardedSourceTexelsLeaveTheFrameUntouched)
{
    // Drawn onto the frame with blend entry 0, as object images are.
    auto frame = makeFrame(count_, 1, destination_->texture->readFloat());
    const auto before = frame->texture->readFloat();
    auto copy = frame->createResourceBuffer(true);
    table().constants = sharedConstants({1, 1.0f});
    table().uploadConstants();
    direct3D().context->setConstantBuffer(Platform::GpuShaderStage::Pixel, 0, table().constantBuffer.buffer.get());
    table().blendModeShader.drawResource2ToRender(*frame, *source_, *copy,
                                                  resources().blendStateList[0].createResource());
    const auto after = frame->texture->readFloat();
    const auto sources = source_->texture->readFloat();
    int discardedCount = 0;
    for (std::uint32_t i = 0; i < count_; ++i) {
        // As stored: 0.001 itself becomes a half float just below it.
        const bool discarded = sources[i * 4 + 3] < 0.001f;
        discardedCount += discarded ? 1 : 0;
        const std::vector<float> was(before.begin() + i * 4, before.begin() + i * 4 + 4);
        const std::vector<float> now(after.begin() + i * 4, after.begin() + i * 4 + 4);
        if (discarded)
            EXPECT_EQ(now, was) << "texel " << i;
        else
            EXPECT_NE(now, was) << "texel " << i;
    }
    EXPECT_GE(discardedCount, 2);
}

} // namespace
