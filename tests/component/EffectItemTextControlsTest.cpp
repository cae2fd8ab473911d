// The setting window's string, text and file rows as its factory makes
// them: what the fields accept, one undo step of the shown object per
// change, the text row's limited undo keys, its tooltip and its reload at
// paint, and the file row's display, clear, path variables and drops.

#include "component/EffectItemFileControl.h"
#include "component/EffectItemStringControl.h"
#include "component/EffectItemTextControl.h"
#include "component/EffectSetting.h"
#include "component/SettingComponent.h"
#include "edit/EffectManager.h"
#include "edit/Object.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemString.h"
#include "effect/EffectItemText.h"
#include "effect/object/MovieLoad.h"
#include "effect/object/WaveImageInput.h"
#include "platform/FileDialog.h"
#include "platform/KeyState.h"
#include "plugin/io/InputService.h"
#include "system/Clipboard.h"
#include "system/FileName.h"
#include "window/DropTarget.h"
#include "window/Shortcut.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"

#include "component/ListPaneFixture.h"
#include "support/LogCapture.h"
#include "support/MenuChooser.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace EffectItemTextControlsTest {
namespace {

inline const wchar_t* const kTextsFilter = L"テスト文字列フィルタ";
// Shown by the second file row in place of the usual 未選択 while its path is empty.
inline const wchar_t* const kPlaceholder = L"既定の音";

// A string item, a text item and two file items, of which one has a placeholder, so that both
// empty texts can be compared in one panel.
class TextsFilter : public Effect::EffectBase {
public:
    TextsFilter() : EffectBase(kTextsFilter, Effect::EffectType::Filter, Effect::EffectMedia::Video)
    {
        objectClass = Effect::EffectMedia::Video;
        withPlaceholder.placeholder = kPlaceholder;
    }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<TextsFilter>(); }
    // Dropped pictures set the first file row.
    bool acceptFile(std::int32_t, const std::wstring& path) override
    {
        // The length check comes first because size() - 4 would wrap on a shorter path and compare
        // would throw. A name must come before the ending: a.png is taken, .png alone is not. The
        // comparison is by exact letters, so A.PNG is refused.
        return path.size() > 4 && path.compare(path.size() - 4, 4, L".png") == 0;
    }
    Effect::EffectItemString name{items, L"名前", L""};
    Effect::EffectItemText body{items, L"本文", L"abc"};
    // Declared before the other file item, which makes it the first file row and so the one that a
    // drop on the panel sets.
    Effect::EffectItemFile file{items, L"画像", Effect::EffectItemFile::kAllFileFilter, L""};
    Effect::EffectItemFile withPlaceholder{items, L"音", Effect::EffectItemFile::kAllFileFilter, L""};
};

// Shows nothing and keeps nothing; the tests read the tip's state from ToolTips::current(). It is
// here so that a tip can be raised without a real window.
class RecordingTipWindow final : public Platform::ToolTipWindow {
public:
    void setText(const std::wstring&) override {}
    void moveTo(std::int32_t, std::int32_t) override {}
    void setShown(bool) override {}
    Rect windowRect() const override { return Rect{0, 0, 100, 20}; }
    // Far larger than the 100 by 20 tip, so that the screen's edge plays no part.
    Rect virtualScreen() const override { return Rect{0, 0, 10000, 10000}; }
};

// A setting pane showing one object with a TextsFilter. Tests call the rows' handlers directly and
// compare the item, the field and the number of undo steps.
class TextControls : public ListPaneFixture::ListPaneFixture {
protected:
    TextControls()
    {
        // Registered before withFilter runs, as the effect is looked up by its name.
        registry.registry.registerEffect<TextsFilter>();
        pane = std::make_unique<Component::SettingComponent>();
        // A change of an item comes back to the pane here and may replace the rows, so the tests
        // fetch a control again after an edit.
        host.onRefreshSettingWindow = [this](const Edit::UpdateSection& scope) { pane->refresh(scope); };
        bind(*pane, pane->paneArea);
        layout(*pane, 400, 900);
        object = withFilter(place(ModelTest::kVideoInput, 0, 0, 99));
        edit.setFocusObject(object);
    }
    ~TextControls() override
    {
        // A static raw pointer that one test sets to an effect of its object; cleared so that it
        // does not outlast the effect into the next test.
        Component::EffectSettingSelect::selectedEffect = nullptr;
        // The callback uses pane, so it goes first.
        host.onRefreshSettingWindow = nullptr;
        pane.reset();
    }

