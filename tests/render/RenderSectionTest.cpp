// The video render section: the order of the tasks it queues (groups, time
// controls, cameras with their depth sort, clipping), the recursion guard,
// and the clipping combine and tint passes read back from small frames.
#include "render/RenderSection.h"

#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemInteger.h"
#include "effect/object/CameraControl.h"
#include "effect/object/GroupControl.h"
#include "media/Direct3DService.h"
#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/RenderVideoWorker.h"
#include "render/ResourceCache.h"
#include "resource/ResourceService.h"
#include "setting/SettingService.h"

#include "setting/SettingTestEnvironment.h"
#include "support/GpuServices.h"
#include "support/LogCapture.h"
#include "support/PythonOracle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Render::RenderVideoWorker;
using Section = Render::RenderWorkerBase::RenderSection;
using testing::ElementsAre;
namespace EffectType = Effect::EffectType;
namespace EffectMedia = Effect::EffectMedia;

// Lines written from the walking thread and the object worker.
class TaskLog {
public:
    // Lines are stored in the order in which callers get the mutex, so the log shows the order in
    // which tasks really ran, whichever thread they ran on.
    void add(std::string line)
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    // Returns a copy made under the lock, so a test can compare it without holding the mutex. The
    // list is complete only once the worker's queued tasks have been waited for.
    std::vector<std::string> lines()
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// What a task's render object says about its scope.
std::string scopeOf(const Render::RenderObject& object, const Media::RenderBuffer* frame)
{
    // The suffixes have a fixed order (group, camera, off-frame), and the expected strings rely on
    // it. An object in a group drawing to the usual frame gives just " group".
    std::string text;
    if (object.groupObject)
        text += " group";
    if (object.cameraObject)
        text += " camera";
    // Compares the buffer's address, not its contents: a task that draws into a clipping mask or
    // into another scene frame's buffer is marked.
    if (object.frameBuffer != frame)
        text += " off-frame";
    return text;
}

// An effect of any kind and name that logs its object task's input and its
// control task, with a layer-range item.
class Fake : public Effect::EffectBase {
public:
    // The effect name is a parameter because the section treats effects differently by name: a
    // test gives an output the name 基本出力 and its object is then drawn outside the camera.
    Fake(TaskLog& log, std::string tag, std::uint8_t type, const wchar_t* name = L"テスト",
         std::uint8_t media = EffectMedia::Video)
        : EffectBase(name, type, media), log(log), tag(std::move(tag))
    {
    }
    // Logs before the hook runs, with the frame the render object holds at that moment, so a frame
    // changed by a time control shows up here. Without a hook it returns null: the object has no
    // image and its output is not called.
    std::unique_ptr<Media::ResourceBuffer> inputVideo(Render::RenderObject& object) override
    {
        log.add(tag + " f=" + std::to_string(object.frame) + scopeOf(object, frame));
        return onInput ? onInput(object) : nullptr;
    }
    // Writes no log line, so expected lists show a prepare step only through its effects on other
    // tasks. The hook may change the render object or throw.
    void prepareVideo(Render::RenderObject& object) override
    {
        if (onPrepare)
            onPrepare(object);
    }
    // Also silent in the log; the pixel tests hook it to do real drawing.
    void outputVideo(Render::RenderObject& object, Media::RenderBuffer& target, Media::ResourceBuffer* image) override
    {
        if (onOutput)
            onOutput(object, target, image);
    }
    void controlVideo(Render::RenderObject& object) override { log.add(tag + ".control" + scopeOf(object, frame)); }
    // Tests set positionZ and alpha in this view to steer the camera's depth sort.
    Effect::OutputView getOutputView(Render::RenderObject&) override { return view; }
    Effect::EffectItemInteger* getLayerRange() override { return &range; }
    std::shared_ptr<EffectBase> create() override { return nullptr; }

