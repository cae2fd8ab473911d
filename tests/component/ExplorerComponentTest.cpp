// The explorer: the folder view host (made when first visible, fallback,
// history, settings recorded per navigation and in the main ini, read back
// by configparser; bad settings fall back; a failing save is logged and the
// navigation and destruction go on), and the explorer pane with its shared
// bookmarks (explorer.ini byte form and configparser, the file written by
// Python, missing and read-only files, proposed names, replacing, the
// required name, the sort of the list, two panes, the path field and the
// menu).

#include "component/ExplorerComponent.h"

#include "dialog/InputStringDialog.h"
#include "event/EventService.h"
#include "platform/FolderView.h"
#include "setting/SettingService.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/StringHelper.h"
#include "window/ListBox.h"
#include "window/PopupMenu.h"
#include "window/ToolTips.h"

#include "control/ControlTestSupport.h"
#include "event/MainLoopSupport.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/MenuChooser.h"
#include "support/PythonOracle.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ExplorerComponentTest {
namespace {

using Component::ExplorerComponent;
using Control::ExplorerControl;
using Platform::FolderView;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Builds the style ini text for the suite. The colour section is put together first and appended
// last, so TextSelect lands in [Color] and not under [Layout].
std::string explorerStyle()
{
    std::string color = "[Color]\n";
    for (const auto& [key, value] : ControlTest::kStyleColors)
        color += key + "=" + value + "\n";
    // The folder view's selection, half transparent.
    color += "TextSelect=3a6ea580\n";
    return "[Font]\nControl=14,DejaVu Sans\nEditControl=14,DejaVu Sans\n"
           "[Layout]\nScrollBarSize=16\nTitleHeaderHeight=22\nExplorerHeaderHeight=28\n" +
           color;
}

// Passes the extended style text to the shared control test services, so panes find the explorer
// header height and the selection colour as well as the usual colours.
struct Services : ControlTest::Services {
    Services() : ControlTest::Services(explorerStyle()) {}
};

// A folder view in memory: the test double of the platform's, whose save
// calls can be made to fail.
struct FakeState {
    // The state lives outside the view, so a test can set it up before a view exists and still
    // read it after the pane and its view are gone.
    std::string folder;
    std::int32_t mode = 4;
    std::int32_t iconSize = 48;
    std::string sortKey = FolderView::kColumnName;
    std::int32_t direction = 1;
    std::vector<std::string> columns = {FolderView::kColumnName, FolderView::kColumnSize, FolderView::kColumnModified};
    std::map<std::string, std::int32_t> widths = {
        {FolderView::kColumnName, 200}, {FolderView::kColumnSize, 90}, {FolderView::kColumnModified, 140}};
    // Calls are logged apart from the widths map, so a test can tell a width that was applied from
    // one that merely has the expected value.
    std::vector<std::pair<std::string, std::int32_t>> widthCalls;
    bool failSave = false;
    bool shown = false;
    // Counts constructions and is not lowered by a destruction, so hiding and showing a pane must
    // leave it at 1.
    int made = 0;
    std::vector<FolderView::Colors> colors;
};

// Holds a reference to the state and no copy. Two panes made from one fixture therefore share
// folder, columns and sort, and the state has to outlive the views.
class FakeFolderView final : public FolderView {
public:
    explicit FakeFolderView(FakeState& state) : s_(state) { ++s_.made; }
    // Refuses a path that is no directory and leaves the state as it was, which gives the caller
    // the chance to fall back to another folder.
    bool showFolder(const std::string& path) override
    {
        if (!std::filesystem::is_directory(path))
            return false;
        s_.folder = std::filesystem::path(path).lexically_normal().string();
        // lexically_normal keeps a trailing slash, so "/a/b/" has to lose it to compare equal to
        // "/a/b". The size check keeps the root "/" from becoming empty.
        if (s_.folder.size() > 1 && s_.folder.back() == '/')
            s_.folder.pop_back();
        return true;
    }
    std::string getFolder() const override { return s_.folder; }
    void setRect(std::int32_t, std::int32_t, std::int32_t width, std::int32_t height) override
    {
        // The position is ignored. A size of 0 × 0 counts as hidden, which is how the tests park a
        // pane.
        s_.shown = width > 0 && height > 0;
    }
    bool isShown() const override { return s_.shown; }
    bool getViewModeAndIconSize(std::int32_t& mode, std::int32_t& iconSize) override
    {
        // The one call that failSave affects. It returns before writing the outputs, so the caller
        // gets no half-filled values.
        if (s_.failSave)
            return false;
        mode = s_.mode;
        iconSize = s_.iconSize;
        return true;
    }
    bool setViewModeAndIconSize(std::int32_t mode, std::int32_t iconSize) override
    {
        s_.mode = mode;
        s_.iconSize = iconSize;
        return true;
    }
    bool getSortColumn(std::string& key, std::int32_t& direction) override
    {
        key = s_.sortKey;
        direction = s_.direction;
        return true;
    }
    bool setSortColumn(const std::string& key, std::int32_t direction) override
    {
        s_.sortKey = key;
        s_.direction = direction;
        return true;
    }
    bool getColumns(std::vector<Column>& columns) override
    {
        columns.clear();
        // Follows the column order of the state. A key without a width gets one of 0, because
        // operator[] inserts the missing entry.
        for (const std::string& key : s_.columns)
            columns.push_back({key, s_.widths[key]});
        return true;
    }
    bool setColumnWidth(const std::string& key, std::int32_t width) override
    {
        // Records the call before applying it. With widths "0,150" a test can thus see that just
        // the 150 arrived.
        s_.widthCalls.emplace_back(key, width);
        s_.widths[key] = width;
        return true;
    }
    bool setColumns(const std::vector<std::string>& keys) override
    {
        s_.columns = keys;
        return true;
    }
    // Appends instead of overwriting, so the length of the list tells how often the view was
    // coloured.
    void setColors(const Colors& colors) override { s_.colors.push_back(colors); }
    void selectNames(const std::vector<std::string>&) override {}
    std::vector<std::string> dragPaths() const override { return {}; }

private:
    FakeState& s_;
};

// Section names count from 1 while pane indexes count from 0: makePane(0) uses this section and
// makePane(1) the next one.
const char* const kSection = "Window.explorer:1";
const char* const kSection2 = "Window.explorer:2";

// Runs panes without a real window, drawing into a recorder. The services, the main ini and the
// bookmark list outlive a single test, so the constructor and the destructor both reset what a
// pane may have left there.
class Explorer : public ::testing::Test {
protected:
    // One set of services is made for the whole suite, which is why the tests have to clear the
    // ini sections themselves.
    static void SetUpTestSuite() { services_ = new Services; }
    static void TearDownTestSuite()
    {
        delete services_;
        services_ = nullptr;
    }

