// The frame of the five main menus, filled through test builders: the bar's
// titles and building order, command ids, command names (the top-level
// title, never a submenu's), default keys and their collisions, the user's
// "keyboard.ini", the state callbacks at an opening, the Etc menu without
// commands, the rebuild after a language switch, and the key names the
// shipped "system.conf" adds.
#include "menu/MainMenuBlock.h"

#include "media/ImageService.h"
#include "platform/NativeMenu.h"
#include "setting/SettingService.h"
#include "system/Log.h"
#include "translate/TranslateService.h"
#include "window/Shortcut.h"
#include "window/WindowService.h"

#include "setting/SettingTestEnvironment.h"
#include "support/LogCapture.h"
#include "support/MenuChooser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Index = Window::WindowMenuManager::MenuIndex;
using ItemInfo = Platform::NativeMenu::ItemInfo;

// The modifiers sit above the key byte: 0x4000 for Ctrl, 0x2000 for Shift and 0x53 for S add up to
// 0x6053. The keyboard.ini test writes the same value in decimal, 24659.
constexpr std::uint32_t kCtrlShiftS = 0x6053;

// A menu whose entries the test gives; it notes each run of its builder.
class TestMenu final : public Menu::MenuBase {
public:
    using Fill = std::function<void(TestMenu& menu)>;

    TestMenu(Window::WindowMenuManager::TopMenu* menu, Index index, Fill fill, std::vector<int>& runs)
        : MenuBase(menu), index_(index), fill_(std::move(fill)), runs_(runs)
    {
    }
    // Notes the menu's index before looking at the builder, so a menu the test left empty still
    // counts as a run, and the list shows the building order of all five.
    void create() override
    {
        runs_.push_back(static_cast<int>(index_));
        // Calling an empty std::function throws, and most tests fill only one or two of the five
        // menus.
        if (fill_)
            fill_(*this);
    }
    using MenuBase::addEntry;
    using MenuBase::Entry;

private:
    Index index_;
    Fill fill_;
    // One list shared by all menus of a test, which is what makes the order between them visible;
    // it has to outlive them.
    std::vector<int>& runs_;
};

// The services are optionals so that a test can write its files and fill in its builders first;
// nothing of the bar exists before open().
class MainMenuTest : public ::testing::Test {
protected:
    ~MainMenuTest() override
    {
        // Takes things down against the order of open(): the block goes while the window whose top
        // menus it fills still stands, and the settings go last. Resetting a member that was never
        // made does nothing, so tests without a translate service need no special case.
        block.reset();
        window.reset();
        shortcut.reset();
        translate.reset();
        images.reset();
        settings.reset();
    }

    // The services the bar stands on, made after the test wrote its files,
    // then the block with the test's builders.
    void open()
    {
        settings.emplace(metrics);
        images.emplace();
        shortcut.emplace();
        window.emplace();
        // Hands the block a factory, so that it builds TestMenu objects in place of the program's
        // menus.
        block = std::make_unique<Menu::MainMenuBlock>(
            [this](Index index, Window::WindowMenuManager::TopMenu* menu) -> std::unique_ptr<Menu::MenuBase> {
                // The builder is copied out of fills, not moved, so it is still there when a
                // rebuild asks for the menu again.
                return std::make_unique<TestMenu>(menu, index, fills[index], runs);
            });
    }

    // Reads the window's menu at each call; a list taken earlier does not follow a later opening
    // or rebuild.
    std::vector<ItemInfo> itemsOf(Index index) { return window->getTopMenu(index).getItems(); }
    std::vector<std::wstring> titles()
    {
        std::vector<std::wstring> texts;
        for (const ItemInfo& item : window->getTopMenuItems())
            texts.push_back(item.text);
        return texts;
    }
    std::vector<std::wstring> commandNames() const
    {
        std::vector<std::wstring> names;
        for (const Window::Shortcut::Command& command : shortcut->getCommands())
            names.push_back(command.name);
        return names;
    }
    // Compares the whole name, title and colon included, and gives null when no command has it. A
    // test that has not proved the command exists must check the result before following it.
    const Window::Shortcut::Command* command(const std::wstring& name) const
    {
        for (const Window::Shortcut::Command& entry : shortcut->getCommands())
            if (entry.name == name)
                return &entry;
        return nullptr;
    }
    void writeKeyboard(const std::string& bytes) const { environment.writeUser("keyboard.ini", bytes); }

