// The folder view: which paths it shows, view modes kept as given, columns
// and their order and widths by key, the sort column, hiding by an empty
// rectangle, its place inside the main window, the URL list a drag of two
// files carries, and its column titles and dates in the interface's
// language.

#include "platform/FolderView.h"

#include "platform/Application.h"
#include "platform/MainWindow.h"
#include "platform/UiLanguage.h"

#include "support/TempFolder.h"
#include "support/TestWidgets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

namespace {

using Platform::FolderView;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// GoogleTest builds a new fixture for each test, so every test starts with its own application
// object and its own folder.
class FolderViewTest : public ::testing::Test {
protected:
    FolderViewTest() : application({"test_platform"}) {}

    // Made before the test body and destroyed after it. Qt widgets need a living application
    // object, and the views and windows are locals of the test bodies, so they are gone before it
    // ends.
    Platform::Application application;
    TestSupport::TempFolder folder;
};

TEST_F(FolderViewTest, ShowsFoldersOnlyAndCleansTheirPaths)
{
    folder.write("a.txt", "a");
    folder.makeFolder("sub");
    const std::unique_ptr<FolderView> view = FolderView::create(nullptr);
    // The empty path, a plain file and a missing folder are each refused, and getFolder() stays
    // empty because nothing was shown before.
    EXPECT_FALSE(view->showFolder(""));
    EXPECT_FALSE(view->showFolder((folder.path() / "a.txt").string()));
    EXPECT_FALSE(view->showFolder("/no/such/dir"));
    EXPECT_TRUE(view->getFolder().empty());
    // The path ends in "sub/../sub/"; the view reports it as plain "sub", with the detour and the
    // closing slash removed.
    ASSERT_TRUE(view->showFolder((folder.path() / "sub" / ".." / "sub/").string()));
    EXPECT_EQ(view->getFolder(), (folder.path() / "sub").string());
    EXPECT_FALSE(view->showFolder("/no/such/dir"));
    EXPECT_EQ(view->getFolder(), (folder.path() / "sub").string()) << "a refused path changes nothing";
}

TEST_F(FolderViewTest, ModesColumnsAndSortAreKeptByTheirKeys)
{
    const std::unique_ptr<FolderView> view = FolderView::create(nullptr);
    ASSERT_TRUE(view->showFolder(folder.path().string()));
    std::int32_t mode = 0;
    std::int32_t size = 0;
    ASSERT_TRUE(view->getViewModeAndIconSize(mode, size));
    // What a new view has before anything is set: details mode with icon size 48.
    EXPECT_EQ(mode, FolderView::Details);
    EXPECT_EQ(size, 48);
    // Nothing is clamped or replaced by a default: even -1 comes back as it was given.
    for (const std::int32_t wanted : {1, 2, 3, 4, 7, -1}) {
        ASSERT_TRUE(view->setViewModeAndIconSize(wanted, 32));
        view->getViewModeAndIconSize(mode, size);
        EXPECT_EQ(mode, wanted) << "kept as given";
        EXPECT_EQ(size, 32);
    }

    // The order of the list is the order of the columns, so the size may stand before the name.
    ASSERT_TRUE(view->setColumns({FolderView::kColumnSize, FolderView::kColumnName}));
    // The width belongs to the key, not to a position: the name is the second column here, and the
    // 150 shows up in columns[1].
    ASSERT_TRUE(view->setColumnWidth(FolderView::kColumnName, 150));
    std::vector<FolderView::Column> columns;
    ASSERT_TRUE(view->getColumns(columns));
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].key, FolderView::kColumnSize);
    EXPECT_EQ(columns[1].key, FolderView::kColumnName);
    EXPECT_EQ(columns[1].width, 150);
    // Unknown keys are refused with false, and so is the everyday word "name", which is not a key.
    EXPECT_FALSE(view->setColumns({"{00000000-0000-0000-0000-000000000000} 4"}));
    EXPECT_FALSE(view->setColumnWidth("name", 10));
    ASSERT_TRUE(view->setColumns({FolderView::kColumnName, FolderView::kColumnSize, FolderView::kColumnModified}));
    view->getColumns(columns);
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[2].key, FolderView::kColumnModified);

    std::string key;
    std::int32_t direction = 0;
    ASSERT_TRUE(view->setSortColumn(FolderView::kColumnModified, -1));
    ASSERT_TRUE(view->getSortColumn(key, direction));
    EXPECT_EQ(key, FolderView::kColumnModified);
    EXPECT_EQ(direction, -1);
    // An empty key is accepted as sort column and read back as empty.
    ASSERT_TRUE(view->setSortColumn("", 1));
    view->getSortColumn(key, direction);
    EXPECT_EQ(key, "");
    EXPECT_TRUE(FolderView::isColumnKey(FolderView::kColumnSize));
    // Having the form of a GUID and a number does not make a string a column key.
    EXPECT_FALSE(FolderView::isColumnKey("{B725F130-47EF-101A-A5F1-02608C9EEBAC} 4"));
}

