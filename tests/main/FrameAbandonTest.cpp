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
//
// Frames still wanted are left alone: a stop of playback or an edit while
// an export's slow frame renders waits for it, and so does an export's
// start for a copy to the clipboard; the export writes every frame and its
// sound, and the copy arrives. A copy whose script never ends is cancelled
// once it has held an edit up for long, and the user is told.
//
// Frames of long native work inside one object: a particle output of
// 10000 copies of a large circle over a 1920 x 1080 frame, and a circle of
// 64 blurs, take a minute of the software GPU's work. Shutdown, the stop of
// playback and the opening of another project end them within seconds,
// nothing of them left on the GPU; the frame is logged as abandoned. The
// same kinds of project, small, give the same pixels whether their work is
// drawn whole or in pieces.

#include "edit/EditCommand.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "media/Direct3DService.h"
#include "platform/GpuDevice.h"
#include "platform/GpuTexture.h"
#include "platform/SystemMemory.h"
#include "plugin/io/OutputService.h"
#include "plugin/script/LuaInstance.h"
#include "render/MoviePlayer.h"

#include "event/MainLoopSupport.h"
#include "main/ScriptProjectServices.h"
#include "support/LogCapture.h"
#include "support/ProcessMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKIP_UNDER_SANITIZER() GTEST_SKIP() << "the sanitizer handles signals itself"
#else
#define SKIP_UNDER_SANITIZER() (void)0
#endif

