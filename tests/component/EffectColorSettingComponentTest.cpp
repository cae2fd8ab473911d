// The colour editor: its undo record, setColor's kept hue, binding and
// names, the target menu and its tips, applyColor over the selection with
// one undo group, the layout, the RGB and HSV rows, the preview's exchange
// and outlines, the angle dialog, the saved group, following the focus and
// the header's screen pick.

#include "component/ColorSetting.h"
#include "component/EffectColorSettingComponent.h"
#include "control/ControlPaint.h"
#include "edit/Object.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "platform/DialogWindow.h"
#include "setting/SettingService.h"
#include "window/ToolTips.h"

#include "component/ListPaneFixture.h"
#include "support/MenuChooser.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace EffectColorSettingComponentTest {
namespace {

using Component::EffectColorSettingComponent;
using Media::ColorF;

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
    Effect::EffectItemNumber size{items, L"サイズ", 100, 0, 1000, 1};
    Effect::EffectItemColor color{items, L"色", 255, 255, 255};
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

std::string bytesOf(const Effect::EffectItemColor& item)
{
    return fmt::format("{:02x}{:02x}{:02x}", item.red, item.green, item.blue);
}

class RecordingTipWindow final : public Platform::ToolTipWindow {
public:
    void setText(const std::wstring&) override {}
    void moveTo(std::int32_t, std::int32_t) override {}
    void setShown(bool) override {}
    Rect windowRect() const override { return Rect{0, 0, 100, 20}; }
    Rect virtualScreen() const override { return Rect{0, 0, 10000, 10000}; }
};

class ColorEditor : public ListPaneFixture::ListPaneFixture {
protected:
    ColorEditor()
    {
        registry.registry.registerEffect<Figure>();
        registry.registry.registerEffect<ColorFilter>();
        if (System::IniFile* ini = Setting::SettingServiceSystem::getMainIni())
            ini->getSections().erase("Window.setting.color");
        Window::ToolTips::setWindow(std::make_unique<RecordingTipWindow>());
        makePane();
        // What the program's effect host does with a closing scope.
        host.onRefreshSettingWindow = [this](const Edit::UpdateSection& scope) {
            if (scope.updateColorSetting && pane)
                pane->updateColor();
        };
    }
    ~ColorEditor() override
    {
        host.onRefreshSettingWindow = nullptr;
        pane.reset();
        Platform::DialogWindow::setTestHook({});
        Window::ToolTips::hide();
        Window::ToolTips::setWindow(nullptr);
    }

    void makePane()
    {
        pane = std::make_unique<EffectColorSettingComponent>();
        pane->margin = 4;
        pane->itemHeight = 22;
        pane->layout.hide = 0;
        bind(*pane, pane->area);
        layout(*pane, 600, 500);
    }

    std::shared_ptr<Edit::Object> figure(std::int32_t layer) { return place(kFigure, layer, 0, 99); }
    static Figure& figureOf(const std::shared_ptr<Edit::Object>& object)
    {
        return dynamic_cast<Figure&>(*object->effects.front());
    }
    std::size_t historySize() { return scene().undoHistory.groups.size(); }

    // The pane's colour as bytes.
    std::string paneBytes() const
    {
        const Media::ColorRgb8 bytes = Media::ColorHelper::toRGB8(pane->color);
        return fmt::format("{:02x}{:02x}{:02x}", bytes.r, bytes.g, bytes.b);
    }

