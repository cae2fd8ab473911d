// The Display menu on the program's menu bar over stand-in panes with the
// start-up's titles and sections: one entry per pane in creation order with
// the explorers in their submenu (named by bookmark, folder or title),
// check marks that follow the panes, the preview and timeline zoom steps and
// their keys, the seven display aids inverted through the edit commands,
// and the playback entries.

#include "MainMenusFixture.h"

#include "edit/EditCommand.h"
#include "menu/DisplayMenu.h"
#include "render/MoviePlayer.h"
#include "render/RenderService.h"
#include "render/RenderVideoWorker.h"
#include "system/Exception.h"
#include "system/StaticTables.h"
#include "window/WindowClientRenderTarget.h"

#include "support/GpuServices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace MenuTest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
namespace Layout = Window::Layout;

// A real window client with a title, a section and a default layout but no content, so the menu
// handles it like any other pane.
class StandInPane : public Window::WindowClientRenderTarget {
public:
    // The record indexes defaultLayouts without a check, so it has to be one of the Layout
    // constants.
    StandInPane(const std::wstring& title, const std::string& section, std::int32_t record)
        : WindowClientRenderTarget(title, section, Window::defaultLayouts[record])
    {
    }
    void procPaint() override {}
};

// Carries the view interface beside the window base; through it the menu asks for the text of the
// explorer's entry.
class ExplorerPane final : public StandInPane, public Menu::DisplayMenu::ExplorerView {
public:
    using StandInPane::StandInPane;
    std::wstring getDisplayPath() const override { return displayPath; }
    // While this is empty, the entry shows the pane's title.
    std::wstring displayPath;
};

// Stores any zoom it is given without limiting it, so the limits seen in the tests come from the
// menu's own calculation.
class PreviewPane final : public StandInPane, public Menu::DisplayMenu::PreviewView {
public:
    using StandInPane::StandInPane;
    std::int32_t getDisplayZoom() const override { return zoom; }
    std::int32_t getFitZoom() const override { return fitZoom; }
    void setDisplayZoom(std::int32_t percent) override { zoom = percent; }
    // 0 means fitted to the window, and steps then start from fitZoom.
    std::int32_t zoom = 0;
    std::int32_t fitZoom = 100;
};

class TimelinePane final : public StandInPane, public Menu::DisplayMenu::TimelineView {
public:
    using StandInPane::StandInPane;
    bool isTempoGridShown() const override { return tempoGrid; }
    bool isWaveformShown() const override { return waveform; }
    // Only records the call and leaves the scene's zoom alone, so a test has to set the scene's
    // zoom itself before each step.
    void setTimelineZoom(const Edit::FrameZoom& zoom, std::int32_t at) override
    {
        zooms.push_back(zoom.get());
        anchor = at;
    }
    // The two flags start with opposite values, so the menu is seen with a cleared and with a set
    // mark from the start.
    bool tempoGrid = false;
    bool waveform = true;
    std::vector<std::int32_t> zooms;
    // -1 until the first call; a real call passes the cursor frame.
    std::int32_t anchor = -1;
};

// In creation order and without the two explorers, which are created just before the log pane. The
// expected menu is made from this list, so it has to keep step with openWithPanes.
const std::vector<std::wstring> kPaneTitles = {L"レイヤー編集", L"オブジェクト設定",   L"プレビュー編集",
                                               L"色設定",       L"時間制御編集",       L"テキスト編集",
                                               L"シーンリスト", L"オブジェクトリスト", L"ログ表示"};

class DisplayMenuTest : public MainMenusFixture {
protected:
    // Takes things down in a fixed order: the render service before the GPU services it was
    // created after, and the panes last. Left to the compiler, the members would go in reverse
    // order of declaration, which would destroy the panes first and the base's block after all of
    // them.
    ~DisplayMenuTest() override
    {
        block.reset();
        render.reset();
        gpu.reset();
        panes.clear();
    }

