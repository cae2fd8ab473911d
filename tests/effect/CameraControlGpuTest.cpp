// The camera control on the headless device: the default camera films a
// flat object exactly as the plain screen projection draws it, and the
// closing call lights a scope with lights before its guides, its resolve and
// the filters of its chain; a floor grid cut to the lines in view draws the
// frame the whole grid draws.
#include "effect/object/CameraControl.h"

#include "anchor/AnchorList.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/OutputShaderEffect.h"
#include "media/RenderBuffer.h"
#include "render/RenderObject.h"
#include "render/RenderVideoWorker.h"

#include "support/GpuServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using PassJournal = std::vector<std::string>;

class FlatOutput : public Effect::OutputShaderEffect {};

class PassRecordingCamera : public Effect::CameraControl {
public:
    explicit PassRecordingCamera(PassJournal& journal) : journal(journal) {}
    std::shared_ptr<EffectBase> create() override { return nullptr; }
    PassJournal& journal;

protected:
    void lightScope(Render::RenderObject&, const std::array<CornerVector, 4>&) override { journal.push_back("lights"); }
    void drawGuides(Render::RenderObject&) override { journal.push_back("guides"); }
    void resolveScope(Render::RenderObject&) override { journal.push_back("resolve"); }
};

class ClosingFilter : public Effect::EffectBase {
public:
    explicit ClosingFilter(PassJournal& journal)
        : EffectBase(L"カメラフィルタ", Effect::EffectType::Filter, Effect::EffectMedia::Camera), journal(journal)
    {
    }
    std::shared_ptr<EffectBase> create() override { return nullptr; }
    void controlVideo(Render::RenderObject&) override { journal.push_back("filter"); }
    PassJournal& journal;
};

class CameraControlGpuTest : public TestSupport::GpuTest {
protected:
    Edit::Scene scene{0};
    std::shared_ptr<Edit::Object> cameraObject = std::make_shared<Edit::Object>();

    void placeCamera(std::shared_ptr<Effect::EffectBase> camera, std::int32_t width, std::int32_t height)
    {
        scene.setFrameSize(width, height);
        cameraObject->start = 0;
        cameraObject->end = 9;
        cameraObject->layerIndex = 0;
        cameraObject->effects = {std::move(camera)};
        scene.addObject(cameraObject);
    }

    Render::RenderObject contextFor(Media::RenderBuffer& frame)
    {
        Render::RenderObject context;
        context.scene = &scene;
        context.frameBuffer = &frame;
        context.setCurrentObject(cameraObject.get());
        return context;
    }
};

TEST_F(CameraControlGpuTest, DefaultCameraDrawsAFlatObjectAsWithoutACamera)
{
    constexpr std::uint32_t kSide = 16;
    auto camera = std::make_shared<Effect::CameraControl>();
    placeCamera(camera, kSide, kSide);
    std::vector<float> rgba;
    for (int i = 0; i < 16; ++i)
        rgba.insert(rgba.end(), {0.25f * static_cast<float>(i % 4), 0.5f, 0.0625f * static_cast<float>(i), 1.0f});
    auto image = makeBuffer(4, 4, rgba);
    const std::vector<float> background = filled(kSide * kSide, {0.1f, 0.2f, 0.3f, 1.0f});
    FlatOutput output;

    auto plain = makeFrame(kSide, kSide, background);
    Render::RenderObject flat;
    flat.frameBuffer = plain.get();
    flat.positionX = 3;
    flat.positionY = -2;
    output.drawObject(flat, *plain, image.get());

    auto filmed = makeFrame(kSide, kSide, background);
    Render::RenderObject scope = contextFor(*filmed);
    camera->controlVideo(scope); // opening
    ASSERT_EQ(scope.cameraObject, cameraObject);
    Render::RenderObject member = flat;
    member.frameBuffer = filmed.get();
    member.cameraObject = cameraObject;
    output.drawObject(member, *filmed, image.get());
    camera->controlVideo(scope); // closing

    const std::vector<float> expected = plain->texture->readFloat();
    ASSERT_NE(expected, background) << "the object was drawn";
    TestSupport::expectHalfNear(filmed->texture->readFloat(), expected, 1);
}

