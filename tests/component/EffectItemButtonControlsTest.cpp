// The one-click item controls the setting window's factory makes: check,
// check button, button, select button and scene; their row sharing, their
// one undo step per change, the reload after undo, and the scene menu's
// rules.

#include "component/EffectItemButtonControl.h"
#include "component/EffectItemCheckButtonControl.h"
#include "component/EffectItemCheckControl.h"
#include "component/EffectItemSceneControl.h"
#include "component/EffectItemSelectButtonControl.h"
#include "component/SettingComponent.h"
#include "edit/EffectManager.h"
#include "edit/Object.h"
#include "effect/EffectItemButton.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemSelect.h"
#include "effect/object/WaveImageInput.h"
#include "window/PopupMenu.h"
#include "window/ToolTips.h"

#include "component/ListPaneFixture.h"
#include "support/MenuChooser.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace EffectItemButtonControlsTest {
namespace {

using ::testing::ElementsAre;

// The list is built once, on the first call, and both select buttons refer to it, so it outlives
// every filter that create() makes. With these entries, value 1 reads 中 and value 2 reads 大, the
// texts the two buttons start with.
Effect::EffectItemSelect::SharedList& sizeList()
{
    static Effect::EffectItemSelect::SharedList list = [] {
        Effect::EffectItemSelect::SharedList made;
        // Added out of order: the menu runs by value.
        made.addItem(2, L"大");
        made.addItem(0, L"小");
        made.addItem(1, L"中");
        return made;
    }();
    return list;
}

inline const wchar_t* const kButtonsFilter = L"テストボタンフィルタ";

// Holds at least one item for each kind of control under test. The two float arguments are the
// horizontal share of the row: the pairs 0 to 0.5 and 0.5 to 1 sit side by side, while 0 to 1
// takes the full width. The defaults matter, since the tests count on left starting off, right
// starting on, and the select values starting at 1 and 2.
class ButtonsFilter : public Effect::EffectBase {
public:
    ButtonsFilter() : EffectBase(kButtonsFilter, Effect::EffectType::Filter, Effect::EffectMedia::Video)
    {
        objectClass = Effect::EffectMedia::Video;
    }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<ButtonsFilter>(); }
    Effect::EffectItemCheck check{items, L"角を丸める", false};
    Effect::EffectItemCheckButton left{items, L"左", false, 0.0f, 0.5f};
    Effect::EffectItemCheckButton right{items, L"右", true, 0.5f, 1.0f};
    // No callback is set here, so a press must cope with an empty function until a test assigns
    // one.
    Effect::EffectItemButton silent{items, L"無反応", 0.0f, 1.0f};
    Effect::EffectItemSelectButton first{items, L"一", 1, sizeList(), 0.0f, 0.5f};
    Effect::EffectItemSelectButton second{items, L"二", 2, sizeList(), 0.5f, 1.0f};
    Effect::EffectItemScene scene{items};
};

// A tip window without a screen: it ignores text, position and visibility and answers with fixed
// rectangles. The scene test therefore reads the tip's state from ToolTips::current(), not from
// this object.
class RecordingTipWindow final : public Platform::ToolTipWindow {
public:
    void setText(const std::wstring&) override {}
    void moveTo(std::int32_t, std::int32_t) override {}
    void setShown(bool) override {}
    Rect windowRect() const override { return Rect{0, 0, 100, 20}; }
    Rect virtualScreen() const override { return Rect{0, 0, 10000, 10000}; }
};

