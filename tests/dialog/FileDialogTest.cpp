// The open and save file dialogs run for real (the toolkit's own dialog,
// offscreen) through the file dialog's test hook: the pair the path selects,
// the default extension of the pair selected when accepting, Cancel, and
// the panel's four calls.

#include "DialogTestSupport.h"

#include "dialog/SaveFileDialog.h"
#include "platform/FileDialog.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace DialogTest {
namespace {

using Platform::FileDialog;

class FileDialogs : public DialogFixture {
protected:
    // The folder member is already built when this body runs, so its path can be used here.
    FileDialogs() { std::filesystem::create_directories(folder.path() / "a"); }
    // The base fixture clears only the hook of DialogWindow; the file dialog has its own.
    ~FileDialogs() override { FileDialog::setTestHook({}); }
    FileDialogs(const FileDialogs&) = delete;
    FileDialogs& operator=(const FileDialogs&) = delete;

    std::wstring at(const std::string& name) const { return (folder.path() / "a" / name).wstring(); }

    const std::wstring filter = Dialog::makeFilterText({{L"BMP (*.bmp)", L"*.bmp"}, {L"PNG (*.png)", L"*.png"}});
    TestSupport::TempFolder folder;
};

TEST_F(FileDialogs, ThePathSelectsItsPairAndTheSelectedPairGivesTheExtension)
{
    struct Case {
        const char* start;
        bool save;
        bool defaultExtension;
        std::int32_t pick; // the pair the user picks, 0: none
        std::int32_t shown;
        const char* typed;
        const char* chosen;
    };
    // Pairs count from 1. "b.PNG" selects pair 2 despite its capitals, and "b.txt" matches none
    // and falls back to 1. In the third row the path selects 1, the user picks 2, and "d" becomes
    // "d.png". A typed "g.bmp" keeps its extension although pair 2 is selected.
    const Case cases[] = {
        {"b.PNG", true, true, 0, 2, "c", "c.png"},
        {"b.bmp", true, true, 0, 1, "c", "c.bmp"},
        {"b.bmp", true, true, 2, 1, "d", "d.png"},
        {"b.txt", true, true, 0, 1, "e", "e.bmp"},
        {"", true, true, 0, 1, "e", "e.bmp"},
        {"b.png", true, false, 0, 2, "f", "f"},
        {"b.png", true, true, 0, 2, "g.bmp", "g.bmp"},
        {"b.png", false, false, 0, 2, "h", "h.png"}, // the open dialog always adds one
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.typed);
        std::int32_t shown = 0;
        std::wstring name;
        std::wstring title;
        std::vector<std::wstring> filters;
        FileDialog::setTestHook([&](FileDialog& dialog) {
            // The state is read before the pick, so shown is the pair chosen from the path and not
            // the user's.
            shown = dialog.selectedFilter();
            name = dialog.getFileName();
            filters = dialog.filterTexts();
            title = dialog.getTitle();
            if (test.pick != 0)
                dialog.selectFilter(test.pick);
            // The name is typed without a folder, yet the path that comes back is the full one.
            dialog.setFileName(System::toWideString(test.typed));
            dialog.accept();
        });
        std::wstring path = test.start[0] != '\0' ? at(test.start) : std::wstring();
        const bool accepted = test.save
                                  ? Dialog::saveFileDialog(path, filter, L"出力", nullptr, test.defaultExtension, 0)
                                  : Dialog::openFileDialog(path, filter);
        ASSERT_TRUE(accepted);
        EXPECT_EQ(shown, test.shown);
        if (test.start[0] != '\0') {
            EXPECT_EQ(name, System::toWideString(test.start));
        }
        // The pattern is appended to each label, and as these labels already contain it, it
        // appears twice.
        EXPECT_EQ(filters, (std::vector<std::wstring>{L"BMP (*.bmp) (*.bmp)", L"PNG (*.png) (*.png)"}));
        if (test.save) {
            EXPECT_EQ(title, L"出力");
        }
        EXPECT_EQ(path, at(test.chosen));
    }
}

// One hook serves both dialogs. The second pass types a name before rejecting, which shows that
// typed text does not reach the caller's path without accepting.
TEST_F(FileDialogs, CancelLeavesThePathAsItWas)
{
    for (const bool typedFirst : {false, true}) {
        FileDialog::setTestHook([&](FileDialog& dialog) {
            if (typedFirst)
                dialog.setFileName(L"other");
            dialog.reject();
        });
        std::wstring path = at("b.png");
        EXPECT_FALSE(Dialog::saveFileDialog(path, filter, L"", nullptr, true, Dialog::kOverwritePrompt));
        EXPECT_EQ(path, at("b.png"));
        EXPECT_FALSE(Dialog::openFileDialog(path, filter));
        EXPECT_EQ(path, at("b.png"));
    }
}

// A panel that records its calls and what it was handed.
class RecordingPanel : public Dialog::FileDialogTemplate {
public:
    void onInit() override
    {
        calls.push_back("init");
        // Checked inside this call because the handles are valid only while the panel lives.
        handlesSet = panelWindow != nullptr && settingText != nullptr && settingButton != nullptr &&
                     fileDialogWindow != nullptr && okButton != nullptr && !font.family.empty();
        Platform::DialogWindow::setText(settingText, L"Video: RGB24bit");
    }
    // Each call once, at its first coming.
    void onSize() override
    {
        // The number of size calls depends on the toolkit, so only the first is kept and the list
        // can be compared exactly.
        if (std::find(calls.begin(), calls.end(), "size") == calls.end())
            calls.push_back("size");
    }
    void onCommand(std::int32_t controlId) override { calls.push_back("command " + std::to_string(controlId)); }
    void onDestroy() override { calls.push_back("destroy"); }

    std::vector<std::string> calls;
    bool handlesSet = false;
};

// The script reads the text that onInit wrote, so the panel must be set up before the hook runs.
// The click has to arrive as a command with the button's own number.
TEST_F(FileDialogs, ThePanelHearsInitSizeCommandAndDestroyInOrder)
{
    RecordingPanel panel;
    std::wstring panelText;
    FileDialog::setTestHook([&](FileDialog& dialog) {
        panelText = Platform::DialogWindow::getText(dialog.panelControl(FileDialog::kPanelTextId));
        // Asks for a size change while the panel is open, so that onSize has a reason to be
        // called.
        dialog.resize(900, 700);
        Platform::DialogWindow::click(dialog.panelControl(FileDialog::kPanelButtonId));
        dialog.setFileName(L"movie");
        dialog.accept();
    });
    std::wstring path = at("old.png");
    ASSERT_TRUE(Dialog::saveFileDialog(path, filter, L"", &panel, true, Dialog::kOverwritePrompt));
    // "old.png" selects the PNG pair, so the typed "movie" gets that extension.
    EXPECT_EQ(path, at("movie.png"));
    EXPECT_TRUE(panel.handlesSet);
    EXPECT_EQ(panelText, L"Video: RGB24bit");
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"init", "size", "command 1002", "destroy"}));
    // The handles are gone with the panel.
    EXPECT_EQ(panel.panelWindow, nullptr);
}

} // namespace
} // namespace DialogTest
