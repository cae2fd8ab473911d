// The effect panels of the setting window: the title row's buttons and
// their edits, folding, the context menu and the effect clipboard (copies,
// paste order, media rules), reordering filters by drag, file drops and the
// single selection.

#include "component/SettingComponent.h"
#include "edit/EffectManager.h"
#include "edit/Object.h"
#include "effect/EffectItemFile.h"
#include "effect/ItemControlFactory.h"
#include "effect/object/ImageLoad.h"
#include "plugin/io/InputService.h"
#include "window/DropTarget.h"
#include "window/ToolTips.h"

#include "component/ListPaneFixture.h"
#include "support/MenuChooser.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

namespace EffectSettingTest {
namespace {

using Platform::NativeMenu;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A string literal cannot be a template argument, so the name lives in a variable that the effect
// type takes. The paste test also creates the effect by this name, once the fixture has registered
// the type.
inline const wchar_t* const kCameraFilter = L"テストカメラフィルタ";
using CameraFilter = ModelTest::TestEffect<kCameraFilter, Effect::EffectType::Filter, Effect::EffectMedia::Camera>;

// File items get a control that records the paths it is given; other
// items get none, so every panel is its title row plus those rows.
class FileFactory : public Effect::ItemControlFactory {
public:
    // Stands in for the real file row. It is built with the effect and item like any other row,
    // but remembers paths so that the drop test can read them back.
    class FileControl : public Component::EffectItemControl<Effect::EffectItemFile> {
    public:
        using EffectItemControl::EffectItemControl;
        // Keeps the path in arrival order and leaves the item itself unchanged, so a repeated or
        // unwanted call shows up as an extra entry.
        void updateFile(const std::wstring& path) override { files.push_back(path); }
        std::vector<std::wstring> files;
    };
    // Called while a panel builds its rows. A null result means no row for that item, which keeps
    // panels of filters with number items at the height of their title row; the drag tests count
    // on that.
    std::shared_ptr<Component::EffectItemBaseControl> createControl(Effect::ItemControlType type,
                                                                    Window::WindowControl* parent,
                                                                    const std::shared_ptr<Effect::EffectBase>& effect,
                                                                    Effect::EffectItem& item) override
    {
        if (type != Effect::ItemControlType::File)
            return nullptr;
        // The cast to the file item relies on the type check above. The row takes its pitch from
        // the setting window.
        return std::make_shared<FileControl>(*parent, effect, item.to<Effect::EffectItemFile>(),
                                             Component::SettingComponent::getItemPitch());
    }
};

// A tip window with no screen output. It stores nothing either: the drop test reads text and
// visibility from ToolTips::current(), and this class just gives the tip code a window to drive.
class RecordingTipWindow final : public Platform::ToolTipWindow {
public:
    void setText(const std::wstring&) override {}
    void moveTo(std::int32_t, std::int32_t) override {}
    void setShown(bool) override {}
    // A small tip on a very large screen, both at the origin, so placement has plenty of room and
    // fixed sizes to work with.
    Rect windowRect() const override { return Rect{0, 0, 100, 20}; }
    Rect virtualScreen() const override { return Rect{0, 0, 10000, 10000}; }
};

// Fixture that joins a real setting pane to the edit model. Changing the focus object, or an edit
// that asks for a refresh, reaches pane->refresh through the host callback, and the tests then
// look at pane->panels. Input comes through the simulated mouse, so panels must be laid out before
// a click can find them.
class EffectPanels : public ListPaneFixture::ListPaneFixture {
protected:
    EffectPanels()
    {
        // The extra effect types are registered first, since the tests create them by name later.
        registry.registry.registerEffect<CameraFilter>();
        registry.registry.registerEffect<ModelTest::MovieInput>();
        pane = std::make_unique<Component::SettingComponent>();
        // The factory is installed before an object gets the focus, because panels ask it for
        // their rows when they are built.
        Effect::ItemControlFactory::install(&factory);
        // The callback holds this and uses pane without a check, so it may not outlive the pane;
        // the destructor clears it first.
        host.onRefreshSettingWindow = [this](const Edit::UpdateSection& scope) { pane->refresh(scope); };
        bind(*pane, pane->paneArea);
        layout(*pane, 300, 400);
    }
    ~EffectPanels() override
    {
        // The order matters: the callback goes first so that no refresh reaches a dead pane, then
        // the pane with its panels, and last the global factory pointer, which would otherwise
        // point at a destroyed member.
        host.onRefreshSettingWindow = nullptr;
        pane.reset();
        Effect::ItemControlFactory::install(nullptr);
    }

