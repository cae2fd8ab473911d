// The input plug-in dialog run for real through the test hook over an input
// service with its built-in readers and one reader from a plug-in table
// that has a settings function: typed extensions filtered and lower-cased,
// an emptied cell back to the reader's own list, moving a reader to the top
// giving it the first claim on a shared extension, the settings entry
// greyed for built-in readers, and the caches, open files and waveform
// loader handled on OK.

#include "DialogTestSupport.h"
#include "ListViewDriver.h"

#include "cache/CacheService.h"
#include "dialog/InputPluginDialog.h"
#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "event/EventService.h"
#include "plugin/io/InputPlugin.h"
#include "plugin/io/InputService.h"
#include "plugin/io/PluginTables.h"
#include "undo/UndoService.h"

#include "edit/ModelTestEffects.h"
#include "support/MenuChooser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DialogTest {
namespace {

using Dialog::InputPluginDialog;

// These two are file-level variables because the plug-in table holds plain function pointers,
// which cannot carry captured state. The fixture sets the count back to zero for each test.
int settingCalls = 0;
void* settingOwner = nullptr;

INPUT_HANDLE openNothing(const char16_t*)
{
    // Opening gives a null handle for every path, and infoNothing reports failure as well. The
    // reader can therefore claim extensions and take part in the ordering, but it never delivers
    // media.
    return nullptr;
}
bool closeNothing(INPUT_HANDLE)
{
    return true;
}
bool infoNothing(INPUT_HANDLE, INPUT_INFO*)
{
    return false;
}
bool countSetting(void* window, void*)
{
    // Counting the calls and keeping the window passed in lets a test check both how often the
    // settings function ran and which owner it was given.
    ++settingCalls;
    settingOwner = window;
    return true;
}

// A reader claiming ".wav" and ".snd" as audio, with a settings function.
const INPUT_PLUGIN_TABLE kSoundTable = {INPUT_PLUGIN_FLAG_AUDIO,
                                        u"TestSound",
                                        u"SoundFile (*.wav;*.SND)\0*.wav;*.SND\0",
                                        u"test sound reader",
                                        openNothing,
                                        closeNothing,
                                        infoNothing,
                                        nullptr,
                                        nullptr,
                                        countSetting,
                                        nullptr,
                                        nullptr};

class InputPluginDialogTest : public DialogFixture {
protected:
    // Each service is built by its own emplace so that the order is explicit. The sound table is
    // registered before updateExtTypeList() runs, so that the rebuilt extension tables can take
    // its claims in.
    InputPluginDialogTest()
    {
        registry.emplace();
        hub.emplace();
        undo.emplace();
        edit.emplace();
        caches.emplace(nullptr);
        input.emplace();
        input->registerPlugin(&kSoundTable);
        input->updateExtTypeList();
        settingCalls = 0;
    }
    ~InputPluginDialogTest() override
    {
        // The services go in the reverse order of their construction, so each one is released
        // while those set up before it still stand. The application is the first member and so is
        // destroyed after all of them.
        input.reset();
        caches.reset();
        edit.reset();
        undo.reset();
        hub.reset();
        registry.reset();
    }

    Plugin::InputPlugin& reader(const std::wstring& name) const
    {
        // The reference points into the service's own list and is good only while input holds that
        // reader. An unknown name throws, which fails the test instead of handing back an invalid
        // reference.
        for (const auto& entry : input->getReaders())
            if (entry->getName() == name)
                return *entry;
        throw std::runtime_error("no reader");
    }
    std::int32_t lineOf(const InputPluginDialog& dialog, const std::wstring& name) const
    {
        // Searches the first column in the order displayed, so the result changes when rows move.
        // An unknown name gives the number of lines, one past the last valid line.
        const std::vector<std::wstring> names = lineTexts(*dialog.list);
        return static_cast<std::int32_t>(std::find(names.begin(), names.end(), name) - names.begin());
    }

