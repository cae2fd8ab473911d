// The output service and the export run on the main loop: the writer list,
// the save dialog, the window lock, progress, Esc and close during an
// export, the outcome of a save that fails or throws (no success reported,
// no balloon), the abort question outliving its export, and the headless
// export.
#include "plugin/io/OutputService.h"

#include "dialog/SaveFileDialog.h"
#include "media/ImageService.h"
#include "platform/DialogWindow.h"
#include "platform/FileDialog.h"
#include "platform/SoundFile.h"
#include "plugin/io/AviFileSave.h"
#include "plugin/io/ExternalOutputPlugin.h"
#include "system/Exception.h"
#include "window/WindowService.h"

#include "ExportTestSupport.h"
#include "PluginTestEnvironment.h"
#include "event/MainLoopSupport.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

namespace OutputServiceTestLocal {

using ExportTest::FakeRenderer;
using ExportTest::SceneFixture;
using Plugin::OutputService;
using testing::ElementsAre;
using testing::HasSubstr;

// The longest a test waits for the main loop or a gate. The waits end as soon as their condition
// holds, so a generous value costs time just when something fails.
constexpr auto kLimit = std::chrono::seconds(30);

// A writer whose export runs a given save.
class ScriptedWriter : public Plugin::OutputPlugin {
public:
    class File : public Plugin::OutputFile {
    public:
        File(std::wstring path, std::function<bool(File&)> body)
            : OutputFile(std::move(path), true), body_(std::move(body))
        {
        }
        // The body receives the file itself, so a test's function can work on the running export.
        bool save() override { return body_(*this); }

    private:
        // The file keeps its own copy of the function and so does not need the writer to outlive
        // it.
        std::function<bool(File&)> body_;
    };

    explicit ScriptedWriter(std::function<bool(File&)> body)
        : OutputPlugin(L"scripted", {{L"Any (*.*)", L"*.*"}}, 1), body_(std::move(body))
    {
    }
    // Hands back a file under a fixed name without opening a save dialog, unlike the AVI writer,
    // whose createFile() does open one.
    std::shared_ptr<Plugin::OutputFile> createFile() override { return createFileForPath(L"scripted.out"); }
    std::shared_ptr<Plugin::OutputFile> createFileForPath(const std::wstring& path) override
    {
        return std::make_shared<File>(path, body_);
    }

private:
    std::function<bool(File&)> body_;
};

// Keeps the messages logged under exactly this function name, in log order. Matching the result
// with ElementsAre therefore checks their number and order as well as their text.
std::vector<std::string> messagesOf(const TestSupport::LogCapture& log, const std::string& function)
{
    std::vector<std::string> messages;
    for (const auto& line : log.lines())
        if (line.function == function)
            messages.push_back(line.message);
    return messages;
}

// The main window, recording the messages that get past the lock to its own
// handler. A close that gets through is recorded, never carried out.
class RecordingWindow : public Window::WindowService {
public:
    std::intptr_t procMessage(Window::WindowHandle hwnd, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) override
    {
        // Recorded before the base class acts, so the list shows what arrived here whatever the
        // handler then does with it. Messages swallowed by the lock do not get this far.
        reached.push_back(message);
        if (message == Platform::MainWindow::kClose)
            return 0;
        return WindowService::procMessage(hwnd, message, wParam, lParam);
    }
    bool hasReached(std::uint32_t message) const
    {
        return std::find(reached.begin(), reached.end(), message) != reached.end();
    }
    std::vector<std::uint32_t> reached;
};

// Runs a real output service over a fake renderer and a recording window. The hooks and the dialog
// handler turn what a user would see into entries in the three lists, and send() and waitForEnd()
// play the part of the window system and the main loop.
class OutputServiceRun : public testing::Test {
protected:
    OutputServiceRun()
    {
        Plugin::OutputService::Hooks hooks;
        // Title and text are joined by '|' into one string, so an update that clears both is
        // recorded as L"|".
        hooks.showProgress = [this](const std::wstring& title, const std::wstring& text, float) {
            progress.push_back(title + L"|" + text);
        };
        hooks.notifyComplete = [this](const std::wstring& text) { notifications.push_back(text); };
        // The hooks are static, shared by all services, and are set before the service is made so
        // that nothing it reports is lost.
        Plugin::OutputService::setHooks(hooks);
        service = std::make_unique<OutputService>(nullptr, nullptr, renderer);
    }
    ~OutputServiceRun() override
    {
        // The service goes first, while the window, the hooks and the lists they fill still exist.
        // The hooks and the save handler capture this fixture and are static, so they must be
        // cleared before it is gone, or a later call would reach a dead object.
        service.reset();
        window.reset();
        Plugin::OutputService::setHooks({});
        Dialog::setSaveFileHandler(nullptr);
    }

    void chooseSavePath(const std::filesystem::path& path)
    {
        // The path is captured by value, since the handler stays installed after this function has
        // returned.
        Dialog::setSaveFileHandler([path, this](const Dialog::SaveFileRequest& request, std::wstring& chosen) {
            requests.push_back(request);
            chosen = path.wstring();
            return true;
        });
    }
    // A message as the window system hands it to the main window.
    std::intptr_t send(std::uint32_t message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0)
    {
        // Entering through the static windowProc puts the message through the lock and its filter
        // first. Calling procMessage directly would bypass what these tests are about.
        return Window::WindowService::windowProc(&window->getMainWindow(), message, wParam, lParam);
    }
    bool waitForEnd()
    {
        // The end of an export is handled on the main loop, so waiting has to keep processing
        // events; a plain sleep would not see it finish. False means that the limit ran out.
        return MainLoopTest::processEventsUntil([&] { return !service->isExporting(); }, kLimit);
    }

