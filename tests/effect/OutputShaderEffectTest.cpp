// The output drawing core on the headless device: what it uploads and binds
// for each drawing path, and the pixels the output shaders give, read back
// from tiny frames and checked against numpy transcriptions of the formulas
// or against PIL's decoding of a PNG.

#include "edit/Object.h"
#include "effect/EffectBase.h"
#include "effect/OutputShaderEffect.h"
#include "effect/object/CameraControl.h"
#include "effect/object/SimpleOutput.h"
#include "effect/object/VideoOutput.h"
#include "media/ImageBuffer.h"
#include "media/ImageService.h"
#include "media/Matrix.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/VertexList.h"
#include "platform/GpuDevice.h"
#include "render/RenderObject.h"
#include "shader/ShaderList.h"

#include "support/GpuServices.h"
#include "support/PythonOracle.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using TestSupport::expectHalfNear;
using TestSupport::floatText;
using TestSupport::parseFloats;
using TestSupport::runPython;

class Output : public Effect::OutputShaderEffect {};

class FakeCamera : public Effect::CameraControl {
public:
    FakeCamera() : CameraControl(L"カメラ制御", Effect::EffectType::Control, Effect::EffectMedia::Video) {}
    std::shared_ptr<EffectBase> create() override { return nullptr; }
};

// A camera at the default eye: view depth = z + 1024, one unit one pixel at
// z = 0, and the depth the shaders keep (51.2 / clip z after the divide)
// equal to the view depth.
std::shared_ptr<Edit::Object> makeCamera(std::uint32_t width, std::uint32_t height)
{
    auto camera = std::make_shared<FakeCamera>();
    Media::Matrix4 projection{};
    projection.at(0, 0) = 2048.0f / static_cast<float>(width);
    projection.at(1, 1) = -2048.0f / static_cast<float>(height);
    projection.at(2, 3) = 1.0f;
    projection.at(3, 2) = 51.2f;
    camera->viewProjectionMatrix = Media::Matrix4::translation(0, 0, 1024) * projection;
    auto object = std::make_shared<Edit::Object>();
    object->effects.push_back(camera);
    return object;
}

