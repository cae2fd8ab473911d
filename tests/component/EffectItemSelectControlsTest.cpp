// The list-choice rows of the setting window: select, figure (combo-file),
// font and mask source. The drop-down list they open (entries by value, the
// current one preselected, a pick as one undo step reaching the selected
// objects), the wheel over the row (the list's while it is open for the
// row, else the window's), files reaching the shown object only, the mask
// source's scene menu and companion row, the font menu, and what a value
// outside the map shows.

#include "component/EffectItemComboFileControl.h"
#include "component/EffectItemFontSelectControl.h"
#include "component/EffectItemMaskSelectControl.h"
#include "component/EffectItemSelectControl.h"
#include "component/SettingComponent.h"
#include "edit/EffectManager.h"
#include "edit/Object.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemComboFile.h"
#include "effect/EffectItemSelect.h"
#include "effect/FigureSet.h"
#include "media/Direct2DService.h"
#include "media/FontDefine.h"
#include "platform/FileDialog.h"
#include "platform/PopupList.h"
#include "window/ListBox.h"
#include "window/PopupMenu.h"

#include "component/ListPaneFixture.h"
#include "support/MenuChooser.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

namespace EffectItemSelectControlsTest {
namespace {

using ::testing::ElementsAre;

// One list serves all the filters, built on the first call and kept until the program ends. Its
// keys are 0, 1 and 3, so rows and values part ways: row 2 of the drop-down is value 3. The gap at
// 2 is needed by the test of values outside the map.
Effect::EffectItemSelect::SharedList& blendList()
{
    static Effect::EffectItemSelect::SharedList list = [] {
        Effect::EffectItemSelect::SharedList made;
        // Added out of order: the list runs by value.
        made.addItem(3, L"減算");
        made.addItem(0, L"通常");
        made.addItem(1, L"加算");
        return made;
    }();
    return list;
}

// A fixed set of three figures, so that the expected texts do not depend on what is installed. The
// mask row's list shows these names as well as the figure row's. No picture is made: the tests
// look at rows and item values.
class Figures final : public Effect::FigureSet {
public:
    Figures()
    {
        names_.addItem(0, L"背景");
        names_.addItem(1, L"円");
        names_.addItem(2, L"四角形");
    }
    // The list is handed out by reference, so this object has to outlive its use; the fixture
    // uninstalls it before its members are destroyed.
    Effect::EffectItemSelect::SharedList& getNameList() override { return names_; }
    std::unique_ptr<Media::ResourceBuffer> createImage(std::int32_t, Media::Direct3DService*, std::int32_t,
                                                       std::int32_t, const Media::ColorF&, float, bool) override
    {
        return nullptr;
    }

private:
    Effect::EffectItemSelect::SharedList names_;
};

inline const wchar_t* const kChoiceFilter = L"テスト選択フィルタ";

// One item of each list-choice kind, plus a check item that serves as the mask's companion. Tests
// read and set the items directly through filter() and filterOf().
class ChoiceFilter : public Effect::EffectBase {
public:
    ChoiceFilter() : EffectBase(kChoiceFilter, Effect::EffectType::Filter, Effect::EffectMedia::Video)
    {
        objectClass = Effect::EffectMedia::Video;
        // The mask shows or hides fit through this pointer. Both belong to the same filter, and
        // create() runs this constructor again, so a new filter's mask points at its own fit. By
        // the time the body runs, fit is built although it is declared after mask.
        mask.fitSceneLength = &fit;
        // A new mask has no scene, so its companion starts hidden and has no row until a scene is
        // picked.
        fit.shown = false;
    }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<ChoiceFilter>(); }
    Effect::EffectItemSelect blend{items, L"合成モード", 0, blendList()};
    // A new filter starts on index 1, 円, which the figure test relies on to see that the other
    // objects kept their entry.
    Effect::EffectItemFigureSelect figure{items, L"図形", nullptr};
    Effect::EffectItemMaskSelect mask{items, L"マスクの種類"};
    Effect::EffectItemCheck fit{items, L"シーンの長さを合わせる", false};
    Effect::EffectItemFontSelect font{items, L"フォント", nullptr};
};

// The drop-down list as a record: its entries, selection and whether it is
// open.
struct ListRecord {
    // The record is apart from the list object because ListBox takes ownership of the latter; a
    // test can still read and set the state here.
    std::vector<std::wstring> items;
    // A row number, not an item value; -1 means that no entry is selected. A test writes it to
    // play the user's highlight before calling ListBox::select().
    int currentRow = -1;
    bool shown = false;
    // Called by RecordingList::setShown when an open list is hidden.
    Platform::PopupList::Procedure procedure;
};

// Stands in for the native drop-down: what ListBox does to it lands in the ListRecord, and
// geometry, font and scroll calls are ignored.
class RecordingList final : public Platform::PopupList {
public:
    explicit RecordingList(ListRecord& record) : r_(record) {}
    void setProcedure(Procedure procedure) override { r_.procedure = std::move(procedure); }
    void setFont(const std::wstring&, std::int32_t) override {}
    int addItem(const std::wstring& text) override
    {
        r_.items.push_back(text);
        return static_cast<int>(r_.items.size()) - 1;
    }
    void clear() override
    {
        r_.items.clear();
        // Dropping the selection with the entries keeps a row of the previous list from being read
        // as one of the next.
        r_.currentRow = -1;
    }
    int count() const override { return static_cast<int>(r_.items.size()); }
    std::int32_t itemHeight() const override { return 16; }
    int currentRow() const override { return r_.currentRow; }
    // A row past the end becomes no selection: with three entries, 2 is kept and 3 gives -1. The
    // entries therefore have to be added before the row is set.
    void setCurrentRow(int row) override { r_.currentRow = row < count() ? row : -1; }
    int topIndex() const override { return 0; }
    void setTopIndex(int) override {}
    // No point hits an entry, so a mouse position cannot choose one here.
    int itemAt(std::int32_t, std::int32_t) const override { return -1; }
    void place(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void setShown(bool shown) override
    {
        // Worked out before the flag is overwritten, so that the focus loss is reported for a list
        // that was open and not for hiding a closed one. The new state is stored before the
        // procedure runs; if that hides the list again, closing is false and the call does not
        // recurse.
        const bool closing = r_.shown && !shown;
        r_.shown = shown;
        if (closing && r_.procedure)
            r_.procedure(kKillFocus, 0, 0);
    }
    bool isShown() const override { return r_.shown; }
    Rect virtualScreen() const override { return Rect{0, 0, 1920, 1080}; }

private:
    // Refers to the fixture's member, so the list must be gone before the fixture's members are.
    ListRecord& r_;
};

// A setting pane showing one object that carries a ChoiceFilter, with the figure set and the
// drop-down list replaced. The replacements are installed process-wide, so the destructor takes
// them out again for the next test.
class ChoiceRows : public ListPaneFixture::ListPaneFixture {
protected:
    ChoiceRows()
    {
        Effect::FigureSet::install(&figures);
        // The installed families by name, as start-up builds the list (once
        // per process: later calls keep the first list).
        std::vector<std::wstring> families;
        for (const Media::FontDefine* font : Media::Direct2DService::current()->fontManager.getFontListByName())
            families.push_back(font->name);
        // The first family is the default. The emptiness check is needed because front() on an
        // empty vector is undefined.
        Effect::EffectItemFontSelect::buildFontList(families, families.empty() ? L"" : families.front());
        Window::ListBox::setList(std::make_unique<RecordingList>(list));
        registry.registry.registerEffect<ChoiceFilter>();
        pane = std::make_unique<Component::SettingComponent>();
        // Edits made through the model come back to the pane here. A refresh may build new rows,
        // which is why the tests look a row up again after a change instead of keeping the old
        // reference.
        host.onRefreshSettingWindow = [this](const Edit::UpdateSection& scope) { pane->refresh(scope); };
        bind(*pane, pane->paneArea);
        layout(*pane, 400, 600);
        // Made after the effect is registered, since the filter is added by its name, and focused
        // last, when the pane is bound and laid out.
        shown = filtered(0);
        edit.setFocusObject(shown);
    }
    ~ChoiceRows() override
    {
        // The callback uses pane, so it is removed before pane is reset.
        host.onRefreshSettingWindow = nullptr;
        pane.reset();
        // Destroys the RecordingList while the record it refers to still exists.
        Window::ListBox::setList(nullptr);
        Effect::FigureSet::install(nullptr);
    }