    // Declared first, so it is already capturing when the service logs its registrations, and it
    // is destroyed last.
    TestSupport::LogCapture log;
    TestSupport::TempFolder folder;
    SceneFixture fixture{16, 8, 30, 1, 48000, 9};
    // Made from the fixture above, so it has to stay below it. The service is created in the
    // constructor's body, when all of these members are ready.
    std::shared_ptr<FakeRenderer> renderer = fixture.makeRenderer();
    Media::ImageService images;
    std::unique_ptr<RecordingWindow> window = std::make_unique<RecordingWindow>();
    std::unique_ptr<OutputService> service;
    std::vector<std::wstring> progress;
    std::vector<std::wstring> notifications;
    std::vector<Dialog::SaveFileRequest> requests;
};

TEST_F(OutputServiceRun, TheFourBuiltInWritersAreListedInOrder)
{
    std::vector<std::wstring> names;
    std::vector<std::string> sections;
    std::vector<std::int32_t> orders;
    for (const auto& writer : service->getPlugins()) {
        names.push_back(writer->getName());
        sections.push_back(writer->getSectionName());
        orders.push_back(writer->getOrder());
        EXPECT_EQ(writer->getFlags(), 5u);
    }
    EXPECT_THAT(names, ElementsAre(L"AVIファイル出力", L"PNGファイル出力", L"JPEGファイル出力", L"連番ファイル出力"));
    EXPECT_THAT(sections, ElementsAre("Output.AVIファイル出力", "Output.PNGファイル出力", "Output.JPEGファイル出力",
                                      "Output.連番ファイル出力"));
    EXPECT_THAT(orders, ElementsAre(0, 1, 2, 3));
    EXPECT_THAT(messagesOf(log, "Plugin::OutputService::registerPlugin"),
                ElementsAre("register output plugin [AVIファイル出力]", "register output plugin [PNGファイル出力]",
                            "register output plugin [JPEGファイル出力]", "register output plugin [連番ファイル出力]"));
    // With four writers the valid indexes are 0 to 3: 4 is the first past the end, and -1 checks
    // the lower bound.
    for (std::int32_t index : {7, 4, -1})
        EXPECT_THAT(TestSupport::thrownText([&] { service->outputFile(index); }),
                    testing::StartsWith("not found output plugin."));
}

TEST_F(OutputServiceRun, ACancelledSaveDialogStartsNothing)
{
    // Returning false stands for a dialog that the user cancelled.
    Dialog::setSaveFileHandler([](const Dialog::SaveFileRequest&, std::wstring&) { return false; });
    service->outputFile(0);
    EXPECT_FALSE(service->isExporting());
    // The lock is not taken until a path has been chosen, so a cancelled dialog has nothing to
    // undo.
    EXPECT_TRUE(service->isExportModeEnabled());
    EXPECT_FALSE(service->isProgressTimerSet());
    EXPECT_TRUE(messagesOf(log, "Plugin::OutputService::outputFile").empty());
}

TEST_F(OutputServiceRun, AnAviExportLocksReportsProgressAndEndsComplete)
{
    const auto path = folder.path() / "movie.avi";
    chooseSavePath(path);
    service->outputFile(0);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, L"AVIファイル出力");
    EXPECT_TRUE(requests[0].defaultExtension);
    EXPECT_TRUE(requests[0].overwritePrompt);
    EXPECT_NE(requests[0].panel, nullptr);

    EXPECT_TRUE(service->isExporting());
    EXPECT_FALSE(service->isExportModeEnabled());
    // The lock lives in static members of the window service: input is switched off and a message
    // filter is set, and both must be put back when the export ends.
    EXPECT_FALSE(Window::WindowService::inputEnabled);
    EXPECT_TRUE(Window::WindowService::messageFilter);
    EXPECT_TRUE(service->isProgressTimerSet());
    ASSERT_FALSE(progress.empty());
    // The first text goes out before any progress is on record, hence the zero total.
    EXPECT_EQ(progress.front(), L"ファイル出力中|0.00% (0/0)");
    // A second start while one runs does nothing.
    service->outputFile(0);
    // The list of dialog requests did not grow, so the second call gave up before it asked for a
    // path.
    EXPECT_EQ(requests.size(), 1u);

    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(service->getLastOutcome(), OutputService::Outcome::Complete);
    EXPECT_TRUE(service->isExportModeEnabled());
    EXPECT_TRUE(Window::WindowService::inputEnabled);
    EXPECT_FALSE(Window::WindowService::messageFilter);
    EXPECT_FALSE(service->isProgressTimerSet());
    // Ending the export sends an empty title and text, which clears the progress display.
    EXPECT_EQ(progress.back(), L"|");
    EXPECT_THAT(notifications, ElementsAre(L"ファイル出力が完了しました"));
    EXPECT_THAT(messagesOf(log, "Plugin::OutputService::outputFile"),
                ElementsAre("export file start : " + path.string()));
    EXPECT_THAT(messagesOf(log, "Plugin::OutputService::outputFileEnd"), ElementsAre("export file complete"));
    // Ten frames of 16 by 8 pixels at 3 bytes make 3840 bytes of picture data alone; headers and
    // audio must bring the file above that.
    EXPECT_GT(std::filesystem::file_size(path), 10u * 16 * 8 * 3);
}