float floatAt(const std::uint8_t* bytes, std::size_t offset)
{
    float value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

std::int32_t intAt(const std::uint8_t* bytes, std::size_t offset)
{
    std::int32_t value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// While it lives, objects take the filtered draw over the whole target:
// for the tests of what that draw uploads and binds, which an exact
// placement (drawn by an offset pass instead) would skip.
struct FilteredDrawing {
    FilteredDrawing() { Effect::OutputShaderEffect::forceFilteredDrawing(true); }
    ~FilteredDrawing() { Effect::OutputShaderEffect::forceFilteredDrawing(false); }
    FilteredDrawing(const FilteredDrawing&) = delete;
    FilteredDrawing& operator=(const FilteredDrawing&) = delete;
};

class OutputShaderEffectTest : public TestSupport::GpuTest {
protected:
    Output output;

    static Shader::ShaderList& table() { return resources().shaderList; }

    static Render::RenderObject placed(Media::RenderBuffer& frame)
    {
        Render::RenderObject object;
        object.frameBuffer = &frame;
        return object;
    }

    // The pixel at (x, y) of a float read-back of the given width.
    static std::vector<float> pixel(const std::vector<float>& pixels, std::uint32_t width, std::uint32_t x,
                                    std::uint32_t y)
    {
        const auto at = pixels.begin() + (y * width + x) * 4;
        return {at, at + 4};
    }

    static const std::uint8_t* uploadedObjectConstant()
    {
        const auto* buffer = direct3D().context->constantBuffer(Platform::GpuShaderStage::Vertex, 0);
        EXPECT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->size(), 160u);
        EXPECT_EQ(buffer, direct3D().context->constantBuffer(Platform::GpuShaderStage::Pixel, 0));
        return buffer->data();
    }
};

// ---- what is uploaded and bound -------------------------------------------

TEST_F(OutputShaderEffectTest, UploadedConstantHoldsTransposedProjectionAlphaAndBlend)
{
    auto frame = makeFrame(8, 8, filled(64, {0, 0, 0, 0}));
    auto image = makeBuffer(2, 2, filled(4, {1, 1, 1, 1}));
    auto object = placed(*frame);
    object.positionX = 3;
    object.positionY = -2;
    object.rotationZ = 30;
    object.alpha = 0.5f;
    object.blend = 3;
    table().objectConstant.normalWorld.fill(42);
    table().objectConstant.shine = 7;
    output.drawObject(object, *frame, image.get());

    const std::uint8_t* bytes = uploadedObjectConstant();
    const Media::Matrix4 expected =
        Render::RenderObject::getWorldMatrix(object) * Render::RenderObject::getViewMatrix(object);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_FLOAT_EQ(floatAt(bytes, static_cast<std::size_t>(row * 16 + column * 4)), expected.at(column, row))
                << "stored row " << row << ", column " << column;
    EXPECT_FLOAT_EQ(floatAt(bytes, 64), 0.5f);
    EXPECT_EQ(intAt(bytes, 68), 3);
    // Not lit: normalWorld and shine keep what was there.
    EXPECT_FLOAT_EQ(floatAt(bytes, 80), 42.0f);
    EXPECT_FLOAT_EQ(floatAt(bytes, 140), 42.0f);
    EXPECT_FLOAT_EQ(floatAt(bytes, 144), 7.0f);
}

TEST_F(OutputShaderEffectTest, LitDrawUploadsInverseWorldAndShine)
{
    auto frame = makeFrame(4, 4, filled(16, {0, 0, 0, 0}));
    frame->lights.push_back({1, {0, 0, -1}, {1, 1, 1, 1}});
    auto image = makeBuffer(2, 2, filled(4, {1, 1, 1, 1}));
    auto object = placed(*frame);
    object.cameraObject = makeCamera(4, 4);
    object.positionX = 5;
    object.rotationY = 20;
    object.scaleX = 2;
    object.shine = 0.25f;
    output.drawObject(object, *frame, image.get());

    const std::uint8_t* bytes = uploadedObjectConstant();
    const auto inverseWorld = Media::inverse(Render::RenderObject::getWorldMatrix(object));
    ASSERT_TRUE(inverseWorld);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(floatAt(bytes, 80 + i * 4), inverseWorld->m[i], 1e-6f) << "element " << i;
    EXPECT_FLOAT_EQ(floatAt(bytes, 144), 0.25f);
}

TEST_F(OutputShaderEffectTest, DrawObjectUploadsAlphaModesAndNegativeBlendAsZero)
{
    FilteredDrawing filtered;
    auto frame = makeFrame(2, 2, filled(4, {0, 0, 0, 0}));
    auto image = makeBuffer(2, 2, filled(4, {1, 1, 1, 1}));
    for (auto [blend, uploaded] : {std::pair{20, 0}, {23, 0}, {-1, 0}, {12, 12}, {1, 1}}) {
        SCOPED_TRACE(blend);
        auto object = placed(*frame);
        object.blend = blend;
        output.drawObject(object, *frame, image.get());
        EXPECT_EQ(intAt(uploadedObjectConstant(), 68), uploaded);
    }
}

TEST_F(OutputShaderEffectTest, SamplerFollowsTheVertexSourceAndCullingPicksRasterizerOne)
{
    FilteredDrawing filtered;
    auto frame = makeFrame(2, 2, filled(4, {0, 0, 0, 0}));
    auto image = makeBuffer(2, 2, filled(4, {1, 1, 1, 1}));
    auto& samplers = resources().samplerStateList;
    auto& rasterizers = resources().rasterizerStateList;

    auto plain = placed(*frame);
    output.drawObject(plain, *frame, image.get());
    EXPECT_EQ(direct3D().bound.pixelSampler0, samplers[0].createResource());
    EXPECT_EQ(direct3D().bound.rasterizerState, rasterizers[0].createResource());
    EXPECT_EQ(direct3D().bound.blendState, resources().blendStateList[0].createResource());

    auto own = placed(*frame);
    auto list = std::make_shared<Media::VertexListQuadPosUv>();
    list->vertices = {{-1, -1, 0, 0, 0, 1, 0}, {1, -1, 0, 1, 0, 1, 0}, {1, 1, 0, 1, 1, 1, 0}, {-1, 1, 0, 0, 1, 1, 0}};
    own.vertexList = list;
    own.cullBackFaces = 1;
    output.drawObject(own, *frame, image.get());
    EXPECT_EQ(direct3D().bound.pixelSampler0, samplers[1].createResource());
    EXPECT_EQ(direct3D().bound.rasterizerState, rasterizers[1].createResource());

    // A sampler chosen for the object wins.
    auto chosen = placed(*frame);
    chosen.sampler = samplers[1].createResource();
    output.drawObject(chosen, *frame, image.get());
    EXPECT_EQ(direct3D().bound.pixelSampler0, samplers[1].createResource());
}

TEST_F(OutputShaderEffectTest, BindingTheSameStatesTwiceReachesGlOnce)
{
    auto& samplers = resources().samplerStateList;
    output.bindStates(samplers[0].createResource(), false, false);
    output.bindStates(nullptr, true, true);
    const Platform::GpuStateChanges before = direct3D().context->stateChanges();
    output.bindStates(nullptr, false, false);
    const Platform::GpuStateChanges first = direct3D().context->stateChanges();
    output.bindStates(nullptr, false, false);
    const Platform::GpuStateChanges second = direct3D().context->stateChanges();
    EXPECT_EQ(first.sampler - before.sampler, 1u);
    EXPECT_EQ(first.rasterizer - before.rasterizer, 1u);
    EXPECT_EQ(second.sampler, first.sampler);
    EXPECT_EQ(second.rasterizer, first.rasterizer);
    EXPECT_EQ(second.blend, first.blend);
}

// Orientation 3 turns the object to face along the camera's direction
// before its own transform; any non-zero orientation in a camera scope sets
// the camera-space flag, and nothing does without a camera. For the
// direction +x the left-handed look-to frame is x' = (0, 0, -1), y' = y,
// z' = +x: its inverse has the rows below (worked by hand).
TEST_F(OutputShaderEffectTest, FacingTheCameraTurnsBeforeTheObjectsOwnTransform)
{
    auto frame = makeFrame(4, 4, filled(16, {0, 0, 0, 0}));
    auto image = makeBuffer(2, 2, filled(4, {1, 1, 1, 1}));
    auto cameraObject = makeCamera(4, 4);
    static_cast<FakeCamera&>(*cameraObject->effects.front()).direction = {3, 0, 0};
    Media::Matrix4 unlook{};
    unlook.m = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};

    struct Case {
        bool camera;
        std::int32_t orientation;
        bool turned;
        std::uint8_t cameraSpace;
    };
    for (const Case& c :
         {Case{true, 3, true, 1}, Case{true, 1, false, 1}, Case{true, 0, false, 0}, Case{false, 3, false, 0}}) {
        SCOPED_TRACE(testing::Message() << "camera " << c.camera << " orientation " << c.orientation);
        auto object = placed(*frame);
        if (c.camera)
            object.cameraObject = cameraObject;
        object.orientation = c.orientation;
        object.positionX = 2;
        object.rotationZ = 10;
        output.drawObject(object, *frame, image.get());
        Media::Matrix4 world = Render::RenderObject::getWorldMatrix(object);
        if (c.turned)
            world = unlook * world;
        const Media::Matrix4 expected = world * Render::RenderObject::getViewMatrix(object);
        const std::uint8_t* bytes = uploadedObjectConstant();
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_NEAR(floatAt(bytes, static_cast<std::size_t>(row * 16 + column * 4)), expected.at(column, row),
                            1e-5f);
        EXPECT_EQ(object.cameraSpace, c.cameraSpace);
    }
}

// ---- the paths' pixels ----------------------------------------------------

// Mode 3 multiplies by the frame: only a copy of the frame bound at t1 can
// give d × s. Mode 0 ignores the frame's colour.
TEST_F(OutputShaderEffectTest, BlendModeReadsTheFrameCopyOnlyWhenSet)
{
    for (auto [blend, expected] :
         {std::pair{3, std::vector<float>{0.4f, 0.2f, 0.1f, 1}}, {0, std::vector<float>{0.8f, 0.4f, 0.2f, 1}}}) {
        SCOPED_TRACE(blend);
        auto frame = makeFrame(2, 2, filled(4, {0.5f, 0.5f, 0.5f, 1}));
        auto image = makeBuffer(2, 2, filled(4, {0.8f, 0.4f, 0.2f, 1}));
        auto object = placed(*frame);
        object.blend = blend;
        output.drawObject(object, *frame, image.get());
        expectHalfNear(frame->texture->readFloat(), filled(4, expected), 2);
    }
}

