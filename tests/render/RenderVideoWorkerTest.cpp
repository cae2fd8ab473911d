// The video render worker: request kinds, the frame task's order (section
// under the shared edit lock, drained object queue, callback after the lock
// is released), its settings, a failing prepare step, objects whose render
// fails, and the abandoning of stale frames by kind.
#include "render/RenderVideoWorker.h"

#include "edit/EditService.h"
#include "edit/Scene.h"
#include "media/Direct3DService.h"
#include "media/ImageBuffer.h"
#include "setting/SettingService.h"

#include "event/MainLoopSupport.h"
#include "render/FakeEffects.h"
#include "setting/SettingTestEnvironment.h"
#include "support/GpuServices.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <regex>
#include <thread>

namespace {

using Render::RenderTaskType;
using Render::RenderVideoWorker;
using testing::ElementsAre;

constexpr auto kLimit = std::chrono::seconds(20);

// Waits until the condition holds, within kLimit.
template <typename Condition>
bool waitUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// What the callbacks saw, filled on the worker thread.
struct Seen {
    std::int32_t frame;
    std::uint32_t width;
    std::uint32_t height;
    std::size_t anchors;
    bool editLockFree;
};

class VideoWorker : public testing::Test {
protected:
    static void SetUpTestSuite() { gpu_ = new TestSupport::GpuServices; }
    static void TearDownTestSuite()
    {
        delete gpu_;
        gpu_ = nullptr;
    }

    void SetUp() override
    {
        settings = std::make_unique<Setting::SettingService>(metrics);
        edit = std::make_unique<Edit::EditService>();
        scene = edit->getProject().getOrCreateScene(edit->getCurrentSceneId());
        scene->setFrameSize(8, 6);
        worker = std::make_unique<RenderVideoWorker>(gpu_->direct3D.get(), edit.get());
    }
    void TearDown() override
    {
        worker.reset();
        edit.reset();
        settings.reset();
    }

    RenderVideoWorker::FrameCallback record()
    {
        return [this](std::int32_t frame, Media::RenderBuffer& frameBuffer, Anchor::AnchorList& anchors) {
            const bool lockFree = edit->getEditLock().try_lock();
            if (lockFree)
                edit->getEditLock().unlock();
            std::lock_guard lock(mutex);
            seen.push_back({frame, frameBuffer.width, frameBuffer.height, anchors.size(), lockFree});
        };
    }
    std::vector<std::int32_t> seenFrames()
    {
        std::lock_guard lock(mutex);
        std::vector<std::int32_t> frames;
        for (const Seen& s : seen)
            frames.push_back(s.frame);
        return frames;
    }
    void finish() { worker->getThread().waitTasks(); }

    // Holds the worker's frame thread until the returned promise is set.
    std::shared_ptr<std::promise<void>> blockFrameThread()
    {
        auto gate = std::make_shared<std::promise<void>>();
        auto started = std::make_shared<std::promise<void>>();
        auto opened = gate->get_future().share();
        worker->getThread().pushTask(99, [opened, started] {
            started->set_value();
            opened.wait_for(kLimit);
        });
        started->get_future().wait_for(kLimit);
        return gate;
    }

    // Replaces the section with one that queues an object task adding one
    // anchor when the request collects anchors.
    void useAnchorSection()
    {
        worker->setSectionBuilder([](RenderVideoWorker& w, const RenderVideoWorker::SectionRequest& request) {
            RenderVideoWorker::buildClearSection(w, request);
            Anchor::AnchorList* anchors = request.anchorList;
            w.pushObjectTask([anchors] {
                if (anchors)
                    anchors->items.push_back({});
            });
        });
    }

    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    std::unique_ptr<Setting::SettingService> settings;
    std::unique_ptr<Edit::EditService> edit;
    std::shared_ptr<Edit::Scene> scene;
    std::unique_ptr<RenderVideoWorker> worker;
    std::mutex mutex;
    std::vector<Seen> seen;