    // Declared first and so destroyed last, after the menus and services that live on it.
    TestSupport::MenuApplication application;
    TestSupport::LogCapture log;
    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    std::optional<Setting::SettingService> settings;
    std::optional<Media::ImageService> images;
    std::unique_ptr<Translate::TranslateService> translate;
    std::optional<Window::Shortcut> shortcut;
    std::optional<Window::WindowService> window;
    // Indexed by MenuIndex. A slot left unset is an empty function, which TestMenu::create passes
    // over.
    std::array<TestMenu::Fill, Window::WindowMenuManager::MenuCount> fills;
    std::vector<int> runs;
    std::unique_ptr<Menu::MainMenuBlock> block;
};

TEST_F(MainMenuTest, BuildsInBarOrderNamesSubmenuEntriesByTheTopTitleAndLeavesEtcWithoutCommands)
{
    int enableRuns = 0;
    // No key is given here, so the entry's key stays 0; the test later finds it registered as a
    // command all the same.
    fills[Index::FileMenu] = [](TestMenu& menu) { menu.addEntry(*menu.getMenu(), {L"新規", [] {}}); };
    fills[Index::EditMenu] = [&enableRuns](TestMenu& menu) {
        // This object lives only until the builder returns, but the submenu it added stays in the
        // bar, where the test reads it back.
        Window::BaseMenu move(*menu.getMenu(), L"移動");
        // The callback counts its runs and yields true each time, since the counter is raised
        // before it is compared. Key 0x27 is the right arrow, shown as "→".
        menu.addEntry(move, {.text = L"次のフレームに移動",
                             .command = [] {},
                             .enable = [&enableRuns] { return ++enableRuns > 0; },
                             .key = 0x27});
    };
    fills[Index::EtcMenu] = [](TestMenu& menu) {
        // 0x4056 is Ctrl+V (0x4000 plus 0x56). A real key is given on purpose: without one, the
        // missing key text would prove nothing about the Etc menu.
        menu.addEntry(*menu.getMenu(), {.text = L"バージョン情報", .command = [] {}, .key = 0x4056});
    };
    open();

    EXPECT_THAT(titles(), ElementsAre(L"ファイル", L"編集", L"表示", L"設定", L"その他"));
    // The View and Setting menus have no builder in this test, yet 2 and 3 appear, as each menu is
    // created whether or not it gets entries.
    EXPECT_THAT(runs, ElementsAre(0, 1, 2, 3, 4));
    EXPECT_EQ(Menu::MainMenuBlock::current(), block.get());

    // The first command of the bar takes 40000, the next ones follow.
    const std::vector<ItemInfo> file = itemsOf(Index::FileMenu);
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file[0].id, 40000u);
    const std::vector<ItemInfo> edit = itemsOf(Index::EditMenu);
    ASSERT_EQ(edit.size(), 1u);
    ASSERT_NE(edit[0].subMenu, nullptr);
    // The submenu is reached through its native handle, so the check is on the menu a user would
    // open.
    const std::vector<ItemInfo> move = Platform::NativeMenu::items(edit[0].subMenu);
    ASSERT_EQ(move.size(), 1u);
    EXPECT_EQ(move[0].id, 40001u);
    EXPECT_EQ(move[0].text, L"次のフレームに移動\t→");

    // Every fixed entry but the Etc menu's is a command, also with key 0;
    // the Etc entry shows no key although it was given one.
    EXPECT_THAT(commandNames(), ElementsAre(L"ファイル:新規", L"編集:次のフレームに移動"));
    ASSERT_NE(command(L"編集:次のフレームに移動"), nullptr);
    EXPECT_EQ(command(L"編集:次のフレームに移動")->itemId, 40001u);
    EXPECT_EQ(command(L"ファイル:新規")->code, 0u);
    const std::vector<ItemInfo> etc = itemsOf(Index::EtcMenu);
    ASSERT_EQ(etc.size(), 1u);
    EXPECT_EQ(etc[0].text, L"バージョン情報");
    // The id still comes from the bar's common count: 40000 in File, 40001 in Edit, then 40002
    // here, although this entry is no command.
    EXPECT_EQ(etc[0].id, 40002u);

    // The entry's enable callback is stored under its id.
    EXPECT_EQ(window->enableHandlers.count(40001u), 1u);
    window->initMenuPopup();
    // Building the menu did not run the callback; the single run comes from the opening above.
    EXPECT_EQ(enableRuns, 1);
}