    Explorer()
    {
        root.target = &recorder;
        brushes.renderTarget = &root;
        // Has to happen before a pane is made: the pane reads its folder and columns from these
        // sections, and the first pane reads the bookmark file.
        clearSections();
        ExplorerComponent::getBookmarks().clear();
        std::filesystem::remove(bookmarkFile());
        // "Media" and "media" are two folders on a case-sensitive file system. The test of exact
        // path comparison depends on that.
        for (const char* name : {"clips", "clips/take.2", "music", "Media", "media"})
            std::filesystem::create_directories(folders.path() / name);
    }
    ~Explorer() override
    {
        // The panes go first, because destroying them still records settings in the main ini and,
        // for the first pane, writes the bookmark file. Cleaning up before this would leave those
        // traces for the next test.
        panes.clear();
        // The factory made by useFake captures this fixture, so it must not stay installed after
        // the fixture is gone. The same goes for the dialog handler below.
        FolderView::setFactory(nullptr);
        Dialog::InputStringDialog::setHandler({});
        ExplorerComponent::getBookmarks().clear();
        std::filesystem::remove(bookmarkFile());
        clearSections();
    }

    static System::IniFile& mainIni() { return *Setting::SettingServiceSystem::getMainIni(); }
    static void clearSections()
    {
        mainIni().getSections().erase(kSection);
        mainIni().getSections().erase(kSection2);
    }
    static void setKey(const char* key, const std::string& value, const char* section = kSection)
    {
        // Writes through the reference that getValueRef returns. The tests call this right after
        // erasing the section, so they rely on the entry being created when it is absent.
        mainIni().getValueRef(section, key).text = value;
    }
    static std::string key(const char* key, const char* section = kSection)
    {
        return mainIni().getValueRef(section, key).text;
    }
    static std::filesystem::path bookmarkFile()
    {
        return System::toUtf8String(ExplorerComponent::getBookmarkFilePath());
    }
    std::string folder(const char* name) const { return (folders.path() / name).string(); }
    std::wstring wfolder(const char* name) const { return System::toWideString(folder(name)); }

    // Has to be called before makePane, since the view is made during the pane's layout. Tests
    // that skip it run with the platform's own view.
    void useFake()
    {
        FolderView::setFactory([this](Platform::MainWindow*) { return std::make_unique<FakeFolderView>(fake); });
    }

    // A pane laid out shown at 400 × 300 (so its folder view exists).
    ExplorerComponent& makePane(std::int32_t index, bool layOut = true)
    {
        // The vector holds pointers, so the returned reference stays valid when further panes are
        // added. It ends with panes.clear().
        panes.push_back(std::make_unique<ExplorerComponent>(index));
        ExplorerComponent& pane = *panes.back();
        pane.layout.hide = 0;
        pane.target = &recorder;
        pane.root = &root;
        pane.styleBrushList = &brushes;
        // The view takes its colours once, when it is made, so the brushes have to be in place
        // before the layout at the end of this method.
        pane.folderView.styleBrushList = &brushes;
        // The cast picks the child controls that draw. They get the same recorder, root and
        // brushes as the pane, and the others are left alone.
        for (Window::WindowControl* control : pane.controlArea.controls)
            if (auto* drawing = dynamic_cast<Window::WindowControlRenderTarget*>(control)) {
                drawing->target = &recorder;
                drawing->root = &root;
                drawing->styleBrushList = &brushes;
            }
        if (layOut)
            place(pane, 400, 300);
        return pane;
    }
    // Sets the rectangle directly and then reports the move, as the layout of a window would. A
    // size of 0 × 0 stands for a hidden pane.
    static void place(ExplorerComponent& pane, std::int32_t width, std::int32_t height)
    {
        pane.rect = {0, 0, width, height};
        pane.procMove();
    }
    // Answers the bookmark dialog with these names in turn (empty: cancel).
    void answerNames(std::vector<std::wstring> names)
    {
        // Emptied on each call, so dialogs.size() counts the dialogs opened since the latest
        // answerNames.
        dialogs.clear();
        Dialog::InputStringDialog::setHandler(
            [this, names, next = std::size_t{0}](Dialog::InputStringDialog& dialog) mutable {
                // Copied before the answer is filled in, so the recorded text is the name the pane
                // proposed and not the one the test gave.
                dialogs.push_back(dialog);
                // Out of names means cancel, which also ends the repeated asking after a refused
                // name. With {L""} the first round answers with an empty name, the second finds
                // next = 1 and cancels, so two dialogs are recorded.
                if (next >= names.size())
                    return false;
                dialog.text = names[next++];
                return true;
            });
    }
    // Copies the names in list order, so a test can compare the order without the paths.
    static std::vector<std::wstring> bookmarkNames()
    {
        std::vector<std::wstring> names;
        for (const ExplorerComponent::Bookmark& bookmark : ExplorerComponent::getBookmarks())
            names.push_back(bookmark.name);
        return names;
    }