    // An object of input from 0 to 99 on layer with the filters named.
    std::shared_ptr<Edit::Object> withFilters(const wchar_t* input, std::int32_t layer,
                                              std::vector<const wchar_t*> filters)
    {
        auto object = place(input, layer, 0, 99);
        // One scope spans all the additions and closes when the function returns. Building an
        // object this way leaves no undo step, which the fold-all test relies on when it expects a
        // count of 0.
        Edit::UpdateSection scope(edit);
        for (const wchar_t* name : filters)
            Edit::EffectManager::addEffectByName(*object, name, nullptr);
        return object;
    }
    std::shared_ptr<Edit::Object> shown(std::vector<const wchar_t*> filters)
    {
        // The object has the input at effects[0], the output at effects[1] and the filters from
        // effects[2]. Input and output share panel 0, so the filter of panel n is effects[n + 1]:
        // panel 1 shows effects[2].
        auto object = withFilters(ModelTest::kVideoInput, 0, std::move(filters));
        edit.setFocusObject(object);
        return object;
    }
    // Throws when there is no such panel. The reference is good until the panels are rebuilt, so
    // tests fetch the panel again after a focus change or an edit that rebuilds.
    Component::EffectSetting& panel(std::size_t index) { return *pane->panels.at(index); }
    // A left click in the middle of control.
    void clickOn(const Window::WindowControl& control)
    {
        // Both coordinates are worked out before click runs, so r is not read again after a click
        // that rebuilds the panels and destroys the control.
        const auto& r = control.clippedRect;
        click(r.x + r.width / 2, r.y + r.height / 2, false);
    }
    // The names of object's effects, in chain order.
    static std::vector<std::wstring> chainNames(const Edit::Object& object)
    {
        std::vector<std::wstring> names;
        // The input and output come first in the result, so expected lists have to name them too.
        for (const auto& effect : object.effects)
            names.emplace_back(effect->name);
        return names;
    }
    static std::int32_t& xOf(Effect::EffectBase& effect)
    {
        // The first value of the effect's first item, which must be a number item, or the cast
        // throws. Writing through the reference is a plain assignment that records no undo step,
        // so tests use it to prepare values.
        return dynamic_cast<Effect::EffectItemNumber&>(*effect.items.at(0)).values.at(0);
    }
    // Counts the groups in the scene's history. Most tests take the count before an action and
    // compare the difference, so earlier steps do not matter.
    std::size_t undoSteps() { return scene().undoHistory.groups.size(); }
    // Opens panel index's context menu and chooses text ("" chooses
    // nothing); the items the menu showed are returned.
    std::vector<NativeMenu::ItemInfo> runMenu(std::size_t index, const std::wstring& text)
    {
        std::vector<NativeMenu::ItemInfo> shownItems;
        // The chooser has to exist before the right click, because its callback runs while the
        // menu is open. It fills shownItems by reference and returns the id to choose, 0 for none.
        TestSupport::MenuChooser chooser([&](Platform::MenuHandle menu) -> std::uint32_t {
            shownItems = NativeMenu::items(menu);
            // Sampled here because the panel is selected just for the time the menu is open; after
            // contextMenu returns it is too late to see it.
            selectedWhileOpen = panel(index).selected;
            return text.empty() ? 0 : TestSupport::findMenuId(menu, text);
        });
        // Four pixels in from the title's corner is inside the title and clear of the row's
        // buttons.
        const auto& r = panel(index).header.title.clippedRect;
        contextMenu(r.x + 4, r.y + 4);
        return shownItems;
    }
    static const NativeMenu::ItemInfo& itemOf(const std::vector<NativeMenu::ItemInfo>& items, const std::wstring& text)
    {
        // The whole text must match. The result points into items, so the caller has to keep the
        // vector in a variable while using it.
        const auto found = std::find_if(items.begin(), items.end(),
                                        [&text](const NativeMenu::ItemInfo& item) { return item.text == text; });
        EXPECT_NE(found, items.end()) << ControlTest::utf8(text);
        // A missing item has already failed the test above; the empty entry lets the remaining
        // checks run instead of reading past the end.
        static const NativeMenu::ItemInfo none{};
        return found == items.end() ? none : *found;
    }