    std::shared_ptr<Edit::Object> withFilter(std::shared_ptr<Edit::Object> placed)
    {
        Edit::UpdateSection scope(edit);
        Edit::EffectManager::addEffectByName(*placed, kTextsFilter, nullptr);
        return placed;
    }
    // Index 2 because the input and output effects come before the added filter; with another
    // order the cast or at() throws.
    static TextsFilter& filterOf(const Edit::Object& of) { return dynamic_cast<TextsFilter&>(*of.effects.at(2)); }
    TextsFilter& filter() { return filterOf(*object); }
    template <class Control>
    Control& controlOf(const Effect::EffectItem& item)
    {
        // A control found for the item but of another type is passed over, and the search ends in
        // the exception rather than in a null reference.
        for (const auto& panel : pane->panels)
            if (auto* control = panel->findItemControl(&item))
                if (auto* typed = dynamic_cast<Control*>(control))
                    return *typed;
        throw std::runtime_error("no control");
    }
    // Groups, not single changes. Compare with a count taken just before the edit.
    std::size_t undoSteps() { return scene().undoHistory.groups.size(); }

    std::unique_ptr<Component::SettingComponent> pane;
    std::shared_ptr<Edit::Object> object;
};

TEST_F(TextControls, AStringFieldStoresEachChangeWithoutLineBreaksForTheShownObjectOnly)
{
    // A second selected object with the same filter keeps its text.
    const auto other = withFilter(place(ModelTest::kVideoInput, 1, 0, 99));
    // Both objects are selected, yet text edits reach the shown one alone, unlike a pick from a
    // drop-down list.
    scene().selection.pushSelectObject(object);
    scene().selection.pushSelectObject(other);

    auto& row = controlOf<Component::EffectItemStringControl>(filter().name);
    EXPECT_EQ(row.label.text, L"名前");
    // The field starts after the header column and its margin, in line with the content.
    EXPECT_EQ(row.field.unclippedRect.x, row.content.unclippedRect.x + row.headerWidth + row.marginWidth);
    const std::size_t before = undoSteps();
    // Without the text on the clipboard the paste below would prove nothing, so the test stops
    // here.
    ASSERT_TRUE(System::Clipboard::setText(L"a\r\nb\nc"));
    row.field.procChar(22); // Ctrl+V
    // Both kinds of break, CR LF and a lone LF, are dropped and the letters join up. The paste is
    // one step although it brings three characters.
    EXPECT_EQ(filter().name.text, L"abc");
    EXPECT_EQ(row.field.text, L"abc");
    EXPECT_EQ(undoSteps(), before + 1);
    row.field.procChar(u'\r');
    EXPECT_EQ(filter().name.text, L"abc") << "a typed line break is refused";
    EXPECT_EQ(undoSteps(), before + 1) << "and makes no step";
    row.field.procChar(u'd');
    EXPECT_EQ(filter().name.text, L"abcd");
    EXPECT_EQ(undoSteps(), before + 2);
    EXPECT_EQ(filterOf(*other).name.text, L"");

    // Takes back the typed d only, since the paste was a step of its own.
    undo.undo();
    EXPECT_EQ(filter().name.text, L"abc");
    EXPECT_EQ(controlOf<Component::EffectItemStringControl>(filter().name).field.text, L"abc");
}

