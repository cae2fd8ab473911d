// The number item's row in the setting window: how many sliders show and
// how wide, the section marks, a slider edit as one undo step reaching the
// selected objects with the same movement, the movement menu and its
// choices, and the time-curve window it points at an item.

#include "cache/CacheService.h"
#include "component/EffectItemNumberControl.h"
#include "component/EffectTimeSettingComponent.h"
#include "component/SettingComponent.h"
#include "edit/EffectManager.h"
#include "edit/Object.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/MovementBase.h"
#include "effect/object/MovieLoad.h"
#include "effect/registry/EffectService.h"
#include "plugin/io/InputService.h"
#include "setting/SettingService.h"
#include "system/Log.h"
#include "translate/TranslateService.h"
#include "window/PopupMenu.h"

#include "component/ListPaneFixture.h"
#include "support/MenuChooser.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>

#include <gmock/gmock.h>

namespace EffectItemNumberControlTest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

// Shows an object in a real setting pane and gives the tests the row of one number item. It
// connects no refresh callback to the pane; the test that needs edits to flow back installs one
// and removes it again.
class NumberRow : public ListPaneFixture::ListPaneFixture {
protected:
    NumberRow()
    {
        // Drops stored settings before the pane is built, so that nothing an earlier test saved
        // can reach it. Without a main ini there is nothing to drop.
        if (System::IniFile* ini = Setting::SettingServiceSystem::getMainIni())
            ini->getSections().erase("Setting");
        Control::sliderSetting() = Control::SliderSetting{};
        pane = std::make_unique<Component::SettingComponent>();
        bind(*pane, pane->paneArea);
        layout(*pane, 400, 600);
    }
    ~NumberRow() override
    {
        // The pane goes first, then the shared slider setting returns to its defaults for the next
        // test.
        pane.reset();
        Control::sliderSetting() = Control::SliderSetting{};
    }

    // Gives the registry's own prototype rather than a copy, so a test can compare an item's
    // movement with it by address.
    const Effect::MovementBase* movement(const wchar_t* name)
    {
        return registry.registry.findMovement(name).prototype.get();
    }
    // A video object from 0 to 99 with boundaries at the offsets; its
    // output's X (step 0.01) moves linearly with one value per point.
    std::shared_ptr<Edit::Object> object(std::int32_t layer, std::vector<std::int32_t> offsets)
    {
        auto made = place(ModelTest::kVideoInput, layer, 0, 99);
        // Set before the values are resized, because the section count comes from the offsets:
        // none make one section and two values, {50} makes two sections and three values.
        made->sectionOffsets = std::move(offsets);
        Effect::EffectItemNumber& x = outputX(*made);
        x.setMovement(movement(L"直線移動"));
        x.resizeValues(made->getSectionCount() + 1);
        return made;
    }
    // Effect 1 of a placed video object is its output. The result of the cast is dereferenced
    // unchecked, so the object must have a number item "X" there.
    static Effect::EffectItemNumber& outputX(const Edit::Object& object)
    {
        return *dynamic_cast<Effect::EffectItemNumber*>(object.effects.at(1)->findItem(L"X"));
    }
    // The row of item after showing object at frame.
    Component::EffectItemNumberControl& show(const std::shared_ptr<Edit::Object>& shown, Effect::EffectItem& item,
                                             std::int32_t frame = 0)
    {
        // Detaching first makes the pane load the object afresh, even if it was already shown,
        // with the section mode and cursor frame set by then. Rows from an earlier call should not
        // be used afterwards.
        pane->setObject(nullptr);
        edit.getCurrentScene()->cursorFrame = frame;
        pane->setObject(shown);
        for (const auto& panel : pane->panels)
            if (auto* control = panel->findItemControl(&item))
                return dynamic_cast<Component::EffectItemNumberControl&>(*control);
        // Ends the test as a failure, as there is no row to return a reference to.
        throw std::runtime_error("no row for the item");
    }
    std::size_t undoGroups() { return scene().undoHistory.groups.size(); }

    std::unique_ptr<Component::SettingComponent> pane;
};