TEST_F(CameraControlGpuTest, ClosingLightsOnlyAScopeWithLightsThenGuidesResolveAndFilters)
{
    PassJournal journal;
    auto camera = std::make_shared<PassRecordingCamera>(journal);
    placeCamera(camera, 8, 8);
    cameraObject->effects.push_back(std::make_shared<ClosingFilter>(journal));
    auto frame = makeFrame(8, 8, filled(64, {0, 0, 0, 0}));

    Render::RenderObject scope = contextFor(*frame);
    camera->controlVideo(scope);
    camera->controlVideo(scope);
    EXPECT_EQ(journal, (PassJournal{"guides", "resolve", "filter"}));

    journal.clear();
    frame->lights.push_back({1, {0, 0, 1}, {1, 1, 1, 1}});
    scope = contextFor(*frame);
    camera->controlVideo(scope);
    camera->controlVideo(scope);
    EXPECT_EQ(journal, (PassJournal{"lights", "guides", "resolve", "filter"}));
    EXPECT_EQ(camera->cornerVectors, Effect::CameraControl::getCornerRays(camera->viewRecord, 8, 8));
}

// The focused camera's target axes through (0, 0, 0) lie at view depth 1024:
// seen directly they cross the frame's middle row and column; an opaque
// object drawn nearer (z = -100) hides them wholly.
TEST_F(CameraControlGpuTest, GuideLinesBehindAnOpaqueObjectAreHidden)
{
    constexpr std::uint32_t kSide = 16;
    const std::vector<float> background = filled(kSide * kSide, {0.0f, 0.0f, 0.0f, 1.0f});
    auto image = makeBuffer(32, 32, filled(32 * 32, {0.5f, 0.25f, 0.125f, 1.0f}));
    FlatOutput output;
    Anchor::AnchorList anchors;

    const auto render = [&](bool withObject) {
        auto camera = std::make_shared<Effect::CameraControl>();
        camera->createResource();
        EXPECT_NE(camera->getCommonResource(), nullptr);
        cameraObject = std::make_shared<Edit::Object>();
        placeCamera(camera, kSide, kSide);
        scene.setFocusObject(cameraObject);
        scene.gridStep = 0; // no floor grid: the axes alone
        auto frame = makeFrame(kSide, kSide, background);
        Render::RenderObject scope = contextFor(*frame);
        scope.anchorList = &anchors;
        camera->controlVideo(scope); // opening
        if (withObject) {
            Render::RenderObject member;
            member.frameBuffer = frame.get();
            member.cameraObject = cameraObject;
            member.positionZ = -100;
            output.drawObject(member, *frame, image.get());
        }
        scope.anchorList = &anchors; // the section hands the list back for the closing call
        camera->controlVideo(scope); // closing
        return frame->texture->readFloat();
    };

    const std::vector<float> axes = render(false);
    // The middle row (y = 8 holds the horizontal axis; its pixels changed).
    bool drawn = false;
    for (std::uint32_t x = 0; x < kSide; ++x)
        for (std::uint32_t y = 7; y <= 8; ++y)
            drawn = drawn || axes[(y * kSide + x) * 4] > 0.01f;
    EXPECT_TRUE(drawn) << "the axes show over an empty frame";
    EXPECT_NEAR(axes[0], 0.0f, 1e-6f) << "a corner is left alone";

    const std::vector<float> hidden = render(true);
    TestSupport::expectHalfNear(hidden, filled(kSide * kSide, {0.5f, 0.25f, 0.125f, 1.0f}), 1);
}