    // Held by reference, so the log has to outlive each task that may still call this effect.
    TaskLog& log;
    std::string tag;
    // Stays null unless the fixture's fake() sets it. A Fake built directly would report "
    // off-frame" for a task that has a frame buffer.
    const Media::RenderBuffer* frame = nullptr;
    Effect::OutputView view;
    // Built from the base class's items, which exist by then because bases are constructed before
    // members. Tests overwrite range.value to choose how many layers a control covers.
    Effect::EffectItemInteger range{items, L"対象レイヤー数", 1, 1, 0, 100};
    // The hooks may be empty and are tested before each call, since calling an empty std::function
    // throws. They can run on the object worker, so what they capture by reference must live until
    // the tasks have been waited for.
    std::function<std::unique_ptr<Media::ResourceBuffer>(Render::RenderObject&)> onInput;
    std::function<void(Render::RenderObject&)> onPrepare;
    std::function<void(Render::RenderObject&, Media::RenderBuffer&, Media::ResourceBuffer*)> onOutput;
};

// Derives from the real GroupControl because a test reads the enclosing group's layer that the
// walk stores in it. Its log line carries no tag, so two groups in one scene can be told apart
// only by their position in the log.
class FakeGroup : public Effect::GroupControl {
public:
    FakeGroup(TaskLog& log, std::int32_t count)
        : GroupControl(L"グループ制御", EffectType::Control, EffectMedia::Video), log(log)
    {
        range.value = count;
    }
    void controlVideo(Render::RenderObject&) override { log.add("group.control"); }
    Effect::EffectItemInteger* getLayerRange() override { return &range; }
    std::shared_ptr<EffectBase> create() override { return nullptr; }
    TaskLog& log;
    Effect::EffectItemInteger range{items, L"対象レイヤー数", 1, 1, 0, 100};
};

// A camera whose opening task sets its view-projection for the frame after a
// pause, so a sort that does not wait for it reads the previous frame's.
class FakeCamera : public Effect::CameraControl {
public:
    FakeCamera(TaskLog& log, std::string tag, std::int32_t count)
        : CameraControl(L"カメラ制御", EffectType::Control, EffectMedia::Video), log(log), tag(std::move(tag))
    {
        range.value = count;
    }
    // Called twice for one camera scope. The opening task has no camera object yet, which is how
    // it is recognised; the closing task has one and leaves the matrix alone.
    void controlVideo(Render::RenderObject& object) override
    {
        if (!object.cameraObject) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            // Even frames look along +z, odd frames from the other side.
            const float flip = object.frame % 2 ? -1.0f : 1.0f;
            // The flip negates z, so of two objects at z 100 and -100 the deeper one changes
            // between even and odd frames. A sort using the matrix of the frame before would
            // therefore give the opposite order.
            viewProjectionMatrix =
                Media::Matrix4::scaling(1.0f, 1.0f, flip) * Media::Matrix4::translation(0.0f, 0.0f, 500.0f);
        }
        // Logged after the pause and the matrix change, so an ".open" line means that the matrix
        // for this frame is already set.
        log.add(tag + (object.cameraObject ? ".close" : ".open"));
    }
    Effect::EffectItemInteger* getLayerRange() override { return &range; }
    std::shared_ptr<EffectBase> create() override { return nullptr; }
    TaskLog& log;
    std::string tag;
    Effect::EffectItemInteger range{items, L"対象レイヤー数", 0, 0, 0, 100};
};

// Runs a real worker on a scene filled with fake effects. A test places objects on layers, sets
// hooks, views and flags, calls render(), and then compares the log or reads the frame back.
class RenderSectionTest : public testing::Test {
protected:
    // The GPU services are created once per suite and shared by its tests. A derived fixture is a
    // suite of its own and inherits these two functions, so it creates them again in the same
    // static pointer.
    static void SetUpTestSuite() { gpu_ = new TestSupport::GpuServices; }
    static void TearDownTestSuite()
    {
        delete gpu_;
        gpu_ = nullptr;
    }

    void SetUp() override
    {
        // Creation order matters: the worker is given a raw pointer to the edit service, and the
        // scene comes from that service's project.
        settings = std::make_unique<Setting::SettingService>(metrics);
        edit = std::make_unique<Edit::EditService>();
        scene = edit->getProject().getOrCreateScene(edit->getCurrentSceneId());
        scene->setFrameSize(8, 6);
        worker = std::make_unique<RenderVideoWorker>(gpu_->direct3D.get(), edit.get());
    }
    // Releases in reverse order of creation, the worker first, because it was given raw pointers
    // to the edit service and the device. The log, the frame and the effect maps are not reset,
    // which matters to a test that calls TearDown and SetUp itself.
    void TearDown() override
    {
        worker.reset();
        edit.reset();
        settings.reset();
    }

