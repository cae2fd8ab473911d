// The colour editor: its undo record, setColor's kept hue, binding and
// names, the target menu and its tips, applyColor over the selection with
// one undo group, the layout, the RGB and HSV rows, the preview's exchange
// and outlines, the angle dialog, the saved group, following the focus, the
// header's screen pick, the hue circle (its image against a numpy
// transcription, its geometry, hits and drags) and the palette (cells,
// clicks, tips, names, the cell menu, new palettes and preset names), and
// the setting window's colour row (field, pick, swatch, presets).

#include "component/ColorSetting.h"
#include "component/EffectColorSettingComponent.h"
#include "component/EffectItemColorControl.h"
#include "component/EffectItemNumberControl.h"
#include "component/SettingComponent.h"
#include "control/ControlPaint.h"
#include "edit/Object.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "effect/PaletteManager.h"
#include "platform/DialogWindow.h"
#include "platform/MessageBox.h"
#include "setting/SettingService.h"
#include "system/FileName.h"
#include "window/ToolTips.h"

#include "component/ListPaneFixture.h"
#include "support/LogCapture.h"
#include "support/MenuChooser.h"
#include "support/PythonOracle.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace EffectColorSettingComponentTest {
namespace {

using Component::EffectColorSettingComponent;
using Media::ColorF;

// Shared by Figure, ShortEffect and OtherNameEffect, so these three cannot be told apart by effect
// name, only by the items they carry. The expected titles and menu texts below spell this name
// out, so changing it means changing them too.
inline const wchar_t* const kFigure = L"テスト図形";
inline const wchar_t* const kColorFilter = L"テスト色フィルタ";

// An input like the figure: a number, the colour 色 (kind 7) and the
// colour-or-none 縁色 (kind 14).
class Figure : public Effect::EffectBase {
public:
    Figure() : EffectBase(kFigure, Effect::EffectType::Input, Effect::EffectMedia::Video)
    {
        objectClass = Effect::EffectMedia::Video;
    }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<Figure>(); }
    // Items take their index from the order of declaration: size is 0, color 1, edge 2. Binding on
    // focus (color comes first), the order of the target menu and the Tab order of the setting
    // window all depend on it.
    Effect::EffectItemNumber size{items, L"サイズ", 100, 0, 1000, 1};
    Effect::EffectItemColor color{items, L"色", 255, 255, 255};
    // ColorUnset items carry an unset flag beside their three bytes. The tests that check
    // clearing, setting and undoing that flag use this item, while color stands for the ordinary
    // kind.
    Effect::EffectItemColor edge{items, L"縁色", 0, 0, 0, Effect::ItemKind::ColorUnset};
};

// A filter with a colour item at index 0.
class ColorFilter : public Effect::EffectBase {
public:
    ColorFilter() : EffectBase(kColorFilter, Effect::EffectType::Filter, Effect::EffectMedia::Video)
    {
        objectClass = Effect::EffectMedia::Video;
    }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<ColorFilter>(); }
    Effect::EffectItemColor color{items, L"影色", 0, 0, 255};
};

// Effects handed in as "same effects" by hand: one too short, one with
// another name at the colour's index.
class ShortEffect : public Effect::EffectBase {
public:
    ShortEffect() : EffectBase(kFigure, Effect::EffectType::Input, Effect::EffectMedia::Video) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<ShortEffect>(); }
    Effect::EffectItemNumber size{items, L"サイズ", 100, 0, 1000, 1};
};
class OtherNameEffect : public Effect::EffectBase {
public:
    OtherNameEffect() : EffectBase(kFigure, Effect::EffectType::Input, Effect::EffectMedia::Video) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<OtherNameEffect>(); }
    Effect::EffectItemNumber size{items, L"サイズ", 100, 0, 1000, 1};
    Effect::EffectItemColor line{items, L"線色", 1, 2, 3};
};

// An output carrying a colour item (its target is named after the input).
class ColorOutput : public Effect::EffectBase {
public:
    ColorOutput() : EffectBase(L"テスト色出力", Effect::EffectType::Output, Effect::EffectMedia::Video) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<ColorOutput>(); }
    Effect::EffectItemColor color{items, L"色", 10, 20, 30};
};

// Gives six lower-case hex digits without a prefix, so 12, 200, 34 becomes "0cc822". The unset
// flag is not part of the text: an unset colour and a real black both read "000000", so tests
// check the flag separately.
std::string bytesOf(const Effect::EffectItemColor& item)
{
    return fmt::format("{:02x}{:02x}{:02x}", item.red, item.green, item.blue);
}

// Stands in for the real tip window and does nothing. The tests read text, timeout and visibility
// from ToolTips::current(), and the fixed rectangles give the placement code a tip size and a
// roomy screen.
class RecordingTipWindow final : public Platform::ToolTipWindow {
public:
    void setText(const std::wstring&) override {}
    void moveTo(std::int32_t, std::int32_t) override {}
    void setShown(bool) override {}
    Rect windowRect() const override { return Rect{0, 0, 100, 20}; }
    Rect virtualScreen() const override { return Rect{0, 0, 10000, 10000}; }
};

// Base fixture of the editor tests: one colour editor pane, bound and laid out at 600 x 500, over
// the scene, the undo history and the recorder of the list pane fixture. ColorCircle, ColorPalette
// and ColorItemRow build on it, so a change of the metrics here moves their numbers as well.
class ColorEditor : public ListPaneFixture::ListPaneFixture {
protected:
    ColorEditor()
    {
        registry.registry.registerEffect<Figure>();
        registry.registry.registerEffect<ColorFilter>();
        // The pane writes this group when it is destroyed, so without the erase an angle of 200
        // left by one test would be the next one's starting value. It has to happen before
        // makePane, as the pane starts from the saved group.
        if (System::IniFile* ini = Setting::SettingServiceSystem::getMainIni())
            ini->getSections().erase("Window.setting.color");
        Window::ToolTips::setWindow(std::make_unique<RecordingTipWindow>());
        makePane();
        // What the program's effect host does with a closing scope.
        host.onRefreshSettingWindow = [this](const Edit::UpdateSection& scope) {
            // Undo, redo and edits reach the editor through this callback. The null check matters
            // because some tests destroy the pane, or replace it, while the host is still alive.
            if (scope.updateColorSetting && pane)
                pane->updateColor();
        };
    }
    ~ColorEditor() override
    {
        // The callback captures this fixture, so it is removed before anything it uses goes away.
        // The pane follows while the tip window is still installed; only then are the dialog hook
        // and the tip window taken back.
        host.onRefreshSettingWindow = nullptr;
        pane.reset();
        Platform::DialogWindow::setTestHook({});
        Window::ToolTips::hide();
        Window::ToolTips::setWindow(nullptr);
    }

    void makePane()
    {
        // Margin and item height are fixed here, before the layout, so that the coordinates in the
        // tests do not depend on the user's settings. With 4 and 22 the block of three rows is 3 *
        // 22 + 2 * 4 = 74 high. ColorPalette calls this a second time after resetting the pane.
        pane = std::make_unique<EffectColorSettingComponent>();
        pane->margin = 4;
        pane->itemHeight = 22;
        pane->layout.hide = 0;
        bind(*pane, pane->area);
        layout(*pane, 600, 500);
    }

    // Tests that need several figures give each its own layer, as all of them are placed with the
    // same 0 and 99.
    std::shared_ptr<Edit::Object> figure(std::int32_t layer) { return place(kFigure, layer, 0, 99); }
    // Takes the object's first effect, so effects appended later do not disturb it. The cast is to
    // a reference and throws std::bad_cast if that effect is no Figure. Several tests keep the
    // result across undo and redo, which relies on undo writing back into the same effect instead
    // of replacing it.
    static Figure& figureOf(const std::shared_ptr<Edit::Object>& object)
    {
        return dynamic_cast<Figure&>(*object->effects.front());
    }
    // Counts undo groups, not single records. Tests compare it with a value taken beforehand, so
    // that steps recorded during the set-up do not matter.
    std::size_t historySize() { return scene().undoHistory.groups.size(); }

    // The pane's colour as bytes.
    std::string paneBytes() const
    {
        // Compares what would be written to an item, not the floats: 0.5 and 0.501 both give 80.
        // It shows the pane's own colour, which can differ from the bound item until one is loaded
        // from, or applied to, the other.
        const Media::ColorRgb8 bytes = Media::ColorHelper::toRGB8(pane->color);
        return fmt::format("{:02x}{:02x}{:02x}", bytes.r, bytes.g, bytes.b);
    }

    std::unique_ptr<EffectColorSettingComponent> pane;
};

// ---- the undo record ----

TEST(ColorSettingUndoUpdate, CommitComparesTheEightFloatsBitForBit)
{
    // The same NaN goes on both sides of the third case. Equal bytes must count as no change
    // there, although a comparison with == would report one.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        ColorF beforeColor;
        ColorF afterColor;
        ColorF afterOld;
        bool changed;
    };
    // Four of the five cases keep this old colour on both sides, so their result comes from the
    // current colour alone. The fourth turns it round: the current colours are equal and just the
    // old colour's alpha drops from 1 to 0.5.
    const ColorF old{0.1f, 0.2f, 0.3f, 1.0f};
    // -0 equals 0 for ==, and a NaN never equals itself: the bytes decide.
    for (const Case c : {Case{{0.5f, 0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}, old, false},
                         Case{{0.0f, 0.5f, 0.5f, 1.0f}, {-0.0f, 0.5f, 0.5f, 1.0f}, old, true},
                         Case{{nan, 0.5f, 0.5f, 1.0f}, {nan, 0.5f, 0.5f, 1.0f}, old, false},
                         Case{{0.5f, 0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}, {0.1f, 0.2f, 0.3f, 0.5f}, true},
                         Case{{0.5f, 0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.5f, 0.999f}, old, true}}) {
        // A record holds the current colour and then the old one, four floats each. commit takes
        // the state before and the state after and returns true when they differ.
        Component::ColorSettingUndoUpdate before{c.beforeColor, old};
        Component::ColorSettingUndoUpdate after{c.afterColor, c.afterOld};
        EXPECT_EQ(Component::ColorSettingUndoUpdate::commit(before, after), c.changed)
            << c.beforeColor.r << " -> " << c.afterColor.r;
    }
}