    static inline TestSupport::GpuServices* gpu_ = nullptr;
};

TEST_F(VideoWorker, OnlyTheNewestQueuedPreviewIsRendered)
{
    std::atomic<int> sections{0};
    worker->setSectionBuilder([&](RenderVideoWorker&, const RenderVideoWorker::SectionRequest&) { ++sections; });
    auto gate = blockFrameThread();
    for (std::int32_t frame : {1, 2, 3})
        worker->requestRenderingFrame(RenderTaskType::Preview, frame, record());
    gate->set_value();
    finish();
    EXPECT_THAT(seenFrames(), ElementsAre(3));
    EXPECT_EQ(sections.load(), 1);
}

TEST_F(VideoWorker, StalePlaybackFramesAreSkippedBeforeAnyWork)
{
    std::atomic<int> sections{0};
    worker->setSectionBuilder([&](RenderVideoWorker&, const RenderVideoWorker::SectionRequest&) { ++sections; });
    worker->setPlaybackFrame(12);
    worker->requestRenderingFrame(RenderTaskType::Playback, 10, record());
    finish();
    EXPECT_TRUE(seenFrames().empty());
    EXPECT_EQ(sections.load(), 0);

    worker->requestRenderingFrame(RenderTaskType::Playback, 12, record());
    worker->requestRenderingFrame(RenderTaskType::Playback, 13, record());
    finish();
    EXPECT_THAT(seenFrames(), ElementsAre(12, 13));
}

TEST_F(VideoWorker, ExportsRenderInOrderWhilePreviewsReplaceEachOther)
{
    auto gate = blockFrameThread();
    for (std::int32_t frame = 0; frame < 4; ++frame) {
        worker->requestRenderingFrame(RenderTaskType::Export, frame, record());
        worker->requestRenderingFrame(RenderTaskType::Preview, 100 + frame, record());
    }
    gate->set_value();
    finish();
    EXPECT_THAT(seenFrames(), ElementsAre(0, 1, 2, 3, 103));
}

TEST_F(VideoWorker, AnEmptySceneCallsBackWithATransparentFrameOfItsSize)
{
    std::vector<float> texels;
    worker->requestRenderingFrame(RenderTaskType::Export, 0,
                                  [&](std::int32_t, Media::RenderBuffer& frame, Anchor::AnchorList&) {
                                      Media::Direct3DService::Lock lock(*gpu_->direct3D->device);
                                      ASSERT_TRUE(frame.texture);
                                      texels = frame.texture->readFloat();
                                      record()(0, frame, worker->getAnchorList());
                                  });
    finish();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].width, 8u);
    EXPECT_EQ(seen[0].height, 6u);
    ASSERT_EQ(texels.size(), 8u * 6u * 4u);
    EXPECT_THAT(texels, testing::Each(0.0f));
}

TEST_F(VideoWorker, OnlyPreviewsCollectAnchorsAndTheEditLockIsFreeInTheCallback)
{
    useAnchorSection();
    worker->requestRenderingFrame(RenderTaskType::Preview, 1, record());
    worker->requestRenderingFrame(RenderTaskType::Playback, 2, record());
    worker->requestRenderingFrame(RenderTaskType::Export, 3, record());
    finish();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].anchors, 1u);
    EXPECT_EQ(seen[1].anchors, 0u);
    EXPECT_EQ(seen[2].anchors, 0u);
    for (const Seen& s : seen)
        EXPECT_TRUE(s.editLockFree) << "frame " << s.frame;
}

TEST_F(VideoWorker, ObjectTasksRunUnderTheSharedEditLockAndTheGpuLock)
{
    std::atomic<int> checked{0};
    worker->setSectionBuilder([&](RenderVideoWorker& w, const RenderVideoWorker::SectionRequest& request) {
        RenderVideoWorker::buildClearSection(w, request);
        for (int task = 0; task < 12; ++task) // more than the queue's bound
            w.pushObjectTask([&] {
                EXPECT_FALSE(edit->getEditLock().try_lock());
                EXPECT_TRUE(gpu_->direct3D->device->isLockedByThisThread());
                ++checked;
            });
    });
    worker->requestRenderingFrame(RenderTaskType::Export, 0, record());
    finish();
    EXPECT_EQ(checked.load(), 12);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(VideoWorker, LogsTheFrameTimeAtVerbose)
{
    TestSupport::LogCapture log;
    worker->requestRenderingFrame(RenderTaskType::Export, 7, record());
    finish();
    const std::regex pattern(R"(rendered video frame \[7\] \d+\.\d{3} ms)");
    int found = 0;
    for (const auto& line : log.lines())
        if (line.type == &System::Log::Type::verbose && std::regex_match(line.message, pattern))
            ++found;
    EXPECT_EQ(found, 1);
}

TEST_F(VideoWorker, NestedScenesAreReadBackAfterTheirSectionOnTheObjectWorker)
{
    std::vector<std::string> order;
    std::shared_ptr<Media::ImageBuffer> nested;
    auto other = std::make_shared<Edit::Scene>(1);
    other->setFrameSize(3, 2);
    worker->setSectionBuilder([&](RenderVideoWorker& w, const RenderVideoWorker::SectionRequest& request) {
        RenderVideoWorker::buildClearSection(w, request);
        if (request.scene != other.get()) {
            w.renderSceneFrame(*other, 4, [&](std::shared_ptr<Media::ImageBuffer> image) {
                order.push_back("read back");
                nested = std::move(image);
            });
            auto previous = w.renderSceneChangeFrame(*other, 3, 2, 10);
            w.pushObjectTask([&, previous] {
                order.push_back("scene change sees " + std::to_string(previous->width) + "x" +
                                std::to_string(previous->height));
            });
        } else {
            w.pushObjectTask([&order, nestedFlag = request.nested, offset = request.frameOffset] {
                order.push_back("nested section " + std::to_string(nestedFlag) + " " + std::to_string(offset));
            });
        }
    });
    worker->requestRenderingFrame(RenderTaskType::Export, 0, record());
    finish();
    EXPECT_THAT(order, ElementsAre("nested section 0 0", "read back", "nested section 1 2", "scene change sees 3x2"));
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->width, 3u);
    EXPECT_EQ(nested->height, 2u);
}