// The alpha mode 20 by each path, over a translucent frame: drawObject draws
// it as mode 0, drawToRenderTarget replaces the target with the mode's
// result, drawAligned lays the result over the frame with entry 0.
TEST_F(OutputShaderEffectTest, AlphaModeTwentyByDrawingPath)
{
    const std::vector<float> d = {0, 0, 0.2f, 0.2f};
    const std::vector<float> s = {0.3f, 0, 0, 0.3f};
    auto image = makeBuffer(2, 2, filled(4, s));

    auto frame = makeFrame(2, 2, filled(4, d));
    auto object = placed(*frame);
    object.blend = 20;
    output.drawObject(object, *frame, image.get());
    expectHalfNear(frame->texture->readFloat(), filled(4, {0.3f, 0, 0.14f, 0.44f}), 2);

    auto target = makeBuffer(2, 2, filled(4, d));
    Effect::OutputView view;
    view.blend = 20;
    output.drawToRenderTarget(view, *target, image.get(), nullptr);
    expectHalfNear(target->texture->readFloat(), filled(4, {0.3f, 0, 0.2f, 0.5f}), 2);

    auto aligned = makeFrame(2, 2, filled(4, d));
    auto alignedObject = placed(*aligned);
    alignedObject.blend = 20;
    output.drawAligned(alignedObject, *aligned, *image);
    expectHalfNear(aligned->texture->readFloat(), filled(4, {0.3f, 0, 0.3f, 0.6f}), 2);
}

// drawWithView overwrites the target unless asked to keep blending.
TEST_F(OutputShaderEffectTest, DrawWithViewOverwritesUnlessKept)
{
    auto image = makeBuffer(2, 2, filled(4, {0, 0.25f, 0, 0.5f}));
    for (auto [keep, expected] :
         {std::pair{false, std::vector<float>{0, 0.25f, 0, 0.5f}}, {true, std::vector<float>{0.5f, 0.25f, 0, 1}}}) {
        SCOPED_TRACE(keep);
        auto frame = makeFrame(2, 2, filled(4, {1, 0, 0, 1}));
        Effect::OutputView view;
        output.drawWithView(view, *frame, *image, keep);
        expectHalfNear(frame->texture->readFloat(), filled(4, expected), 2);
    }
}

TEST_F(OutputShaderEffectTest, TempBufferDrawIsOpaqueNormalWhateverTheObjectSays)
{
    auto frame = makeFrame(2, 2, filled(4, {0, 0, 0, 0}));
    auto offscreen = makeBuffer(2, 2, filled(4, {0, 0, 1, 1}));
    auto image = makeBuffer(2, 2, filled(4, {0.5f, 0, 0, 0.5f}));
    auto object = placed(*frame);
    object.alpha = 0.25f;
    object.blend = 3;
    output.drawTempBuffer(object, *offscreen, image.get());
    expectHalfNear(offscreen->texture->readFloat(), filled(4, {0.5f, 0, 0.5f, 1}), 2);
}

// Each texel holds its own coordinates: (x / 128, y / 128).
std::unique_ptr<Media::ResourceBuffer> coordinateImage(std::uint32_t width, std::uint32_t height)
{
    std::vector<float> texels;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            texels.insert(texels.end(), {static_cast<float>(x) / 128, static_cast<float>(y) / 128, 0, 1});
    auto buffer = std::make_unique<Media::ResourceBuffer>(width, height);
    buffer->texture->upload(texels.data(), Platform::GpuPixelLayout::Float);
    return buffer;
}

// Odd differences in size put the image's centre between pixels: the offset
// rounds the half away from zero.
TEST_F(OutputShaderEffectTest, AlignedOffsetRoundsHalvesAwayFromZero)
{
    for (auto [side, offset] : {std::pair{101u, 1}, {99u, -1}, {100u, 0}}) {
        SCOPED_TRACE(side);
        auto frame = makeFrame(100, 100, filled(10000, {0, 0, 0, 0}));
        auto image = coordinateImage(side, side);
        auto object = placed(*frame);
        object.positionX = object.centerX = 7;
        object.positionY = object.centerY = -3;
        output.drawAligned(object, *frame, *image);
        const auto pixels = frame->texture->readFloat();
        // Frame pixel (10, 20) shows image texel (10 + offset, 20 + offset).
        EXPECT_EQ(pixel(pixels, 100, 10, 20), (std::vector<float>{static_cast<float>(10 + offset) / 128,
                                                                  static_cast<float>(20 + offset) / 128, 0, 1}));
    }
}

// The simple output: a pixel-exact placement goes through the aligned draw
// moved by whole pixels; any other keeps out of camera and group space.
TEST_F(OutputShaderEffectTest, SimpleOutputDrawsAlignedOrWithoutCameraAndGroup)
{
    Effect::SimpleOutput simple;
    simple.x.fromString("2");
    auto frame = makeFrame(8, 8, filled(64, {0, 0, 0, 0}));
    auto image = makeBuffer(2, 2, filled(4, {1, 1, 1, 1}));
    auto aligned = placed(*frame);
    simple.outputVideo(aligned, *frame, image.get());
    EXPECT_FLOAT_EQ(aligned.positionX, 2.0f);
    const auto pixels = frame->texture->readFloat();
    // The 2×2 image lies at columns 3-4 unmoved; two pixels right it covers 5-6.
    EXPECT_EQ(pixel(pixels, 8, 3, 3)[3], 0.0f);
    EXPECT_EQ(pixel(pixels, 8, 5, 3)[3], 1.0f);
    EXPECT_EQ(pixel(pixels, 8, 6, 4)[3], 1.0f);

    simple.zoom.fromString("101");
    auto transformed = placed(*frame);
    transformed.cameraObject = makeCamera(8, 8);
    transformed.groupObject = std::make_shared<Edit::Object>();
    simple.outputVideo(transformed, *frame, image.get());
    EXPECT_EQ(transformed.cameraObject, nullptr);
    EXPECT_EQ(transformed.groupObject, nullptr);
    // The vertex path leaves the context's position alone.
    EXPECT_FLOAT_EQ(transformed.positionX, 0.0f);
}

// A pixel-aligned context draws the standard output at its base placement:
// the output's own position items do not move it.
TEST_F(OutputShaderEffectTest, StandardOutputOnAPixelAlignedContextDrawsAligned)
{
    Effect::VideoOutput standard;
    standard.x.fromString("2");
    standard.rotationZ.fromString("45");
    auto frame = makeFrame(8, 8, filled(64, {0, 0, 0, 0}));
    auto image = makeBuffer(2, 2, filled(4, {1, 1, 1, 1}));
    auto object = placed(*frame);
    object.pixelAligned = 1;
    standard.outputVideo(object, *frame, image.get());
    const auto pixels = frame->texture->readFloat();
    for (std::uint32_t x = 0; x < 8; ++x)
        EXPECT_EQ(pixel(pixels, 8, x, 3)[3], (x == 3 || x == 4) ? 1.0f : 0.0f) << x;
}