// Variation selectors are filtered both when typed alone and inside a longer string, while the
// rest of the string is kept. Line breaks, refused by the string row, are stored here as a single
// LF.
TEST_F(TextControls, ATextFieldRefusesVariationSelectorsAndStoresEachChangeAsOneStep)
{
    auto& row = controlOf<Component::EffectItemTextControl>(filter().body);
    EXPECT_EQ(row.unclippedRect.height, 4 * Component::SettingComponent::getItemPitch());
    EXPECT_EQ(row.field.text, L"abc");
    // Caret and anchor at the same place mean no selection, so the input is added after abc and
    // replaces nothing.
    row.field.caret = row.field.anchor = 3;
    const std::size_t before = undoSteps();
    // Refused as a whole, so it makes no undo step. The next call loses its selector but adds the
    // heart and the exclamation mark, which is the one step counted below.
    row.field.procChar(char16_t{0xFE0F});
    row.field.procString(u"\u2764\uFE0E!");
    EXPECT_EQ(filter().body.text, L"abc\u2764!");
    EXPECT_EQ(undoSteps(), before + 1);
    row.field.procChar(u'\r');
    EXPECT_EQ(filter().body.text, L"abc\u2764!\n") << "line breaks are text here";
    EXPECT_EQ(undoSteps(), before + 2);
}

// The row handles undo and redo itself, and just for steps that changed its own item. It reports
// the key as used even when it did nothing, so that the key does not go on to undo something else.
TEST_F(TextControls, TheUndoKeyInATextFieldUndoesOnlyItsOwnStepsAndIsAlwaysConsumed)
{
    // Has to exist before the key is pressed, as the undo is recognised by its log line.
    TestSupport::LogCapture log;
    Window::Shortcut keys;
    // The commands' own actions are empty, so a change of the text after the key is the row's
    // doing.
    keys.registerCommand(
        L"元に戻す", 0x405A, [] {}, nullptr, 0);
    keys.registerCommand(
        L"やり直す", 0x605A, [] {}, nullptr, 0);
    auto& row = controlOf<Component::EffectItemTextControl>(filter().body);
    row.field.caret = row.field.anchor = 3;
    row.field.procChar(u'd');
    ASSERT_EQ(filter().body.text, L"abcd");

    {
        // The modifier state holds until the block ends; the later steps then run with the keys
        // up.
        const Platform::KeyState::Override ctrl(true, false, false);
        EXPECT_TRUE(row.field.procKeyDown('Z'));
    }
    EXPECT_EQ(filter().body.text, L"abc");
    bool logged = false;
    for (const auto& line : log.lines())
        logged = logged || line.message == "UndoText: 1";
    EXPECT_TRUE(logged);
    // The field shows the restored text at its next paint.
    auto& shown = controlOf<Component::EffectItemTextControl>(filter().body);
    // The undo changed the item, not the field. Painting is what reloads the field, so the
    // comparison has to come after it.
    shown.procPaint();
    EXPECT_EQ(shown.field.text, L"abc");
    {
        const Platform::KeyState::Override ctrlShift(true, true, false);
        EXPECT_TRUE(shown.field.procKeyDown('Z'));
    }
    // Redo brings the typed d back, again through the row's own handling.
    EXPECT_EQ(filter().body.text, L"abcd");

    // The last step changed another item: the key does nothing, consumed.
    controlOf<Component::EffectItemStringControl>(filter().name).field.procChar(u'x');
    // Typing into the name row put a step of another item on top of the history, and that top step
    // is what the row looks at.
    auto& again = controlOf<Component::EffectItemTextControl>(filter().body);
    {
        const Platform::KeyState::Override ctrl(true, false, false);
        EXPECT_TRUE(again.field.procKeyDown('Z'));
    }
    EXPECT_EQ(filter().body.text, L"abcd");
    // The name would be empty again if the text row had undone the last step whatever item it
    // belonged to.
    EXPECT_EQ(filter().name.text, L"x");
    // A key of no command is the field's.
    EXPECT_FALSE(again.processKey('Q'));
}

TEST_F(TextControls, RestingOnATextFieldShowsTheItemNameBelowTheCursor)
{
    // ToolTips takes ownership of the window; it is removed at the end so that the next test does
    // not find it.
    Window::ToolTips::setWindow(std::make_unique<RecordingTipWindow>());
    auto& row = controlOf<Component::EffectItemTextControl>(filter().body);
    // Called directly in place of letting the mouse rest.
    row.field.procMouseHover();
    EXPECT_TRUE(Window::ToolTips::current().visible);
    EXPECT_EQ(Window::ToolTips::current().text, L"本文");
    EXPECT_LT(Window::ToolTips::current().timeout, 0) << "it goes when the mouse moves";
    Window::ToolTips::setWindow(nullptr);
}