TEST_F(OutputServiceRun, EscAsksOnceAndOkEndsWithCancel)
{
    // Holds the renderer at frame 2 so that the export cannot finish while the questions are being
    // answered. The wait is limited, so a test that stops early does not block the renderer for
    // good.
    auto gate = std::make_shared<std::promise<void>>();
    auto opened = gate->get_future().share();
    renderer->onFrameRequest = [opened](std::int32_t frame) {
        if (frame == 2)
            opened.wait_for(kLimit);
    };
    chooseSavePath(folder.path() / "movie.avi");
    service->outputFile(0);
    ASSERT_TRUE(service->isExporting());
    {
        // The recorder answers the boxes opened within its scope; the scope ends before the next
        // recorder brings a different answer.
        MainLoopTest::MessageBoxRecorder boxes(Platform::MessageBox::kAnswerCancel);
        // Cancel keeps the export; each press asks again. Neither reaches
        // the window's own handler: the close does not close.
        EXPECT_EQ(send(OutputService::kMessageKeyDown, OutputService::kKeyEscape), 0);
        EXPECT_EQ(send(OutputService::kMessageClose), 0);
        ASSERT_EQ(boxes.requests().size(), 2u);
        EXPECT_FALSE(service->getCurrentFile()->abort);
        EXPECT_FALSE(window->hasReached(OutputService::kMessageKeyDown));
        EXPECT_FALSE(window->hasReached(OutputService::kMessageClose));
        EXPECT_FALSE(window->getMainWindow().isDestroyed());
    }
    {
        MainLoopTest::MessageBoxRecorder boxes(Platform::MessageBox::kAnswerOk);
        send(OutputService::kMessageKeyDown, OutputService::kKeyEscape);
        send(OutputService::kMessageKeyDown, OutputService::kKeyEscape);
        send(OutputService::kMessageClose);
        const auto asked = boxes.requests();
        // The first Esc is answered with OK and sets abort. From then on, the second Esc and the
        // close find the export already stopping and ask nothing more.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].text, "ファイル出力を中断しますか？");
        EXPECT_EQ(asked[0].title, "Vomira Skorva2");
        // Just the low byte is compared, which holds the buttons and the icon, so other style bits
        // do not matter here.
        EXPECT_EQ(asked[0].style & 0xFF, Platform::MessageBox::kOkCancel | Platform::MessageBox::kIconWarning);
        EXPECT_TRUE(service->getCurrentFile()->abort);
    }
    // Opened once abort is set, so the writer meets the flag on its way through the remaining
    // frames. Opened earlier, the export could finish and end as complete.
    gate->set_value();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(service->getLastOutcome(), OutputService::Outcome::Cancel);
    EXPECT_THAT(messagesOf(log, "Plugin::OutputService::outputFileEnd"), ElementsAre("export file cancel"));
    EXPECT_TRUE(notifications.empty());
}

TEST_F(OutputServiceRun, TheLockSwallowsInputUnlessTheFilterTakesItFirst)
{
    // Messages the lock swallows, and messages that go on.
    const std::vector<std::uint32_t> swallowed = {0x200, 0x201, 0x20E, 0x100, 0x102, 0x109, 0x111, 0x10, 0x401, 0x403};
    // The two lists meet at close neighbours: 0x20E is swallowed and 0x20F goes on, as do 0x403
    // and 0x404.
    const std::vector<std::uint32_t> passed = {0x0F, 0x404, 0x20F, 0x113, 0x400};
    for (std::uint32_t message : swallowed)
        send(message);
    // Without this check, a window that received nothing at all would also pass the locked part
    // below.
    EXPECT_TRUE(window->hasReached(0x201)) << "unlocked, input reaches the window";
    window->reached.clear();

    std::vector<std::uint32_t> filtered;
    // The filter sees a message before the lock does. True means that the filter has dealt with
    // it, and it goes no further; false leaves the decision to the lock.
    service->setExportMode(false, [&](Window::WindowHandle hwnd, std::uint32_t message, std::uintptr_t, std::intptr_t) {
        EXPECT_EQ(hwnd, &window->getMainWindow());
        filtered.push_back(message);
        return message == 0x404 || message == 0x113; // the filter takes these itself
    });
    // The five top-level menus are greyed while the lock holds.
    for (const auto& title : window->getTopMenuItems())
        EXPECT_FALSE(title.enabled);
    // A swallowed message is answered with 0.
    for (std::uint32_t message : swallowed)
        EXPECT_EQ(send(message), 0) << message;
    for (std::uint32_t message : passed)
        send(message, message == 0x400 ? 2 : 0);
    // WM_SIZE goes on: the window lays out at the new size.
    send(Platform::MainWindow::kSize, 0, 200 | (120 << 16));
    // 0x404 and 0x113 are on the passed list but absent here, because the filter took them. What
    // remains arrives in the order sent.
    EXPECT_THAT(window->reached, ElementsAre(0x0F, 0x20F, 0x400, Platform::MainWindow::kSize));
    EXPECT_EQ(window->layoutWidth, 203);
    // The filter is also called for messages that the lock then swallows: 10 swallowed, 5 passed
    // and the size message make 16.
    EXPECT_EQ(filtered.size(), swallowed.size() + passed.size() + 1);
    // Posted commands run meanwhile.
    bool ran = false;
    // The lambda writes to a local variable, so the loop is run until it has been executed, before
    // the test goes on.
    Platform::MainDispatcher::post([&] { ran = true; });
    EXPECT_TRUE(MainLoopTest::processEventsUntil([&] { return ran; }, kLimit));

    // Unlocking takes the filter away as well; the same message that was swallowed above must now
    // arrive.
    service->setExportMode(true, nullptr);
    EXPECT_EQ(window->getTopMenuItems().size(), 5u);
    for (const auto& title : window->getTopMenuItems())
        EXPECT_TRUE(title.enabled);
    window->reached.clear();
    send(0x201);
    EXPECT_THAT(window->reached, ElementsAre(0x201u));
}