    std::shared_ptr<Edit::Object> filtered(std::int32_t layer)
    {
        auto made = place(ModelTest::kVideoInput, layer, 0, 99);
        Edit::UpdateSection scope(edit);
        Edit::EffectManager::addEffectByName(*made, kChoiceFilter, nullptr);
        return made;
    }
    // The filter follows the input and output effects that the placed object already has, hence
    // index 2. If that order changed, at() or the reference cast would throw instead of giving a
    // wrong item.
    static ChoiceFilter& filterOf(const Edit::Object& object)
    {
        return dynamic_cast<ChoiceFilter&>(*object.effects.at(2));
    }
    ChoiceFilter& filter() { return filterOf(*shown); }
    // The row of item in the panels shown now (a rebuild makes new rows).
    template <class Control>
    Control* findRow(const Effect::EffectItem& item)
    {
        // Null means either that no panel has a row for the item or that the row is of another
        // type. The mask test uses the null to see that the companion is hidden, asking for the
        // base control type so that a wrong type cannot be the cause.
        for (const auto& panel : pane->panels)
            if (auto* control = panel->findItemControl(&item))
                return dynamic_cast<Control*>(control);
        return nullptr;
    }
    template <class Control>
    Control& rowOf(const Effect::EffectItem& item)
    {
        if (Control* found = findRow<Control>(item))
            return *found;
        // Throwing ends the test with a message, where a null row would be dereferenced.
        throw std::runtime_error("no row for the item");
    }
    void clickOn(const Window::WindowControl& control)
    {
        // The clipped rectangle is the part in view, so its middle is a point the user could hit
        // even when the row is partly scrolled away. For x 100 and width 40 the click is at 120.
        const auto& r = control.clippedRect;
        click(r.x + r.width / 2, r.y + r.height / 2, false);
    }
    // A notch over the control (towards the user: negative), the pointer
    // moved there first so that the control is hovered.
    void wheelOn(const Window::WindowControl& control, std::int16_t delta)
    {
        const auto& r = control.clippedRect;
        dispatch.move(r.x + r.width / 2, r.y + r.height / 2);
        dispatch.wheel(r.x + r.width / 2, r.y + r.height / 2, delta);
    }
    // Counts groups, so an edit of several objects counts once. Compare it with a count taken just
    // before the edit, as the set-up may have left steps of its own.
    std::size_t undoSteps() { return scene().undoHistory.groups.size(); }

