// The File menu as built: its entries, keys and separators, the export list
// from the output service, the recent and backup lists; the open road with
// its discard question and the open dialog's seam; a recent entry whose
// file is gone.
#include "menu/FileMenu.h"

#include "edit/Project.h"
#include "platform/MessageBox.h"
#include "plugin/io/OutputFile.h"
#include "plugin/io/OutputPlugin.h"
#include "plugin/io/OutputService.h"
#include "system/StringHelper.h"

#include "event/MainLoopSupport.h"
#include "menu/MainMenusFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace MenuTest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Both opening and closing ask this text. It is wide here, while boxes holds UTF-8, hence the
// conversion at each comparison.
constexpr const wchar_t* kDiscardQuestion = L"現在の編集データは破棄されますがよろしいですか？";

// A writer that notes each time its save dialog would show and cancels.
class RecordingWriter final : public Plugin::OutputPlugin {
public:
    RecordingWriter(std::wstring name, std::vector<std::wstring>& asked)
        : OutputPlugin(std::move(name), {{L"All (*.*)", L"*.*"}}, 0), asked_(asked)
    {
    }
    std::shared_ptr<Plugin::OutputFile> createFile() override
    {
        // The name is noted before the null return, which stands for a cancelled dialog.
        asked_.push_back(getName());
        return nullptr;
    }
    // Notes nothing, so the list counts only the calls that would show a dialog.
    std::shared_ptr<Plugin::OutputFile> createFileForPath(const std::wstring&) override { return nullptr; }

private:
    // Held by reference: the vector must outlive the writer, so the test declares it before the
    // service that owns a share of the writer.
    std::vector<std::wstring>& asked_;
};

// Replaces the message box and the open dialog with lambdas that record each call and reply from
// members. A test sets answer and choice before it runs a command, and reads boxes and dialogs
// afterwards.
class FileMenuTest : public MainMenusFixture {
protected:
    FileMenuTest()
    {
        Platform::MessageBox::setSink([this](const Platform::MessageBox::Request& request) {
            boxes.push_back(request.text);
            return answer;
        });
        Menu::FileMenu::setOpenFileDialog(
            [this](const std::wstring& initial, const std::wstring& filter, std::wstring& chosen) {
                dialogs.emplace_back(initial, filter);
                chosen = choice;
                // An empty choice counts as a cancelled dialog.
                return !choice.empty();
            });
    }
    ~FileMenuTest() override
    {
        // The lambdas capture this. The destructor body runs before the members are destroyed, so
        // no callback can reach a dead boxes or choice.
        Menu::FileMenu::setOpenFileDialog({});
        Platform::MessageBox::setSink({});
    }

    // A project file whose scene 0 is width wide.
    std::wstring writeProject(const std::string& name, std::int32_t width)
    {
        const std::filesystem::path file = environment.root.path() / name;
        Edit::Project project;
        // The width is the mark by which a test recognises the loaded file, such as 640 against
        // 800, so files within one test need different widths.
        project.getOrCreateScene(0)->setFrameSize(width, 360);
        project.saveIniFile(file.wstring());
        return file.wstring();
    }
    // The entries of the top-level submenu with the text.
    std::vector<std::wstring> submenuTexts(const std::wstring& text)
    {
        // Stands for the user opening the menu. The history lists are refilled at this point, so
        // paths added since the last call show up only after it.
        window->initMenuPopup();
        std::vector<std::wstring> texts;
        for (const ItemInfo& item : window->getTopMenu(Index::FileMenu).getItems())
            if (item.subMenu != nullptr && item.text == text)
                for (const ItemInfo& entry : Platform::NativeMenu::items(item.subMenu))
                    texts.push_back(entry.text);
        return texts;
    }
    // Does not refresh the menu itself, so call submenuTexts first. 0 means that the submenu was
    // not found or has no entries.
    std::uint32_t firstIdOf(const std::wstring& text)
    {
        for (const ItemInfo& item : window->getTopMenu(Index::FileMenu).getItems())
            if (item.subMenu != nullptr && item.text == text) {
                const auto entries = Platform::NativeMenu::items(item.subMenu);
                return entries.empty() ? 0 : entries.front().id;
            }
        return 0;
    }

    std::vector<std::string> boxes;
    // Questions are accepted unless a test says otherwise.
    int answer = Platform::MessageBox::kAnswerOk;
    // One pair for each dialog shown: the initial path, then the filter with its embedded nulls.
    std::vector<std::pair<std::wstring, std::wstring>> dialogs;
    std::wstring choice;
};

