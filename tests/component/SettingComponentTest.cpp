// The object setting window: its section points, its options and their
// menu, scrolling, following focus, edits and scope refreshes, the slider
// dialog, and the item-control base: row sharing, hover, background, the
// commit of a value to the selection with its undo step and item events,
// and the hover notices the media effects install.

#include "component/EffectItemBaseControl.h"
#include "component/SettingComponent.h"
#include "dialog/SliderSettingDialog.h"
#include "edit/EffectManager.h"
#include "edit/Object.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemSelect.h"
#include "effect/ItemControlFactory.h"
#include "effect/object/ImageLoad.h"
#include "effect/object/SceneLoad.h"
#include "setting/SettingService.h"
#include "window/ToolTips.h"

#include "component/ListPaneFixture.h"
#include "support/MenuChooser.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <thread>
#include <atomic>
#include <array>

namespace SettingComponentTest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// ---- a filter whose items the commits change ----

struct SeenEvent {
    // 1 is the change notice sent by a commit, 100 the hover notice.
    std::int32_t type;
    // Compared only by address, to tell which object's effect received the event.
    const Effect::EffectBase* effect;
    // For a change notice this is the address of the changed item, for a hover notice 0.
    std::intptr_t value;
};
// Shared by all filter instances of both definitions and living as long as the process, so the
// fixture clears it before each test.
std::vector<SeenEvent>& seenEvents()
{
    static std::vector<SeenEvent> events;
    return events;
}

// One list serves every instance, which is why it is a static returned by reference. Its values
// are 0, 1 and 2; the commit tests use 5 as a value outside it.
Effect::EffectItemSelect::SharedList& modeList()
{
    static Effect::EffectItemSelect::SharedList list = [] {
        Effect::EffectItemSelect::SharedList made;
        made.addItem(0, L"零");
        made.addItem(1, L"一");
        made.addItem(2, L"二");
        return made;
    }();
    return list;
}

inline const wchar_t* const kSettingFilter = L"テスト設定フィルタ";
inline const wchar_t* const kOtherFilter = L"テスト別設定フィルタ";

// The parameter is a reference to the name variable, because a string literal cannot be a template
// argument itself. Two variables thus give two distinct classes with identical items, which lets
// the tests tell a match by effect definition from a match by item name.
template <const wchar_t* const& Name>
class SettingFilter : public Effect::EffectBase {
public:
    SettingFilter() : EffectBase(Name, Effect::EffectType::Filter, Effect::EffectMedia::Video)
    {
        objectClass = Effect::EffectMedia::Video;
        // Only this item reports its commits through itemEvent. The others leave the flag alone,
        // so a commit to them must record nothing.
        check.notifyChange = true;
    }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<SettingFilter>(); }
    // Records the event in the shared log and reports it as handled, without changing any item.
    bool itemEvent(Effect::ItemEvent& event) override
    {
        seenEvents().push_back({event.type, this, event.value});
        return true;
    }
    // Each item is constructed with the effect's items list, and the rows follow this declaration
    // order: check, mode and quiet take a full row each, while left and right split the fourth.
    Effect::EffectItemCheck check{items, L"通知チェック", false};
    Effect::EffectItemSelect mode{items, L"モード", 1, modeList()};
    Effect::EffectItemCheck quiet{items, L"無通知チェック", false};
    Effect::EffectItemCheckButton left{items, L"左", false, 0.0f, 0.5f};
    Effect::EffectItemCheckButton right{items, L"右", false, 0.5f, 1.0f};
};
using TestFilter = SettingFilter<kSettingFilter>;
using OtherFilter = SettingFilter<kOtherFilter>;

// ---- a control factory that makes the bare template controls ----

class TestFactory : public Effect::ItemControlFactory {
public:
    // Builds a counting template control for the item kinds these tests need, in place of the
    // application's own controls. The item is cast by the type given, so type and item have to
    // agree.
    std::shared_ptr<Component::EffectItemBaseControl> createControl(Effect::ItemControlType type,
                                                                    Window::WindowControl* parent,
                                                                    const std::shared_ptr<Effect::EffectBase>& effect,
                                                                    Effect::EffectItem& item) override
    {
        using Type = Effect::ItemControlType;
        const std::int32_t pitch = Component::SettingComponent::getItemPitch();
        std::shared_ptr<Component::EffectItemBaseControl> made;
        switch (type) {
        case Type::Check:
            made = std::make_shared<Counting<Effect::EffectItemCheck>>(*parent, effect,
                                                                       item.to<Effect::EffectItemCheck>(), pitch);
            break;
        case Type::CheckButton: {
            auto& button = item.to<Effect::EffectItemCheckButton>();
            made = std::make_shared<Counting<Effect::EffectItemCheckButton>>(*parent, effect, button, pitch);
            // The fractions are what let two controls share a row. In a panel 280 wide, 0 to 0.5
            // covers 0 to 140 and 0.5 to 1 covers 140 to 280.
            made->startFraction = button.left;
            made->endFraction = button.right;
            break;
        }
        case Type::Select:
            made = std::make_shared<Counting<Effect::EffectItemSelect>>(*parent, effect,
                                                                        item.to<Effect::EffectItemSelect>(), pitch);
            break;
        case Type::File:
            made = std::make_shared<Counting<Effect::EffectItemFile>>(*parent, effect,
                                                                      item.to<Effect::EffectItemFile>(), pitch);
            break;
        case Type::Scene:
            made = std::make_shared<Counting<Effect::EffectItemScene>>(*parent, effect,
                                                                       item.to<Effect::EffectItemScene>(), pitch);
            break;
        default:
            // Number items end up here, so the panels hold no control for them. Panel heights are
            // therefore computed from the controls actually made.
            return nullptr;
        }
        return made;
    }