    std::shared_ptr<Fake> fake(std::string tag, std::uint8_t type, const wchar_t* name = L"テスト")
    {
        auto effect = std::make_shared<Fake>(log, std::move(tag), type, name);
        // Makes the fixture's frame the reference for the " off-frame" suffix.
        effect->frame = &frame;
        return effect;
    }
    // An image object: a logging input and a standard output.
    std::shared_ptr<Edit::Object> image(std::int32_t layer, std::string tag, const wchar_t* output = L"標準描画")
    {
        auto input = fake(tag, EffectType::Input);
        // Kept by tag so that a test can set hooks and views after placing the object. Using a tag
        // again replaces the earlier entry.
        inputs[tag] = input;
        // The ".out" tag does not appear in the expected lists, because an output's drawing is not
        // logged.
        auto out = fake(tag + ".out", EffectType::Output, output);
        outputs[tag] = out;
        return place(layer, {input, out});
    }
    // Objects span frames 0 to 100, which covers all frames the tests ask for, including 17 after
    // a time shift. Flags such as clipping or camera are set on the returned object before
    // rendering.
    std::shared_ptr<Edit::Object> place(std::int32_t layer, std::vector<std::shared_ptr<Effect::EffectBase>> effects)
    {
        auto object = std::make_shared<Edit::Object>();
        object->layerIndex = layer;
        object->start = 0;
        object->end = 100;
        object->effects = std::move(effects);
        scene->addObject(object);
        return object;
    }
    // Sets layerRange as well, marking the object as a control over the layers after it. Controls
    // that cover no layers are added with place() instead.
    std::shared_ptr<Edit::Object> control(std::int32_t layer, std::shared_ptr<Effect::EffectBase> effect)
    {
        auto object = place(layer, {std::move(effect)});
        object->layerRange = 1;
        return object;
    }
    // Builds the section of frame on this thread and waits for its tasks.
    void render(std::int32_t at, std::int32_t lastLayer = RenderVideoWorker::kAllLayers,
                Anchor::AnchorList* anchors = nullptr)
    {
        {
            // The inner block destroys the section before the wait below, so tasks queued by its
            // destructor are waited for too.
            Section section(*worker, *scene, at, frame, &cache, anchors, 0, lastLayer, false);
        }
        // Needed before a test reads the log, the frame or a variable captured by a hook, as the
        // object worker may still be writing to them.
        worker->getObjectThread().waitTasks();
    }

    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    std::unique_ptr<Setting::SettingService> settings;
    std::unique_ptr<Edit::EditService> edit;
    std::shared_ptr<Edit::Scene> scene;
    std::unique_ptr<RenderVideoWorker> worker;
    // Starts without a size. It is the target of render() and the buffer that log lines are
    // compared against.
    Media::RenderBuffer frame;
    Render::ResourceCache cache{1u << 24};
    TaskLog log;
    std::map<std::string, std::shared_ptr<Fake>> inputs;
    std::map<std::string, std::shared_ptr<Fake>> outputs;

    static inline TestSupport::GpuServices* gpu_ = nullptr;
};

// ---- groups ----

TEST_F(RenderSectionTest, GroupCoversItsCountOfLayersAndTheFinalTaskFreesTheLastImage)
{
    // With a count of 2 the group on layer 0 covers layers 1 and 2, so layer 3 is the first one
    // outside.
    control(0, std::make_shared<FakeGroup>(log, 2));
    image(1, "L1");
    image(2, "L2");
    image(3, "L3");
    // The last object is the one that delivers an image. An object without an image leaves the
    // worker's last image as it was, so the null check below would prove nothing if no object had
    // delivered one.
    inputs["L3"]->onInput = [](Render::RenderObject&) { return std::make_unique<Media::ResourceBuffer>(2, 2); };
    render(5);
    EXPECT_THAT(log.lines(), ElementsAre("group.control", "L1 f=5 group", "L2 f=5 group", "L3 f=5"));
    // The clear task sized the frame; the final task dropped L3's image.
    EXPECT_EQ(frame.width, 8u);
    EXPECT_EQ(frame.height, 6u);
    EXPECT_EQ(worker->lastObjectImage, nullptr);
}

TEST_F(RenderSectionTest, HiddenLayerInsideAGroupDoesNotEndIt)
{
    control(0, std::make_shared<FakeGroup>(log, 1));
    image(1, "hidden");
    scene->setLayerHidden(1, true);
    image(2, "after");
    // Covers layers 4 and 5. Layer 4 is empty but still uses up one of the two, as the hidden
    // layer 1 does in the first group.
    control(3, std::make_shared<FakeGroup>(log, 2));
    image(5, "inner");
    render(0);
    // The first group covers layer 1 only: layer 2 is past it although the
    // hidden layer 1 drew nothing.
    EXPECT_THAT(log.lines(), ElementsAre("group.control", "after f=0", "group.control", "inner f=0 group"));
}