TEST_F(TextControls, AFileRowShowsTheNameAfterTheLastSlashOrItsEmptyText)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* shown;
    };
    // The cut is at the last slash and dots are of no account: dir.v1/name gives name, and
    // plain.wav, having no slash, stays whole.
    for (const Case& c : {Case{L"x/y/z.png", L"z.png"}, Case{L"plain.wav", L"plain.wav"}, Case{L"dir.v1/name", L"name"},
                          Case{L"", L"未選択"}}) {
        filter().file.path = c.path;
        EXPECT_EQ(Component::EffectItemFileControl::displayText(filter().file), c.shown) << c.path;
    }
    filter().file.path.clear();
    EXPECT_EQ(controlOf<Component::EffectItemFileControl>(filter().withPlaceholder).display.text, kPlaceholder);
    // The same empty path as in the row above, but without a placeholder the general text appears.
    EXPECT_EQ(controlOf<Component::EffectItemFileControl>(filter().file).display.text, L"未選択");
}

// Setting and clearing go through the same undo history, each as one step, so a single undo after
// the clear brings back the path and not the state before it was set.
TEST_F(TextControls, ClearingAFileIsOneStepThatUndoRestores)
{
    auto& row = controlOf<Component::EffectItemFileControl>(filter().withPlaceholder);
    const std::size_t before = undoSteps();
    row.updateFile(L"/tmp/sounds/bell.wav");
    EXPECT_EQ(filter().withPlaceholder.path, L"/tmp/sounds/bell.wav");
    EXPECT_EQ(undoSteps(), before + 1);
    // Fetched again, since the update may have rebuilt the panel; the same holds after the clear
    // and the undo.
    auto& shown = controlOf<Component::EffectItemFileControl>(filter().withPlaceholder);
    EXPECT_EQ(shown.display.text, L"bell.wav");
    // The predicate decides whether the clear mark is offered, and follows the item's path: true
    // for bell.wav, false once it is empty.
    EXPECT_TRUE(shown.display.canClearPredicate());

    // What a click on the clear mark runs.
    shown.display.clearCallback();
    EXPECT_TRUE(filter().withPlaceholder.path.empty());
    EXPECT_EQ(undoSteps(), before + 2);
    auto& cleared = controlOf<Component::EffectItemFileControl>(filter().withPlaceholder);
    EXPECT_EQ(cleared.display.text, kPlaceholder);
    EXPECT_FALSE(cleared.display.canClearPredicate()) << "no clear mark on an empty path";

    undo.undo();
    EXPECT_EQ(filter().withPlaceholder.path, L"/tmp/sounds/bell.wav");
    EXPECT_EQ(controlOf<Component::EffectItemFileControl>(filter().withPlaceholder).display.text, L"bell.wav");
}

TEST_F(TextControls, AFilePathVariableIsStoredExpanded)
{
    std::wstring expanded = L"%AppData%/a.wav";
    System::FileName::expandVariable(expanded);
    // If the variable were unknown the text would stay as it is, and the check below would pass
    // without any expansion.
    ASSERT_NE(expanded, L"%AppData%/a.wav");
    controlOf<Component::EffectItemFileControl>(filter().file).updateFile(L"%AppData%/a.wav");
    EXPECT_EQ(filter().file.path, expanded);
}