TEST_F(OutputServiceRun, ASaveThatThrowsOrFailsIsReportedAsFailed)
{
    // Pairs a save with the number of message boxes it causes: an exception is shown to the user,
    // while a plain false is not. Both end as failed.
    struct Case {
        std::function<bool(ScriptedWriter::File&)> body;
        std::size_t boxes;
    };
    const Case cases[] = {
        {[](ScriptedWriter::File&) -> bool { throw System::makeException("Test::save", "disk on fire.", nullptr); }, 1},
        {[](ScriptedWriter::File&) { return false; }, 0},
    };
    for (const Case& c : cases) {
        service->registerWriter(std::make_shared<ScriptedWriter>(c.body));
        // A registered writer goes to the end of the list, and the list grows with each pass, so
        // the index is worked out anew.
        const auto index = static_cast<std::int32_t>(service->getPlugins().size() - 1);
        MainLoopTest::MessageBoxRecorder boxes;
        EXPECT_EQ(service->exportFile(index, (folder.path() / "x").wstring()), OutputService::Outcome::Failed);
        // The exception box of command 4 comes before the end.
        MainLoopTest::processEventsUntil([&] { return boxes.requests().size() >= c.boxes; }, kLimit);
        // Checked for the plain failure too, where the wait above ends at once because zero boxes
        // are expected.
        ASSERT_EQ(boxes.requests().size(), c.boxes);
        if (c.boxes == 1) {
            EXPECT_THAT(boxes.requests()[0].text, HasSubstr("disk on fire."));
            EXPECT_EQ(boxes.requests()[0].title, "Vomira Skorva2 [2.0beta14] : Application Exception");
        }
    }
    // One line for each row: a thrown exception ends the export once, not a second time through
    // the failure path.
    EXPECT_THAT(messagesOf(log, "Plugin::OutputService::outputFileEnd"),
                ElementsAre("export file failed", "export file failed"));
    EXPECT_TRUE(notifications.empty());
}

// The end of an export: the AVI writer asks for the balloon and the sound
// ("OutputCompleteSoundFile", here a WAV made by ffmpeg, started once on the
// dummy audio driver); a sound that cannot play still ends complete; the PNG
// writer asks for neither.
TEST_F(OutputServiceRun, TheBalloonAndTheSoundEndOnlyTheExportsThatAskForThem)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    const auto wav = folder.path() / "done.wav";
    const std::string command =
        "ffmpeg -nostdin -loglevel error -f lavfi -i sine=frequency=440:duration=0.2 -y '" + wav.string() + "'";
    // If ffmpeg is missing or fails, the test stops here instead of blaming the service for a
    // sound that does not exist.
    ASSERT_EQ(std::system(command.c_str()), 0);

    // Holds one export with the sound file set for it, the balloons expected and the number of
    // times a sound is to start.
    struct Case {
        std::int32_t writer;
        std::filesystem::path sound;
        std::size_t notifications;
        std::uint64_t starts;
    };
    const Case cases[] = {
        {0, wav, 1, 1},
        {0, folder.path() / "missing.wav", 1, 0},
        {1, wav, 0, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        // The fixture's list would otherwise carry the balloon of one row into the next.
        notifications.clear();
        fixture.edit->getOptions().outputCompleteSoundFile = c.sound.wstring();
        // The counter is static and keeps running, so the difference across the export is
        // compared, not its value.
        const std::uint64_t before = Platform::SoundFile::getStartCount();
        // The running index gives each export its own file, so no row writes over the result of
        // another.
        const auto out = folder.path() / ("out" + std::to_string(index++) + (c.writer == 0 ? ".avi" : ".png"));
        EXPECT_EQ(service->exportFile(c.writer, out.wstring()), OutputService::Outcome::Complete) << c.writer;
        EXPECT_EQ(notifications.size(), c.notifications) << c.writer << " " << c.sound;
        EXPECT_EQ(Platform::SoundFile::getStartCount() - before, c.starts) << c.writer << " " << c.sound;
    }
    EXPECT_THAT(messagesOf(log, "Plugin::OutputService::outputFileEnd"),
                ElementsAre("export file complete", "export file complete", "export file complete"));
    fixture.edit->getOptions().outputCompleteSoundFile.clear();
}