// ---- setColor ----

TEST_F(ColorEditor, SetColorIgnoresEqualBytesAndKeepsTheHueOfGreyAndBlack)
{
    // Red is the maximum and blue the minimum, so the hue is (0.5 - 0) / (1 - 0) / 6 = 0.0833.
    // Saturation is (1 - 0) / 1 and value is the maximum, 1.
    pane->setColor(ColorF{1.0f, 0.5f, 0.0f, 1.0f});
    EXPECT_FLOAT_EQ(pane->hue, 0.5f / 6.0f);
    EXPECT_FLOAT_EQ(pane->saturation, 1.0f);
    EXPECT_FLOAT_EQ(pane->value, 1.0f);

    // 0.501 and 0.5 are both byte 128: nothing moves, not even H, S, V.
    pane->setColor(ColorF{0.5f, 0.5f, 0.5f, 1.0f});
    // Values that this grey could not produce, since it would give saturation 0 and value 0.5. If
    // setColor recomputed them for an equal colour, the checks below would see it.
    pane->hue = 0.25f;
    pane->saturation = 0.75f;
    pane->value = 0.125f;
    // 0.501 * 255 = 127.755 and 0.5 * 255 = 127.5 both round to 128. The alpha differs too, 0.25
    // against 1, and is ignored as well: the next line expects the old alpha.
    pane->setColor(ColorF{0.501f, 0.5f, 0.5f, 0.25f});
    EXPECT_EQ(pane->color, (ColorF{0.5f, 0.5f, 0.5f, 1.0f}));
    EXPECT_FLOAT_EQ(pane->hue, 0.25f);
    EXPECT_FLOAT_EQ(pane->saturation, 0.75f);
    EXPECT_FLOAT_EQ(pane->value, 0.125f);

    // To grey: the hue stays; to black: hue and saturation stay.
    pane->setColor(ColorF{0.0f, 0.0f, 1.0f, 1.0f});
    // Blue before had hue 4/6. Grey has equal channels, so a hue cannot be computed from it; the
    // old one is kept while saturation falls to 0 and value becomes 0.25.
    pane->setColor(ColorF{0.25f, 0.25f, 0.25f, 1.0f});
    EXPECT_FLOAT_EQ(pane->hue, 4.0f / 6.0f);
    EXPECT_FLOAT_EQ(pane->saturation, 0.0f);
    EXPECT_FLOAT_EQ(pane->value, 0.25f);
    pane->setColor(ColorF{0.0f, 0.8f, 0.4f, 1.0f});
    pane->setColor(ColorF{0.0f, 0.0f, 0.0f, 1.0f});
    // Green is the maximum of the colour before black, so its hue is (0.4 - 0) / 0.8 + 2 = 2.5
    // sixths, about 0.417. Black has no saturation of its own either, so the 1 from that colour
    // stays and just value goes to 0.
    EXPECT_NEAR(pane->hue, (0.4f / 0.8f + 2.0f) / 6.0f, 1e-6);
    EXPECT_FLOAT_EQ(pane->saturation, 1.0f);
    EXPECT_FLOAT_EQ(pane->value, 0.0f);
}

// ---- binding, names, the header ----