// Two ways to set a file, the dialog of the name button and a drop on the panel, must end alike:
// full path in the item, file name in the display, one undo step.
TEST_F(TextControls, TheNameButtonsDialogAndADropOnThePanelSetThePathAlike)
{
    TestSupport::TempFolder folder;
    const std::wstring chosen = folder.write("chosen.png", "x").wstring();
    const std::wstring dropped = folder.write("dropped.png", "x").wstring();
    // A start file that is gone: the dialog opens on its folder and name.
    const std::wstring start = (folder.path() / "start.png").wstring();
    std::vector<std::wstring> filters;
    std::wstring startName;
    // Plays the user and notes what the dialog was opened with. The name is read before it is
    // replaced, or the start file could not be checked.
    Platform::FileDialog::setTestHook([&](Platform::FileDialog& dialog) {
        filters = dialog.filterTexts();
        startName = dialog.getFileName();
        // A bare name, so the full path expected below depends on the dialog having opened in the
        // start file's folder.
        dialog.setFileName(L"chosen.png");
        dialog.accept();
    });
    filter().file.path = start;
    auto& row = controlOf<Component::EffectItemFileControl>(filter().file);
    const std::size_t before = undoSteps();
    row.header.clickCallback(row.header);
    // The hook refers to locals of this test and must not outlive them.
    Platform::FileDialog::setTestHook({});
    EXPECT_EQ(startName, L"start.png") << "the dialog starts from the item's path";
    EXPECT_EQ(filters, (std::vector<std::wstring>{L"AllFile (*.*) (*.*)"}));
    EXPECT_EQ(filter().file.path, chosen);
    EXPECT_EQ(undoSteps(), before + 1);

    // The panel hands a file its effect takes to its first file row.
    Component::EffectSetting* panel = nullptr;
    // The object has a panel for more than one effect; the drop has to go to the one that holds
    // the file row.
    for (const auto& shown : pane->panels)
        if (shown->findItemControl(&filter().file) != nullptr)
            panel = shown.get();
    ASSERT_NE(panel, nullptr);
    // The effect's acceptFile takes .png alone, so this drop is turned down. It leaves no undo
    // step either, as the count of two at the end shows.
    Window::DropRecord refused{{folder.path().wstring() + L"/notes.txt"}, 0, 0, false};
    EXPECT_FALSE(panel->procDrop(0, 0, refused));
    Window::DropRecord record{{dropped}, 0, 0, false};
    EXPECT_TRUE(panel->procDrop(0, 0, record));
    EXPECT_EQ(filter().file.path, dropped);
    EXPECT_EQ(undoSteps(), before + 2);
    EXPECT_EQ(controlOf<Component::EffectItemFileControl>(filter().file).display.text, L"dropped.png");
}

// The background is asked for through a function, so the same row gives the other brush as soon as
// the selection changes, with no refresh in between.
TEST_F(TextControls, TheFileDisplayIsGroupingSelectWhileItsEffectIsSelected)
{
    auto& row = controlOf<Component::EffectItemFileControl>(filter().file);
    EXPECT_EQ(row.display.backgroundProvider(), brushes.get(Window::StyleBrushList::Grouping));
    Component::EffectSettingSelect::selectedEffect = object->effects.at(2).get();
    EXPECT_EQ(row.display.backgroundProvider(), brushes.get(Window::StyleBrushList::GroupingSelect));
}

// With no file set, the waveform object's row names the scene's audio as its source instead of the
// general 未選択.
TEST_F(TextControls, AnEmptyWaveformFileShowsTheSceneAudioText)
{
    auto wave = place(Effect::WaveImageInput::kName, 1, 0, 99);
    edit.setFocusObject(wave);
    auto& input = dynamic_cast<Effect::WaveImageInput&>(*wave->effects.at(0));
    EXPECT_EQ(controlOf<Component::EffectItemFileControl>(input.file).display.text, L"現在のシーンの音声");
}