    // The start-up's panes in its order (two explorers), with the render
    // service when asked, then the menus.
    void openWithPanes(bool withRender = false, const std::string& zoomList = "0,50")
    {
        // The callback has to do its work before the menus are built, because they take the zoom
        // list and the panes as they find them. It captures zoomList by reference, so it must not
        // be kept beyond this call.
        open([this, withRender, &zoomList] {
            settings->config.getValueRef("PreviewZoom").text = zoomList;
            if (withRender) {
                // The GPU services have to stand before the render service is constructed.
                gpu.emplace();
                render.emplace();
            }
            // The order of these calls is the order of the menu's entries.
            timeline = add<TimelinePane>(L"レイヤー編集", "Window.edit", Layout::Timeline);
            setting = add<StandInPane>(L"オブジェクト設定", "Window.setting", Layout::Setting);
            preview = add<PreviewPane>(L"プレビュー編集", "Window.preview", Layout::Preview);
            add<StandInPane>(L"色設定", "Window.setting.color", Layout::ColorEditor);
            add<StandInPane>(L"時間制御編集", "Window.setting.time", Layout::TimeEditor);
            add<StandInPane>(L"テキスト編集", "Window.setting.text", Layout::TextEditor);
            add<StandInPane>(L"シーンリスト", "Window.scene.list", Layout::SceneList);
            add<StandInPane>(L"オブジェクトリスト", "Window.object.list", Layout::ObjectList);
            explorers[0] = add<ExplorerPane>(L"メディアエクスプローラー:1", "Window.explorer:1", Layout::FirstExplorer);
            explorers[1] =
                add<ExplorerPane>(L"メディアエクスプローラー:2", "Window.explorer:2", Layout::FurtherExplorer);
            add<StandInPane>(L"ログ表示", "Window.log", Layout::Log);
        });
        window->redraw();
    }
    // The vector owns the pane and the caller gets a plain pointer. The pointer stays valid when
    // the vector grows, since only the unique_ptr moves, and it ends with panes.clear().
    template <class Pane>
    Pane* add(const std::wstring& title, const std::string& section, std::int32_t record)
    {
        auto pane = std::make_unique<Pane>(title, section, record);
        Pane* raw = pane.get();
        panes.push_back(std::move(pane));
        return raw;
    }

    std::vector<ItemInfo> items(Platform::MenuHandle menu = nullptr)
    {
        // Runs the step that comes before a menu opens, so check marks and texts are those of this
        // moment. A null menu means the Display menu itself.
        window->initMenuPopup();
        return Platform::NativeMenu::items(menu != nullptr ? menu : window->getTopMenu(Index::DisplayMenu).getHandle());
    }
    ItemInfo item(const std::wstring& name)
    {
        window->initMenuPopup();
        // Finds the entry by its command's number rather than its text, so it also works for
        // entries in submenus and for texts that change. The command has to exist; its pointer is
        // used unchecked.
        return find(window->getTopMenu(Index::DisplayMenu).getHandle(), command(name)->itemId);
    }
    // Gives null when no entry has this text. texts(nullptr) then lists the Display menu itself,
    // so a missing submenu shows up as a wrong list and not as a crash.
    Platform::MenuHandle submenu(const std::wstring& text)
    {
        for (const ItemInfo& entry : items())
            if (entry.text == text)
                return entry.subMenu;
        return nullptr;
    }
    std::vector<std::wstring> texts(Platform::MenuHandle menu)
    {
        std::vector<std::wstring> result;
        for (const ItemInfo& entry : items(menu))
            result.push_back(entry.separator ? std::wstring(L"-") : entry.text);
        return result;
    }

    // Both stay empty unless openWithPanes is called with withRender, so only those tests may use
    // render.
    std::optional<TestSupport::GpuServices> gpu;
    std::optional<Render::RenderService> render;
    std::vector<std::unique_ptr<StandInPane>> panes;
    // Not owning, and null until openWithPanes has run.
    TimelinePane* timeline = nullptr;
    StandInPane* setting = nullptr;
    PreviewPane* preview = nullptr;
    ExplorerPane* explorers[2] = {};
};

