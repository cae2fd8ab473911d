// Popup menus and the menu bar, read through the menus' items and answered
// by a chooser in place of the user: command ids, the closing callback and
// the in-menu flag, translated texts, the five top-level menus, the handlers
// run at every opening, item lists, the bar's commands through the window
// procedure, and the shortcut keys of bar items.
#include "window/PopupMenu.h"

#include "media/ImageService.h"
#include "platform/KeyState.h"
#include "platform/MainWindow.h"
#include "setting/SettingService.h"
#include "system/Log.h"
#include "translate/TranslateService.h"
#include "window/Shortcut.h"
#include "window/WindowService.h"

#include "event/MainLoopSupport.h"
#include "setting/SettingTestEnvironment.h"
#include "support/LogCapture.h"
#include "support/MenuChooser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Platform::NativeMenu;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using TestSupport::MenuChooser;
using Window::BaseMenu;
using Window::PopupMenu;
using Window::WindowMenuManager;

// A separator has no label and gives an empty string here, so positions in the result match
// positions in the menu.
std::vector<std::wstring> texts(const std::vector<BaseMenu::ItemInfo>& items)
{
    std::vector<std::wstring> result;
    for (const auto& item : items)
        result.push_back(item.text);
    return result;
}

std::vector<std::uint32_t> ids(const std::vector<BaseMenu::ItemInfo>& items)
{
    std::vector<std::uint32_t> result;
    for (const auto& item : items)
        result.push_back(item.id);
    return result;
}

// The services sit in optionals, so a test makes just the ones it needs and writes its files
// before they are constructed. Without translateWith() there is no translation service at all,
// which is the untranslated case.
class MenuTest : public ::testing::Test {
protected:
    // Takes the services down in the reverse order of their making: the window with its bar goes
    // first, the settings that the others were made after go last.
    ~MenuTest() override
    {
        window.reset();
        shortcut.reset();
        translate.reset();
        settings.reset();
        // This flag is static and outlives the fixture. A test that ended early with input
        // switched off would otherwise hand that state to the next one.
        Window::WindowService::inputEnabled = true;
    }

    // Both translateWith() and openWindow() come through here. The second call keeps the existing
    // service, so a test may use both helpers, translateWith() first.
    void makeSettings()
    {
        if (!settings)
            settings.emplace(metrics);
    }
    // The translation service with a language file "xx" of these bytes.
    void translateWith(const std::string& languageFile)
    {
        // Both files have to be on disk before a service is made. After openWindow() the settings
        // would already exist, and makeSettings() would not construct them anew for the changed
        // ini.
        environment.writeUser("Language/xx.vol2", languageFile);
        environment.writeUser("vomira2.ini", "[Translate]\r\nLanguage=xx\r\n");
        makeSettings();
        translate.emplace([] { return std::string("en-US"); });
        // A fatal assertion in a helper leaves only the helper. The calling test goes on, so its
        // own text comparisons would then fail too.
        ASSERT_TRUE(Translate::TranslateService::isEnabled());
    }
    // The shortcut service and the window service with its bar.
    Window::WindowService& openWindow()
    {
        makeSettings();
        // The shortcut service is made before the window and reset after it, so it exists for as
        // long as items of the bar can register keys with it.
        shortcut.emplace();
        window.emplace();
        return *window;
    }
    // Needs openWindow() first: the optional is dereferenced without a check.
    WindowMenuManager::TopMenu& top(WindowMenuManager::MenuIndex index) { return window->getTopMenu(index); }
    // Reads the label from the native menu by id, so the result includes the tab and key text of
    // an item that has a shortcut.
    std::wstring textOf(const BaseMenu::Item& item) const
    {
        std::wstring text;
        NativeMenu::getText(item.menu, item.id, text);
        return text;
    }
    // Finds the item by its present label, read anew on each call, so it keeps working after a
    // text handler has changed that label. Labels within one menu must differ for the answer to be
    // unambiguous.
    BaseMenu::ItemInfo infoOf(const BaseMenu::Item& item) const
    {
        std::wstring text = textOf(item);
        return TestSupport::findMenuItem(item.menu, text);
    }
    // An opening as the user's click makes it: a popup of the window shown
    // and dismissed (every opening runs the bar's handlers).
    void openAMenu()
    {
        // The chooser answers for the user as long as it lives, so it has to exist before show().
        // The answer 0 means that nothing was chosen.
        MenuChooser dismiss([](Platform::MenuHandle) { return 0u; });
        // The popup is empty and not part of the bar; the fact that it opens is enough to run the
        // handlers of the bar's items.
        PopupMenu popup;
        popup.show(nullptr);
    }

