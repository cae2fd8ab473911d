// Start-up and shutdown of the whole program, run headless in this process:
// the order of making and releasing, the failure paths of the two handlers,
// the steps between the rows and what is left on disk afterwards.
#include "main/StartUp.h"

#include "component/ExplorerComponent.h"
#include "edit/EditService.h"
#include "effect/EffectItemSelect.h"
#include "event/EventService.h"
#include "media/Direct2DService.h"
#include "media/FontDefine.h"
#include "platform/DialogWindow.h"
#include "platform/MainDispatcher.h"
#include "platform/MessageBox.h"
#include "plugin/io/FilterPluginService.h"
#include "plugin/io/ModuleTrustList.h"
#include "setting/SettingService.h"
#include "setting/SettingValue.h"
#include "system/Exception.h"
#include "system/IniFile.h"
#include "system/StringHelper.h"
#include "translate/TranslateService.h"
#include "window/Shortcut.h"
#include "window/WindowClient.h"
#include "window/WindowService.h"

#include "event/MainLoopSupport.h"
#include "setting/SettingTestEnvironment.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kExceptionTitle = "Vomira Skorva2 [2.0beta14] : Application Exception";

// Every row of the start-up order with one explorer pane, in the order of
// making.
const std::vector<std::string> kRows = {
    "Setting::SettingService",
    "Main::Logger",
    "Translate::TranslateService",
    "Plugin::ModuleTrustList",
    "Media::ImageService",
    "Media::Direct2DService",
    "Media::Direct3DService",
    "Media::XAudio2Service",
    "Resource::ResourceService",
    "Event::EventService",
    "Window::Shortcut",
    "Window::WindowMouseService",
    "Window::WindowService",
    "Plugin::InputService",
    "Plugin::OutputService",
    "Plugin::ScriptService",
    "Plugin::FilterPluginService",
    "Plugin::PluginHostTable",
    "Cache::CacheService",
    "Effect::EffectService",
    "Undo::UndoService",
    "Edit::EditService",
    "Render::RenderService",
    "Component::EditComponent",
    "Component::StatusComponent",
    "Component::SettingComponent",
    "Component::PreviewEditComponent",
    "Component::EffectColorSettingComponent",
    "Component::EffectTimeSettingComponent",
    "Component::EffectTextSettingComponent",
    "Component::SceneListComponent",
    "Component::ObjectListComponent",
    "Component::ExplorerComponent:0",
    "Component::LogComponent",
    "Menu::MainMenuBlock",
};

std::vector<std::string> reversed(std::vector<std::string> rows)
{
    std::reverse(rows.begin(), rows.end());
    return rows;
}

class StartUpTest : public ::testing::Test {
protected:
    StartUpTest()
    {
        hooks.trace = [this](const std::string& line) { lines.push_back(line); };
        // Every box is answered at once and recorded in the trace, so the
        // tests see when it came.
        Platform::MessageBox::setSink([this](const Platform::MessageBox::Request& request) {
            lines.push_back("box " + request.title);
            boxes.push_back(request);
            return Platform::MessageBox::kAnswerOk;
        });
        // So is every dialog (the trust question among them): recorded with
        // its texts one a line, and declined.
        Platform::DialogWindow::setTestHook([this](Platform::DialogWindow& dialog) {
            Platform::MessageBox::Request box;
            box.title = System::toUtf8String(dialog.getTitle());
            for (const Platform::DialogWindow::ControlInfo& control : dialog.controls()) {
                if (control.className == L"Static" && !control.text.empty())
                    box.text += System::toUtf8String(control.text) + "\n";
            }
            lines.push_back("box " + box.title);
            boxes.push_back(box);
            dialog.sendCommand(2);
        });
        // A release slowed down by a sanitizer or a busy machine must never
        // end the test program: the watchdog's end is only recorded.
        hooks.endProcess = [this](int status) { recordEnd(status); };
    }
    ~StartUpTest() override
    {
        Platform::DialogWindow::setTestHook({});
        MainLoopTest::installUnexpectedBoxSink();
    }

    // The loop ends as soon as it takes its first message.
    void quitAtLoop()
    {
        hooks.beforeLoop = [] { Platform::MainDispatcher::postQuit(0); };
    }

    int run(const std::vector<std::string>& arguments = {}) { return Main::StartUp::run(arguments, hooks); }

    // The rows of the "make <row>" (or "release <row>") lines, in order.
    std::vector<std::string> rows(const std::string& verb) const
    {
        std::vector<std::string> result;
        const std::string prefix = verb + " ";
        for (const std::string& line : lines) {
            if (line.rfind(prefix, 0) == 0)
                result.push_back(line.substr(prefix.size()));
        }
        return result;
    }

    // Position of the first line equal to line; lines.size() when absent.
    std::size_t indexOf(const std::string& line) const
    {
        return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
    }
    bool has(const std::string& line) const { return indexOf(line) < lines.size(); }

    std::vector<Platform::MessageBox::Request> exceptionBoxes() const
    {
        std::vector<Platform::MessageBox::Request> result;
        for (const auto& box : boxes) {
            if (box.title == kExceptionTitle)
                result.push_back(box);
        }
        return result;
    }

    // Called on the watchdog's thread.
    void recordEnd(int status)
    {
        {
            std::lock_guard lock(endMutex);
            endStatus = status;
        }
        endChanged.notify_all();
    }

    // Waits until the watchdog has ended the run, or the time is up; its
    // status, or nothing.
    std::optional<int> waitForEnd(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(endMutex);
        endChanged.wait_for(lock, limit, [this] { return endStatus.has_value(); });
        return endStatus;
    }