TEST_F(DisplayMenuTest, OneEntryPerPaneInCreationOrderAndTheExplorersInTheirSubmenu)
{
    openWithPanes();
    std::vector<std::wstring> top = texts(nullptr);
    std::vector<std::wstring> expected = kPaneTitles;
    expected.insert(expected.end() - 1, L"メディアエクスプローラー");
    expected.insert(
        expected.end(),
        {L"-", L"プレビュー編集の拡大表示", L"レイヤー編集の拡大表示", L"-", L"グリッド(BPM)の表示",
         L"グリッド(XY軸)の表示", L"グリッド(カメラ制御)の表示", L"音声波形の表示", L"編集視点(カメラ制御)表示",
         L"クリッピングオブジェクトの視覚化", L"音量レベルメーターの表示", L"-", L"プレビュー再生"});
    // The explorers' submenu stands where the builder opens it: after the
    // other panes.
    expected.erase(expected.begin() + 8);
    // With index 8 erased, the log pane's title stands at 8 again, so index 9 is right behind it
    // and in front of the first separator.
    expected.insert(expected.begin() + 9, L"メディアエクスプローラー");
    EXPECT_THAT(top, ElementsAreArray(expected));
    for (const std::wstring& title : kPaneTitles) {
        const Window::Shortcut::Command* found = command(L"表示:" + title);
        ASSERT_NE(found, nullptr) << System::toUtf8String(title);
        // Code 0 means that no key is bound by default.
        EXPECT_EQ(found->defaultCode, 0u);
    }

    // Explorer texts: the bookmark's name or the folder (the pane's answer),
    // else the pane's title; asked at each opening.
    explorers[0]->displayPath = L"素材";
    EXPECT_THAT(texts(submenu(L"メディアエクスプローラー")), ElementsAre(L"素材", L"メディアエクスプローラー:2"));
    explorers[1]->displayPath = L"/home/user/Videos";
    EXPECT_THAT(texts(submenu(L"メディアエクスプローラー")), ElementsAre(L"素材", L"/home/user/Videos"));
    // The command keeps the pane's title as its name even while the entry shows a folder, so a
    // changing text does not change what the command is called.
    EXPECT_NE(command(L"表示:メディアエクスプローラー:2"), nullptr);

    // The bar's five menus, none empty.
    for (std::size_t index = 0; index < Index::MenuCount; ++index)
        EXPECT_FALSE(items(window->getTopMenu(static_cast<Index>(index)).getHandle()).empty()) << index;
}

TEST_F(DisplayMenuTest, PaneEntriesShowAndToggleThePanes)
{
    openWithPanes();
    const std::wstring name = L"表示:オブジェクト設定";
    ASSERT_FALSE(setting->isHidden());
    EXPECT_TRUE(item(name).checked);
    // A copy, taken before the pane is hidden, to compare with after it is shown again.
    const Window::WindowClient::Rect shown = setting->getRect();
    ASSERT_GT(shown.width, 0);

    // The same command hides a visible pane and shows a hidden one, so running it twice has to
    // come back to the start.
    ASSERT_TRUE(run(name));
    EXPECT_TRUE(setting->isHidden());
    EXPECT_FALSE(item(name).checked);

    ASSERT_TRUE(run(name));
    EXPECT_FALSE(setting->isHidden());
    EXPECT_TRUE(item(name).checked);
    // Back in its dock area, where it was.
    EXPECT_EQ(setting->layout.area, Window::defaultLayouts[Layout::Setting].area);
    EXPECT_EQ(setting->getRect().x, shown.x);
    EXPECT_EQ(setting->getRect().width, shown.width);

    // An explorer hidden at start-up is shown by its entry.
    const std::wstring explorer = L"表示:メディアエクスプローラー:2";
    // The state is read and the expectations are made from it, so this part holds whether the
    // layout starts the pane hidden or shown.
    const bool hidden = explorers[1]->isHidden();
    EXPECT_EQ(item(explorer).checked, !hidden);
    ASSERT_TRUE(run(explorer));
    EXPECT_EQ(explorers[1]->isHidden(), !hidden);
    EXPECT_EQ(item(explorer).checked, hidden);
}

TEST_F(DisplayMenuTest, PreviewZoomListEntriesAndSteps)
{
    // A 0 in the list becomes the WindowSize entry, and the empty field between the commas gives
    // no entry at all. The separator and the two steps follow whatever the list holds.
    openWithPanes(false, "0,10,,25");
    EXPECT_THAT(
        texts(submenu(L"プレビュー編集の拡大表示")),
        ElementsAre(L"WindowSize", L"10%", L"25%", L"-", L"ズームイン\t+ (NumPad)", L"ズームアウト\t- (NumPad)"));
    EXPECT_EQ(command(L"表示:ズームイン")->defaultCode, 0x6Bu);
    EXPECT_EQ(command(L"表示:ズームアウト")->defaultCode, 0x6Du);
    EXPECT_EQ(command(L"表示:10%")->defaultCode, 0u);

    // Starts away from 0, so that the change made by WindowSize can be seen.
    preview->zoom = 100;
    ASSERT_TRUE(run(L"表示:WindowSize"));
    EXPECT_EQ(preview->zoom, 0);
    ASSERT_TRUE(run(L"表示:25%"));
    EXPECT_EQ(preview->zoom, 25);

    // {zoom, fit, in, expected}: products rounded half away from zero
    // (numpy: float32(25) * float32(0.9) = 22.5, float32(35) * float32(1.1)
    // = 38.5), clamped to [10, 4000]; zoom 0 steps from the fit percentage.
    const struct {
        // For example 3900 * 1.1 = 4290 is cut to 4000, and 10 * 0.9 = 9 is lifted to 10. At zoom
        // 0 with fit 57, a step in gives 62.7, rounded to 63. The first row has fit 57 as well but
        // steps from 100, since fit counts only at zoom 0.
        std::int32_t zoom;
        std::int32_t fit;
        bool in;
        std::int32_t expected;
    } cases[] = {
        {100, 57, true, 110}, {100, 57, false, 90}, {3900, 0, true, 4000}, {4000, 0, true, 4000},
        {11, 0, false, 10},   {10, 0, false, 10},   {25, 0, false, 23},    {35, 0, true, 39},
        {0, 57, true, 63},    {0, 57, false, 51},   {0, 9, false, 10},
    };
    for (const auto& c : cases) {
        preview->zoom = c.zoom;
        preview->fitZoom = c.fit;
        ASSERT_TRUE(run(c.in ? L"表示:ズームイン" : L"表示:ズームアウト"));
        EXPECT_EQ(preview->zoom, c.expected) << c.zoom << (c.in ? " in" : " out");
        // The calculation called directly has to agree with what the command passed to the pane.
        EXPECT_EQ(Menu::DisplayMenu::stepPreviewZoom(c.zoom, c.fit, c.in), c.expected);
    }
    // The keys reach the same commands.
    preview->zoom = 200;
    EXPECT_TRUE(press(0x6B));
    // Each step starts from the zoom the pane now has: 200 * 1.1 = 220, then 220 * 0.9 = 198. A
    // step out therefore does not undo a step in exactly.
    EXPECT_EQ(preview->zoom, 220);
    EXPECT_TRUE(press(0x6D));
    EXPECT_EQ(preview->zoom, 198);
}