// A prepare step that throws while object tasks of the frame are still
// queued: the tasks run with the frame buffer, the temporary image cache and
// the edit lock still alive, the callback is not called, and the exception
// reaches the main thread as the worker's exception command.
TEST_F(VideoWorker, AFailingPrepareStepWaitsForQueuedTasksAndSkipsTheCallback)
{
    TestSupport::LogCapture log;
    std::atomic<int> tasksRun{0};
    std::atomic<bool> lockHeld{true};
    worker->setSectionBuilder([&](RenderVideoWorker& w, const RenderVideoWorker::SectionRequest& request) {
        RenderVideoWorker::buildClearSection(w, request);
        Media::RenderBuffer* frame = request.frameBuffer;
        Render::ResourceCache* cache = request.resourceCache;
        for (int task = 0; task < 6; ++task)
            w.pushObjectTask([&, frame, cache] {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                // Touches what the frame task owns: freed memory here is what
                // AddressSanitizer reports.
                frame->createTexture2D(frame->width, frame->height + 1);
                cache->insert("x", nullptr, 1);
                if (edit->getEditLock().try_lock()) {
                    lockHeld = false;
                    edit->getEditLock().unlock();
                }
                ++tasksRun;
            });
        throw std::runtime_error("prepare failed");
    });
    worker->requestRenderingFrame(RenderTaskType::Export, 5, record());
    finish();
    EXPECT_EQ(tasksRun.load(), 6);
    EXPECT_TRUE(lockHeld.load());
    EXPECT_TRUE(seen.empty());
    bool logged = false;
    for (const auto& line : log.lines())
        logged |= line.message == "[RenderVideoWorker] exception.\nprepare failed";
    EXPECT_TRUE(logged);
    try {
        MainLoopTest::processEventsUntil([] { return false; }, std::chrono::seconds(30));
        ADD_FAILURE() << "the exception did not reach the main thread";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "prepare failed");
    }

    // The next frame renders normally.
    worker->setSectionBuilder(&RenderVideoWorker::buildClearSection);
    worker->requestRenderingFrame(RenderTaskType::Export, 6, record());
    finish();
    EXPECT_THAT(seenFrames(), ElementsAre(6));
}

TEST_F(VideoWorker, AFailingObjectTaskIsReportedAndTheFrameStillCallsBack)
{
    TestSupport::LogCapture log;
    std::atomic<int> later{0};
    worker->setSectionBuilder([&](RenderVideoWorker& w, const RenderVideoWorker::SectionRequest& request) {
        RenderVideoWorker::buildClearSection(w, request);
        w.pushObjectTask([] { throw std::runtime_error("effect failed"); });
        w.pushObjectTask([&] { ++later; });
    });
    worker->requestRenderingFrame(RenderTaskType::Export, 4, record());
    finish();
    EXPECT_EQ(later.load(), 1);
    EXPECT_THAT(seenFrames(), ElementsAre(4));
    bool logged = false;
    for (const auto& line : log.lines())
        logged |= line.message == "[RenderObjectWorkerVideo] exception.\neffect failed";
    EXPECT_TRUE(logged);
    EXPECT_THROW(MainLoopTest::processEventsUntil([] { return false; }, std::chrono::seconds(30)), std::runtime_error);
}