    SettingTest::SettingEnvironment environment;
    Main::StartUp::Hooks hooks;
    std::mutex endMutex;
    std::condition_variable endChanged;
    std::optional<int> endStatus;
    std::vector<std::string> lines;
    std::vector<Platform::MessageBox::Request> boxes;
};

TEST_F(StartUpTest, MakesEveryRowInOrderAndReleasesInExactReverse)
{
    quitAtLoop();
    EXPECT_EQ(run(), 0);

    EXPECT_THAT(rows("make"), ElementsAreArray(kRows));
    EXPECT_THAT(rows("release"), ElementsAreArray(reversed(kRows)));
    EXPECT_TRUE(exceptionBoxes().empty()) << (exceptionBoxes().empty() ? "" : exceptionBoxes()[0].text);
    // Nothing is released before the loop has ended, and the platform is
    // uninitialised last, OLE before COM.
    EXPECT_LT(indexOf("loop"), indexOf("release Menu::MainMenuBlock"));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "uninitialize OleUninitialize");
    EXPECT_EQ(lines.back(), "uninitialize CoUninitialize");
    EXPECT_LT(indexOf("initialize OleInitialize"), indexOf("make Setting::SettingService"));
    EXPECT_LT(indexOf("initialize CoInitializeEx"), indexOf("initialize OleInitialize"));
}

TEST_F(StartUpTest, AfterTheLoopStopsBackgroundWorkInOrderBeforeAnyRelease)
{
    quitAtLoop();
    ASSERT_EQ(run(), 0);

    const std::vector<std::string> expected = {
        "loop",
        "start shutdown watchdog",
        "abandon render frames",
        "stop waveform cache",
        "exit callbacks",
        "write settings",
        "stop playback",
        "stop RenderVideoWorker",
        "stop RenderObjectWorkerVideo",
        "stop RenderAudioWorker",
        "stop RenderObjectWorkerAudio",
        "release Menu::MainMenuBlock",
    };
    const std::size_t loop = indexOf("loop");
    ASSERT_LT(loop + expected.size(), lines.size());
    EXPECT_THAT(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(loop),
                                         lines.begin() + static_cast<std::ptrdiff_t>(loop + expected.size())),
                ElementsAreArray(expected));
}

TEST_F(StartUpTest, FailingImagingFactoryReleasesTheRowsBeforeItThenShowsTheException)
{
    hooks.beforeMake = [](const std::string& row) {
        if (row == "Media::ImageService")
            throw System::makeHResultException("CoCreateInstance", "Media::ImageService::ImageService",
                                               static_cast<std::int32_t>(0x80004005));
    };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(), 1);
    const std::string standardError = ::testing::internal::GetCapturedStderr();

    EXPECT_THAT(rows("make"), ElementsAre("Setting::SettingService", "Main::Logger", "Translate::TranslateService",
                                          "Plugin::ModuleTrustList"));
    EXPECT_THAT(rows("release"), ElementsAre("Plugin::ModuleTrustList", "Translate::TranslateService", "Main::Logger",
                                             "Setting::SettingService"));
    const auto shown = exceptionBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0].text, StartsWith("CoCreateInstance() failed."));
    EXPECT_THAT(shown[0].text, EndsWith("[Place]\nMedia::ImageService::ImageService()"));
    // The box's title and text also go to standard error, whole (after
    // whatever the window system printed before).
    EXPECT_THAT(standardError, EndsWith(std::string(kExceptionTitle) + "\n" + shown[0].text + "\n"));
    // The box comes after the last release, without an owner window.
    EXPECT_GT(indexOf(std::string("box ") + kExceptionTitle), indexOf("release Setting::SettingService"));
    EXPECT_FALSE(shown[0].ownedByMainWindow);
    EXPECT_NE(shown[0].style & Platform::MessageBox::kTaskModal, 0u);
    EXPECT_FALSE(has("loop"));
    EXPECT_FALSE(has("exit callbacks"));
    EXPECT_EQ(lines.back(), "uninitialize CoUninitialize");
}

// A failure in any row's constructor releases exactly the rows made before
// it, in reverse, destroys the window when it existed, and reaches the box.
class StartUpRowFailureTest : public StartUpTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(StartUpRowFailureTest, ReleasesTheRowsMadeSoFarInReverseBeforeTheBox)
{
    const std::string failing = kRows[GetParam()];
    hooks.beforeMake = [failing](const std::string& row) {
        if (row == failing)
            throw std::runtime_error("injected failure in " + row);
    };
    EXPECT_EQ(run(), 1);

    const std::vector<std::string> made(kRows.begin(), kRows.begin() + static_cast<std::ptrdiff_t>(GetParam()));
    EXPECT_THAT(rows("make"), ElementsAreArray(made));
    EXPECT_THAT(rows("release"), ElementsAreArray(reversed(made)));
    const auto shown = exceptionBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "injected failure in " + failing);
    EXPECT_FALSE(shown[0].ownedByMainWindow);
    EXPECT_EQ(Window::WindowService::current(), nullptr);
    EXPECT_FALSE(has("exit callbacks"));
}

INSTANTIATE_TEST_SUITE_P(EveryRow, StartUpRowFailureTest, ::testing::Range<std::size_t>(0, 35),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name = kRows[info.param];
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });

TEST_F(StartUpTest, FailingComOrOleInitialisationShowsItsTextAndStillUninitialises)
{
    for (const char* call : {"CoInitializeEx", "OleInitialize"}) {
        SCOPED_TRACE(call);
        lines.clear();
        boxes.clear();
        hooks.platformResult = [call](const char* asked) {
            return std::string(asked) == call ? static_cast<std::int32_t>(0x80004005) : 0;
        };
        EXPECT_EQ(run(), 1);

        EXPECT_TRUE(rows("make").empty());
        const auto shown = exceptionBoxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_THAT(shown[0].text, StartsWith(std::string(call) + "() failed."));
        EXPECT_THAT(shown[0].text, EndsWith("[Place]\nwWinMain()"));
        EXPECT_THAT(lines, ::testing::Contains("uninitialize OleUninitialize"));
        EXPECT_EQ(lines.back(), "uninitialize CoUninitialize");
    }
}

TEST_F(StartUpTest, FailingDpiAwarenessIsIgnored)
{
    hooks.platformResult = [](const char* call) {
        return std::string(call) == "SetProcessDpiAwarenessContext" ? static_cast<std::int32_t>(0x80004005) : 0;
    };
    quitAtLoop();
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(rows("make"), ElementsAreArray(kRows));
    EXPECT_TRUE(exceptionBoxes().empty());
}

struct ExplorerCase {
    const char* value; // null: the key is missing everywhere
    int expectedPanes;
};

class StartUpExplorerTest : public StartUpTest, public ::testing::WithParamInterface<ExplorerCase> {};

TEST_P(StartUpExplorerTest, MakesOneExplorerPanePerConfiguredNumber)
{
    const ExplorerCase& c = GetParam();
    // The shipped style names one explorer; the user's copy wins where it
    // has the key, and without the key in either copy the default is one.
    const std::filesystem::path shipped = environment.install / "style.conf";
    std::string style = SettingTest::SettingEnvironment::readFile(shipped);
    const std::size_t key = style.find("ExplorerWindowNum=");
    ASSERT_NE(key, std::string::npos);
    style.erase(key, style.find('\n', key) + 1 - key);
    SettingTest::SettingEnvironment::writeFile(shipped, style);
    if (c.value != nullptr)
        environment.writeUser("style.conf", std::string("[Layout]\r\nExplorerWindowNum=") + c.value + "\r\n");

    std::vector<std::wstring> titles;
    std::vector<std::string> sections;
    hooks.beforeLoop = [&] {
        for (const Window::WindowClient* pane : Window::WindowService::current()->getPanes()) {
            if (pane->getSection().rfind("Window.explorer", 0) == 0) {
                titles.push_back(pane->getTitle());
                sections.push_back(pane->getSection());
            }
        }
        Platform::MainDispatcher::postQuit(0);
    };
    EXPECT_EQ(run(), 0);

    std::vector<std::wstring> expectedTitles;
    std::vector<std::string> expectedSections;
    std::vector<std::string> expectedRows;
    for (int index = 0; index < c.expectedPanes; ++index) {
        expectedTitles.push_back(L"メディアエクスプローラー:" + std::to_wstring(index + 1));
        expectedSections.push_back("Window.explorer:" + std::to_string(index + 1));
        expectedRows.push_back("Component::ExplorerComponent:" + std::to_string(index));
    }
    EXPECT_EQ(titles, expectedTitles);
    EXPECT_EQ(sections, expectedSections);
    std::vector<std::string> explorerRows;
    for (const std::string& row : rows("make")) {
        if (row.rfind("Component::ExplorerComponent", 0) == 0)
            explorerRows.push_back(row);
    }
    EXPECT_EQ(explorerRows, expectedRows);
    // The list is released from its first pane to its last.
    std::vector<std::string> releasedExplorers;
    for (const std::string& row : rows("release")) {
        if (row.rfind("Component::ExplorerComponent", 0) == 0)
            releasedExplorers.push_back(row);
    }
    EXPECT_EQ(releasedExplorers, expectedRows);
    EXPECT_TRUE(exceptionBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Values, StartUpExplorerTest,
                         ::testing::Values(ExplorerCase{nullptr, 1}, ExplorerCase{"0", 0}, ExplorerCase{"-1", 0},
                                           ExplorerCase{"1", 1}, ExplorerCase{"3", 3}));

TEST_F(StartUpTest, TheLayoutStepDocksTheTitledPanesByTheirRecords)
{
    environment.writeUser("style.conf", "[Layout]\r\nExplorerWindowNum=2\r\n");
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
    bool tiled = true;
    hooks.beforeLoop = [&] {
        const Window::WindowService& window = *Window::WindowService::current();
        for (const Window::WindowClient* pane : window.getPanes()) {
            const std::string entry = pane->getSection() + " " + System::toUtf8String(pane->getTitle());
            (pane->isHidden() ? hidden : shown).push_back(entry);
            const Window::WindowClient::Rect& r = pane->getRect();
            if (!pane->isHidden())
                tiled = tiled && r.width > 0 && r.height > 0 && r.x + r.width <= window.areaWidth;
            else
                tiled = tiled && r.x == Window::WindowClient::kParked;
            tiled = tiled && pane->contextMenu;
        }
        Platform::MainDispatcher::postQuit(0);
    };
    ASSERT_EQ(run(), 0);
    EXPECT_THAT(shown,
                ElementsAre("Window.edit レイヤー編集", "Window.setting オブジェクト設定",
                            "Window.preview プレビュー編集", "Window.scene.list シーンリスト",
                            "Window.object.list オブジェクトリスト", "Window.explorer:1 メディアエクスプローラー:1"));
    // The further explorer starts hidden, as do the editors and the log.
    EXPECT_THAT(hidden, ElementsAre("Window.setting.color 色設定", "Window.setting.time 時間制御編集",
                                    "Window.setting.text テキスト編集", "Window.explorer:2 メディアエクスプローラー:2",
                                    "Window.log ログ表示"));
    EXPECT_TRUE(tiled);
}

TEST_F(StartUpTest, TheFontItemsListTheInstalledFamiliesWithTheStylesDefault)
{
    std::vector<std::wstring> installed;
    std::wstring defaultFamily;
    hooks.beforeLoop = [&] {
        for (const Media::FontDefine* font : Media::Direct2DService::current()->fontManager.getFontListByName())
            installed.push_back(font->name);
        defaultFamily = Setting::DefaultFamily.get();
        Platform::MainDispatcher::postQuit(0);
    };
    ASSERT_EQ(run(), 0);
    // The list is the process's: built by the first start-up of this test
    // program, with the same fonts and style each time.
    const Effect::EffectItemSelect::SharedList& fonts = Effect::EffectItemFontSelect::getFontList();
    ASSERT_FALSE(installed.empty());
    ASSERT_EQ(fonts.names.size(), installed.size());
    for (std::size_t value = 0; value < installed.size(); ++value)
        EXPECT_EQ(fonts.getName(static_cast<std::int32_t>(value)), installed[value]) << value;
    ASSERT_TRUE(fonts.contains(defaultFamily)) << System::toUtf8String(defaultFamily);
    EXPECT_EQ(Effect::EffectItemFontSelect::getDefaultFontValue(), fonts.getValue(defaultFamily));
}

TEST_F(StartUpTest, ExplorerNumberThatIsNoIntegerReachesTheOuterHandler)
{
    environment.writeUser("style.conf", "[Layout]\r\nExplorerWindowNum=abc\r\n");
    EXPECT_EQ(run(), 1);

    const auto shown = exceptionBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0].text, StartsWith("ini file parameter invalid format(int)."));
    EXPECT_FALSE(has("loop"));
    EXPECT_FALSE(has("make Component::ExplorerComponent:0"));
    // Everything up to the object list was made, and all of it is released.
    EXPECT_EQ(rows("make").back(), "Component::ObjectListComponent");
    EXPECT_THAT(rows("release"), ElementsAreArray(reversed(rows("make"))));
}

