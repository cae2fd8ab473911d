// The settings dialogs run for real through the test hook over their owning
// services: the common operation settings (custom moves refused and taken),
// the cache sizes (ranges from the installed memory, limits applied, open
// files beyond the new bound closed least recently used first), and the
// language list.

#include "DialogTestSupport.h"

#include "cache/CacheService.h"
#include "dialog/CacheSizeDialog.h"
#include "dialog/DialogItems.h"
#include "dialog/GeneralSettingDialog.h"
#include "dialog/LanguageDialog.h"
#include "edit/EditService.h"
#include "event/EventService.h"
#include "plugin/io/InputService.h"
#include "system/FileName.h"
#include "translate/TranslateService.h"
#include "undo/UndoService.h"
#include "window/ToolTips.h"

#include "edit/ModelTestEffects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace DialogTest {
namespace {

// The dialog's fields in order, as show appended them.
Platform::WidgetHandle fieldControl(const Dialog::DialogTemplate& dialog, std::size_t index)
{
    // The index is the position in the dialog's item list, so adding or reordering fields shifts
    // the numbers used in the tests. An index out of range throws.
    return dialog.items.at(index)->control;
}

// Sets the texts (one per field index), presses OK and returns the tip shown
// when the dialog stayed open, or "ended".
std::wstring submitTexts(DialogWindow& window, const Dialog::DialogTemplate& dialog,
                         const std::vector<std::pair<std::size_t, std::wstring>>& texts)
{
    // Clears the tip of an earlier attempt, so the text returned belongs to this one.
    Window::ToolTips::hide();
    // Fields not listed keep what they hold, including values from a refused attempt. A series of
    // submits therefore builds on itself.
    for (const auto& [index, text] : texts)
        DialogWindow::setText(fieldControl(dialog, index), text);
    window.sendCommand(6);
    return window.isEnded() ? L"ended" : Window::ToolTips::current().text;
}

// The editing services are optional members, so a test can prepare settings before creating them
// or do without them, as the language test does.
class SettingDialogsTest : public DialogFixture {
protected:
    // Creates the services in a fixed order, registry first and edit service last; the destructor
    // takes them down in reverse.
    void openEdit()
    {
        registry.emplace();
        hub.emplace();
        undo.emplace();
        edit.emplace();
    }
    ~SettingDialogsTest() override
    {
        // Resetting an optional that was never filled does nothing, so this also suits tests that
        // do not call openEdit.
        edit.reset();
        undo.reset();
        hub.reset();
        registry.reset();
    }