    // A template control that counts its value reloads.
    template <class T>
    class Counting : public Component::EffectItemControl<T> {
    public:
        using Component::EffectItemControl<T>::EffectItemControl;
        // Replaces the reload with a count. The state-change test expects exactly 1 on a newly
        // built panel, so building a control must not call this.
        void updateValue() override { ++valueReloads; }
        std::int32_t valueReloads = 0;
    };
};

// Discards everything it is told, despite its name; the tests read the tip from
// ToolTips::current() instead. The fixed rectangles give the tip a size and a screen without a
// real window.
class RecordingTipWindow final : public Platform::ToolTipWindow {
public:
    void setText(const std::wstring&) override {}
    void moveTo(std::int32_t, std::int32_t) override {}
    void setShown(bool) override {}
    Rect windowRect() const override { return Rect{0, 0, 100, 20}; }
    Rect virtualScreen() const override { return Rect{0, 0, 10000, 10000}; }
};

// Joins a setting pane, the test control factory and the host's refresh hook. Most tests focus an
// object, then change it through an UpdateSection scope, whose end reaches the pane through that
// hook and the event hub, and finally inspect the panels, counters or recorded drawing.
class SettingWindow : public ListPaneFixture::ListPaneFixture {
protected:
    SettingWindow()
    {
        // Both filters have to be registered before withFilters can add them by name.
        registry.registry.registerEffect<TestFilter>();
        registry.registry.registerEffect<OtherFilter>();
        seenEvents().clear();
        // Every test starts from the options' defaults.
        if (System::IniFile* ini = Setting::SettingServiceSystem::getMainIni())
            ini->getSections().erase("Setting");
        Control::sliderSetting() = Control::SliderSetting{};
        pane = std::make_unique<Component::SettingComponent>();
        // Must be in place before any object is shown, since the panels ask the installed factory
        // for their controls.
        Effect::ItemControlFactory::install(&factory);
        // Connects the end of an UpdateSection scope to this pane. Without it the scopes in the
        // tests would change the flags but not the panels.
        host.onRefreshSettingWindow = [this](const Edit::UpdateSection& scope) { pane->refresh(scope); };
        bind(*pane, pane->paneArea);
        layout(*pane, 300, 400);
    }
    ~SettingWindow() override
    {
        // The order matters: the hook captures this and uses the pane, so it goes first. The pane
        // then writes its options and drops its controls, and only after that are the factory and
        // the slider options, which it relied on, taken back.
        host.onRefreshSettingWindow = nullptr;
        pane.reset();
        Effect::ItemControlFactory::install(nullptr);
        Dialog::SliderSettingDialog::setHandler({});
        Control::sliderSetting() = Control::SliderSetting{};
    }

    // A video object on layer from 0 to 99 with the filters named.
    std::shared_ptr<Edit::Object> withFilters(std::int32_t layer, std::vector<const wchar_t*> filters)
    {
        // The placed object already holds its input as effect 0 and its output as effect 1, so the
        // first name in filters becomes effect 2 and the next effect 3.
        auto object = place(ModelTest::kVideoInput, layer, 0, 99);
        for (const wchar_t* name : filters)
            Edit::EffectManager::addEffectByName(*object, name, nullptr);
        return object;
    }
    template <class T>
    T& effectAt(const Edit::Object& object, std::size_t index)
    {
        // A wrong index or type throws instead of returning null, so a test built on a false
        // assumption about the chain stops at once.
        return dynamic_cast<T&>(*object.effects.at(index));
    }
    // The control of item in the shown panels.
    template <class T>
    Component::EffectItemControl<T>* controlOf(const Effect::EffectItem& item)
    {
        // Looks only through the panels now shown. The result is null if the item has no control
        // there or if its control is for another item type, and it stays valid only until the
        // panels are rebuilt.
        for (const auto& panel : pane->panels)
            if (auto* control = panel->findItemControl(&item))
                return dynamic_cast<Component::EffectItemControl<T>*>(control);
        return nullptr;
    }
    void select(std::initializer_list<std::shared_ptr<Edit::Object>> objects)
    {
        // Adds to the selection without clearing it or moving the focus, which the tests set
        // separately.
        for (const auto& object : objects)
            scene().selection.objects.push_back(object);
    }

    // Declared before the pane, so it is destroyed after it.
    TestFactory factory;
    std::unique_ptr<Component::SettingComponent> pane;
};

// ---- section points ----