    Figures figures;
    ListRecord list;
    std::unique_ptr<Component::SettingComponent> pane;
    std::shared_ptr<Edit::Object> shown;
};

TEST_F(ChoiceRows, TheListOffersTheEntriesByValueAndAPickIsOneStepOnEverySelectedObject)
{
    auto other = filtered(1);
    // Both objects are selected but only the first is shown; the pick must reach the second
    // through the selection.
    scene().selection.objects = {shown, other};
    auto& row = rowOf<Component::EffectItemSelectControl>(filter().blend);
    EXPECT_EQ(row.header.text, L"合成モード");
    EXPECT_EQ(row.button.text, L"通常");

    clickOn(row.button);
    EXPECT_TRUE(list.shown);
    EXPECT_THAT(list.items, ElementsAre(L"通常", L"加算", L"減算"));
    EXPECT_EQ(list.currentRow, 0);

    // Taken after the list was opened, so the count covers the pick alone.
    const std::size_t before = undoSteps();
    // Row 2 is 減算 with value 3, so storing the row number instead of the value would fail the next
    // checks.
    list.currentRow = 2;
    Window::ListBox::select();
    EXPECT_EQ(filter().blend.value, 3);
    EXPECT_EQ(filterOf(*other).blend.value, 3);
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(rowOf<Component::EffectItemSelectControl>(filter().blend).button.text, L"減算");

    // One undo brings both objects back because their changes share a group.
    undo.undo();
    EXPECT_EQ(filter().blend.value, 0);
    EXPECT_EQ(filterOf(*other).blend.value, 0);
}

TEST_F(ChoiceRows, TheWheelAppliesOneEntryPerNotchWhileTheListIsOpenElseScrollsTheWindow)
{
    // A short pane scrolled to show the row just below its header, with
    // more of the panel below.
    layout(*pane, 400, 120);
    // With the scroll at 0 the row's unclipped y is its unscrolled position, which the next
    // computation needs.
    pane->scrollTo(0);
    auto& row = rowOf<Component::EffectItemSelectControl>(filter().blend);
    // The offset that leaves the row 4 pixels under the header. With the row at y 100 and a header
    // of 20 it is 76, and after scrolling the row stands at 24.
    const std::int32_t top = row.unclippedRect.y - pane->headerHeight - 4;
    pane->scrollTo(top);
    // Checks that the pane took the position as given and did not clamp it; the comparisons with
    // top below rest on that.
    ASSERT_EQ(pane->getScrollPosition(), top);
    // The wheel is sent to the middle of the visible part, so some of the button has to be in
    // view.
    ASSERT_GT(row.button.clippedRect.height, 0);

    // Closed: the window scrolls, the value stays.
    wheelOn(row.button, -120);
    EXPECT_GT(pane->getScrollPosition(), top);
    EXPECT_EQ(filter().blend.value, 0);
    // Back to the start position, so that the last checks can tell whether the open list let the
    // window scroll.
    pane->scrollTo(top);

    auto& again = rowOf<Component::EffectItemSelectControl>(filter().blend);
    clickOn(again.button);
    ASSERT_TRUE(list.shown);
    const std::size_t before = undoSteps();
    // A notch towards the user moves one row down: row 0 to row 1, value 1.
    wheelOn(again.button, -120);
    EXPECT_EQ(filter().blend.value, 1);
    EXPECT_EQ(undoSteps(), before + 1);
    wheelOn(again.button, -120);
    // The rows go 1 to 2 and then stay at 2, value 3. The notch that changes nothing adds no undo
    // step, so three notches make two steps.
    wheelOn(again.button, -120); // past the last entry: it stays there
    EXPECT_EQ(filter().blend.value, 3);
    EXPECT_EQ(undoSteps(), before + 2);
    // Away from the user goes one row up, from value 3 to 1; the missing key 2 is not stopped at.
    wheelOn(again.button, 120);
    EXPECT_EQ(filter().blend.value, 1);
    // While the list was open for this row, none of the notches reached the window.
    EXPECT_EQ(pane->getScrollPosition(), top);

    // Open for another row: this row's wheel goes to the window again.
    clickOn(rowOf<Component::EffectItemComboFileControl>(filter().figure).button);
    ASSERT_TRUE(list.shown);
    wheelOn(again.button, -120);
    EXPECT_EQ(filter().blend.value, 1);
    EXPECT_GT(pane->getScrollPosition(), top);
}

// The two kinds of change differ in reach: updateFile alters the focused object, a pick from the
// list alters the whole selection. In either case one source replaces the other, index -1 going
// with a path and an entry going with no path.
TEST_F(ChoiceRows, AFigureEntryEmptiesThePathAndAFileReachesTheShownObjectOnly)
{
    auto second = filtered(1);
    auto third = filtered(2);
    scene().selection.objects = {shown, second, third};
    auto& row = rowOf<Component::EffectItemComboFileControl>(filter().figure);
    EXPECT_EQ(row.button.text, L"円");
    EXPECT_EQ(row.header.toolTipText, L"ファイルから選択");

    const std::size_t before = undoSteps();
    row.updateFile(L"/figures/star.svg");
    EXPECT_EQ(filter().figure.index, -1);
    EXPECT_EQ(filter().figure.path, L"/figures/star.svg");
    // The second object is selected too and still holds the starting entry, index 1.
    EXPECT_EQ(filterOf(*second).figure.index, 1);
    EXPECT_EQ(filterOf(*third).figure.path, L"");
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(rowOf<Component::EffectItemComboFileControl>(filter().figure).button.text, L"star.svg");

    // An empty path changes nothing.
    rowOf<Component::EffectItemComboFileControl>(filter().figure).updateFile(L"");
    EXPECT_EQ(filter().figure.path, L"/figures/star.svg");
    EXPECT_EQ(undoSteps(), before + 1);

    // The list holds the entries only; a pick replaces the file.
    clickOn(rowOf<Component::EffectItemComboFileControl>(filter().figure).button);
    EXPECT_THAT(list.items, ElementsAre(L"背景", L"円", L"四角形"));
    // A file is not among the entries, so index -1 preselects nothing.
    EXPECT_EQ(list.currentRow, -1);
    list.currentRow = 2;
    Window::ListBox::select();
    EXPECT_EQ(filter().figure.index, 2);
    EXPECT_EQ(filter().figure.path, L"");
    // Unlike the file before it, the pick reaches the second object.
    EXPECT_EQ(filterOf(*second).figure.index, 2);
    EXPECT_EQ(rowOf<Component::EffectItemComboFileControl>(filter().figure).button.text, L"四角形");
    EXPECT_EQ(undoSteps(), before + 2);
}

TEST_F(ChoiceRows, TheFigureHeaderOpensTheFileDialogOnTheItemsPathAndFilter)
{
    const TestSupport::TempFolder folder;
    // The file is named but not written; the row stores the path that the dialog gives back.
    const std::wstring chosen = (folder.path() / "star.svg").wstring();
    std::vector<std::wstring> filters;
    // Plays the user: notes the filters, enters the path and accepts.
    Platform::FileDialog::setTestHook([&](Platform::FileDialog& dialog) {
        filters = dialog.filterTexts();
        dialog.setFileName(chosen);
        dialog.accept();
    });
    clickOn(rowOf<Component::EffectItemComboFileControl>(filter().figure).header);
    // The hook refers to locals of this test. It is removed before the ASSERT, which returns from
    // the function on failure and would leave the hook behind.
    Platform::FileDialog::setTestHook({});
    ASSERT_FALSE(filters.empty());
    EXPECT_NE(filters.front().find(L"svg"), std::wstring::npos) << ControlTest::utf8(filters.front());
    EXPECT_EQ(filter().figure.path, chosen);
    EXPECT_EQ(filter().figure.index, -1);
}

TEST_F(ChoiceRows, AValueOutsideTheMapShowsAnEmptyText)
{
    // 2 is the gap between the keys 1 and 3; 7 and 9 lie past the three figures. The values are
    // written straight to the items, so the rows learn of them through updateValue() below.
    filter().blend.value = 2;
    filter().figure.index = 7;
    filter().mask.index = 9;
    filter().font.value = 100000;
    // The row works on the filter's own item, which is why a direct write is enough.
    EXPECT_EQ(rowOf<Component::EffectItemSelectControl>(filter().blend).getItem(), &filter().blend);
    for (auto* row :
         std::vector<Component::EffectItemBaseControl*>{&rowOf<Component::EffectItemSelectControl>(filter().blend),
                                                        &rowOf<Component::EffectItemComboFileControl>(filter().figure),
                                                        &rowOf<Component::EffectItemMaskSelectControl>(filter().mask),
                                                        &rowOf<Component::EffectItemFontSelectControl>(filter().font)})
        EXPECT_NO_THROW(row->updateValue());
    EXPECT_EQ(rowOf<Component::EffectItemSelectControl>(filter().blend).button.text, L"");
    EXPECT_EQ(rowOf<Component::EffectItemComboFileControl>(filter().figure).button.text, L"");
    EXPECT_EQ(rowOf<Component::EffectItemMaskSelectControl>(filter().mask).button.text, L"");
    EXPECT_EQ(rowOf<Component::EffectItemFontSelectControl>(filter().font).button.text, L"");
    // A pick of such a value stores the smallest key.
    rowOf<Component::EffectItemSelectControl>(filter().blend).select(2);
    // The keys are 0, 1 and 3, so picking 2 stores 0, not a neighbour such as 1 or 3.
    EXPECT_EQ(filter().blend.value, 0);
}

// The mask has three sources that exclude each other: an entry (index), a file (path) and a scene.
// The test goes through scene, entry, scene, file and a missing scene, checking at each change
// which of them is set and, up to the file, whether the companion has a row.
TEST_F(ChoiceRows, AMaskSceneShowsTheCompanionRowAndAnEntryOrAFileHidesIt)
{
    EXPECT_EQ(findRow<Component::EffectItemBaseControl>(filter().fit), nullptr);
    EXPECT_EQ(rowOf<Component::EffectItemMaskSelectControl>(filter().mask).header.toolTipText,
              L"ファイル・シーンから選択");

    // Only the root scene and the current one: the file entry alone.
    std::vector<std::string> offered;
    {
        // The chooser answers the menu that the click opens with the id to choose; 0 chooses
        // nothing. The block ends it before the next chooser is made.
        TestSupport::MenuChooser chooser([&](Platform::MenuHandle menu) -> std::uint32_t {
            offered = texts(Platform::NativeMenu::items(menu));
            return 0;
        });
        clickOn(rowOf<Component::EffectItemMaskSelectControl>(filter().mask).header);
    }
    // With no scene to offer, the separator is left out too.
    EXPECT_THAT(offered, ElementsAre("ファイルから選択"));

    // One scene is named and the next is not, so that the menu shows both a given name and a
    // numbered default.
    edit.getProject().getOrCreateScene(1)->setName(L"マスク素材");
    edit.getProject().getOrCreateScene(2);
    // Taken once the scenes exist, so that making them is not counted.
    const std::size_t before = undoSteps();
    std::vector<Platform::NativeMenu::ItemInfo> items;
    {
        TestSupport::MenuChooser chooser([&](Platform::MenuHandle menu) -> std::uint32_t {
            items = Platform::NativeMenu::items(menu);
            return TestSupport::findMenuId(menu, L"マスク素材");
        });
        clickOn(rowOf<Component::EffectItemMaskSelectControl>(filter().mask).header);
    }
    EXPECT_THAT(texts(items), ElementsAre("ファイルから選択", "-", "マスク素材", "Scene2"));
    EXPECT_EQ(filter().mask.scene, 1);
    EXPECT_EQ(filter().mask.index, -1);
    // Set by the mask through its fitSceneLength pointer, within the same undo step as the scene.
    EXPECT_TRUE(filter().fit.shown);
    EXPECT_EQ(undoSteps(), before + 1);
    // After the rebuild the companion has its row, and the source shows the
    // scene's name.
    EXPECT_NE(findRow<Component::EffectItemBaseControl>(filter().fit), nullptr);
    EXPECT_EQ(rowOf<Component::EffectItemMaskSelectControl>(filter().mask).button.text, L"マスク素材");
    {
        TestSupport::MenuChooser chooser([&](Platform::MenuHandle menu) -> std::uint32_t {
            items = Platform::NativeMenu::items(menu);
            return 0;
        });
        clickOn(rowOf<Component::EffectItemMaskSelectControl>(filter().mask).header);
    }
    // The entries are read by index below: 0 is the file, 1 the separator, 2 and 3 the scenes.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_TRUE(items[2].checked);
    EXPECT_FALSE(items[3].checked);

    // An entry from the list: no scene, companion gone.
    clickOn(rowOf<Component::EffectItemMaskSelectControl>(filter().mask).button);
    EXPECT_THAT(list.items, ElementsAre(L"背景", L"円", L"四角形"));
    // Row 1 of the figures, 円. Picking it has to clear the scene as well as set the index.
    list.currentRow = 1;
    Window::ListBox::select();
    EXPECT_EQ(filter().mask.scene, -1);
    EXPECT_EQ(filter().mask.index, 1);
    EXPECT_FALSE(filter().fit.shown);
    EXPECT_EQ(findRow<Component::EffectItemBaseControl>(filter().fit), nullptr);

    // A scene again, then a file: gone again.
    rowOf<Component::EffectItemMaskSelectControl>(filter().mask).selectScene(2);
    // selectScene is called directly here, without the menu, and shows the companion just as the
    // menu choice did.
    EXPECT_NE(findRow<Component::EffectItemBaseControl>(filter().fit), nullptr);
    EXPECT_EQ(rowOf<Component::EffectItemMaskSelectControl>(filter().mask).button.text, edit.getSceneName(2));
    rowOf<Component::EffectItemMaskSelectControl>(filter().mask).updateFile(L"/masks/hole.png");
    EXPECT_EQ(filter().mask.scene, -1);
    EXPECT_EQ(filter().mask.index, -1);
    EXPECT_EQ(filter().mask.path, L"/masks/hole.png");
    EXPECT_EQ(findRow<Component::EffectItemBaseControl>(filter().fit), nullptr);
    EXPECT_EQ(rowOf<Component::EffectItemMaskSelectControl>(filter().mask).button.text, L"hole.png");

    // A scene the project lacks: no scene, the first entry.
    rowOf<Component::EffectItemMaskSelectControl>(filter().mask).selectScene(42);
    EXPECT_EQ(filter().mask.scene, -1);
    // The fallback also has to drop the file chosen just before, hence the check of the path.
    EXPECT_EQ(filter().mask.index, 0);
    EXPECT_EQ(filter().mask.path, L"");
}

// Every font entry of menu and its sub-menus, with its check.
void collectFonts(Platform::MenuHandle menu, std::vector<Platform::NativeMenu::ItemInfo>& entries)
{
    // Goes down into a sub-menu where it stands, so the entries come out in menu order. The item
    // that opens a sub-menu is not collected itself; a check on it would not be seen.
    for (const Platform::NativeMenu::ItemInfo& item : Platform::NativeMenu::items(menu)) {
        if (item.subMenu != nullptr)
            collectFonts(item.subMenu, entries);
        else if (!item.separator)
            entries.push_back(item);
    }
}

TEST_F(ChoiceRows, TheFontMenuChecksTheCurrentFontAndAChoiceStoresItsListValue)
{
    const Effect::EffectItemSelect::SharedList& fonts = Effect::EffectItemFontSelect::getFontList();
    // Two fonts are needed, one to be current and another to pick.
    ASSERT_GE(fonts.names.size(), 2u);
    // The menu shows the fonts that are not hidden; the item takes one.
    std::vector<std::wstring> visible;
    // The name list is built once per process, so a font of the manager is taken only if that list
    // knows it; otherwise getValue would have no value for it.
    for (const Media::FontDefine* font : Media::Direct2DService::current()->fontManager.getFontListByOrder())
        if (font->hide == 0 && fonts.contains(font->name))
            visible.push_back(font->name);
    ASSERT_GE(visible.size(), 2u);
    // The second visible font, so that a menu which just checked the first would fail.
    const std::wstring currentName = visible[1];
    filter().font.value = fonts.getValue(currentName);
    auto& row = rowOf<Component::EffectItemFontSelectControl>(filter().font);
    // The value was set behind the row's back, so the row has to be told to read it.
    row.updateValue();
    EXPECT_EQ(row.button.text, fonts.getDisplayName(filter().font.value));

    std::vector<Platform::NativeMenu::ItemInfo> entries;
    std::wstring picked;
    {
        TestSupport::MenuChooser chooser([&](Platform::MenuHandle menu) -> std::uint32_t {
            collectFonts(menu, entries);
            // Takes the first entry that would change the value. If there is none, picked stays
            // empty and the ASSERT after the click stops the test.
            for (const auto& entry : entries)
                if (entry.text != currentName && fonts.contains(entry.text)) {
                    picked = entry.text;
                    return entry.id;
                }
            return 0;
        });
        const std::size_t before = undoSteps();
        clickOn(row.header);
        ASSERT_FALSE(picked.empty());
        EXPECT_EQ(filter().font.value, fonts.getValue(picked));
        EXPECT_EQ(undoSteps(), before + 1);
    }
    // The entries were read while the menu was open, before the choice took effect, so the one
    // check belongs to the old font.
    std::vector<std::wstring> checked;
    for (const auto& entry : entries)
        if (entry.checked)
            checked.push_back(entry.text);
    EXPECT_THAT(checked, ElementsAre(currentName));
    EXPECT_EQ(rowOf<Component::EffectItemFontSelectControl>(filter().font).button.text,
              fonts.getDisplayName(filter().font.value));

    // An entry without a name: the list's default.
    rowOf<Component::EffectItemFontSelectControl>(filter().font).selectFontName(L"");
    EXPECT_EQ(filter().font.value, Effect::EffectItemFontSelect::getDefaultFontValue());
}

} // namespace
} // namespace EffectItemSelectControlsTest