TEST_F(OutputServiceRun, AnAbortAnsweredAfterItsExportEndedAbortsNothing)
{
    service->registerWriter(std::make_shared<ScriptedWriter>([](ScriptedWriter::File&) { return true; }));
    chooseSavePath(folder.path() / "x");
    service->outputFile(static_cast<std::int32_t>(service->getPlugins().size() - 1));
    ASSERT_TRUE(service->isExporting());
    // This reference keeps the file alive after the service has let go of it, so its abort flag
    // can still be read at the end.
    std::shared_ptr<Plugin::OutputFile> asked = service->getCurrentFile();
    // The export ends (command 7) while the question is open.
    Platform::MessageBox::setSink([&](const Platform::MessageBox::Request&) {
        // Run from inside the message box: the writer thread finishes, the export is ended by
        // hand, and then OK is returned. The service gets its answer for an export that no longer
        // runs and must notice that.
        service->getThread().waitTasks();
        service->outputFileEnd();
        return Platform::MessageBox::kAnswerOk;
    });
    send(OutputService::kMessageKeyDown, OutputService::kKeyEscape);
    // Replaces the sink above at once, as it would try to end an export again for any later box.
    MainLoopTest::installUnexpectedBoxSink();
    // The late OK must not reach the file it was asked about, nor change the outcome already
    // recorded.
    EXPECT_FALSE(asked->abort);
    EXPECT_FALSE(service->isExporting());
    EXPECT_EQ(service->getLastOutcome(), OutputService::Outcome::Complete);
    // The end's own command 7 finds nothing left to end.
    MainLoopTest::processEventsUntil([] { return false; }, std::chrono::milliseconds(50));
    // The loop above has no condition that can come true, so it runs its full 50 ms and gives the
    // queued command a chance to arrive. A second end would add another line here.
    EXPECT_THAT(messagesOf(log, "Plugin::OutputService::outputFileEnd"), ElementsAre("export file complete"));
}

TEST_F(OutputServiceRun, TheSettingsPanelShowsAndRefreshesTheSettingText)
{
    // Casting to a reference throws std::bad_cast if the first writer is not the AVI one, so the
    // test cannot go on with the wrong object.
    auto& avi = dynamic_cast<Plugin::AviFileSave&>(*service->getPlugins()[0]);
    // Builds the panel text from the current formats; the command further down has to renew it.
    avi.onInit();
    EXPECT_EQ(avi.getPanelText(), L"Video: RGB24bit / Audio: PCM16bit");
    // Stands in for the real dialog: it changes the video format and returns true, as if the user
    // had accepted.
    Dialog::AviFileSaveDialog::setHandler([](Dialog::AviFileSaveDialog& dialog) {
        dialog.videoType = L"YUY2";
        return true;
    });
    avi.onCommand(Dialog::FileDialogTemplate::kSettingButtonId);
    Dialog::AviFileSaveDialog::setHandler(nullptr);
    EXPECT_EQ(avi.getPanelText(), L"Video: YUY2 / Audio: PCM16bit");
    // This writer has no showSetting() of its own, so the call falls to the base class, which
    // throws.
    ScriptedWriter plain([](ScriptedWriter::File&) { return true; });
    EXPECT_THAT(TestSupport::thrownText([&] { plain.showSetting(); }), testing::StartsWith("not implement."));
}

TEST_F(OutputServiceRun, TheSaveDialogsPanelButtonOpensTheFormatsOverThePanel)
{
    // The real save dialog and format dialog, answered through their hooks.
    auto& avi = dynamic_cast<Plugin::AviFileSave&>(*service->getPlugins()[0]);
    std::vector<std::wstring> panelTexts;
    std::wstring formatTitle;
    bool ownedByPanel = false;
    // Answers the format dialog, which opens while the save dialog's own hook is still running,
    // because that hook clicks the panel button.
    Platform::DialogWindow::setTestHook([&](Platform::DialogWindow& dialog) {
        formatTitle = dialog.getTitle();
        Platform::DialogWindow::Rect owner;
        // Asked while the format dialog is open, the time at which the writer's panel window has
        // to exist.
        ownedByPanel = Platform::DialogWindow::ownerRect(avi.panelWindow, owner);
        std::vector<Platform::WidgetHandle> lists;
        for (const auto& control : dialog.controls()) {
            if (control.className == L"ComboBox")
                lists.push_back(control.widget);
        }
        // The format dialog holds two lists; entry 2 of the first is the one that gives YUY2 in
        // the checks below.
        ASSERT_EQ(lists.size(), 2u);
        Platform::DialogWindow::comboSetCurSel(lists[0], 2);
        dialog.sendCommand(6);
    });
    // The panel text is read before and after the click. The click returns when the format dialog
    // has been answered, so the second reading must show the new format.
    Platform::FileDialog::setTestHook([&](Platform::FileDialog& dialog) {
        const Platform::WidgetHandle text = dialog.panelControl(Platform::FileDialog::kPanelTextId);
        panelTexts.push_back(Platform::DialogWindow::getText(text));
        Platform::DialogWindow::click(dialog.panelControl(Platform::FileDialog::kPanelButtonId));
        panelTexts.push_back(Platform::DialogWindow::getText(text));
        dialog.reject();
    });
    // The save dialog is rejected, so there is no file, yet the format chosen from its panel is
    // kept.
    EXPECT_FALSE(avi.createFile());
    // Both hooks refer to local variables of this test and must not stay installed after it.
    Platform::FileDialog::setTestHook({});
    Platform::DialogWindow::setTestHook({});
    EXPECT_THAT(panelTexts, ElementsAre(L"Video: RGB24bit / Audio: PCM16bit", L"Video: YUY2 / Audio: PCM16bit"));
    EXPECT_EQ(formatTitle, L"AVIファイル出力");
    EXPECT_TRUE(ownedByPanel);
    EXPECT_EQ(avi.videoType, L"YUY2");
    // The panel belongs to the save dialog, so the writer must not hold on to it once that has
    // closed.
    EXPECT_EQ(avi.panelWindow, nullptr);
}