TEST_F(FileMenuTest, EntriesKeysSeparatorsAndTheExportListInTheServicesOrder)
{
    std::vector<std::wstring> asked;
    Plugin::OutputService output;
    // Registered before open(), so the writer is already in the service when the menu is built.
    output.registerWriter(std::make_shared<RecordingWriter>(L"テスト出力", asked));
    open();

    std::vector<std::wstring> texts;
    // In a Win32 menu text the tab parts the label from the key shown at the right, so the keys
    // are checked along with the labels.
    for (const ItemInfo& item : window->getTopMenu(Index::FileMenu).getItems())
        texts.push_back(item.separator ? L"-" : item.text);
    EXPECT_THAT(texts, ElementsAre(L"プロジェクトを新規作成\tCtrl+N", L"プロジェクトを開く\tCtrl+O",
                                   L"最近使ったプロジェクト", L"バックアップしたプロジェクト", L"-",
                                   L"プロジェクトを保存\tCtrl+S", L"プロジェクトを別名で保存\tCtrl+Shift+S", L"-",
                                   L"ファイル出力", L"-", L"プロジェクトを保存して終了", L"終了"));

    // Every writer is listed once, in the service's order, and is a command
    // without a key; the history lists hold no commands.
    std::vector<std::wstring> names;
    for (const auto& plugin : output.getPlugins())
        names.push_back(plugin->getName());
    // Four built-in writers and the one from this test; with fewer than four, begin() + 4 would
    // run past the end.
    ASSERT_GE(names.size(), 5u);
    EXPECT_THAT(std::vector<std::wstring>(names.begin(), names.begin() + 4),
                ElementsAre(L"AVIファイル出力", L"PNGファイル出力", L"JPEGファイル出力", L"連番ファイル出力"));
    EXPECT_THAT(submenuTexts(L"ファイル出力"), ElementsAreArray(names));
    std::vector<std::pair<std::wstring, std::uint32_t>> commands;
    for (const Window::Shortcut::Command& entry : shortcut->getCommands())
        if (entry.name.rfind(L"ファイル:", 0) == 0)
            commands.emplace_back(entry.name, entry.code);
    // The low byte is the key's letter, 0x4E being N. Ctrl adds 0x4000 and Shift 0x2000, so
    // Ctrl+Shift+S is 0x4000 + 0x2000 + 0x53 = 0x6053. A code of 0 means no key.
    std::vector<std::pair<std::wstring, std::uint32_t>> expected = {
        {L"ファイル:プロジェクトを新規作成", 0x404E},
        {L"ファイル:プロジェクトを開く", 0x404F},
        {L"ファイル:プロジェクトを保存", 0x4053},
        {L"ファイル:プロジェクトを別名で保存", 0x6053},
    };
    // The writers stand between save-as and the exit entries because the command list follows the
    // order of the menu.
    for (const std::wstring& name : names)
        expected.emplace_back(L"ファイル:" + name, 0);
    expected.emplace_back(L"ファイル:プロジェクトを保存して終了", 0);
    expected.emplace_back(L"ファイル:終了", 0);
    EXPECT_THAT(commands, ElementsAreArray(expected));

    // Entry i runs writer i.
    ASSERT_TRUE(run(L"ファイル:テスト出力"));
    EXPECT_THAT(asked, ElementsAre(L"テスト出力"));
}

TEST_F(FileMenuTest, HistoryListsAreNumberedAndEmptyWithoutHistory)
{
    open();
    EXPECT_THAT(submenuTexts(L"最近使ったプロジェクト"), IsEmpty());
    EXPECT_THAT(submenuTexts(L"バックアップしたプロジェクト"), IsEmpty());

    edit->getProjectHistory().addFile(L"/work/a.vop2");
    edit->getProjectHistory().addFile(L"/work/b.vop2");
    edit->getBackupHistory().addFile(L"/backup/c.vop2");
    // The newest path comes first: b was added after a, so it takes number 1.
    EXPECT_THAT(submenuTexts(L"最近使ったプロジェクト"), ElementsAre(L"&1 /work/b.vop2", L"&2 /work/a.vop2"));
    EXPECT_THAT(submenuTexts(L"バックアップしたプロジェクト"), ElementsAre(L"&1 /backup/c.vop2"));

    // 120 paths show the first 100.
    for (int index = 0; index < 120; ++index)
        edit->getProjectHistory().addFile(L"/work/p" + std::to_wstring(index) + L".vop2");
    const std::vector<std::wstring> texts = submenuTexts(L"最近使ったプロジェクト");
    ASSERT_EQ(texts.size(), 100u);
    EXPECT_EQ(texts.front(), L"&1 /work/p119.vop2");
    EXPECT_EQ(texts.back(), L"&100 /work/p20.vop2");
}