    static Services& services() { return *services_; }

    TestSupport::TempFolder folders;
    Event::EventService hub;
    ControlTest::Recorder recorder;
    Media::RenderTargetWindow root;
    Window::StyleBrushList brushes;
    FakeState fake;
    std::vector<Dialog::InputStringDialog> dialogs;
    // Declared last because the panes point to the recorder, root, brushes and fake state above.
    // Members are destroyed in reverse order, so the panes would still go first.
    std::vector<std::unique_ptr<ExplorerComponent>> panes;

private:
    static inline Services* services_ = nullptr;
};

// Compares the type by address, so the caller has to pass one of the Log::Type constants and not a
// copy. The text may stand anywhere in the message.
bool hasLine(const TestSupport::LogCapture& log, const System::Log::Type& type, const std::string& text)
{
    for (const auto& line : log.lines())
        if (line.type == &type && line.message.find(text) != std::string::npos)
            return true;
    return false;
}

// ---- the folder view host

TEST_F(Explorer, TheViewIsMadeWhenThePaneIsFirstVisibleWithASize)
{
    useFake();
    // Created without a layout, so the test itself decides on the first size the pane gets.
    ExplorerComponent& pane = makePane(0, false);
    place(pane, 0, 0);
    EXPECT_FALSE(pane.folderView.isInitialized());
    EXPECT_EQ(fake.made, 0);
    place(pane, 400, 300);
    EXPECT_TRUE(pane.folderView.isInitialized());
    EXPECT_TRUE(fake.shown);
    // Hidden (parked without a size), the view has no size; shown again it
    // is the same view.
    place(pane, 0, 0);
    EXPECT_FALSE(fake.shown);
    place(pane, 400, 300);
    EXPECT_TRUE(fake.shown);
    // Three more layouts after the first one must not make another view. A view remade on showing
    // would give 2 here.
    EXPECT_EQ(fake.made, 1);
}

TEST_F(Explorer, TheViewIsMadeInThePanesStyleColours)
{
    useFake();
    makePane(0);
    // An assertion that stops the test, since front() on an empty list is undefined.
    ASSERT_EQ(fake.colors.size(), 1u) << "once, when the view is made";
    const FolderView::Colors& colors = fake.colors.front();
    auto expectColor = [](const Platform::ColorF& color, float r, float g, float b, float a) {
        // One step of an 8-bit channel is 1/255, about 0.0039, so this tolerance catches a channel
        // that is off by a single step.
        EXPECT_NEAR(color.r, r, 1e-6f);
        EXPECT_NEAR(color.g, g, 1e-6f);
        EXPECT_NEAR(color.b, b, 1e-6f);
        EXPECT_NEAR(color.a, a, 1e-6f);
    };
    {
        SCOPED_TRACE("Background");
        expectColor(colors.background, 0.0f, 0.0f, 0.0f, 1.0f);
    }
    {
        SCOPED_TRACE("Text");
        expectColor(colors.text, 0xf0 / 255.0f, 0xf0 / 255.0f, 0xf0 / 255.0f, 1.0f);
    }
    {
        SCOPED_TRACE("TextSelect");
        // The style value 3a6ea580 is read as red, green, blue and alpha, so the last byte gives
        // 0x80 / 255, about 0.5.
        expectColor(colors.selection, 0x3a / 255.0f, 0x6e / 255.0f, 0xa5 / 255.0f, 0x80 / 255.0f);
    }
    {
        SCOPED_TRACE("TitleHeader");
        expectColor(colors.header, 0x50 / 255.0f, 0x50 / 255.0f, 0x50 / 255.0f, 1.0f);
    }
}

TEST_F(Explorer, AFirstStartShowsTheFallbackInDetailsWithTheDefaultColumns)
{
    // Runs on the platform's view with an empty section. No folder is recorded, so the pane has to
    // show the desktop folder.
    ExplorerComponent& pane = makePane(0);
    ASSERT_NE(pane.folderView.getView(), nullptr);
    EXPECT_EQ(pane.folderView.getFolderPath(), System::toWideString(FolderView::desktopFolder()));
    EXPECT_EQ(pane.pathField.text, pane.folderView.getFolderPath());
    // Reads the view's present state into the settings, which are compared below. The 4 is the
    // details mode.
    pane.folderView.saveSetting();
    const ExplorerControl::Settings& s = pane.folderView.getSettings();
    EXPECT_EQ(s.folderViewMode, 4);
    EXPECT_EQ(s.folderIconSize, 48);
    EXPECT_EQ(s.columnNum, 3);
    EXPECT_EQ(System::toUtf8String(s.columnList),
              std::string(FolderView::kColumnName) + "," + FolderView::kColumnSize + "," + FolderView::kColumnModified);
}

TEST_F(Explorer, NavigationFallsBackSilentlyAndFollowsItsHistory)
{
    ExplorerComponent& pane = makePane(0);
    ExplorerControl& view = pane.folderView;
    // Started after the pane exists, so it holds the lines of the navigations and not those of the
    // start.
    TestSupport::LogCapture log;
    ASSERT_TRUE(view.navigate(wfolder("clips")));
    ASSERT_TRUE(view.navigate(wfolder("music")));
    EXPECT_EQ(view.getFolderPath(), wfolder("music"));
    // The history is now desktop, clips, music. Back and Forward move within it, and a second
    // Forward at its end returns false and stays put.
    EXPECT_TRUE(view.browse(ExplorerControl::Back));
    EXPECT_EQ(view.getFolderPath(), wfolder("clips"));
    EXPECT_TRUE(view.browse(ExplorerControl::Forward));
    EXPECT_EQ(view.getFolderPath(), wfolder("music"));
    EXPECT_FALSE(view.browse(ExplorerControl::Forward));
    // Going to the parent is a navigation of its own and is added to the history, which is why
    // Back returns to music afterwards.
    EXPECT_TRUE(view.browse(ExplorerControl::Parent));
    EXPECT_EQ(view.getFolderPath(), System::toWideString(folders.path().string()));
    EXPECT_TRUE(view.browse(ExplorerControl::Back));
    EXPECT_EQ(view.getFolderPath(), wfolder("music"));
    // A new place drops the forward part.
    ASSERT_TRUE(view.navigate(wfolder("clips/take.2")));
    EXPECT_FALSE(view.browse(ExplorerControl::Forward));

    // A missing folder still counts as success, because the fallback is shown instead. The
    // fallback enters the history too: Back leads from it to take.2 below.
    EXPECT_TRUE(view.navigate(L"/no/such/dir"));
    EXPECT_EQ(view.getFolderPath(), System::toWideString(FolderView::desktopFolder()));
    // Silent means nothing at warning level or above. Lines of lower levels are allowed.
    for (const auto& line : log.lines())
        EXPECT_LT(line.type->level, System::Log::Type::warning.level) << line.message;

    // The three buttons do the same.
    pane.backButton.clickCallback(pane.backButton);
    EXPECT_EQ(view.getFolderPath(), wfolder("clips/take.2"));
    pane.parentButton.clickCallback(pane.parentButton);
    EXPECT_EQ(view.getFolderPath(), wfolder("clips"));
    // Back leads to take.2 and Forward to clips again. A forward button without effect would leave
    // take.2 showing.
    pane.backButton.clickCallback(pane.backButton);
    pane.forwardButton.clickCallback(pane.forwardButton);
    EXPECT_EQ(view.getFolderPath(), wfolder("clips"));
}

TEST_F(Explorer, SettingsSurviveAFolderChangeAndReachTheMainIniForConfigparser)
{
    {
        ExplorerComponent& pane = makePane(0);
        // A reference into the pane's view, valid until panes.clear() at the end of this block.
        FolderView& view = *pane.folderView.getView();
        EXPECT_EQ(pane.folderView.getSettings().sortDirection, 1) << "ascending by default";
        ASSERT_TRUE(pane.folderView.navigate(wfolder("clips")));
        // The user sorts by size, descending, and shows icons.
        view.setSortColumn(FolderView::kColumnSize, -1);
        view.setViewModeAndIconSize(FolderView::LargeIcons, 64);
        // This second navigation is the point of the test: sort, mode and icon size were changed
        // since the first one, and the view must still have them in the new folder.
        ASSERT_TRUE(pane.folderView.navigate(wfolder("music")));
        std::string sortKey;
        std::int32_t direction = 0;
        view.getSortColumn(sortKey, direction);
        EXPECT_EQ(sortKey, FolderView::kColumnSize);
        EXPECT_EQ(direction, -1);
        std::int32_t mode = 0;
        std::int32_t size = 0;
        view.getViewModeAndIconSize(mode, size);
        EXPECT_EQ(mode, 1);
        EXPECT_EQ(size, 64);
        std::vector<FolderView::Column> columns;
        view.getColumns(columns);
        ASSERT_EQ(columns.size(), 3u);
        // Size is still the second column. Sorting by a column does not move it.
        EXPECT_EQ(columns[1].key, FolderView::kColumnSize);
        // Destroying the pane records its settings once more, so it has to come before the ini is
        // saved.
        panes.clear();
    }
    // Until here the values are held in memory. The Python script reads the file on disk.
    services().settings->saveMainIni();
    const std::string script = R"(
import configparser, sys
c = configparser.RawConfigParser(strict=False, interpolation=None)
c.optionxform = str
c.read(sys.argv[1] if len(sys.argv) > 1 else sys.stdin.readline().strip(), encoding='utf-8')
s = c['Window.explorer:1']
for k in ['FolderPath','FolderViewMode','FolderIconSize','SortColumn','SortDirection','ColumnNum','ColumnList','ColumnWidth']:
    print(k + '=' + s[k])
)";
    // The path goes in on standard input, and the newline ends the script's readline.
    const std::string out = TestSupport::runPython(script, services().environment.mainIniPath().string() + "\n");
    EXPECT_THAT(out, HasSubstr("FolderPath=" + folder("music") + "\n"));
    EXPECT_THAT(out, HasSubstr("FolderViewMode=1\n"));
    EXPECT_THAT(out, HasSubstr("FolderIconSize=64\n"));
    EXPECT_THAT(out, HasSubstr(std::string("SortColumn=") + FolderView::kColumnSize + "\n"));
    EXPECT_THAT(out, HasSubstr("SortDirection=-1\n"));
    EXPECT_THAT(out, HasSubstr("ColumnNum=3\n"));
    EXPECT_THAT(out, HasSubstr(std::string("ColumnList=") + FolderView::kColumnName + "," + FolderView::kColumnSize +
                               "," + FolderView::kColumnModified + "\n"));
    // Checks that the key is there and leaves the widths open, as they come from the platform's
    // view.
    EXPECT_THAT(out, HasSubstr("ColumnWidth="));