TEST_F(MainMenuTest, StateCallbacksAreStoredBeforeTheShortcutIsRegistered)
{
    // 0x4007 has no key name: its registration logs a WARN, and the log
    // handler looks at the window's maps at that moment.
    fills[Index::EditMenu] = [](TestMenu& menu) {
        menu.addEntry(*menu.getMenu(), {.text = L"元に戻す",
                                        .command = [] {},
                                        .enable = [] { return true; },
                                        .check = [] { return false; },
                                        .label = [] { return std::wstring(L"元に戻す"); },
                                        .key = 0x4007});
    };
    std::vector<std::string> seen;
    // The handler holds references to locals of this test, so it has to be taken off again before
    // they go.
    System::Log::setHandler([&](const System::Log::Type&, const char*, const char* message) {
        // Other messages of the start-up are passed over; only the registration of the bad key
        // marks the moment to look.
        if (std::string_view(message).find("invalid shortcut key code.") == std::string_view::npos)
            return;
        Window::WindowService* service = Window::WindowService::current();
        // One digit for each map: enable, check, text. A check callback stored only after the
        // registration would give "101".
        seen.push_back(std::to_string(service->enableHandlers.count(40000u)) +
                       std::to_string(service->checkHandlers.count(40000u)) +
                       std::to_string(service->textHandlers.count(40000u)));
    });
    open();
    System::Log::setHandler(nullptr);
    // A single element also shows that the warning came exactly once.
    EXPECT_THAT(seen, ElementsAre("111"));
    // A key without a name does not keep the entry from becoming a command.
    ASSERT_NE(command(L"編集:元に戻す"), nullptr);
}

TEST_F(MainMenuTest, BlockNeedsAWindowAndIsOneAtATime)
{
    // No window has been made yet, so the constructor has nothing to build on.
    EXPECT_ANY_THROW(Menu::MainMenuBlock());
    open();
    // Now a window exists but so does a block. The refused second one must leave current() on the
    // first, which the next line checks.
    EXPECT_ANY_THROW(Menu::MainMenuBlock());
    EXPECT_EQ(Menu::MainMenuBlock::current(), block.get());
    block.reset();
    EXPECT_EQ(Menu::MainMenuBlock::current(), nullptr);
}

// Two entries with the default Ctrl+Shift+S, one in File and one in Edit;
// the File entry also carries a text, an enable and a check callback.
class DefaultKeyTest : public MainMenuTest {
protected:
    // Only sets the builders and leaves open() to each test, so that a test can write keyboard.ini
    // before the services read it.
    void SetUp() override
    {
        // The comma expressions count the run first and then yield the state. The label is read
        // through this at each call, so a text changed by the test shows at the next opening.
        fills[Index::FileMenu] = [this](TestMenu& menu) {
            menu.addEntry(*menu.getMenu(), {.text = L"上書き保存",
                                            .command = [] {},
                                            .enable = [this] { return ++stateRuns, false; },
                                            .check = [this] { return ++stateRuns, true; },
                                            .label = [this] { return ++stateRuns, label; },
                                            .key = kCtrlShiftS});
        };
        fills[Index::EditMenu] = [](TestMenu& menu) {
            Window::BaseMenu sub(*menu.getMenu(), L"複製");
            menu.addEntry(sub, {.text = L"複製する", .command = [] {}, .key = kCtrlShiftS});
        };
    }
    std::wstring fileText() { return itemsOf(Index::FileMenu).at(0).text; }
    // Goes through the submenu, as the Edit entry is one level down. The at() calls throw when an
    // entry is missing, which fails the test instead of reading past the end.
    std::wstring editText() { return Platform::NativeMenu::items(itemsOf(Index::EditMenu).at(0).subMenu).at(0).text; }