// Objects whose render fails on the object worker, in their input or in a
// filter, are left out of the frame with a line naming each; the objects
// after them are drawn, the frame is called back, and nothing reaches the
// main thread, where an exception would back the project up and end the
// editor. The next frame renders the same way.
TEST_F(VideoWorker, AnObjectWhoseRenderFailsIsLeftOutAndTheFrameGoesOn)
{
    TestSupport::LogCapture log;
    RenderTest::Journal journal;
    const auto made = [](Render::RenderObject&) { return std::make_unique<Media::ResourceBuffer>(2, 2); };
    const auto object = [&](std::int32_t layer, const std::string& tag,
                            std::vector<std::shared_ptr<Effect::EffectBase>> more = {}) {
        auto input = std::make_shared<RenderTest::FakeEffect>(journal, tag, Effect::EffectType::Input);
        input->onInput = made;
        std::vector<std::shared_ptr<Effect::EffectBase>> effects{
            input, std::make_shared<RenderTest::FakeEffect>(journal, tag, Effect::EffectType::Output)};
        effects.insert(effects.end(), more.begin(), more.end());
        RenderTest::place(*scene, layer, 3, 9, effects);
        return input;
    };
    object(0, "a")->onInput = [](Render::RenderObject&) -> std::unique_ptr<Media::ResourceBuffer> {
        throw std::runtime_error("input failed");
    };
    object(1, "b");
    auto filter = std::make_shared<RenderTest::FakeEffect>(journal, "c", Effect::EffectType::Filter);
    filter->onFilter = [](std::unique_ptr<Media::ResourceBuffer>) -> std::unique_ptr<Media::ResourceBuffer> {
        throw std::runtime_error("filter failed");
    };
    object(2, "c", {filter});
    object(3, "d");
    scene->rebuildLayers();
    // Commands the tests before left posted run first, whatever they throw.
    bool drained = false;
    ASSERT_TRUE(Platform::MainDispatcher::post([&drained] { drained = true; }));
    for (int command = 0; !drained && command < 100; ++command) {
        try {
            MainLoopTest::processEventsUntil([&] { return drained; }, kLimit);
        } catch (const std::exception&) {
        }
    }
    ASSERT_TRUE(drained);

    for (std::int32_t frame : {5, 6}) {
        SCOPED_TRACE(frame);
        journal.clear();
        log.clear();
        worker->requestRenderingFrame(RenderTaskType::Export, frame, record());
        finish();
        EXPECT_EQ(seenFrames().back(), frame);
        std::vector<std::string> drawn;
        for (const std::string& call : RenderTest::operations(journal))
            if (call.ends_with(".output"))
                drawn.push_back(call);
        EXPECT_THAT(drawn, ElementsAre("b.output", "d.output"));
        std::vector<std::string> notDrawn;
        for (const auto& line : log.lines()) {
            EXPECT_NE(line.function, "Worker::WorkerThread::processTask") << line.message;
            if (line.function == "Render::RenderObject::renderObject") {
                EXPECT_EQ(line.type, &System::Log::Type::error);
                notDrawn.push_back(line.message);
            }
        }
        EXPECT_THAT(notDrawn, ElementsAre("object not drawn [テスト] scene=0 layer=0 frame=3\ninput failed",
                                          "object not drawn [テスト] scene=0 layer=2 frame=3\nfilter failed"));
        // Commands run in the order posted: an exception posted by the
        // frame would come before this one.
        bool reached = false;
        ASSERT_TRUE(Platform::MainDispatcher::post([&reached] { reached = true; }));
        EXPECT_NO_THROW(EXPECT_TRUE(MainLoopTest::processEventsUntil([&] { return reached; }, kLimit)));
    }
}

// ---- settings ----

TEST_F(VideoWorker, RenderVideoDefaultsAreWrittenBackAtExit)
{
    System::IniFile* ini = Setting::SettingServiceSystem::getMainIni();
    ASSERT_NE(ini, nullptr);
    EXPECT_EQ(worker->gridXY, 0);
    EXPECT_EQ(worker->cameraGrid, 1);
    EXPECT_EQ(worker->visibleClippingObject, 1);
    EXPECT_EQ(worker->cameraFreeView, 0);
    worker->cameraFreeView = 1;
    worker.reset();
    const auto section = ini->getSection("Render.video");
    EXPECT_EQ(section.findValue("GridXY").text, "0");
    EXPECT_EQ(section.findValue("CameraGrid").text, "1");
    EXPECT_EQ(section.findValue("VisibleClippingObject").text, "1");
    EXPECT_EQ(section.findValue("CameraFreeView").text, "1");

    // A new worker reads them back.
    worker = std::make_unique<RenderVideoWorker>(gpu_->direct3D.get(), edit.get());
    EXPECT_EQ(worker->cameraFreeView, 1);
}