TEST_F(SettingWindow, SectionPointsFollowTheCursorByHalfSections)
{
    auto object = place(ModelTest::kVideoInput, 0, 0, 19);
    // One boundary in frames 0 to 19 makes two sections and three points: 0, 10 and 19.
    object->sectionOffsets = {10};
    pane->setObject(object);
    struct Case {
        std::int32_t frame;
        std::int32_t mode;
        std::int32_t nearest;
        std::int32_t shown;
    };
    // Points at 0, 10 and 19: section 1 is 9 long, so 14 stays with point
    // 1 and 15 is nearer point 2, which mode 2 does not show.
    for (const Case c : {Case{14, 2, 1, 1}, Case{15, 0, 2, 2}, Case{15, 1, 2, 2}, Case{15, 2, 2, 1}, Case{5, 2, 0, 0},
                         Case{6, 0, 1, 1}, Case{19, 1, 2, 2}}) {
        // Set directly, so the frame has to be applied again afterwards for the shown point to
        // follow the mode.
        pane->sectionViewMode = c.mode;
        pane->updateSectionPosition(c.frame);
        EXPECT_EQ(pane->nearestPoint, c.nearest) << c.frame << " mode " << c.mode;
        EXPECT_EQ(pane->shownPoint, c.shown) << c.frame << " mode " << c.mode;
        EXPECT_EQ(pane->sectionCount, 2);
    }
    // Without boundaries the second half is nearer the end point.
    object->sectionOffsets.clear();
    // The points are now 0 and 19: frame 9 is 9 from the start and 10 from the end, frame 10 the
    // other way round. The one remaining section is found by the update, as nothing announces the
    // cleared list.
    pane->sectionViewMode = 0;
    pane->updateSectionPosition(9);
    EXPECT_EQ(pane->nearestPoint, 0);
    pane->updateSectionPosition(10);
    EXPECT_EQ(pane->nearestPoint, 1);
    EXPECT_EQ(pane->shownPoint, 1);
    EXPECT_EQ(pane->sectionCount, 1);
}

TEST_F(SettingWindow, ARenderThreadSeesTheShownObjectAndPointAsPublished)
{
    auto first = place(ModelTest::kVideoInput, 0, 0, 19);
    first->sectionOffsets = {10};
    auto second = place(ModelTest::kVideoInput, 1, 0, 19);
    // A render worker reads what the main thread changes: each read is a
    // state the pane was in (no object and no point, or an object of its
    // with one of its points), never a torn one.
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread worker([&] {
        while (!done) {
            const Component::SettingComponent::Shown shown = pane->shownForRender();
            // Object and point have to come from one published state. A missing object with a
            // point, or a present one with -1, counts as torn, as does a point beyond the object's
            // last.
            const bool none = shown.object == nullptr && shown.point == -1;
            const bool firstPoint = shown.object == first.get() && shown.point >= 0 && shown.point <= 2;
            const bool secondPoint = shown.object == second.get() && shown.point >= 0 && shown.point <= 1;
            if (!none && !firstPoint && !secondPoint)
                ++torn;
            ++reads;
        }
    });
    for (int round = 0; round < 200; ++round) {
        // Rounds go first, second, none, second, first, none and so on, so the reader meets
        // changes between two objects as well as to and from none.
        pane->setObject(round % 3 == 2 ? nullptr : round % 2 == 0 ? first : second);
        // Also runs in the rounds without an object, where the point has to remain -1.
        pane->updateSectionPosition(round % 20);
    }
    // Keeps the test from passing merely because the worker was scheduled too late to read
    // anything.
    while (reads < 100)
        std::this_thread::yield();
    done = true;
    // The worker uses locals of this test by reference, so it has to end before they do and before
    // the final count is read.
    worker.join();
    EXPECT_EQ(torn.load(), 0);
    // The main thread reads the fields themselves.
    pane->setObject(first);
    pane->updateSectionPosition(12);
    EXPECT_EQ(pane->shownForRender().object, first.get());
    // Frame 12 is 2 away from the boundary at 10 and 7 from the end at 19, so point 1 is shown.
    EXPECT_EQ(pane->shownForRender().point, 1);
}

TEST_F(SettingWindow, TheCursorListenerMovesTheShownPointAndTheGauge)
{
    auto object = place(ModelTest::kVideoInput, 0, 0, 19);
    object->sectionOffsets = {10};
    edit.setFocusObject(object);
    pane->sectionViewMode = 0;
    // Nothing calls the pane directly here; the edit's frame change has to reach it. Frame 16 is 6
    // from point 1 and 3 from point 2, and mode 0 shows the nearest.
    edit.setFrame(16);
    EXPECT_EQ(pane->shownPoint, 2);
    EXPECT_EQ(pane->header.gauge.frame, 16);
}

// ---- options ----

TEST_F(SettingWindow, OptionsStartAtTheirDefaultsAndAreWrittenToSectionSetting)
{
    EXPECT_EQ(pane->sectionViewMode, 2);
    EXPECT_EQ(pane->displayPositionByFrame, 0);
    const Control::SliderSetting& sliders = Control::sliderSetting();
    EXPECT_EQ(sliders.sliderMoveMode, 1);
    EXPECT_EQ(sliders.sliderMoveRatio, 100);
    // The four flags are summed because each is expected to be 0.
    EXPECT_EQ(
        sliders.slideMouseHidden + sliders.sliderButtonHidden + sliders.sliderCursorHidden + sliders.sliderDirectMove,
        0);
    pane->displayPositionByFrame = 1;
    // Destroying the pane is what writes the options. The fixture's own reset later finds an empty
    // pointer and does nothing.
    pane.reset();
    System::IniFile* ini = Setting::SettingServiceSystem::getMainIni();
    ASSERT_NE(ini, nullptr);
    const auto setting = ini->getSection("Setting");
    // The mode was left at its default and is still written out, so the section holds unchanged
    // options as well as changed ones.
    EXPECT_EQ(setting.getValue("SectionViewMode").text, "2");
    EXPECT_EQ(setting.getValue("DisplayPositionByFrame").text, "1");
    EXPECT_EQ(setting.getValue("SliderMoveRatio").text, "100");
    EXPECT_EQ(setting.getValue("SliderDirectMove").text, "0");
    // The mode no longer lives with the window's placement.
    EXPECT_EQ(ini->getSection("Window.setting").getKeys().count("SectionViewMode"), 0u);
}