class ButtonControls : public ListPaneFixture::ListPaneFixture {
protected:
    // The order counts. The filter type is registered before it is added by name, the pane exists
    // before the refresh hook that dereferences it, and the object gets focus last, when its
    // effect list is complete.
    ButtonControls()
    {
        registry.registry.registerEffect<ButtonsFilter>();
        // The window's own factory makes the controls.
        pane = std::make_unique<Component::SettingComponent>();
        host.onRefreshSettingWindow = [this](const Edit::UpdateSection& scope) { pane->refresh(scope); };
        bind(*pane, pane->paneArea);
        layout(*pane, 400, 600);
        object = place(ModelTest::kVideoInput, 0, 0, 99);
        {
            // The inner block ends this update section before the focus moves to the object.
            Edit::UpdateSection scope(edit);
            Edit::EffectManager::addEffectByName(*object, kButtonsFilter, nullptr);
        }
        edit.setFocusObject(object);
    }
    ~ButtonControls() override
    {
        // The hook goes first because it calls through pane; a refresh arriving after the reset
        // would dereference a null pointer.
        host.onRefreshSettingWindow = nullptr;
        pane.reset();
    }

    // Looks the filter up afresh on each call, so a test sees the effect the object holds now,
    // even after an undo. Index 2 is the place the added filter takes in the object made from
    // kVideoInput; a wrong index or type throws instead of yielding a bad reference.
    ButtonsFilter& filter() { return dynamic_cast<ButtonsFilter&>(*object->effects.at(2)); }
    template <class Control>
    Control& controlOf(const Effect::EffectItem& item)
    {
        // The search goes by the item's address, so the item must belong to the effect the pane
        // currently shows. A missing control, or one of another type, ends in the exception and
        // fails the test.
        for (const auto& panel : pane->panels)
            if (auto* control = panel->findItemControl(&item))
                if (auto* typed = dynamic_cast<Control*>(control))
                    return *typed;
        throw std::runtime_error("no control");
    }
    // A negative dx means the horizontal centre, otherwise dx counts from the left edge. With x 10
    // and width 40, the default clicks at 30 and a dx of 5 clicks at 15. The clipped rectangle
    // keeps the click on the visible part.
    void clickOn(const Window::WindowControl& control, std::int32_t dx = -1)
    {
        const auto& r = control.clippedRect;
        click(dx < 0 ? r.x + r.width / 2 : r.x + dx, r.y + r.height / 2, false);
    }
    std::size_t undoSteps() { return scene().undoHistory.groups.size(); }

    std::unique_ptr<Component::SettingComponent> pane;
    std::shared_ptr<Edit::Object> object;
};

TEST_F(ButtonControls, ALabelPressTogglesAsTheBoxDoesAndUndoReloadsTheBox)
{
    auto& check = controlOf<Component::EffectItemCheckControl>(filter().check);
    EXPECT_EQ(check.box.unclippedRect.width, Component::SettingComponent::getItemPitch());
    // Steps are compared with a baseline, because the fixture's own setup may already have left
    // some in the history.
    const std::size_t before = undoSteps();
    clickOn(check.label);
    EXPECT_TRUE(filter().check.value);
    EXPECT_EQ(undoSteps(), before + 1);
    // The value refresh keeps the panels: the same control shows it.
    auto& same = controlOf<Component::EffectItemCheckControl>(filter().check);
    EXPECT_TRUE(same.box.checked);
    // This reuses the reference found before the first click, which holds only because a value
    // refresh keeps the panels.
    clickOn(same.box);
    EXPECT_FALSE(filter().check.value);
    EXPECT_EQ(undoSteps(), before + 2);

    // Only the second click is taken back: the value went false, true, false, and returns to true.
    // Filter and control are both looked up again afterwards.
    undo.undo();
    EXPECT_TRUE(filter().check.value);
    EXPECT_TRUE(controlOf<Component::EffectItemCheckControl>(filter().check).box.checked);
}