    TestSupport::MenuApplication application;
    std::optional<ModelTest::TestRegistry> registry;
    std::optional<Event::EventService> hub;
    std::optional<Undo::UndoService> undo;
    std::optional<Edit::EditService> edit;
    std::optional<Cache::CacheService> caches;
    std::optional<Plugin::InputService> input;
};

TEST_F(InputPluginDialogTest, TypedExtensionsAreFilteredAndAnEmptiedCellTakesTheReadersOwnList)
{
    // The filter drops dots, semicolons and blanks but keeps the case. The lower-casing shows only
    // in the committed cell, where the same input reads mp4mov: with its separators gone it has
    // become one extension.
    ASSERT_EQ(InputPluginDialog::filterExtensionText(L".MP4; .MOV"), L"MP4MOV");
    InputPluginDialog dialog;
    std::vector<std::wstring> cells;
    std::wstring title;
    DialogWindow::Size client;
    DialogWindow::Rect listRect;
    DialogWindow::setTestHook([&](DialogWindow& window) {
        title = window.getTitle();
        client = window.getClientSize();
        listRect = DialogWindow::controlRect(dialog.list->control);
        const std::int32_t line = lineOf(dialog, L"TestSound");
        // The column owns the editor; this is only a pointer to it for use while the dialog is
        // open.
        Dialog::DialogItem* editor = dialog.list->columns[1].editor.get();
        clickCell(*dialog.list, line, 1);
        DialogWindow::setText(editor->control, L".MP4; .MOV");
        // Enter's release commits the cell.
        window.sendKey(editor->control, 0x0D, L"\r");
        cells.push_back(DialogWindow::listText(dialog.list->control, line, 1));
        // An editingLine of -1 means that no cell is being edited.
        cells.push_back(dialog.list->editingLine == -1 ? L"closed" : L"open");
        clickCell(*dialog.list, line, 1);
        DialogWindow::setText(editor->control, L"");
        // A click on another cell commits the edit too. The emptied cell then shows the extensions
        // from the reader's own table, *.wav;*.SND, as wav,snd.
        clickCell(*dialog.list, 0, 0);
        cells.push_back(DialogWindow::listText(dialog.list->control, line, 1));
        DialogWindow::setText(editor->control, L"");
        clickCell(*dialog.list, line, 1);
        // The comma separates two extensions, while the semicolon and é are dropped, which leaves
        // snd and _x-1. The editor is still open when command 6 arrives, so accepting the dialog
        // has to commit the cell first.
        DialogWindow::setText(editor->control, L"Snd,_x-1;é");
        window.sendCommand(6);
    });
    ASSERT_TRUE(dialog.show());
    EXPECT_EQ(title, L"入力プラグインの設定");
    EXPECT_GE(client.width, 700);
    EXPECT_EQ(listRect.bottom - listRect.top, 400);
    EXPECT_EQ(dialog.list->columns[0].width, 300);
    EXPECT_EQ(dialog.list->columns[1].width, 400);
    EXPECT_EQ(std::wstring(dialog.list->columns[0].header), L"プラグイン(優先順位)");
    EXPECT_TRUE(dialog.list->dragEnabled);
    EXPECT_EQ(cells, (std::vector<std::wstring>{L"mp4mov", L"closed", L"wav,snd"}));
    EXPECT_EQ(reader(L"TestSound").getExtensionText(), (std::vector<std::wstring>{L"snd", L"_x-1"}));
}

TEST_F(InputPluginDialogTest, TheReaderMovedToTheTopTakesPriorityAndOkDropsTheMediaState)
{
    // Taken before the dialog opens, so that accepting it can be shown to raise the generation by
    // exactly one.
    const std::uint32_t generation = input->getGeneration();
    // Another reader must hold the first claim on wav to begin with, or moving TestSound to the
    // top would prove nothing.
    ASSERT_NE(input->getAudioMap().at(L"wav").front()->getName(), L"TestSound");
    TestSupport::MenuChooser chooser(
        [&](Platform::MenuHandle menu) { return TestSupport::findMenuId(menu, L"先頭に移動"); });
    InputPluginDialog dialog;
    DialogWindow::setTestHook([&](DialogWindow& window) {
        // The right click opens the context menu of the TestSound line, and the chooser set up
        // above answers it with the entry that moves the line to the top.
        clickCell(*dialog.list, lineOf(dialog, L"TestSound"), 0, true);
        window.sendCommand(6);
    });
    ASSERT_TRUE(dialog.show());
    EXPECT_FALSE(Edit::UpdateSection::isOpen());
    EXPECT_EQ(reader(L"TestSound").getPriority(), 0);
    // After OK the priorities must equal the positions in getReaders(), counting 0, 1, 2 and so on
    // without gaps or repeats.
    std::int32_t priority = 0;
    for (const auto& entry : input->getReaders())
        EXPECT_EQ(entry->getPriority(), priority++) << System::toUtf8String(entry->getName());
    // The rebuilt table: the moved reader claims ".wav" first.
    EXPECT_EQ(input->getAudioMap().at(L"wav").front()->getName(), L"TestSound");
    EXPECT_EQ(input->getGeneration(), generation + 1);
    // Accepting the dialog must leave the waveform cache working, neither paused nor stopped.
    EXPECT_FALSE(caches->getWaveformCache().isPaused());
    EXPECT_FALSE(caches->getWaveformCache().isStopped());
}

TEST_F(InputPluginDialogTest, TheSettingsEntryIsGreyedForABuiltInReaderAndCallsThePluginsFunction)
{
    std::vector<bool> enabled;
    // The chooser notes whether the entry is enabled and then picks it in either case. A greyed
    // entry is thus chosen as well, and the single call counted below shows that this choice did
    // not reach the plug-in.
    TestSupport::MenuChooser chooser([&](Platform::MenuHandle menu) {
        enabled.push_back(TestSupport::findMenuItem(menu, L"プラグインの設定").enabled);
        return TestSupport::findMenuId(menu, L"プラグインの設定");
    });
    InputPluginDialog dialog;
    Platform::WidgetHandle listControl = nullptr;
    DialogWindow::setTestHook([&](DialogWindow& window) {
        // Kept for comparison with the owner passed to the plug-in. After the dialog has closed
        // only the pointer value is compared; nothing is read through it.
        listControl = dialog.list->control;
        clickCell(*dialog.list, 0, 0, true); // a built-in reader
        clickCell(*dialog.list, lineOf(dialog, L"TestSound"), 0, true);
        // Cancelling does not undo the settings call, since the plug-in's function runs as soon as
        // its menu entry is chosen.
        window.sendCommand(2);
    });
    EXPECT_FALSE(dialog.show());
    EXPECT_EQ(enabled, (std::vector<bool>{false, true}));
    EXPECT_EQ(settingCalls, 1);
    EXPECT_EQ(settingOwner, listControl);
    // Cancel: priorities stay as the service numbered them.
    EXPECT_NE(reader(L"TestSound").getPriority(), 0);
}

} // namespace
} // namespace DialogTest