// An image of distinct premultiplied texels; with soft edges its opacity
// falls towards the border as a blur leaves it.
std::unique_ptr<Media::ResourceBuffer> patternImage(std::uint32_t width, std::uint32_t height, bool softEdges)
{
    std::vector<float> texels;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t border = std::min({x, y, width - 1 - x, height - 1 - y});
            const float a = softEdges ? std::min(1.0f, 0.25f + 0.375f * static_cast<float>(border)) : 1.0f;
            texels.insert(texels.end(), {a * static_cast<float>(x + 1) / static_cast<float>(width + 1),
                                         a * static_cast<float>(y + 1) / static_cast<float>(height + 1), a * 0.5f, a});
        }
    auto buffer = std::make_unique<Media::ResourceBuffer>(width, height);
    buffer->texture->upload(texels.data(), Platform::GpuPixelLayout::Float);
    return buffer;
}

// Objects drawn unfiltered where their placement is exact, or only within
// their projected bounds otherwise, give the frame the filtered draw over
// the whole target gives: at and past the edges, moved by half texels,
// turned, reduced, in perspective, half transparent and with soft edges.
TEST_F(OutputShaderEffectTest, ExactAndBoundedDrawsGiveTheFrameOfTheFullFilteredDraw)
{
    constexpr std::uint32_t frameWidth = 24;
    constexpr std::uint32_t frameHeight = 16;
    const std::vector<float> background = filled(frameWidth * frameHeight, {0.1f, 0.2f, 0.15f, 0.6f});
    struct Case {
        const char* what;
        std::uint32_t width;
        std::uint32_t height;
        float x;
        float y;
        float z;
        float rotation;
        float scale;
        float alpha;
        bool softEdges;
        std::uint32_t exactTexels; // texels an exact draw writes; 0: not exact
    };
    const std::vector<Case> cases = {
        {"centred", 6, 4, 0, 0, 0, 0, 1, 1, false, 24},
        {"covering the frame", frameWidth, frameHeight, 0, 0, 0, 0, 1, 1, false, frameWidth * frameHeight},
        {"moved by whole texels", 6, 4, 5, -3, 0, 0, 1, 1, false, 24},
        {"over the left and top edges", 6, 4, -10, -7, 0, 0, 1, 1, false, 15},
        {"over the right and bottom edges", 6, 4, 11, 7, 0, 0, 1, 1, false, 12},
        {"past the right edge", 6, 4, 40, 0, 0, 0, 1, 1, false, 0},
        {"odd size centred, between texels", 5, 3, 0, 0, 0, 0, 1, 1, false, 0},
        {"odd size moved by a half", 5, 3, 0.5f, -0.5f, 0, 0, 1, 1, false, 15},
        {"moved by a half texel", 6, 4, 0.5f, 0, 0, 0, 1, 1, false, 0},
        {"turned", 6, 4, 2, 1, 0, 30, 1, 1, false, 0},
        {"turned over the edge, soft", 8, 6, -11, 0, 0, 45, 1, 1, true, 0},
        {"reduced", 8, 6, 0, 0, 0, 0, 0.5f, 1, false, 0},
        {"in perspective", 6, 4, 0, 0, 300, 0, 1, 1, false, 0},
        {"half transparent", 6, 4, 1, 2, 0, 0, 1, 0.5f, false, 24},
        {"soft edges", 8, 6, -3, 2, 0, 0, 1, 1, true, 48},
        {"soft edges at the edge", 8, 6, -10, -6, 0, 0, 1, 0.75f, true, 30},
    };
    // Over a frame just made (all 0 for certain) as well as over one drawn
    // before: opaque exact placements are copied into the former.
    bool fresh = false;
    auto draw = [&](const Case& c, bool forced, std::uint64_t& texels) {
        auto frame = makeFrame(frameWidth, frameHeight, background);
        if (fresh) {
            frame = std::make_unique<Media::RenderBuffer>();
            frame->createTexture2D(frameWidth, frameHeight);
            // A new frame is zeroed at its first use, which is then the
            // frame's cost and not the draw's; an opaque image copied over
            // the whole frame makes that fill needless.
            if (forced || c.width != frameWidth || c.height != frameHeight)
                frame->texture->fillPendingClear();
        }
        auto image = patternImage(c.width, c.height, c.softEdges);
        auto object = placed(*frame);
        object.positionX = c.x;
        object.positionY = c.y;
        object.positionZ = c.z;
        object.rotationZ = c.rotation;
        object.scaleX = object.scaleY = object.scaleZ = c.scale;
        object.alpha = c.alpha;
        Effect::OutputShaderEffect::forceFilteredDrawing(forced);
        Platform::GpuDevice::resetCounters();
        output.drawObject(object, *frame, image.get());
        const Platform::GpuCounters counters = Platform::GpuDevice::getCounters();
        texels = counters.passTexels + counters.fillTexels;
        Effect::OutputShaderEffect::forceFilteredDrawing(false);
        return frame->texture->readFloat();
    };
    for (bool freshFrame : {false, true}) {
        fresh = freshFrame;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (fresh ? ", fresh frame" : ""));
            std::uint64_t filteredTexels = 0;
            std::uint64_t texels = 0;
            const std::vector<float> filtered = draw(c, true, filteredTexels);
            const std::vector<float> drawn = draw(c, false, texels);
            TestSupport::expectHalfNear(drawn, filtered);
            EXPECT_EQ(filteredTexels, frameWidth * frameHeight);
            if (c.exactTexels != 0)
                EXPECT_EQ(texels, c.exactTexels);
            else
                EXPECT_LT(texels, filteredTexels);
        }
    }
}

// The aligned draw writes only the image's rectangle, in blend mode 0 and
// in a blend mode that reads the frame.
TEST_F(OutputShaderEffectTest, AlignedDrawsChangeTheFrameOnlyUnderTheImage)
{
    const std::vector<float> background = filled(16 * 12, {0.1f, 0.2f, 0.15f, 0.6f});
    for (std::int32_t blend : {0, 3}) {
        for (float x : {0.0f, -7.0f, 6.0f}) {
            SCOPED_TRACE(testing::Message() << "blend " << blend << ", x " << x);
            std::vector<float> results[2];
            std::uint64_t texels[2] = {};
            for (bool forced : {true, false}) {
                auto frame = makeFrame(16, 12, background);
                auto image = patternImage(6, 4, true);
                auto object = placed(*frame);
                object.positionX = x;
                object.positionY = 3;
                object.blend = blend;
                Effect::OutputShaderEffect::forceFilteredDrawing(forced);
                Platform::GpuDevice::resetCounters();
                output.drawAligned(object, *frame, *image);
                texels[forced ? 0 : 1] = Platform::GpuDevice::getCounters().passTexels;
                Effect::OutputShaderEffect::forceFilteredDrawing(false);
                results[forced ? 0 : 1] = frame->texture->readFloat();
            }
            TestSupport::expectHalfNear(results[1], results[0]);
            EXPECT_EQ(texels[0], 16u * 12u);
            EXPECT_LT(texels[1], texels[0]);
        }
    }
}