TEST_F(VideoWorker, ClippingMaskIsPremultipliedAndTheCacheSizeComesFromTheSystemFile)
{
    // The edit service binds its options to the main ini of the setting
    // service, so it goes and comes back with it, as in start-up's order.
    TearDown();
    environment.writeUser("style.conf", "[Color]\r\nClippingObjectMask=ff804080\r\n");
    environment.writeUser("system.conf", "[Config]\r\nTemporaryImageCacheSize=1234\r\n");
    SetUp();
    const float alpha = 128.0f / 255.0f;
    const float* mask = worker->getClippingMaskColor();
    EXPECT_FLOAT_EQ(mask[0], 1.0f * alpha);
    EXPECT_FLOAT_EQ(mask[1], 128.0f / 255.0f * alpha);
    EXPECT_FLOAT_EQ(mask[2], 64.0f / 255.0f * alpha);
    EXPECT_FLOAT_EQ(mask[3], alpha);
    EXPECT_EQ(worker->getTemporaryImageCacheSize(), 1234);

    // Each request's cache has that limit.
    std::uint64_t limit = 0;
    worker->setSectionBuilder([&](RenderVideoWorker&, const RenderVideoWorker::SectionRequest& request) {
        limit = request.resourceCache->getLimit();
    });
    worker->requestRenderingFrame(RenderTaskType::Export, 0, record());
    finish();
    EXPECT_EQ(limit, 1234u);
}

// A wait that a frame holds up for long abandons the frame only when it is
// of a kind the waiter no longer wants (a stop or an edit: the preview's and
// the player's frames; an export's end: its own too); a frame of another
// kind, an export's or a copy's to the clipboard, is waited for and handed
// out. The frame's section holds the worker until its frame is abandoned,
// or, for a wanted frame, until the wait has begun abandoning the others.
TEST_F(VideoWorker, AWaitAbandonsOnlyTheFramesOfTheKindsItNoLongerWants)
{
    using Render::AbandonKind;
    struct Case {
        const char* name;
        RenderTaskType kind;
        AbandonKind abandonKind;
        Render::AbandonKinds unwanted;
        bool abandoned;
    };
    const Render::AbandonKinds stop{AbandonKind::Preview, AbandonKind::Playback};
    const Case cases[] = {
        {"a preview frame at a stop", RenderTaskType::Preview, AbandonKind::Preview, stop, true},
        {"a playback frame at a stop", RenderTaskType::Playback, AbandonKind::Playback, stop, true},
        {"an export's frame at a stop", RenderTaskType::Export, AbandonKind::Export, stop, false},
        {"a copy's frame at a stop", RenderTaskType::Export, AbandonKind::Capture, stop, false},
        {"an export's frame at its end", RenderTaskType::Export, AbandonKind::Export,
         Render::AbandonKinds{AbandonKind::Preview, AbandonKind::Playback, AbandonKind::Export}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::LogCapture log;
        {
            std::lock_guard lock(mutex);
            seen.clear();
        }
        std::atomic<bool> started{false};
        std::atomic<bool> release{false};
        worker->setSectionBuilder([&](RenderVideoWorker&, const RenderVideoWorker::SectionRequest&) {
            started = true;
            const auto deadline = std::chrono::steady_clock::now() + kLimit;
            while (!release.load() && !Render::AbandonSignal::isCurrentSet() &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        worker->requestRenderingFrame(c.kind, 4, record(), c.abandonKind);
        ASSERT_TRUE(waitUntil([&] { return started.load(); }));
        // A wanted frame is let go once the wait has said it abandons what
        // it no longer wants; an unwanted one ends only by its abandon.
        std::thread releaser([&] {
            if (c.abandoned)
                return;
            waitUntil([&] { return !log.messagesBy("Test::wait").empty(); });
            release = true;
        });
        worker->waitTasksAbandoningStale(c.unwanted, "Test::wait", "a test waits: abandoned");
        releaser.join();
        EXPECT_THAT(log.messagesBy("Test::wait"), ElementsAre("a test waits: abandoned"));
        if (c.abandoned)
            EXPECT_TRUE(seenFrames().empty());
        else
            EXPECT_THAT(seenFrames(), ElementsAre(4));
    }
}

} // namespace