// Mode 0 keeps one slider even for two values. Mode 1 gives two sliders for two values but one for
// three. Mode 2 shows the pair around a section, so three values still give two sliders, unless
// the movement holds a single value.
TEST_F(NumberRow, SliderCountFollowsTheSectionModeAndTheValueCount)
{
    struct Case {
        std::int32_t mode;
        std::vector<std::int32_t> offsets;
        const wchar_t* movement;
        bool two;
    };
    const Case cases[] = {
        {1, {}, L"直線移動", true},    // two values
        {1, {50}, L"直線移動", false}, // three values
        {2, {50}, L"直線移動", true},  //
        {2, {50}, L"移動無し", false}, // a fixed count of 1
        {0, {}, L"直線移動", false},   //
    };
    std::int32_t layer = 0;
    for (const Case& c : cases) {
        // Set before show(), so that the row is built under the mode of this case.
        pane->sectionViewMode = c.mode;
        // The objects all cover frames 0 to 99, so each case gets a layer of its own.
        auto shown = object(layer++, c.offsets);
        outputX(*shown).setMovement(movement(c.movement));
        // Comes after setMovement because the movement has a say in the count: three values are
        // asked for with {50}, but 移動無し keeps one.
        outputX(*shown).resizeValues(shown->getSectionCount() + 1);
        auto& row = show(shown, outputX(*shown));
        EXPECT_EQ(row.isTwoSliderMode(), c.two) << c.mode << " " << row.valueCount;
        EXPECT_EQ(row.endSlider.visible, c.two) << c.mode << " " << row.valueCount;
    }
}

TEST_F(NumberRow, TwoSlidersShareTheRowAndANarrowRowStillGivesOnePixel)
{
    auto shown = object(0, {});
    auto& row = show(shown, outputX(*shown));
    // Fixed header and margin widths make the expected numbers independent of the pane's layout.
    row.headerWidth = 120;
    row.marginWidth = 4;
    // At 400 the header and three margins leave 268 pixels, and each slider gets just under half.
    // At 132 nothing is left and at 50 less than nothing; the width then stops at 1 instead of
    // reaching zero or going negative.
    for (const auto& [width, expected] : {std::pair{400, 133}, std::pair{3 * 4 + 120, 1}, std::pair{50, 1}}) {
        // The width is written straight into the row, and procMove() places the sliders from it.
        row.unclippedRect.width = width;
        row.procMove();
        EXPECT_EQ(row.startSlider.relativeRect.width, expected) << width;
        EXPECT_EQ(row.endSlider.relativeRect.width, expected) << width;
        // The end slider's x is minus its own width, so it has to change whenever the width does.
        EXPECT_EQ(row.endSlider.relativeRect.x, -expected) << width;
    }
}

TEST_F(NumberRow, MarksShowTheFirstAndLastPointsOfTheShownSection)
{
    auto shown = object(0, {30, 60});
    Effect::EffectItemNumber& x = outputX(*shown);
    // Raw values are in steps of 0.01, so 100 shows as 1.0. Two boundaries make three sections and
    // therefore four points.
    x.values = {100, 200, 300, 400};
    struct Case {
        std::int32_t mode;
        std::int32_t frame;
        std::int32_t index;
        bool startFirst, startLast, endLast;
        double start, end;
    };
    // With boundaries at 30 and 60, frame 40 lies in section 1, so the sliders show points 1 and
    // 2, that is 2.0 and 3.0. Neither is the first or last point, so no mark is set. In mode 0 the
    // last frame, 99, selects the last point.
    const Case cases[] = {
        {2, 0, 0, true, false, false, 1.0, 2.0},
        {2, 40, 1, false, false, false, 2.0, 3.0},
        {2, 70, 2, false, false, true, 3.0, 4.0},
        {0, 99, 3, false, true, false, 4.0, 0.0},
    };
    for (const Case& c : cases) {
        pane->sectionViewMode = c.mode;
        auto& row = show(shown, x, c.frame);
        EXPECT_EQ(row.shownIndex, c.index) << c.frame;
        EXPECT_EQ(row.startSlider.startMark, c.startFirst) << c.frame;
        EXPECT_EQ(row.startSlider.endMark, c.startLast) << c.frame;
        EXPECT_DOUBLE_EQ(row.startSlider.getValue(), c.start) << c.frame;
        // In mode 0 there is one slider; the end values in that case are fillers and are not
        // compared.
        if (c.mode == 2) {
            EXPECT_FALSE(row.endSlider.startMark) << c.frame;
            EXPECT_EQ(row.endSlider.endMark, c.endLast) << c.frame;
            EXPECT_DOUBLE_EQ(row.endSlider.getValue(), c.end) << c.frame;
        }
    }
    // The cursor moving within the section reloads nothing.
    pane->sectionViewMode = 2;
    auto& row = show(shown, x, 40);
    // Changed behind the row's back: a reload would show 9.99. Frame 45 is in the same section as
    // 40, so the old 2.0 stays.
    x.values[1] = 999;
    pane->setFrame(45);
    EXPECT_DOUBLE_EQ(row.startSlider.getValue(), 2.0);
    // Frame 70 is past the boundary at 60, so the row moves on to point 2 and loads its 3.0.
    pane->setFrame(70);
    EXPECT_DOUBLE_EQ(row.startSlider.getValue(), 3.0);
}