TEST_F(OutputShaderEffectTest, OpaquePngDrawnFlatAtOneToOneReadsBackAsPilDecodesIt)
{
    TestSupport::TempFolder folder;
    const auto path = folder.path() / "picture.png";
    const std::string decoded = runPython(R"(
import sys
import numpy as np
from PIL import Image
path = sys.stdin.readline().strip()
rng = np.random.default_rng(5)
Image.fromarray(rng.integers(0, 256, (64, 64, 3), dtype=np.uint8), 'RGB').save(path)
pixels = np.asarray(Image.open(path).convert('RGBA'), dtype=np.float64) / 255
print(' '.join(repr(float(v)) for v in pixels.reshape(-1)))
)",
                                          path.string() + "\n");
    const std::vector<float> expected = parseFloats(decoded);
    ASSERT_EQ(expected.size(), 64u * 64u * 4u);

    Media::ImageService images;
    auto loaded = images.loadFromFile(path.wstring());
    auto image = Media::ResourceBuffer::createFromImageBuffer(*loaded);
    auto frame = makeFrame(64, 64, filled(64 * 64, {0, 0, 0, 0}));
    auto object = placed(*frame);
    output.drawObject(object, *frame, image.get());
    expectHalfNear(frame->texture->readFloat(), expected, 1);
}

// Turned 180° about Y, the quad shows its back: culled when asked.
TEST_F(OutputShaderEffectTest, BackFacesAreCulledOnlyWithTheCullFlag)
{
    auto image = makeBuffer(2, 2, filled(4, {0, 0, 1, 1}));
    for (auto [rotation, cull, drawn] : {std::tuple{180.0f, 1, false}, {180.0f, 0, true}, {0.0f, 1, true}}) {
        SCOPED_TRACE(testing::Message() << rotation << " cull " << cull);
        auto frame = makeFrame(2, 2, filled(4, {0, 0, 0, 0}));
        auto object = placed(*frame);
        object.rotationY = rotation;
        object.cullBackFaces = static_cast<std::uint8_t>(cull);
        output.drawObject(object, *frame, image.get());
        EXPECT_EQ(pixel(frame->texture->readFloat(), 2, 0, 0)[3], drawn ? 1.0f : 0.0f);
    }
}

// ---- blend modes against a numpy evaluation of the mode table ----------------

const char* kBlendModeOracle = R"(
import sys
import numpy as np
x = np.array([float(v) for v in sys.stdin.read().split()])
mode = int(x[0]); alpha = x[1]; S = x[2:18].reshape(4, 4); D = x[18:34].reshape(4, 4)
Y = lambda c: 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]
Cb = lambda c: -0.169 * c[0] - 0.331 * c[1] + 0.5 * c[2]
Cr = lambda c: 0.5 * c[0] - 0.419 * c[1] - 0.081 * c[2]
back = lambda y, cb, cr: np.array([y + 1.402 * cr, y - 0.344 * cb - 0.714 * cr, y + 1.772 * cb])
out = []
for s, d in zip(S, D):
    sa = s[3]; s3 = s[:3]; d3 = d[:3]
    if mode == 0:
        o = s * alpha
    elif mode <= 12:
        if sa < 0.001:
            out += list(d); continue
        if mode == 1: c = d3 * sa + s3
        elif mode == 2: c = d3 * sa - s3
        elif mode == 3: c = d3 * s3
        elif mode == 4: c = d3 * (sa - s3) + s3
        elif mode == 5: c = np.where(d3 < 0.5, 2 * d3 * s3, 2 * (d3 * (sa - s3) + s3) - sa)
        elif mode == 6: c = np.maximum(s3, sa * d3)
        elif mode == 7: c = np.minimum(s3, sa * d3)
        elif mode == 8: c = back(Y(s3), Cb(sa * d3), Cr(sa * d3))
        elif mode == 9: c = back(Y(sa * d3), Cb(s3), Cr(s3))
        elif mode == 10: c = np.clip(d3 * sa + s3 - sa, 0, sa)
        elif mode == 11: c = np.clip(d3 * sa + 2 * s3 - sa, 0, sa)
        elif mode == 12: c = np.abs(d3 * sa - s3)
        o = np.append(c, sa) * alpha
    out += list(o + d * (1 - o[3]))
print(' '.join(repr(float(v)) for v in out))
)";

// Four test pixels drawn flat at 1:1 with alpha 0.7, every mode 0-12, the
// result after the output blend (entry 0) against numpy. One half-float step
// per conversion: the image, the frame and its copy are half floats.
TEST_F(OutputShaderEffectTest, BlendModesOneToTwelveMatchTheModeTable)
{
    const std::vector<float> source = {0.6f,  0.3f, 0.1f,  0.8f,  0.9f, 0.9f, 0.9f, 1.0f,
                                       0.05f, 0.2f, 0.15f, 0.25f, 0.4f, 0.0f, 0.3f, 1.0f};
    const std::vector<float> frameColors = {0.2f, 0.7f, 0.4f, 1.0f, 0.6f, 0.3f,  0.8f,  1.0f,
                                            0.3f, 0.1f, 0.2f, 0.5f, 0.9f, 0.45f, 0.05f, 1.0f};
    auto image = makeBuffer(4, 1, source);
    for (int mode = 0; mode <= 12; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        auto frame = makeFrame(4, 1, frameColors);
        auto object = placed(*frame);
        object.alpha = 0.7f;
        object.blend = mode;
        output.drawObject(object, *frame, image.get());
        std::vector<float> input = {static_cast<float>(mode), 0.7f};
        input.insert(input.end(), source.begin(), source.end());
        input.insert(input.end(), frameColors.begin(), frameColors.end());
        const auto expected = parseFloats(runPython(kBlendModeOracle, floatText(input)));
        const auto pixels = frame->texture->readFloat();
        ASSERT_EQ(pixels.size(), expected.size());
        for (std::size_t i = 0; i < pixels.size(); ++i)
            EXPECT_NEAR(pixels[i], expected[i], 3 * TestSupport::halfStep(std::max(1.0f, std::fabs(expected[i]))))
                << "at " << i;
    }
}