TEST_F(RenderSectionTest, GroupCountZeroCoversEveryFollowingLayerAndTheLastLayerLimitsTheWalk)
{
    control(0, std::make_shared<FakeGroup>(log, 0));
    image(1, "near");
    image(60, "far");
    image(61, "cut");
    // The last layer is inclusive: layer 60 is drawn and layer 61 is not, although the group's
    // count of 0 would cover both.
    render(0, 60);
    EXPECT_THAT(log.lines(), ElementsAre("group.control", "near f=0 group", "far f=0 group"));
}

TEST_F(RenderSectionTest, NestedGroupStoresItsEnclosingGroupLayer)
{
    // The outer count of 0 keeps that group open past layer 4, so the inner group starts inside it
    // and stores layer 2. The outer one has nothing around it and stores -1.
    auto outer = std::make_shared<FakeGroup>(log, 0);
    auto inner = std::make_shared<FakeGroup>(log, 1);
    control(2, outer);
    control(4, inner);
    image(5, "a");
    render(0);
    EXPECT_EQ(outer->enclosingGroupLayer, -1);
    EXPECT_EQ(inner->enclosingGroupLayer, 2);
}

// ---- controls without a layer range ----

// A control like the scene change: no layer-range item (the base's
// getLayerRange throws), acting on the layers above it in its control task.
class RangelessControl : public Effect::EffectBase {
public:
    // Does not override getLayerRange, so a walk that asked this control for its range would meet
    // the base's exception.
    explicit RangelessControl(TaskLog& log)
        : EffectBase(L"シーンチェンジ", EffectType::Control, EffectMedia::Video), log(log)
    {
    }
    void controlVideo(Render::RenderObject&) override { log.add("change.control"); }
    std::shared_ptr<EffectBase> create() override { return nullptr; }
    TaskLog& log;
};

TEST_F(RenderSectionTest, ControlWithoutLayerRangeRunsInLayerOrderInsideAGroup)
{
    // Covers layers 1 to 3. The control on layer 2 uses up one of them like an image object would,
    // so layer 4 is outside.
    control(0, std::make_shared<FakeGroup>(log, 3));
    image(1, "below");
    place(2, {std::make_shared<RangelessControl>(log)});
    image(3, "above");
    image(4, "outside");
    render(5);
    // The control neither ends the group nor throws out of the walk.
    EXPECT_THAT(log.lines(),
                ElementsAre("group.control", "below f=5 group", "change.control", "above f=5 group", "outside f=5"));
}

// ---- time control ----

TEST_F(RenderSectionTest, TimeControlRewritesOnlyItsLayersAndDoesNotStack)
{
    // Adds a control that moves the frame on by 10 in its prepare step. The time is set after the
    // frame so that the two agree.
    auto shift = [this](std::int32_t layer, std::int32_t count) {
        auto time = fake("time", EffectType::Control, L"時間制御(オブジェクト)");
        time->range.value = count;
        time->onPrepare = [](Render::RenderObject& object) {
            object.frame += 10;
            object.setTime(object.frame);
        };
        control(layer, time);
    };
    image(0, "before");
    shift(1, 1);
    image(2, "covered");
    image(3, "after");
    // Starts again from the asked frame: 7 + 10 = 17. If the shifts added up, layer 5 would log
    // 27.
    shift(4, 0);
    image(5, "second");
    render(7);
    // No task for a time control; the second starts from the asked frame.
    EXPECT_THAT(log.lines(), ElementsAre("before f=7", "covered f=17", "after f=7", "second f=17"));
}

// ---- recursion guard ----