    // Declared before pane, so it is destroyed after it, and the panels' rows never outlast the
    // factory that made them.
    FileFactory factory;
    std::unique_ptr<Component::SettingComponent> pane;
    // Whether the panel was selected during the last runMenu call.
    bool selectedWhileOpen = false;
};

// ---- the title row ----

TEST_F(EffectPanels, TitleRowButtonsFollowTheEffectKind)
{
    shown({ModelTest::kVideoFilter});
    // Three effects give two panels, since input and output share the first one.
    ASSERT_EQ(pane->panels.size(), 2u);
    const Component::EffectSettingHeader& input = panel(0).header;
    EXPECT_EQ(ControlTest::utf8(input.title.text),
              ControlTest::utf8(std::wstring(ModelTest::kVideoInput) + L" [" + ModelTest::kVideoOutput + L"]"));
    EXPECT_EQ(input.enableCheck.toolTipText, L"オブジェクトの表示・非表示");
    // Buttons that do not apply to an effect are null, so these checks test for presence, not
    // state.
    EXPECT_TRUE(input.lockButton && input.switchButton && input.clippingButton && input.cameraButton);
    EXPECT_EQ(input.buttonCount, 5);
    // Right to left: enable, lock, switch, clipping, camera; the title ends
    // before the last.
    const std::int32_t size = input.buttonSize;
    EXPECT_EQ(size, 22);
    // Offsets count back from the row's right edge. With size 22 the enable button is at -22, lock
    // at -44 and camera at -110; a button's sides are 22 - 6 = 16, and the title's width of -110
    // leaves room for all five.
    EXPECT_EQ(input.enableCheck.relativeRect.x, -size);
    EXPECT_EQ(input.lockButton->relativeRect.x, -2 * size);
    EXPECT_EQ(input.cameraButton->relativeRect.x, -5 * size);
    EXPECT_EQ(input.cameraButton->unclippedRect.width, size - 6);
    EXPECT_EQ(input.cameraButton->unclippedRect.height, size - 6);
    EXPECT_EQ(input.title.relativeRect.width, -5 * size);

    const Component::EffectSettingHeader& filter = panel(1).header;
    EXPECT_EQ(filter.enableCheck.toolTipText, L"フィルタ効果の有効・無効");
    EXPECT_TRUE(filter.lockButton && filter.switchButton);
    EXPECT_FALSE(filter.clippingButton || filter.cameraButton);
    EXPECT_EQ(ControlTest::utf8(filter.title.text), ControlTest::utf8(ModelTest::kVideoFilter));
    // An audio object's input panel: no lock, and no clipping or camera
    // (its output draws no video); an audio filter cannot be locked.
    edit.setFocusObject(withFilters(ModelTest::kAudioInput, 1, {ModelTest::kAudioFilter}));
    // The focus change replaced the panels, so the header is fetched again; the references taken
    // above belong to the earlier object.
    const Component::EffectSettingHeader& audio = panel(0).header;
    EXPECT_FALSE(audio.lockButton);
    EXPECT_FALSE(audio.clippingButton || audio.cameraButton);
    EXPECT_FALSE(panel(1).header.lockButton);
    EXPECT_TRUE(panel(1).header.switchButton);

    // A filter object's first panel is a filter: the filter tooltip.
    edit.setFocusObject(withFilters(ModelTest::kVideoFilter, 2, {}));
    EXPECT_EQ(panel(0).header.enableCheck.toolTipText, L"フィルタ効果の有効・無効");
}

TEST_F(EffectPanels, EnableAndLockClicksAreOneUndoStepEachAndTheRowFollowsUndo)
{
    auto object = shown({ModelTest::kVideoFilter});
    // Holding the effect itself keeps the checks on the same filter, whatever happens to the
    // panels.
    const auto filter = object->effects[2];
    const std::size_t before = undoSteps();
    clickOn(panel(1).header.enableCheck);
    // The box shows the opposite of the flag: disable true means unchecked.
    EXPECT_TRUE(filter->disable);
    EXPECT_FALSE(panel(1).header.enableCheck.checked);
    EXPECT_EQ(undoSteps(), before + 1);
    // The panels stay (values only).
    EXPECT_EQ(pane->panels.size(), 2u);

    clickOn(*panel(0).header.lockButton);
    // The lock button of the first panel sets both the input and the output, yet adds a single
    // step, so the count goes from before + 1 to before + 2.
    EXPECT_TRUE(object->effects[0]->lock);
    EXPECT_TRUE(object->effects[1]->lock);
    EXPECT_EQ(undoSteps(), before + 2);

    // The first undo takes back the lock of both effects, the second the filter's disable flag.
    // The buttons are read afterwards to show that the row follows the model.
    undo.undo();
    undo.undo();
    EXPECT_FALSE(filter->disable);
    EXPECT_FALSE(object->effects[1]->lock);
    EXPECT_TRUE(panel(1).header.enableCheck.checked);
    EXPECT_FALSE(panel(0).header.lockButton->checked);
}

TEST_F(EffectPanels, ClippingAndCameraButtonsExcludeEachOtherAndRebuildThePanels)
{
    auto object = shown({});
    // A new video object starts with the camera flag on. The first click below therefore has to
    // clear one flag as well as set the other.
    ASSERT_TRUE(panel(0).header.cameraButton->checked);
    clickOn(*panel(0).header.clippingButton);
    EXPECT_EQ(object->clipping, 1);
    EXPECT_EQ(object->camera, 0);
    // Rebuilt for the object-changed call: the new row shows both flags.
    ASSERT_EQ(pane->panels.size(), 1u);
    // panel(0) is looked up again here, because the click replaced the panel whose button was
    // pressed.
    EXPECT_TRUE(panel(0).header.clippingButton->checked);
    EXPECT_FALSE(panel(0).header.cameraButton->checked);
    clickOn(*panel(0).header.cameraButton);
    EXPECT_EQ(object->clipping, 0);
    EXPECT_EQ(object->camera, 1);
    // One undo returns both flags to their state after the first click, so setting one and
    // clearing the other belong to the same step.
    undo.undo();
    EXPECT_EQ(object->clipping, 1);
    EXPECT_EQ(object->camera, 0);
}

// ---- folding ----

TEST_F(EffectPanels, FoldLeavesTheTitleRowNoUndoStepAndSavesTheFlag)
{
    auto object = withFilters(L"画像ファイル", 0, {});
    edit.setFocusObject(object);
    // The image file input has one file item, and the factory gives it a row. An open panel is
    // thus 26 + 24 = 50 high.
    ASSERT_EQ(panel(0).itemControls.size(), 1u);
    const std::int32_t title = 26;
    EXPECT_EQ(panel(0).relativeRect.height, title + 24);
    const std::size_t before = undoSteps();
    clickOn(panel(0).header.foldButton);
    EXPECT_TRUE(object->effects[0]->hide);
    // Folding removes the rows instead of hiding them, and the pane's content height shrinks to
    // the title's 26, as there is no other panel.
    EXPECT_TRUE(panel(0).itemControls.empty());
    EXPECT_EQ(panel(0).relativeRect.height, title);
    EXPECT_EQ(pane->contentHeight, title);
    // Folding changes a flag of the effect but is not an undoable edit; the flag is still written
    // to the effect's section text.
    EXPECT_EQ(undoSteps(), before);
    EXPECT_THAT(object->effects[0]->makeIniSectionText(), HasSubstr("display.hide=1"));
    clickOn(panel(0).header.foldButton);
    EXPECT_EQ(panel(0).itemControls.size(), 1u);
    EXPECT_EQ(panel(0).relativeRect.height, title + 24);
}

TEST_F(EffectPanels, FoldAllFoldsEverythingWhenAnyIsOpenElseOpensAll)
{
    auto object = shown({ModelTest::kVideoFilter, ModelTest::kAnyFilter});
    // Starts from a mixed state: one filter folded, the other effects open. The first run must
    // fold the open ones and leave this one folded, where flipping each flag would open it.
    object->effects[2]->hide = true;
    runMenu(1, L"全ての項目を折りたたみ/展開");
    for (const auto& effect : object->effects)
        EXPECT_TRUE(effect->hide);
    // Nothing is open now, so the same command opens everything, the output effect included,
    // although it has no panel of its own.
    runMenu(1, L"全ての項目を折りたたみ/展開");
    for (const auto& effect : object->effects)
        EXPECT_FALSE(effect->hide);
    EXPECT_EQ(undoSteps(), 0u);
}

// ---- the context menu ----

TEST_F(EffectPanels, ContextMenuGreysByPanelAndEndsWithTheWindowsMenu)
{
    shown({ModelTest::kVideoFilter});
    auto first = runMenu(0, L"");
    // The first panel stands for the input and output, which cannot be deleted, cut or copied as
    // filters.
    for (const wchar_t* text : {L"フィルタ効果を削除", L"切り取り", L"以降を切り取り", L"コピー", L"以降をコピー"})
        EXPECT_FALSE(itemOf(first, text).enabled) << ControlTest::utf8(text);
    // Paste is grey here because the clipboard is empty, not because of the panel: later tests
    // paste from this same panel once effects have been copied.
    EXPECT_FALSE(itemOf(first, L"貼り付け").enabled);
    EXPECT_NE(itemOf(first, L"オブジェクトの入力切替").subMenu, nullptr);
    EXPECT_NE(itemOf(first, L"オブジェクトの出力切替").subMenu, nullptr);
    EXPECT_TRUE(selectedWhileOpen);
    // The menu's selection is dropped when it closes, even with nothing chosen, and the shared
    // selected effect goes back to null with it.
    EXPECT_FALSE(panel(0).selected);
    EXPECT_EQ(Component::EffectSettingSelect::selectedEffect, nullptr);

    auto filter = runMenu(1, L"");
    // The full list in order, with "-" for separators. A filter's menu has no input or output
    // switch entries, and the last two entries come from the window's own menu.
    EXPECT_THAT(texts(filter), ElementsAre("フィルタ効果を追加", "フィルタ効果を削除", "-", "切り取り", "コピー",
                                           "貼り付け", "-", "以降を切り取り", "以降をコピー", "-", "設定を初期化",
                                           "設定を保存", "-", "エイリアスを作成", "-", "全ての項目を折りたたみ/展開",
                                           "-", "オプション", "ウィンドウ配置"));
    for (const wchar_t* text : {L"フィルタ効果を削除", L"切り取り", L"コピー", L"以降を切り取り", L"以降をコピー"})
        EXPECT_TRUE(itemOf(filter, text).enabled) << ControlTest::utf8(text);
    EXPECT_FALSE(panel(1).selected);
}

TEST_F(EffectPanels, DeleteFromTheMenuLogsAndIsOneUndoStep)
{
    auto object = shown({ModelTest::kVideoFilter, ModelTest::kAnyFilter});
    runMenu(1, L"フィルタ効果を削除");
    // Panel 1 is effects[2], so the video filter goes and the one after it moves up.
    EXPECT_THAT(chainNames(*object),
                ElementsAre(ModelTest::kVideoInput, ModelTest::kVideoOutput, ModelTest::kAnyFilter));
    EXPECT_EQ(pane->panels.size(), 2u);
    undo.undo();
    EXPECT_EQ(object->effects.size(), 4u);
}

TEST_F(EffectPanels, PasteInsertsCopiesInOrderAfterThePanelAsOneStepSizedToTheSections)
{
    auto source = withFilters(ModelTest::kVideoInput, 1, {ModelTest::kVideoFilter, ModelTest::kBothFilter});
    // Gives the first filter a moving value with two points, 7 and 8, so the paste below has
    // something to stretch over the target's sections.
    auto& moving = dynamic_cast<Effect::EffectItemNumber&>(*source->effects[2]->items.at(0));
    moving.movement = Effect::findMovement(L"直線移動");
    ASSERT_TRUE(moving.movement);
    moving.values = {7, 8};
    xOf(*source->effects[3]) = 9;
    edit.setFocusObject(source);
    runMenu(1, L"以降をコピー");
    // Copying from panel 1 onwards takes both filters and leaves out the input and output.
    ASSERT_EQ(pane->effectClipboard.size(), 2u);
    // Copies, not the effects themselves.
    EXPECT_NE(pane->effectClipboard[0], source->effects[2]);

    auto target = withFilters(ModelTest::kVideoInput, 2, {ModelTest::kAnyFilter, ModelTest::kAnyFilter});
    // Two inner points make three sections, and so four section points counting both ends; that is
    // where the four values expected below come from.
    target->sectionOffsets = {10, 20};
    edit.setFocusObject(target);
    const std::size_t before = undoSteps();
    // The copies go in after effects[2], giving any, video, both, any. The adjustment then removes
    // both "any" filters, so the pasted ones end up at effects[2] and effects[3].
    runMenu(1, L"貼り付け");
    // The chain's final adjustment drops filters of media 0 from an object
    // of class 1 (the effect manager's rule): the two "any" filters here.
    EXPECT_THAT(chainNames(*target), ElementsAre(ModelTest::kVideoInput, ModelTest::kVideoOutput,
                                                 ModelTest::kVideoFilter, ModelTest::kBothFilter));
    EXPECT_EQ(undoSteps(), before + 1);
    // One value per section point: the last one repeated.
    const auto& pasted = dynamic_cast<Effect::EffectItemNumber&>(*target->effects[2]->items.at(0));
    // The copied 7 and 8 fill the first two points, and 8 is repeated for the other two.
    EXPECT_EQ(pasted.values, (std::vector<std::int32_t>{7, 8, 8, 8}));
    EXPECT_EQ(xOf(*target->effects[3]), 9);
    EXPECT_EQ(pane->panels.size(), 3u);
    undo.undo();
    // The same undo also brings back the two filters that the adjustment removed, so the removal
    // is part of the paste's step.
    EXPECT_THAT(chainNames(*target), ElementsAre(ModelTest::kVideoInput, ModelTest::kVideoOutput, ModelTest::kAnyFilter,
                                                 ModelTest::kAnyFilter));

    // Pasted on the second of two filters: right after it.
    auto two = withFilters(ModelTest::kVideoInput, 3, {ModelTest::kBothFilter, ModelTest::kVideoFilter});
    edit.setFocusObject(two);
    // Panel 1 is effects[2], the "both" filter. The clipboard holds video, both, so the chain
    // becomes both, then the pasted video and both, then the object's own video filter.
    runMenu(1, L"貼り付け");
    EXPECT_THAT(chainNames(*two),
                ElementsAre(ModelTest::kVideoInput, ModelTest::kVideoOutput, ModelTest::kBothFilter,
                            ModelTest::kVideoFilter, ModelTest::kBothFilter, ModelTest::kVideoFilter));
}

TEST_F(EffectPanels, PasteKeepsOnlyFiltersWhoseMediaFitsTheFirstEffectsClass)
{
    pane->effectClipboard.clear();
    // The clipboard is filled directly, so the camera filter needs no object that accepts it. The
    // "both" filter is there twice to show that order and duplicates survive the filtering.
    for (const wchar_t* name : {ModelTest::kBothFilter, ModelTest::kAudioFilter, ModelTest::kBothFilter, kCameraFilter})
        pane->effectClipboard.push_back(registry.registry.createEffect(name));
    struct Case {
        const wchar_t* input;
        std::vector<const wchar_t*> pasted;
    };
    // Class 1 (video): no audio, no camera; 2 (audio) and 3 (movie): audio
    // yes, camera no. Media 3 everywhere.
    const std::vector<Case> cases = {
        {ModelTest::kVideoInput, {ModelTest::kBothFilter, ModelTest::kBothFilter}},
        {ModelTest::kAudioInput, {ModelTest::kBothFilter, ModelTest::kAudioFilter, ModelTest::kBothFilter}},
        {ModelTest::kMovieInput, {ModelTest::kBothFilter, ModelTest::kAudioFilter, ModelTest::kBothFilter}},
    };
    std::int32_t layer = 3;
    for (const Case& test : cases) {
        // Each case gets its own layer, 3, 4 and 5, as the objects cover the same frames.
        auto target = withFilters(test.input, layer++, {});
        edit.setFocusObject(target);
        // Pasting on the first panel inserts after the output, so the pasted filters start at
        // index 2. The clipboard is not used up: the same four effects serve all the cases.
        runMenu(0, L"貼り付け");
        std::vector<std::wstring> filters;
        for (std::size_t index = 2; index < target->effects.size(); ++index)
            filters.emplace_back(target->effects[index]->name);
        EXPECT_EQ(filters, std::vector<std::wstring>(test.pasted.begin(), test.pasted.end()))
            << ControlTest::utf8(test.input);
    }
}

TEST_F(EffectPanels, TheClipboardKeepsTheValuesOfTheTimeOfTheCopyOrCut)
{
    auto object = shown({ModelTest::kVideoFilter, ModelTest::kBothFilter});
    xOf(*object->effects[2]) = 5;
    object->effects[3]->disable = true;
    runMenu(1, L"以降をコピー");
    // Changed after the copy. The paste below must still give 5, which shows that the clipboard
    // does not share the item with the object.
    xOf(*object->effects[2]) = 50;
    auto target = withFilters(ModelTest::kVideoInput, 1, {});
    edit.setFocusObject(target);
    runMenu(0, L"貼り付け");
    ASSERT_EQ(target->effects.size(), 4u);
    EXPECT_EQ(xOf(*target->effects[2]), 5);
    // The copy keeps the flags; a paste takes the item values.
    EXPECT_TRUE(pane->effectClipboard[1]->disable);

    // Cut, undo, edit the restored effect: the clipboard keeps the cut.
    edit.setFocusObject(object);
    // The cut takes effects[2] with its present value, 50, and replaces the earlier clipboard.
    // After the undo the restored effect is set to 77, and the paste into the third object must
    // still give 50.
    runMenu(1, L"以降を切り取り");
    EXPECT_EQ(object->effects.size(), 2u);
    undo.undo();
    ASSERT_EQ(object->effects.size(), 4u);
    xOf(*object->effects[2]) = 77;
    auto third = withFilters(ModelTest::kVideoInput, 2, {});
    edit.setFocusObject(third);
    runMenu(0, L"貼り付け");
    ASSERT_EQ(third->effects.size(), 4u);
    EXPECT_EQ(xOf(*third->effects[2]), 50);

    // A single cut is a copy as well, and leaves one undo step.
    edit.setFocusObject(object);
    const std::size_t before = undoSteps();
    // Panel 2 is effects[3], and a single cut leaves one entry in the clipboard where the earlier
    // cut had left two.
    runMenu(2, L"切り取り");
    EXPECT_EQ(undoSteps(), before + 1);
    ASSERT_EQ(pane->effectClipboard.size(), 1u);
    undo.undo();
    // The undo brings the filter back to the object, while the clipboard holds a separate effect,
    // so later edits of one cannot change the other.
    EXPECT_NE(pane->effectClipboard[0], object->effects[3]);
}

TEST_F(EffectPanels, ResetSettingsTakesTheDefaultsAsOneStepAndSwitchesShowTheSameLabelsMenu)
{
    auto object = shown({ModelTest::kVideoFilter});
    xOf(*object->effects[2]) = 40;
    const std::size_t before = undoSteps();
    runMenu(1, L"設定を初期化");
    // The filter's default is 0. One undo then gives back the 40, although that value was assigned
    // directly and not through an edit.
    EXPECT_EQ(xOf(*object->effects[2]), 0);
    EXPECT_EQ(undoSteps(), before + 1);
    undo.undo();
    EXPECT_EQ(xOf(*object->effects[2]), 40);

    // The filter's switch button opens the filter switch menu, which checks
    // the filter's own definition.
    std::vector<NativeMenu::ItemInfo> switchItems;
    {
        // The chooser lives just for this block and returns 0, so the menu is examined without
        // switching the filter.
        TestSupport::MenuChooser chooser([&](Platform::MenuHandle menu) -> std::uint32_t {
            switchItems = NativeMenu::items(menu);
            return 0;
        });
        clickOn(*panel(1).header.switchButton);
    }
    EXPECT_EQ(ControlTest::utf8(itemOf(switchItems, ModelTest::kVideoFilter).text),
              ControlTest::utf8(ModelTest::kVideoFilter));
    EXPECT_TRUE(itemOf(switchItems, ModelTest::kVideoFilter).checked);
}

// ---- reordering ----

TEST_F(EffectPanels, DraggingAFilterDownTwoPlacesIsOneUndoStep)
{
    auto object = shown({ModelTest::kVideoFilter, ModelTest::kAnyFilter, ModelTest::kBothFilter});
    std::vector<std::shared_ptr<Edit::Object>> changed;
    hub.add<Event::EventService::ObjectsChanged>(
        [&changed](const std::shared_ptr<Edit::Object>& seen) { changed.push_back(seen); });
    const std::size_t before = undoSteps();
    Component::EffectSetting& dragged = panel(1);
    const auto& r = dragged.header.title.clippedRect;
    // x and top are copied before the drag, since the panel's rectangles change as it moves down
    // the list and the later positions are all counted from the start.
    const std::int32_t x = r.x + 4;
    const std::int32_t top = dragged.clippedRect.y;
    press(x, top + 10, false);
    EXPECT_TRUE(dispatch.service.isCursor(dispatch.service.currentCursor, Window::WindowMouseService::Cursor32652));
    EXPECT_TRUE(dragged.selected);
    // Each panel is its title row (26): a move needs the pointer more than
    // 30 below the panel's top.
    dispatch.move(x, top + 30);
    EXPECT_EQ(object->effects[2]->name, std::wstring_view(ModelTest::kVideoFilter));
    // Past 30, so the filter goes down. One place lower its top is at 26, which puts the next
    // limit at 56, and the pointer at 90 is beyond that too.
    dispatch.move(x, top + 60);
    dispatch.move(x, top + 90);
    EXPECT_THAT(chainNames(*object), ElementsAre(ModelTest::kVideoInput, ModelTest::kVideoOutput, ModelTest::kAnyFilter,
                                                 ModelTest::kBothFilter, ModelTest::kVideoFilter));
    // Reordering moves the same panel object to its new index instead of rebuilding it, which
    // keeps the dragged reference usable throughout the drag.
    EXPECT_EQ(&panel(3), &dragged);
    // Three panels lie above it: 3 * 26 = 78, plus whatever the first panel has beyond its title
    // row.
    EXPECT_EQ(dragged.relativeRect.y, 3 * 26 + 0 + (panel(0).relativeRect.height - 26));
    // The chain already changes while dragging, but the undo step is not recorded until the button
    // is released.
    EXPECT_EQ(undoSteps(), before);
    // Clears what the moves reported, so the check below sees the release alone: one notification,
    // with a null object.
    changed.clear();
    release(x, top + 90, false);
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_THAT(changed, ElementsAre(nullptr));
    EXPECT_FALSE(dragged.selected);
    undo.undo();
    EXPECT_THAT(chainNames(*object),
                ElementsAre(ModelTest::kVideoInput, ModelTest::kVideoOutput, ModelTest::kVideoFilter,
                            ModelTest::kAnyFilter, ModelTest::kBothFilter));
}

TEST_F(EffectPanels, ADragThatMovesNothingLeavesNoStepAndAnOnlyFilterCannotMove)
{
    auto object = shown({ModelTest::kVideoFilter, ModelTest::kAnyFilter});
    const std::size_t before = undoSteps();
    const auto& r = panel(1).header.title.clippedRect;
    press(r.x + 4, r.y + 4, false);
    // Ten pixels is too short a way to change places, so the release has nothing to record.
    dispatch.move(r.x + 4, r.y + 14);
    release(r.x + 4, r.y + 14, false);
    EXPECT_EQ(undoSteps(), before);

    // Down and back up: the chain is as before, so no step either.
    press(r.x + 4, r.y + 4, false);
    // r is a reference into the dragged panel, so a coordinate is read at the time of its call,
    // not once at the press.
    dispatch.move(r.x + 4, r.y + 40);
    // Makes sure the filter really moved down; without that, the missing undo step at the end
    // would prove nothing.
    ASSERT_EQ(object->effects[3]->name, std::wstring_view(ModelTest::kVideoFilter));
    dispatch.move(r.x + 4, r.y - 20);
    EXPECT_EQ(object->effects[2]->name, std::wstring_view(ModelTest::kVideoFilter));
    release(r.x + 4, r.y - 20, false);
    EXPECT_EQ(undoSteps(), before);

    auto single = shown({ModelTest::kVideoFilter});
    const auto& only = panel(1).header.title.clippedRect;
    press(only.x + 4, only.y + 4, false);
    // With one filter there is no place to go, so the press gives the forbidden cursor and does
    // not select the panel. The move of 60 below would be far enough if a drag had begun.
    EXPECT_TRUE(dispatch.service.isCursor(dispatch.service.currentCursor, Window::WindowMouseService::CursorForbidden));
    EXPECT_FALSE(panel(1).selected);
    EXPECT_EQ(Component::EffectSettingSelect::selectedEffect, nullptr);
    dispatch.move(only.x + 4, only.y + 60);
    release(only.x + 4, only.y + 60, false);
    EXPECT_EQ(single->effects[2]->name, std::wstring_view(ModelTest::kVideoFilter));
}

// ---- file drops ----

TEST_F(EffectPanels, ADroppedFileReachesTheFileControlWhenTheEffectTakesIt)
{
    // The tip window is held globally, so it is set for this test and taken away again at its end.
    Window::ToolTips::setWindow(std::make_unique<RecordingTipWindow>());
    // The image filter comes from the input service.
    Plugin::InputService input;
    edit.setFocusObject(withFilters(L"画像ファイル", 0, {}));
    // The panel owns the control. The plain pointer stays usable because nothing in the test
    // rebuilds the panels.
    auto* control = dynamic_cast<FileFactory::FileControl*>(panel(0).itemControls.at(0).get());
    ASSERT_NE(control, nullptr);
    Window::DropRecord png;
    png.paths = {L"/tmp/picture.png"};
    // Dragging over shows the tip but hands over no path; the drop hides the tip and passes the
    // path to the control.
    EXPECT_TRUE(panel(0).procDragOver(0, 0, png));
    EXPECT_TRUE(Window::ToolTips::current().visible);
    EXPECT_EQ(Window::ToolTips::current().text, L"ファイルを設定");
    EXPECT_TRUE(panel(0).procDrop(0, 0, png));
    EXPECT_FALSE(Window::ToolTips::current().visible);
    EXPECT_THAT(control->files, ElementsAre(L"/tmp/picture.png"));

    Window::DropRecord text;
    text.paths = {L"/tmp/notes.txt"};
    // A file type the effect does not take is refused both while dragging and on the drop: no tip
    // appears, and the control still has the one path from before.
    EXPECT_FALSE(panel(0).procDragOver(0, 0, text));
    EXPECT_FALSE(Window::ToolTips::current().visible);
    EXPECT_FALSE(panel(0).procDrop(0, 0, text));
    EXPECT_EQ(control->files.size(), 1u);
    Window::ToolTips::setWindow(nullptr);
}

// ---- painting ----

TEST_F(EffectPanels, TheSelectedPanelPaintsItsSelectColourAndFocusFrame)
{
    shown({ModelTest::kVideoFilter, ModelTest::kAnyFilter});
    // Counts recorded paint calls that contain the text, so a brush is found by its recorded name
    // whatever the call's other arguments are.
    auto count = [this](const std::string& text) {
        return std::count_if(recorder.calls.begin(), recorder.calls.end(),
                             [&text](const std::string& call) { return call.find(text) != std::string::npos; });
    };
    const std::string select = recorder.brushName(*brushes.get(Window::StyleBrushList::GroupingSelect));
    const std::string focus = recorder.brushName(*brushes.get(Window::StyleBrushList::BorderFocus));
    // Drops the calls painted so far, so the counts below cover what select() itself paints.
    recorder.calls.clear();
    panel(1).select();
    EXPECT_EQ(count("w2 " + focus), 1);
    // The panel and its title row (inset 2) in the select colour.
    EXPECT_GE(count(select), 2);
    EXPECT_EQ(Component::EffectSettingSelect::selectedEffect, panel(1).effect.get());
    // Selecting another panel clears the previous one, since the selection is shared by all
    // panels.
    panel(2).select();
    EXPECT_FALSE(panel(1).selected);
    EXPECT_TRUE(panel(2).selected);
    recorder.calls.clear();
    // Clears the selection without naming a panel: the selected one loses its flag, and neither
    // the focus frame nor the select colour is painted again.
    Component::EffectSettingSelect::clearSelection();
    EXPECT_FALSE(panel(2).selected);
    EXPECT_EQ(Component::EffectSettingSelect::selectedEffect, nullptr);
    EXPECT_EQ(count(focus), 0);
    EXPECT_EQ(count(select), 0);
}

} // namespace
} // namespace EffectSettingTest