// "加算" and "スクリーン" by the closed forms of the mode table.
TEST_F(OutputShaderEffectTest, AddAndScreenGiveTheirClosedForms)
{
    const std::vector<float> s = {0.5f, 0.25f, 0.125f, 1};
    const std::vector<float> d = {0.25f, 0.5f, 0.75f, 1};
    const float alpha = 0.5f;
    for (int mode : {1, 4}) {
        SCOPED_TRACE(mode);
        auto frame = makeFrame(1, 1, d);
        auto image = makeBuffer(1, 1, s);
        auto object = placed(*frame);
        object.alpha = alpha;
        object.blend = mode;
        output.drawObject(object, *frame, image.get());
        std::vector<float> expected(4, 1.0f);
        for (int c = 0; c < 3; ++c)
            expected[c] = mode == 1 ? d[c] + alpha * s[c] : d[c] + alpha * s[c] * (1 - d[c]);
        expectHalfNear(frame->texture->readFloat(), expected, 3);
    }
}

// The alpha modes through drawToRenderTarget (the result replaces the
// target) and through the blending placement shader (laid over the frame).
// Over a transparent target 20-22 give s × α and 23 gives 0; with alpha 0
// all four give 0 where their quotients' denominators are 0, never NaN.
TEST_F(OutputShaderEffectTest, AlphaModesOverTransparentTargetAndWithAlphaZero)
{
    const std::vector<float> s = {0.4f, 0.2f, 0.1f, 0.5f};
    auto image = makeBuffer(2, 2, filled(4, s));
    for (bool aligned : {false, true}) {
        for (int mode : {20, 21, 22, 23}) {
            for (float alpha : {0.5f, 0.0f}) {
                SCOPED_TRACE(testing::Message()
                             << (aligned ? "aligned" : "render target") << " mode " << mode << " alpha " << alpha);
                std::vector<float> pixels;
                if (aligned) {
                    auto frame = makeFrame(2, 2, filled(4, {0, 0, 0, 0}));
                    auto object = placed(*frame);
                    object.blend = mode;
                    object.alpha = alpha;
                    output.drawAligned(object, *frame, *image);
                    pixels = frame->texture->readFloat();
                } else {
                    auto target = makeBuffer(2, 2, filled(4, {0, 0, 0, 0}));
                    Effect::OutputView view;
                    view.blend = mode;
                    view.alpha = alpha;
                    output.drawToRenderTarget(view, *target, image.get(), nullptr);
                    pixels = target->texture->readFloat();
                }
                std::vector<float> expected(4, 0.0f);
                if (mode != 23)
                    for (int c = 0; c < 4; ++c)
                        expected[c] = s[c] * alpha;
                for (float value : pixels)
                    EXPECT_FALSE(std::isnan(value));
                expectHalfNear(pixels, filled(4, expected), 2);
            }
        }
    }
}

// A texel with alpha 0 but colour (an additive glow) reaches the output with
// mode 0 and is discarded by every other mode, in the object shaders and in
// the blending placement shader alike.
TEST_F(OutputShaderEffectTest, NearlyTransparentTexelsAreDiscardedOnlyByBlendModes)
{
    auto image = makeBuffer(2, 2, filled(4, {0.5f, 0, 0, 0}));
    for (bool aligned : {false, true}) {
        for (auto [blend, red] : {std::pair{0, 0.75f}, {1, 0.25f}, {4, 0.25f}}) {
            SCOPED_TRACE(testing::Message() << (aligned ? "aligned" : "object") << " blend " << blend);
            auto frame = makeFrame(2, 2, filled(4, {0.25f, 0, 0, 1}));
            auto object = placed(*frame);
            object.blend = blend;
            if (aligned)
                output.drawAligned(object, *frame, *image);
            else
                output.drawObject(object, *frame, image.get());
            expectHalfNear(frame->texture->readFloat(), filled(4, {red, 0, 0, 1}), 2);
        }
    }
}

// ---- filtering of reduced images ------------------------------------------

const char* kFootprintOracle = R"(
import sys
import numpy as np
x = np.array([float(v) for v in sys.stdin.read().split()])
W = int(x[0]); H = int(x[1]); t = x[2:2 + W * H * 4].reshape(H, W, 4); rest = x[2 + W * H * 4:]
gx = rest[0:2]; gy = rest[2:4]; base = rest[4:6]
def bilinear(u, v):
    fx = u * W - 0.5; fy = v * H - 0.5
    x0 = int(np.floor(fx)); y0 = int(np.floor(fy)); ax = fx - x0; ay = fy - y0
    at = lambda i, j: t[min(max(j, 0), H - 1), min(max(i, 0), W - 1)]
    return (at(x0, y0) * (1 - ax) + at(x0 + 1, y0) * ax) * (1 - ay) + (at(x0, y0 + 1) * (1 - ax) + at(x0 + 1, y0 + 1) * ax) * ay
f = np.array([W * (abs(gx[0]) + abs(gy[0])), H * (abs(gx[1]) + abs(gy[1]))])
if f[0] < 1.05 and f[1] < 1.05:
    n = np.array([1, 1]); single = True
else:
    n = np.trunc(np.clip(f * 0.5 + 1.5, 1, 16)).astype(int); single = False
out = [n[0], n[1]]
for py in range(2):
    for px in range(2):
        uv = base + gx * (px + 0.5) + gy * (py + 0.5)
        if single:
            out += list(bilinear(*uv)); continue
        cells = [uv + gx * ((i + 0.5) / n[0] - 0.5) + gy * ((j + 0.5) / n[1] - 0.5) for j in range(n[1]) for i in range(n[0])]
        out += list(np.mean([bilinear(*c) for c in cells], axis=0))
print(' '.join(repr(float(v)) for v in out))
)";