TEST_F(StartUpTest, StatusTextShowsFromTheWindowRowAndIsClearedBeforeTheStartUpCallbacks)
{
    std::vector<std::string> events;
    const auto footerText = [] { return Window::WindowService::current()->getFooter().progressText; };
    hooks.trace = [&](const std::string& line) {
        lines.push_back(line);
        if (line == "make Event::EventService") {
            Event::EventService::current()->add<Event::EventService::StartUp>(
                [&] { events.push_back("startup callback, footer \"" + System::toUtf8String(footerText()) + "\""); });
        } else if (line == "make Window::WindowService") {
            events.push_back("window, footer \"" + System::toUtf8String(footerText()) + "\"");
            // Runs with the first message the main loop takes.
            Platform::MainDispatcher::post([&] { events.push_back("first loop message"); });
        } else if (line == "make Plugin::InputService") {
            events.push_back("input, footer \"" + System::toUtf8String(footerText()) + "\"");
        }
    };
    quitAtLoop();
    ASSERT_EQ(run(), 0);

    EXPECT_THAT(events, ElementsAre("window, footer \"\"", "input, footer \"Initializing...\"",
                                    "startup callback, footer \"\"", "first loop message"));
}

TEST_F(StartUpTest, ExceptionInsideTheLoopIsHandledAndShutdownCompletes)
{
    const std::filesystem::path resume = environment.data / "resume.vop2";
    SettingTest::SettingEnvironment::writeFile(resume, "[project]\r\n");
    hooks.beforeLoop = [] { Platform::MainDispatcher::post([] { throw std::runtime_error("command failed"); }); };
    EXPECT_EQ(run(), 0);

    const auto shown = exceptionBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "command failed\n\nプロジェクトをバックアップしてアプリケーションを終了します");
    // The window still existed: the box is owned by it.
    EXPECT_TRUE(shown[0].ownedByMainWindow);
    EXPECT_FALSE(std::filesystem::exists(resume));
    // The normal shutdown follows: exit callbacks, the threads, every release.
    EXPECT_LT(indexOf("loop handler"), indexOf("exit callbacks"));
    EXPECT_LT(indexOf(std::string("box ") + kExceptionTitle), indexOf("exit callbacks"));
    EXPECT_TRUE(has("stop RenderObjectWorkerAudio"));
    EXPECT_THAT(rows("release"), ElementsAreArray(reversed(kRows)));
    EXPECT_FALSE(has("exception dialog"));
}

TEST_F(StartUpTest, WorkerExceptionSentToTheMainThreadLeavesTheLoopThroughTheLoopHandler)
{
    hooks.beforeLoop = [] {
        Event::EventService::postException(Event::EventCommandType::RethrowException,
                                           std::runtime_error("worker failed"));
    };
    EXPECT_EQ(run(), 0);

    const auto shown = exceptionBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0].text, StartsWith("worker failed"));
    EXPECT_TRUE(has("exit callbacks"));
    EXPECT_THAT(rows("release"), ElementsAreArray(reversed(kRows)));
}

TEST_F(StartUpTest, ClosingTheMainWindowEndsTheLoop)
{
    bool visible = false;
    std::string title;
    hooks.beforeLoop = [&] {
        Platform::MainWindow& window = Window::WindowService::current()->getMainWindow();
        visible = window.isVisible();
        title = window.getTitle();
        // What the window system's close button does.
        Platform::MainDispatcher::post([] { Window::WindowService::current()->getMainWindow().requestClose(); });
    };
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(visible);
    EXPECT_EQ(title, "Vomira Skorva2");
    EXPECT_TRUE(has("exit callbacks"));
    EXPECT_TRUE(exceptionBoxes().empty());
}