    // The next start shows the folder and the view as they were.
    ExplorerComponent& again = makePane(0);
    // The services keep running, so this pane reads the main ini that the first pane filled, as a
    // new start would after loading the file.
    EXPECT_EQ(again.folderView.getFolderPath(), wfolder("music"));
    std::int32_t mode = 0;
    std::int32_t size = 0;
    again.folderView.getView()->getViewModeAndIconSize(mode, size);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(size, 64);
}

TEST_F(Explorer, BadColumnSettingsFallBackToTheDefaultsAndAZeroWidthKeepsTheViews)
{
    useFake();
    const std::string keys =
        std::string(FolderView::kColumnName) + "," + FolderView::kColumnSize + "," + FolderView::kColumnModified;
    // The numbers are kept as text so that a case can hold a malformed value. The last member
    // tells whether the whole set must be dropped for the default columns.
    const struct {
        const char* name;
        std::string num;
        std::string list;
        // One width per listed column, separated by commas. 99999999999 does not fit a 32-bit
        // integer, whose largest value is 2147483647.
        std::string widths;
        bool defaults;
    } cases[] = {
        {"two counted, three listed", "2", keys, "100,100,100", true},
        {"a width that is no number", "2", std::string(FolderView::kColumnName) + "," + FolderView::kColumnSize,
         "120,abc", true},
        {"an unknown key", "2", std::string(FolderView::kColumnName) + ",{00000000-0000-0000-0000-000000000000} 4",
         "120,80", true},
        {"a width out of range", "1", FolderView::kColumnSize, "99999999999", true},
        {"fine", "2", std::string(FolderView::kColumnSize) + "," + FolderView::kColumnName, "0,150", false},
    };
    for (const auto& c : cases) {
        // The pane of the previous case recorded its settings when it was destroyed, so the
        // section has to be emptied before this case fills it.
        clearSections();
        setKey("FolderPath", folder("clips"));
        setKey("ColumnNum", c.num);
        setKey("ColumnList", c.list);
        setKey("ColumnWidth", c.widths);
        // Brings back the default columns and widths and an empty call log. No view may be alive
        // here, which the panes.clear() at the end of the loop sees to.
        fake = FakeState{};
        makePane(0);
        if (c.defaults) {
            EXPECT_THAT(fake.columns,
                        ElementsAre(FolderView::kColumnName, FolderView::kColumnSize, FolderView::kColumnModified))
                << c.name;
            // A bad entry discards the good ones as well: with "120,abc" the 120 is not applied
            // either.
            EXPECT_TRUE(fake.widthCalls.empty()) << c.name;
            EXPECT_EQ(panes.back()->folderView.getSettings().columnNum, 3) << c.name;
        } else {
            EXPECT_THAT(fake.columns, ElementsAre(FolderView::kColumnSize, FolderView::kColumnName)) << c.name;
            // The size column keeps the view's own width (0 is not applied).
            EXPECT_THAT(fake.widthCalls,
                        ElementsAre(std::pair<std::string, std::int32_t>(FolderView::kColumnName, 150)))
                << c.name;
            // 90 is the fake's initial width for the size column. Applying the recorded 0 would
            // have made the column vanish.
            EXPECT_EQ(fake.widths[FolderView::kColumnSize], 90) << c.name;
        }
        panes.clear();
    }
}