// ---------------------------------------------------------------------------
// Output plug-ins: the test writer (C, built in the test tree) stores every
// frame and sample it pulls in the chosen file and what the callbacks
// answered in "<file>.txt".

std::wstring builtPlugin(const std::string& name)
{
    return (PluginTest::testPluginDir() / name).wstring();
}

std::string readText(const std::filesystem::path& path)
{
    return PluginTest::PluginEnvironment::read(path);
}

const char16_t* tableConfigText()
{
    // A string literal lives as long as the program, so the pointer stays valid after the return.
    return u"from the table";
}
// Gives the table an output function to point to. The test registers this writer but runs no
// export through it.
bool tableOutput(OUTPUT_INFO*)
{
    return true;
}

TEST_F(OutputServiceRun, OutputPluginsRegisterAfterTheBuiltInWriters)
{
    // Set up before any plug-in is registered, because the broken one reports its failure in a
    // message box.
    MainLoopTest::MessageBoxRecorder boxes;
    const std::wstring stored = builtPlugin("stored.voo2");
    service->registerPlugin(stored);
    service->registerPlugin(builtPlugin("storedplain.voo2"));
    const auto broken = folder.path() / "broken.voo2";
    PluginTest::PluginEnvironment::write(broken, "not a library");
    service->registerPlugin(broken.wstring());
    // Static, so the table outlives the service, which is handed its address. The filter text is a
    // list of name and pattern pairs, each part ended by a null; the literal's own final null
    // closes the list.
    static const OUTPUT_PLUGIN_TABLE table = {
        1,           u"Table Writer", u"Any (*.any)\0*.any\0", u"Table Writer information",
        tableOutput, nullptr,         tableConfigText};
    service->registerPlugin(&table);

    const auto& writers = service->getPlugins();
    // Four built-in writers and three plug-ins. The broken library adds no entry, so the table
    // writer follows the two stored ones directly.
    ASSERT_EQ(writers.size(), 7u);
    EXPECT_EQ(writers[4]->getName(), L"Test Stored Writer");
    EXPECT_EQ(writers[4]->getInformation(), L"Test Stored Writer information");
    EXPECT_EQ(writers[4]->getFlags(), 7u); // 1 and 2 from the table, 4 for func_config
    EXPECT_EQ(writers[4]->getFilter(), (Plugin::OutputPlugin::Filter{{L"Stored (*.stored)", L"*.stored"}}));
    EXPECT_EQ(writers[4]->getSettingText(), L"quality=5");
    EXPECT_NO_THROW(writers[4]->showSetting());
    EXPECT_EQ(writers[5]->getFlags(), 3u); // no func_config
    EXPECT_EQ(writers[5]->getSettingText(), L"");
    EXPECT_NO_THROW(writers[5]->showSetting());
    EXPECT_EQ(writers[6]->getName(), L"Table Writer");
    // Just the table's own 1: this table has no func_config, so 4 is not added.
    EXPECT_EQ(writers[6]->getFlags(), 1u);
    EXPECT_EQ(writers[6]->getSettingText(), L"from the table");

    ASSERT_EQ(boxes.requests().size(), 1u);
    // Searching backwards from position 0 can match nowhere but at the start, so the result is 0
    // if the text begins with these words. The rest of the box is left open.
    EXPECT_EQ(
        boxes.requests()[0].text.rfind("failed to register output plugin. [class Plugin::ExternalOutputPlugin]\n\n", 0),
        0u)
        << boxes.requests()[0].text;
    EXPECT_THAT(messagesOf(log, "Plugin::ExternalOutputPlugin::ExternalOutputPlugin"),
                testing::Contains("LoadLibrary: " + System::toUtf8String(stored)));
    EXPECT_THAT(messagesOf(log, "Plugin::OutputService::registerPlugin"),
                testing::Contains("register output plugin [Test Stored Writer]"));
}

// The frame as the AVI writer's "RGB24bit" stores it: 24-bit rows from the
// bottom, each padded to 4 bytes, of the fake renderer's pattern.
std::string dibOf(std::int32_t frame, std::uint32_t width, std::uint32_t height)
{
    // Rounds the row up to a multiple of 4: 16 pixels take 48 bytes and stay at 48, while 5 pixels
    // would take 15 and become 16.
    const std::uint32_t pitch = (width * 3 + 3) & ~3u;
    std::string bytes(pitch * height, '\0');
    // Picture row y is stored as row height - 1 - y, so the last row comes first. Padding bytes
    // keep the zero they were created with.
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (std::uint32_t c = 0; c < 3; ++c)
                bytes[(height - 1 - y) * pitch + x * 3 + c] =
                    static_cast<char>(ExportTest::patternByte(frame, x, y, c));
    return bytes;
}