TEST_F(StartUpTest, LanguageSwitchRebuildsTheMenusUnderTranslatedTitlesWithTheUsersKeys)
{
    // The user bound undo to Ctrl+U under its English name.
    environment.writeUser("keyboard.ini", "[shortcut.0]\r\nname=Edit:Undo\r\ncode=16469\r\n");
    std::vector<std::wstring> namesBefore;
    std::size_t itemsBefore = 0;
    std::size_t commandsBefore = 0;
    std::size_t handlersBefore = 0;
    std::size_t itemsAfterSwitch = 99;
    std::size_t menuCommandsAfterSwitch = 99;
    std::size_t handlersAfterSwitch = 99;
    std::vector<std::wstring> titles;
    std::wstring itemText;
    std::uint32_t code = 0;
    hooks.beforeLoop = [&] {
        Window::WindowService& window = *Window::WindowService::current();
        Window::Shortcut& shortcut = *Window::Shortcut::current();
        // The Edit menu's builder registered "元に戻す" with Ctrl+Z.
        for (const auto& command : shortcut.getCommands())
            namesBefore.push_back(command.name);
        itemsBefore = window.getTopMenu(Window::WindowMenuManager::EditMenu).getItems().size();
        commandsBefore = shortcut.getCommands().size();
        handlersBefore = window.enableHandlers.size();

        environment.writeUser("Language/xx.vol2", "[Menu]\n編集=Edit\n元に戻す=Undo\n");
        Translate::TranslateService& translate = *Translate::TranslateService::current();
        translate.setLanguage(L"xx");
        translate.updateLanguage();
        // The builders ran again: as many items, commands and handlers.
        itemsAfterSwitch = window.getTopMenu(Window::WindowMenuManager::EditMenu).getItems().size();
        menuCommandsAfterSwitch = shortcut.getCommands().size();
        handlersAfterSwitch = window.enableHandlers.size();
        for (const auto& title : window.getTopMenuItems())
            titles.push_back(title.text);

        for (const auto& command : shortcut.getCommands())
            if (command.name == L"Edit:Undo") {
                code = command.code;
                Platform::NativeMenu::getText(command.menu, command.itemId, itemText);
            }
        Platform::MainDispatcher::postQuit(0);
    };
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(namesBefore, Contains(L"編集:元に戻す"));
    EXPECT_GT(itemsBefore, 0u);
    EXPECT_EQ(itemsAfterSwitch, itemsBefore);
    EXPECT_EQ(menuCommandsAfterSwitch, commandsBefore);
    EXPECT_EQ(handlersAfterSwitch, handlersBefore);
    EXPECT_THAT(titles, ElementsAre(L"ファイル", L"Edit", L"表示", L"設定", L"その他"));
    EXPECT_EQ(code, 0x4055u);
    EXPECT_EQ(itemText, L"Undo\tCtrl+U");
    EXPECT_TRUE(exceptionBoxes().empty());
}