TEST_F(SettingWindow, OptionMenuListsTheEntriesInOrderAndAModeTellsTheEditors)
{
    std::vector<std::shared_ptr<Edit::Object>> changed;
    hub.add<Event::EventService::ObjectsChanged>(
        [&](const std::shared_ptr<Edit::Object>& object) { changed.push_back(object); });
    // Switched away from its default so that the inverted check mark of the matching entry can be
    // told from the others.
    Control::sliderSetting().sliderButtonHidden = 1;
    std::vector<Platform::NativeMenu::ItemInfo> options;
    std::vector<Platform::NativeMenu::ItemInfo> modes;
    std::vector<Platform::NativeMenu::ItemInfo> whole;
    // The entries are copied inside the callback, while the menu is open, and the returned id then
    // picks the entry that sets mode 0.
    TestSupport::MenuChooser chooser([&](Platform::MenuHandle menu) {
        whole = Platform::NativeMenu::items(menu);
        options = Platform::NativeMenu::items(TestSupport::findMenuItem(menu, L"オプション").subMenu);
        modes = Platform::NativeMenu::items(TestSupport::findMenuItem(menu, L"区間表示").subMenu);
        return TestSupport::findMenuId(menu, L"区間表示しない");
    });
    contextMenu(100, 200);
    EXPECT_THAT(texts(options),
                ElementsAre("区間表示", "-", "スライダーの移動量の設定", "-", "スライダーをクリックした位置に移動",
                            "スライダーの増減ボタンを表示", "スライダーの値の位置を表示",
                            "スライド時にマウスを移動しない", "再生位置をフレーム番号で表示"));
    EXPECT_THAT(texts(modes), ElementsAre("区間表示しない", "区間表示する", "2点間のみ表示"));
    ASSERT_EQ(modes.size(), 3u);
    EXPECT_FALSE(modes[0].checked);
    // An entry's position is not its mode number: the stored mode 2 checks the second entry, not
    // the third.
    EXPECT_TRUE(modes[1].checked); // mode 2
    EXPECT_TRUE(modes[0].radio && modes[1].radio && modes[2].radio);
    // Buttons hidden: "show the buttons" is unchecked; the others as stored.
    EXPECT_FALSE(options[5].checked);
    EXPECT_TRUE(options[6].checked);
    EXPECT_FALSE(options[4].checked);
    // The window placement follows the options.
    ASSERT_GE(whole.size(), 2u);
    EXPECT_EQ(ControlTest::utf8(whole[0].text), "オプション");
    EXPECT_EQ(pane->sectionViewMode, 0);
    // Exactly one notification is sent, with no object, which listeners take as a change not tied
    // to a particular one.
    EXPECT_THAT(changed, ElementsAre(nullptr));
}

TEST_F(SettingWindow, AToggleFlipsItsOptionAndRebuildsThePanels)
{
    edit.setFocusObject(withFilters(0, {kSettingFilter}));
    const std::int32_t before = pane->rebuildCount;
    TestSupport::MenuChooser chooser(
        [](Platform::MenuHandle menu) { return TestSupport::findMenuId(menu, L"スライド時にマウスを移動しない"); });
    contextMenu(100, 200);
    EXPECT_EQ(Control::sliderSetting().slideMouseHidden, 1);
    // The count is compared with the one taken after focusing, because showing the object already
    // built the panels once.
    EXPECT_EQ(pane->rebuildCount, before + 1);
    EXPECT_EQ(pane->panels.size(), 2u);
}

// ---- the slider dialog ----

TEST_F(SettingWindow, SliderDialogOkStoresBothValuesAndRebuildsCancelKeepsEverything)
{
    edit.setFocusObject(withFilters(0, {kSettingFilter}));
    // Kept as an address to show that cancelling leaves the very same panel in place, not an equal
    // new one.
    const Component::EffectSetting* firstPanel = pane->panels.front().get();
    const std::int32_t before = pane->rebuildCount;
    std::int32_t offeredMode = -1;
    std::int32_t offeredRatio = -1;
    // Stands in for the user: the fields are what was typed and the returned value says whether OK
    // was pressed. The fields are changed here even though the dialog is cancelled, so the pane
    // may copy them only after a true result.
    Dialog::SliderSettingDialog::setHandler([&](Dialog::SliderSettingDialog& dialog) {
        offeredMode = dialog.moveMode;
        offeredRatio = dialog.moveRatio;
        dialog.moveMode = 2;
        dialog.moveRatio = 250;
        return false;
    });
    pane->showSliderDialog();
    EXPECT_EQ(offeredMode, 1);
    EXPECT_EQ(offeredRatio, 100);
    EXPECT_EQ(Control::sliderSetting().sliderMoveMode, 1);
    EXPECT_EQ(Control::sliderSetting().sliderMoveRatio, 100);
    EXPECT_EQ(pane->rebuildCount, before);
    EXPECT_EQ(pane->panels.front().get(), firstPanel);

    Dialog::SliderSettingDialog::setHandler([](Dialog::SliderSettingDialog& dialog) {
        dialog.moveMode = 2;
        dialog.moveRatio = 250;
        return true;
    });
    pane->showSliderDialog();
    EXPECT_EQ(Control::sliderSetting().sliderMoveMode, 2);
    EXPECT_EQ(Control::sliderSetting().sliderMoveRatio, 250);
    // Both values are stored with a single rebuild.
    EXPECT_EQ(pane->rebuildCount, before + 1);
}