    // Declared first and therefore destroyed last, so the capture is still there while the
    // services and the environment go down.
    TestSupport::LogCapture log;
    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    std::optional<Setting::SettingService> settings;
    std::optional<Translate::TranslateService> translate;
    Media::ImageService images;
    std::optional<Window::Shortcut> shortcut;
    std::optional<Window::WindowService> window;
};

// ---------------------------------------------------------------- popup menus

TEST_F(MenuTest, PopupIdsStartAt40000AndASubMenuContinuesTheNumbering)
{
    PopupMenu menu;
    const auto first = menu.insertItem(L"一", [] {});
    // The sub-menu draws its ids from the root's counter. Neither the sub-menu entry nor the
    // separator uses one up, so the three commands get 40000, 40001 and 40002 in the order of
    // insertion.
    BaseMenu sub(menu, L"サブ");
    const auto inner = sub.insertItem(L"二", [] {});
    menu.insertSeparator();
    const auto last = menu.insertItem(L"三", [] {});
    EXPECT_EQ(first.id, 40000u);
    EXPECT_EQ(inner.id, 40001u);
    EXPECT_EQ(last.id, 40002u);
    // The root holds the commands of its whole tree: its own two and the one inserted into the
    // sub-menu.
    EXPECT_EQ(menu.getCommands().size(), 3u);

    const auto items = menu.getItems();
    EXPECT_THAT(texts(items), ElementsAre(L"一", L"サブ", L"", L"三"));
    EXPECT_EQ(items[1].subMenu, sub.getHandle());
    EXPECT_TRUE(items[2].separator);
    EXPECT_THAT(ids(sub.getItems()), ElementsAre(40001u));

    // Positions count every entry, unlike ids: the first item, the sub-menu and the separator
    // stand before this one, so it is at 3 although it is only the third command.
    EXPECT_EQ(menu.findItemPosition(last), 3);
    EXPECT_EQ(sub.findItemPosition(inner), 0);
    EXPECT_EQ(menu.findItemPosition(inner), -1) << "the sub-menu's item is not the parent's";
    PopupMenu other;
    const auto foreign = other.insertItem(L"別", [] {});
    EXPECT_EQ(foreign.id, 40000u) << "another root counts on its own";
    // This item has the same id, 40000, as the first item of the other menu, which sits at
    // position 0. Getting -1 shows that an equal id is not enough for a match; the item must
    // belong to the menu that is asked.
    EXPECT_EQ(menu.findItemPosition(foreign), -1);
    PopupMenu empty;
    EXPECT_EQ(empty.findItemPosition(first), -1);
}

TEST_F(MenuTest, DismissedPopupRunsTheClosingCallbackAndNoCommand)
{
    std::vector<std::string> steps;
    // The chooser is called while the popup is being tracked, so what it records comes first in
    // the list of steps.
    MenuChooser escape([&](Platform::MenuHandle) {
        steps.push_back(PopupMenu::isInMenu() ? "tracked in menu" : "tracked");
        return 0u;
    });
    PopupMenu menu;
    menu.insertItem(L"a", [&] { steps.push_back("command"); });
    menu.show([&] { steps.push_back(PopupMenu::isInMenu() ? "closing in menu" : "closing"); });
    // The flag is set during tracking and already cleared when the closing callback of a dismissed
    // popup runs.
    EXPECT_THAT(steps, ElementsAre("tracked in menu", "closing"));
    EXPECT_FALSE(PopupMenu::isInMenu());
}