    std::unique_ptr<EffectColorSettingComponent> pane;
};

// ---- the undo record ----

TEST(ColorSettingUndoUpdate, CommitComparesTheEightFloatsBitForBit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        ColorF beforeColor;
        ColorF afterColor;
        ColorF afterOld;
        bool changed;
    };
    const ColorF old{0.1f, 0.2f, 0.3f, 1.0f};
    // -0 equals 0 for ==, and a NaN never equals itself: the bytes decide.
    for (const Case c : {Case{{0.5f, 0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}, old, false},
                         Case{{0.0f, 0.5f, 0.5f, 1.0f}, {-0.0f, 0.5f, 0.5f, 1.0f}, old, true},
                         Case{{nan, 0.5f, 0.5f, 1.0f}, {nan, 0.5f, 0.5f, 1.0f}, old, false},
                         Case{{0.5f, 0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}, {0.1f, 0.2f, 0.3f, 0.5f}, true},
                         Case{{0.5f, 0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.5f, 0.999f}, old, true}}) {
        Component::ColorSettingUndoUpdate before{c.beforeColor, old};
        Component::ColorSettingUndoUpdate after{c.afterColor, c.afterOld};
        EXPECT_EQ(Component::ColorSettingUndoUpdate::commit(before, after), c.changed)
            << c.beforeColor.r << " -> " << c.afterColor.r;
    }
}

// ---- setColor ----