TEST_F(FolderViewTest, AnEmptyRectangleHidesTheViewInsideTheMainWindow)
{
    // Declared before the view that gets it as parent, so the view is destroyed first.
    Platform::MainWindow window("Main", 0, 0, 640, 480);
    window.show(false);
    const std::unique_ptr<FolderView> view = FolderView::create(&window);
    ASSERT_TRUE(view->showFolder(folder.path().string()));
    EXPECT_FALSE(view->isShown()) << "made hidden";
    // The test makes no separate call to show the view; giving it a rectangle with an area is
    // enough.
    view->setRect(10, 40, 300, 200);
    EXPECT_TRUE(view->isShown());
    view->setRect(0, 0, 0, 0);
    EXPECT_FALSE(view->isShown());
}

TEST_F(FolderViewTest, TwoFilesDragOutAsAUrlListOfTheirPaths)
{
    // The names hold a blank and non-ASCII letters, which a URL would have to escape; dragPaths()
    // must still give the plain paths.
    const std::string first = folder.write("clip 1.avi", "x").string();
    const std::string second = folder.write("音声.wav", "y").string();
    folder.write("other.txt", "z");
    const std::unique_ptr<FolderView> view = FolderView::create(nullptr);
    ASSERT_TRUE(view->showFolder(folder.path().string()));
    EXPECT_TRUE(view->dragPaths().empty()) << "nothing selected";
    // The third file stays unselected and must not appear. The order of the two paths is left
    // open.
    view->selectNames({"clip 1.avi", "音声.wav"});
    EXPECT_THAT(view->dragPaths(), UnorderedElementsAre(first, second));
}

// The column titles come from Qt's translation catalog of the language
// (qtbase_ja.qm: 名前, サイズ, タイプ, 更新日), the sizes and dates are written
// in its locale; a language without catalog or locale leaves Qt's English.
TEST_F(FolderViewTest, ColumnTitlesAndDatesFollowTheInterfaceLanguage)
{
    const std::string file = folder.write("clip.avi", "x").string();
    // tm_year counts from 1900 and tm_mon from 0, so this is 5 March 2024, 14:07. It is local
    // time, with tm_isdst -1 leaving daylight saving to mktime, so the expected text holds in any
    // time zone.
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 14;
    local.tm_min = 7;
    local.tm_isdst = -1;
    const timespec modified{std::mktime(&local), 0};
    // utimensat takes the access time first and the modification time second; both are set alike.
    const timespec times[2] = {modified, modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    const std::unique_ptr<FolderView> view = FolderView::create(nullptr);
    ASSERT_TRUE(view->showFolder(folder.path().string()));

    // One language and what it must give. catalog is the expected answer of
    // loadToolkitTranslations; an empty size or date means that text is not checked.
    struct Case {
        const char* language;
        bool catalog;
        std::vector<std::string> titles;
        std::string size;
        std::string date;
    };
    const Case cases[] = {
        {"ja", true, {"名前", "サイズ", "タイプ", "更新日"}, "1 バイト", "2024/03/05 14:07"},
        {"ja_JP", true, {"名前", "サイズ", "タイプ", "更新日"}, "1 バイト", "2024/03/05 14:07"},
        {"", false, {"Name", "Size", "Type", "Date Modified"}, "", ""},
        {"English", false, {"Name", "Size", "Type", "Date Modified"}, "", ""},
        {"en_US", true, {"Name", "Size", "Type", "Date Modified"}, "1 bytes", ""},
    };
    // The view is made once, before the loop, so each language has to reach a view that already
    // exists. The cases without a catalog come after the Japanese ones and show that the Japanese
    // titles go away again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(Platform::loadToolkitTranslations(c.language), c.catalog);
        EXPECT_EQ(TestWidgets::treeViewColumnTitles(), c.titles);
        if (!c.size.empty()) {
            // Columns count from 0 in the order of the titles: 1 is the size, 3 the date. The
            // folder holds a single file of one byte, so there is one row.
            EXPECT_THAT(TestWidgets::treeViewRowTexts(1, 60.0), ElementsAre(c.size));
        }
        if (!c.date.empty()) {
            EXPECT_THAT(TestWidgets::treeViewRowTexts(3, 60.0), ElementsAre(c.date));
        }
    }
    // The language was set for the process, not for this view, so it is put back to the empty one
    // for the tests that follow.
    Platform::loadToolkitTranslations("");
}

} // namespace
