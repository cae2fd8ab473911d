// Frames whose script never ends, loaded through the real project loader
// and rendered by the real render workers: a text object whose text is
// "<?while true do end?>" and a script control running "while true do end"
// keep a preview frame rendering for ever. Stopping the workers as shutdown
// does ends that frame (it is abandoned, its run fails and is logged, its
// callback never comes); opening another project (also as start-up opens
// the one on the command line) abandons it too, and the new project's frame
// then renders; so does an edit that it holds up, and stopping playback.
// An export started meanwhile abandons the preview frame that holds its
// start up, and aborting it abandons its own frame, so it ends as
// cancelled. Without that the join, or the edit lock the opening waits
// for, never ends: the waits here end the test process instead. Skipped
// under AddressSanitizer and ThreadSanitizer, which handle the signals that
// interrupt a script themselves.

#include "cache/CacheService.h"
#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "effect/EffectItemSelect.h"
#include "effect/registry/EffectService.h"
#include "main/ProgramEffectHost.h"
#include "media/Direct2DService.h"
#include "media/ImageService.h"
#include "media/RenderBuffer.h"
#include "plugin/io/InputService.h"
#include "plugin/io/OutputService.h"
#include "plugin/script/LuaInstance.h"
#include "plugin/script/ScriptService.h"
#include "render/MoviePlayer.h"
#include "render/RenderService.h"
#include "setting/SettingService.h"
#include "setting/SettingValue.h"
#include "system/StringHelper.h"
#include "undo/UndoService.h"

#include "setting/SettingTestEnvironment.h"
#include "support/GpuServices.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKIP_UNDER_SANITIZER() GTEST_SKIP() << "the sanitizer handles signals itself"
#else
#define SKIP_UNDER_SANITIZER() (void)0
#endif