// An edit of the shown row is carried to the selected objects whose item has the same movement;
// the one with another movement keeps its values.
TEST_F(NumberRow, AnEditIsOneUndoStepAndReachesSelectedObjectsWithTheSameMovement)
{
    auto shown = object(0, {});
    auto same = object(1, {});
    auto other = object(2, {});
    outputX(*other).setMovement(movement(L"補間移動"));
    // Two values, like the others, so that the movement is what sets this object apart and not the
    // number of points.
    outputX(*other).resizeValues(2);
    scene().selection.objects = {shown, same, other};
    auto& row = show(shown, outputX(*shown));
    const std::size_t groups = undoGroups();

    row.beginSliderEdit();
    // The first argument is the slider, 0 for the start and 1 for the end. 1.25 in steps of 0.01
    // is stored as 125.
    row.applySliderValue(0, 1.25);
    row.applySliderValue(1, 1e9); // held to the item's maximum
    row.endSliderEdit();
    EXPECT_EQ(undoGroups(), groups + 1);
    EXPECT_THAT(outputX(*shown).values, ElementsAre(125, outputX(*shown).maxValue));
    // The second object gets the value after it was limited, not the 1e9 that was passed in.
    EXPECT_THAT(outputX(*same).values, ElementsAre(125, outputX(*shown).maxValue));
    EXPECT_THAT(outputX(*other).values, ElementsAre(0, 0));

    // A drag back to the start value leaves no step.
    row.beginSliderEdit();
    row.applySliderValue(0, 3.0);
    row.applySliderValue(0, 1.25);
    row.endSliderEdit();
    EXPECT_EQ(undoGroups(), groups + 1);

    // A single undo restores both objects, so their changes have to sit in the same group.
    undo.undo();
    EXPECT_THAT(outputX(*shown).values, ElementsAre(0, 0));
    EXPECT_THAT(outputX(*same).values, ElementsAre(0, 0));
}

// Every row of the pane shows its item's values at the shown point, and a
// press in the middle of a row's value lands on the slider that shows it
// (never on the hidden end slider of a one-slider row lying under it).
void expectRowsShowTheirItems(Component::SettingComponent& pane, Window::WindowMouseService& mouse,
                              const std::string& step)
{
    // Adds the step to the message of a failure below, as the same checks run after many different
    // edits.
    SCOPED_TRACE(step);
    // With no panels the loops would pass without having checked anything.
    ASSERT_FALSE(pane.panels.empty());
    for (const auto& panel : pane.panels) {
        for (const auto& control : panel->itemControls) {
            auto* row = dynamic_cast<Component::EffectItemNumberControl*>(control.get());
            if (row == nullptr)
                continue;
            // The item is read through the row itself, so a row left pointing at an old item after
            // an undo is compared with that item; the tests check the current one separately.
            const Effect::EffectItemNumber& item = *row->item;
            const double den = item.denominator;
            // The clamp lets an item with fewer values than the shown point be read: with one
            // value the index is 0 wherever the cursor is. Dividing by the denominator turns the
            // raw integer into the number on the slider.
            EXPECT_DOUBLE_EQ(row->startSlider.getValue(), item.values.at(item.clampValueIndex(row->shownIndex)) / den)
                << ControlTest::utf8(item.name);
            const Window::WindowMouse::Rect& button = row->startSlider.sliderButton.clippedRect;
            // A row that is clipped away has no area to press, so its hit test is skipped.
            if (button.width > 0 && button.height > 0) {
                EXPECT_EQ(mouse.hitTest(button.x + button.width / 2, button.y + button.height / 2),
                          &row->startSlider.sliderButton)
                    << ControlTest::utf8(item.name);
            }
        }
    }
}