TEST_F(MenuTest, ChosenItemRunsItsCommandAfterClosingWithTheFlagSetAndThePointRecorded)
{
    std::vector<std::string> steps;
    PopupMenu menu;
    menu.insertItem(L"a", [&] { steps.push_back("a"); });
    // The flag is read inside the command. A command run from a popup still sees isInMenu() as
    // true, although the closing callback has run before it; only after show() returns is it
    // false.
    const auto b = menu.insertItem(L"b", [&] { steps.push_back(PopupMenu::isInMenu() ? "b in menu" : "b"); });
    MenuChooser choose([&](Platform::MenuHandle) { return b.id; });
    menu.show([&] { steps.push_back("closing"); });
    EXPECT_THAT(steps, ElementsAre("closing", "b in menu"));
    EXPECT_FALSE(PopupMenu::isInMenu());
    // The recorded point is compared with the cursor read afterwards, which works only because
    // nothing moves the pointer between show() and here.
    std::int32_t x = -1;
    std::int32_t y = -1;
    NativeMenu::cursorPosition(x, y);
    EXPECT_EQ(PopupMenu::popupX(), x);
    EXPECT_EQ(PopupMenu::popupY(), y);
    EXPECT_EQ(choose.shown, 1);

    // An id the map does not hold runs nothing; an empty closing callback
    // is skipped.
    steps.clear();
    // Made while the first chooser is still alive, so the newer one has to be the one that
    // answers. If the older one did, item b would run and the list of steps would not be empty.
    MenuChooser unknown([](Platform::MenuHandle) { return 41234u; });
    menu.show(nullptr);
    EXPECT_THAT(steps, IsEmpty());
}

TEST_F(MenuTest, ItemTextsAreUnchangedWithoutTranslationAndTranslatedWithIt)
{
    {
        // No translation service exists yet in this block, so the labels pass through unchanged.
        // The translated items below need a new popup because a label is translated when its item
        // is inserted.
        PopupMenu menu;
        menu.insertItem(L"保存", [] {});
        BaseMenu sub(menu, L"編集");
        EXPECT_THAT(texts(menu.getItems()), ElementsAre(L"保存", L"編集"));
    }
    translateWith("[Menu]\n保存=Save\n編集=Edit\n");
    PopupMenu menu;
    const auto save = menu.insertItem(L"保存", [] {});
    menu.insertItem(L"開く", [] {});
    BaseMenu sub(menu, L"編集");
    EXPECT_THAT(texts(menu.getItems()), ElementsAre(L"Save", L"開く", L"Edit"));
    // Both halves of the name are translated: the title passed in becomes Edit and is joined by a
    // colon to the item's label Save. An entry missing from the file, like the second item above,
    // keeps its own text.
    EXPECT_EQ(save.getCommandName(L"編集"), L"Edit:Save");
}

TEST_F(MenuTest, PopupItemsCarryCheckMarksRadioMarksAndGreying)
{
    PopupMenu menu;
    auto plain = menu.insertItem(L"plain", [] {});
    auto checked = menu.insertItem(L"checked", [] {}).setChecked(true);
    // setRadio() chooses the kind of mark and setChecked() whether it is shown, so the two are
    // reported separately: an item can be a radio item without being checked.
    auto radio = menu.insertItem(L"radio", [] {}).setRadio().setChecked(true);
    auto greyed = menu.insertItem(L"greyed", [] {}).setEnabled(false);
    EXPECT_FALSE(infoOf(plain).checked);
    EXPECT_TRUE(infoOf(checked).checked);
    EXPECT_FALSE(infoOf(checked).radio);
    EXPECT_TRUE(infoOf(radio).checked);
    EXPECT_TRUE(infoOf(radio).radio);
    EXPECT_FALSE(infoOf(greyed).enabled);
    EXPECT_TRUE(infoOf(plain).enabled);
    checked.setChecked(false);
    EXPECT_FALSE(infoOf(checked).checked);
}

// ---------------------------------------------------------------- the menu bar

TEST_F(MenuTest, BarHoldsTheFiveTitledMenusInOrder)
{
    Window::WindowService& service = openWindow();
    const auto items = service.getTopMenuItems();
    EXPECT_THAT(texts(items), ElementsAre(L"ファイル", L"編集", L"表示", L"設定", L"その他"));
    // The cast relies on the enum values running from 0 to MenuCount - 1 in the order in which the
    // titles stand in the bar.
    for (std::size_t index = 0; index < WindowMenuManager::MenuCount; ++index) {
        const auto& menu = top(static_cast<WindowMenuManager::MenuIndex>(index));
        EXPECT_EQ(items[index].subMenu, menu.getHandle());
        EXPECT_EQ(menu.position, static_cast<int>(index));
        EXPECT_TRUE(items[index].enabled);
    }
}

