// The integer rows of the setting window: what 0 shows (a zero text, the
// layer range's "---", or the number), a whole slider change as one undo
// step on the shown object only, and the layer range reaching the layer at
// once while a plain integer leaves the layers alone.

#include "component/EffectItemIntegerControl.h"
#include "component/EffectItemNumberControl.h"
#include "component/SettingComponent.h"
#include "control/SliderSetting.h"
#include "edit/EffectManager.h"
#include "edit/Object.h"
#include "effect/EffectItemInteger.h"
#include "effect/object/CameraControl.h"
#include "effect/object/WaveImageInput.h"

#include "component/ListPaneFixture.h"

#include <gtest/gtest.h>

namespace EffectItemIntegerControlTest {
namespace {

// The name the constructor passes to its base and filtered() looks the effect up by, so both have
// to use this constant.
inline const wchar_t* const kIntegerFilter = L"テスト整数フィルタ";

// A video filter with two integer items that differ in their zero text: automatic has one, count
// does not, so one object gives a row of either kind.
class IntegerFilter : public Effect::EffectBase {
public:
    IntegerFilter() : EffectBase(kIntegerFilter, Effect::EffectType::Filter, Effect::EffectMedia::Video)
    {
        objectClass = Effect::EffectMedia::Video;
        // Can be set here because members are constructed before the constructor body runs.
        automatic.zeroText = L"自動";
    }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<IntegerFilter>(); }
    Effect::EffectItemInteger count{items, L"分割数", 0, 0, 0, 100};
    Effect::EffectItemInteger automatic{items, L"間隔", 0, 0, 0, 100};
};

// Shows real setting rows for placed objects and lets the tests drag their sliders, then compare
// the item value, the undo history and the layer slot.
class IntegerRows : public ListPaneFixture::ListPaneFixture {
protected:
    IntegerRows()
    {
        // The slider setting is shared state that outlives a test, so it goes back to its defaults
        // before the pane is built.
        Control::sliderSetting() = Control::SliderSetting{};
        // Has to come before filtered(), which adds the effect by its registered name.
        registry.registry.registerEffect<IntegerFilter>();
        pane = std::make_unique<Component::SettingComponent>();
        // Passes the scope of an edit on to the pane, so the rows follow edits and undo. The
        // callback uses pane, which is why the destructor takes it away first.
        host.onRefreshSettingWindow = [this](const Edit::UpdateSection& scope) { pane->refresh(scope); };
        bind(*pane, pane->paneArea);
        layout(*pane, 400, 600);
    }
    ~IntegerRows() override
    {
        // Cleared before the pane is destroyed; otherwise a later refresh would go through an
        // empty pointer.
        host.onRefreshSettingWindow = nullptr;
        pane.reset();
    }

    // Places a video object on frames 0 to 99 of the layer and appends the filter. The scope stays
    // open until the function returns, so it closes with the effect already in place.
    std::shared_ptr<Edit::Object> filtered(std::int32_t layer)
    {
        auto made = place(ModelTest::kVideoInput, layer, 0, 99);
        Edit::UpdateSection scope(edit);
        Edit::EffectManager::addEffectByName(*made, kIntegerFilter, nullptr);
        return made;
    }
    // The video input brings effects 0 and 1, so the appended filter is at 2. The cast is to a
    // reference and throws on another effect type instead of giving null.
    static IntegerFilter& filterOf(const Edit::Object& object)
    {
        return dynamic_cast<IntegerFilter&>(*object.effects.at(2));
    }
    static Effect::CameraControl& cameraOf(const Edit::Object& object)
    {
        return dynamic_cast<Effect::CameraControl&>(*object.effects.at(0));
    }
    // The row of item after focusing shown.
    template <class Control>
    Control& rowOf(const std::shared_ptr<Edit::Object>& shown, const Effect::EffectItem& item)
    {
        // Focusing rebuilds the rows, so it is skipped when the object is already shown. A row
        // taken for the same object earlier then stays usable.
        if (pane->shownObject != shown)
            edit.setFocusObject(shown);
        for (const auto& panel : pane->panels)
            if (auto* control = panel->findItemControl(&item))
                if (auto* typed = dynamic_cast<Control*>(control))
                    return *typed;
        // The function returns a reference and has no way to say "none"; the exception ends the
        // test as a failure.
        throw std::runtime_error("no row for the item");
    }
    // A drag: begin, a change per step, end.
    static void drag(Control::SliderInputControl& slider, std::initializer_list<std::int32_t> steps)
    {
        // The steps between beginChange and endChange count as one change. They are relative: {1,
        // 1} from 0 ends at 2, not at 1.
        slider.beginChange();
        for (std::int32_t step : steps)
            slider.stepValue(step);
        slider.endChange();
    }
    // Tests compare this with a count taken after their setup, so steps the setup may have left do
    // not matter.
    std::size_t undoSteps() { return scene().undoHistory.groups.size(); }