// Named: the suite is built as one unit with its other files.
namespace FrameAbandonCases {

using namespace std::chrono_literals;

// What never ends without the abandoning never ends at all: the limit only
// turns the hang into a failure, generous for a busy machine.
constexpr auto kLimit = 120s;

// Ends the test process when the scope is not left within kLimit: the
// thread that does not come back cannot be stopped any other way.
class Deadline {
public:
    explicit Deadline(std::string what)
        : what_(std::move(what)), watch_([this] {
              std::unique_lock lock(mutex_);
              if (!changed_.wait_for(lock, kLimit, [this] { return left_; })) {
                  ADD_FAILURE() << what_ << " did not end";
                  std::abort();
              }
          })
    {
    }
    ~Deadline()
    {
        {
            std::lock_guard lock(mutex_);
            left_ = true;
        }
        changed_.notify_all();
        watch_.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool left_ = false;
    std::thread watch_;
};

// Waits until the condition holds, within kLimit.
template <typename Condition>
bool waitFor(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A project of one scene of width x height at 30/1 holding objects (in the
// project file's form).
std::string projectText(const std::string& path, int width, int height, const std::string& objects)
{
    return "[project]\r\nfile=" + path +
           "\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\nvideo.width=" + std::to_string(width) +
           "\r\nvideo.height=" + std::to_string(height) +
           "\r\nvideo.rate=30\r\nvideo.scale=1\r\naudio.rate=44100\r\ncursor.frame=0\r\ndisplay.frame=0\r\n"
           "display.layer=0\r\ndisplay.zoom=10000\r\ndisplay.order=0\r\n" +
           objects;
}

struct HostileProject {
    const char* name;
    // The objects, in the project file's form.
    const char* objects;
    // Where the failed run is logged.
    const char* failedRunPlace;
};

const HostileProject kHostileProjects[] = {
    {"text",
     "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=テキスト\r\nテキスト=<?while true do end?>\r\n"
     "[0.1]\r\neffect.name=標準描画\r\n",
     "Effect::TextInput::expandScript"},
    {"script control",
     "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=図形\r\n[0.1]\r\neffect.name=標準描画\r\n"
     "[0.2]\r\neffect.name=スクリプト制御\r\nスクリプト=while true do end\r\n",
     "Effect::ScriptEdit::filterVideo"},
};

// The services the editor makes for a project render, in start-up's order,
// released in the reverse one.
class ScriptProjectServices {
public:
    ScriptProjectServices()
    {
        settings = std::make_unique<Setting::SettingService>(metrics);
        gpu = std::make_unique<TestSupport::GpuServices>();
        direct2D = std::make_unique<Media::Direct2DService>();
        images = std::make_unique<Media::ImageService>();
        input = std::make_unique<Plugin::InputService>();
        output = std::make_unique<Plugin::OutputService>();
        scripts = std::make_unique<Plugin::ScriptService>();
        scripts->registerPlugin<Plugin::LuaScript>();
        scripts->registerPlugin<Plugin::LuaJitScript>();
        caches = std::make_unique<Cache::CacheService>();
        // As start-up builds it: the list is built once for the process.
        Effect::EffectItemFontSelect::buildFontList(direct2D->fontManager, Setting::DefaultFamily.get());
        effects = std::make_unique<Effect::EffectService>();
        undo = std::make_unique<Undo::UndoService>();
        edit = std::make_unique<Edit::EditService>();
        render = std::make_unique<Render::RenderService>();
        host = std::make_unique<Main::ProgramEffectHost>(&render->getPlayer());
    }
    ~ScriptProjectServices()
    {
        host.reset();
        render.reset();
        edit.reset();
        undo.reset();
        effects.reset();
        caches.reset();
        scripts.reset();
        output.reset();
        input.reset();
        images.reset();
        direct2D.reset();
        gpu.reset();
        settings.reset();
    }
    ScriptProjectServices(const ScriptProjectServices&) = delete;
    ScriptProjectServices& operator=(const ScriptProjectServices&) = delete;

    // Writes a project into the folder and opens it as the File menu does.
    bool open(const std::string& file, int width, int height, const std::string& objects)
    {
        const std::string path = (folder.path() / file).string();
        std::ofstream(path, std::ios::binary) << projectText(path, width, height, objects);
        return edit->loadProject(System::toWideString(path), false, true);
    }

    // Asks for an edit-preview frame of the current scene; the size of the
    // frame its callback got goes to rendered.
    void requestPreview()
    {
        render->getVideoWorker().requestRenderingFrame(
            Render::RenderTaskType::Preview, 0, [this](std::int32_t, Media::RenderBuffer& frame, Anchor::AnchorList&) {
                rendered.store(static_cast<int>(frame.width * 10000 + frame.height));
            });
    }

    // Whether a LuaJIT run holds its engine now (the hostile scripts run
    // there): once one does, it holds it for as long as it spins.
    bool scriptRuns()
    {
        auto& engine = static_cast<Plugin::LuaBase&>(*scripts->findScriptPlugin("luaJIT"));
        std::unique_lock lock(engine.runMutex(), std::try_to_lock);
        return !lock.owns_lock();
    }

    // Opens a 64 × 32 project of the objects and asks for its preview
    // frame, whose script has begun when this succeeds.
    testing::AssertionResult openSpinning(const std::string& objects)
    {
        if (!open("hostile.vop2", 64, 32, objects))
            return testing::AssertionFailure() << "the project did not open";
        requestPreview();
        if (!waitFor([&] { return scriptRuns(); }))
            return testing::AssertionFailure() << "the script never ran";
        return testing::AssertionSuccess();
    }

    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    std::unique_ptr<Setting::SettingService> settings;
    std::unique_ptr<TestSupport::GpuServices> gpu;
    std::unique_ptr<Media::Direct2DService> direct2D;
    std::unique_ptr<Media::ImageService> images;
    std::unique_ptr<Plugin::InputService> input;
    std::unique_ptr<Plugin::OutputService> output;
    std::unique_ptr<Plugin::ScriptService> scripts;
    std::unique_ptr<Cache::CacheService> caches;
    std::unique_ptr<Effect::EffectService> effects;
    std::unique_ptr<Undo::UndoService> undo;
    std::unique_ptr<Edit::EditService> edit;
    std::unique_ptr<Render::RenderService> render;
    std::unique_ptr<Main::ProgramEffectHost> host;
    TestSupport::TempFolder folder;
    // Width × 10000 + height of the last frame called back; 0: none.
    std::atomic<int> rendered{0};
};

bool logged(const TestSupport::LogCapture& log, const System::Log::Type& type, const std::string& function,
            const std::string& start)
{
    for (const auto& line : log.lines())
        if (line.type == &type && line.function == function && line.message.rfind(start, 0) == 0)
            return true;
    return false;
}

const std::string kFailedRun = std::string("script exception: ") + Plugin::LuaInstance::kInterruptedText;

// The preview frame of the hostile project was abandoned: its run failed
// and was logged, and the frame task ended (on its own thread, once it let go
// of the lock) without handing the frame out.
void expectPreviewAbandoned(const TestSupport::LogCapture& log, const ScriptProjectServices& services,
                            const HostileProject& project)
{
    EXPECT_TRUE(logged(log, System::Log::Type::warning, project.failedRunPlace, kFailedRun));
    EXPECT_TRUE(waitFor([&] {
        return logged(log, System::Log::Type::info, "Render::RenderVideoWorker::renderFrameTask",
                      "abandoned video frame [0]");
    }));
    EXPECT_EQ(services.rendered.load(), 0) << "the abandoned frame is not handed out";
}

TEST(FrameAbandon, StoppingTheWorkersAsShutdownDoesEndsAFrameWhoseScriptNeverEnds)
{
    SKIP_UNDER_SANITIZER();
    for (const HostileProject& project : kHostileProjects) {
        SCOPED_TRACE(project.name);
        TestSupport::LogCapture log;
        ScriptProjectServices services;
        ASSERT_TRUE(services.openSpinning(project.objects));
        {
            const Deadline deadline(std::string("stopping the workers under the ") + project.name + " project");
            Render::RenderService& render = *services.render;
            render.abandonFramesForGood();
            render.getPlayer().stop(false);
            for (Worker::WorkerThread* thread :
                 {&render.getVideoWorker().getThread(), &render.getVideoWorker().getObjectThread(),
                  &render.getAudioWorker().getThread(), &render.getAudioWorker().getObjectThread()})
                thread->stop();
        }
        EXPECT_EQ(services.rendered.load(), 0) << "an abandoned frame is not handed out";
        EXPECT_TRUE(logged(log, System::Log::Type::warning, project.failedRunPlace, kFailedRun));
        EXPECT_TRUE(logged(log, System::Log::Type::info, "Render::RenderVideoWorker::renderFrameTask",
                           "abandoned video frame [0]"));
    }
}

TEST(FrameAbandon, OpeningAProjectAbandonsTheFrameOfTheOneBeforeAndShowsItsOwn)
{
    SKIP_UNDER_SANITIZER();
    const std::string empty =
        "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=図形\r\n[0.1]\r\n"
        "effect.name=標準描画\r\n";
    for (const HostileProject& project : kHostileProjects) {
        for (const bool atStartUp : {true, false}) {
            SCOPED_TRACE(std::string(project.name) + (atStartUp ? ", the command line's project" : ", opened"));
            TestSupport::LogCapture log;
            ScriptProjectServices services;
            ASSERT_TRUE(services.openSpinning(project.objects));

            const std::string next = (services.folder.path() / "next.vop2").string();
            std::ofstream(next, std::ios::binary) << projectText(next, 16, 8, empty);
            {
                const Deadline deadline("opening a project while a script of the one before spins");
                if (atStartUp) {
                    // As start-up opens the project named on the command line.
                    services.edit->setCommandLine({System::toWideString(next)});
                    services.edit->resumeProject();
                } else {
                    ASSERT_TRUE(services.edit->loadProject(System::toWideString(next), false, true));
                }
            }
            EXPECT_EQ(services.edit->getCurrentScene()->getFrameWidth(), 16);
            expectPreviewAbandoned(log, services, project);

            // The new project's frames render as before.
            services.requestPreview();
            EXPECT_TRUE(waitFor([&] { return services.rendered.load() == 16 * 10000 + 8; }))
                << "the new project's frame never came; last: " << services.rendered.load();
        }
    }
}

// An edit (here: deleting the focus object, as the Delete key does) waits
// for the frames that read the project; one whose script never ends is
// abandoned once it has held the edit up for a while, and the edit goes on.
TEST(FrameAbandon, AnEditHeldUpByAFrameWhoseScriptNeverEndsAbandonsItAndGoesOn)
{
    SKIP_UNDER_SANITIZER();
    for (const HostileProject& project : kHostileProjects) {
        SCOPED_TRACE(project.name);
        TestSupport::LogCapture log;
        ScriptProjectServices services;
        // The same object, made the scene's focus object.
        std::string objects = project.objects;
        objects.insert(objects.find("frame="), "focus=1\r\n");
        ASSERT_TRUE(services.openSpinning(objects));
        ASSERT_NE(services.edit->getCurrentScene()->getFocusObject(), nullptr);
        {
            const Deadline deadline(std::string("deleting the object of the ") + project.name + " project");
            Edit::EditCommand::deleteObject();
        }
        EXPECT_EQ(services.edit->getCurrentScene()->getFocusObject(), nullptr);
        EXPECT_TRUE(logged(log, System::Log::Type::info, "Edit::EditService::lockForEdit",
                           "an edit waits for the frames being rendered"));
        expectPreviewAbandoned(log, services, project);

        // Frames render again once the edit is done.
        services.requestPreview();
        EXPECT_TRUE(waitFor([&] { return services.rendered.load() == 64 * 10000 + 32; }))
            << "the frame after the edit never came; last: " << services.rendered.load();
    }
}

// Stopping playback (also as an edit does first) waits for the playback
// frames being rendered; one whose script never ends is abandoned.
TEST(FrameAbandon, StoppingPlaybackAbandonsAFrameWhoseScriptNeverEnds)
{
    SKIP_UNDER_SANITIZER();
    for (const HostileProject& project : kHostileProjects) {
        SCOPED_TRACE(project.name);
        TestSupport::LogCapture log;
        ScriptProjectServices services;
        ASSERT_TRUE(services.open("hostile.vop2", 64, 32, project.objects));
        Render::MoviePlayer& player = services.render->getPlayer();
        player.play(false);
        // The first tick of the player's timer asks for the playback frames.
        player.onTimer();
        ASSERT_TRUE(waitFor([&] { return services.scriptRuns(); })) << "the script never ran";
        {
            const Deadline deadline(std::string("stopping the playback of the ") + project.name + " project");
            player.stop(false);
        }
        EXPECT_FALSE(player.isPlaying());
        EXPECT_TRUE(logged(log, System::Log::Type::info, "Render::MoviePlayer::stop",
                           "playback waits for the frames being rendered"));
        EXPECT_TRUE(logged(log, System::Log::Type::warning, project.failedRunPlace, kFailedRun));
    }
}

// An export asked for while the preview's frame spins waits for that frame
// before it starts (its caches must not get it); the frame is abandoned once
// it has held the export up for a while, and the export starts. Its own
// first frame spins the same way, and aborting the export (the answer OK to
// "ファイル出力を中断しますか？") abandons it: the export ends as cancelled
// and its file is closed as a cancelled export's file is.
TEST(FrameAbandon, AnExportStartsPastAFrameWhoseScriptNeverEndsAndAbortingItEndsItAsCancelled)
{
    SKIP_UNDER_SANITIZER();
    for (const HostileProject& project : kHostileProjects) {
        SCOPED_TRACE(project.name);
        TestSupport::LogCapture log;
        ScriptProjectServices services;
        ASSERT_TRUE(services.openSpinning(project.objects));
        Plugin::OutputService& output = *services.output;
        const std::filesystem::path file = services.folder.path() / "hostile.avi";
        std::atomic<Plugin::OutputService::Outcome> outcome{Plugin::OutputService::Outcome::None};
        {
            const Deadline deadline(std::string("exporting the ") + project.name + " project");
            // The AVI writer, without its dialog; off the main thread the
            // call waits for the export's end itself.
            std::thread exporter([&] { outcome = output.exportFile(0, file.wstring()); });
            const bool started = waitFor([&] {
                return output.hasCurrentExport() &&
                       logged(log, System::Log::Type::info, "Render::RenderVideoWorker::renderFrameTask",
                              "abandoned video frame [0]") &&
                       services.scriptRuns();
            });
            if (started)
                output.abortExport();
            exporter.join();
            ASSERT_TRUE(started) << "the export never rendered its frame";
        }
        EXPECT_EQ(outcome.load(), Plugin::OutputService::Outcome::Cancel);
        EXPECT_FALSE(output.hasCurrentExport());
        EXPECT_TRUE(logged(log, System::Log::Type::info, "Plugin::ExportSupply::clearCaches",
                           "an export waits for the video frames being rendered: abandoned"));
        EXPECT_TRUE(logged(log, System::Log::Type::info, "Plugin::OutputService::outputFileEnd", "export file cancel"));
        int failedRuns = 0;
        for (const auto& line : log.lines())
            failedRuns += line.function == project.failedRunPlace && line.message.rfind(kFailedRun, 0) == 0;
        EXPECT_EQ(failedRuns, 2) << "the preview's run and the export's";
        EXPECT_EQ(services.rendered.load(), 0) << "the abandoned preview frame is not handed out";
        // Closed with its headers, as any cancelled export's file.
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GE(bytes.size(), 12u);
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(bytes.substr(8, 4), "AVI ");

        // The editor's frames render again afterwards.
        ASSERT_TRUE(services.open("plain.vop2", 16, 8,
                                  "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=図形\r\n[0.1]\r\n"
                                  "effect.name=標準描画\r\n"));
        services.requestPreview();
        EXPECT_TRUE(waitFor([&] { return services.rendered.load() == 16 * 10000 + 8; }))
            << "the frame after the export never came; last: " << services.rendered.load();
    }
}

} // namespace FrameAbandonCases