TEST_F(ColorEditor, NamesTellTheEffectTheItemAndSeveralObjects)
{
    auto first = figure(0);
    auto second = figure(1);
    // The selection must be filled before setTarget, which collects the matching effects of the
    // other selected objects at the time of the call.
    scene().selection.objects = {first, second};
    pane->setTarget(first, &figureOf(first).color, true);
    EXPECT_EQ(pane->title, L"テスト図形 [色] (複数)");
    EXPECT_TRUE(pane->titleEnabled);
    // Two objects are selected but there is one entry: the bound effect itself is not listed, as
    // applyColor writes it through the target item.
    EXPECT_EQ(pane->colorTarget.sameEffects.size(), 1u);
    EXPECT_EQ(pane->colorTarget.sameEffects.front(), second->effects.front());
    // Binding loads the item's colour into both fields, so the preview starts with equal halves.
    EXPECT_EQ(pane->oldColor, (ColorF{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(pane->color, pane->oldColor);

    // The output is named after the object's first effect.
    auto output = std::make_shared<ColorOutput>();
    // Both objects are still selected. Passing false below must leave sameEffects empty and drop
    // the suffix for several objects from the title.
    first->effects.push_back(output);
    pane->setTarget(first, &output->color, false);
    EXPECT_EQ(pane->title, L"テスト図形 [色]");
    EXPECT_TRUE(pane->colorTarget.sameEffects.empty());
    EXPECT_EQ(pane->colorTarget.effect, output);

    // An item of no effect of the object changes nothing.
    ColorOutput stranger;
    // The item is looked up among the object's effects before anything is changed, so the earlier
    // binding to the output stays whole instead of being half cleared.
    pane->setTarget(first, &stranger.color, false);
    EXPECT_EQ(pane->colorTarget.item, &output->color);
}

TEST_F(ColorEditor, UnboundTheHeaderReadsTheTitleInTheDisabledColour)
{
    EXPECT_EQ(pane->title, L"色設定");
    EXPECT_FALSE(pane->titleEnabled);
    // Drops what binding and the first layout drew, so that the count of one below belongs to this
    // single paint.
    recorder.calls.clear();
    pane->procPaint();
    std::vector<std::string> titles;
    // The recorder writes drawn text in quotes within the call, followed by its style. Searching
    // for the quoted title finds the header's text and nothing that merely contains similar words.
    for (const std::string& call : recorder.drawing())
        if (call.find("'色設定'") != std::string::npos)
            titles.push_back(call);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_THAT(titles.front(), ::testing::HasSubstr(" TextDisable"));
}

TEST_F(ColorEditor, TargetMenuListsTheColourItemsAsRadioEntriesOrTellsWhyNot)
{
    TestSupport::MenuApplication application;
    // No focus object, then one without a colour item: a tip for 3 s each.
    pane->showTargetMenu();
    EXPECT_EQ(Window::ToolTips::current().text, L"設定対象のオブジェクトをフォーカスすると表示されます");
    EXPECT_EQ(Window::ToolTips::current().timeout, 3000);
    // This object has a focusable effect but no colour item, which leads to the second message
    // instead of the first.
    auto plain = place(ModelTest::kVideoInput, 2, 0, 99);
    scene().setFocusObject(plain);
    pane->showTargetMenu();
    EXPECT_EQ(Window::ToolTips::current().text, L"色の設定対象項目がありません");
    EXPECT_EQ(Window::ToolTips::current().timeout, 3000);

    auto object = figure(0);
    auto filter = std::make_shared<ColorFilter>();
    // Appended after the figure, so its entry comes last. The list runs over the effects in order
    // and, within each, over its colour items; the number item is left out, which makes three
    // entries from four items.
    object->effects.push_back(filter);
    scene().setFocusObject(object);
    // Binds color first, so that exactly one entry is expected to be checked while the menu is
    // open.
    pane->setTarget(object, &figureOf(object).color, false);
    TestSupport::MenuChooser chooser(std::wstring(L"テスト色フィルタ [影色]"));
    pane->showTargetMenu();
    ASSERT_EQ(chooser.shown, 1);
    std::vector<std::wstring> texts;
    for (const auto& item : chooser.lastItems) {
        texts.push_back(item.text);
        EXPECT_TRUE(item.radio) << ControlTest::utf8(item.text);
        EXPECT_EQ(item.checked, item.text == L"テスト図形 [色]") << ControlTest::utf8(item.text);
    }
    EXPECT_THAT(texts, ::testing::ElementsAre(L"テスト図形 [色]", L"テスト図形 [縁色]", L"テスト色フィルタ [影色]"));
    // Choosing an entry binds the editor to that item and loads it: the title changes and the pane
    // shows the filter's default 0, 0, 255.
    EXPECT_EQ(pane->colorTarget.item, &filter->color);
    EXPECT_EQ(pane->title, L"テスト色フィルタ [影色]");
    EXPECT_EQ(paneBytes(), "0000ff");
}

// ---- applyColor ----

TEST_F(ColorEditor, ApplyWritesTheSameItemOfTheSelectionInOneUndoGroup)
{
    auto first = figure(0);
    auto second = figure(1);
    auto third = figure(2);
    // The first two are unset and the third is not. After the undo each object must have its own
    // flag back, which would fail if one object's state were restored to all of them.
    figureOf(first).edge.unset = true;
    figureOf(second).edge.unset = true;
    scene().selection.objects = {first, second, third};
    pane->setTarget(first, &figureOf(first).edge, true);
    ASSERT_EQ(pane->colorTarget.sameEffects.size(), 2u);
    // Two more by hand: one with too few items, one whose item at the
    // index has another name.
    auto shortEffect = std::make_shared<ShortEffect>();
    auto otherName = std::make_shared<OtherNameEffect>();
    pane->colorTarget.sameEffects.push_back(shortEffect);
    pane->colorTarget.sameEffects.push_back(otherName);

    const std::size_t before = historySize();
    // Written as n / 255 so that the conversion back gives exactly 12, 200 and 34. setColor
    // changes the pane alone; the items get the colour from applyColor.
    pane->setColor(ColorF{12 / 255.0f, 200 / 255.0f, 34 / 255.0f, 1.0f});
    pane->applyColor();
    for (const auto& object : {first, second, third}) {
        EXPECT_EQ(bytesOf(figureOf(object).edge), "0cc822");
        EXPECT_FALSE(figureOf(object).edge.unset);
        EXPECT_EQ(bytesOf(figureOf(object).color), "ffffff");
    }
    EXPECT_EQ(bytesOf(otherName->line), "010203");
    // Three objects were written, yet there is one more group: all of them go back with a single
    // undo. The group must also be closed on return, or later edits would join it.
    EXPECT_EQ(historySize(), before + 1);
    EXPECT_FALSE(undo.isInGroup());

    undo.undo();
    for (const auto& object : {first, second, third})
        EXPECT_EQ(bytesOf(figureOf(object).edge), "000000");
    // The flag is part of the undone state. Comparing bytes alone would not show this, as unset
    // and black have the same bytes here.
    EXPECT_TRUE(figureOf(first).edge.unset);
    EXPECT_TRUE(figureOf(second).edge.unset);
    EXPECT_FALSE(figureOf(third).edge.unset);
    // The undo's scope reloaded the editor from the item.
    EXPECT_EQ(paneBytes(), "000000");
}

TEST_F(ColorEditor, ApplyWithoutABoundItemOnlyRepaints)
{
    pane->setColor(ColorF{1.0f, 0.0f, 0.0f, 1.0f});
    // Cleared after setColor, so the drawing found below comes from applyColor and shows that it
    // repaints even with nothing bound.
    recorder.calls.clear();
    const std::size_t before = historySize();
    pane->applyColor();
    EXPECT_EQ(historySize(), before);
    EXPECT_FALSE(recorder.drawing().empty());
    // The rows follow the pane's colour without a bound item too: red 1.0 shows as 255.
    EXPECT_EQ(pane->rgbInput.sliders[0].getValue(), 255.0);
}

// ---- layout ----

TEST_F(ColorEditor, LayoutPlacesTheChildrenAndHidesTheHsvRowsWhenNarrow)
{
    using Rect = Window::WindowMouse::Rect;
    // Uses the unclipped rectangle, so a child that reaches beyond its parent is still compared at
    // its full size. The vector makes a failed comparison print all four numbers.
    auto rectOf = [](const Window::WindowControl& control) {
        const Rect& r = control.unclippedRect;
        return std::vector<std::int32_t>{r.x, r.y, r.width, r.height};
    };
    using V = std::vector<std::int32_t>;
    // The numbers follow from 600 wide, margin 4 and row 22. Header 22 and separator 4 end at 26,
    // so the rows start at 30. Each input is (600 - 12 - 74) / 2 = 257 wide: RGB starts at 4 + 74
    // = 78 and HSV at 78 + 257 + 4 = 339. Circle and palette each take half of 600, less 2 on both
    // sides, which is 296.
    EXPECT_EQ(rectOf(pane->header), (V{0, 0, 600, 22}));
    EXPECT_EQ(rectOf(pane->separator), (V{0, 22, 600, 4}));
    EXPECT_EQ(rectOf(pane->preview), (V{4, 30, 74, 74}));
    EXPECT_EQ(rectOf(pane->rgbInput), (V{78, 30, 257, 74}));
    EXPECT_EQ(rectOf(pane->hsvInput), (V{339, 30, 257, 74}));
    EXPECT_EQ(rectOf(pane->circle), (V{2, 110, 296, 296}));
    EXPECT_EQ(rectOf(pane->palette), (V{302, 110, 296, 296}));
    // The rows: label squares and sliders on a pitch of 24, 2 down.
    EXPECT_EQ(rectOf(pane->rgbInput.labels[1]), (V{78, 56, 22, 22}));
    // The third row starts at 30 + 2 + 2 * 24 = 80. Its slider begins after the 22 wide label, at
    // 100, and gets the remaining 257 - 22 = 235.
    EXPECT_EQ(rectOf(pane->rgbInput.sliders[2]), (V{100, 80, 235, 22}));

    // Wi = (W - 12 - 74) / 2 against N = 22 + 22 + the text width.
    const std::int32_t needed = 44 + Control::measureText(*pane->rgbInput.sliders[0].editFormat, L"-999.0").width;
    // Solves the width formula for one pixel less than needed: (narrow - 86) / 2 = needed - 1. The
    // text is measured, so the limit holds for whatever font the test runs with.
    const std::int32_t narrow = 2 * (needed - 1) + 86;
    layout(*pane, narrow, 500);
    EXPECT_EQ(rectOf(pane->rgbInput), (V{78, 30, narrow - 82, 74}));
    // Either side being 0 counts as hidden. The RGB rows then take the whole width from 78 up to
    // the margin of 4, which gives narrow - 82.
    EXPECT_EQ(pane->hsvInput.unclippedRect.width * pane->hsvInput.unclippedRect.height, 0);
    // Two pixels more give each input one more, exactly what is needed, so this is the smallest
    // width at which both are shown.
    layout(*pane, narrow + 2, 500);
    EXPECT_EQ(rectOf(pane->rgbInput), (V{78, 30, needed, 74}));
    EXPECT_EQ(pane->hsvInput.unclippedRect.width, needed);
}

// ---- the rows ----

TEST_F(ColorEditor, RowsShowRangesAndStepsOfTheirChannels)
{
    // Limits are whole numbers scaled by the decimals: 3600 with one decimal is 360.0 degrees and
    // 1000 is 100.0 percent. The label serves the failure messages alone.
    struct Case {
        const Control::SliderInputControl* slider;
        const wchar_t* label;
        std::int32_t min;
        std::int32_t max;
        std::int32_t decimals;
    };
    auto& rgb = pane->rgbInput;
    auto& hsv = pane->hsvInput;
    for (const Case c : {Case{&rgb.sliders[0], L"R", 0, 255, 0}, Case{&rgb.sliders[2], L"B", 0, 255, 0},
                         Case{&hsv.sliders[0], L"H", 0, 3600, 1}, Case{&hsv.sliders[1], L"S", 0, 1000, 1},
                         Case{&hsv.sliders[2], L"V", 0, 1000, 1}}) {
        EXPECT_EQ(c.slider->min, c.min) << ControlTest::utf8(c.label);
        EXPECT_EQ(c.slider->max, c.max) << ControlTest::utf8(c.label);
        EXPECT_EQ(c.slider->decimals, c.decimals) << ControlTest::utf8(c.label);
        EXPECT_TRUE(c.slider->alwaysShowButtons);
    }
    EXPECT_EQ(rgb.labels[1].text, L"G");
    EXPECT_EQ(hsv.labels[2].text, L"V");
}

TEST_F(ColorEditor, HsvRowsKeepHueAndSaturationThroughGreyAndBlack)
{
    auto object = figure(0);
    Figure& effect = figureOf(object);
    pane->setTarget(object, &effect.color, false);
    auto& hsv = pane->hsvInput;

    // Typing into a row: one change each.
    auto type = [](Control::SliderInputControl& slider, const wchar_t* text) {
        // setTextValue stands for typed text and already writes the colour; endChange then closes
        // the change, so the next call starts a new one.
        slider.setTextValue(text, 0);
        slider.endChange();
    };
    // H 360 is hue 1: red, like 0.
    type(hsv.sliders[1], L"100");
    // Saturation had to be raised first: the figure's white has saturation 0, and no hue would
    // show on it. 360 / 360 is kept as hue 1 and not wrapped to 0, so the slider does not jump
    // from its right end to its left.
    type(hsv.sliders[0], L"360");
    EXPECT_FLOAT_EQ(pane->hue, 1.0f);
    EXPECT_EQ(bytesOf(effect.color), "ff0000");

    // 240 / 360 * 6 = 4, the point where blue alone is full.
    type(hsv.sliders[0], L"240");
    EXPECT_EQ(bytesOf(effect.color), "0000ff");
    // S 0: grey, while the H slider keeps 240.
    type(hsv.sliders[1], L"0");
    // Value is still 1, so saturation 0 gives white here. The bytes no longer tell any hue; the
    // 240 survives because the pane keeps hue, saturation and value beside the colour.
    EXPECT_EQ(bytesOf(effect.color), "ffffff");
    EXPECT_DOUBLE_EQ(hsv.sliders[0].getValue(), 240.0);
    EXPECT_NEAR(pane->hue, 240.0f / 360.0f, 1e-6);
    // Back to S 50 and then V 0: black, H and S stay.
    type(hsv.sliders[1], L"50");
    // The kept hue returns with the saturation: red and green are 1 - 0.5 = 0.5, which is byte 128
    // or 80 in hex, and blue is full.
    EXPECT_EQ(bytesOf(effect.color), "8080ff");
    type(hsv.sliders[2], L"0");
    EXPECT_EQ(bytesOf(effect.color), "000000");
    EXPECT_DOUBLE_EQ(hsv.sliders[0].getValue(), 240.0);
    EXPECT_DOUBLE_EQ(hsv.sliders[1].getValue(), 50.0);
    EXPECT_FLOAT_EQ(pane->saturation, 0.5f);
}

TEST_F(ColorEditor, RgbRowsWriteEvenAnUnchangedByteAndADragIsOneUndoStep)
{
    auto object = figure(0);
    Figure& effect = figureOf(object);
    // edge starts as 000000, the same bytes a red of 0 gives, so the flag is the one thing the
    // first change can alter.
    effect.edge.unset = true;
    pane->setTarget(object, &effect.edge, false);
    auto& red = pane->rgbInput.sliders[0];

    // R 0 over black: setColor ignores it, but applyColor still writes
    // the bytes and clears the unset flag.
    const std::size_t before = historySize();
    red.beginChange();
    // Called directly because the value does not change: this is the slider reporting 0 while it
    // already shows 0.
    red.onValueChanged(red);
    red.endChange();
    EXPECT_FALSE(effect.edge.unset);
    EXPECT_EQ(historySize(), before + 1);

    // A drag: begin, three values, end: one step.
    red.beginChange();
    for (const wchar_t* text : {L"10", L"20", L"30"})
        red.setTextValue(text, 0);
    // The group opened by beginChange stays open through all three values and is closed here. The
    // last one counts, 30 being 1e in hex, and the undo below goes back to the state before the
    // 10.
    red.endChange();
    EXPECT_EQ(bytesOf(effect.edge), "1e0000");
    EXPECT_EQ(historySize(), before + 2);
    undo.undo();
    EXPECT_EQ(bytesOf(effect.edge), "000000");
    EXPECT_EQ(red.getValue(), 0.0);
}

// ---- the preview ----

TEST_F(ColorEditor, PreviewExchangeIsOneUndoStepThatRestoresBothColours)
{
    auto object = figure(0);
    Figure& effect = figureOf(object);
    pane->setTarget(object, &effect.color, false);
    auto& preview = pane->preview;
    // Coordinates are relative to the preview, whose corner starts at 55. The move must come
    // first, because the press acts on the hoverCorner flag that the move sets.
    preview.procMouseMove(73, 73);
    ASSERT_TRUE(preview.hoverCorner);

    // Equal bytes: nothing, no step.
    const std::size_t before = historySize();
    // Straight after binding both colours are white. Exchanging them would change nothing, so no
    // step may appear in the history.
    preview.procMouseDown(73, 73);
    EXPECT_EQ(historySize(), before);

    pane->setColor(ColorF{1.0f, 0.0f, 0.0f, 1.0f});
    pane->applyColor();
    ASSERT_EQ(bytesOf(effect.color), "ff0000");
    preview.procMouseDown(73, 73);
    EXPECT_EQ(bytesOf(effect.color), "ffffff");
    EXPECT_EQ(pane->oldColor, (ColorF{1.0f, 0.0f, 0.0f, 1.0f}));
    // No new move is needed: the pointer still counts as being in the corner after the first
    // exchange, so a second press swaps back.
    preview.procMouseDown(73, 73);
    EXPECT_EQ(bytesOf(effect.color), "ff0000");
    EXPECT_EQ(pane->oldColor, (ColorF{1.0f, 1.0f, 1.0f, 1.0f}));
    // One step for applyColor and one for each of the two exchanges; the press on equal colours
    // added none.
    EXPECT_EQ(historySize(), before + 3);

    // Takes back the second exchange. The item's undo alone could not bring back oldColor, which
    // belongs to the editor; both colours return because the step also records the editor's pair.
    undo.undo();
    EXPECT_EQ(bytesOf(effect.color), "ffffff");
    EXPECT_EQ(pane->color, (ColorF{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(pane->oldColor, (ColorF{1.0f, 0.0f, 0.0f, 1.0f}));
    undo.redo();
    EXPECT_EQ(pane->color, (ColorF{1.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(pane->oldColor, (ColorF{1.0f, 1.0f, 1.0f, 1.0f}));
}

TEST_F(ColorEditor, PreviewUnboundSwapsOnScreenOnlyAndOutlinesInContrastGrey)
{
    // With nothing bound there is no item to load from, so the pair is set by hand: white as the
    // old colour, black as the current one.
    pane->oldColor = ColorF{1.0f, 1.0f, 1.0f, 1.0f};
    pane->setColor(ColorF{0.0f, 0.0f, 0.0f, 1.0f});
    const std::size_t before = historySize();
    pane->preview.procMouseMove(60, 60);
    pane->preview.procMouseDown(60, 60);
    EXPECT_EQ(pane->color, (ColorF{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(pane->oldColor, (ColorF{0.0f, 0.0f, 0.0f, 1.0f}));
    // The exchange went through on screen, but without an item there is nothing to undo.
    EXPECT_EQ(historySize(), before);
    // Outside the corner: no exchange.
    pane->preview.procMouseMove(54, 60);
    // 60 is inside the corner's range but 54 is one short of 55, so both coordinates must be
    // inside it.
    pane->preview.procMouseDown(54, 60);
    EXPECT_EQ(pane->color, (ColorF{1.0f, 1.0f, 1.0f, 1.0f}));

    // The outline has to stand out from the colour under it: a medium 0.5 gets the dark 0.2 and a
    // darker 0.3 the light 0.8. The two extremes get less harsh greys, 0.34 on white and 0.66 on
    // black.
    struct Case {
        float level;
        float grey;
    };
    for (const Case c : {Case{1.0f, 0.34f}, Case{0.0f, 0.66f}, Case{0.5f, 0.2f}, Case{0.3f, 0.8f}})
        EXPECT_NEAR(Component::EffectColorPreviewControl::contrastGrey(ColorF{c.level, c.level, c.level, 1.0f}), c.grey,
                    1e-6)
            << c.level;
    // The corner is at three quarters of 74.
    EXPECT_EQ(pane->preview.cornerX, 55);
    // 74 * 3 / 4 = 55.5, cut down to 55.
    EXPECT_EQ(pane->preview.cornerY, 55);
}

// ---- options, configuration, following the focus ----

TEST_F(ColorEditor, AngleDialogStoresTheAngleAndRebuildsTheCircle)
{
    // Builds a dialog hook that fills the edit fields and confirms. The inner lambda runs later
    // and keeps just the pointer, which works because the texts passed in are string literals.
    auto answer = [](const wchar_t* text) {
        return [text](Platform::DialogWindow& dialog) {
            for (const auto& control : dialog.controls())
                if (control.className == L"Edit")
                    Platform::DialogWindow::setText(control.widget, text);
            dialog.sendCommand(6);
        };
    };
    // Painted once first, so an image exists and its build count is known. A rebuild can then be
    // credited to the dialog and not to the first paint.
    pane->circle.procPaint();
    const std::int32_t built = pane->circle.imageBuilds;
    Platform::DialogWindow::setTestHook(answer(L"200"));
    pane->showAngleDialog();
    EXPECT_EQ(pane->colorCircleAngle, 200);
    EXPECT_EQ(pane->circle.imageBuilds, built + 1);
    // The image's mark equals the pane's hue again, so the image was rebuilt within the call and
    // the next paint will not build it once more.
    EXPECT_FLOAT_EQ(pane->circle.imageHue, pane->hue);

    // Out of range: refused, the dialog cancelled, nothing changes.
    Platform::DialogWindow::setTestHook(answer(L"361"));
    pane->showAngleDialog();
    EXPECT_EQ(pane->colorCircleAngle, 200);
    EXPECT_EQ(pane->circle.imageBuilds, built + 1);
}

TEST_F(ColorEditor, TheGroupIsSavedWithItsDefaultsWhenThePaneGoes)
{
    // "SelectPalette" starts empty and then names the palette shown (the
    // manager's first).
    EXPECT_EQ(pane->colorCircleAngle, 60);
    // There may be no palette at all; then the setting is expected to stay empty.
    const std::wstring shown = pane->palette.palette ? pane->palette.palette->name : L"";
    EXPECT_EQ(pane->selectPalette, shown);
    // Destroying the pane is what writes the group, so the ini is read after this line.
    pane.reset();
    System::IniFile* ini = Setting::SettingServiceSystem::getMainIni();
    ASSERT_NE(ini, nullptr);
    const auto group = ini->getSection("Window.setting.color");
    EXPECT_EQ(group.getValue("ColorCircleAngle").text, "60");
    // If no palette is shown the expected text is empty, and comparing texts alone would not prove
    // that the key was written.
    EXPECT_EQ(group.getKeys().count("SelectPalette"), 1u);
    EXPECT_EQ(group.getValue("SelectPalette").text, ControlTest::utf8(shown));
}

TEST_F(ColorEditor, FocusBindsWhileShownAndAHiddenPaneUnbinds)
{
    auto first = figure(0);
    auto second = figure(1);
    // Makes the second figure 00ffff, so that the bytes shown by the pane tell which object it
    // loaded.
    figureOf(second).color.red = 0;
    edit.setFocusObject(first);
    // Figure has two colour items; a focus change picks the first of them, color, and not edge.
    EXPECT_EQ(pane->colorTarget.item, &figureOf(first).color);
    EXPECT_EQ(pane->title, L"テスト図形 [色]");

    // Hidden, a focus change unbinds and keeps the colours.
    pane->setVisible(false);
    edit.setFocusObject(second);
    EXPECT_EQ(pane->colorTarget.item, nullptr);
    EXPECT_EQ(pane->title, L"色設定");
    EXPECT_EQ(paneBytes(), "ffffff");
    // Shown again: nothing binds until the focus changes.
    pane->setVisible(true);
    EXPECT_EQ(pane->colorTarget.item, nullptr);
    edit.setFocusObject(first);
    // The second object already had the focus when the pane was shown again. Going by way of the
    // first makes this a real change, which is what binds the pane.
    edit.setFocusObject(second);
    EXPECT_EQ(pane->colorTarget.item, &figureOf(second).color);
    EXPECT_EQ(paneBytes(), "00ffff");
    // No colour item on the first effect: unbound.
    edit.setFocusObject(place(ModelTest::kVideoInput, 3, 0, 99));
    EXPECT_EQ(pane->colorTarget.item, nullptr);
}

TEST_F(ColorEditor, UndoOfAnEditMadeElsewhereReloadsTheColour)
{
    auto object = figure(0);
    Figure& effect = figureOf(object);
    pane->setTarget(object, &effect.color, false);
    {
        // An edit as another part of the program would make it. The record is pushed before the
        // byte changes, so it holds the old colour, and the inner block closes the scope before
        // the pane is looked at.
        Edit::UpdateSection scope(edit);
        scope.beginUndo();
        undo.pushEffectUpdate(object->effects.front());
        effect.color.green = 0;
    }
    // Nobody told the editor: it still shows white.
    EXPECT_EQ(paneBytes(), "ffffff");
    undo.undo();
    // Undo and redo both tell the host to refresh the colour editor, which this scope did not do.
    // After the redo the item is ff00ff again and the pane now loads it.
    undo.redo();
    EXPECT_EQ(paneBytes(), "ff00ff");
    EXPECT_EQ(pane->rgbInput.sliders[1].getValue(), 0.0);
    // Reloading replaces the current colour alone. The old colour stays the one from the binding,
    // so the preview still shows what there was before the edit.
    EXPECT_EQ(pane->oldColor, (ColorF{1.0f, 1.0f, 1.0f, 1.0f}));
}

TEST_F(ColorEditor, APickedColourIsSetAndAppliedAndACancelledPickChangesNothing)
{
    auto object = figure(0);
    Figure& effect = figureOf(object);
    pane->setTarget(object, &effect.color, false);
    // Puts a prompt in place of the title until the pick ends, by a colour or by cancelling.
    pane->header.beginPick();
    EXPECT_EQ(pane->title, L"マウスクリックで色を取得");
    ASSERT_NE(pane->header.mouseService, nullptr);
    pane->header.mouseService->cancelPickColor();
    EXPECT_EQ(pane->title, L"テスト図形 [色]");
    EXPECT_EQ(bytesOf(effect.color), "ffffff");

    const std::size_t before = historySize();
    // A pick delivers bytes, not floats. Handing it to the header directly takes the place of the
    // click on the screen and must lead to the same setColor and applyColor, recorded as one step.
    const Window::WindowMouse::PickedColor picked{12, 200, 34};
    pane->header.procPickColor(&picked);
    EXPECT_EQ(pane->title, L"テスト図形 [色]");
    EXPECT_EQ(bytesOf(effect.color), "0cc822");
    EXPECT_EQ(paneBytes(), "0cc822");
    EXPECT_EQ(historySize(), before + 1);
}

// ---- the hue circle ----

// The circle's image as numpy computes it from the formulas, in float32 as
// the control does, rounding halves away from zero: hex bytes, row by row.
const char* const kCircleOracle = R"PY(
import sys
import numpy as np
f32 = np.float32
def rnd(x):
    x = np.asarray(x, dtype=np.float64)
    return (np.sign(x) * np.floor(np.abs(x) + 0.5)).astype(np.int64)
def image(size, ring, square, off, hue, angle):
    img = np.zeros((size, size, 4), np.int64)
    r = f32(size) / f32(2); inner = r - f32(ring); pi = f32(3.14159265358979)
    turn = f32(6) - f32(angle) / f32(60)
    ys, xs = np.mgrid[0:size, 0:size]
    dx = xs.astype(f32) - r; dy = ys.astype(f32) - r
    with np.errstate(all='ignore'):
        d = np.hypot(dx, dy).astype(f32)
        a = np.arctan2(dx, dy).astype(f32)
        u = ((a + pi) * f32(3) / pi + turn).astype(f32)
    k = np.trunc(u).astype(np.int64)
    t = rnd((u - k.astype(f32)) * f32(255))
    sector = k % 6
    red = np.select([sector == 0, sector == 1, sector == 2, sector == 3, sector == 4], [255, 255 - t, 0, 0, t], 255)
    green = np.select([sector == 0, sector == 1, sector == 2, sector == 3, sector == 4], [0, 0, t, 255, 255], 255 - t)
    blue = np.select([sector == 0, sector == 1, sector == 2, sector == 3, sector == 4], [t, 255, 255, 255 - t, 0], 0)
    alpha = rnd(np.minimum(d - inner, r - d).astype(f32) * f32(255))
    part = alpha < 255
    red = np.where(part, red * alpha // 255, red); green = np.where(part, green * alpha // 255, green)
    blue = np.where(part, blue * alpha // 255, blue); alpha = np.where(part, alpha, 255)
    inside = ~((d > r) | (d < inner) | ((dx == 0) & (dy == 0)))
    for c, plane in enumerate((red, green, blue, alpha)):
        img[:, :, c] = np.where(inside, plane, 0)
    h6 = f32(np.fmod(hue, f32(1)) * f32(6))
    i = int(h6)
    pure = [(f32(1), h6, f32(0)), (f32(2) - h6, f32(1), f32(0)), (f32(0), f32(1), h6 - f32(2)),
            (f32(0), f32(4) - h6, f32(1)), (h6 - f32(4), f32(0), f32(1)), (f32(1), f32(0), f32(6) - h6)][min(i, 5)]
    last = f32(square - 1)
    for j in range(square):
        vv = f32(f32(square - 1 - j) / last * f32(255))
        for ii in range(square):
            s = f32(f32(ii) / last)
            px = [int(rnd(f32(vv * f32(f32(f32(pc) - f32(1)) * s + f32(1))))) for pc in pure]
            img[off + j, off + ii] = px + [255]
    return bytes(img.astype(np.uint8).reshape(-1)).hex()
for line in sys.stdin.read().splitlines():
    v = line.split()
    if v:
        print(image(int(v[0]), int(v[1]), int(v[2]), int(v[3]), f32(v[4]), int(v[5]) % 360))

)PY";

// Reads just width * 4 bytes of each row through getRow, so any padding at the end of a row stays
// out of the comparison. The order is row by row and red, green, blue, alpha, as the script prints
// it.
std::string imageHex(const Media::ImageBuffer& image)
{
    std::string text;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.getRow(y);
        for (std::uint32_t x = 0; x < image.width * 4; ++x)
            text += fmt::format("{:02x}", row[x]);
    }
    return text;
}

using Circle = Component::EffectColorCircleControl;

TEST(ColorCircleImage, EqualsTheNumpyTranscriptionByteForByte)
{
    const Circle::Geometry geometry = Circle::computeGeometry(102, 102);
    // One pixel stays free on each side of 102. The square's offset is (100 - 49) / 2 = 25.5, cut
    // to 25. Half of its diagonal is about 34.6, less than the band's inner radius of 50 - 12 =
    // 38, so the square does not touch the ring.
    EXPECT_EQ(geometry.size, 100);
    EXPECT_EQ(geometry.ring, 12);
    EXPECT_EQ(geometry.square, 49);
    EXPECT_EQ(geometry.squareOffset, 25);
    struct Case {
        float hue;
        std::int32_t angle;
    };
    // The hues times six are 1.8, 0, 4.2 and 5.7, which takes the square's pure colour from four
    // different sectors. The angles include both ends of the range.
    const Case cases[] = {{0.3f, 60}, {0.0f, 0}, {0.7f, 255}, {0.95f, 359}};
    // Collects one line per case so that Python is started once: size, ring, square, offset, hue,
    // angle. The results come back in the same order, one line each.
    std::string input;
    for (const Case c : cases)
        input += fmt::format("100 12 49 25 {} {}\n", c.hue, c.angle);
    std::istringstream expected(TestSupport::runPython(kCircleOracle, input));
    for (const Case c : cases) {
        Media::ImageBuffer image(Circle::kImageFormat);
        Circle::buildImage(image, geometry, c.hue, c.angle);
        std::string line;
        ASSERT_TRUE(std::getline(expected, line));
        // An image is 100 * 100 * 4 bytes, or 80000 hex digits. The lengths are compared as
        // numbers and the contents through EXPECT_TRUE, so that a failure does not print both
        // texts in full.
        ASSERT_EQ(imageHex(image).size(), line.size());
        EXPECT_TRUE(imageHex(image) == line) << "hue " << c.hue << " angle " << c.angle;
    }
}

TEST(ColorCircleImage, TheAngleSetsTheHueAtTheTopAndIsReadModulo360)
{
    const Circle::Geometry geometry = Circle::computeGeometry(102, 102);
    auto pixel = [](const Media::ImageBuffer& image, std::int32_t x, std::int32_t y) {
        const std::uint8_t* p = image.getRow(static_cast<std::uint32_t>(y)) + 4 * x;
        return fmt::format("{},{},{},{}", p[0], p[1], p[2], p[3]);
    };
    Media::ImageBuffer sixty(Circle::kImageFormat);
    // The pixel (50, 6) lies 44 above the centre (50, 50), inside the band from 38 to 50. There
    // the sector value is 2 * 3 + 6 - 60 / 60 = 11, which is sector 5 with fraction 0, or yellow.
    // Straight below it is 3 + 5 = 8, sector 2, or blue.
    Circle::buildImage(sixty, geometry, 0.0f, 60);
    EXPECT_EQ(pixel(sixty, 50, 6), "255,255,0,255");
    EXPECT_EQ(pixel(sixty, 50, 94), "0,0,255,255");
    // Zero and a full turn either way put red at the top. The negative value shows that the
    // remainder is brought back into 0 to 359.
    for (const std::int32_t angle : {0, 360, -360}) {
        Media::ImageBuffer image(Circle::kImageFormat);
        Circle::buildImage(image, geometry, 0.0f, angle);
        EXPECT_EQ(pixel(image, 50, 6), "255,0,0,255") << angle;
    }
    Media::ImageBuffer wrapped(Circle::kImageFormat);
    // 420 - 360 = 60, so the whole image has to match, not just the two sampled pixels.
    Circle::buildImage(wrapped, geometry, 0.0f, 420);
    EXPECT_TRUE(imageHex(wrapped) == imageHex(sixty));
}

TEST(ColorCircleImage, TooSmallACircleHasNoGeometry)
{
    // The height of 300 is ample, so it is the smaller side that decides. 12 is the largest side
    // without a geometry, and 13, checked below, is the first one that gives a square.
    for (const std::int32_t side : {0, 5, 11, 12}) {
        const Circle::Geometry geometry = Circle::computeGeometry(side, 300);
        EXPECT_EQ(geometry.size, 0) << side;
        EXPECT_EQ(geometry.square, 0) << side;
    }
    EXPECT_EQ(Circle::computeGeometry(13, 13).square, 2);
}

// Tests the circle in a rectangle of their own choosing, with coordinates relative to the control.
// At 200 x 102 the centre is (100, 51).
class ColorCircle : public ColorEditor {
protected:
    // The circle alone in a 200 x 102 rectangle: box at (50, 1), size 100.
    void place(std::int32_t width, std::int32_t height)
    {
        // The relative rectangle takes effect with updatePosition, and procMove then fits the
        // circle's geometry to it. If the size changed, this also rebuilds the image.
        circle().relativeRect = {0, 0, width, height};
        circle().updatePosition();
        circle().procMove();
    }
    Circle& circle() { return pane->circle; }
    void press(std::int32_t x, std::int32_t y)
    {
        // Goes from hovering to pressing as a real mouse does. The offsets that later go to
        // procMouseDrag count from this point, not from the last drag.
        circle().procMouseMove(x, y);
        circle().procMouseDown(x, y);
    }
    using ColorEditor::place;
};

TEST_F(ColorCircle, ASmallCircleDrawsOnlyTheBackgroundAndHitsNothing)
{
    for (const std::int32_t side : {11, 12}) {
        place(side, 40);
        recorder.calls.clear();
        circle().procPaint();
        EXPECT_THAT(recorder.drawing(), ::testing::ElementsAre(::testing::StartsWith("fill "))) << side;
        // Covers the width pixel by pixel and the height in steps of three. Without a geometry the
        // tolerance around the parts must not create hits either.
        for (std::int32_t y = 0; y < 40; y += 3)
            for (std::int32_t x = 0; x < side; ++x)
                EXPECT_EQ(circle().hitTest(x, y), Circle::PartNone) << side << " " << x << "," << y;
    }
}

TEST_F(ColorCircle, HitsCountEightPixelsOutsideAPartAndTieToTheSquare)
{
    place(200, 102);
    EXPECT_EQ(circle().boxX, 50);
    EXPECT_EQ(circle().boxY, 1);
    // The band runs 38..50 from the centre (100, 51).
    EXPECT_EQ(circle().hitTest(150, 51), Circle::PartRing);
    // 158 is 58 from the centre, exactly 8 beyond the outer radius of 50, and still counts. The
    // next pixel, 59 away, does not.
    EXPECT_EQ(circle().hitTest(158, 51), Circle::PartRing);
    EXPECT_EQ(circle().hitTest(159, 51), Circle::PartNone);
    EXPECT_EQ(circle().hitTest(100, 51), Circle::PartSquare);
    // The square covers x from 50 + 25 = 75 to 123, so 124 is one pixel outside and counts through
    // the tolerance. The band's inner edge is 14 away at this point, too far to compete.
    EXPECT_EQ(circle().hitTest(100 + 24, 51), Circle::PartSquare);
}

TEST_F(ColorCircle, RingDragsSetTheHueFromTheTopAndSquareDragsClamp)
{
    auto object = figure(0);
    Figure& effect = figureOf(object);
    pane->setTarget(object, &effect.color, false);
    place(200, 102);
    // The figure is white, so its saturation is 0 and turning the hue would leave the bytes as
    // they are. Full saturation and value make the effect of the ring visible.
    pane->saturation = 1.0f;
    pane->value = 1.0f;

    // With the angle 60: straight up is yellow, straight right 5/12.
    const std::size_t before = historySize();
    press(100, 7);
    ASSERT_EQ(circle().dragPart, Circle::PartRing);
    // The press alone already sets the hue. The top stands for the angle of 60 degrees, and 60 /
    // 360 = 1/6.
    EXPECT_NEAR(pane->hue, 1.0f / 6.0f, 1e-6);
    EXPECT_EQ(bytesOf(effect.color), "ffff00");
    circle().procMouseDrag(44, 44); // to (144, 51)
    // A quarter turn to the right from the top adds 1/4, and 1/6 + 1/4 = 5/12.
    EXPECT_NEAR(pane->hue, 5.0f / 12.0f, 1e-6);
    // The exact centre has no direction: nothing changes.
    const std::string kept = bytesOf(effect.color);
    circle().procMouseDrag(0, 44); // to (100, 51)
    EXPECT_NEAR(pane->hue, 5.0f / 12.0f, 1e-6);
    EXPECT_EQ(bytesOf(effect.color), kept);
    // A key release ends the drag: one undo step for all of it.
    circle().procKeyRelease();
    EXPECT_EQ(circle().dragPart, Circle::PartNone);
    EXPECT_EQ(historySize(), before + 1);
    // The single step began with the press, so undoing it skips the hues in between and returns to
    // the white from before.
    undo.undo();
    EXPECT_EQ(bytesOf(effect.color), "ffffff");

    // In the square, past its edges: saturation and value stop at 0 and 1.
    press(100, 51);
    ASSERT_EQ(circle().dragPart, Circle::PartSquare);
    // From (100, 51) this leads to (-200, -249), left of and above the square: saturation stops at
    // 0 and value, which grows upwards, at 1. The part chosen at the press stays in charge
    // although the pointer has left it.
    circle().procMouseDrag(-300, -300);
    EXPECT_FLOAT_EQ(pane->saturation, 0.0f);
    EXPECT_FLOAT_EQ(pane->value, 1.0f);
    circle().procMouseDrag(300, 300);
    EXPECT_FLOAT_EQ(pane->saturation, 1.0f);
    EXPECT_FLOAT_EQ(pane->value, 0.0f);
    EXPECT_EQ(bytesOf(effect.color), "000000");
    circle().procMouseRelease();
    // The count is the same as after the ring drag, because that step was undone and the new one
    // takes its place in the history.
    EXPECT_EQ(historySize(), before + 1);
}

TEST_F(ColorCircle, OnlyANewHueOrSizeRebuildsTheImage)
{
    place(200, 102);
    // Sets the hue directly and paints, so the image is known to match 0.25 before the count is
    // taken.
    pane->hue = 0.25f;
    circle().procPaint();
    const std::int32_t built = circle().imageBuilds;
    // Saturation, value and repaints: the same image.
    pane->saturation = 0.5f;
    pane->value = 0.5f;
    circle().procPaint();
    // Placing it again with the same size runs the geometry once more but must keep the image.
    place(200, 102);
    EXPECT_EQ(circle().imageBuilds, built);
    // A new hue, a new size, a stale mark (the angle dialog's): rebuilt.
    pane->hue = 0.5f;
    circle().procPaint();
    EXPECT_EQ(circle().imageBuilds, built + 1);
    place(150, 150);
    // The build happens in procMove, without a paint. The new image is 150 - 2 = 148 wide.
    EXPECT_EQ(circle().imageBuilds, built + 2);
    EXPECT_EQ(circle().image.width, 148u);
    // No hue between 0 and 1 equals -1, so the next paint finds the image outdated. The angle is
    // not part of the image's mark, which is why a changed angle needs this.
    circle().imageHue = -1.0f;
    circle().procPaint();
    EXPECT_EQ(circle().imageBuilds, built + 3);
}

// ---- the palette ----

class ColorPalette : public ColorEditor {
protected:
    ColorPalette()
    {
        // The base class has already made a pane with whatever palettes were loaded. So the order
        // here is: write the files, reload the manager, and then replace the pane, which picks up
        // the test's palettes.
        folder.makeFolder("data");
        System::FileName::initializeVariableList(folder.wstr());
        // One line per cell: index, colour in hex and, after a bar, an optional name. Cells 0 and
        // 8 have names and cell 9 has none, which the tests on tips, frames and names build on.
        folder.write("data/Default/default.palette", "0=ffffff|白\r\n8=ff0000|赤\r\n9=800000\r\n");
        folder.write("data/Default/other.palette", "0=00ff00|緑\r\n");
        // Records the text of each message box and answers from the queue, front first. With an
        // empty queue the answer is OK, so a test just queues the answers that matter to it.
        Platform::MessageBox::setSink([this](const Platform::MessageBox::Request& request) {
            boxes.push_back(request.text);
            const int answer = answers.empty() ? Platform::MessageBox::kAnswerOk : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            return answer;
        });
        // The registry's manager reads the test's folder now.
        Effect::PaletteManager* manager = Effect::PaletteManager::current();
        if (manager != nullptr)
            manager->loadPalettes();
        pane.reset();
        makePane();
    }
    ~ColorPalette() override
    {
        // The pane goes first, while the test's folder and message sink are still in place. The
        // sink captures this fixture, so it is replaced before the members it uses are destroyed.
        pane.reset();
        MainLoopTest::installUnexpectedBoxSink();
        System::FileName::clearVariableList();
    }
    Component::EffectColorPaletteControl& palette() { return pane->palette; }
    std::string readPalette(const std::string& name) const
    {
        // Opened in binary so that the line ends stay \r\n and can be checked. A file that does
        // not exist gives an empty string, which the checks then print as a failure.
        std::ifstream in(folder.path() / "data/Default" / (name + ".palette"), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Dialog answers: the first edit takes text, then OK.
    static Platform::DialogWindow::TestHook typeName(const std::wstring& text,
                                                     std::vector<std::wstring>* seen = nullptr)
    {
        // The hook stays installed and answers each following dialog alike. seen collects the text
        // a dialog offered before it was overwritten, so the vector must outlive the dialogs it is
        // used for.
        return [text, seen](Platform::DialogWindow& dialog) {
            for (const auto& control : dialog.controls()) {
                if (control.className != L"Edit")
                    continue;
                if (seen != nullptr)
                    seen->push_back(control.text);
                Platform::DialogWindow::setText(control.widget, text);
                break;
            }
            dialog.sendCommand(6);
        };
    }

    TestSupport::TempFolder folder;
    TestSupport::LogCapture log;
    std::vector<std::string> boxes;
    std::vector<int> answers;
};

TEST_F(ColorPalette, CellsSpanEighthsAndAClickSetsTheColourInOneUndoStep)
{
    EXPECT_EQ(pane->selectPalette, L"default");
    ASSERT_EQ(palette().unclippedRect.width, 296);
    // 296 / 8 = 37 pixels a cell, so 36 is the last pixel of the first column and 37 the first of
    // the second. A row down adds 8. Points outside are pulled to the nearest cell: (-5, 400)
    // becomes column 0, row 7, which is 56.
    EXPECT_EQ(palette().cellAt(36, 0), 0);
    EXPECT_EQ(palette().cellAt(37, 0), 1);
    EXPECT_EQ(palette().cellAt(0, 37), 8);
    EXPECT_EQ(palette().cellAt(295, 295), 63);
    EXPECT_EQ(palette().cellAt(-5, 400), 56);

    auto object = figure(0);
    pane->setTarget(object, &figureOf(object).color, false);
    const std::size_t before = historySize();
    // (10, 40) is column 0, row 1, so cell 8, the red one. The move comes first, as it sets the
    // cell under the pointer.
    palette().procMouseMove(10, 40);
    palette().procMouseDown(10, 40);
    EXPECT_EQ(bytesOf(figureOf(object).color), "ff0000");
    EXPECT_EQ(historySize(), before + 1);
}

TEST_F(ColorPalette, TheTipNamesPresetPaletteAndBytes)
{
    EXPECT_EQ(palette().cellToolTip(8), L"プリセット名 : 赤\nパレット : default\nR : 255\nG : 0\nB : 0");
    // Cell 9 has no name, so the first line is left out altogether. Its 80 in hex is shown as 128.
    EXPECT_EQ(palette().cellToolTip(9), L"パレット : default\nR : 128\nG : 0\nB : 0");
    palette().procMouseMove(10, 40);
    palette().procMouseHover();
    EXPECT_EQ(Window::ToolTips::current().text, palette().cellToolTip(8));
    EXPECT_EQ(Window::ToolTips::current().timeout, 0);
}

TEST_F(ColorPalette, TheTipGoesWhenThePointerLeavesOrThePaneCloses)
{
    const Window::WindowMouse::Rect& cells = palette().clippedRect;
    // A cell is an eighth of the width, so a sixteenth is the middle of the first one. The check
    // makes sure this division gives at least one pixel.
    ASSERT_GT(cells.width, 16);
    const std::int32_t x = cells.x + cells.width / 16;
    const std::int32_t y = cells.y + cells.height / 16;
    // The move goes through the dispatcher, not to the control itself, so that the mouse service
    // knows the palette as its hover target. Only then can leaving it be noticed and the tip taken
    // away.
    auto hoverCell = [&] {
        dispatch.move(x, y);
        ASSERT_EQ(dispatch.service.getHover(), &palette());
        palette().procMouseHover();
        ASSERT_TRUE(Window::ToolTips::current().visible);
    };
    hoverCell();
    // Off the palette, onto the pane's background.
    dispatch.move(cells.x - 2, cells.y - 2);
    EXPECT_FALSE(Window::ToolTips::current().visible);

    // Closed (its header's ×) while the pointer rests on a cell.
    hoverCell();
    pane->header.closePane();
    EXPECT_TRUE(pane->isHidden());
    EXPECT_FALSE(Window::ToolTips::current().visible);
}

TEST_F(ColorPalette, NamesShowInTallCellsAndSmallCellsGetTheGreyFrame)
{
    // Keeps the calls that write 赤 or draw the 1.75 wide frame and returns just their first word.
    // The name of cell 0 is not searched for, which is why tall cells are expected to give a
    // single "text".
    auto drawn = [this] {
        recorder.calls.clear();
        palette().procPaint();
        std::vector<std::string> calls;
        for (const std::string& call : recorder.drawing())
            if (call.find("'赤'") != std::string::npos || call.find("outline w1.75") != std::string::npos)
                calls.push_back(call.substr(0, call.find(' ')));
        return calls;
    };
    // Cells 37 high: two lines of the control font fit, so 赤 is written
    // and no named cell is framed; in 12-pixel cells both named cells are.
    EXPECT_THAT(drawn(), ::testing::ElementsAre("text"));
    // 96 / 8 = 12 pixels a cell, too low for names. Cells 0 and 8 are then marked by a frame each,
    // and the unnamed cell 9 is not.
    palette().relativeRect = {0, 0, 96, 96};
    palette().updatePosition();
    EXPECT_THAT(drawn(), ::testing::ElementsAre("outline", "outline"));
}

TEST_F(ColorPalette, TheCellMenuStoresCopiesAndGreysTheUnnaming)
{
    TestSupport::MenuApplication application;
    pane->setColor(ColorF{0.0f, 0.0f, 1.0f, 1.0f});
    palette().procMouseMove(45, 40); // cell 9, unnamed
    std::vector<Platform::NativeMenu::ItemInfo> items;
    {
        // The entries are copied while the menu is open, for checking afterwards. Returning the id
        // of an entry chooses it.
        TestSupport::MenuChooser chooser([&](Platform::MenuHandle menu) {
            items = Platform::NativeMenu::items(menu);
            return TestSupport::findMenuId(menu, L"現在の色を登録");
        });
        palette().procContextMenu(45, 40);
    }
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[6].text, L"プリセット名を解除");
    // There is no name on cell 9 to take away, so this entry is greyed out.
    EXPECT_FALSE(items[6].enabled);
    EXPECT_TRUE(items[5].enabled);
    // Storing a colour saves the palette at once; no other call is needed before the file is read.
    EXPECT_NE(readPalette("default").find("9=0000ff"), std::string::npos) << readPalette("default");
    // The menu closed: no cell until the mouse moves, so a right-click
    // shows the editor's own menu.
    EXPECT_EQ(palette().hoverIndex, -1);
    {
        TestSupport::MenuChooser chooser([&](Platform::MenuHandle menu) {
            items = Platform::NativeMenu::items(menu);
            // Choosing nothing is enough here, as the test just wants to see which menu opens.
            return 0u;
        });
        palette().procContextMenu(45, 40);
    }
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front().text, L"オプション");

    // Copy cell 8, paste into cell 9: the colour moves, the name stays.
    palette().procMouseMove(10, 40);
    {
        TestSupport::MenuChooser chooser(std::wstring(L"コピー"));
        palette().procContextMenu(10, 40);
    }
    palette().procMouseMove(45, 40);
    {
        TestSupport::MenuChooser chooser(std::wstring(L"貼り付け"));
        palette().procContextMenu(45, 40);
    }
    // The line end directly after the colour shows that cell 9 did not take over the name 赤. The
    // next check shows that the source cell kept it.
    EXPECT_NE(readPalette("default").find("9=ff0000\r\n"), std::string::npos) << readPalette("default");
    EXPECT_NE(readPalette("default").find("8=ff0000|赤"), std::string::npos);
}

TEST_F(ColorPalette, NewPalettesCopyTheColoursWithoutNamesAndBecomeTheSelection)
{
    TestSupport::MenuApplication application;
    Platform::DialogWindow::setTestHook(typeName(L"p2"));
    {
        TestSupport::MenuChooser chooser(std::wstring(L"新しいパレットを作成"));
        palette().selectPalette();
    }
    const std::string made = readPalette("p2");
    // Cell 8 has a name in the palette copied from, so a line that ends after the colour proves
    // that names are left behind. The search for a bar extends this to the whole file.
    EXPECT_NE(made.find("8=ff0000\r\n"), std::string::npos) << made;
    EXPECT_EQ(made.find('|'), std::string::npos) << made;
    // The new palette is selected in both places that must agree: the setting, which is saved by
    // name, and the palette object being shown.
    EXPECT_EQ(pane->selectPalette, L"p2");
    ASSERT_TRUE(palette().palette);
    EXPECT_EQ(palette().palette->name, L"p2");
    bool logged = false;
    for (const auto& line : log.lines())
        logged = logged || line.message == "create palette : p2";
    EXPECT_TRUE(logged);

    // The same name again: the question, and Cancel keeps the file.
    answers = {Platform::MessageBox::kAnswerCancel};
    palette().setPalette(L"default");
    // The dialog hook still types p2, which now exists. Going back to the default palette before
    // this makes the later check meaningful: Cancel must leave that selection alone.
    palette().createPalette();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front(), "同名のパレットが存在しています\n上書きしますか？");
    EXPECT_EQ(readPalette("p2"), made);
    EXPECT_EQ(pane->selectPalette, L"default");

    // Choosing from the menu logs the change; an unknown name falls back to
    // the first palette and rewrites the setting.
    {
        TestSupport::MenuChooser chooser(std::wstring(L"p2"));
        palette().selectPalette();
    }
    EXPECT_EQ(pane->selectPalette, L"p2");
    logged = false;
    for (const auto& line : log.lines())
        logged = logged || line.message == "change palette : p2";
    EXPECT_TRUE(logged);
    palette().setPalette(L"gone");
    EXPECT_EQ(pane->selectPalette, L"default");
}

TEST_F(ColorPalette, APresetNameMovesBetweenPalettesOnceConfirmed)
{
    // Cell 8's own name again: no question.
    Platform::DialogWindow::setTestHook(typeName(L"赤"));
    // The name is found on the very cell being named, which is no conflict, so no box may appear.
    palette().setPresetName(8);
    EXPECT_TRUE(boxes.empty());

    // 緑 belongs to "other": asked; Cancel shows the dialog again with the
    // entered name; OK then moves the name, and both files are saved.
    answers = {Platform::MessageBox::kAnswerCancel, Platform::MessageBox::kAnswerOk};
    std::vector<std::wstring> seen;
    Platform::DialogWindow::setTestHook(typeName(L"緑", &seen));
    palette().setPresetName(9);
    // The sequence is dialog, box answered with Cancel, dialog again, box answered with OK: two
    // boxes and two dialogs. The first dialog offers cell 9's empty name, the second the 緑 typed
    // before.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes.front(), "同名のプリセットが存在しています\n変更しますか？");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], L"");
    EXPECT_EQ(seen[1], L"緑");
    EXPECT_NE(readPalette("default").find("9=800000|緑"), std::string::npos) << readPalette("default");
    // A name belongs to one preset across all palettes, so giving it to cell 9 takes it from the
    // other palette, and that file is rewritten too.
    EXPECT_EQ(readPalette("other").find("緑"), std::string::npos) << readPalette("other");
    EXPECT_EQ(palette().palette->colors[9].name, L"緑");
}

// ---- the colour row of the setting window ----

class ColorItemRow : public ColorEditor {
protected:
    // Adds the setting window to the colour editor of the base class, so that tests can follow a
    // colour between its row, the objects and the editor.
    ColorItemRow()
    {
        if (System::IniFile* ini = Setting::SettingServiceSystem::getMainIni())
            ini->getSections().erase("Setting");
        setting = std::make_unique<Component::SettingComponent>();
        // Assigning replaces the base fixture's callback instead of adding to it, so the editor's
        // update is repeated here beside the refresh of the setting window.
        host.onRefreshSettingWindow = [this](const Edit::UpdateSection& scope) {
            if (setting)
                setting->refresh(scope);
            if (scope.updateColorSetting && pane)
                pane->updateColor();
        };
        bind(*setting, setting->paneArea);
        layout(*setting, 600, 400);
    }
    ~ColorItemRow() override
    {
        // Runs before the base destructor: the callback captures this fixture and uses setting, so
        // it is removed first.
        host.onRefreshSettingWindow = nullptr;
        setting.reset();
    }
    // The row of item once object is shown.
    Component::EffectItemColorControl& rowOf(const std::shared_ptr<Edit::Object>& object,
                                             const Effect::EffectItemColor& item)
    {
        // The panels belong to the object shown, so the row is searched after this call, by the
        // item's address. The item must therefore be one of this very object's. Without a match
        // the exception ends the test.
        setting->setObject(object);
        for (const auto& panel : setting->panels)
            if (auto* control = panel->findItemControl(&item))
                if (auto* row = dynamic_cast<Component::EffectItemColorControl*>(control))
                    return *row;
        throw std::runtime_error("no colour row");
    }
    // Sends the characters one by one to the edit, as a keyboard does, so a test can look at the
    // state between two digits. The field must be in edit mode.
    static void type(Component::EffectItemColorControl& row, const std::wstring& text)
    {
        for (const wchar_t c : text)
            row.field.edit.procChar(static_cast<char16_t>(c));
    }

    std::unique_ptr<Component::SettingComponent> setting;
};

TEST_F(ColorItemRow, TypingSixDigitsColoursEverySelectedObjectInOneUndoStep)
{
    auto first = figure(0);
    auto second = figure(1);
    auto third = figure(2);
    scene().selection.objects = {first, second, third};
    auto& row = rowOf(first, figureOf(first).color);
    EXPECT_EQ(row.field.text, L"ffffff");
    EXPECT_EQ(row.status.text, L"255,255,255");

    const std::size_t before = historySize();
    row.field.setEditMode(true);
    // Five digits are not a complete colour yet, so no object may change. The sixth makes it
    // ff0000 and writes it to all three at once.
    type(row, L"ff000");
    for (const auto& object : {first, second, third})
        EXPECT_EQ(bytesOf(figureOf(object).color), "ffffff");
    type(row, L"0");
    for (const auto& object : {first, second, third})
        EXPECT_EQ(bytesOf(figureOf(object).color), "ff0000");
    row.field.setEditMode(false);
    // The step belongs to the whole time in edit mode, not to each key or each object.
    EXPECT_EQ(historySize(), before + 1);
    EXPECT_EQ(row.status.text, L"255,0,0");
    undo.undo();
    for (const auto& object : {first, second, third})
        EXPECT_EQ(bytesOf(figureOf(object).color), "ffffff");
}

TEST_F(ColorItemRow, TabMovesFromTheNumberFieldThroughBothColourFieldsAndShiftTabBack)
{
    auto object = figure(0);
    auto& colour = rowOf(object, figureOf(object).color);
    auto* edge = dynamic_cast<Component::EffectItemColorControl*>(
        setting->panels.front()->findItemControl(&figureOf(object).edge));
    auto* size = dynamic_cast<Component::EffectItemNumberControl*>(
        setting->panels.front()->findItemControl(&figureOf(object).size));
    ASSERT_NE(edge, nullptr);
    ASSERT_NE(size, nullptr);

    size->startSlider.setEditMode(true);
    ASSERT_EQ(dispatch.service.getFocus(), &size->startSlider.edit);
    // The character 9 is Tab. The edit returns true because it has used the key itself; the focus
    // goes to the next field in item order, from size to color and then to edge.
    EXPECT_TRUE(size->startSlider.edit.procChar(9));
    EXPECT_EQ(dispatch.service.getFocus(), &colour.field.edit);
    EXPECT_TRUE(colour.field.edit.visible);
    EXPECT_TRUE(colour.field.edit.procChar(9));
    EXPECT_EQ(dispatch.service.getFocus(), &edge->field.edit);
    EXPECT_FALSE(colour.field.edit.visible) << "leaving through Tab closes the field";
    // Shift+Tab goes back the same way.
    edge->field.edit.shiftKey = true;
    EXPECT_TRUE(edge->field.edit.procChar(9));
    EXPECT_EQ(dispatch.service.getFocus(), &colour.field.edit);
    // Each edit has its own shift state, so it has to be set again for the field that now has the
    // focus.
    colour.field.edit.shiftKey = true;
    EXPECT_TRUE(colour.field.edit.procChar(9));
    EXPECT_EQ(dispatch.service.getFocus(), &size->startSlider.edit);
    // Takes the focus away while the fields still exist, as the last one is still in edit mode.
    dispatch.service.killFocus(nullptr);
}

TEST_F(ColorItemRow, TheColourEditorFollowsTypingForASingleObject)
{
    auto object = figure(0);
    auto& row = rowOf(object, figureOf(object).color);
    row.openColorEditor();
    ASSERT_EQ(pane->colorTarget.item, &figureOf(object).color);
    row.field.setEditMode(true);
    type(row, L"00ff00");
    // Checked before edit mode ends: the editor takes the colour over with the sixth digit and
    // does not wait for the field to close.
    EXPECT_EQ(paneBytes(), "00ff00");
    row.field.setEditMode(false);
}

TEST_F(ColorItemRow, TextThatIsNoColourChangesNothingAndTheFieldComesBack)
{
    auto object = figure(0);
    auto& row = rowOf(object, figureOf(object).color);
    const std::size_t before = historySize();
    // Three ways to be no colour: no hex digit at all, digits mixed with other characters, and
    // nothing. The last is refused because color cannot be unset; edge would accept it.
    for (const wchar_t* text : {L"zzzzzz", L"1z2z3z", L""}) {
        row.beginFieldEdit();
        row.changeField(text);
        row.endFieldEdit();
        EXPECT_EQ(bytesOf(figureOf(object).color), "ffffff") << ControlTest::utf8(text);
        EXPECT_EQ(row.field.text, L"ffffff");
    }
    // Each round opened and closed an edit, yet nothing was written, so no empty undo steps are
    // left behind.
    EXPECT_EQ(historySize(), before);
}

TEST_F(ColorItemRow, AnEmptyOptionalColourIsUnset)
{
    auto object = figure(0);
    Effect::EffectItemColor& edge = figureOf(object).edge;
    // Starts from a colour other than black. The zero bytes below then prove that unsetting clears
    // the channels and does not just set the flag.
    edge.red = 0x10;
    edge.green = 0x20;
    edge.blue = 0x30;
    auto& row = rowOf(object, edge);
    EXPECT_EQ(row.field.placeholder, L"未指定");
    row.beginFieldEdit();
    row.changeField(L"");
    row.endFieldEdit();
    EXPECT_TRUE(edge.unset);
    EXPECT_EQ(bytesOf(edge), "000000");
    EXPECT_EQ(row.field.text, L"");
    EXPECT_EQ(row.status.text, L"");
    // The cleared bytes count as black here, which gives the lighter 0.66.
    EXPECT_FLOAT_EQ(Component::EffectItemColorControl::outlineGrey(edge), 0.66f);
    // The ordinary colour's placeholder is none.
    EXPECT_EQ(rowOf(object, figureOf(object).color).field.placeholder, L"");
}

TEST_F(ColorItemRow, ACancelledPickLeavesTheOptionalColourUnsetInOneStep)
{
    auto object = figure(0);
    Effect::EffectItemColor& edge = figureOf(object).edge;
    edge.red = 0x10;
    auto& row = rowOf(object, edge);
    const std::size_t before = historySize();
    // Starting a pick already unsets the colour, before anything has been clicked.
    row.beginPick();
    EXPECT_TRUE(edge.unset);
    EXPECT_EQ(row.status.text, L"マウスクリックで色を取得");
    // A null pointer is how a cancelled pick arrives. The colour stays unset, and the change made
    // by beginPick is recorded as one step, which the undo below takes back with flag and bytes.
    row.procPickColor(nullptr);
    EXPECT_TRUE(edge.unset);
    EXPECT_EQ(historySize(), before + 1);
    undo.undo();
    EXPECT_FALSE(edge.unset);
    EXPECT_EQ(bytesOf(edge), "100000");

    // A pick that brings a colour stores it.
    const Window::WindowMouse::PickedColor red{255, 0, 0};
    row.beginPick();
    row.procPickColor(&red);
    EXPECT_EQ(bytesOf(edge), "ff0000");
    EXPECT_EQ(row.status.text, L"255,0,0");
}

TEST_F(ColorItemRow, SwatchOutlinesContrastWithTheColour)
{
    struct Case {
        std::uint8_t level;
        float grey;
    };
    Figure effect;
    // The same pairs as for the preview, this time from bytes: 128 / 255 is about 0.502 and 77 /
    // 255 about 0.302, so both fall on the same sides as 0.5 and 0.3 there.
    for (const Case c : {Case{255, 0.34f}, Case{0, 0.66f}, Case{128, 0.2f}, Case{77, 0.8f}}) {
        effect.color.red = effect.color.green = effect.color.blue = c.level;
        EXPECT_NEAR(Component::EffectItemColorControl::outlineGrey(effect.color), c.grey, 1e-5) << int(c.level);
    }
}

TEST_F(ColorItemRow, APresetColourReachesTheSelectionAndTheColourEditor)
{
    TestSupport::MenuApplication application;
    auto first = figure(0);
    auto second = figure(1);
    scene().selection.objects = {first, second};
    auto& row = rowOf(first, figureOf(first).color);
    row.openColorEditor();
    EXPECT_EQ(pane->colorTarget.item, &figureOf(first).color);
    EXPECT_EQ(pane->title, L"テスト図形 [色] (複数)");

    std::vector<std::wstring> texts;
    // Notes the entries while the menu is open and then picks "red" by its text, so the test does
    // not depend on its position in the menu.
    TestSupport::MenuChooser chooser([&](Platform::MenuHandle menu) -> std::uint32_t {
        for (const auto& item : Platform::NativeMenu::items(menu))
            texts.push_back(item.text);
        return TestSupport::findMenuId(menu, L"red");
    });
    row.showPresetMenu();
    ASSERT_EQ(chooser.shown, 1) << "no preset menu";
    ASSERT_NE(std::find(texts.begin(), texts.end(), L"red"), texts.end());
    EXPECT_EQ(bytesOf(figureOf(first).color), "ff0000");
    EXPECT_EQ(bytesOf(figureOf(second).color), "ff0000");
    // The editor was bound through the row, so it must follow a change that came from the preset
    // menu and not from itself.
    EXPECT_EQ(paneBytes(), "ff0000");
}

} // namespace
} // namespace EffectColorSettingComponentTest