// Named: the suite is built as one unit with its other files.
namespace FrameAbandonCases {

using namespace std::chrono_literals;
using ScriptProjectTest::logged;
using ScriptProjectTest::projectText;
using ScriptProjectTest::ScriptProjectServices;
using ScriptProjectTest::waitFor;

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

// Stops the render workers as the end of the editor does: the running
// frames abandoned for good, playback stopped, each thread stopped.
void stopWorkersAsShutdownDoes(Render::RenderService& render)
{
    render.abandonFramesForGood();
    render.getPlayer().stop(false);
    for (Worker::WorkerThread* thread :
         {&render.getVideoWorker().getThread(), &render.getVideoWorker().getObjectThread(),
          &render.getAudioWorker().getThread(), &render.getAudioWorker().getObjectThread()})
        thread->stop();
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
            stopWorkersAsShutdownDoes(*services.render);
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

// ---- Frames an export or a copy still wants ----

// A project of 3 frames, each of which takes about 1.5 s: a text whose
// script busy-waits. Longer than the wait after which a stop or an edit
// abandons the frames it no longer wants, short enough to wait for.
const std::string kSlowObjects =
    "[0]\r\nlayer=0\r\nframe=0,2\r\n[0.0]\r\neffect.name=テキスト\r\n"
    "テキスト=<?local t = os.clock() while os.clock() - t < 1.5 do end?>\r\n[0.1]\r\neffect.name=標準描画\r\n";

// What a command prints.
std::string run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// Exports the current scene to an AVI file with the AVI writer, on a thread
// of its own as the export worker does; once the export's own frame is
// rendering (its script runs), runs meanwhile on this thread, as the main
// thread would. The export's outcome.
Plugin::OutputService::Outcome exportWhile(ScriptProjectServices& services, const std::filesystem::path& file,
                                           const std::function<void()>& meanwhile)
{
    Plugin::OutputService& output = *services.output;
    std::atomic<Plugin::OutputService::Outcome> outcome{Plugin::OutputService::Outcome::None};
    const Deadline deadline("the export of " + file.filename().string());
    std::thread exporter([&] { outcome = output.exportFile(0, file.wstring()); });
    // The export starts once the frames before it are done: a script that
    // runs while it exports is its frame's.
    const bool rendering = waitFor([&] { return output.hasCurrentExport() && services.scriptRuns(); });
    if (rendering)
        meanwhile();
    exporter.join();
    EXPECT_TRUE(rendering) << "the export's frame never rendered";
    return outcome.load();
}

// All 3 frames and their sound (1/10 s at 44100 Hz: 4410 samples of 2
// channels of 16 bits) are in the file, as ffprobe and ffmpeg read it.
void expectWholeExport(const std::filesystem::path& file)
{
    EXPECT_EQ(run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                  "-of default=noprint_wrappers=1 '" +
                  file.string() + "'"),
              "nb_read_frames=3\n");
    EXPECT_EQ(run("ffmpeg -nostdin -v error -i '" + file.string() + "' -map 0:a -f s16le -").size(), 4410u * 4);
}

// A stop of playback or an edit while an export's frame renders waits for
// that frame rather than abandon it: the export still wants it. Playback
// that ran before the export (its frame abandoned by the export's start) is
// stopped, and any edit takes the edit lock; either way the export writes
// all its frames and ends complete.
TEST(FrameAbandon, AStopOrAnEditWhileAnExportRendersLeavesItsFramesAlone)
{
    SKIP_UNDER_SANITIZER();
    struct Case {
        const char* name;
        bool playing;
        std::function<void(ScriptProjectServices&)> meanwhile;
    };
    const Case cases[] = {
        {"playback stopped", true, [](ScriptProjectServices& services) { services.render->getPlayer().stop(false); }},
        {"an edit", false, [](ScriptProjectServices& services) { const Edit::UpdateSection scope(*services.edit); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::LogCapture log;
        ScriptProjectServices services;
        ASSERT_TRUE(services.open("slow.vop2", 64, 32, kSlowObjects));
        Render::MoviePlayer& player = services.render->getPlayer();
        if (c.playing) {
            player.play(false);
            player.onTimer();
            ASSERT_TRUE(waitFor([&] { return services.scriptRuns(); })) << "playback never rendered";
        }
        const std::filesystem::path file = services.folder.path() / "slow.avi";
        EXPECT_EQ(exportWhile(services, file, [&] { c.meanwhile(services); }),
                  Plugin::OutputService::Outcome::Complete);
        EXPECT_FALSE(player.isPlaying());
        EXPECT_TRUE(
            logged(log, System::Log::Type::info, "Plugin::OutputService::outputFileEnd", "export file complete"));
        expectWholeExport(file);
    }
}

// A copy of the frame to the clipboard (a frame of kind 3, as the preview's
// menu asks for it) still rendering when an export starts: the export waits
// for it, and the copy arrives.
TEST(FrameAbandon, ACopyStillRenderingWhenAnExportStartsArrives)
{
    SKIP_UNDER_SANITIZER();
    TestSupport::LogCapture log;
    ScriptProjectServices services;
    ASSERT_TRUE(services.open("slow.vop2", 64, 32, kSlowObjects));
    std::atomic<int> copied{0};
    services.render->getVideoWorker().requestRenderingFrame(
        Render::RenderTaskType::Export, 0,
        [&](std::int32_t, Media::RenderBuffer& frame, Anchor::AnchorList&) {
            copied.store(static_cast<int>(frame.width * 10000 + frame.height));
        },
        Render::AbandonKind::Capture);
    ASSERT_TRUE(waitFor([&] { return services.scriptRuns(); })) << "the copy never rendered";
    const std::filesystem::path file = services.folder.path() / "slow.avi";
    EXPECT_EQ(exportWhile(services, file, [] {}), Plugin::OutputService::Outcome::Complete);
    EXPECT_EQ(copied.load(), 64 * 10000 + 32) << "the copy was lost";
    EXPECT_FALSE(
        logged(log, System::Log::Type::info, "Render::RenderVideoWorker::renderFrameTask", "abandoned video frame"));
    expectWholeExport(file);
}

// A copy whose script never ends holds an edit up: nothing else would ever
// end it, so once it has held the edit for long it is cancelled, the user
// is told, and the edit goes on.
TEST(FrameAbandon, ACopyWhoseScriptNeverEndsIsCancelledByAnEditItHoldsUpForLong)
{
    SKIP_UNDER_SANITIZER();
    const HostileProject& project = kHostileProjects[0];
    TestSupport::LogCapture log;
    ScriptProjectServices services;
    ASSERT_TRUE(services.open("hostile.vop2", 64, 32, project.objects));
    std::atomic<bool> copied{false};
    services.render->getVideoWorker().requestRenderingFrame(
        Render::RenderTaskType::Export, 0,
        [&](std::int32_t, Media::RenderBuffer&, Anchor::AnchorList&) { copied = true; }, Render::AbandonKind::Capture);
    ASSERT_TRUE(waitFor([&] { return services.scriptRuns(); })) << "the copy never rendered";
    const auto started = std::chrono::steady_clock::now();
    {
        const Deadline deadline("an edit held up by a copy whose script never ends");
        const Edit::UpdateSection scope(*services.edit);
    }
    // Not before the copy's own wait is over.
    EXPECT_GE(std::chrono::steady_clock::now() - started, Edit::EditService::kCaptureFrameWait);
    EXPECT_TRUE(logged(log, System::Log::Type::warning, project.failedRunPlace, kFailedRun));
    // The error box comes through the main loop.
    EXPECT_TRUE(MainLoopTest::processEventsUntil(
        [&] {
            return logged(log, System::Log::Type::error, "Dialog::showError",
                          "show error dialog.\nクリップボードへのイメージのコピーを中断しました");
        },
        kLimit));
    EXPECT_FALSE(copied.load());
}

// ---- Frames of long native work ----

// How long the end of a frame of long native work may take, until nothing
// of it is left on the GPU: the piece of work under way, the one queued
// before it and the teardown, with room for a busy machine. The frames
// themselves take a minute and more.
constexpr auto kFewSeconds = 15s;

struct HeavyProject {
    const char* name;
    // The objects, in the project file's form, in a 1920 x 1080 scene.
    std::string objects;
    // The frame that takes long; the cursor stands there.
    int frame;
};

// An object of the frames 0 to lastFrame: a circle of サイズ circleSize,
// then a ぼかし for each of blurs (its 範囲, and whether サイズ固定 is on),
// then the standard output.
std::string blurredCircle(int circleSize, const std::vector<std::pair<int, bool>>& blurs, int lastFrame)
{
    std::string objects = "[0]\r\nlayer=0\r\nframe=0," + std::to_string(lastFrame) +
                          "\r\n[0.0]\r\neffect.name=図形\r\n図形の種類=円\r\nサイズ=" + std::to_string(circleSize) +
                          "\r\n";
    int index = 1;
    for (const auto& [range, keepSize] : blurs)
        objects += "[0." + std::to_string(index++) + "]\r\neffect.name=ぼかし\r\n範囲=" + std::to_string(range) +
                   "\r\nサイズ固定=" + (keepSize ? "1" : "0") + "\r\n";
    return objects + "[0." + std::to_string(index) + "]\r\neffect.name=標準描画\r\n";
}

// A particle output over the object's 2000 frames on layer, of a circle of
// circleSize, with the items given (each "name=value\r\n").
std::string particleCircle(int layer, int circleSize, const std::string& items)
{
    const std::string section = std::to_string(layer);
    return "[" + section + "]\r\nlayer=" + section + "\r\nframe=0,1999\r\n[" + section +
           ".0]\r\neffect.name=図形\r\n図形の種類=円\r\nサイズ=" + std::to_string(circleSize) + "\r\n[" + section +
           ".1]\r\neffect.name=パーティクル出力\r\n" + items;
}

const std::vector<HeavyProject>& heavyProjects()
{
    static const std::vector<HeavyProject> projects = {
        // 10000 particles (500 a second for 60 s, none dead) of the largest
        // circle enlarged 100 times: every one covers the whole frame.
        {"particles", particleCircle(0, 4000, "出力頻度=500\r\n生存時間=600\r\n拡大率=10000\r\n"), 1800},
        // 64 blurs of the largest range over the largest circle, 256 passes
        // of 4000 x 4000 texels.
        {"blurs", blurredCircle(4000, std::vector<std::pair<int, bool>>(64, {500, true}), 29), 0},
    };
    return projects;
}

// CPU time the whole process has used so far.
std::chrono::duration<double> processCpuTime()
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

// Waits until the process has used ten seconds of CPU time more than at
// since: the software GPU, working for the heavy frame alone, is then well
// into its object's long work (the circle it starts from takes a second or
// two).
bool heavyWorkRuns(std::chrono::duration<double> since)
{
    return waitFor([&] { return processCpuTime() - since >= 10s; });
}

// Opens the heavy project in 1920 x 1080 and asks for the preview of its
// heavy frame, whose work has begun when this succeeds.
testing::AssertionResult startHeavyPreview(ScriptProjectServices& services, const HeavyProject& project)
{
    if (!services.open("heavy.vop2", 1920, 1080, project.objects, project.frame))
        return testing::AssertionFailure() << "the project did not open";
    const auto cpu = processCpuTime();
    services.requestPreview(project.frame);
    if (!heavyWorkRuns(cpu))
        return testing::AssertionFailure() << "the frame's work never ran";
    return testing::AssertionSuccess();
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool loggedAbandoned(const TestSupport::LogCapture& log, int frame)
{
    return logged(log, System::Log::Type::info, "Render::RenderVideoWorker::renderFrameTask",
                  "abandoned video frame [" + std::to_string(frame) + "]");
}

TEST(FrameAbandon, StoppingTheWorkersAsShutdownDoesEndsAFrameOfLongNativeWorkWithinSeconds)
{
    for (const HeavyProject& project : heavyProjects()) {
        SCOPED_TRACE(project.name);
        TestSupport::LogCapture log;
        ScriptProjectServices services;
        ASSERT_TRUE(startHeavyPreview(services, project));
        const auto start = std::chrono::steady_clock::now();
        {
            const Deadline deadline(std::string("stopping the workers under the ") + project.name + " project");
            stopWorkersAsShutdownDoes(*services.render);
            services.finishGpu();
        }
        EXPECT_LT(secondsSince(start), std::chrono::duration<double>(kFewSeconds).count());
        EXPECT_EQ(services.rendered.load(), 0) << "an abandoned frame is not handed out";
        EXPECT_TRUE(loggedAbandoned(log, project.frame));
    }
}

TEST(FrameAbandon, StoppingPlaybackEndsAFrameOfLongNativeWorkWithinSeconds)
{
    for (const HeavyProject& project : heavyProjects()) {
        SCOPED_TRACE(project.name);
        TestSupport::LogCapture log;
        ScriptProjectServices services;
        ASSERT_TRUE(services.open("heavy.vop2", 1920, 1080, project.objects, project.frame));
        Render::MoviePlayer& player = services.render->getPlayer();
        const auto cpu = processCpuTime();
        player.play(false);
        // The first tick of the player's timer asks for the playback frames.
        player.onTimer();
        ASSERT_TRUE(heavyWorkRuns(cpu)) << "the frame's work never ran";
        const auto start = std::chrono::steady_clock::now();
        {
            const Deadline deadline(std::string("stopping the playback of the ") + project.name + " project");
            player.stop(false);
            services.finishGpu();
        }
        EXPECT_LT(secondsSince(start), std::chrono::duration<double>(kFewSeconds).count());
        EXPECT_FALSE(player.isPlaying());
        EXPECT_TRUE(logged(log, System::Log::Type::info, "Render::MoviePlayer::stop",
                           "playback waits for the frames being rendered"));
        EXPECT_TRUE(loggedAbandoned(log, project.frame));
    }
}

// Opens a project of one small square over the one the services render now
// (whose frame holds the workers), asks for its frame and returns the
// seconds from the opening until that frame came, or a negative figure when
// it never came.
double secondsToOpenASmallProjectOver(ScriptProjectServices& services, const char* over)
{
    const std::string square =
        "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=図形\r\n[0.1]\r\n"
        "effect.name=標準描画\r\n";
    const std::string next = (services.folder.path() / "next.vop2").string();
    std::ofstream(next, std::ios::binary) << projectText(next, 16, 8, square);
    const auto start = std::chrono::steady_clock::now();
    {
        const Deadline deadline(std::string("opening a project over the ") + over + " project");
        if (!services.edit->loadProject(System::toWideString(next), false, true)) {
            ADD_FAILURE() << "the small project did not open";
            return -1;
        }
    }
    EXPECT_EQ(services.edit->getCurrentScene()->getFrameWidth(), 16);
    // The new project's frame shows once the abandoned one has let go of
    // the workers and the GPU.
    services.requestPreview(0, true);
    if (!waitFor([&] { return services.rendered.load() == 16 * 10000 + 8; })) {
        ADD_FAILURE() << "the new project's frame never came; last: " << services.rendered.load();
        return -1;
    }
    return secondsSince(start);
}

TEST(FrameAbandon, OpeningAProjectEndsAFrameOfLongNativeWorkOfTheOneBeforeAndShowsItsOwnWithinSeconds)
{
    for (const HeavyProject& project : heavyProjects()) {
        SCOPED_TRACE(project.name);
        TestSupport::LogCapture log;
        ScriptProjectServices services;
        ASSERT_TRUE(startHeavyPreview(services, project));

        const double seconds = secondsToOpenASmallProjectOver(services, project.name);
        EXPECT_GE(seconds, 0.0);
        EXPECT_LT(seconds, std::chrono::duration<double>(kFewSeconds).count());
        EXPECT_TRUE(loggedAbandoned(log, project.frame));
    }
}

// ---- Frames of frame-sized textures ----

struct LargeFrameProject {
    const char* name;
    int width;
    int height;
    // The objects (and scenes), in the project file's form.
    std::string objects;
};

// A square of サイズ size on layer of scene, coloured.
std::string square(int layer, int scene, int size, const char* color)
{
    const std::string n = std::to_string(layer + scene * 100);
    return "[" + n + "]\r\nlayer=" + std::to_string(layer) + "\r\nscene=" + std::to_string(scene) +
           "\r\nframe=0,29\r\n[" + n + ".0]\r\neffect.name=図形\r\n図形の種類=四角形\r\nサイズ=" +
           std::to_string(size) + "\r\n色=" + color + "\r\n[" + n + ".1]\r\neffect.name=標準描画\r\n";
}

const std::vector<LargeFrameProject>& largeFrameProjects()
{
    static const std::vector<LargeFrameProject> projects = {
        // The nested frame of 2 GiB is cleared, drawn into and read back
        // into the scene's picture.
        {"nested 16384 scene", 1920, 1080,
         "[scene.1]\r\nscene=1\r\nvideo.width=16384\r\nvideo.height=16384\r\nvideo.rate=30\r\n"
         "video.scale=1\r\naudio.rate=44100\r\n"
         "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=シーン\r\nシーン=1\r\n"
         "[0.1]\r\neffect.name=標準描画\r\n" +
             square(0, 1, 4000, "ff0000") + square(1, 1, 4000, "00ff00")},
        // The camera's depth buffers (1 GiB each) and work buffer (2 GiB)
        // are made and cleared for the frame.
        {"16384 root with a camera", 16384, 16384,
         "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=カメラ制御\r\n" + square(1, 0, 4000, "ff0000")},
    };
    return projects;
}

// The frames hold up to 6 GiB of textures at once, the machine's other work
// beside them.
constexpr std::uint64_t kLargeFrameMemory = 8ull << 30;

// Waits until the frame's first 16384 x 16384 texture has been made: the
// long work of its clears, passes and read-backs follows.
bool largeFrameWorkRuns()
{
    return waitFor([] { return Platform::GpuDevice::getTextureBytes() >= (2ull << 30); });
}

testing::AssertionResult startLargePreview(ScriptProjectServices& services, const LargeFrameProject& project)
{
    if (!services.open("large.vop2", project.width, project.height, project.objects))
        return testing::AssertionFailure() << "the project did not open";
    services.requestPreview();
    if (!largeFrameWorkRuns())
        return testing::AssertionFailure() << "the frame's work never ran";
    return testing::AssertionSuccess();
}

#define SKIP_WITHOUT_LARGE_FRAME_MEMORY()                                                                              \
    SKIP_UNDER_THREAD_SANITIZER();                                                                                     \
    if (!Platform::systemMemoryFits(kLargeFrameMemory))                                                                \
    GTEST_SKIP() << "the machine has not the 8 GiB available that frames of 16384 x 16384 need"

TEST(FrameAbandon, StoppingTheWorkersAsShutdownDoesEndsALargeFrameWithinSeconds)
{
    SKIP_WITHOUT_LARGE_FRAME_MEMORY();
    for (const LargeFrameProject& project : largeFrameProjects()) {
        SCOPED_TRACE(project.name);
        TestSupport::LogCapture log;
        ScriptProjectServices services;
        ASSERT_TRUE(startLargePreview(services, project));
        const auto start = std::chrono::steady_clock::now();
        {
            const Deadline deadline(std::string("stopping the workers under the ") + project.name + " project");
            stopWorkersAsShutdownDoes(*services.render);
            services.finishGpu();
        }
        const double seconds = secondsSince(start);
        std::printf("[ %s ] shutdown took %.1f s\n", project.name, seconds);
        EXPECT_LT(seconds, std::chrono::duration<double>(kFewSeconds).count());
        EXPECT_EQ(services.rendered.load(), 0) << "an abandoned frame is not handed out";
        EXPECT_TRUE(loggedAbandoned(log, 0));
    }
}

TEST(FrameAbandon, StoppingPlaybackEndsALargeFrameWithinSeconds)
{
    SKIP_WITHOUT_LARGE_FRAME_MEMORY();
    for (const LargeFrameProject& project : largeFrameProjects()) {
        SCOPED_TRACE(project.name);
        TestSupport::LogCapture log;
        ScriptProjectServices services;
        ASSERT_TRUE(services.open("large.vop2", project.width, project.height, project.objects));
        Render::MoviePlayer& player = services.render->getPlayer();
        player.play(false);
        // The first tick of the player's timer asks for the playback frames.
        player.onTimer();
        ASSERT_TRUE(largeFrameWorkRuns()) << "the frame's work never ran";
        const auto start = std::chrono::steady_clock::now();
        {
            const Deadline deadline(std::string("stopping the playback of the ") + project.name + " project");
            player.stop(false);
            services.finishGpu();
        }
        const double seconds = secondsSince(start);
        std::printf("[ %s ] playback stop took %.1f s\n", project.name, seconds);
        EXPECT_LT(seconds, std::chrono::duration<double>(kFewSeconds).count());
        EXPECT_FALSE(player.isPlaying());
        EXPECT_TRUE(logged(log, System::Log::Type::info, "Render::MoviePlayer::stop",
                           "playback waits for the frames being rendered"));
    }
}

TEST(FrameAbandon, OpeningAProjectEndsALargeFrameOfTheOneBeforeAndShowsItsOwnWithinSeconds)
{
    SKIP_WITHOUT_LARGE_FRAME_MEMORY();
    for (const LargeFrameProject& project : largeFrameProjects()) {
        SCOPED_TRACE(project.name);
        TestSupport::LogCapture log;
        ScriptProjectServices services;
        ASSERT_TRUE(startLargePreview(services, project));

        const double seconds = secondsToOpenASmallProjectOver(services, project.name);
        std::printf("[ %s ] opening another project took %.1f s\n", project.name, seconds);
        EXPECT_GE(seconds, 0.0);
        EXPECT_LT(seconds, std::chrono::duration<double>(kFewSeconds).count());
        EXPECT_TRUE(loggedAbandoned(log, 0));
    }
}

// The texels of one preview frame of a project, rendered by fresh services
// (no cache keeps an object's finished image from an earlier render), and
// the GPU passes it took.
struct RenderedFrame {
    std::vector<float> texels;
    std::uint64_t passes = 0;
};

RenderedFrame renderFrame(int width, int height, const std::string& objects, int frame)
{
    RenderedFrame result;
    ScriptProjectServices services;
    EXPECT_TRUE(services.open("small.vop2", width, height, objects, frame));
    Platform::GpuDevice::resetCounters();
    std::atomic<bool> done{false};
    services.render->getVideoWorker().requestRenderingFrame(
        Render::RenderTaskType::Preview, frame, [&](std::int32_t, Media::RenderBuffer& rendered, Anchor::AnchorList&) {
            Media::Direct3DService::Lock lock(*services.gpu->direct3D->device);
            result.texels = rendered.texture->readFloat();
            done.store(true);
        });
    EXPECT_TRUE(waitFor([&] { return done.load(); })) << "the frame never came";
    result.passes = Platform::GpuDevice::getCounters().passes;
    return result;
}

// Restores the size of a piece of work when it goes.
struct PieceWorkScope {
    explicit PieceWorkScope(std::uint64_t work) { Media::Direct3DService::WorkPieces::setPieceWork(work); }
    ~PieceWorkScope() { Media::Direct3DService::WorkPieces::setPieceWork(0); }
};

// A figure (its items in the project file's form) through filter (its
// name and items) on frames 0 to 29.
std::string filteredFigure(const std::string& figure, const std::string& filter)
{
    return "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=図形\r\n" + figure +
           "[0.1]\r\neffect.name=" + filter + "[0.2]\r\neffect.name=標準描画\r\n";
}

// Pieces of one texel read make every triangle of a draw a piece, every row
// of a pixel pass a strip and every 64 rows or columns of a compute pass a
// slice: the frame is the one drawn whole, texel for texel.
TEST(FrameAbandon, AWantedFrameOfLongNativeWorkIsTheSameDrawnInPieces)
{
    const std::string circle = "図形の種類=円\r\nサイズ=100\r\n";
    const std::string squareFigure = "図形の種類=四角形\r\nサイズ=100\r\n色=30c060\r\n";
    const std::string largeSquare = "図形の種類=四角形\r\nサイズ=180\r\n";
    struct SmallProject {
        const char* name;
        int width;
        int height;
        std::string objects;
        int frame;
    };
    const SmallProject projects[] = {
        // Translucent particles over each other, one output blending by
        // adding: the order of the copies shows.
        {"particles", 160, 90,
         particleCircle(0, 24, "出力頻度=200\r\n生存時間=600\r\n拡大率=400\r\n透過率=40\r\n拡散角度=360\r\n") +
             particleCircle(1, 16, "出力頻度=100\r\n拡大率=300\r\n合成モード=1\r\n出力方向=90\r\n"),
         45},
        // Growing and size-keeping blurs through both the compute passes
        // (combined ranges from 200) and the pixel passes.
        {"blurs", 320, 320, blurredCircle(40, {{100, false}, {30, false}, {120, true}, {20, true}}, 29), 0},
        // A camera's scope of an opaque and a translucent square: the
        // translucent layer's resolve, the clears of the depth and work
        // buffers.
        {"camera", 160, 160,
         "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=カメラ制御\r\n" + square(1, 0, 120, "ff0000") +
             "[2]\r\nlayer=2\r\nframe=0,29\r\n[2.0]\r\neffect.name=図形\r\n図形の種類=円\r\nサイズ=100\r\n"
             "色=00ff00\r\n[2.1]\r\neffect.name=標準描画\r\nX=20.0\r\n透明度=50.0\r\n",
         0},
        // The box passes of 境界ぼかし over the transparency's border.
        {"border blur", 320, 320,
         "[0]\r\nlayer=0\r\nframe=0,29\r\n[0.0]\r\neffect.name=図形\r\n図形の種類=円\r\nサイズ=200\r\n[0.1]\r\n"
         "effect.name=境界ぼかし\r\n範囲=40\r\n透明度の境界をぼかす=1\r\n[0.2]\r\neffect.name=標準描画\r\n",
         0},
        // The built-in filters whose passes are drawn in strips: each pass
        // of the filter, of many reads a texel or over a large target.
        {"direction blur", 200, 200, filteredFigure(circle, "方向ブラー\r\n範囲=30\r\n"), 0},
        {"radial blur", 200, 200, filteredFigure(circle, "放射ブラー\r\n範囲=30\r\nX=20\r\n"), 0},
        {"lens blur direct", 200, 200, filteredFigure(circle, "レンズブラー\r\n範囲=8\r\n光の強さ=20\r\n"), 0},
        {"lens blur reduced", 240, 240, filteredFigure(circle, "レンズブラー\r\n範囲=50\r\n"), 0},
        {"border direct", 200, 200, filteredFigure(circle, "縁取り\r\nサイズ=12\r\nぼかし=50\r\n"), 0},
        {"border sampled", 240, 240, filteredFigure(circle, "縁取り\r\nサイズ=60\r\nぼかし=100\r\n"), 0},
        {"colour shift", 200, 200, filteredFigure(circle, "色ずれ\r\nずれ幅=20\r\n"), 0},
        {"light", 200, 200, filteredFigure(circle, "ライト\r\n拡散=20\r\n比率=30\r\n"), 0},
        {"glow", 200, 200, filteredFigure(circle, "グロー\r\n拡散=30\r\nしきい値=0\r\n"), 0},
        {"bloom", 200, 200, filteredFigure(circle, "発光\r\n拡散=20\r\nしきい値=0\r\n"), 0},
        {"drop shadow", 200, 200, filteredFigure(circle, "ドロップシャドウ\r\n拡散=5\r\n"), 0},
        {"bevel", 200, 200, filteredFigure(largeSquare, "凸エッジ\r\n幅=20\r\n高さ=3\r\n"), 0},
        {"noise reduction", 200, 200, filteredFigure(largeSquare, "ノイズ除去\r\n範囲=4\r\n"), 0},
        {"colour key", 200, 200, filteredFigure(largeSquare, "カラーキー\r\n基準色=30c060\r\n境界補正=10\r\n"), 0},
        {"chroma key", 200, 200, filteredFigure(largeSquare, "クロマキー\r\n基準色=30c060\r\n境界補正=4\r\n"), 0},
        {"expand", 200, 200, filteredFigure(largeSquare, "領域拡張\r\n上=20\r\n左=30\r\n塗りつぶし=1\r\n"), 0},
        {"resize", 200, 200, filteredFigure(circle, "リサイズ\r\n拡大率=150\r\n"), 0},
        {"resize down", 200, 200, filteredFigure("図形の種類=円\r\nサイズ=400\r\n", "リサイズ\r\n拡大率=40\r\n"), 0},
        {"polar", 200, 200, filteredFigure(squareFigure, "極座標変換\r\n渦巻=1\r\n"), 0},
        {"raster", 200, 200, filteredFigure(squareFigure, "ラスター\r\n横幅=20\r\n高さ=30\r\n"), 0},
        {"image loop", 200, 200, filteredFigure("図形の種類=円\r\nサイズ=60\r\n", "画像ループ\r\n横回数=3\r\n縦回数=2\r\n"), 0},
        {"line clip", 200, 200, filteredFigure(largeSquare, "斜めクリッピング\r\nぼかし=30\r\n角度=30\r\n"), 0},
    };
    for (const SmallProject& project : projects) {
        SCOPED_TRACE(project.name);
        const RenderedFrame whole = renderFrame(project.width, project.height, project.objects, project.frame);
        RenderedFrame pieces;
        {
            const PieceWorkScope tiny(1);
            pieces = renderFrame(project.width, project.height, project.objects, project.frame);
        }
        ASSERT_EQ(whole.texels.size(), static_cast<std::size_t>(project.width * project.height * 4));
        EXPECT_GT(pieces.passes, whole.passes) << "the work was not drawn in pieces";
        std::size_t covered = 0;
        for (std::size_t i = 3; i < whole.texels.size(); i += 4)
            covered += whole.texels[i] > 0.0f;
        EXPECT_GT(covered, whole.texels.size() / 4 / 4) << "the frame shows too little to compare";
        std::size_t differing = 0;
        for (std::size_t i = 0; i < whole.texels.size(); ++i)
            differing += whole.texels[i] != pieces.texels[i];
        EXPECT_EQ(differing, 0u);
    }
}

} // namespace FrameAbandonCases