// A 2 × 2 target covered by an own quad whose texture coordinates change by
// gx per pixel to the right and gy per pixel down (in texels), drawn with
// drawToRenderTarget (own vertex list: clamped sampler). The counts per
// axis come from the footprint; the pixels are the mean of those samples
// over the parallelogram the gradients span.
TEST_F(OutputShaderEffectTest, ReducedImagesAverageTheFootprintWithCountsByAxis)
{
    constexpr std::uint32_t side = 64;
    std::vector<float> scattered;
    std::uint32_t state = 7;
    for (std::uint32_t texel = 0; texel < side * side; ++texel) {
        for (int channel = 0; channel < 3; ++channel) {
            state = state * 1664525u + 1013904223u;
            scattered.push_back(static_cast<float>(state >> 8) / 16777216.0f);
        }
        scattered.push_back(1);
    }
    auto image = makeBuffer(side, side, scattered);
    const float s2 = std::sqrt(0.5f);
    struct Case {
        const char* name;
        float gx[2], gy[2];
        int nx, ny;
    };
    const Case cases[] = {
        {"one to one", {1, 0}, {0, 1}, 1, 1},        {"turned 45 degrees", {s2, s2}, {-s2, s2}, 2, 2},
        {"a quarter", {4, 0}, {0, 4}, 3, 3},         {"29 texels on x", {29, 0}, {0, 0.5f}, 16, 1},
        {"1.1 and 0.5", {1.1f, 0}, {0, 0.5f}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In uv units; the quad starts at the image's centre.
        const float gx[2] = {c.gx[0] / side, c.gx[1] / side};
        const float gy[2] = {c.gy[0] / side, c.gy[1] / side};
        const float base[2] = {0.5f - gx[0] - gy[0], 0.5f - gx[1] - gy[1]};
        auto uvAt = [&](float px, float py) {
            return std::pair{base[0] + gx[0] * px + gy[0] * py, base[1] + gx[1] * px + gy[1] * py};
        };
        auto list = std::make_shared<Media::VertexListQuadPosUv>();
        const float corners[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
        for (const auto& corner : corners) {
            auto [u, v] = uvAt(corner[0], corner[1]);
            list->vertices.push_back({corner[0] - 1, corner[1] - 1, 0, u, v, 1, 0});
        }
        auto target = makeBuffer(2, 2, filled(4, {0, 0, 0, 0}));
        Effect::OutputView view;
        output.drawToRenderTarget(view, *target, image.get(), list);

        std::vector<float> input = {static_cast<float>(side), static_cast<float>(side)};
        const auto texels = image->texture->readFloat();
        input.insert(input.end(), texels.begin(), texels.end());
        input.insert(input.end(), {gx[0], gx[1], gy[0], gy[1], base[0], base[1]});
        const auto expected = parseFloats(runPython(kFootprintOracle, floatText(input)));
        ASSERT_EQ(expected.size(), 18u);
        EXPECT_EQ(expected[0], c.nx);
        EXPECT_EQ(expected[1], c.ny);
        const auto pixels = target->texture->readFloat();
        for (std::size_t i = 0; i < 16; ++i)
            EXPECT_NEAR(pixels[i], expected[i + 2], 4e-3) << "at " << i;
    }
}

TEST_F(OutputShaderEffectTest, CheckerboardReducedToAQuarterAveragesLikeNumpy)
{
    std::vector<float> checker;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const float v = static_cast<float>((x + y) % 2);
            checker.insert(checker.end(), {v, v, v, 1});
        }
    const std::string mean = runPython(R"(
import sys
import numpy as np
x = np.array([float(v) for v in sys.stdin.read().split()]).reshape(8, 8, 4)
print(' '.join(repr(float(x[j*4:j*4+4, i*4:i*4+4, 0].mean())) for j in range(2) for i in range(2)))
)",
                                       floatText(checker));
    const auto means = parseFloats(mean);
    ASSERT_EQ(means.size(), 4u);
    auto image = makeBuffer(8, 8, checker);
    auto frame = makeFrame(2, 2, filled(4, {0, 0, 0, 0}));
    auto object = placed(*frame);
    object.scaleX = object.scaleY = 0.25f;
    output.drawObject(object, *frame, image.get());
    const auto pixels = frame->texture->readFloat();
    for (std::size_t p = 0; p < 4; ++p)
        EXPECT_NEAR(pixels[p * 4], means[p], 2e-3) << "pixel " << p;
}

// ---- camera scopes --------------------------------------------------------

class CameraScopeTest : public OutputShaderEffectTest {
protected:
    static constexpr std::uint32_t side = 4;

    // An 8 × 8 image of one colour at z (view depth z + 1024).
    void drawAt(Media::RenderBuffer& frame, const std::shared_ptr<Edit::Object>& camera, float z,
                std::vector<float> color, float rotationY = 0)
    {
        auto image = makeBuffer(8, 8, filled(64, color));
        auto object = placed(frame);
        object.cameraObject = camera;
        object.positionZ = z;
        object.rotationY = rotationY;
        output.drawObject(object, frame, image.get());
    }
};

TEST_F(CameraScopeTest, TranslucentQuadsComposeInDepthOrderWhateverTheDrawingOrder)
{
    const std::vector<float> red = {0.5f, 0, 0, 0.5f};
    const std::vector<float> green = {0, 0.5f, 0, 0.5f};
    std::vector<std::vector<float>> results;
    for (bool farFirst : {true, false}) {
        auto frame = makeFrame(side, side, filled(side * side, {0.2f, 0.2f, 0.2f, 1}));
        auto camera = makeCamera(side, side);
        if (farFirst) {
            drawAt(*frame, camera, 1024, red);
            drawAt(*frame, camera, 0, green);
        } else {
            drawAt(*frame, camera, 0, green);
            drawAt(*frame, camera, 1024, red);
        }
        // Translucent fragments reach only the layer.
        expectHalfNear(frame->texture->readFloat(), filled(side * side, {0.2f, 0.2f, 0.2f, 1}), 1);
        EXPECT_NEAR(frame->getSecondDepthBuffer()->texture->readFloat()[0], 1024.0f, 0.01f);
        output.resolveTransparentLayer(*frame);
        results.push_back(frame->texture->readFloat());
    }
    // green + red × 0.5, over the frame.
    expectHalfNear(results[0], filled(side * side, {0.25f + 0.05f, 0.5f + 0.05f, 0.05f, 1}), 3);
    expectHalfNear(results[1], results[0], 1);
}

TEST_F(CameraScopeTest, OpaqueFragmentInFrontEmptiesTheLayer)
{
    auto frame = makeFrame(side, side, filled(side * side, {0, 0, 0, 0}));
    auto camera = makeCamera(side, side);
    drawAt(*frame, camera, 0, {0.5f, 0, 0, 0.5f});
    drawAt(*frame, camera, -512, {0, 0, 1, 1});
    EXPECT_EQ(frame->getWorkBuffer()->texture->readFloat()[3], 0.0f);
    EXPECT_NEAR(frame->getSecondDepthBuffer()->texture->readFloat()[0], 512.0f, 0.01f);
    EXPECT_NEAR(frame->getDepthBuffer()->texture->readFloat()[0], 512.0f, 0.01f);
    output.resolveTransparentLayer(*frame);
    expectHalfNear(frame->texture->readFloat(), filled(side * side, {0, 0, 1, 1}), 1);
}