TEST_F(RenderSectionTest, SceneShowingItselfLogsAndStaysTransparentWhileTheOuterFrameGoesOn)
{
    TestSupport::LogCapture capture;
    std::shared_ptr<Media::ImageBuffer> inner;
    auto scenes = image(0, "scene");
    // Asks for the same scene and frame while the outer section is still rendering it, which is
    // the case the guard has to catch.
    inputs["scene"]->onPrepare = [&](Render::RenderObject& object) {
        // The callback fills a local by reference. This works because render() waits for the tasks
        // before the test reads it.
        worker->renderSceneFrame(*scene, object.frame, [&](std::shared_ptr<Media::ImageBuffer> read) { inner = read; });
    };
    image(1, "next");
    render(3);
    const std::string expected = "recursive scene. index=" + std::to_string(scene->getId()) + " num=1";
    bool warned = false;
    // The log type is compared by address, since each type is one static object.
    for (const auto& line : capture.lines())
        warned |= line.message == expected && line.type == &System::Log::Type::warning;
    EXPECT_TRUE(warned);
    // The refused inner render still delivers an image of the scene's width. The check is an
    // assert because the pointer is dereferenced next.
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->width, 8u);
    const auto* bytes = static_cast<const std::uint8_t*>(inner->pixels.getData());
    // Looks at the first 8 * 8 = 64 bytes. The assert stops at the first byte that is not zero
    // instead of reporting each one.
    for (std::size_t i = 0; i < static_cast<std::size_t>(inner->width) * 8u; ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
    // "scene" appears once: the inner render drew no objects, and the outer walk still went on to
    // layer 1.
    EXPECT_THAT(log.lines(), ElementsAre("scene f=3", "next f=3"));
}

TEST_F(RenderSectionTest, SceneChangePreviousFrameIsNoRecursionAndAFailedWalkFreesItsKey)
{
    TestSupport::LogCapture capture;
    image(0, "base");
    auto change = fake("change", EffectType::Control, L"シーンチェンジ");
    // Asks for the frame before, from within the walk of the current one. The scene is the same
    // but the frame differs, so the guard must let it pass. The log holds one "base f=3" and a
    // single "change.control", so the nested walk drew layer 0 and not the change itself.
    change->onPrepare = [&](Render::RenderObject& object) {
        object.previousFrame = worker->renderSceneChangeFrame(*scene, object.frame - 1, 1, 0);
    };
    place(1, {change});
    render(4);
    // The previous frame draws into its own buffer, before the change's task.
    EXPECT_THAT(log.lines(), ElementsAre("base f=4", "base f=3 off-frame", "change.control"));
    for (const auto& line : capture.lines())
        EXPECT_EQ(line.message.find("recursive"), std::string::npos) << line.message;

    // A prepare step that throws leaves the section with its key removed.
    change->onPrepare = [](Render::RenderObject&) { throw std::runtime_error("prepare failed"); };
    EXPECT_THROW(render(5), std::runtime_error);
    // The exception left render() before its own wait, so tasks queued ahead of the throw are
    // waited for here.
    worker->getObjectThread().waitTasks();
    EXPECT_TRUE(worker->getRenderingScenes().empty());
    change->onPrepare = nullptr;
    render(6);
    for (const auto& line : capture.lines())
        EXPECT_EQ(line.message.find("recursive"), std::string::npos) << line.message;
}

// ---- camera ----

TEST_F(RenderSectionTest, CameraWithoutObjectsStillOpensAndCloses)
{
    // A count of 0 covers all following layers. There are none with objects here, yet both camera
    // tasks are expected.
    control(0, std::make_shared<FakeCamera>(log, "cam", 0));
    render(0);
    EXPECT_THAT(log.lines(), ElementsAre("cam.open", "cam.close"));
}

TEST_F(RenderSectionTest, SecondCameraEndsTheFirstScopeBeforeItOpens)
{
    // The first camera's count of 0 would reach past layer 2, so it is the second camera, not the
    // count, that ends its scope.
    control(0, std::make_shared<FakeCamera>(log, "one", 0));
    image(1, "a");
    control(2, std::make_shared<FakeCamera>(log, "two", 0));
    image(3, "b");
    render(0);
    EXPECT_THAT(log.lines(),
                ElementsAre("one.open", "a f=0 camera", "one.close", "two.open", "b f=0 camera", "two.close"));
}

TEST_F(RenderSectionTest, ObjectsTheCameraDoesNotPlaceAreDrawnAfterItsCloseWithoutIt)
{
    // The two objects left out keep their layer order after the close, while "placed" on the
    // higher layer 3 is drawn before them. One is left out by its output's name, the other by its
    // camera flag.
    control(0, std::make_shared<FakeCamera>(log, "cam", 0));
    image(1, "basic", L"基本出力");
    image(2, "untargeted")->camera = 0;
    image(3, "placed");
    render(0);
    EXPECT_THAT(log.lines(), ElementsAre("cam.open", "placed f=0 camera", "cam.close", "basic f=0", "untargeted f=0"));
}