    std::optional<ModelTest::TestRegistry> registry;
    std::optional<Event::EventService> hub;
    std::optional<Undo::UndoService> undo;
    std::optional<Edit::EditService> edit;
};

TEST_F(SettingDialogsTest, CommonOperationTakesCustomMovesInSecondsOrFramesAndRefusesTheRest)
{
    openEdit();
    // A reference to the live options, so the checks after show() see what OK stored.
    Edit::EditService::Options& options = edit->getOptions();
    Dialog::GeneralSettingDialog dialog(Dialog::GeneralSettingDialog::kTitle);
    std::wstring title;
    std::vector<std::wstring> tips;
    DialogWindow::setTestHook([&](DialogWindow& window) {
        title = window.getTitle();
        // Fields 3 to 6 are the custom moves A to D. An empty text is refused as a missing value,
        // "1.5f" because frames must be whole, and "abc" because it is no number. The third
        // attempt puts a valid "5" in field 3, so only field 6 can cause the refusal.
        tips.push_back(submitTexts(window, dialog, {{3, L""}}));
        tips.push_back(submitTexts(window, dialog, {{3, L"1.5f"}}));
        tips.push_back(submitTexts(window, dialog, {{3, L"5"}, {6, L"abc"}}));
        // Fields 0 to 2 are drop-down lists whose selected index is stored as the option's value.
        DialogWindow::comboSetCurSel(fieldControl(dialog, 0), 0);
        DialogWindow::comboSetCurSel(fieldControl(dialog, 1), 1);
        DialogWindow::comboSetCurSel(fieldControl(dialog, 2), 1);
        // Frames carry an "f" and seconds do not: "10f" and "12f" are frames, "2.5" is seconds and
        // may have a fraction. Zero is accepted as well.
        tips.push_back(submitTexts(window, dialog, {{3, L"10f"}, {4, L"2.5"}, {5, L"0"}, {6, L"12f"}}));
    });
    ASSERT_TRUE(dialog.show());
    EXPECT_EQ(title, L"共通操作の設定");
    EXPECT_EQ(tips, (std::vector<std::wstring>{L"必須項目です", L"値が不正です", L"値が不正です", L"ended"}));
    // The texts are stored as typed, with their unit, and are not converted to a number.
    EXPECT_EQ(options.customMoveFrameA, L"10f");
    EXPECT_EQ(options.customMoveFrameB, L"2.5");
    EXPECT_EQ(options.customMoveFrameC, L"0");
    EXPECT_EQ(options.customMoveFrameD, L"12f");
    EXPECT_EQ(options.moveFrameSelectRangeMode, 0);
    // This option belongs to the shared settings, while the others here belong to the edit
    // service; one OK writes to both.
    EXPECT_EQ(setting->enableEnterSubmit, 1);
    EXPECT_EQ(options.altLeftClickToRightClick, 1);
}

TEST_F(SettingDialogsTest, CancelLeavesTheCommonOperationSettings)
{
    openEdit();
    Dialog::GeneralSettingDialog dialog(Dialog::GeneralSettingDialog::kTitle);
    DialogWindow::setTestHook([&](DialogWindow& window) {
        // Changes one text and one list, so that Cancel is checked for the edit options as well as
        // for the shared settings.
        DialogWindow::setText(fieldControl(dialog, 3), L"99f");
        DialogWindow::comboSetCurSel(fieldControl(dialog, 1), 1);
        window.sendCommand(2);
    });
    EXPECT_FALSE(dialog.show());
    // The value the options start with, as nothing in this test stores another.
    EXPECT_EQ(edit->getOptions().customMoveFrameA, L"5f");
    EXPECT_EQ(setting->enableEnterSubmit, 0);
}

// Seven short WAV files written by Python's wave module.
std::vector<std::wstring> makeWaveFiles(const std::filesystem::path& folder, int count)
{
    std::filesystem::create_directories(folder);
    // Each file holds 800 mono 16-bit samples at 8000 Hz, which is a tenth of a second of sound.
    const std::string script =
        "import wave,sys\n"
        "for i in range(" +
        std::to_string(count) +
        "):\n"
        "    w = wave.open(sys.argv[1] + '/tone%d.wav' % i, 'wb')\n"
        "    w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)\n"
        "    w.writeframes(b'\\x00\\x01' * 800); w.close()\n";
    const std::filesystem::path scriptPath = folder / "make.py";
    // The temporary stream closes at the end of this statement, so the script is completely
    // written before Python starts.
    std::ofstream(scriptPath) << script;
    const std::string command = "/usr/bin/python3 " + scriptPath.string() + " " + folder.string();
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::vector<std::wstring> paths;
    // The names must match the tone%d.wav pattern in the script, counting from 0.
    for (int index = 0; index < count; ++index)
        paths.push_back((folder / ("tone" + std::to_string(index) + ".wav")).wstring());
    return paths;
}

TEST_F(SettingDialogsTest, CacheSizesFollowTheInstalledMemoryAndALowerFileBoundClosesTheOldestFiles)
{
    // The installed memory is the upper limit of the size fields checked against it below. It is
    // set to a fixed value so that the expected ranges do not depend on the machine.
    setting->physicalMemory = 8192;
    openEdit();
    Cache::CacheService caches(nullptr);
    Plugin::InputService input;
    // The variable is expanded in place, giving the folder the files are written to.
    std::wstring folder = L"%AppData%/waves";
    System::FileName::expandVariable(folder);
    const std::vector<std::wstring> paths = makeWaveFiles(std::filesystem::path(folder), 7);
    // Holding the files keeps their objects alive after the cache drops them, so a file opened
    // again cannot get the same address and the pointer comparisons at the end stay meaningful.
    std::vector<std::shared_ptr<Plugin::InputFile>> opened;
    for (const std::wstring& path : paths)
        opened.push_back(input.getInputFile(path, 2));
    ASSERT_EQ(input.getCachedFileCount(), 7u);
    // File 0 used again: now files 1 and 2 are the least recently used.
    ASSERT_EQ(input.getInputFile(paths[0], 2), opened[0]);

    Dialog::CacheSizeDialog dialog(Dialog::CacheSizeDialog::kTitle);
    std::vector<std::wstring> tips;
    std::vector<std::wstring> labels;
    DialogWindow::setTestHook([&](DialogWindow& window) {
        for (const auto& item : dialog.items)
            labels.push_back(item->label);
        // Each attempt corrects the field refused before and breaks a limit in the same or a later
        // one: 8193 and 99 lie just outside 100 to 8192, then 9 is below 10, 65537 above 65536, 4
        // below 5, 201 above 200 and 99 below 100. The accepted 8192, 10, 0, 200 and 30000 show
        // that the limits themselves are allowed.
        tips.push_back(submitTexts(window, dialog, {{0, L"8193"}}));
        tips.push_back(submitTexts(window, dialog, {{0, L"99"}}));
        tips.push_back(submitTexts(window, dialog, {{0, L"8192"}, {1, L"9"}}));
        tips.push_back(submitTexts(window, dialog, {{1, L"10"}, {4, L"65537"}}));
        tips.push_back(submitTexts(window, dialog, {{4, L"0"}, {5, L"4"}}));
        tips.push_back(submitTexts(window, dialog, {{5, L"201"}}));
        tips.push_back(submitTexts(window, dialog, {{5, L"200"}, {6, L"99"}}));
        // Sets only four fields; the other three go in with the values left from the earlier
        // attempts.
        tips.push_back(submitTexts(window, dialog, {{2, L"20"}, {3, L"30"}, {5, L"5"}, {6, L"30000"}}));
    });
    ASSERT_TRUE(dialog.show());
    EXPECT_EQ(labels, (std::vector<std::wstring>{L"画像キャッシュサイズ [MB]", L"音声キャッシュサイズ [MB]",
                                                 L"音声波形キャッシュサイズ [MB]", L"モデルデータキャッシュサイズ [MB]",
                                                 L"VRAMデータキャッシュサイズ [MB]", L"ファイルハンドルキャッシュ数",
                                                 L"プレビュー再生のバッファリング時間 [ms]"}));
    EXPECT_EQ(tips, (std::vector<std::wstring>{L"値が不正です (100 - 8192)", L"値が不正です (100 - 8192)",
                                               L"値が不正です (10 - 8192)", L"値が不正です (0 - 65536)",
                                               L"値が不正です (5 - 200)", L"値が不正です (5 - 200)",
                                               L"値が不正です (100 - 30000)", L"ended"}));
    // 8192, 10 and 0 were typed in attempts that were refused because of another field, and are
    // stored by the final OK.
    EXPECT_EQ(caches.getImageCache().getCacheSize(), 8192);
    EXPECT_EQ(caches.getAudioCache().getCacheSize(), 10);
    EXPECT_EQ(caches.getWaveformCache().getCacheSize(), 20);
    EXPECT_EQ(caches.getModelCache().getCacheSize(), 30);
    EXPECT_EQ(caches.getVramCache().getCacheSize(), 0);
    EXPECT_EQ(input.getFileHandleMax(), 5);
    // Closed at once, the least recently used first.
    EXPECT_EQ(input.getCachedFileCount(), 5u);
    // From oldest to newest use the files stood at 1, 2, 3, 4, 5, 6, 0, so a bound of 5 drops 1
    // and 2. A file still cached comes back as the same object.
    for (std::size_t index : {0u, 3u, 4u, 5u, 6u})
        EXPECT_EQ(input.getInputFile(paths[index], 2), opened[index]) << index;
    // Checked last, because opening file 1 again adds an entry to a full cache and could push out
    // one of the five.
    EXPECT_NE(input.getInputFile(paths[1], 2), opened[1]);
}

TEST_F(SettingDialogsTest, TheLanguageListSelectsTheCurrentOneAndDefaultStoresAnEmptyName)
{
    std::wstring languageFolder = L"%Language%";
    System::FileName::expandVariable(languageFolder);
    std::filesystem::create_directories(languageFolder);
    // The list is filled from this folder, and the file's name without its extension becomes the
    // entry.
    std::ofstream(std::filesystem::path(languageFolder) / "English.vol2") << "[Menu]\n";
    Translate::TranslateService translate([] { return std::string("ja-JP"); });
    int updates = 0;
    Translate::TranslateService::LanguageUpdateHooks hooks;
    // Counts from here on, so the total covers both the setLanguage call below and the dialog's
    // OK: together they rebuild the menus once.
    hooks.rebuildMainMenus = [&updates] { ++updates; };
    translate.setLanguageUpdateHooks(hooks);
    translate.setLanguage(L"English");

    Dialog::LanguageDialog dialog(Dialog::LanguageDialog::kTitle);
    std::vector<std::wstring> entries;
    std::wstring selected;
    bool hasOk = false;
    DialogWindow::setTestHook([&](DialogWindow& window) {
        const Platform::WidgetHandle list = fieldControl(dialog, 0);
        for (std::int32_t index = 0; index < DialogWindow::comboCount(list); ++index)
            entries.push_back(DialogWindow::comboItemText(list, index));
        // Read before the selection is changed below, so it is the entry the dialog chose when it
        // opened.
        selected = DialogWindow::comboItemText(list, DialogWindow::comboGetCurSel(list));
        hasOk = window.findControl(6) != nullptr;
        // Entry 0 is "Default", which is stored as an empty name and not as its visible text.
        DialogWindow::comboSetCurSel(list, 0);
        window.sendCommand(6);
    });
    ASSERT_TRUE(dialog.show());
    EXPECT_EQ(entries, (std::vector<std::wstring>{L"Default", L"English"}));
    EXPECT_EQ(selected, L"English");
    EXPECT_TRUE(hasOk);
    EXPECT_EQ(dialog.okButtonMode, Dialog::DialogTemplate::kOkButtonAlways);
    EXPECT_EQ(translate.getLanguage(), L"");
    EXPECT_EQ(updates, 1);
}

} // namespace
} // namespace DialogTest