TEST_F(NumberRow, RowsShowTheItemsValuesAfterEveryEditUndoRedoCursorMoveAndFocusChange)
{
    // What the program's effect host does with a closing scope.
    host.onRefreshSettingWindow = [this](const Edit::UpdateSection& scope) { pane->refresh(scope); };
    auto shown = object(0, {});
    auto other = object(1, {});
    // A filter whose "X" holds one value: its row has one slider, with the
    // hidden end slider under it.
    auto addFilter = [&] {
        // Closes at the end of the lambda, when the filter is complete, and the callback then
        // refreshes the pane with it.
        Edit::UpdateSection scope(edit);
        scope.beginUndo();
        // Records the effects before the filter is added, so that undo can take the filter away
        // again.
        undo.pushObjectEffect(shown);
        Edit::EffectManager::addEffectByName(*shown, ModelTest::kVideoFilter, nullptr);
        Effect::EffectItemNumber& x = *dynamic_cast<Effect::EffectItemNumber*>(shown->effects.back()->findItem(L"X"));
        // Movement and count are settled before the value is written, so the 5 is not touched by a
        // resize.
        x.setMovement(movement(L"移動無し"));
        x.resizeValues(1);
        x.values = {5};
        // These fields tell the closing scope what changed and on which object.
        scope.updateEffect = true;
        scope.notifyObject = true;
        scope.object = shown;
    };
    // Looked up on every call, as undo and redo may put other effect objects in place and a kept
    // reference would then be stale.
    auto filterX = [&]() -> Effect::EffectItemNumber& {
        return *dynamic_cast<Effect::EffectItemNumber*>(shown->effects.back()->findItem(L"X"));
    };
    // The row is searched for again for the same reason: a refresh may have rebuilt the panels
    // since the last call.
    auto filterRow = [&]() -> Component::EffectItemNumberControl& {
        for (const auto& panel : pane->panels)
            if (auto* control = panel->findItemControl(&filterX()))
                return dynamic_cast<Component::EffectItemNumberControl&>(*control);
        throw std::runtime_error("no row for the filter");
    };
    // Uses the clipped rectangle, so the point lies in the part of the control that can really be
    // clicked.
    auto centre = [](const Window::WindowControl& control) {
        const Window::WindowMouse::Rect& r = control.clippedRect;
        return std::pair{r.x + r.width / 2, r.y + r.height / 2};
    };
    auto key = [&](std::uint32_t message, std::uintptr_t code) { dispatch.send(message, code, 1); };

    // Goes through the focus, as the program does, instead of setting the pane's object with
    // show().
    edit.setFocusObject(shown);
    expectRowsShowTheirItems(*pane, dispatch.service, "shown");
    addFilter();
    expectRowsShowTheirItems(*pane, dispatch.service, "filter added");
    undo.undo();
    expectRowsShowTheirItems(*pane, dispatch.service, "filter add undone");
    undo.redo();
    expectRowsShowTheirItems(*pane, dispatch.service, "filter add redone");
    // Makes sure the filter's row is the one-slider kind, the case where a hidden end slider lies
    // under the value.
    ASSERT_EQ(filterRow().isTwoSliderMode(), false);

    // A click on the value opens its edit; 20 and Enter set it.
    const auto [vx, vy] = centre(filterRow().startSlider.sliderButton);
    click(vx, vy, false);
    // The keys below go to the edit that has the focus, so there is no point in going on without
    // it.
    ASSERT_TRUE(filterRow().startSlider.edit.focus);
    // The first digit replaces the shown 5 instead of joining it; otherwise the result would not
    // be 20.
    key(Platform::MainWindow::Message::kChar, '2');
    key(Platform::MainWindow::Message::kChar, '0');
    key(Platform::MainWindow::Message::kKeyDown, 13);
    EXPECT_EQ(filterX().values, std::vector<std::int32_t>{20});
    expectRowsShowTheirItems(*pane, dispatch.service, "typed edit");

    // Its plus button steps from what the row shows.
    const auto [px, py] = centre(filterRow().startSlider.plusButton);
    click(px, py, false);
    // One press moves the raw value by one, from the typed 20 to 21. Starting from an outdated 5
    // would give 6.
    EXPECT_EQ(filterX().values, std::vector<std::int32_t>{21});
    expectRowsShowTheirItems(*pane, dispatch.service, "step");

    // Frame 60 is still inside the object. The filter's single value stays on show while rows with
    // more points may change.
    edit.setFrame(60);
    expectRowsShowTheirItems(*pane, dispatch.service, "cursor moved in the object");
    // Moving the cursor left no undo step, so this takes back the plus button: 21 to 20. The next
    // undo takes back the typed value, 20 to 5, and the redo returns it to 20.
    undo.undo();
    EXPECT_EQ(filterX().values, std::vector<std::int32_t>{20});
    expectRowsShowTheirItems(*pane, dispatch.service, "step undone");
    undo.undo();
    EXPECT_EQ(filterX().values, std::vector<std::int32_t>{5});
    expectRowsShowTheirItems(*pane, dispatch.service, "edit undone");
    undo.redo();
    expectRowsShowTheirItems(*pane, dispatch.service, "edit redone");
    // Showing the other object and coming back makes the pane load the rows anew from the items.
    edit.setFocusObject(other);
    edit.setFocusObject(shown);
    expectRowsShowTheirItems(*pane, dispatch.service, "focus back");
    edit.setFrame(0);
    expectRowsShowTheirItems(*pane, dispatch.service, "cursor back at the start");
    EXPECT_EQ(filterX().values, std::vector<std::int32_t>{20});
    // NumberRow's destructor does not clear the callback, so it has to go here, before the pane
    // does.
    host.onRefreshSettingWindow = nullptr;
}

