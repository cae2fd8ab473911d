// The camera control on the headless device: the default camera films a
// flat object exactly as the plain screen projection draws it, and the
// closing call lights a scope with lights before its guides, its resolve and
// the filters of its chain.
#include "effect/object/CameraControl.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/OutputShaderEffect.h"
#include "media/RenderBuffer.h"
#include "render/RenderObject.h"

#include "support/GpuServices.h"

#include <gtest/gtest.h>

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

} // namespace