// Seen steeply down onto the floor from 1024 above it, a 32 × 32 frame shows
// the floor within some 20 of the target. A grid of step 4 over ±200 has
// few enough lines to be drawn whole; over ±20000 it has far more lines
// than the frame has pixels around its edge, and only the lines in view are
// kept: the frame is the same.
TEST_F(CameraControlGpuTest, AGridCutToTheLinesInViewDrawsTheSameFrame)
{
    constexpr std::uint32_t kSide = 32;
    const std::vector<float> background = filled(kSide * kSide, {0.0f, 0.0f, 0.0f, 1.0f});
    Anchor::AnchorList anchors;
    std::size_t lines = 0;
    const auto render = [&](float range) {
        auto camera = std::make_shared<Effect::CameraControl>();
        camera->createResource();
        camera->y.setValue(-1024.0, 0);
        camera->z.setValue(-200.0, 0);
        cameraObject = std::make_shared<Edit::Object>();
        placeCamera(camera, kSide, kSide);
        scene.gridStep = 4;
        scene.gridRange = range;
        auto frame = makeFrame(kSide, kSide, background);
        Render::RenderObject scope = contextFor(*frame);
        scope.anchorList = &anchors;
        camera->controlVideo(scope); // opening
        scope.anchorList = &anchors;
        lines = camera->collectGuides(scope).size();
        camera->controlVideo(scope); // closing
        return frame->texture->readFloat();
    };
    const std::vector<float> whole = render(200);
    int lit = 0;
    for (std::size_t i = 0; i < whole.size(); i += 4)
        lit += whole[i] > 0.1f ? 1 : 0;
    EXPECT_GT(lit, 100) << "grid lines cross the frame";
    EXPECT_LT(lit, static_cast<int>(kSide * kSide)) << "with the floor between them";
    EXPECT_EQ(lines, 202u);
    TestSupport::expectHalfNear(render(20000), whole, 1);
    EXPECT_LT(lines, 40u) << "of 20002";
}

// Seen through the free view from twice the distance, the real default
// camera's body fills the middle half of the frame with four translucent
// triangles from its eye (the centre) to its screen's corners: three dark
// ones and one light one.
TEST_F(CameraControlGpuTest, FreeViewShowsTheRealCameraAsFilledTriangles)
{
    constexpr std::uint32_t kSide = 32;
    auto camera = std::make_shared<Effect::CameraControl>();
    camera->createResource();
    placeCamera(camera, kSide, kSide);
    scene.gridStep = 0;
    scene.cameraView.eye = {0.0f, 0.0f, -2048.0f, 1.0f};
    Render::RenderVideoWorker worker;
    worker.cameraFreeView = 1;
    Anchor::AnchorList anchors;
    const float grey = 0.5f;
    auto frame = makeFrame(kSide, kSide, filled(kSide * kSide, {grey, grey, grey, 1.0f}));
    Render::RenderObject scope = contextFor(*frame);
    scope.videoWorker = &worker;
    scope.anchorList = &anchors;
    camera->controlVideo(scope);
    ASSERT_TRUE(camera->freeView);
    scope.anchorList = &anchors;
    camera->controlVideo(scope);
    const std::vector<float> pixels = frame->texture->readFloat();
    const auto red = [&](std::uint32_t x, std::uint32_t y) { return pixels[(y * kSide + x) * 4]; };

    EXPECT_NEAR(red(1, 1), grey, 1e-3f) << "outside the body";
    // The middle of each side, away from the edge lines.
    const float dark = grey * 0.7f, light = grey * 0.7f + 0.3f;
    std::vector<float> sides = {red(16, 10), red(16, 22), red(10, 16), red(22, 16)};
    std::sort(sides.begin(), sides.end());
    EXPECT_NEAR(sides[0], dark, 2e-3f);
    EXPECT_NEAR(sides[1], dark, 2e-3f);
    EXPECT_NEAR(sides[2], dark, 2e-3f);
    EXPECT_NEAR(sides[3], light, 2e-3f);
}

} // namespace