TEST_F(MenuTest, BarTitlesAreTranslatedAndSetAgainAfterALanguageSwitch)
{
    translateWith("[Menu]\nファイル=File\n設定=Settings\n");
    Window::WindowService& service = openWindow();
    EXPECT_THAT(texts(service.getTopMenuItems()), ElementsAre(L"File", L"編集", L"表示", L"Settings", L"その他"));
    // The same file is rewritten with a different single entry. Afterwards the first and fourth
    // titles are Japanese again, so the new table replaces the old one instead of adding to it,
    // and the titles are built from their source texts, not from the labels currently shown.
    environment.writeUser("Language/xx.vol2", "[Menu]\n編集=Edit\n");
    translate->loadLanguage();
    service.updateTitles();
    EXPECT_THAT(texts(service.getTopMenuItems()), ElementsAre(L"ファイル", L"Edit", L"表示", L"設定", L"その他"));
}

TEST_F(MenuTest, EveryOpeningRunsEveryEnableCheckAndTextHandler)
{
    openWindow();
    bool enabled = false;
    bool checked = true;
    int asked = 0;
    auto& edit = top(WindowMenuManager::EditMenu);
    auto undo = edit.insertItem(L"元に戻す", [] {});
    // 0x405A is Ctrl+Z: the Ctrl bit 0x4000 plus the key 0x5A. The key is set before the text
    // handler, so the first opening has to replace the label and still keep the key text.
    undo.setShortcut(edit.title, 0x405A)
        .setEnableHandler([&] {
            // Counts the calls. One call per opening is expected, and none at the time the handler
            // is set.
            ++asked;
            return enabled;
        })
        .setCheckHandler([&] { return checked; })
        .setTextHandler([] { return std::wstring(L"取り消す"); });
    BaseMenu view(top(WindowMenuManager::DisplayMenu), L"表示の詳細");
    // Answers the opposite of the first item's check handler, so each opening must set one mark
    // and clear the other. This item is one level deeper and in another top menu than the first.
    auto deep = view.insertItem(L"深い", [] {}).setRadio().setCheckHandler([&] { return !checked; });
    // A second handler for the same id is ignored.
    undo.setEnableHandler([] { return true; });

    openAMenu();
    EXPECT_EQ(asked, 1);
    // The later handler would answer true. The item being greyed proves that the first one stayed
    // in force.
    EXPECT_FALSE(infoOf(undo).enabled);
    EXPECT_TRUE(infoOf(undo).checked);
    EXPECT_EQ(textOf(undo), L"取り消す\tCtrl+Z") << "the key stays after a new label";
    EXPECT_FALSE(infoOf(deep).checked);
    EXPECT_TRUE(infoOf(deep).radio);

    enabled = true;
    checked = false;
    openAMenu();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(infoOf(undo).enabled);
    EXPECT_FALSE(infoOf(undo).checked);
    EXPECT_TRUE(infoOf(deep).checked) << "sub-menus of the bar are reached by id";
}

TEST_F(MenuTest, BarItemRunsItsCommandThroughTheWindowUnlessInputIsOff)
{
    Window::WindowService& service = openWindow();
    int runs = 0;
    auto& file = top(WindowMenuManager::FileMenu);
    const auto item = file.insertItem(L"開く", [&] { ++runs; });
    // Stands for the user's choice of the item: the command reaches the window and its function
    // runs before the call returns.
    ASSERT_TRUE(NativeMenu::activate(service.getHandle(), item.id));
    EXPECT_EQ(runs, 1);

    // An export greys the five menus by position; WM_COMMAND is swallowed.
    Window::WindowService::inputEnabled = false;
    // The greying and the input flag are two separate switches. The flag alone does not grey the
    // titles, so both are set here and both are set back below.
    service.setTopMenusEnabled(false);
    for (const auto& title : service.getTopMenuItems())
        EXPECT_FALSE(title.enabled) << std::string(title.text.begin(), title.text.end());
    EXPECT_FALSE(NativeMenu::activate(service.getHandle(), item.id));
    // Sent straight to the window procedure, the command does not depend on the state of the
    // titles. It still runs nothing while the input flag is off, so the count stays at 1.
    Window::WindowService::windowProc(&service.getMainWindow(), Window::WindowService::kMessageCommand, item.id, 0);
    EXPECT_EQ(runs, 1);

    Window::WindowService::inputEnabled = true;
    service.setTopMenusEnabled(true);
    for (const auto& title : service.getTopMenuItems())
        EXPECT_TRUE(title.enabled);
    Window::WindowService::windowProc(&service.getMainWindow(), Window::WindowService::kMessageCommand, item.id, 0);
    EXPECT_EQ(runs, 2);
    // A control's notification (its window in lParam) is no menu command.
    Window::WindowService::windowProc(&service.getMainWindow(), Window::WindowService::kMessageCommand, item.id, 1);
    EXPECT_EQ(runs, 2);
}