TEST_F(Explorer, AFailingSaveIsLoggedAndTheNavigationAndDestructionGoOn)
{
    useFake();
    ExplorerComponent& pane = makePane(0);
    int navigations = 0;
    // Set after the layout, so the navigation made at the start is not counted and the expected
    // number is 1.
    pane.folderView.navigated = [&](ExplorerControl&) { ++navigations; };
    TestSupport::LogCapture log;
    // Switched on once the pane is up, so the failure hits the navigation and later the
    // destruction, and not the start.
    fake.failSave = true;
    ASSERT_TRUE(pane.folderView.navigate(wfolder("clips")));
    EXPECT_EQ(pane.folderView.getFolderPath(), wfolder("clips"));
    EXPECT_EQ(navigations, 1);
    EXPECT_TRUE(hasLine(log, System::Log::Type::error, "folderView2->GetViewModeAndIconSize"));
    EXPECT_TRUE(hasLine(log, System::Log::Type::error, "Control::ExplorerControl::saveSetting"));
    // Without this the line from the navigation would satisfy the check made after the
    // destruction.
    log.clear();
    EXPECT_NO_THROW(panes.clear());
    EXPECT_TRUE(hasLine(log, System::Log::Type::error, "folderView2->GetViewModeAndIconSize"));
    // What was recorded before the failure reaches the main ini.
    EXPECT_EQ(key("FolderPath"), folder("clips"));
}