TEST_F(RenderSectionTest, CameraEndsPastItsCountAndTranslucentObjectsSortAfterOpaqueOnes)
{
    control(0, std::make_shared<FakeCamera>(log, "cam", 3));
    image(1, "far");
    image(2, "glass");
    image(3, "near");
    image(4, "outside");
    // At frame 0 the greater z is drawn first: "near" at 100 comes before "far" at -200. "glass"
    // at 400 would lead, but its alpha of 0.5 puts it after both opaque objects.
    outputs["far"]->view.positionZ = -200.0f;
    outputs["glass"]->view.positionZ = 400.0f;
    outputs["glass"]->view.alpha = 0.5f;
    outputs["near"]->view.positionZ = 100.0f;
    render(0);
    EXPECT_THAT(log.lines(), ElementsAre("cam.open", "near f=0 camera", "far f=0 camera", "glass f=0 camera",
                                         "cam.close", "outside f=0"));
}

TEST_F(RenderSectionTest, DepthSortFollowsThisFramesCameraWhenItMoves)
{
    control(0, std::make_shared<FakeCamera>(log, "cam", 0));
    image(1, "a");
    image(2, "b");
    // Frame 0 draws "a" (z 100) first; frame 1 flips the view and draws "b" first; frame 2 flips
    // back. Each render after the first would come out reversed if it sorted with the matrix left
    // by the one before.
    outputs["a"]->view.positionZ = 100.0f;
    outputs["b"]->view.positionZ = -100.0f;
    render(0);
    render(1);
    render(2);
    EXPECT_THAT(log.lines(), ElementsAre("cam.open", "a f=0 camera", "b f=0 camera", "cam.close", //
                                         "cam.open", "b f=1 camera", "a f=1 camera", "cam.close", //
                                         "cam.open", "a f=2 camera", "b f=2 camera", "cam.close"));
}

TEST_F(RenderSectionTest, ClippingObjectInsideACameraIsDrawnIntoTheMaskAtOnce)
{
    control(0, std::make_shared<FakeCamera>(log, "cam", 0));
    // The mask is drawn right after the camera opens and is not held back for the sort. Its line
    // has no " camera" because a clipping object loses its camera object.
    image(1, "clip")->clipping = 1;
    image(2, "a");
    render(0);
    EXPECT_THAT(log.lines(), ElementsAre("cam.open", "clip f=0 off-frame", "a f=0 camera", "cam.close"));
}

// ---- clipping, read back ----

// Objects whose input is a frame-sized picture: every texel one colour, or
// opaque only inside a rectangle; the output draws it over the target.
class ClippingPixels : public RenderSectionTest {
protected:
    // The base has to run first because it creates the scene. The 4 x 4 size replaces its 8 x 6 so
    // that the inputs below match the frame texel for texel.
    void SetUp() override
    {
        RenderSectionTest::SetUp();
        scene->setFrameSize(4, 4);
    }
    std::shared_ptr<Edit::Object> painted(std::int32_t layer, std::string tag, std::array<float, 4> color,
                                          std::array<int, 4> rect = {0, 0, 4, 4})
    {
        auto object = image(layer, tag);
        // Captures by value, since the hook runs after painted() has returned. The rectangle is
        // left, top, right, bottom with the last two exclusive: {0, 0, 2, 4} fills columns 0 and 1
        // of all four rows.
        inputs[tag]->onInput = [color, rect](Render::RenderObject&) {
            // Texels outside the rectangle stay zero in all four channels, so they are transparent
            // and leave the target as it was.
            std::vector<float> texels(4 * 4 * 4, 0.0f);
            for (int y = rect[1]; y < rect[3]; ++y)
                for (int x = rect[0]; x < rect[2]; ++x)
                    for (int c = 0; c < 4; ++c)
                        texels[static_cast<std::size_t>((y * 4 + x) * 4 + c)] = color[static_cast<std::size_t>(c)];
            auto buffer = std::make_unique<Media::ResourceBuffer>(4, 4);
            buffer->texture->upload(texels.data(), Platform::GpuPixelLayout::Float);
            return buffer;
        };
        // Draws into whatever target the task passes, so the same hook serves objects drawn to the
        // frame and clipping objects drawn to the mask.
        outputs[tag]->onOutput = [](Render::RenderObject&, Media::RenderBuffer& target, Media::ResourceBuffer* image) {
            auto& resources = Resource::ResourceService::Get();
            resources.shaderList.copyShader.drawResourceToRender(target, *image, resources.shaderList.constantBuffer,
                                                                 resources.blendStateList[0].createResource());
        };
        return object;
    }
    // The red channel of each texel, row 0 first.
    std::vector<float> reds()
    {
        // The read back runs on the test's thread, so the device lock is held while it does.
        Media::Direct3DService::Lock lock(*gpu_->direct3D->device);
        const auto texels = frame.texture->readFloat();
        std::vector<float> red;
        for (std::size_t i = 0; i < texels.size(); i += 4)
            red.push_back(texels[i]);
        return red;
    }
};