TEST_F(DisplayMenuTest, MalformedZoomListStopsTheBuilding)
{
    // A field that is no number is not skipped as an empty one is; the exception leaves
    // openWithPanes during the building.
    EXPECT_THROW(openWithPanes(false, "0,ten"), std::exception);
}

TEST_F(DisplayMenuTest, TimelineZoomStepsThroughTheTableAroundTheCursor)
{
    openWithPanes();
    EXPECT_EQ(command(L"表示:ズームイン(レイヤー)")->defaultCode, 0xDEu);
    EXPECT_EQ(command(L"表示:ズームアウト(レイヤー)")->defaultCode, 0xDCu);
    const auto& table = System::frameZoomTable;
    // Fatal, because the rows below read table[2].
    ASSERT_GE(table.size(), 3u);
    // The value expected as the anchor of each zoom call.
    scene().cursorFrame = 123;
    // {scene zoom, command, expected}: one entry up or down, kept at both
    // ends (the scene's validator keeps its zoom inside the table).
    const struct {
        std::int32_t zoom;
        bool in;
        std::int32_t expected;
    } cases[] = {
        {table[1], true, table[2]},
        {table[1], false, table[0]},
        {table[0], false, table[0]},
        {table.back(), true, table.back()},
    };
    for (const auto& c : cases) {
        scene().zoom.set(c.zoom);
        // Cleared for each row, so the comparison also proves that there was exactly one call. At
        // the ends of the table the pane is still called, with the unchanged zoom.
        timeline->zooms.clear();
        ASSERT_TRUE(run(c.in ? L"表示:ズームイン(レイヤー)" : L"表示:ズームアウト(レイヤー)"));
        EXPECT_THAT(timeline->zooms, ElementsAre(c.expected)) << c.zoom << (c.in ? " in" : " out");
        EXPECT_EQ(timeline->anchor, 123);
    }
    timeline->zooms.clear();
    scene().zoom.set(table[1]);
    EXPECT_TRUE(press(0xDE));
    EXPECT_THAT(timeline->zooms, ElementsAre(table[2]));
}