TEST_F(NumberRow, MovementMenuOffersTheMovementsOptionsAndTheGroup)
{
    auto shown = object(0, {});
    Effect::EffectItemNumber& x = outputX(*shown);
    auto& row = show(shown, x);
    EXPECT_EQ(row.getMovementText(), L"直線移動");
    Window::PopupMenu menu;
    row.createMovementMenu(menu);
    std::vector<std::wstring> tail;
    const auto items = menu.getItems();
    // The movements listed before the first separator depend on what is registered, so the
    // comparison starts at that separator.
    for (auto it = std::find_if(items.begin(), items.end(), [](const auto& i) { return i.separator; });
         it != items.end(); ++it)
        tail.push_back(it->separator ? L"-" : it->text);
    EXPECT_THAT(tail, ElementsAre(L"-", L"加速", L"減速", L"中間点無視", L"-", L"グループ化 [X,Y,Z]"));
    // The group entry comes last and is checked, since X, Y and Z are linked from the start.
    EXPECT_TRUE(items.back().checked);
}

// Fixed texts go through the translation, while the parameter's value and the item names of the
// group are appended as they are.
TEST_F(NumberRow, TheMenusFixedTextsAreTranslatedAndTheirValuesKept)
{
    std::filesystem::create_directories(services().environment.data / "Language");
    services().environment.writeUser("Language/xx.vol2", "[Menu]\n設定=Setting\nグループ化=Group\n");
    // The service writes its language into the main ini when it goes: the
    // other tests get none.
    struct Language {
        // Ties the language to the scope of the test, so it is put back even when a check returns
        // early.
        Language()
        {
            translate.setLanguage(L"xx");
            translate.loadLanguage();
        }
        // This body runs before the translate member is destroyed, so the service has already been
        // reset when it writes its language.
        ~Language()
        {
            translate.setLanguage(L"");
            translate.loadLanguage();
        }
        // A fixed locale keeps the test independent of the machine it runs on.
        Translate::TranslateService translate{[] { return std::string("ja-JP"); }};
    } language;
    // Without a loaded language file the entries would stay untranslated, and the checks below
    // would fail for a misleading reason.
    ASSERT_TRUE(Translate::TranslateService::isEnabled());
    auto shown = object(0, {});
    Effect::EffectItemNumber& x = outputX(*shown);
    x.setMovement(movement(L"ランダム移動"));
    // The parameter is given here so that the entry has a known number: 15.0 appears with six
    // decimals.
    x.movementParams = {15.0};
    auto& row = show(shown, x);
    Window::PopupMenu menu;
    row.createMovementMenu(menu);
    std::vector<std::wstring> texts;
    for (const auto& item : menu.getItems())
        if (!item.separator)
            texts.push_back(item.text);
    EXPECT_THAT(texts, Contains(L"Setting : 15.000000"));
    EXPECT_THAT(texts, Contains(L"Group [X,Y,Z]"));
}