TEST_F(FileMenuTest, OpenAsksOnceShowsTheDialogWithTheProjectFilterAndLoads)
{
    open();
    const std::wstring first = writeProject("first.vop2", 640);
    const std::wstring second = writeProject("second.vop2", 800);
    ASSERT_TRUE(edit->loadProject(first, false, true));
    createObject(0, 0, 9); // unsaved work

    // Refused: no dialog.
    answer = Platform::MessageBox::kAnswerCancel;
    // Ctrl+O takes the keyboard road, while the later steps run the command by name. The key
    // counts as handled even though the question is refused.
    ASSERT_TRUE(press(0x4F, true));
    EXPECT_THAT(dialogs, IsEmpty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], System::toUtf8String(kDiscardQuestion));
    EXPECT_EQ(scene().getFrameWidth(), 640);

    // Accepted: the dialog from the project's path with the project filter,
    // then the file loads without a second question.
    answer = Platform::MessageBox::kAnswerOk;
    choice = second;
    ASSERT_TRUE(run(L"ファイル:プロジェクトを開く"));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].first, first);
    // The filter's label ends at its first null; the pattern after it is not compared.
    EXPECT_EQ(dialogs[0].second.substr(0, dialogs[0].second.find(L'\0')), L"ProjectFile (*.vop2)");
    // One question from the refused attempt and one from this one; a load that asked again would
    // make it three.
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(scene().getFrameWidth(), 800);
    EXPECT_EQ(edit->getProject().path, second);

    // A cancelled dialog changes nothing.
    createObject(0, 0, 9);
    // The answer is still OK, so the command gets as far as the dialog, and the empty choice
    // cancels it there.
    choice.clear();
    ASSERT_TRUE(run(L"ファイル:プロジェクトを開く"));
    EXPECT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(edit->getProject().path, second);
}

TEST_F(FileMenuTest, RecentEntryLoadsItsPathAndAGoneFileKeepsTheProject)
{
    open();
    const std::wstring kept = writeProject("kept.vop2", 640);
    const std::wstring gone = writeProject("gone.vop2", 800);
    const std::wstring other = writeProject("other.vop2", 1024);
    edit->getProjectHistory().addFile(other);
    edit->getProjectHistory().addFile(gone);
    ASSERT_TRUE(edit->loadProject(kept, false, true));
    // Removed only after it entered the history, so the list still offers a path that no longer
    // exists.
    std::filesystem::remove(std::filesystem::path(gone));
    // The list reads the history when a menu opens.
    const std::vector<std::wstring> texts = submenuTexts(L"最近使ったプロジェクト");
    // Finds the entry by its full text, number included, since loading a project may also change
    // the history. 1000 means not found; the checks below stop the test before it could be added
    // to an id.
    const auto at = [&texts](const std::wstring& path) {
        for (std::size_t index = 0; index < texts.size(); ++index)
            if (texts[index] == L"&" + std::to_wstring(index + 1) + L" " + path)
                return static_cast<std::uint32_t>(index);
        return 1000u;
    };
    // Read after submenuTexts has refilled the list. Ids run on from the first entry, so entry i
    // is firstId + i.
    const std::uint32_t firstId = firstIdOf(L"最近使ったプロジェクト");
    ASSERT_NE(firstId, 0u);
    ASSERT_LT(at(gone), 100u);
    ASSERT_LT(at(other), 100u);

    boxes.clear();
    // The command still reports true for the missing file; the failure shows only in the message
    // box, and the loaded project stays.
    ASSERT_TRUE(window->runCommand(firstId + at(gone)));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "指定のファイルが存在しません\n\n" + System::toUtf8String(gone));
    EXPECT_EQ(edit->getProject().path, kept);
    EXPECT_EQ(scene().getFrameWidth(), 640);

    ASSERT_TRUE(window->runCommand(firstId + at(other)));
    EXPECT_EQ(edit->getProject().path, other);
    EXPECT_EQ(scene().getFrameWidth(), 1024);
}

TEST_F(FileMenuTest, ExitEntriesPostTheCloseRequestWhoseQuestionKeepsUnsavedWork)
{
    open();
    // Unsaved work is what makes the close request ask.
    createObject(0, 0, 9);
    answer = Platform::MessageBox::kAnswerCancel;
    // Runs the event loop until boxes holds count entries or 20 seconds pass. The count is a total
    // since the start of the test, not the number of new questions.
    const auto asked = [this](std::size_t count) {
        return MainLoopTest::processEventsUntil([this, count] { return boxes.size() >= count; },
                                                std::chrono::seconds(20));
    };

    ASSERT_TRUE(run(L"ファイル:終了"));
    // The close request is posted, so no question can appear until the event loop runs in the next
    // step.
    EXPECT_THAT(boxes, IsEmpty()) << "the command returns before the window closes";
    ASSERT_TRUE(asked(1));
    EXPECT_EQ(boxes[0], System::toUtf8String(kDiscardQuestion));

    // Save and exit: the save dialog first (cancelled here), then the same
    // request, which asks again as the work is still unsaved.
    int saveDialogs = 0;
    // The comma expression counts the call and then returns false, which stands for a cancelled
    // save dialog.
    edit->setSaveFileDialog([&saveDialogs](const std::wstring&, std::wstring&) { return ++saveDialogs, false; });
    ASSERT_TRUE(run(L"ファイル:プロジェクトを保存して終了"));
    // Checked before events are processed: the save dialog comes up inside the command, unlike the
    // question.
    EXPECT_EQ(saveDialogs, 1);
    // Waits for the second box in total, the first being the question from the plain exit entry.
    ASSERT_TRUE(asked(2));
    EXPECT_EQ(boxes[1], System::toUtf8String(kDiscardQuestion));
}

} // namespace
} // namespace MenuTest