// ---- bookmarks

TEST_F(Explorer, BookmarksAreWrittenAsUtf8WithCrLfInListOrder)
{
    useFake();
    ExplorerComponent& pane = makePane(0);
    answerNames({L"クリップ", L"music"});
    pane.addBookmark(wfolder("clips"));
    pane.addBookmark(wfolder("music"));
    // Destroying the first pane writes the bookmark file, so the bytes can be read only after
    // this.
    panes.clear();
    const std::string bytes = SettingTest::SettingEnvironment::readFile(bookmarkFile());
    // Two bookmarks of three lines (section, name, path) give 6 line ends, so there is no blank
    // line between them.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 6);
    std::size_t crlf = 0;
    for (std::size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2)
        ++crlf;
    // As many CRLF pairs as there are newlines, so no line ends in a bare newline.
    EXPECT_EQ(crlf, 3u * 2u);
    // rfind with position 0 tests the start of the text. It also rules out a byte order mark
    // before the first section.
    EXPECT_EQ(bytes.rfind("[bookmark.0]\r\nname=", 0), 0u);
    const std::string script = R"(
import configparser, sys
c = configparser.RawConfigParser(interpolation=None)
c.optionxform = str
c.read(sys.stdin.readline().strip(), encoding='utf-8')
for s in c.sections():
    print(s + '|' + c[s]['name'] + '|' + c[s]['path'])
)";
    const std::string out = TestSupport::runPython(script, bookmarkFile().string() + "\n");
    // The section numbers follow the list order and start at 0.
    EXPECT_EQ(out, "bookmark.0|クリップ|" + folder("clips") + "\nbookmark.1|music|" + folder("music") + "\n");
}

TEST_F(Explorer, LoadingStopsAtAGapAndAMissingFileLoadsNoneSilently)
{
    useFake();
    const std::string script = R"(
import sys
p = sys.stdin.readline().strip()
with open(p, 'w', encoding='utf-8', newline='\r\n') as f:
    f.write('[bookmark.0]\nname=素材\npath=/media/素材\n[bookmark.2]\nname=音楽\npath=/media/音楽\n')
)";
    // Written before the pane is made, because the first pane loads the bookmarks from this file.
    TestSupport::runPython(script, bookmarkFile().string() + "\n");
    makePane(0);
    // Loading counts up from 0 and stops at the first missing number. There is no bookmark.1, so
    // bookmark.2 is not reached.
    ASSERT_EQ(ExplorerComponent::getBookmarks().size(), 1u);
    EXPECT_EQ(ExplorerComponent::getBookmarks()[0].name, L"素材");
    EXPECT_EQ(ExplorerComponent::getBookmarks()[0].path, L"/media/素材");
    panes.clear();

    // Removed after panes.clear(), since destroying the first pane writes the file again.
    std::filesystem::remove(bookmarkFile());
    TestSupport::LogCapture log;
    // An entry put in by hand shows that loading empties the list even when there is no file to
    // read.
    ExplorerComponent::getBookmarks().push_back({L"stale", L"/x"});
    ExplorerComponent::loadBookmarks();
    EXPECT_TRUE(ExplorerComponent::getBookmarks().empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(Explorer, AFailedSaveKeepsTheOldFileAndLogsWarn)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const std::string old = "[bookmark.0]\r\nname=old\r\npath=/old\r\n";
    SettingTest::SettingEnvironment::writeFile(bookmarkFile(), old);
    const std::filesystem::path data = bookmarkFile().parent_path();
    // Takes the write permission from the folder and not from the file. Under POSIX rules an
    // existing file could still be overwritten in place, so the old content survives only if
    // saving needs a new entry in the folder.
    std::filesystem::permissions(data, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    ExplorerComponent::getBookmarks() = {{L"new", L"/new"}};
    TestSupport::LogCapture log;
    ExplorerComponent::saveBookmarks();
    // Given back before the checks, so that the later clean-up can remove files from this folder
    // again.
    std::filesystem::permissions(data, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    EXPECT_EQ(SettingTest::SettingEnvironment::readFile(bookmarkFile()), old);
    EXPECT_TRUE(hasLine(log, System::Log::Type::warning, "failed to save bookmarks"));
}

// A full disk: the write fails part way; the old file stays whole.
TEST_F(Explorer, ASaveOntoAFullDiskKeepsTheOldFileAndLogsWarn)
{
    const std::string old = "[bookmark.0]\r\nname=old\r\npath=/old\r\n";
    SettingTest::SettingEnvironment::writeFile(bookmarkFile(), old);
    // 4096 characters are at least 4096 bytes in UTF-8, well over the limit of 1024 set below, so
    // the write cannot finish.
    ExplorerComponent::getBookmarks() = {{L"new", std::wstring(4096, L'x')}};
    TestSupport::LogCapture log;
    {
        // The limit ends with this block, before the file is read back and results are reported.
        TestSupport::FileSizeLimit limit(1024);
        ExplorerComponent::saveBookmarks();
    }
    EXPECT_EQ(SettingTest::SettingEnvironment::readFile(bookmarkFile()), old);
    EXPECT_TRUE(hasLine(log, System::Log::Type::warning, "failed to save bookmarks"));
}

TEST_F(Explorer, AddingProposesTheNameReplacesByNameAndRequiresOne)
{
    useFake();
    ExplorerComponent& pane = makePane(0);
    // The proposal is the last path element without its last extension: "take.2" gives "take" and
    // "a.b.c" gives "a.b".
    EXPECT_EQ(ExplorerComponent::proposeName(L"/media/clips/take.2"), L"take");
    EXPECT_EQ(ExplorerComponent::proposeName(L"/media/a.b.c"), L"a.b");
    EXPECT_EQ(ExplorerComponent::proposeName(L"/media/clips"), L"clips");

    answerNames({L"take"});
    pane.addBookmark(wfolder("clips/take.2"));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, L"ブックマークの追加");
    EXPECT_EQ(dialogs[0].text, L"take");
    EXPECT_TRUE(dialogs[0].required);

    {
        MainLoopTest::MessageBoxRecorder boxes;
        answerNames({L"never"});
        pane.addBookmark(wfolder("no-such-folder"));
        // The folder is checked before the dialog opens, so the prepared answer is not used and a
        // message box appears instead.
        EXPECT_TRUE(dialogs.empty());
        ASSERT_EQ(boxes.requests().size(), 1u);
        EXPECT_THAT(boxes.requests()[0].text, HasSubstr("このフォルダはブックマークに追加できません"));
    }

    // The same name replaces: the old one goes, the new one is appended.
    answerNames({L"music", L"take"});
    pane.addBookmark(wfolder("music"));
    pane.addBookmark(wfolder("clips"));
    // Starting from take, the list becomes take, music and then music, take. The second take leads
    // to clips, so neither a duplicate nor the old path remains.
    ASSERT_EQ(ExplorerComponent::getBookmarks().size(), 2u);
    EXPECT_EQ(ExplorerComponent::getBookmarks()[0].name, L"music");
    EXPECT_EQ(ExplorerComponent::getBookmarks()[1].name, L"take");
    EXPECT_EQ(ExplorerComponent::getBookmarks()[1].path, wfolder("clips"));

    // An empty name keeps the dialog open with the tip; cancel adds nothing.
    answerNames({L""});
    pane.addBookmark(wfolder("music"));
    // The first dialog got the empty name and was refused, and the second one, which carries the
    // tip, was cancelled.
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].refusal, L"必須項目です");
    EXPECT_EQ(dialogs[1].refusalMilliseconds, 3000);
    EXPECT_EQ(ExplorerComponent::getBookmarks().size(), 2u);
}