TEST_F(ButtonControls, CheckButtonsShareARowTheRightOneWithoutLeftInset)
{
    auto& left = controlOf<Component::EffectItemCheckButtonControl>(filter().left);
    auto& right = controlOf<Component::EffectItemCheckButtonControl>(filter().right);
    const std::int32_t margin = left.marginWidth;
    // With a margin of zero the inset checks below could not tell the left button from the right
    // one.
    ASSERT_GT(margin, 0);
    EXPECT_EQ(left.unclippedRect.y, right.unclippedRect.y);
    EXPECT_EQ(left.unclippedRect.x + left.unclippedRect.width, right.unclippedRect.x);
    EXPECT_EQ(left.button.unclippedRect.x, left.unclippedRect.x + margin);
    EXPECT_EQ(right.button.unclippedRect.x, right.unclippedRect.x);
    EXPECT_EQ(right.button.unclippedRect.x + right.button.unclippedRect.width,
              right.unclippedRect.x + right.unclippedRect.width - margin);
    EXPECT_TRUE(right.button.checked);

    const std::size_t before = undoSteps();
    clickOn(left.button);
    EXPECT_TRUE(filter().left.value);
    // Right was on from the start and stays on, so the pair are independent toggles, not an
    // exclusive choice.
    EXPECT_TRUE(filter().right.value);
    EXPECT_EQ(undoSteps(), before + 1);
}

TEST_F(ButtonControls, AButtonRunsItsFunctionAndWithoutOneDoesNothing)
{
    const std::size_t before = undoSteps();
    clickOn(controlOf<Component::EffectItemButtonControl>(filter().silent).button);
    EXPECT_EQ(undoSteps(), before);

    int runs = 0;
    // The callback is assigned when the pane is already built, so the press has to use the item's
    // present function.
    filter().silent.callback = [&runs] { ++runs; };
    clickOn(controlOf<Component::EffectItemButtonControl>(filter().silent).button);
    EXPECT_EQ(runs, 1);
    // The callback changes no project data, and the press adds no undo step of its own.
    EXPECT_EQ(undoSteps(), before);
}

TEST_F(ButtonControls, SelectButtonMenuRunsByValueAndAChoiceLeavesItsNeighbour)
{
    auto& first = controlOf<Component::EffectItemSelectButtonControl>(filter().first);
    auto& second = controlOf<Component::EffectItemSelectButtonControl>(filter().second);
    EXPECT_EQ(first.button.text, L"中");
    EXPECT_EQ(second.button.text, L"大");
    EXPECT_EQ(first.unclippedRect.y, second.unclippedRect.y);
    EXPECT_EQ(second.button.unclippedRect.x, second.unclippedRect.x);

    std::vector<Platform::NativeMenu::ItemInfo> shown;
    std::wstring pick = L"小";
    // The chooser answers the menu in the user's place. The entries are copied out while the menu
    // is open, and pick is read at each opening. Both variables are declared first so that they
    // outlive the lambda that refers to them.
    TestSupport::MenuChooser chooser([&](Platform::MenuHandle menu) -> std::uint32_t {
        shown = Platform::NativeMenu::items(menu);
        return TestSupport::findMenuId(menu, pick);
    });
    const std::size_t before = undoSteps();
    clickOn(first.button);
    // An assertion, not an expectation, since the lines below index three entries.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, L"小");
    EXPECT_EQ(shown[1].text, L"中");
    EXPECT_EQ(shown[2].text, L"大");
    EXPECT_TRUE(shown[1].checked);
    EXPECT_FALSE(shown[0].checked || shown[2].checked);
    EXPECT_EQ(filter().first.value, 0);
    EXPECT_EQ(filter().second.value, 2);
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(controlOf<Component::EffectItemSelectButtonControl>(filter().first).button.text, L"小");

    // The checked entry again: no step.
    clickOn(controlOf<Component::EffectItemSelectButtonControl>(filter().first).button);
    // The menu opened again and refilled shown: the tick has moved from 中 to 小. Pick is still 小,
    // equal to the current value 0, so the choice changes nothing and the count stays at one.
    EXPECT_TRUE(shown[0].checked);
    EXPECT_EQ(undoSteps(), before + 1);
}