TEST_F(MenuTest, ShortcutOfABarItemRunsItsCommandByIdAndDeleteMenuItemEmptiesTheBar)
{
    Window::WindowService& service = openWindow();
    int runs = 0;
    auto& edit = top(WindowMenuManager::EditMenu);
    // The title passed here becomes the first half of the command name under which the key is
    // registered, as the check of the name below shows.
    edit.insertItem(L"元に戻す", [&] { ++runs; }).setShortcut(edit.title, 0x405A);
    BaseMenu sub(top(WindowMenuManager::EtcMenu), L"その他の項目");
    sub.insertItem(L"中", [] {});
    top(WindowMenuManager::FileMenu).insertSeparator();
    // Only an item given a shortcut registers a command: the sub-menu's item and the separator
    // leave the count at 1.
    ASSERT_EQ(shortcut->getCommands().size(), 1u);
    EXPECT_EQ(shortcut->getCommands()[0].name, L"編集:元に戻す");
    {
        // Ctrl counts as held until the end of this block. processKey() gets the bare key 0x5A and
        // combines it with the held modifiers to 0x405A.
        const Platform::KeyState::Override control(true, false, false);
        EXPECT_TRUE(shortcut->processKey(0x5A));
    }
    EXPECT_EQ(runs, 1);

    // Everything inside the five menus goes, the sub-menu and the separator included, not just the
    // plain commands.
    Window::WindowMenu::DeleteMenuItem(service);
    for (std::size_t index = 0; index < WindowMenuManager::MenuCount; ++index)
        EXPECT_THAT(top(static_cast<WindowMenuManager::MenuIndex>(index)).getItems(), IsEmpty());
    EXPECT_EQ(service.getTopMenuItems().size(), 5u) << "the five menus themselves stay";
}

TEST_F(MenuTest, ItemListRefillsNumberedOnEveryOpeningWithinItsCount)
{
    Window::WindowService& service = openWindow();
    std::vector<std::wstring> entries;
    for (int index = 0; index < 12; ++index)
        entries.push_back(L"/p/" + std::to_wstring(index) + L".vpj");
    // The provider reads this by reference at each call, so changing it between openings changes
    // how many of the twelve entries the list is offered: 10, then 12, then 0.
    std::size_t offered = 10;
    std::vector<int> chosen;
    BaseMenu recent(top(WindowMenuManager::FileMenu), L"最近使ったファイル");
    recent.insertItem(L"古い項目", [] {});
    // The ten ids are reserved at this call and not when the list is filled, so the item inserted
    // next already gets an id behind them.
    auto& list = Window::WindowMenu::ItemList::setItems(
        recent, 10, [&](int index) { chosen.push_back(index); },
        [&] { return std::vector<std::wstring>(entries.begin(), entries.begin() + offered); });
    const auto after = top(WindowMenuManager::FileMenu).insertItem(L"後", [] {});
    EXPECT_EQ(after.id, list.firstId + 10) << "the list reserved ten ids";

    openAMenu();
    auto items = recent.getItems();
    ASSERT_EQ(items.size(), 10u) << "the list owns every item of its menu";
    // The number in the label starts at 1 while index and id offset start at 0: the tenth entry
    // reads &10, has id firstId + 9 and would be reported as index 9.
    EXPECT_EQ(items[0].text, L"&1 /p/0.vpj");
    EXPECT_EQ(items[9].text, L"&10 /p/9.vpj");
    EXPECT_EQ(items[9].id, list.firstId + 9);
    // An offset of 3 from the first id is passed to the command as index 3, the entry labelled &4.
    ASSERT_TRUE(NativeMenu::activate(service.getHandle(), list.firstId + 3));
    EXPECT_THAT(chosen, ElementsAre(3));

    // Twelve entries for ten commands: ten shown, one warning however often.
    offered = 12;
    openAMenu();
    openAMenu();
    items = recent.getItems();
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items.back().id, list.firstId + 9);
    int warnings = 0;
    for (const auto& line : log.lines())
        warnings +=
            line.type == &System::Log::Type::warning && line.function == "Window::WindowMenu::ItemList::updateItemList";
    EXPECT_EQ(warnings, 1);
    // An eleventh entry would have needed the id firstId + 10, which belongs to this item. Its
    // unchanged label shows that the surplus entries never took that id.
    EXPECT_EQ(textOf(after), L"後") << "the command after the list keeps its item";

    offered = 0;
    openAMenu();
    // With nothing to offer the menu is left empty: the ten entries of the last opening are
    // removed and no placeholder takes their place.
    EXPECT_THAT(recent.getItems(), IsEmpty());
}