// ---- scrolling ----

TEST_F(SettingWindow, ScrollingKeepsAMarginBelowTheLastPanel)
{
    struct Case {
        std::int32_t height;
        std::int32_t content;
        std::int32_t wanted;
        std::int32_t position;
        std::int32_t barMax;
    };
    // Header 40 (the shipped style), pitch 24: margin = height / 8 within
    // [24, 96].
    for (const Case c : {Case{300, 500, 1000, 277, 537}, Case{100, 500, 1000, 464, 524}, Case{300, 500, -5, 0, 537},
                         Case{300, 100, 50, 0, 137}, Case{1000, 500, 1000, 0, 596}}) {
        // Written by hand so the arithmetic can be tested without building panels of a given
        // height.
        pane->contentHeight = c.content;
        layout(*pane, 300, c.height);
        pane->scrollTo(c.wanted);
        EXPECT_EQ(pane->getScrollPosition(), c.position) << c.height << " " << c.content;
        EXPECT_EQ(pane->scrollBar.max, c.barMax) << c.height << " " << c.content;
    }
}

TEST_F(SettingWindow, ShortContentFillsTheBlankBelowIt)
{
    pane->contentHeight = 100;
    layout(*pane, 300, 300);
    // Drops what the layout drew, so the fill below has to come from scrollTo itself.
    recorder.calls.clear();
    pane->scrollTo(0);
    // Header 40 + 100 = 140: from there to the bottom, left of the scroll bar.
    EXPECT_THAT(recorder.calls, ::testing::Contains("fill 0 140 280 300 Background"));
}

TEST_F(SettingWindow, RightDragAndWheelScroll)
{
    pane->contentHeight = 500;
    layout(*pane, 300, 300);
    pane->scrollTo(100);
    pane->procRButtonDown(10, 100);
    // The press remembers the scroll position, and the drag subtracts its vertical distance from
    // it: 100 + 40 = 140. Dragging down by 300 would give a negative position, which stops at 0.
    EXPECT_EQ(pane->grabStart, 100);
    pane->procMouseDrag(0, -40);
    EXPECT_EQ(pane->getScrollPosition(), 140);
    pane->procMouseDrag(0, 300);
    EXPECT_EQ(pane->getScrollPosition(), 0);
    // A notch down moves by the bar's step, 2 × (22 + 2).
    pane->procMouseWheel(10, 100, -120);
    EXPECT_EQ(pane->getScrollPosition(), 48);
    pane->procMouseWheel(10, 100, 120);
    EXPECT_EQ(pane->getScrollPosition(), 0);
}

// ---- following focus and edits ----

TEST_F(SettingWindow, PanelsFollowTheFocusAndRebuildOnlyWhenTheyMust)
{
    auto object = withFilters(0, {kSettingFilter});
    auto other = withFilters(1, {});
    edit.setFocusObject(object);
    ASSERT_EQ(pane->panels.size(), 2u); // the input with its output, the filter
    // The output has no panel of its own but is attached to the input's, so three effects make two
    // panels.
    EXPECT_EQ(pane->panels[0]->output.get(), object->effects[1].get());
    EXPECT_EQ(pane->panels[1]->effect.get(), object->effects[2].get());
    EXPECT_EQ(pane->rebuildCount, 1);

    // Focusing it again builds nothing.
    pane->setObject(object);
    EXPECT_EQ(pane->rebuildCount, 1);

    // Another object's change leaves the pane alone; an empty one refreshes.
    const std::int32_t updates = pane->header.updateCount;
    // The header's update count shows whether the pane reacted at all, which the rebuild count
    // cannot, since a refresh does not rebuild.
    hub.fire<Event::EventService::ObjectsChanged>(other);
    EXPECT_EQ(pane->header.updateCount, updates);
    hub.fire<Event::EventService::ObjectsChanged>(std::shared_ptr<Edit::Object>());
    EXPECT_EQ(pane->header.updateCount, updates + 1);
    EXPECT_EQ(pane->rebuildCount, 1);

    // A chain change clears the panels; its object-changed call rebuilds.
    {
        // The braces matter: the flags only take effect when the scope is destroyed. The filter is
        // added while it is open, so the rebuild that follows sees the longer chain.
        Edit::UpdateSection scope(edit);
        scope.updateEffect = true;
        scope.notifyObject = true;
        scope.object = object;
        Edit::EffectManager::addEffectByName(*object, kSettingFilter, nullptr);
    }
    // Clearing and rebuilding together count as one build, and the third panel belongs to the
    // added filter.
    EXPECT_EQ(pane->rebuildCount, 2);
    EXPECT_EQ(pane->panels.size(), 3u);
    EXPECT_THAT(host.calls, ::testing::Contains("refreshSettingWindow 100"));
}