TEST_F(ClippingPixels, FirstObjectAfterTheClippingObjectFixesTheEndLayer)
{
    // Background 0.25 everywhere; the mask covers the left half; the object
    // after it paints 0.5 everywhere; the top half is then painted 1.
    struct Case {
        const char* name;
        bool afterIsRangedControl;
        std::vector<float> expected;
    };
    // The mask limits "half" to columns 0 and 1, leaving .25 in the others. "top" comes after the
    // end layer and paints rows 0 and 1 at full width.
    const std::vector<float> cutAfterFirst = {1, 1, 1, 1, 1, 1, 1, 1, .5f, .5f, .25f, .25f, .5f, .5f, .25f, .25f};
    // A ranged control first (a group covering one layer) keeps the top
    // painting inside the scope: it is cut too.
    const std::vector<float> cutAfterRange = {1,   1,   .25f, .25f, 1,   1,   .25f, .25f,
                                              .5f, .5f, .25f, .25f, .5f, .5f, .25f, .25f};
    for (const Case& c : {Case{"plain object", false, cutAfterFirst}, Case{"ranged control", true, cutAfterRange}}) {
        SCOPED_TRACE(c.name);
        // Gives each case a new scene and worker; without this the objects of the first case would
        // still be on their layers in the second.
        TearDown();
        SetUp();
        painted(0, "background", {.25f, 0, 0, 1});
        // The clipping object is black but opaque. It still covers the left half, so the mask
        // takes its coverage from alpha, not from colour.
        painted(1, "clip", {0, 0, 0, 1}, {0, 0, 2, 4})->clipping = 1;
        std::int32_t layer = 2;
        // The group takes layer 2 and moves the others to 3 and 4, which are exactly the two
        // layers it covers.
        if (c.afterIsRangedControl)
            control(layer++, std::make_shared<FakeGroup>(log, 2));
        painted(layer, "half", {.5f, 0, 0, 1});
        painted(layer + 1, "top", {1, 0, 0, 1}, {0, 0, 4, 2});
        render(0);
        TestSupport::expectHalfNear(reds(), c.expected);
    }
}

TEST_F(ClippingPixels, TwoClippingObjectsInARowShareOneMask)
{
    painted(0, "background", {.25f, 0, 0, 1});
    // The masks cover column 0 and column 3. If the second replaced the first, column 0 would stay
    // at .25.
    painted(1, "left", {0, 0, 0, 1}, {0, 0, 1, 4})->clipping = 1;
    painted(2, "right", {0, 0, 0, 1}, {3, 0, 4, 4})->clipping = 1;
    painted(3, "paint", {1, 0, 0, 1});
    render(0);
    std::vector<float> expected;
    for (int y = 0; y < 4; ++y)
        expected.insert(expected.end(), {1, .25f, .25f, 1});
    TestSupport::expectHalfNear(reds(), expected);
}

TEST_F(ClippingPixels, ClippingObjectWithNothingAfterItReturnsTheFrameToTheSnapshot)
{
    painted(0, "background", {.25f, 0, 0, 1});
    // The black of the clipping object must not reach the frame: the left half reads .25 like the
    // rest.
    painted(1, "clip", {0, 0, 0, 1}, {0, 0, 2, 4})->clipping = 1;
    render(0);
    TestSupport::expectHalfNear(reds(), std::vector<float>(16, .25f));
}

// The combine and tint passes on a 64 x 64 frame against a numpy
// transcription of the rule: inside the mask what was drawn since the
// snapshot, outside the snapshot, linear in the mask's alpha.
class ClippingCombine : public TestSupport::GpuTest {
protected:
    // The Python script has the same size written into it as 64 * 64, so the two must change
    // together.
    static constexpr std::uint32_t kSide = 64;
};