TEST_F(DisplayMenuTest, DisplayAidsShowTheirFlagsAndInvertThem)
{
    openWithPanes(true);
    // The timeline pane's hook, as the real pane installs it.
    Edit::EditCommand::setTimelineOptionHook([this](Edit::EditCommand::TimelineOption option, bool enable) {
        (option == Edit::EditCommand::TimelineOption::TempoGrid ? timeline->tempoGrid : timeline->waveform) = enable;
    });
    Render::RenderVideoWorker& video = render->getVideoWorker();
    Render::MoviePlayer& player = render->getPlayer();
    // Each flag is read through a function, because the flags live in three places: the timeline
    // pane, the video worker and the player.
    const struct {
        const wchar_t* entry;
        std::function<bool()> flag;
        const char* log; // the edit command's line, "" when not checked here
    } cases[] = {
        {L"グリッド(BPM)の表示", [this] { return timeline->tempoGrid; }, "set tempo grid enable="},
        {L"グリッド(XY軸)の表示", [&video] { return video.gridXY != 0; }, ""},
        {L"グリッド(カメラ制御)の表示", [&video] { return video.cameraGrid != 0; }, ""},
        {L"音声波形の表示", [this] { return timeline->waveform; }, "set waveform enable="},
        {L"編集視点(カメラ制御)表示", [&video] { return video.cameraFreeView != 0; }, ""},
        {L"クリッピングオブジェクトの視覚化", [&video] { return video.visibleClippingObject != 0; }, ""},
        {L"音量レベルメーターの表示", [&player] { return player.visibleLevelMeter != 0; },
         "set visible level meter enable="},
    };
    for (const auto& c : cases) {
        const std::wstring name = std::wstring(L"表示:") + c.entry;
        SCOPED_TRACE(System::toUtf8String(name));
        ASSERT_NE(command(name), nullptr);
        EXPECT_EQ(command(name)->defaultCode, 0u);
        // Two rounds invert the flag and invert it back, so no start value has to be assumed and
        // each aid ends as it began.
        for (int round = 0; round < 2; ++round) {
            const bool before = c.flag();
            EXPECT_EQ(item(name).checked, before);
            // Without this, a line from an earlier run could satisfy the search below.
            log.clear();
            ASSERT_TRUE(run(name));
            EXPECT_EQ(c.flag(), !before);
            EXPECT_EQ(item(name).checked, !before);
            if (*c.log != '\0') {
                // The line carries the new state: a flag that was off gives "enable=1".
                const std::string expected = c.log + std::to_string(before ? 0 : 1);
                bool logged = false;
                for (const TestSupport::LogCapture::Line& line : log.lines())
                    logged = logged || line.message == expected;
                EXPECT_TRUE(logged) << expected;
            }
        }
    }
    // The hook is static and points at this fixture, so it must not stay installed after the test.
    Edit::EditCommand::setTimelineOptionHook({});
}

TEST_F(DisplayMenuTest, PlaybackEntriesPlayAndStopAtTheReachedOrTheStartFrame)
{
    openWithPanes(true);
    // Gives the scene frames 0 to 299, so that the start frame 10 and the reached frame 40 both
    // lie inside it.
    createObject(0, 0, 299);
    Render::MoviePlayer& player = render->getPlayer();
    EXPECT_EQ(command(L"表示:プレビュー再生・一時停止")->defaultCode, 0x20u);
    EXPECT_EQ(command(L"表示:プレビュー再生・停止")->defaultCode, 0u);
    EXPECT_EQ(command(L"表示:再生バッファの最大まで取得して再生")->defaultCode, 0u);

    // {entry, clock wait before the start, cursor after stopping}: while
    // the player runs the cursor stays at the start frame and the reached
    // frame is the scene's playStartFrame, set here as a played frame would.
    const struct {
        const wchar_t* entry;
        double preRoll;
        bool backToStart;
    } cases[] = {
        {L"表示:プレビュー再生・停止", Render::MoviePlayer::kPreRoll, true},
        {L"表示:プレビュー再生・一時停止", Render::MoviePlayer::kPreRoll, false},
        {L"表示:再生バッファの最大まで取得して再生", Render::MoviePlayer::kPreRollFullBuffer, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(System::toUtf8String(c.entry));
        // Sets the start frame again for each row, because the pause row leaves the cursor at 40.
        edit->setFrame(10);
        ASSERT_TRUE(run(c.entry));
        ASSERT_TRUE(player.isPlaying());
        // The clock waits the pre-roll before the start (a little of it may
        // have passed).
        const double wait = player.getStartTime() - player.getClock();
        EXPECT_LE(wait, c.preRoll + 1e-6);
        EXPECT_GT(wait, c.preRoll - 0.25);
        // 40 differs from the start frame 10, so the cursor after the second run tells the two
        // kinds apart: the stop entries return to 10 and the pause entry stays at 40.
        scene().playStartFrame = 40;
        ASSERT_TRUE(run(c.entry));
        EXPECT_FALSE(player.isPlaying());
        EXPECT_EQ(scene().cursorFrame, c.backToStart ? 10 : 40);
    }
    // Space plays and pauses.
    edit->setFrame(10);
    // Space is bound to the pause entry, so the second press leaves the cursor at the reached
    // frame 25 and not at 10.
    EXPECT_TRUE(press(0x20));
    ASSERT_TRUE(player.isPlaying());
    scene().playStartFrame = 25;
    EXPECT_TRUE(press(0x20));
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(scene().cursorFrame, 25);
}

} // namespace
} // namespace MenuTest