TEST_F(Explorer, OpeningTheListSortsInPlaceAndTheSortedOrderIsSaved)
{
    useFake();
    ExplorerComponent& pane = makePane(0);
    ASSERT_TRUE(pane.folderView.navigate(wfolder("music")));
    ExplorerComponent::getBookmarks() = {
        {L"file10", wfolder("clips")}, {L"File2", wfolder("music")}, {L"あいう", L"/a"}, {L"abc", L"/b"}};
    pane.showBookmarkList();
    // The list itself is reordered and not just its display. Case is ignored, numbers compare by
    // value (2 before 10) and the Japanese name comes last.
    EXPECT_THAT(bookmarkNames(), ElementsAre(L"abc", L"File2", L"file10", L"あいう"));
    EXPECT_TRUE(Window::ListBox::isOpenFor(&pane));
    // The line of the current folder (File2) is selected; choosing the next
    // one navigates there.
    Window::ListBox::setSelection(1);
    // In the sorted list File2 leads to music, the current folder, and file10 behind it to clips.
    // The 1 acts as a step from the selected line, since position 1 counted from zero would be
    // File2 itself.
    EXPECT_EQ(pane.folderView.getFolderPath(), wfolder("clips"));
    Window::ListBox::hide();
    // The first pane saves on destruction, so the file shows the order that opening the list left
    // behind.
    panes.clear();
    const std::string bytes = SettingTest::SettingEnvironment::readFile(bookmarkFile());
    EXPECT_LT(bytes.find("name=abc"), bytes.find("name=File2"));
    EXPECT_LT(bytes.find("name=File2"), bytes.find("name=file10"));
    EXPECT_LT(bytes.find("name=file10"), bytes.find("name=あいう"));
}

TEST_F(Explorer, WithoutBookmarksTheListButtonShowsATip)
{
    useFake();
    ExplorerComponent& pane = makePane(0);
    pane.bookmarkButton.clickCallback(pane.bookmarkButton);
    EXPECT_EQ(Window::ToolTips::current().text, L"ブックマークを追加すると表示されます");
    EXPECT_EQ(Window::ToolTips::current().timeout, 3000);
    EXPECT_FALSE(Window::ListBox::isShown());
    // The tip is shared state and would otherwise still be showing in the next test.
    Window::ToolTips::hide();
}