    // Held by pointer so that it can be built after the slider setting is reset and the filter
    // registered.
    std::unique_ptr<Component::SettingComponent> pane;
};

TEST_F(IntegerRows, ZeroShowsTheZeroTextWithAnEmptyEditOrTheNumber)
{
    auto plain = filtered(0);
    auto camera = place(ModelTest::kCameraControl, 1, 0, 99);
    auto wave = place(Effect::WaveImageInput::kName, 2, 0, 99);
    auto& input = dynamic_cast<Effect::WaveImageInput&>(*wave->effects.at(0));

    struct Case {
        const char* name;
        Control::SliderInputControl* slider;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {"layer range", &rowOf<Component::EffectItemLayerRangeControl>(camera, cameraOf(*camera).layerRange).slider,
         L"---"},
        {"横解像度", &rowOf<Component::EffectItemIntegerControl>(wave, input.horizontalResolution).slider, L"---"},
        {"縦スペース", &rowOf<Component::EffectItemIntegerControl>(wave, input.verticalSpace).slider, L"---"},
        {"zero text", &rowOf<Component::EffectItemIntegerControl>(plain, filterOf(*plain).automatic).slider, L"自動"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.slider->unsetText, c.shown) << c.name;
        EXPECT_EQ(c.slider->text, L"") << c.name;
        EXPECT_EQ(c.slider->edit.text, L"") << c.name;
    }
    // Rows are rebuilt on every focus change: take each after its focus.
    auto& number = rowOf<Component::EffectItemIntegerControl>(plain, filterOf(*plain).count).slider;
    // Without a zero text 0 is an ordinary value: the unset text is empty, and both the slider and
    // its edit hold the number.
    EXPECT_EQ(number.unsetText, L"");
    EXPECT_EQ(number.text, L"0");
    EXPECT_EQ(number.edit.text, L"0");
    // The camera's number rows: the target layer shows "---", the field of
    // view "既定値".
    for (const auto& [item, shown] :
         {std::pair<Effect::EffectItemNumber*, const wchar_t*>{&cameraOf(*camera).targetLayer, L"---"},
          std::pair<Effect::EffectItemNumber*, const wchar_t*>{&cameraOf(*camera).fieldOfView, L"既定値"}}) {
        // The first pass moves the focus from plain to the camera, which rebuilds the rows. The
        // outer number is not to be used from here on; this one hides it.
        auto& number = rowOf<Component::EffectItemNumberControl>(camera, *item);
        EXPECT_EQ(number.startSlider.unsetText, shown);
        EXPECT_EQ(number.startSlider.text, L"");
        EXPECT_EQ(number.startSlider.edit.text, L"");
    }

    // A value other than 0 shows its number.
    auto& range = rowOf<Component::EffectItemLayerRangeControl>(camera, cameraOf(*camera).layerRange).slider;
    // The range starts at 0, so a single step of 3 lands on 3 and the number takes the place of
    // the "---".
    drag(range, {3});
    EXPECT_EQ(range.text, L"3");
    EXPECT_EQ(range.edit.text, L"3");
}

TEST_F(IntegerRows, ADragIsOneUndoStepOnTheShownObjectOnly)
{
    auto shown = filtered(0);
    auto other = filtered(1);
    // Both objects are selected, so a change that spread over the selection would show up in
    // other.
    scene().selection.objects = {shown, other};
    auto& row = rowOf<Component::EffectItemIntegerControl>(shown, filterOf(*shown).count);
    const std::size_t before = undoSteps();

    // Four steps of 1 from 0 give 4, yet the history grows by one group.
    drag(row.slider, {1, 1, 1, 1});
    EXPECT_EQ(filterOf(*shown).count.value, 4);
    EXPECT_EQ(filterOf(*other).count.value, 0);
    EXPECT_EQ(undoSteps(), before + 1);

    // Back to where it began: no step.
    drag(row.slider, {1, -1});
    EXPECT_EQ(undoSteps(), before + 1);

    // A typed value rounds halves away from zero.
    row.slider.setTextValue(L"6.5", 0);
    row.slider.endChange();
    EXPECT_EQ(filterOf(*shown).count.value, 7);
    EXPECT_EQ(undoSteps(), before + 2);

    // The first undo takes 7 back to 4, the second 4 back to 0.
    undo.undo();
    undo.undo();
    EXPECT_EQ(filterOf(*shown).count.value, 0);
    EXPECT_EQ(filterOf(*other).count.value, 0);
}

TEST_F(IntegerRows, ALayerRangeReachesTheLayerAtOnceAPlainIntegerDoesNot)
{
    auto camera = place(ModelTest::kCameraControl, 0, 0, 99);
    auto plain = filtered(5);
    // Reads the slot anew on every call and returns a copy, so each check sees the ranges as they
    // are at that moment.
    const auto ranges = [&] { return scene().getLayerSlot(0).objectRanges; };
    ASSERT_EQ(ranges().size(), 1u);
    // A range of 0 covers all layers below. This is the state the last undo has to bring back.
    ASSERT_EQ(ranges()[0].layerCount, Edit::Scene::kAllLayersBelow);

    auto& range = rowOf<Component::EffectItemLayerRangeControl>(camera, cameraOf(*camera).layerRange);
    const std::size_t before = undoSteps();
    // Two steps of 1 make the value 2, and the slot's layer count follows without a further call.
    drag(range.slider, {1, 1});
    EXPECT_EQ(cameraOf(*camera).layerRange.value, 2);
    ASSERT_EQ(ranges().size(), 1u);
    EXPECT_EQ(ranges()[0].layerCount, 2);
    EXPECT_EQ(undoSteps(), before + 1);

    // Set behind the layer's back, then a plain integer changes: the layer
    // keeps what it read.
    cameraOf(*camera).layerRange.value = 7;
    // If a plain integer made the layer read its objects again, the count would become 7 instead
    // of staying 2.
    drag(rowOf<Component::EffectItemIntegerControl>(plain, filterOf(*plain).count).slider, {1});
    EXPECT_EQ(ranges()[0].layerCount, 2);

    // Puts back the value the drag left, so the undos start from the state the history was
    // recorded in.
    cameraOf(*camera).layerRange.value = 2;
    undo.undo(); // the plain integer
    undo.undo(); // the range
    EXPECT_EQ(cameraOf(*camera).layerRange.value, 0);
    // Undoing has to reach the layer slot as well, not just the item's value.
    EXPECT_EQ(ranges()[0].layerCount, Edit::Scene::kAllLayersBelow);
}

} // namespace
} // namespace EffectItemIntegerControlTest