TEST_F(NumberRow, ChoosingATimeControlMovementLogsResizesAndShowsTheTimeWindow)
{
    std::vector<std::string> lines;
    // The handler holds a reference to lines, so it has to be removed before that vector goes out
    // of scope.
    System::Log::setHandler([&](const System::Log::Type&, const char*, const char* text) { lines.push_back(text); });
    auto timeWindow = std::make_unique<Component::EffectTimeSettingComponent>();
    // Starts hidden, so that finding it visible later shows that the choice of the movement opened
    // it.
    timeWindow->layout.hide = 1;
    // Layer 3 is the number expected in the log, and the boundary at 50 makes two sections, hence
    // three values.
    auto shown = object(3, {50});
    Effect::EffectItemNumber& x = outputX(*shown);
    auto& row = show(shown, x);
    const std::size_t groups = undoGroups();
    // Picking the movement does everything in one undo step: it logs, sets and resizes the item
    // and its group, and points the time window at the item.
    row.updateMovement(registry.registry.findMovement(L"直線移動(時間制御)"));
    EXPECT_THAT(lines, Contains("set move type [直線移動(時間制御)] layer=3 frame=0"));
    EXPECT_EQ(undoGroups(), groups + 1);
    EXPECT_EQ(x.movement, movement(L"直線移動(時間制御)"));
    EXPECT_EQ(x.values.size(), 3u);
    // The linked group follows.
    auto* y = dynamic_cast<Effect::EffectItemNumber*>(shown->effects.at(1)->findItem(L"Y"));
    EXPECT_EQ(y->movement, x.movement);
    EXPECT_FALSE(timeWindow->isHidden());
    // Compared by address: the window has to edit this very item, not another member of the group.
    EXPECT_EQ(timeWindow->control.item, &x);
    System::Log::setHandler(nullptr);
}

// The focused item decides the new state and the linked members take it over, whatever they had
// before.
TEST_F(NumberRow, AFlagToggleSetsEveryLinkedMemberToTheFocusedItemsNewState)
{
    auto shown = object(0, {});
    auto* x = &outputX(*shown);
    auto* y = dynamic_cast<Effect::EffectItemNumber*>(shown->effects.at(1)->findItem(L"Y"));
    for (auto* member : {x, y}) {
        member->setMovement(movement(L"直線移動"));
        member->resizeValues(2);
    }
    // Y starts with the flag and X without. Toggling each member by itself would turn Y off; both
    // are expected to end up on.
    y->flags = Effect::EffectItemNumber::accelerate;
    auto& row = show(shown, *x);
    row.updateMovementFlag(Effect::EffectItemNumber::accelerate);
    EXPECT_TRUE(x->hasFlag(Effect::EffectItemNumber::accelerate));
    EXPECT_TRUE(y->hasFlag(Effect::EffectItemNumber::accelerate));
}