TEST_F(ClippingCombine, MixesFrameAndSnapshotByMaskAlphaAndTintsOnlyVisiblePreviewMasks)
{
    std::vector<float> snapshotTexels;
    std::vector<float> frameTexels;
    std::vector<std::uint8_t> maskBytes;
    // Frame and snapshot get different gradients, so swapping the two or the x and y axes changes
    // the result.
    for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) {
            const float u = static_cast<float>(x) / kSide;
            const float v = static_cast<float>(y) / kSide;
            snapshotTexels.insert(snapshotTexels.end(), {u * 0.5f, 0.25f, v * 0.5f, 0.5f + u * 0.25f});
            frameTexels.insert(frameTexels.end(), {v, u * 0.5f, 0.75f, 1.0f});
            // Columns 0-15 uncovered, 16-31 half (128), 32-63 a ramp up to full.
            std::uint8_t a = x < 16   ? 0
                             : x < 32 ? 128
                                      : static_cast<std::uint8_t>(std::min(255u, (x - 32) * 8 + y % 8));
            // The ramp starts at 0 to 7 in column 32 and ends at 248 to 255 in column 63, where
            // (63 - 32) * 8 = 248 and y % 8 adds up to 7.
            maskBytes.push_back(a);
        }
    const std::string script = R"(
import sys, numpy as np
v = np.array(sys.stdin.read().split(), dtype=np.float64)
n = 64 * 64
snap = v[:4*n].reshape(n, 4); frame = v[4*n:8*n].reshape(n, 4)
a = (v[8*n:9*n] / 255.0).reshape(n, 1)
out = snap * (1 - a) + frame * a
print(' '.join(repr(float(x)) for x in out.ravel()))
)";
    // The order has to match the script's slices: four values per texel of the snapshot, four of
    // the frame, then one mask byte, which the script divides by 255.
    std::vector<float> input = snapshotTexels;
    input.insert(input.end(), frameTexels.begin(), frameTexels.end());
    for (std::uint8_t a : maskBytes)
        input.push_back(a);
    const std::vector<float> expected =
        TestSupport::parseFloats(TestSupport::runPython(script, TestSupport::floatText(input)));

    // Builds new buffers on each call because the combine writes its result into the frame.
    auto runCombine = [&](bool preview, std::int32_t visible) {
        auto snapshot = makeBuffer(kSide, kSide, snapshotTexels);
        auto frame = makeFrame(kSide, kSide, frameTexels);
        Media::RenderBuffer mask(direct3D().maskFormat);
        mask.createTexture2D(kSide, kSide);
        mask.texture->upload(maskBytes.data());
        RenderVideoWorker worker(&direct3D(), nullptr);
        worker.visibleClippingObject = visible;
        Anchor::AnchorList anchors;
        Render::RenderObject object;
        object.frameBuffer = frame.get();
        // A non-null anchor list is what marks the render as an edit preview; the tint needs both
        // this and a non-zero visibleClippingObject.
        object.anchorList = preview ? &anchors : nullptr;
        Section::combineClipping(worker, object, mask, *snapshot);
        // Copied because the worker that owns the colour is destroyed when the lambda returns.
        std::vector<float> tint(worker.getClippingMaskColor(), worker.getClippingMaskColor() + 4);
        return std::make_pair(frame->texture->readFloat(), tint);
    };

    // Export frames and previews with the tint off: the rule alone. The
    // frame is read once in half floats, the mix written once more.
    for (auto [preview, visible] : {std::pair{false, 1}, std::pair{true, 0}}) {
        SCOPED_TRACE(preview ? "preview, tint off" : "export");
        TestSupport::expectHalfNear(runCombine(preview, visible).first, expected, 2);
    }
    // Edit preview with the tint: the premultiplied colour over the result,
    // scaled by the mask's coverage, only where the mask covers.
    const auto [tinted, color] = runCombine(true, 1);
    // Starts from the untinted result and uses the colour read from the worker, so changing the
    // mask colour does not break the test.
    std::vector<float> withTint = expected;
    for (std::size_t i = 0; i < maskBytes.size(); ++i) {
        const float a = maskBytes[i] / 255.0f;
        // With a = 0 the expected value stays as it is; with a = 1 it becomes the colour plus what
        // its own alpha lets through.
        for (std::size_t c = 0; c < 4; ++c)
            withTint[i * 4 + c] = color[c] * a + expected[i * 4 + c] * (1.0f - color[3] * a);
    }
    TestSupport::expectHalfNear(tinted, withTint, 3);
    // An exact comparison works here: the mask is 0 in column 0, so the value is the snapshot's
    // red, which is 0 at x = 0.
    EXPECT_EQ(tinted[0], expected[0]); // column 0 is outside the mask: no tint
}

} // namespace