    int stateRuns = 0;
    // Differs from the entry's own text, so it can be seen whether the callback's text or the
    // built one is shown.
    std::wstring label = L"保存";
};

TEST_F(DefaultKeyTest, FirstBuiltKeepsTheKeyAndTheLaterGetsNone)
{
    open();
    EXPECT_EQ(fileText(), L"上書き保存\tCtrl+Shift+S");
    EXPECT_EQ(editText(), L"複製する");
    EXPECT_EQ(command(L"ファイル:上書き保存")->code, kCtrlShiftS);
    EXPECT_EQ(command(L"編集:複製する")->code, 0u);
    // The entry loses only its active key; the default it asked for stays on record.
    EXPECT_EQ(command(L"編集:複製する")->defaultCode, kCtrlShiftS);
}

TEST_F(DefaultKeyTest, StoredKeyOfTheLaterEntryTakesItFromTheFirst)
{
    // The section names the command by its full name, title included, and 24659 is 0x6053,
    // Ctrl+Shift+S. It must be on disk before open().
    writeKeyboard("[shortcut.0]\r\nname=編集:複製する\r\ncode=24659\r\n");
    open();
    EXPECT_EQ(fileText(), L"上書き保存");
    EXPECT_EQ(editText(), L"複製する\tCtrl+Shift+S");
    // File is built first and would have won the key by order; the stored key of the later entry
    // outweighs that.
    EXPECT_EQ(command(L"ファイル:上書き保存")->code, 0u);
    EXPECT_EQ(command(L"編集:複製する")->code, kCtrlShiftS);
}

TEST_F(DefaultKeyTest, AnOpeningRunsEveryCallbackAndTheTextKeepsItsKeyName)
{
    open();
    // Whichever menu opens, the window runs all callbacks of the bar.
    window->initMenuPopup();
    EXPECT_EQ(stateRuns, 3);
    const ItemInfo file = itemsOf(Index::FileMenu).at(0);
    // The callbacks give disabled and checked, the opposite of a plain entry, so both states can
    // only come from them.
    EXPECT_FALSE(file.enabled);
    EXPECT_TRUE(file.checked);
    EXPECT_EQ(file.text, L"保存\tCtrl+Shift+S");
    label = L"別名で保存";
    window->initMenuPopup();
    EXPECT_EQ(stateRuns, 6);
    EXPECT_EQ(fileText(), L"別名で保存\tCtrl+Shift+S");
}

// The language switch's steps as start-up installs them.
Translate::TranslateService::LanguageUpdateHooks menuHooks()
{
    Translate::TranslateService::LanguageUpdateHooks hooks;
    hooks.deleteMenuItems = [] { Window::WindowMenu::DeleteMenuItem(*Window::WindowService::current()); };
    hooks.removeMenuCommands = [] {
        // Removes just the commands tied to a menu. The test's "再生:停止" is registered with a null
        // menu and therefore survives the switch.
        Window::Shortcut::current()->removeCommands(
            [](const Window::Shortcut::Command& command) { return command.menu != nullptr; });
    };
    // Without this the callbacks stored under the old ids would stay and run beside the new ones.
    hooks.clearMenuRegistries = [] { Window::WindowService::current()->clearMenuHandlers(); };
    hooks.rebuildMainMenus = [] {
        Menu::MainMenuBlock::current()->rebuild();
        Window::WindowService::current()->updateTitles();
    };
    return hooks;
}