// Video files made by ffmpeg, read by the input service's own AVI reader.
class VideoFileRow : public TextControls {
protected:
    // A one-second 64×48 AVI of raw video in pixel format.
    std::wstring makeAvi(const std::string& name, const char* pixelFormat)
    {
        const std::string path = (folder.path() / name).string();
        // The path is in single quotes so that a space in the folder name does not split it. The
        // tool's output is discarded, so the exit status is what tells of a failure, such as
        // ffmpeg not being installed.
        const std::string command =
            "ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=30:duration=1 -c:v rawvideo "
            "-pix_fmt " +
            std::string(pixelFormat) + " '" + path + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        // Widens the path character by character, which is right for a path in ASCII.
        return std::wstring(path.begin(), path.end());
    }
    // A video file object holding path, focused so that the window shows it.
    std::shared_ptr<Edit::Object> showMovie(const std::wstring& path, std::int32_t layer)
    {
        // Positions 0 to 29 are 30 frames, the length of the one-second video at 30 frames per
        // second.
        auto movie = place(Effect::MovieLoad::kName, layer, 0, 29);
        // Set before the object is focused, so that the row is built knowing the file; whether it
        // has the extra button depends on the file's format.
        dynamic_cast<Effect::MovieLoad&>(*movie->effects.at(0)).file.path = path;
        edit.setFocusObject(movie);
        return movie;
    }
    Component::EffectItemFileControl& fileRow(const Edit::Object& movie)
    {
        return controlOf<Component::EffectItemFileControl>(dynamic_cast<Effect::MovieLoad&>(*movie.effects.at(0)).file);
    }

    // Not named by the tests, but constructed before a test's body runs, so it is in place when a
    // row is made for a file.
    Plugin::InputService input;
    TestSupport::TempFolder folder;
};

// The extra button takes its width from the display: display, margin and button together end at
// the content's right edge. Its click opens a menu whose entries are read without choosing one.
TEST_F(VideoFileRow, AYuyvFileOffersTheYuvButtonWhoseClickOpensTheYuvMenu)
{
    const auto movie = showMovie(makeAvi("yuyv.avi", "yuyv422"), 2);
    auto& row = fileRow(*movie);
    // Stops here if there is no button, as the lines below dereference it.
    ASSERT_TRUE(row.extraButton);
    EXPECT_EQ(row.extraButton->text, L"YUVの設定");
    // The display ends where the button starts, a margin before it.
    EXPECT_EQ(row.display.unclippedRect.x + row.display.unclippedRect.width + row.marginWidth,
              row.extraButton->unclippedRect.x);
    EXPECT_EQ(row.extraButton->unclippedRect.x + row.extraButton->unclippedRect.width,
              row.content.unclippedRect.x + row.content.unclippedRect.width);
    EXPECT_EQ(row.display.text, L"yuyv.avi");

    std::vector<std::wstring> offered;
    TestSupport::MenuChooser chooser([&](Platform::MenuHandle menu) -> std::uint32_t {
        for (const auto& entry : Platform::NativeMenu::items(menu))
            offered.push_back(entry.text);
        // Chooses nothing, so the video's settings stay as they are.
        return 0;
    });
    row.extraButton->clickCallback(*row.extraButton);
    EXPECT_EQ(offered, (std::vector<std::wstring>{L"YUV色空間", L"YUVレンジ"}));
}

// The button needs both a YUV file and a picture output. The first half takes away the YUV format,
// the second keeps it and takes away the picture.
TEST_F(VideoFileRow, AnRgbFileOrAnAudioOutputOffersNoButton)
{
    const auto rgb = showMovie(makeAvi("rgb.avi", "bgr24"), 2);
    EXPECT_FALSE(fileRow(*rgb).extraButton);
    // Without the button the display runs to the right edge of the content and no gap is left.
    EXPECT_EQ(fileRow(*rgb).display.unclippedRect.x + fileRow(*rgb).display.unclippedRect.width,
              fileRow(*rgb).content.unclippedRect.x + fileRow(*rgb).content.unclippedRect.width);

    // The same YUY2 file played as sound only.
    auto sound = place(Effect::MovieLoad::kName, 3, 0, 29);
    dynamic_cast<Effect::MovieLoad&>(*sound->effects.at(0)).file.path = makeAvi("yuyv.avi", "yuyv422");
    {
        Edit::UpdateSection scope(edit);
        // Index 1 is the output effect. Replacing it makes the object play sound alone, while the
        // movie effect at index 0 and its path stay.
        sound->effects.at(1) = registry.registry.createEffect(ModelTest::kAudioOutput);
    }
    edit.setFocusObject(sound);
    EXPECT_FALSE(fileRow(*sound).extraButton);
}

} // namespace
} // namespace EffectItemTextControlsTest