TEST_F(SettingWindow, AChainChangeAloneLeavesNoPanelsUntilTheObjectChangedCall)
{
    auto object = withFilters(0, {kSettingFilter});
    edit.setFocusObject(object);
    {
        Edit::UpdateSection scope(edit);
        // Without notifyObject the scope sends no object-changed call, so the panels stay cleared
        // until the test makes that call itself.
        scope.updateEffect = true;
    }
    EXPECT_TRUE(pane->panels.empty());
    pane->onObjectChanged(object);
    EXPECT_EQ(pane->panels.size(), 2u);
}

TEST_F(SettingWindow, AStateChangeReloadsValuesAndKeepsThePanels)
{
    auto object = withFilters(0, {kSettingFilter});
    edit.setFocusObject(object);
    auto& filter = effectAt<TestFilter>(*object, 2);
    auto* control =
        dynamic_cast<TestFactory::Counting<Effect::EffectItemCheck>*>(controlOf<Effect::EffectItemCheck>(filter.check));
    ASSERT_NE(control, nullptr);
    const Component::EffectSetting* panel = pane->panels[1].get();
    {
        Edit::UpdateSection scope(edit);
        scope.updateEffectState = true;
    }
    // The same panel means the same controls, which is also what keeps the control pointer usable
    // for the next check.
    EXPECT_EQ(pane->panels[1].get(), panel);
    EXPECT_EQ(control->valueReloads, 1);
    // A section change marks the state stale: the next refresh recomputes.
    {
        Edit::UpdateSection scope(edit);
        scope.updateSection = true;
    }
    // A count of 0 marks the section data as stale. A shown object has at least one section, so
    // the value cannot be confused with a computed one.
    EXPECT_EQ(pane->sectionCount, 0);
    pane->onObjectChanged(nullptr);
    EXPECT_EQ(pane->sectionCount, 1);
}

TEST_F(SettingWindow, ADeletedObjectOrAnEmptyFocusClearsThePane)
{
    auto object = withFilters(0, {kSettingFilter});
    edit.setFocusObject(object);
    // An object that is on no layer is treated as deleted, even though the test still holds it.
    // The pane finds out when the change is announced, not when the field is written.
    object->layerIndex = -1;
    hub.fire<Event::EventService::ObjectsChanged>(object);
    EXPECT_EQ(pane->shownObject, nullptr);
    EXPECT_TRUE(pane->panels.empty());
    EXPECT_EQ(pane->shownPoint, -1);

    object->layerIndex = 0;
    // The object was dropped completely, so showing it again has to build its panels anew instead
    // of being taken for the one already shown.
    pane->setObject(object);
    EXPECT_EQ(pane->panels.size(), 2u);
    edit.setFocusObject(nullptr);
    EXPECT_TRUE(pane->panels.empty());
}

TEST_F(SettingWindow, PanelsStackByTheirRowsAndFoldedPanelsShowTheTitleRowOnly)
{
    auto object = withFilters(0, {kSettingFilter});
    edit.setFocusObject(object);
    const std::int32_t title = 26; // SettingItemHeight + 4
    const std::int32_t pitch = 24;
    // The input panel: the title row and a full row per control (the
    // number items have none here); the filter's three full rows and the
    // shared row.
    ASSERT_EQ(pane->panels.size(), 2u);
    const auto inputHeight = title + pitch * static_cast<std::int32_t>(pane->panels[0]->itemControls.size());
    EXPECT_EQ(pane->panels[0]->relativeRect.height, inputHeight);
    EXPECT_EQ(pane->panels[1]->relativeRect.y, inputHeight);
    // The filter has five items but four rows, as left and right share one: 26 + 4 * 24 = 122.
    EXPECT_EQ(pane->panels[1]->relativeRect.height, title + 4 * pitch);
    EXPECT_EQ(pane->contentHeight, inputHeight + title + 4 * pitch);

    auto& filter = effectAt<TestFilter>(*object, 2);
    auto* left = controlOf<Effect::EffectItemCheckButton>(filter.left);
    auto* right = controlOf<Effect::EffectItemCheckButton>(filter.right);
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->unclippedRect.y, right->unclippedRect.y);
    EXPECT_EQ(left->unclippedRect.x, pane->panels[1]->unclippedRect.x);
    // The shared row has neither gap nor overlap: left ends where right begins, and right ends at
    // the panel's edge.
    EXPECT_EQ(left->unclippedRect.x + left->unclippedRect.width, right->unclippedRect.x);
    EXPECT_EQ(right->unclippedRect.x + right->unclippedRect.width,
              pane->panels[1]->unclippedRect.x + pane->panels[1]->unclippedRect.width);

    filter.hide = true;
    // The flag by itself changes nothing on screen. The controls have to be made again, which
    // leaves none for a folded panel, and the layout then shrinks it to its title. The left and
    // right pointers are no longer valid after this.
    pane->panels[1]->createItemControls();
    pane->layoutPanels();
    EXPECT_TRUE(pane->panels[1]->itemControls.empty());
    EXPECT_EQ(pane->panels[1]->relativeRect.height, title);
}