TEST_F(OutputServiceRun, AnOutputPluginPullsTheScenesFramesAndSamples)
{
    service->registerPlugin(builtPlugin("stored.voo2"));
    // The plug-in must be the fifth writer, since the exports below address it by index 4.
    ASSERT_EQ(service->getPlugins().size(), 5u);
    const auto path = folder.path() / "plain.stored";
    ASSERT_EQ(service->exportFile(4, path.wstring()), OutputService::Outcome::Complete);

    // 10 frames of 16 × 8 at 30/1; 48000 Hz: 16000 samples.
    const std::string text = readText(path.string() + ".txt");
    EXPECT_THAT(text, HasSubstr("info 3 16 8 30 1 10 48000 2 16000\n"));
    for (int frame = 0; frame < 9; ++frame)
        EXPECT_THAT(text, HasSubstr("frame " + std::to_string(frame) + " same\n"));
    EXPECT_THAT(text, HasSubstr("samples 16000\n"));

    const std::string data = readText(path);
    const std::size_t frameBytes = 16 * 3 * 8;
    // A frame takes 16 * 3 * 8 = 384 bytes without padding. Ten of them are followed by 16000
    // samples of 4 bytes, 67840 bytes in all, so the audio starts at frameBytes * 10.
    ASSERT_EQ(data.size(), frameBytes * 10 + 16000 * 4);
    for (int frame = 0; frame < 10; ++frame)
        EXPECT_EQ(data.substr(frame * frameBytes, frameBytes), dibOf(frame, 16, 8)) << "frame " << frame;
    // Checks the first two samples, one inside the first frame's 1600 and the very last one, in
    // both channels.
    for (std::int64_t sample : {0, 1, 533, 15999}) {
        for (std::uint32_t c = 0; c < 2; ++c) {
            std::int16_t value = 0;
            std::memcpy(&value, data.data() + frameBytes * 10 + sample * 4 + c * 2, 2);
            EXPECT_EQ(value, FakeRenderer::sampleValue(sample, c)) << sample;
        }
    }
}

TEST_F(OutputServiceRun, OutputPluginCallbacksAnswerOddRequestsSafely)
{
    service->registerPlugin(builtPlugin("stored.voo2"));
    // YUY2: top-down rows of 2 bytes a pixel, as the renderer made them.
    {
        // The writer is the same throughout this test and just the file name differs, so the words
        // in the name decide which odd requests it makes.
        const auto path = folder.path() / "yuy2.stored";
        ASSERT_EQ(service->exportFile(4, path.wstring()), OutputService::Outcome::Complete);
        const std::string data = readText(path);
        ASSERT_GE(data.size(), 16u * 2 * 8 * 10);
        // A YUY2 row is 16 * 2 = 32 bytes and a frame 32 * 8 = 256, so frame 3 starts at byte 768.
        for (std::uint32_t y = 0; y < 8; ++y)
            for (std::uint32_t x = 0; x < 16; ++x)
                for (std::uint32_t c = 0; c < 2; ++c)
                    ASSERT_EQ(static_cast<std::uint8_t>(data[3 * 256 + y * 32 + x * 2 + c]),
                              ExportTest::patternByte(3, x, y, c))
                        << x << "," << y;
    }
    // An unknown format code: a zeroed W × H × 8 buffer and an ERROR line;
    // audio past the end, in format 2 and without a read pointer.
    {
        const auto path = folder.path() / "code5-pastend-format2-nullread.stored";
        ASSERT_EQ(service->exportFile(4, path.wstring()), OutputService::Outcome::Complete);
        const std::string data = readText(path);
        ASSERT_GE(data.size(), 16u * 8 * 8);
        // The first 16 * 8 * 8 = 1024 bytes must be zero: the plug-in gets a buffer it can read,
        // not a null pointer or leftover data.
        EXPECT_EQ(data.substr(0, 16 * 8 * 8), std::string(16 * 8 * 8, '\0'));
        const std::string text = readText(path.string() + ".txt");
        EXPECT_THAT(text, HasSubstr("pastend 10\n"));
        EXPECT_THAT(text, HasSubstr("format2 0\n"));
        EXPECT_THAT(text, HasSubstr("nullread done\n"));
        EXPECT_THAT(messagesOf(log, "Exception"),
                    testing::Contains("invalid video format. in Plugin::ExternalOutputFile::getVideo()"));
        EXPECT_THAT(messagesOf(log, "Exception"),
                    testing::Contains("invalid audio format. in Plugin::ExternalOutputFile::getAudio()"));
    }
    // Lengths whose byte count passes 32 bits: refused with nothing read,
    // and the next ordinary request is served.
    {
        const auto path = folder.path() / "huge.stored";
        ASSERT_EQ(service->exportFile(4, path.wstring()), OutputService::Outcome::Complete);
        const std::string text = readText(path.string() + ".txt");
        EXPECT_THAT(text, HasSubstr("huge float 0\n"));
        EXPECT_THAT(text, HasSubstr("huge pcm 0\n"));
        EXPECT_THAT(text, HasSubstr("huge largest 0\n"));
        EXPECT_THAT(text, HasSubstr("after huge 1000\n"));
        EXPECT_THAT(messagesOf(log, "Exception"),
                    testing::Contains(HasSubstr("audio request too large. in Plugin::OutputFile::readAudio()")));
    }
    // Both depths are 4 for a plug-in's export; func_set_prefetch_size(8, 8)
    // makes the caches keep 8 (and render 4 frames ahead).
    EXPECT_EQ(service->getSupply().frameCache.getLimit(), 4u);
    EXPECT_EQ(service->getSupply().audioCache.getLimit(), 4u);
    ASSERT_EQ(service->exportFile(4, (folder.path() / "prefetch.stored").wstring()), OutputService::Outcome::Complete);
    // The limits are read after the export has ended, so the sizes asked for by the plug-in are
    // still in force then.
    EXPECT_EQ(service->getSupply().frameCache.getLimit(), 8u);
    EXPECT_EQ(service->getSupply().audioCache.getLimit(), 8u);
}