// Runs Python's own ini reader over a file and returns its section names but
// the menu definitions' ("Font.", "Effect." or "Movement." and a name),
// sorted and separated by blanks, then "UndoMax" of "Undo", the keys of the
// section of "DejaVu Sans", the numbers of effect and movement sections and
// the keys of the section of the blur effect.
std::string pythonSections(const std::filesystem::path& path)
{
    const std::string command =
        "/usr/bin/python3 -c \"import configparser,sys; c=configparser.ConfigParser(interpolation=None); "
        "c.optionxform=str; c.read(sys.argv[1], encoding='utf-8'); "
        "print(' '.join(sorted(s for s in c.sections() if not s.startswith(('Font.','Effect.','Movement.')))), "
        "c.get('Undo','UndoMax',fallback='-'), "
        "','.join(sorted(c['Font.DejaVu Sans'])) if c.has_section('Font.DejaVu Sans') else '-', "
        "sum(s.startswith('Effect.') for s in c.sections()), sum(s.startswith('Movement.') for s in c.sections()), "
        "','.join(sorted(c['Effect.\u307c\u304b\u3057'])) if c.has_section('Effect.\u307c\u304b\u3057') else '-')\" '" +
        path.string() + "'";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        ::pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

TEST_F(StartUpTest, MainIniIsWrittenAtExitWithTheSectionsOfTheServices)
{
    environment.writeUser("vomira2.ini", "[Undo]\r\nUndoMax=7\r\n[Other]\r\nKept=1\r\n");
    quitAtLoop();
    ASSERT_EQ(run(), 0);

    System::IniFile ini;
    ASSERT_TRUE(ini.loadFile(environment.mainIniPath().wstring()));
    for (const char* section :
         {"Logger", "Translate", "Edit", "Direct3D", "Undo", "Other", "Input", "Window.setting", "Cache"})
        EXPECT_TRUE(ini.getSection(section).exists()) << section;
    EXPECT_EQ(ini.getSection("Undo").findValue("UndoMax").text, "7");
    // The setting window's options live in "Setting", its placement in
    // "Window.setting".
    EXPECT_EQ(ini.getSection("Setting").findValue("SectionViewMode").text, "2");
    EXPECT_EQ(ini.getSection("Setting").findValue("DisplayPositionByFrame").text, "0");
    EXPECT_TRUE(ini.getSection("Translate").getKeys().count("Language"));
    // Each reader's priority defaults to its registration index.
    EXPECT_EQ(ini.getSection("Input.Wave File Reader").findValue("priority").text, "3");
    // The caches write their sizes back, at their defaults here.
    EXPECT_EQ(ini.getSection("Cache").findValue("ImageCacheSize").text, "768");
    EXPECT_EQ(ini.getSection("Cache").findValue("VramCacheSize").text, "384");
    EXPECT_EQ(
        pythonSections(environment.mainIniPath()),
        "Cache Color.aqua Color.black Color.blue Color.green Color.magenta Color.red Color.white Color.yellow "
        "Direct3D Edit Input Input.AVI/AVI2 File Reader Input.Uncompressed Image File Reader "
        "Input.WIC image file reader Input.Wave File Reader Logger Other Output.AVIファイル出力 "
        "Output.JPEGファイル出力 "
        "Output.PNGファイル出力 Output.連番ファイル出力 Player Render.video Setting Translate Undo Window Window.edit "
        "Window.explorer:1 Window.log Window.object.list Window.preview Window.scene.list Window.setting "
        "Window.setting.color Window.setting.text Window.setting.time "
        "7 hide,label,order 81 9 hide,label,order");
    // Every pane keeps its place; the setting window's own keys share its
    // section.
    EXPECT_EQ(ini.getSection("Window.setting").findValue("area").text, "1");
    EXPECT_EQ(ini.getSection("Window.setting.color").findValue("hide").text, "1");
}

// What the release would write reaches the disk before the render work is
// stopped, with the values of the run (a project default and a bookmark
// changed, a project opened); the end of the run then writes the same bytes
// again.
TEST_F(StartUpTest, EverySettingIsWrittenBeforeTheWorkStopsAndTheEndWritesTheSameAgain)
{
    environment.writeUser("vomira2.ini", "[Undo]\r\nUndoMax=7\r\n[Other]\r\nKept=1\r\n");
    const std::filesystem::path project = environment.root.path() / "projects" / "Opened.vop2";
    std::filesystem::create_directories(project.parent_path());
    Edit::Project().saveIniFile(project.wstring());
    const char* const files[] = {"vomira2.ini", "explorer.ini", "history.ini"};
    std::map<std::string, std::string> early;
    hooks.trace = [&](const std::string& line) {
        lines.push_back(line);
        if (line == "stop playback") {
            for (const char* name : files)
                early[name] = SettingTest::SettingEnvironment::readFile(environment.data / name);
        }
    };
    hooks.beforeLoop = [] {
        Setting::SettingService::current()->projectWidth = 640;
        Component::ExplorerComponent::getBookmarks().push_back({L"Mark", L"/tmp/mark"});
        Platform::MainDispatcher::postQuit(0);
    };
    ASSERT_EQ(run({project.string()}), 0);

    for (const char* text : {"[Edit]\r\n", "ProjectWidth=640\r\n", "[Undo]\r\nUndoMax=7\r\n",
                             "[Other]\r\nKept=1\r\n", "[Render.video]\r\n", "[Window.setting]\r\n",
                             "[Logger]\r\n", "[Translate]\r\n"})
        EXPECT_THAT(early["vomira2.ini"], HasSubstr(text));
    EXPECT_THAT(early["explorer.ini"], HasSubstr("name=Mark\r\npath=/tmp/mark\r\n"));
    EXPECT_THAT(early["history.ini"], HasSubstr(project.string()));
    for (const char* name : files)
        EXPECT_EQ(SettingTest::SettingEnvironment::readFile(environment.data / name), early[name]) << name;
}

// A release that outlasts the watchdog's bound (held here in the release of
// the first row) is cut short with every setting on disk already, and with
// the status the run would have had: 1 where the main ini cannot be written.
// The watchdog never ends the run before the settings are written, however
// long the steps before take (held here past the bound).
struct SlowEnd {
    const char* name;
    bool readOnlyMainIni;
    int status;
};

class StartUpSlowEndTest : public StartUpTest, public ::testing::WithParamInterface<SlowEnd> {};

TEST_P(StartUpSlowEndTest, TheWatchdogEndsTheRunWithEverySettingWritten)
{
    const std::string old = "[Undo]\r\nUndoMax=7\r\n";
    environment.writeUser("vomira2.ini", old);
    if (GetParam().readOnlyMainIni)
        std::filesystem::permissions(environment.mainIniPath(), std::filesystem::perms::owner_read);
    std::string onDisk;
    hooks.endProcess = [&](int status) {
        onDisk = SettingTest::SettingEnvironment::readFile(environment.mainIniPath());
        recordEnd(status);
    };
    bool endedBeforeTheSettings = false;
    bool ended = false;
    hooks.trace = [&](const std::string& line) {
        lines.push_back(line);
        if (line == "write settings")
            endedBeforeTheSettings = waitForEnd(Main::StartUp::kShutdownBound + std::chrono::seconds(1)).has_value();
        if (line == "release Menu::MainMenuBlock")
            ended = waitForEnd(std::chrono::minutes(2)).has_value();
    };
    hooks.beforeLoop = [] {
        Setting::SettingService::current()->projectWidth = 640;
        Platform::MainDispatcher::postQuit(0);
    };
    EXPECT_EQ(run(), GetParam().status);

    EXPECT_FALSE(endedBeforeTheSettings);
    ASSERT_TRUE(ended) << "the watchdog never ended the run";
    EXPECT_EQ(endStatus, GetParam().status);
    if (GetParam().readOnlyMainIni) {
        EXPECT_EQ(onDisk, old);
    } else {
        EXPECT_THAT(onDisk, HasSubstr("ProjectWidth=640\r\n"));
        EXPECT_THAT(onDisk, HasSubstr("[Render.video]\r\n"));
        EXPECT_THAT(onDisk, HasSubstr("[Undo]\r\nUndoMax=7\r\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(MainIni, StartUpSlowEndTest,
                         ::testing::Values(SlowEnd{"Writable", false, 0}, SlowEnd{"ReadOnly", true, 1}),
                         [](const ::testing::TestParamInfo<SlowEnd>& info) { return std::string(info.param.name); });

// The object list's filter options, read from the user's main ini and
// written back at exit: "key=value" of every "Display" key of its section as
// Python's own ini reader sees the file, sorted.
TEST_F(StartUpTest, ObjectListOptionsPersistInTheirSection)
{
    environment.writeUser("vomira2.ini", "[Window.object.list]\r\nDisplayAudioObject=0\r\n");
    quitAtLoop();
    ASSERT_EQ(run(), 0);
    const std::string command =
        "/usr/bin/python3 -c \"import configparser,sys; c=configparser.ConfigParser(interpolation=None); "
        "c.optionxform=str; c.read(sys.argv[1], encoding='utf-8'); s=c['Window.object.list']; "
        "print(' '.join(k+'='+s[k] for k in sorted(s) if k.startswith('Display')))\" '" +
        environment.mainIniPath().string() + "'";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        ::pclose(pipe);
    }
    EXPECT_EQ(output,
              "DisplayAudioObject=0 DisplayControlObject=1 DisplayFilterObject=1 DisplayMediaObject=1 "
              "DisplayVideoObject=1\n");
}

TEST_F(StartUpTest, MainIniThatCannotBeWrittenAtExitReachesTheOuterHandler)
{
    // The data folder turns into a plain file while the program runs, so the
    // main ini cannot be written at the end.
    hooks.beforeLoop = [this] {
        std::filesystem::rename(environment.data, environment.root.path() / "moved");
        SettingTest::SettingEnvironment::writeFile(environment.data, "");
        Platform::MainDispatcher::postQuit(0);
    };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(), 1);
    const std::string standardError = ::testing::internal::GetCapturedStderr();

    const auto shown = exceptionBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0].text, HasSubstr(environment.mainIniPath().string()));
    EXPECT_FALSE(shown[0].ownedByMainWindow);
    EXPECT_THAT(standardError, EndsWith(std::string(kExceptionTitle) + "\n" + shown[0].text + "\n"));
    // The normal shutdown ran; the write comes once every other service has
    // put its values in, and the box once the setting service is gone too.
    EXPECT_TRUE(has("exit callbacks"));
    EXPECT_THAT(rows("release"), ElementsAreArray(reversed(kRows)));
    EXPECT_LT(indexOf("release Main::Logger"), indexOf("write main ini"));
    EXPECT_LT(indexOf("write main ini"), indexOf("release Setting::SettingService"));
    EXPECT_LT(indexOf("release Setting::SettingService"), indexOf(std::string("box ") + kExceptionTitle));
}

