// The text editor pane: which object's text it binds, the tag menu and the
// argument pickers of Ctrl+Space, the undo keys limited to the bound text,
// and dropped text files.

#include "component/EffectTextSettingComponent.h"
#include "edit/Object.h"
#include "effect/EffectItemText.h"
#include "effect/PresetColorDefine.h"
#include "effect/object/TextInput.h"
#include "effect/registry/EffectService.h"
#include "platform/KeyState.h"
#include "platform/MainDispatcher.h"
#include "platform/MessageBox.h"
#include "window/DropTarget.h"
#include "window/PopupMenu.h"
#include "window/Shortcut.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"

#include "component/ListPaneFixture.h"
#include "support/LogCapture.h"
#include "support/MenuChooser.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace EffectTextSettingTest {
namespace {

// Ignores text, position and visibility, and reports a fixed 100 by 20 window on a 10000 by 10000
// screen. The drop test reads the tip's text from ToolTips::current() instead.
class RecordingTipWindow final : public Platform::ToolTipWindow {
public:
    void setText(const std::wstring&) override {}
    void moveTo(std::int32_t, std::int32_t) override {}
    void setShown(bool) override {}
    Rect windowRect() const override { return Rect{0, 0, 100, 20}; }
    Rect virtualScreen() const override { return Rect{0, 0, 10000, 10000}; }
};

// Fixture with a text object and a video object. Focusing the first binds the editor to its item,
// and focusing the second takes that binding away.
class TextEditor : public ListPaneFixture::ListPaneFixture {
protected:
    TextEditor()
    {
        pane = std::make_unique<Component::EffectTextSettingComponent>();
        // The flag is read when the scope reports its refresh, not when the scope is built. A test
        // can therefore set it late inside its block and look at the editor once the block has
        // closed.
        host.onRefreshSettingWindow = [this](const Edit::UpdateSection& scope) {
            if (scope.updateTextSetting)
                pane->refreshText();
        };
        bind(*pane, pane->paneArea);
        layout(*pane, 400, 300);
        // A hidden pane binds nothing on a focus change, so the pane has to be visible before a
        // test moves the focus.
        pane->setVisible(true);
        // The option is kept in the main ini, shared by the tests of this run.
        pane->showWindowFocusTextObject = 0;
        text = place(Effect::TextInput::kName, 0, 0, 99);
        video = place(ModelTest::kVideoInput, 1, 0, 99);
        // Both command bodies are empty. When the undo test sees the text change, the change comes
        // from the editor's processKey and not from these handlers.
        keys.registerCommand(
            L"元に戻す", 0x405A, [] {}, nullptr, 0);
        keys.registerCommand(
            L"やり直す", 0x605A, [] {}, nullptr, 0);
    }
    ~TextEditor() override
    {
        // The callback captures this and dereferences pane, so it is removed before pane is reset.
        // In the other order a late refresh would go through a null pointer.
        host.onRefreshSettingWindow = nullptr;
        pane.reset();
    }

    // Returns a reference to the live item, so tests can change the stored text behind the
    // editor's back. The reference cast throws if the first effect is not a TextInput.
    Effect::EffectItemText& textItem() { return dynamic_cast<Effect::TextInput&>(*text->effects.at(0)).text; }
    Component::EffectTextSettingControl& editor() { return pane->editor; }
    // Binds the editor to the text object holding content.
    void bindText(const std::wstring& content)
    {
        // The text goes in before the focus because the focus change is what loads it into the
        // editor. Written afterwards, it would need a text refresh to show up.
        textItem().text = content;
        edit.setFocusObject(text);
        ASSERT_TRUE(editor().isBound());
    }
    std::wstring selected()
    {
        // The selection is half open and selectStart must not exceed selectEnd. With
        // "<#ffffff>abc<#>" and a selection of 2 to 8, the result is the six characters "ffffff".
        const auto& e = editor();
        return e.text.substr(static_cast<std::size_t>(e.selectStart),
                             static_cast<std::size_t>(e.selectEnd - e.selectStart));
    }
    // Counts undo groups, not single changes. Tests compare the count before and after an action,
    // so the absolute number does not matter.
    std::size_t undoSteps() { return scene().undoHistory.groups.size(); }