TEST_F(OutputServiceRun, AFaultInsideAnOutputPluginEndsOnlyThatExport)
{
    service->registerPlugin(builtPlugin("stored.voo2"));
    {
        MainLoopTest::MessageBoxRecorder boxes;
        EXPECT_EQ(service->exportFile(4, (folder.path() / "fault.stored").wstring()), OutputService::Outcome::Failed);
        // The exception box is shown from the main loop, which has to run before the box can be
        // counted.
        MainLoopTest::processEventsUntil([&] { return !boxes.requests().empty(); }, kLimit);
        // The box names the table function that was running and the plug-in's information text, so
        // the user can tell which plug-in failed.
        ASSERT_EQ(boxes.requests().size(), 1u);
        EXPECT_THAT(boxes.requests()[0].text, HasSubstr("table.func_output"));
        EXPECT_THAT(boxes.requests()[0].text, HasSubstr("Test Stored Writer information"));
    }
    // A callback after the export gets nothing and is told to abort.
    std::int32_t read = 5;
    EXPECT_EQ(Plugin::ExternalOutputFile::getVideo(0, 0), nullptr);
    EXPECT_EQ(Plugin::ExternalOutputFile::getAudio(0, 10, &read, 1), nullptr);
    // The variable held 5 before the call, so a 0 shows that the callback wrote the count even
    // though it had no data to give.
    EXPECT_EQ(read, 0);
    EXPECT_TRUE(Plugin::ExternalOutputFile::isAbort());
    // The next export, through the AVI writer, completes.
    EXPECT_EQ(service->exportFile(0, (folder.path() / "after.avi").wstring()), OutputService::Outcome::Complete);
}

// A frame or an audio block that the renderer never delivers (a frame it
// could not make, one a stop or an edit took away) leaves the file without
// it: every writer that meets it ends the export as failed, never complete,
// and the gap is logged. The scene has frames 0 to 9; the cursor, which the
// single-picture writers export, stands at 0.
TEST_F(OutputServiceRun, AFrameOrBlockNeverDeliveredFailsTheExport)
{
    service->registerPlugin(builtPlugin("stored.voo2"));
    ASSERT_EQ(service->getPlugins().size(), 5u);
    // Names the writer by index, the frames and audio blocks held back from it, and the exact
    // error line expected for the gap.
    struct Case {
        const char* name;
        std::int32_t writer;
        const char* file;
        std::vector<std::int32_t> missingFrames;
        std::vector<std::int32_t> missingAudio;
        const char* gap;
    };
    const Case cases[] = {
        {"AVI, a frame", 0, "frame.avi", {3}, {}, "export video frame [3] not delivered"},
        {"AVI, a block", 0, "block.avi", {}, {3}, "export audio block [3] not delivered"},
        {"PNG", 1, "cursor.png", {0}, {}, "export video frame [0] not delivered"},
        {"JPEG", 2, "cursor.jpg", {0}, {}, "export video frame [0] not delivered"},
        {"sequence", 3, "shot.png", {4}, {}, "export video frame [4] not delivered"},
        {"plug-in, a frame", 4, "frame.stored", {4}, {}, "export video frame [4] not delivered"},
        {"plug-in, a block", 4, "block.stored", {}, {4}, "export audio block [4] not delivered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both lists are replaced for each row, so a gap from one row cannot cause the failure of
        // the next.
        renderer->missingFrames = c.missingFrames;
        renderer->missingAudio = c.missingAudio;
        // The log grows over the whole test, so the lines already there are counted first and
        // exactly one more is expected.
        const std::size_t before = messagesOf(log, "Plugin::OutputService::outputFileEnd").size();
        EXPECT_EQ(service->exportFile(c.writer, (folder.path() / c.file).wstring()), OutputService::Outcome::Failed);
        const auto ends = messagesOf(log, "Plugin::OutputService::outputFileEnd");
        ASSERT_EQ(ends.size(), before + 1);
        EXPECT_EQ(ends.back(), "export file failed");
        bool gapLogged = false;
        // The type is compared by address: a log line points to one of the shared type objects, so
        // the same address means the same kind of line.
        for (const auto& line : log.lines())
            gapLogged |= line.type == &System::Log::Type::error && line.message == c.gap;
        EXPECT_TRUE(gapLogged) << c.gap;
    }
    EXPECT_TRUE(notifications.empty());

    // Everything delivered again: the same writers complete.
    renderer->missingFrames.clear();
    // Uses the same service and writers as the failed runs, so a failure that left the supply or a
    // cache in a bad state would show here.
    renderer->missingAudio.clear();
    EXPECT_EQ(service->exportFile(0, (folder.path() / "whole.avi").wstring()), OutputService::Outcome::Complete);
    EXPECT_EQ(service->exportFile(4, (folder.path() / "whole.stored").wstring()), OutputService::Outcome::Complete);
}

} // namespace OutputServiceTestLocal