TEST_F(MainMenuTest, LanguageSwitchRebuildsTheFiveMenusTranslatedWithNewIdsAndKeepsOtherCommands)
{
    // Titles missing from this table (表示, 設定, その他) keep their own text after the switch.
    SettingTest::SettingEnvironment::writeFile(environment.data / "Language" / "xx.vol2",
                                               "[Menu]\nファイル=File\n編集=Edit\n移動=Move\n"
                                               "次のフレームに移動=Next frame\n新規=New\n");
    int checks = 0;
    fills[Index::FileMenu] = [](TestMenu& menu) { menu.addEntry(*menu.getMenu(), {L"新規", [] {}}); };
    fills[Index::EditMenu] = [&checks](TestMenu& menu) {
        Window::BaseMenu move(*menu.getMenu(), L"移動");
        menu.addEntry(move, {.text = L"次のフレームに移動",
                             .command = [] {},
                             .check = [&checks] { return ++checks > 0; },
                             .key = 0x27});
    };
    open();
    // Made only after open(), so the first build is in Japanese and the switch has something to
    // replace.
    translate = std::make_unique<Translate::TranslateService>([] { return std::string("ja-JP"); });
    translate->setLanguageUpdateHooks(menuHooks());
    shortcut->registerCommand(
        L"再生:停止", 0x20, [] {}, nullptr, 0);
    ASSERT_EQ(runs.size(), 5u);

    translate->setLanguage(L"xx");
    // The switch runs the hooks installed above, and with them the second round of builders.
    translate->updateLanguage();
    ASSERT_TRUE(Translate::TranslateService::isEnabled());

    EXPECT_THAT(runs, ElementsAre(0, 1, 2, 3, 4, 0, 1, 2, 3, 4));
    EXPECT_THAT(titles(), ElementsAre(L"File", L"Edit", L"表示", L"設定", L"その他"));
    const std::vector<ItemInfo> file = itemsOf(Index::FileMenu);
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file[0].text, L"New");
    // Ids go on upwards from the last one given (40000, 40001).
    EXPECT_EQ(file[0].id, 40002u);
    const std::vector<ItemInfo> edit = itemsOf(Index::EditMenu);
    ASSERT_EQ(edit.size(), 1u);
    EXPECT_EQ(edit[0].text, L"Move");
    const std::vector<ItemInfo> move = Platform::NativeMenu::items(edit[0].subMenu);
    ASSERT_EQ(move.size(), 1u);
    EXPECT_EQ(move[0].text, L"Next frame\t→");
    EXPECT_EQ(move[0].id, 40003u);
    // The command without a menu stays first; the menus' come anew.
    EXPECT_THAT(commandNames(), ElementsAre(L"再生:停止", L"File:New", L"Edit:Next frame"));
    // The key is registered again under the translated name, although the command's name has
    // changed.
    EXPECT_EQ(command(L"Edit:Next frame")->code, 0x27u);
    // One check callback: the old one went with the old entries.
    window->initMenuPopup();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(window->checkHandlers.count(40003u), 1u);
}

TEST_F(MainMenuTest, ShippedKeyNamesNameThePunctuationKeysOfDefaultShortcuts)
{
    open();
    // Drops what the start-up logged, so the last check sees only messages from the key names.
    log.clear();
    // The high digits are the modifiers: 0x10 Alt, 0x20 Shift, 0x40 Ctrl, and 0x60 for Ctrl with
    // Shift. The low byte is the punctuation key, so 0x40DB is Ctrl with 0xDB.
    const std::vector<std::pair<std::uint32_t, std::wstring>> cases = {
        {0x40DB, L"Ctrl+["},   {0x40DD, L"Ctrl+]"}, {0x00DE, L"'"},
        {0x20DC, L"Shift+\\"}, {0x10BE, L"Alt+."},  {0x60BC, L"Ctrl+Shift+,"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(shortcut->getCodeName(code), name) << std::hex << code;
    // No "invalid shortcut key code." for them.
    EXPECT_THAT(log.lines(), IsEmpty());
}

} // namespace