TEST_F(ColorEditor, SetColorIgnoresEqualBytesAndKeepsTheHueOfGreyAndBlack)
{
    pane->setColor(ColorF{1.0f, 0.5f, 0.0f, 1.0f});
    EXPECT_FLOAT_EQ(pane->hue, 0.5f / 6.0f);
    EXPECT_FLOAT_EQ(pane->saturation, 1.0f);
    EXPECT_FLOAT_EQ(pane->value, 1.0f);

    // 0.501 and 0.5 are both byte 128: nothing moves, not even H, S, V.
    pane->setColor(ColorF{0.5f, 0.5f, 0.5f, 1.0f});
    pane->hue = 0.25f;
    pane->saturation = 0.75f;
    pane->value = 0.125f;
    pane->setColor(ColorF{0.501f, 0.5f, 0.5f, 0.25f});
    EXPECT_EQ(pane->color, (ColorF{0.5f, 0.5f, 0.5f, 1.0f}));
    EXPECT_FLOAT_EQ(pane->hue, 0.25f);
    EXPECT_FLOAT_EQ(pane->saturation, 0.75f);
    EXPECT_FLOAT_EQ(pane->value, 0.125f);

    // To grey: the hue stays; to black: hue and saturation stay.
    pane->setColor(ColorF{0.0f, 0.0f, 1.0f, 1.0f});
    pane->setColor(ColorF{0.25f, 0.25f, 0.25f, 1.0f});
    EXPECT_FLOAT_EQ(pane->hue, 4.0f / 6.0f);
    EXPECT_FLOAT_EQ(pane->saturation, 0.0f);
    EXPECT_FLOAT_EQ(pane->value, 0.25f);
    pane->setColor(ColorF{0.0f, 0.8f, 0.4f, 1.0f});
    pane->setColor(ColorF{0.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_NEAR(pane->hue, (0.4f / 0.8f + 2.0f) / 6.0f, 1e-6);
    EXPECT_FLOAT_EQ(pane->saturation, 1.0f);
    EXPECT_FLOAT_EQ(pane->value, 0.0f);
}

// ---- binding, names, the header ----

TEST_F(ColorEditor, NamesTellTheEffectTheItemAndSeveralObjects)
{
    auto first = figure(0);
    auto second = figure(1);
    scene().selection.objects = {first, second};
    pane->setTarget(first, &figureOf(first).color, true);
    EXPECT_EQ(pane->title, L"テスト図形 [色] (複数)");
    EXPECT_TRUE(pane->titleEnabled);
    EXPECT_EQ(pane->colorTarget.sameEffects.size(), 1u);
    EXPECT_EQ(pane->colorTarget.sameEffects.front(), second->effects.front());
    EXPECT_EQ(pane->oldColor, (ColorF{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(pane->color, pane->oldColor);

    // The output is named after the object's first effect.
    auto output = std::make_shared<ColorOutput>();
    first->effects.push_back(output);
    pane->setTarget(first, &output->color, false);
    EXPECT_EQ(pane->title, L"テスト図形 [色]");
    EXPECT_TRUE(pane->colorTarget.sameEffects.empty());
    EXPECT_EQ(pane->colorTarget.effect, output);

    // An item of no effect of the object changes nothing.
    ColorOutput stranger;
    pane->setTarget(first, &stranger.color, false);
    EXPECT_EQ(pane->colorTarget.item, &output->color);
}

TEST_F(ColorEditor, UnboundTheHeaderReadsTheTitleInTheDisabledColour)
{
    EXPECT_EQ(pane->title, L"色設定");
    EXPECT_FALSE(pane->titleEnabled);
    recorder.calls.clear();
    pane->procPaint();
    std::vector<std::string> titles;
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
    auto plain = place(ModelTest::kVideoInput, 2, 0, 99);
    scene().setFocusObject(plain);
    pane->showTargetMenu();
    EXPECT_EQ(Window::ToolTips::current().text, L"色の設定対象項目がありません");
    EXPECT_EQ(Window::ToolTips::current().timeout, 3000);

    auto object = figure(0);
    auto filter = std::make_shared<ColorFilter>();
    object->effects.push_back(filter);
    scene().setFocusObject(object);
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
    pane->setColor(ColorF{12 / 255.0f, 200 / 255.0f, 34 / 255.0f, 1.0f});
    pane->applyColor();
    for (const auto& object : {first, second, third}) {
        EXPECT_EQ(bytesOf(figureOf(object).edge), "0cc822");
        EXPECT_FALSE(figureOf(object).edge.unset);
        EXPECT_EQ(bytesOf(figureOf(object).color), "ffffff");
    }
    EXPECT_EQ(bytesOf(otherName->line), "010203");
    EXPECT_EQ(historySize(), before + 1);
    EXPECT_FALSE(undo.isInGroup());

    undo.undo();
    for (const auto& object : {first, second, third})
        EXPECT_EQ(bytesOf(figureOf(object).edge), "000000");
    EXPECT_TRUE(figureOf(first).edge.unset);
    EXPECT_TRUE(figureOf(second).edge.unset);
    EXPECT_FALSE(figureOf(third).edge.unset);
    // The undo's scope reloaded the editor from the item.
    EXPECT_EQ(paneBytes(), "000000");
}

TEST_F(ColorEditor, ApplyWithoutABoundItemOnlyRepaints)
{
    pane->setColor(ColorF{1.0f, 0.0f, 0.0f, 1.0f});
    recorder.calls.clear();
    const std::size_t before = historySize();
    pane->applyColor();
    EXPECT_EQ(historySize(), before);
    EXPECT_FALSE(recorder.drawing().empty());
    EXPECT_EQ(pane->rgbInput.sliders[0].getValue(), 255.0);
}

// ---- layout ----

TEST_F(ColorEditor, LayoutPlacesTheChildrenAndHidesTheHsvRowsWhenNarrow)
{
    using Rect = Window::WindowMouse::Rect;
    auto rectOf = [](const Window::WindowControl& control) {
        const Rect& r = control.unclippedRect;
        return std::vector<std::int32_t>{r.x, r.y, r.width, r.height};
    };
    using V = std::vector<std::int32_t>;
    EXPECT_EQ(rectOf(pane->header), (V{0, 0, 600, 22}));
    EXPECT_EQ(rectOf(pane->separator), (V{0, 22, 600, 4}));
    EXPECT_EQ(rectOf(pane->preview), (V{4, 30, 74, 74}));
    EXPECT_EQ(rectOf(pane->rgbInput), (V{78, 30, 257, 74}));
    EXPECT_EQ(rectOf(pane->hsvInput), (V{339, 30, 257, 74}));
    EXPECT_EQ(rectOf(pane->circle), (V{2, 110, 296, 296}));
    EXPECT_EQ(rectOf(pane->palette), (V{302, 110, 296, 296}));
    // The rows: label squares and sliders on a pitch of 24, 2 down.
    EXPECT_EQ(rectOf(pane->rgbInput.labels[1]), (V{78, 56, 22, 22}));
    EXPECT_EQ(rectOf(pane->rgbInput.sliders[2]), (V{100, 80, 235, 22}));

    // Wi = (W - 12 - 74) / 2 against N = 22 + 22 + the text width.
    const std::int32_t needed = 44 + Control::measureText(*pane->rgbInput.sliders[0].editFormat, L"-999.0").width;
    const std::int32_t narrow = 2 * (needed - 1) + 86;
    layout(*pane, narrow, 500);
    EXPECT_EQ(rectOf(pane->rgbInput), (V{78, 30, narrow - 82, 74}));
    EXPECT_EQ(pane->hsvInput.unclippedRect.width * pane->hsvInput.unclippedRect.height, 0);
    layout(*pane, narrow + 2, 500);
    EXPECT_EQ(rectOf(pane->rgbInput), (V{78, 30, needed, 74}));
    EXPECT_EQ(pane->hsvInput.unclippedRect.width, needed);
}

// ---- the rows ----

TEST_F(ColorEditor, RowsShowRangesAndStepsOfTheirChannels)
{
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
        slider.setTextValue(text, 0);
        slider.endChange();
    };
    // H 360 is hue 1: red, like 0.
    type(hsv.sliders[1], L"100");
    type(hsv.sliders[0], L"360");
    EXPECT_FLOAT_EQ(pane->hue, 1.0f);
    EXPECT_EQ(bytesOf(effect.color), "ff0000");

    type(hsv.sliders[0], L"240");
    EXPECT_EQ(bytesOf(effect.color), "0000ff");
    // S 0: grey, while the H slider keeps 240.
    type(hsv.sliders[1], L"0");
    EXPECT_EQ(bytesOf(effect.color), "ffffff");
    EXPECT_DOUBLE_EQ(hsv.sliders[0].getValue(), 240.0);
    EXPECT_NEAR(pane->hue, 240.0f / 360.0f, 1e-6);
    // Back to S 50 and then V 0: black, H and S stay.
    type(hsv.sliders[1], L"50");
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
    effect.edge.unset = true;
    pane->setTarget(object, &effect.edge, false);
    auto& red = pane->rgbInput.sliders[0];

    // R 0 over black: setColor ignores it, but applyColor still writes
    // the bytes and clears the unset flag.
    const std::size_t before = historySize();
    red.beginChange();
    red.onValueChanged(red);
    red.endChange();
    EXPECT_FALSE(effect.edge.unset);
    EXPECT_EQ(historySize(), before + 1);

    // A drag: begin, three values, end: one step.
    red.beginChange();
    for (const wchar_t* text : {L"10", L"20", L"30"})
        red.setTextValue(text, 0);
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
    preview.procMouseMove(73, 73);
    ASSERT_TRUE(preview.hoverCorner);

    // Equal bytes: nothing, no step.
    const std::size_t before = historySize();
    preview.procMouseDown(73, 73);
    EXPECT_EQ(historySize(), before);

    pane->setColor(ColorF{1.0f, 0.0f, 0.0f, 1.0f});
    pane->applyColor();
    ASSERT_EQ(bytesOf(effect.color), "ff0000");
    preview.procMouseDown(73, 73);
    EXPECT_EQ(bytesOf(effect.color), "ffffff");
    EXPECT_EQ(pane->oldColor, (ColorF{1.0f, 0.0f, 0.0f, 1.0f}));
    preview.procMouseDown(73, 73);
    EXPECT_EQ(bytesOf(effect.color), "ff0000");
    EXPECT_EQ(pane->oldColor, (ColorF{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(historySize(), before + 3);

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
    pane->oldColor = ColorF{1.0f, 1.0f, 1.0f, 1.0f};
    pane->setColor(ColorF{0.0f, 0.0f, 0.0f, 1.0f});
    const std::size_t before = historySize();
    pane->preview.procMouseMove(60, 60);
    pane->preview.procMouseDown(60, 60);
    EXPECT_EQ(pane->color, (ColorF{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(pane->oldColor, (ColorF{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(historySize(), before);
    // Outside the corner: no exchange.
    pane->preview.procMouseMove(54, 60);
    pane->preview.procMouseDown(54, 60);
    EXPECT_EQ(pane->color, (ColorF{1.0f, 1.0f, 1.0f, 1.0f}));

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
    EXPECT_EQ(pane->preview.cornerY, 55);
}

// ---- options, configuration, following the focus ----

TEST_F(ColorEditor, AngleDialogStoresTheAngleAndMarksTheCircleStale)
{
    pane->circle.imageHue = 0.5f;
    Platform::DialogWindow::setTestHook([](Platform::DialogWindow& dialog) {
        for (const auto& control : dialog.controls())
            if (control.className == L"Edit")
                Platform::DialogWindow::setText(control.widget, L"200");
        dialog.sendCommand(6);
    });
    pane->showAngleDialog();
    EXPECT_EQ(pane->colorCircleAngle, 200);
    EXPECT_FLOAT_EQ(pane->circle.imageHue, -1.0f);

    // Out of range: refused, the dialog cancelled, nothing changes.
    pane->circle.imageHue = 0.5f;
    Platform::DialogWindow::setTestHook([](Platform::DialogWindow& dialog) {
        for (const auto& control : dialog.controls())
            if (control.className == L"Edit")
                Platform::DialogWindow::setText(control.widget, L"361");
        dialog.sendCommand(6);
    });
    pane->showAngleDialog();
    EXPECT_EQ(pane->colorCircleAngle, 200);
    EXPECT_FLOAT_EQ(pane->circle.imageHue, 0.5f);
}

TEST_F(ColorEditor, TheGroupIsSavedWithItsDefaultsWhenThePaneGoes)
{
    EXPECT_EQ(pane->colorCircleAngle, 60);
    EXPECT_EQ(pane->selectPalette, L"");
    pane.reset();
    System::IniFile* ini = Setting::SettingServiceSystem::getMainIni();
    ASSERT_NE(ini, nullptr);
    const auto group = ini->getSection("Window.setting.color");
    EXPECT_EQ(group.getValue("ColorCircleAngle").text, "60");
    EXPECT_EQ(group.getKeys().count("SelectPalette"), 1u);
    EXPECT_EQ(group.getValue("SelectPalette").text, "");
}

TEST_F(ColorEditor, FocusBindsWhileShownAndAHiddenPaneUnbinds)
{
    auto first = figure(0);
    auto second = figure(1);
    figureOf(second).color.red = 0;
    edit.setFocusObject(first);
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
        Edit::UpdateSection scope(edit);
        scope.beginUndo();
        undo.pushEffectUpdate(object->effects.front());
        effect.color.green = 0;
    }
    // Nobody told the editor: it still shows white.
    EXPECT_EQ(paneBytes(), "ffffff");
    undo.undo();
    undo.redo();
    EXPECT_EQ(paneBytes(), "ff00ff");
    EXPECT_EQ(pane->rgbInput.sliders[1].getValue(), 0.0);
    EXPECT_EQ(pane->oldColor, (ColorF{1.0f, 1.0f, 1.0f, 1.0f}));
}

TEST_F(ColorEditor, APickedColourIsSetAndAppliedAndACancelledPickChangesNothing)
{
    auto object = figure(0);
    Figure& effect = figureOf(object);
    pane->setTarget(object, &effect.color, false);
    pane->header.beginPick();
    EXPECT_EQ(pane->title, L"マウスクリックで色を取得");
    ASSERT_NE(pane->header.mouseService, nullptr);
    pane->header.mouseService->cancelPickColor();
    EXPECT_EQ(pane->title, L"テスト図形 [色]");
    EXPECT_EQ(bytesOf(effect.color), "ffffff");

    const std::size_t before = historySize();
    const Window::WindowMouse::PickedColor picked{12, 200, 34};
    pane->header.procPickColor(&picked);
    EXPECT_EQ(pane->title, L"テスト図形 [色]");
    EXPECT_EQ(bytesOf(effect.color), "0cc822");
    EXPECT_EQ(paneBytes(), "0cc822");
    EXPECT_EQ(historySize(), before + 1);
}

} // namespace
} // namespace EffectColorSettingComponentTest