// A fragment 0.25 behind the stored surface: t = 0.25, a quarter of its
// colour, depth unchanged. One 0.75 behind: t ≤ 0, discarded.
TEST_F(CameraScopeTest, FragmentNearTheStoredDepthIsWeightedAndWritesNoDepth)
{
    for (auto [behind, weight] : {std::pair{0.25f, 0.25f}, {0.75f, 0.0f}}) {
        SCOPED_TRACE(behind);
        auto frame = makeFrame(side, side, filled(side * side, {0, 0, 0, 0}));
        auto camera = makeCamera(side, side);
        drawAt(*frame, camera, 0, {1, 0, 0, 1});
        drawAt(*frame, camera, behind, {0, 1, 0, 1});
        EXPECT_NEAR(frame->getDepthBuffer()->texture->readFloat()[0], 1024.0f, 0.01f);
        const auto pixels = frame->texture->readFloat();
        // weight × green over red: (1 − weight) red, weight green.
        EXPECT_NEAR(pixels[0], 1 - weight, 0.01f);
        EXPECT_NEAR(pixels[1], weight, 0.01f);
    }
}

// With lights, set 2 stores the surface normal turned by the inverse
// transpose of the world matrix: the face normal of a quad turned by 30°
// about Y is the flat one turned the same way.
TEST_F(CameraScopeTest, LitScopeStoresNormalsTurnedWithTheObject)
{
    auto flat = makeFrame(side, side, filled(side * side, {0, 0, 0, 0}));
    flat->lights.push_back({1, {0, 0, -1}, {1, 1, 1, 1}});
    auto camera = makeCamera(side, side);
    drawAt(*flat, camera, 0, {1, 1, 1, 1});
    const auto flatNormal = pixel(flat->getFloatWorkBuffer()->texture->readFloat(), side, 1, 1);
    ASSERT_NEAR(std::fabs(flatNormal[2]), 1.0f, 1e-3);
    EXPECT_NEAR(flatNormal[3], 0.7f, 1e-3); // shine

    auto turned = makeFrame(side, side, filled(side * side, {0, 0, 0, 0}));
    turned->lights = flat->lights;
    drawAt(*turned, camera, 0, {1, 1, 1, 1}, 30);
    const auto normal = pixel(turned->getFloatWorkBuffer()->texture->readFloat(), side, 1, 1);
    const auto expected = Media::transform({0, 0, flatNormal[2], 0}, Media::Matrix4::rotationY(30));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(normal[c], expected[static_cast<std::size_t>(c)], 2e-3) << "component " << c;
}

// The layer's normal follows the fragment that outweighs the layer as it
// was: in front when a ≥ (1 − a) × T.a, behind when T.a < (1 − T.a) × a.
TEST_F(CameraScopeTest, LayerNormalFollowsTheHeavierFragment)
{
    struct Case {
        const char* name;
        float firstZ, firstAlpha, firstTurn, secondZ, secondAlpha, secondTurn;
        bool secondWins;
    };
    const Case cases[] = {
        {"light fragment in front", 100, 0.5f, 0, 0, 0.2f, 30, false},
        {"heavy fragment in front", 100, 0.5f, 0, 0, 0.8f, 30, true},
        {"heavy fragment behind", 0, 0.2f, 30, 100, 0.9f, 0, true},
        {"light fragment behind", 0, 0.6f, 30, 100, 0.5f, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = makeFrame(side, side, filled(side * side, {0, 0, 0, 0}));
        frame->lights.push_back({1, {0, 0, -1}, {1, 1, 1, 1}});
        auto camera = makeCamera(side, side);
        drawAt(*frame, camera, c.firstZ, {c.firstAlpha, 0, 0, c.firstAlpha}, c.firstTurn);
        drawAt(*frame, camera, c.secondZ, {0, c.secondAlpha, 0, c.secondAlpha}, c.secondTurn);
        const auto normal = pixel(frame->getSecondFloatWorkBuffer()->texture->readFloat(), side, 1, 1);
        const bool turned = std::fabs(normal[0]) > 0.25f;
        EXPECT_EQ(turned, (c.secondWins ? c.secondTurn : c.firstTurn) != 0) << normal[0];
    }
}

// Nine lights of type 0 and 2 (which add nothing in the pass): the frame is
// multiplied by ambient = the sum of the first eight's type-0 colours plus
// the product of their last floats; the ninth counts for neither. Stored
// normals with shine below 0 are skipped, as is the layer where its own
// normals say nothing is stored.
TEST_F(CameraScopeTest, LightingPassMultipliesByTheAmbientOfTheFirstEightLights)
{
    auto frame = makeFrame(2, 1, filled(2, {1, 1, 1, 1}));
    float ambient[3] = {0, 0, 0};
    float product = 1;
    for (int i = 0; i < 9; ++i) {
        const std::int32_t type = i % 3 == 0 ? 0 : 2;
        const float r = 0.01f * static_cast<float>(i + 1);
        const float last = 0.9f + 0.01f * static_cast<float>(i);
        frame->lights.push_back({type, {0, 0, -1}, {r, 2 * r, 3 * r, last}});
        if (i < 8) {
            if (type == 0)
                for (int c = 0; c < 3; ++c)
                    ambient[c] += r * static_cast<float>(c + 1);
            product *= last;
        }
    }
    const float stored[8] = {0, 0, -1, 0.5f, 0, 0, -1, -1};
    frame->getFloatWorkBuffer()->texture->upload(stored, Platform::GpuPixelLayout::Float);
    const float layer[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    frame->getWorkBuffer()->texture->upload(layer, Platform::GpuPixelLayout::Float);
    const float layerNormals[8] = {0, 0, -1, -1, 0, 0, -1, 0.5f};
    frame->getSecondFloatWorkBuffer()->texture->upload(layerNormals, Platform::GpuPixelLayout::Float);

    const std::array<Effect::OutputShaderEffect::CornerVector, 4> corners = {
        {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}};
    output.applyCameraLights(*frame, corners);
    const std::vector<float> lit = {ambient[0] + product, ambient[1] + product, ambient[2] + product, 1};
    std::vector<float> expectedFrame = lit;
    expectedFrame.insert(expectedFrame.end(), {1, 1, 1, 1});
    expectHalfNear(frame->texture->readFloat(), expectedFrame, 2);
    std::vector<float> expectedLayer = {0.5f, 0.5f, 0.5f, 0.5f};
    for (int c = 0; c < 3; ++c)
        expectedLayer.push_back(0.5f * lit[static_cast<std::size_t>(c)]);
    expectedLayer.push_back(0.5f);
    expectHalfNear(frame->getWorkBuffer()->texture->readFloat(), expectedLayer, 2);
}

} // namespace