TEST_F(StartUpTest, ReadOnlyMainIniIsKeptAndItsRefusalReachesTheOuterHandler)
{
    // Its folder is open to writing, so only the file's own mode (no write
    // bit, which binds root as well) forbids replacing it.
    const std::string old = "[Undo]\r\nUndoMax=7\r\n";
    environment.writeUser("vomira2.ini", old);
    std::filesystem::permissions(environment.mainIniPath(), std::filesystem::perms::owner_read |
                                                                std::filesystem::perms::group_read |
                                                                std::filesystem::perms::others_read);
    quitAtLoop();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(), 1);
    const std::string standardError = ::testing::internal::GetCapturedStderr();

    const auto shown = exceptionBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0].text, HasSubstr("failed to open file.\n\n[Note]\n" + environment.mainIniPath().string()));
    EXPECT_THAT(standardError, EndsWith(std::string(kExceptionTitle) + "\n" + shown[0].text + "\n"));
    EXPECT_EQ(SettingTest::SettingEnvironment::readFile(environment.mainIniPath()), old);
    EXPECT_EQ(
        std::filesystem::status(environment.mainIniPath()).permissions(),
        std::filesystem::perms::owner_read | std::filesystem::perms::group_read | std::filesystem::perms::others_read);
}

TEST_F(StartUpTest, CommandLineProjectThatCannotBeOpenedIsReportedInAnErrorBox)
{
    // A layer section whose layer is no number makes the reader fail.
    SettingTest::SettingEnvironment::writeFile(environment.root.path() / "film.vop2",
                                               "[project]\r\n[layer.0]\r\nlayer=x\r\n");
    SettingTest::SettingEnvironment::writeFile(environment.data / "saved.vop2", "[project]\r\n");
    SettingTest::SettingEnvironment::writeFile(environment.root.path() / "note.vop2", "note\nline 2\n");
    struct Case {
        std::string argument;
        std::optional<std::string> text; // none: no box
        bool posted;                     // shown by the loop rather than by the start-up callback
    };
    const std::string missing = (environment.root.path() / "missing.vop2").string();
    const std::string note = (environment.root.path() / "note.vop2").string();
    const Case cases[] = {
        {(environment.root.path() / "film.vop2").string(), "プロジェクトの読み込みに失敗しました", true},
        // A file that is missing or no project is named in its box.
        {missing, "指定のファイルが存在しません\n\n" + missing, false},
        {note, "プロジェクトの読み込みに失敗しました\n\n" + note, false},
        {"%AppData%/saved.vop2", std::nullopt, false},
        {"notes.txt", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        lines.clear();
        boxes.clear();
        quitAtLoop();
        ASSERT_EQ(run({c.argument}), 0);

        std::vector<Platform::MessageBox::Request> errors;
        for (const auto& box : boxes) {
            if (box.title == "Vomira Skorva2")
                errors.push_back(box);
        }
        if (!c.text) {
            EXPECT_TRUE(errors.empty());
            continue;
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text, *c.text);
        // Over the main window; a reading failure waits for the loop.
        EXPECT_TRUE(errors[0].ownedByMainWindow);
        EXPECT_LT(indexOf("startup callbacks"), indexOf("box Vomira Skorva2"));
        if (c.posted)
            EXPECT_LT(indexOf("loop"), indexOf("box Vomira Skorva2"));
        else
            EXPECT_LT(indexOf("box Vomira Skorva2"), indexOf("loop"));
    }
}

TEST_F(StartUpTest, OnlyTrustedFilterPluginsAreLoaded)
{
    environment.writeUser("module.ini", "[trusted.vof2]\r\ntrust=1\r\n[refused.vof2]\r\ntrust=0\r\n");
    const std::filesystem::path plugins = environment.data / "Plugin";
    for (const char* name : {"trusted.vof2", "refused.vof2", "unknown.vof2", "other.voo2"})
        SettingTest::SettingEnvironment::writeFile(plugins / name, "");
    const std::string before = SettingTest::SettingEnvironment::readFile(environment.data / "module.ini");

    std::vector<std::wstring> registered;
    hooks.beforeLoop = [&] {
        registered = Plugin::FilterPluginService::current()->getPluginPaths();
        Platform::MainDispatcher::postQuit(0);
    };
    ASSERT_EQ(run(), 0);

    // The two modules not trusted are asked about (and declined: the boxes
    // are answered with OK, not with the trust button); only the trusted
    // one is loaded, and as it is no library it is reported and left out.
    std::vector<std::string> asked;
    std::vector<std::string> errors;
    for (const auto& box : boxes) {
        if (box.title == "スクリプト・プラグインの追加")
            asked.push_back(box.text);
        else if (box.title == "Vomira Skorva2")
            errors.push_back(box.text);
    }
    // The output service asks about the output plug-in first.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_NE(asked[0].find("\nother.voo2\n"), std::string::npos) << asked[0];
    EXPECT_NE(asked[1].find("\nrefused.vof2\n"), std::string::npos) << asked[1];
    EXPECT_NE(asked[2].find("\nunknown.vof2\n"), std::string::npos) << asked[2];
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("failed to register filter plugin.\n\nLoadLibrary() failed.", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("trusted.vof2"), std::string::npos) << errors[0];
    EXPECT_TRUE(registered.empty());
    // Nothing was trusted anew and every module was asked about, so the
    // list is not rewritten.
    EXPECT_EQ(SettingTest::SettingEnvironment::readFile(environment.data / "module.ini"), before);
    EXPECT_TRUE(exceptionBoxes().empty());
}

TEST_F(StartUpTest, NoPluginFolderContentRegistersNothing)
{
    std::size_t count = 99;
    hooks.beforeLoop = [&] {
        count = Plugin::FilterPluginService::current()->getPluginPaths().size();
        Platform::MainDispatcher::postQuit(0);
    };
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(count, 0u);
}

TEST_F(StartUpTest, TheLastProjectOfTheCommandLineIsOpenedOnceTheWindowIsShown)
{
    // A project file whose scene 0 has a size of its own.
    const std::filesystem::path file = environment.root.path() / "projects" / "Second.VOP2";
    std::filesystem::create_directories(file.parent_path());
    {
        Edit::Project stored;
        stored.getOrCreateScene(0)->setFrameSize(320, 200);
        stored.saveIniFile(file.wstring());
    }
    std::vector<int> scenes;
    std::wstring project = L"-";
    std::int32_t width = 0;
    hooks.trace = [&](const std::string& line) {
        lines.push_back(line);
        if (line == "make Event::EventService")
            Event::EventService::current()->add<Event::EventService::CurrentScene>(
                [&](std::int32_t scene) { scenes.push_back(scene); });
    };
    hooks.beforeLoop = [&] {
        project = Edit::EditService::current()->getProject().path;
        width = Edit::EditService::current()->getCurrentScene()->getFrameWidth();
        Platform::MainDispatcher::postQuit(0);
    };
    ASSERT_EQ(run({"-opt.vop2", "first.vop2", file.string(), "notes.txt"}), 0);
    EXPECT_EQ(project, file.wstring());
    EXPECT_EQ(width, 320);
    // Emptied first, then the opened project's scene.
    EXPECT_THAT(scenes, ElementsAre(0, 0));

    scenes.clear();
    lines.clear();
    ASSERT_EQ(run({"notes.txt"}), 0);
    EXPECT_EQ(project, L"");
    EXPECT_THAT(scenes, ElementsAre(0));
}

TEST_F(StartUpTest, UnparsableMainThreadPriorityIsLoggedOnceAndStartUpGoesOn)
{
    environment.writeUser("system.conf", "[Config]\r\nMainThreadPriority=abc\r\n");
    TestSupport::LogCapture capture;
    quitAtLoop();
    ASSERT_EQ(run(), 0);

    std::size_t errors = 0;
    for (const auto& line : capture.lines()) {
        if (line.type == &System::Log::Type::error)
            ++errors;
    }
    // The capture sees what was logged before the logger took over.
    EXPECT_EQ(errors, 1u);
    EXPECT_THAT(rows("make"), ElementsAreArray(kRows));
}

} // namespace