    Window::Shortcut keys;
    std::unique_ptr<Component::EffectTextSettingComponent> pane;
    std::shared_ptr<Edit::Object> text;
    std::shared_ptr<Edit::Object> video;
};

TEST_F(TextEditor, FocusBindsTheFirstTextItemOfATextObjectAndAnotherInputUnbinds)
{
    textItem().text = L"こんにちは";
    edit.setFocusObject(text);
    // Compares addresses: the editor must hold the object's own item, not an equal copy.
    EXPECT_EQ(editor().item, &textItem());
    EXPECT_EQ(editor().text, L"こんにちは");
    EXPECT_TRUE(editor().enabled);
    EXPECT_EQ(editor().caret, 0);
    EXPECT_EQ(pane->header.titleColour, Window::StyleBrushList::Text);

    edit.setFocusObject(video);
    EXPECT_FALSE(editor().isBound());
    EXPECT_FALSE(editor().enabled);
    EXPECT_TRUE(editor().text.empty());
    EXPECT_EQ(pane->header.titleColour, Window::StyleBrushList::TextDisable);
}

TEST_F(TextEditor, AHiddenPaneBindsNothingUnlessTheOptionShowsIt)
{
    pane->setVisible(false);
    edit.setFocusObject(text);
    EXPECT_FALSE(editor().isBound());
    EXPECT_TRUE(pane->isHidden());

    // The focus leaves the text object first, so that focusing it again is a real change and the
    // option gets its chance to show the pane.
    edit.setFocusObject(video);
    pane->showWindowFocusTextObject = 1;
    edit.setFocusObject(text);
    EXPECT_FALSE(pane->isHidden());
    EXPECT_EQ(editor().item, &textItem());
    // Hiding unbinds.
    pane->setVisible(false);
    EXPECT_FALSE(editor().isBound());
}

TEST_F(TextEditor, TheOptionsMenuTogglesShowingThePaneOnFocus)
{
    const wchar_t* const option = L"テキストオブジェクトのフォーカス時にウィンドウを表示";
    // Builds a new menu on every call, because the check mark is taken from the option when the
    // menu is created.
    auto optionItem = [&] {
        Window::PopupMenu menu;
        pane->createMenu(menu);
        return TestSupport::findMenuItem(menu.getItems().front().subMenu, option);
    };
    {
        Window::PopupMenu menu;
        pane->createMenu(menu);
        ASSERT_FALSE(menu.getItems().empty());
        EXPECT_EQ(menu.getItems().front().text, L"オプション");
    }
    EXPECT_FALSE(optionItem().checked);
    {
        // The chooser must exist before show, since it supplies the answer while the menu is open.
        TestSupport::MenuChooser choose(option);
        Window::PopupMenu menu;
        pane->createMenu(menu);
        menu.show(nullptr);
    }
    EXPECT_EQ(pane->showWindowFocusTextObject, 1);
    EXPECT_TRUE(optionItem().checked);
}

TEST_F(TextEditor, ATextRefreshReloadsTheTextOrUnbindsWhenTheObjectIsGone)
{
    bindText(L"abc");
    {
        Edit::UpdateSection scope(edit);
        textItem().text = L"changed elsewhere";
        scope.updateTextSetting = true;
    }
    EXPECT_EQ(editor().text, L"changed elsewhere");
    {
        Edit::UpdateSection scope(edit);
        // A layer index of -1 marks an object that is no longer on the timeline. The shared
        // pointer keeps the object itself alive, so the pane has to go by the index.
        text->layerIndex = -1;
        scope.updateTextSetting = true;
    }
    EXPECT_FALSE(editor().isBound());
    EXPECT_EQ(pane->header.titleColour, Window::StyleBrushList::TextDisable);
}

TEST_F(TextEditor, TagsWrapTheSelectionSelectTheirArgumentAndAreOneStepEach)
{
    bindText(L"abc");
    std::vector<std::wstring> offered;
    std::wstring pick = L"色変更(&C)\t<#ffffff>";
    // Records what the menu offers and then answers with pick. As pick is captured by reference,
    // assigning it later redirects the same chooser for the second menu.
    TestSupport::MenuChooser chooser([&](Platform::MenuHandle menu) -> std::uint32_t {
        offered.clear();
        for (const auto& entry : Platform::NativeMenu::items(menu))
            offered.push_back(entry.text);
        return TestSupport::findMenuId(menu, pick);
    });
    const std::size_t before = undoSteps();
    editor().selectStart = 0;
    editor().selectEnd = 3;
    editor().showTagMenu();
    EXPECT_EQ(offered, (std::vector<std::wstring>{L"色変更(&C)\t<#ffffff>", L"サイズ変更(&S)\t<s40>",
                                                  L"フォント変更(&F)\t<@メイリオ>", L"表示速度変更(&R)\t<r8>",
                                                  L"表示ウェイト(&W)\t<w2>", L"表示クリア(&E)\t<c2>",
                                                  L"座標指定(&P)\t<p+0,+0>"}));
    EXPECT_EQ(textItem().text, L"<#ffffff>abc<#>");
    // The argument is left selected so that typing replaces it. "<#" takes indexes 0 and 1, so the
    // digits, and the caret, start at 2.
    EXPECT_EQ(selected(), L"ffffff");
    EXPECT_EQ(editor().caret, 2);
    EXPECT_EQ(undoSteps(), before + 1);

    // A tag without a closing tag goes before the selection only.
    pick = L"表示ウェイト(&W)\t<w2>";
    // "<#ffffff>" is 9 characters long, so "abc" now lies from 9 to 12. The wait tag goes in at 9,
    // which puts its argument "2" at index 11.
    editor().selectStart = 9;
    editor().selectEnd = 12;
    editor().showTagMenu();
    EXPECT_EQ(textItem().text, L"<#ffffff><w2>abc<#>");
    EXPECT_EQ(selected(), L"2");
    EXPECT_EQ(undoSteps(), before + 2);
    // Undo takes back the last tag alone.
    undo.undo();
    EXPECT_EQ(textItem().text, L"<#ffffff>abc<#>");
    // The editor keeps its own copy of the text, so the undo must reach both the item and that
    // copy.
    EXPECT_EQ(editor().text, L"<#ffffff>abc<#>");
}

TEST_F(TextEditor, CtrlSpaceOpensThePickerOfTheFieldUnderTheCaretElseTheTagMenu)
{
    // None is the starting value, so a key press that opens no menu at all fails instead of
    // passing for one of the two kinds.
    enum class Menu { Tag, Other, None };
    struct Case {
        const wchar_t* text;
        std::int32_t caret;
        Menu shown;
        const wchar_t* selection; // selected by a picker
    };
    // The caret counts the characters before it. In "<#ff0000,0000ff>" the first colour covers 2
    // to 7 and the second 9 to 14, so 4 and 11 fall in different fields.
    const Case cases[] = {
        {L"<#ff0000,0000ff>", 11, Menu::Other, L"0000ff"}, // second colour
        {L"<#ff0000,0000ff>", 4, Menu::Other, L"ff0000"},  // first colour
        {L"<#ff0000,0000ff,1>", 16, Menu::Tag, L""},       // a third field
        {L"x<#ff0000>", 1, Menu::Tag, L""},                // on the "<"
        {L"ab <#ff0000>", 1, Menu::Tag, L""},              // outside any tag
        {L"<s40,Noto Sans CJK JP>", 8, Menu::Other, L"Noto Sans CJK JP"},
        {L"<s40,Noto Sans CJK JP>", 3, Menu::Tag, L""}, // on the size
        {L"<@Noto Sans CJK JP>", 4, Menu::Other, L"Noto Sans CJK JP"},
        {L"<#ff0000\nab>", 10, Menu::Tag, L""}, // a line break ends the scan
    };
    for (const Case& c : cases) {
        bindText(c.text);
        // Equal caret and anchor mean an empty selection, so any selection found later was made by
        // the picker.
        editor().caret = editor().anchor = c.caret;
        Menu shown = Menu::None;
        TestSupport::MenuChooser chooser([&](Platform::MenuHandle menu) -> std::uint32_t {
            const auto items = Platform::NativeMenu::items(menu);
            // The tag menu is recognised by its first entry. Anything else, an empty menu
            // included, counts as a picker.
            shown = !items.empty() && items.front().text == L"色変更(&C)\t<#ffffff>" ? Menu::Tag : Menu::Other;
            // An answer of 0 chooses no entry, which is how the menu is dismissed.
            return 0;
        });
        editor().ctrlKey = true;
        EXPECT_TRUE(editor().processKey(0x20)) << ControlTest::utf8(c.text);
        editor().ctrlKey = false;
        EXPECT_EQ(shown, c.shown) << ControlTest::utf8(c.text) << " at " << c.caret;
        if (c.shown == Menu::Other) {
            EXPECT_EQ(selected(), c.selection) << ControlTest::utf8(c.text);
        }
        EXPECT_EQ(textItem().text, c.text) << "dismissing a menu changes nothing";
        // Focusing the video unbinds the editor, so the next bindText is a focus change again and
        // loads the new text.
        edit.setFocusObject(video);
    }
}

TEST_F(TextEditor, AChosenPresetColourReplacesTheFieldWithSixLowerCaseDigits)
{
    Effect::EffectService* registry = Effect::EffectService::current();
    ASSERT_NE(registry, nullptr);
    const auto colours = registry->getPaletteManager().getSortedPresetColorList();
    if (colours.empty())
        GTEST_SKIP() << "no preset colours loaded";
    const Effect::PresetColorDefine& colour = *colours.front();
    bindText(L"<#ff0000,0000ff>");
    // Index 10 lies inside the second colour, so the first one has to survive the replacement.
    editor().caret = editor().anchor = 10;
    TestSupport::MenuChooser chooser(
        [&](Platform::MenuHandle menu) -> std::uint32_t { return TestSupport::findMenuId(menu, colour.name); });
    const std::size_t before = undoSteps();
    editor().ctrlKey = true;
    editor().processKey(0x20);
    editor().ctrlKey = false;
    wchar_t expected[8];
    // Channels are floats scaled to 255 and rounded: 0.5 gives 127.5, then 128, then "80". Six
    // digits and the terminator fit the 8 characters.
    std::swprintf(expected, 8, L"%02x%02x%02x", static_cast<unsigned>(std::lround(colour.color.color[0] * 255.0f)),
                  static_cast<unsigned>(std::lround(colour.color.color[1] * 255.0f)),
                  static_cast<unsigned>(std::lround(colour.color.color[2] * 255.0f)));
    EXPECT_EQ(textItem().text, std::wstring(L"<#ff0000,") + expected + L">");
    EXPECT_TRUE(std::regex_match(textItem().text, std::wregex(L"<#ff0000,[0-9a-f]{6}>")));
    EXPECT_EQ(undoSteps(), before + 1);
}

TEST_F(TextEditor, TheUndoKeyTakesBackOnlyAStepThatChangedTheBoundText)
{
    TestSupport::LogCapture log;
    bindText(L"ab");
    editor().caret = editor().anchor = 2;
    editor().procChar(u'c');
    ASSERT_EQ(textItem().text, L"abc");
    {
        // The override replaces the modifier state for as long as it lives. The block ends it
        // before the next key combination is set up.
        const Platform::KeyState::Override ctrl(true, false, false);
        EXPECT_TRUE(editor().processKey('Z'));
    }
    EXPECT_EQ(textItem().text, L"ab");
    EXPECT_EQ(editor().text, L"ab");
    bool logged = false;
    for (const auto& line : log.lines())
        logged = logged || line.message == "UndoText: 1";
    EXPECT_TRUE(logged);
    {
        const Platform::KeyState::Override ctrlShift(true, true, false);
        EXPECT_TRUE(editor().processKey('Z'));
    }
    EXPECT_EQ(textItem().text, L"abc");

    // A step that moved the object: the key is consumed and changes nothing.
    {
        Edit::UpdateSection scope(edit);
        scope.beginUndo();
        // The object is recorded before its end moves from 99 to 120, so the step holds the
        // earlier state. This makes it a step that leaves the text alone.
        undo.pushObjectUpdate(text);
        text->end = 120;
        scope.updateLayer = true;
    }
    {
        const Platform::KeyState::Override ctrl(true, false, false);
        EXPECT_TRUE(editor().processKey('Z'));
    }
    EXPECT_EQ(text->end, 120);
    EXPECT_EQ(textItem().text, L"abc");
}

TEST_F(TextEditor, ADroppedTextFileIsInsertedAtTheCaretAndOthersAreRefused)
{
    TestSupport::LogCapture log;
    Window::ToolTips::setWindow(std::make_unique<RecordingTipWindow>());
    TestSupport::TempFolder folder;
    // The upper-case extension checks that the match ignores case. The bytes are the UTF-8 form of
    // the two characters expected between the brackets below.
    const std::wstring note = folder.write("note.TXT", "\xE3\x81\x82\xE3\x81\x84").wstring();
    const std::wstring table = folder.write("table.csv", "a,b").wstring();
    const std::wstring missing = (folder.path() / "gone.txt").wstring();
    bindText(L"[]");
    editor().caret = editor().anchor = 1;

    Window::DropRecord csv{{table}, 0, 0, false};
    EXPECT_FALSE(editor().procDragOver(0, 0, csv));
    EXPECT_FALSE(editor().procDrop(0, 0, csv));
    Window::DropRecord record{{note}, 0, 0, false};
    EXPECT_TRUE(editor().procDragOver(0, 0, record));
    EXPECT_EQ(Window::ToolTips::current().text, L"テキストを追加");
    const std::size_t before = undoSteps();
    EXPECT_TRUE(editor().procDrop(0, 0, record));
    EXPECT_EQ(textItem().text, L"[あい]");
    EXPECT_EQ(undoSteps(), before + 1);

    // The error box comes later, from the main loop (or, without one, as
    // a log line).
    std::mutex mutex;
    std::vector<std::string> boxes;
    Platform::MessageBox::setSink([&](const Platform::MessageBox::Request& request) {
        // The lock covers boxes in case the sink runs on another thread than the loop that reads
        // it.
        std::lock_guard lock(mutex);
        boxes.push_back(request.text);
        return Platform::MessageBox::kAnswerOk;
    });
    Window::DropRecord unreadable{{missing}, 0, 0, false};
    editor().procDrop(0, 0, unreadable);
    EXPECT_EQ(textItem().text, L"[あい]");
    const std::string message = "ファイルの読み込みに失敗しました";
    // Accepts either route of the message: the log line or the recorded box.
    auto reported = [&] {
        for (const auto& line : log.lines())
            if (line.function == "Dialog::postError" && line.message == message)
                return true;
        std::lock_guard lock(mutex);
        return std::find(boxes.begin(), boxes.end(), message) != boxes.end();
    };
    // The loop runs the main dispatcher until the message arrives and gives up after 20 seconds,
    // so a lost message fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!reported() && std::chrono::steady_clock::now() < deadline) {
        Platform::MainDispatcher::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The sink captures mutex and boxes by reference and must be gone before they leave scope.
    Platform::MessageBox::setSink(nullptr);
    EXPECT_TRUE(reported());

    // Unbound, nothing is taken.
    edit.setFocusObject(video);
    EXPECT_FALSE(editor().procDragOver(0, 0, record));
    Window::ToolTips::setWindow(nullptr);
}

} // namespace
} // namespace EffectTextSettingTest