TEST_F(SettingWindow, TitleRowsNameTheEffectsAndPaintIntoThePane)
{
    edit.setFocusObject(withFilters(0, {kSettingFilter}));
    recorder.calls.clear();
    pane->procPaint();
    const std::string input =
        ControlTest::utf8(std::wstring(ModelTest::kVideoInput) + L" [" + ModelTest::kVideoOutput + L"]");
    // The quotes are part of the search, so a title matches only as a whole and not as a piece of
    // a longer one.
    auto hasText = [this](const std::string& text) {
        return std::any_of(recorder.calls.begin(), recorder.calls.end(), [&text](const std::string& call) {
            return call.find("'" + text + "'") != std::string::npos;
        });
    };
    EXPECT_TRUE(hasText(input));
    EXPECT_TRUE(hasText(ControlTest::utf8(kSettingFilter)));
}

// ---- the item-control base ----

TEST_F(SettingWindow, ACommitReachesTheSameItemOfTheSelectionInOneUndoStep)
{
    auto shown = withFilters(0, {kSettingFilter});
    auto second = withFilters(1, {kSettingFilter});
    auto third = withFilters(2, {kSettingFilter});
    auto otherDefinition = withFilters(3, {kOtherFilter});
    auto renamed = withFilters(4, {kSettingFilter});
    auto rekinded = withFilters(5, {kSettingFilter});
    // The next two objects each differ from the shown one in a single respect, the item's name or
    // its kind. Together with the other definition they show that all three have to match before a
    // commit reaches an item.
    effectAt<TestFilter>(*renamed, 2).check.name = L"別の名前";
    effectAt<TestFilter>(*rekinded, 2).check.kind = Effect::ItemKind::CheckButton;
    select({shown, second, third, otherDefinition, renamed, rekinded});
    edit.setFocusObject(shown);
    auto* control = controlOf<Effect::EffectItemCheck>(effectAt<TestFilter>(*shown, 2).check);
    ASSERT_NE(control, nullptr);
    // Placing objects and adding filters must leave no undo step, or the final check could not
    // show that one undo took everything back.
    ASSERT_FALSE(undo.canUndo());
    {
        Edit::UpdateSection scope(edit);
        control->commitValue(true, scope);
        // One entry each for shown, second and third, still pending because the scope is open.
        // Closing it joins them into one step.
        EXPECT_EQ(undo.getPendingCount(), 3u);
        EXPECT_TRUE(scope.notifyObject && scope.updateTimeSetting);
        EXPECT_EQ(scope.object, shown);
    }
    EXPECT_TRUE(effectAt<TestFilter>(*shown, 2).check.value);
    EXPECT_TRUE(effectAt<TestFilter>(*second, 2).check.value);
    EXPECT_TRUE(effectAt<TestFilter>(*third, 2).check.value);
    EXPECT_FALSE(effectAt<OtherFilter>(*otherDefinition, 2).check.value);
    EXPECT_FALSE(effectAt<TestFilter>(*renamed, 2).check.value);
    EXPECT_FALSE(effectAt<TestFilter>(*rekinded, 2).check.value);
    // The own notifying item alone hears of it, with its address.
    ASSERT_EQ(seenEvents().size(), 1u);
    // Three items changed but there is one event: the copies in the other selected objects are
    // written without notifying their effects.
    EXPECT_EQ(seenEvents()[0].type, 1);
    EXPECT_EQ(seenEvents()[0].effect, shown->effects[2].get());
    EXPECT_EQ(seenEvents()[0].value, reinterpret_cast<std::intptr_t>(&effectAt<TestFilter>(*shown, 2).check));

    // One step takes all three back.
    undo.undo();
    // The effects are looked up again instead of being kept from before the undo, so the checks
    // hold even if it replaces them.
    EXPECT_FALSE(effectAt<TestFilter>(*shown, 2).check.value);
    EXPECT_FALSE(effectAt<TestFilter>(*second, 2).check.value);
    EXPECT_FALSE(effectAt<TestFilter>(*third, 2).check.value);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(SettingWindow, AChoiceOutsideTheListStoresTheFirstAndAQuietItemSendsNoEvent)
{
    auto shown = withFilters(0, {kSettingFilter});
    auto second = withFilters(1, {kSettingFilter});
    select({shown, second});
    edit.setFocusObject(shown);
    auto& own = effectAt<TestFilter>(*shown, 2);
    {
        Edit::UpdateSection scope(edit);
        // 5 is not in the list, so its first entry, 0, is stored instead. The item starts at 1,
        // which makes the fallback visible, and the second object receives the corrected value
        // too.
        controlOf<Effect::EffectItemSelect>(own.mode)->commitValue(5, scope);
    }
    EXPECT_EQ(own.mode.value, 0);
    EXPECT_EQ(effectAt<TestFilter>(*second, 2).mode.value, 0);
    {
        Edit::UpdateSection scope(edit);
        controlOf<Effect::EffectItemSelect>(own.mode)->commitValue(2, scope);
        controlOf<Effect::EffectItemCheck>(own.quiet)->commitValue(true, scope);
    }
    EXPECT_EQ(own.mode.value, 2);
    EXPECT_TRUE(effectAt<TestFilter>(*second, 2).quiet.value);
    // Neither mode nor quiet has notifyChange set, so even commits that change a value leave the
    // log empty.
    EXPECT_TRUE(seenEvents().empty());
}

TEST_F(SettingWindow, ApplyToSelectionReachesTheNumberItemsOfTheSameDefinition)
{
    auto shown = withFilters(0, {kSettingFilter, ModelTest::kVideoFilter});
    auto second = withFilters(1, {kSettingFilter, ModelTest::kVideoFilter});
    // Its filter at index 2 is of the other definition, but the video filter at index 3 is the
    // same. Only the effect the control is bound to counts, so this object is reached as well.
    auto other = withFilters(2, {kOtherFilter, ModelTest::kVideoFilter});
    select({shown, second, other});
    edit.setFocusObject(shown);
    // A bare base control bound to the video filter's number item.
    Component::EffectItemControl<Effect::EffectItemNumber> control(pane->panels[2]->body, shown->effects[3],
                                                                   effectAt<ModelTest::VideoFilter>(*shown, 3).x, 24);
    std::vector<Edit::Object*> reached;
    // The objects come in selection order, with the shown one once and not a second time as the
    // control's own.
    control.applyToSelection([&](Edit::Object& object, Effect::EffectItem&) { reached.push_back(&object); });
    EXPECT_THAT(reached, ElementsAre(shown.get(), second.get(), other.get()));
}

TEST_F(SettingWindow, HoverSendsEventHundredOnlyWithACallbackAndOnlyClickControlsPaintIt)
{
    auto shown = withFilters(0, {kSettingFilter});
    edit.setFocusObject(shown);
    auto& filter = effectAt<TestFilter>(*shown, 2);
    auto* control = controlOf<Effect::EffectItemCheck>(filter.quiet);
    ASSERT_NE(control, nullptr);
    control->procMouseHover();
    EXPECT_TRUE(seenEvents().empty());
    // Installs the hover callback that sends the event. The item itself is a quiet one, so hover
    // notices do not depend on notifyChange.
    control->setUpdateEvent();
    control->procMouseHover();
    ASSERT_EQ(seenEvents().size(), 1u);
    EXPECT_EQ(seenEvents()[0].type, 100);
    EXPECT_EQ(seenEvents()[0].value, 0);

    // Gives the brush a name in the recorded calls, which the search below looks for.
    recorder.name(brushes.get(Window::StyleBrushList::GroupingHover), "GroupingHover");
    auto paintedHover = [&] {
        recorder.calls.clear();
        control->hover = true;
        control->procPaint();
        control->hover = false;
        return std::any_of(recorder.calls.begin(), recorder.calls.end(),
                           [](const std::string& call) { return call.find("GroupingHover") != std::string::npos; });
    };
    // The control has a hover callback by now, but it still paints no highlight; that takes a
    // click callback.
    EXPECT_FALSE(paintedHover());
    bool clicked = false;
    control->clickCallback = [&clicked] { clicked = true; };
    EXPECT_TRUE(paintedHover());
    control->procMouseDown(2, 2);
    EXPECT_TRUE(clicked);
}

TEST_F(SettingWindow, TheBaseRefusesAFile)
{
    auto shown = withFilters(0, {kSettingFilter});
    edit.setFocusObject(shown);
    auto* control = controlOf<Effect::EffectItemCheck>(effectAt<TestFilter>(*shown, 2).check);
    ASSERT_NE(control, nullptr);
    try {
        control->updateFile(L"a.png");
        // Reached only if updateFile returns normally. The exception is caught by hand so that its
        // message can be checked for both the reason and the method's name.
        FAIL() << "no exception";
    } catch (const std::exception& error) {
        EXPECT_THAT(error.what(), HasSubstr("not implement."));
        EXPECT_THAT(error.what(), HasSubstr("Component::EffectItemBaseControl::updateFile"));
    }
}

TEST_F(SettingWindow, MediaEffectsInstallTheHoverNoticeOnTheirFileOrSceneControl)
{
    // The tip window is global, so it is installed for this test alone and removed at its end.
    Window::ToolTips::setWindow(std::make_unique<RecordingTipWindow>());
    auto image = place(L"画像ファイル", 0, 0, 10);
    auto& load = effectAt<Effect::ImageLoad>(*image, 0);
    // The file does not exist, so the notice has to name the path even when there is nothing to
    // load. It is set before the focus moves, when the controls are built.
    load.file.path = L"/nowhere/picture.png";
    edit.setFocusObject(image);
    auto* fileControl = controlOf<Effect::EffectItemFile>(load.file);
    ASSERT_NE(fileControl, nullptr);
    // The test never installs this callback, so the effect must have done so while its panel was
    // built.
    ASSERT_TRUE(fileControl->hoverCallback);
    fileControl->procMouseHover();
    EXPECT_THAT(ControlTest::utf8(Window::ToolTips::current().text), HasSubstr("/nowhere/picture.png"));
    // Hides the file's tip, which would otherwise satisfy the visibility check for the scene
    // control further down.
    Window::ToolTips::hide();

    // A scene item naming a scene of the project: its information shows.
    edit.getProject().getOrCreateScene(1);
    auto scene = place(L"シーン", 1, 0, 10);
    effectAt<Effect::SceneLoad>(*scene, 0).scene.value = 1;
    edit.setFocusObject(scene);
    auto* sceneControl = controlOf<Effect::EffectItemScene>(effectAt<Effect::SceneLoad>(*scene, 0).scene);
    ASSERT_NE(sceneControl, nullptr);
    ASSERT_TRUE(sceneControl->hoverCallback);
    sceneControl->procMouseHover();
    EXPECT_TRUE(Window::ToolTips::current().visible);
    Window::ToolTips::hide();
    Window::ToolTips::setWindow(nullptr);
}

} // namespace
} // namespace SettingComponentTest