TEST_F(MenuTest, NumberedEntryIsCutAt259Utf16UnitsNeverInsideAPair)
{
    openWindow();
    const std::wstring plain(300, L'x');
    // The emoji is a single wchar_t here but counts as two UTF-16 units. The z behind it would fit
    // into the one unit left over, so the expected text also shows that the cut ends the label and
    // does not skip ahead to shorter characters.
    const std::wstring paired = std::wstring(255, L'y') + L"\U0001F600z";
    BaseMenu sub(top(WindowMenuManager::FileMenu), L"長い");
    Window::WindowMenu::ItemList::setItems(
        sub, 2, [](int) {},
        [&] {
            return std::vector<std::wstring>{plain, paired};
        });
    openAMenu();
    const auto items = sub.getItems();
    ASSERT_EQ(items.size(), 2u);
    // The prefix takes 3 units, so 256 of the 300 characters fit: 3 + 256 = 259.
    EXPECT_EQ(items[0].text, L"&1 " + std::wstring(256, L'x'));
    // "&2 " and 255 units leave one unit: the pair does not fit.
    EXPECT_EQ(items[1].text, L"&2 " + std::wstring(255, L'y'));
}

TEST_F(MenuTest, CreatedListIsFilledOnceUnnumberedAndRegistersItsEntries)
{
    openWindow();
    std::vector<std::wstring> entries{L"甲", L"乙"};
    BaseMenu scripts(top(WindowMenuManager::EtcMenu), L"スクリプト");
    auto& list = Window::WindowMenu::ItemList::setItems(
        scripts, 4, [](int) {}, [&] { return entries; });
    // Fills the menu at once, without numbers, and registers each entry as a command under this
    // title. From then on the openings leave the list alone.
    list.create(L"その他");
    EXPECT_THAT(texts(scripts.getItems()), ElementsAre(L"甲", L"乙"));
    // The provider would now answer something else; the next opening must not bring that into the
    // menu.
    entries = {L"丙"};
    openAMenu();
    EXPECT_THAT(texts(scripts.getItems()), ElementsAre(L"甲", L"乙")) << "a fixed list is not refilled";
    // Two commands and not four: ids are reserved for the full count, but only entries that exist
    // are registered.
    ASSERT_EQ(shortcut->getCommands().size(), 2u);
    EXPECT_EQ(shortcut->getCommands()[0].name, L"その他:甲");
    EXPECT_EQ(shortcut->getCommands()[1].itemId, list.firstId + 1);
    // Code 0 means that the command has no key until the user gives it one.
    EXPECT_EQ(shortcut->getCommands()[1].code, 0u);
}

TEST_F(MenuTest, ClearingTheHandlersDropsTheListsWhoseMenusADeletionDestroyed)
{
    Window::WindowService& service = openWindow();
    BaseMenu recent(top(WindowMenuManager::FileMenu), L"最近使ったファイル");
    int provided = 0;
    Window::WindowMenu::ItemList::setItems(
        recent, 2, [](int) {},
        [&] {
            ++provided;
            return std::vector<std::wstring>{L"a"};
        });
    // Gives the service an enable handler besides the item list, so that both containers checked
    // below had something to lose.
    top(WindowMenuManager::FileMenu).insertItem(L"x", [] {}).setEnableHandler([] { return true; });
    // The deletion comes first and takes the menu that the list fills. The handlers are cleared
    // before the next opening, so no list is left that would refill a menu that is gone.
    Window::WindowMenu::DeleteMenuItem(service);
    service.clearMenuHandlers();
    EXPECT_THAT(service.enableHandlers, IsEmpty());
    EXPECT_THAT(service.itemLists, IsEmpty());
    openAMenu();
    // The provider was never asked, neither by setItems() nor by the opening after the clearing.
    EXPECT_EQ(provided, 0);
}

} // namespace