TEST_F(ButtonControls, SceneControlNamesTheSceneAndOffersOnlyTheOthers)
{
    Window::ToolTips::setWindow(std::make_unique<RecordingTipWindow>());
    auto& control = controlOf<Component::EffectItemSceneControl>(filter().scene);
    EXPECT_EQ(control.sceneText.text, L"未選択");

    // Only the root scene: the hint for three seconds, no menu.
    int menus = 0;
    std::vector<std::wstring> offered;
    {
        TestSupport::MenuChooser chooser([&](Platform::MenuHandle menu) -> std::uint32_t {
            ++menus;
            for (const auto& entry : Platform::NativeMenu::items(menu))
                offered.push_back(entry.text);
            return TestSupport::findMenuId(menu, L"Scene2");
        });
        // The chooser is already in place here, so a menu opened by mistake would be counted.
        clickOn(control.header);
        EXPECT_EQ(menus, 0);
        EXPECT_TRUE(Window::ToolTips::current().visible);
        EXPECT_EQ(Window::ToolTips::current().text, L"シーンを追加すると表示されます");
        EXPECT_EQ(Window::ToolTips::current().timeout, 3000);
        Window::ToolTips::hide();

        // Scene 1 gets a name and scene 2 does not, which covers both the given name and the
        // fallback text Scene2.
        edit.getProject().getOrCreateScene(1)->setName(L"前景");
        edit.getProject().getOrCreateScene(2);
        // Taken after the scenes are created, so that only the menu choice is counted.
        const std::size_t before = undoSteps();
        clickOn(controlOf<Component::EffectItemSceneControl>(filter().scene).header);
        EXPECT_EQ(menus, 1);
        EXPECT_THAT(offered, ElementsAre(L"前景", L"Scene2"));
        EXPECT_EQ(filter().scene.value, 2);
        EXPECT_EQ(undoSteps(), before + 1);
        EXPECT_EQ(controlOf<Component::EffectItemSceneControl>(filter().scene).sceneText.text, L"Scene2");
    }
    // Writing the value directly bypasses the control, so its text has to be brought up to date
    // with updateValue().
    filter().scene.value = 1;
    controlOf<Component::EffectItemSceneControl>(filter().scene).updateValue();
    EXPECT_EQ(controlOf<Component::EffectItemSceneControl>(filter().scene).sceneText.text, L"前景");
    Window::ToolTips::setWindow(nullptr);
}

TEST_F(ButtonControls, TheWaveformPresetButtonOffersTheTypesAndAppliesOneAsOneStep)
{
    auto wave = place(Effect::WaveImageInput::kName, 1, 0, 99);
    // Moving the focus makes the pane show the new object's items; until then controlOf would not
    // find the preset button.
    edit.setFocusObject(wave);
    auto& input = dynamic_cast<Effect::WaveImageInput&>(*wave->effects.at(0));
    std::vector<std::wstring> offered;
    TestSupport::MenuChooser chooser([&](Platform::MenuHandle menu) -> std::uint32_t {
        for (const auto& entry : Platform::NativeMenu::items(menu))
            offered.push_back(entry.text);
        return TestSupport::findMenuId(menu, L"Type3");
    });
    const std::size_t before = undoSteps();
    clickOn(controlOf<Component::EffectItemButtonControl>(input.preset).button);
    EXPECT_THAT(offered, ElementsAre(L"Type1", L"Type2", L"Type3", L"Type4", L"Type5"));
    // Type3: resolutions 32 and 40, spacings 25 and 25, spectrum on.
    EXPECT_EQ(input.horizontalResolution.value, 32);
    EXPECT_EQ(input.verticalResolution.value, 40);
    EXPECT_TRUE(input.spectrum.value);
    // The preset writes several items at once, yet one undo must take them all back together.
    EXPECT_EQ(undoSteps(), before + 1);
}

} // namespace
} // namespace EffectItemButtonControlsTest