// The entry texts of the menu and its sub-menus.
void menuTexts(Platform::MenuHandle menu, std::vector<std::wstring>& names)
{
    for (const auto& item : Platform::NativeMenu::items(menu)) {
        // For a sub-menu the entries are collected, not its own caption.
        if (item.subMenu != nullptr)
            menuTexts(item.subMenu, names);
        else if (!item.separator)
            names.push_back(item.text);
    }
}

TEST_F(NumberRow, OnlyAMovieInputsPlayPositionOffersThePlayRange)
{
    auto movieObject = place(Effect::MovieLoad::kName, 1, 0, 99);
    auto& movie = dynamic_cast<Effect::MovieLoad&>(*movieObject->effects.at(0));
    auto plain = object(0, {});
    struct Case {
        std::shared_ptr<Edit::Object> shown;
        Effect::EffectItemNumber* item;
        bool offered;
    };
    // The movie object appears twice to show that the item decides as well as the effect: its
    // speed is a number item too, but is not offered the play range.
    const Case cases[] = {
        {movieObject, &movie.position, true},
        {movieObject, &movie.speed, false},
        {plain, &outputX(*plain), false},
    };
    for (const Case& c : cases) {
        auto& row = show(c.shown, *c.item);
        std::vector<std::wstring> names;
        // Installed before the menu opens. It receives the menu in place of a user, collects the
        // texts and returns 0 as its choice.
        TestSupport::MenuChooser chooser([&](Platform::MenuHandle menu) -> std::uint32_t {
            menuTexts(menu, names);
            return 0;
        });
        row.showMovementMenu();
        // Counting instead of searching also catches an entry that was added twice.
        EXPECT_EQ(std::count(names.begin(), names.end(), L"再生範囲"), c.offered ? 1 : 0)
            << ControlTest::utf8(c.item->name);
    }
}

// A movie input on a real 30 fps clip: with "DisplayPositionByFrame" on its
// play position shows 1-based frames of the clip.
class MoviePosition : public NumberRow {
protected:
    MoviePosition()
    {
        const std::filesystem::path path = folder.path() / "clip.avi";
        const std::string command =
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
            "testsrc=size=64x48:rate=30:duration=2 -c:v rawvideo -pix_fmt bgr24 '" +
            path.string() + "'";
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        shown = place(Effect::MovieLoad::kName, 0, 0, 59);
        movie().file.path = path.wstring();
    }
    Effect::MovieLoad& movie() { return dynamic_cast<Effect::MovieLoad&>(*shown->effects.at(0)); }

    // Declared first and therefore destroyed last of these members, so the clip's folder outlives
    // the services that may have read from it.
    TestSupport::TempFolder folder;
    Plugin::InputService input;
    Cache::CacheService caches;
    std::shared_ptr<Edit::Object> shown;
};

TEST_F(MoviePosition, FramesShowWithTheOptionOnAndSecondsWithItOff)
{
    // Set before show(), so that the row is built with the option on.
    pane->displayPositionByFrame = 1;
    auto& row = show(shown, movie().position);
    EXPECT_TRUE(row.startSlider.converterOn);
    EXPECT_EQ(row.startSlider.text, L"1");
    // Frames count from 1, so frame 31 is 30 frames after the start, which is 1 second at 30 fps.
    // The stored value is then exactly one denominator.
    row.startSlider.setTextValue(L"31", 0);
    row.startSlider.endChange();
    EXPECT_EQ(movie().position.values.at(0), movie().position.denominator); // 1 s
    EXPECT_EQ(row.startSlider.text, L"31");

    pane->displayPositionByFrame = 0;
    // The stored second is unchanged and now shows as 1.000. show() loads the object again, so the
    // earlier row is not used after this.
    auto& seconds = show(shown, movie().position);
    EXPECT_FALSE(seconds.startSlider.converterOn);
    EXPECT_EQ(seconds.startSlider.text, L"1.000");
}

} // namespace
} // namespace EffectItemNumberControlTest