TEST_F(Explorer, TwoPanesShareTheBookmarksAndOnlyTheFirstUsesTheFile)
{
    useFake();
    // Pane 2 alone neither reads nor writes the file.
    SettingTest::SettingEnvironment::writeFile(bookmarkFile(), "[bookmark.0]\r\nname=kept\r\npath=/kept\r\n");
    makePane(1);
    EXPECT_TRUE(ExplorerComponent::getBookmarks().empty());
    // A list that differs from the file, so a write by pane 2 would show in the bytes compared
    // below.
    ExplorerComponent::getBookmarks().push_back({L"other", L"/other"});
    panes.clear();
    EXPECT_EQ(SettingTest::SettingEnvironment::readFile(bookmarkFile()), "[bookmark.0]\r\nname=kept\r\npath=/kept\r\n");

    ExplorerComponent& first = makePane(0);
    ExplorerComponent& second = makePane(1);
    EXPECT_EQ(first.getTitle(), L"メディアエクスプローラー:1");
    EXPECT_EQ(second.getTitle(), L"メディアエクスプローラー:2");
    EXPECT_EQ(second.getSection(), "Window.explorer:2");
    // Making the first pane replaced the list, "other" included, with the content of the file. The
    // second pane did not add to it.
    EXPECT_THAT(bookmarkNames(), ElementsAre(L"kept"));
    // Both show the same folder (the fake shares its state); a bookmark
    // added in the first shows its name in the second's field.
    ASSERT_TRUE(first.folderView.navigate(wfolder("Media")));
    ASSERT_TRUE(second.folderView.navigate(wfolder("Media")));
    EXPECT_EQ(second.pathField.text, wfolder("Media"));
    answerNames({L"素材"});
    first.addBookmark(first.folderView.getFolderPath());
    // The bookmark was added through the first pane, yet the second one shows its name at once,
    // without a navigation of its own.
    EXPECT_EQ(second.pathField.text, L"素材");
    EXPECT_EQ(first.pathField.text, L"素材");
    // Paths compare exactly: another case is another folder.
    ASSERT_TRUE(second.folderView.navigate(wfolder("media")));
    // The bookmark belongs to "Media", so for "media" the field shows the plain path and not the
    // bookmark's name.
    EXPECT_EQ(second.pathField.text, wfolder("media"));
    // Enter navigates to the field's text.
    second.pathField.text = wfolder("clips");
    // 13 is the key code of Enter.
    EXPECT_TRUE(second.pathField.procKeyDown(13));
    EXPECT_EQ(second.folderView.getFolderPath(), wfolder("clips"));
    EXPECT_EQ(second.pathField.maxLength, 256);
}

TEST_F(Explorer, TheMenuFollowsTheBookmarkAndListsTheTenDataFolders)
{
    TestSupport::MenuApplication application;
    useFake();
    ExplorerComponent& pane = makePane(0);
    ASSERT_TRUE(pane.folderView.navigate(wfolder("clips")));
    auto shown = std::make_unique<Window::PopupMenu>();
    pane.createMenu(*shown);
    auto items = shown->getItems();
    // Stops the test if items are missing, because the checks below index the list directly.
    ASSERT_GE(items.size(), 6u);
    EXPECT_EQ(items[0].text, L"ブックマークに追加");
    EXPECT_TRUE(items[0].enabled);
    EXPECT_EQ(items[1].text, L"ブックマークから削除");
    EXPECT_FALSE(items[1].enabled);
    EXPECT_TRUE(items[2].separator);
    EXPECT_EQ(items[3].text, L"アプリケーションデータ");
    ASSERT_NE(items[3].subMenu, nullptr);
    std::vector<std::wstring> labels;
    for (const auto& item : Platform::NativeMenu::items(items[3].subMenu))
        labels.push_back(item.text);
    ASSERT_EQ(labels.size(), 10u);
    EXPECT_EQ(labels.front(), L"アプリケーションデータフォルダ");
    EXPECT_EQ(labels.back(), L"言語ファイルフォルダ");
    // The submenu has to keep the order of getDataFolders(), label by label.
    for (std::size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(labels[i], ExplorerComponent::getDataFolders()[i].label);
    EXPECT_TRUE(items[4].separator);

    // Added behind the pane's back. The enabled states are worked out when a menu is created, so a
    // new menu is made to see the change.
    ExplorerComponent::getBookmarks().push_back({L"clips", wfolder("clips")});
    shown = std::make_unique<Window::PopupMenu>();
    pane.createMenu(*shown);
    items = shown->getItems();
    EXPECT_FALSE(items[0].enabled);
    EXPECT_TRUE(items[1].enabled);

    // Removing takes every bookmark of the folder; a data folder entry
    // navigates to the expanded folder.
    Window::PopupMenu menu;
    pane.createMenu(menu);
    // The entry is looked up by its text, so the test does not depend on command numbers.
    ASSERT_TRUE(menu.runCommand(TestSupport::findMenuId(menu.getHandle(), L"ブックマークから削除")));
    EXPECT_TRUE(ExplorerComponent::getBookmarks().empty());
    ASSERT_TRUE(menu.runCommand(TestSupport::findMenuId(menu.getHandle(), L"ログファイルフォルダ")));
    // expandVariable replaces the variable in the string passed to it, so the expected folder
    // comes from the same settings the pane uses.
    std::wstring logFolder = L"%Log%";
    System::FileName::expandVariable(logFolder);
    // Compared as paths, so that doubled separators make no difference.
    EXPECT_EQ(std::filesystem::path(pane.folderView.getFolderPath()), std::filesystem::path(logFolder));
}

} // namespace
} // namespace ExplorerComponentTest
