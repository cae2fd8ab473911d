// The shortcut keys: key names (with system.conf's "KeyCode"), how commands
// take their keys (defaults, "keyboard.ini", collisions), the menu item's
// key text, running a pressed key, and "keyboard.ini" as Python's
// configparser reads it.
#include "window/Shortcut.h"

#include "platform/KeyState.h"
#include "setting/SettingService.h"
#include "system/Log.h"
#include "undo/UndoService.h"
#include "window/PopupMenu.h"

#include "event/MainLoopSupport.h"
#include "setting/SettingTestEnvironment.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/PythonOracle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using Platform::KeyState;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Window::Shortcut;

// Ctrl+Z. The high bits of a code are the modifiers, 0x4000 for Ctrl, 0x2000 for Shift and 0x1000
// for Alt; the rest is the key, here 0x5A. Files hold codes in decimal: this one is 16474.
constexpr std::uint32_t kCtrlZ = 0x405A;

// There is no window here: commands are registered directly, either with a function or with the
// handle and id of a popup's item whose label is to show the key.
class ShortcutTest : public ::testing::Test {
protected:
    ~ShortcutTest() override
    {
        shortcut.reset();
        settings.reset();
    }

    // The setting service (which reads system.conf) and the shortcut
    // service, made after the test wrote its files.
    Shortcut& open()
    {
        // Meant to be called once per test. A second call would replace the settings while the old
        // shortcut service still exists.
        settings.emplace(metrics);
        shortcut.emplace();
        // Drops whatever was logged while the services started, so a test can compare the exact
        // lines its own calls produce.
        log.clear();
        return *shortcut;
    }
    std::filesystem::path keyboardFile() const { return environment.data / "keyboard.ini"; }
    // Has to come before open() for the stored keys to count at registration; a later change is
    // seen only after load().
    void writeKeyboard(const std::string& bytes) const { environment.writeUser("keyboard.ini", bytes); }
    std::uint32_t codeOf(const std::wstring& name) const
    {
        for (const Shortcut::Command& command : shortcut->getCommands())
            if (command.name == name)
                return command.code;
        // The failure is recorded without ending the test. The value returned differs from 0, so a
        // missing command cannot pass for one that has no key.
        ADD_FAILURE() << "no command";
        return 0xFFFFFFFF;
    }
    std::wstring textOf(const Window::BaseMenu::Item& item) const
    {
        std::wstring text;
        Platform::NativeMenu::getText(item.menu, item.id, text);
        return text;
    }

    // Declared before the environment and the services, so it is destroyed after them.
    TestSupport::LogCapture log;
    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    std::optional<Setting::SettingService> settings;
    std::optional<Shortcut> shortcut;
};

// ---------------------------------------------------------------- key names

TEST_F(ShortcutTest, CodeNamesJoinTheModifiersInFixedOrderAndTheKeyName)
{
    Shortcut& keys = open();
    const struct {
        std::uint32_t code;
        const wchar_t* name;
    } cases[] = {
        {0x6041, L"Ctrl+Shift+A"},
        {0x1070, L"Alt+F1"},
        {kCtrlZ, L"Ctrl+Z"},
        {0x7074, L"Ctrl+Shift+Alt+F5"},
        {0x0026, L"↑"},
        {0x2069, L"Shift+9 (NumPad)"},
        {0x0020, L"Space"},
        {0, L""},
    };
    // Modifiers are written in the order Ctrl, Shift, Alt, whichever are set: 0x7074 is 0x4000 +
    // 0x2000 + 0x1000 + 0x74. Code 0 means no key and gives an empty name without the warning an
    // unknown key causes.
    for (const auto& entry : cases)
        EXPECT_EQ(keys.getCodeName(entry.code), entry.name) << std::hex << entry.code;
    EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(ShortcutTest, CodeWithoutAKeyNameGivesNothingAndWarns)
{
    Shortcut& keys = open();
    EXPECT_EQ(keys.getCodeName(0x0FFF), L"");
    // With a modifier set the result is still empty, not a lone "Ctrl+". The warning carries the
    // complete code, modifier bits included, as eight hex digits.
    EXPECT_EQ(keys.getCodeName(0x4FFF), L"");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].type, &System::Log::Type::warning);
    EXPECT_EQ(lines[0].function, "Window::Shortcut::getCodeName");
    EXPECT_EQ(lines[0].message, "invalid shortcut key code. 00000fff");
    EXPECT_EQ(lines[1].message, "invalid shortcut key code. 00004fff");
}

TEST_F(ShortcutTest, KeyCodeSectionRenamesAndAddsKeysAndSkipsWhatIsNoNumber)
{
    // One line per case: a new key, a key that is no number, a new name for A, an empty name for
    // F1, and a code with a modifier bit, 16476 = 0x405C.
    environment.writeUser("system.conf", "[KeyCode]\r\n91=Win\r\nabc=Bad\r\n65=Ayy\r\n112=\r\n16476=Pipe\r\n");
    Shortcut& keys = open();
    EXPECT_EQ(keys.getCodeName(0x5B), L"Win");
    EXPECT_EQ(keys.getCodeName(0x4041), L"Ctrl+Ayy");
    EXPECT_EQ(keys.getCodeName(0x70), L"F1") << "an empty name is skipped";
    // The key's modifier bits are dropped: 16476 is Ctrl+0x5C.
    EXPECT_EQ(keys.getCodeName(0x5C), L"Pipe");
    // The fixed table, the two added here and the six punctuation keys the
    // shipped file names ("[", "]", "'", "\", ".", ",").
    EXPECT_EQ(keys.getKeyNames().size(), 78u + 2u + 6u);
    for (const auto& [code, name] : keys.getKeyNames())
        EXPECT_NE(name, L"Bad");
}

// ---------------------------------------------------------------- registering

TEST_F(ShortcutTest, ALaterCommandWithATakenDefaultGetsNoKey)
{
    Shortcut& keys = open();
    keys.registerCommand(
        L"first", kCtrlZ, [] {}, nullptr, 0);
    keys.registerCommand(
        L"second", kCtrlZ, [] {}, nullptr, 0);
    keys.registerCommand(
        L"third", 0x41, [] {}, nullptr, 0);
    EXPECT_EQ(codeOf(L"first"), kCtrlZ);
    // A default is taken only if the key is still free, so the order of registration decides. The
    // loser gets code 0 but keeps its default on record, as the last check shows.
    EXPECT_EQ(codeOf(L"second"), 0u);
    EXPECT_EQ(codeOf(L"third"), 0x41u);
    EXPECT_EQ(keys.getCommands()[1].defaultCode, kCtrlZ);
}

TEST_F(ShortcutTest, StoredKeyOfALaterCommandTakesItFromTheEarlierOneAndItsItem)
{
    // 16474 is 0x405A, the key that A has as its default. A key stored by the user outranks a
    // default that is already in use.
    writeKeyboard("[shortcut.0]\r\nname=B\r\ncode=16474\r\n");
    Shortcut& keys = open();
    Window::PopupMenu menu;
    const auto a = menu.insertItem(L"A", [] {});
    const auto b = menu.insertItem(L"B", [] {});
    keys.registerCommand(L"A", kCtrlZ, nullptr, menu.getHandle(), a.id);
    EXPECT_EQ(textOf(a), L"A\tCtrl+Z");
    // A is registered first and already shows the key, so this call has to change two items: it
    // gives B the key and removes it from A's label.
    keys.registerCommand(L"B", 0, nullptr, menu.getHandle(), b.id);
    EXPECT_EQ(codeOf(L"A"), 0u);
    EXPECT_EQ(codeOf(L"B"), kCtrlZ);
    EXPECT_EQ(textOf(a), L"A") << "the item of the command that lost its key shows none";
    EXPECT_EQ(textOf(b), L"B\tCtrl+Z");
}

TEST_F(ShortcutTest, ItemKeyTextIsReplacedNotExtendedAndNoKeyRemovesIt)
{
    // A stored 0 is a choice in its own right: it means no key and overrides the default, unlike a
    // command that is absent from the file.
    writeKeyboard("[shortcut.0]\r\nname=unbound\r\ncode=0\r\n");
    Shortcut& keys = open();
    Window::PopupMenu menu;
    // The label already carries a key text behind a tab. Only the part before the tab is kept when
    // the command's own key is written.
    const auto undo = menu.insertItem(L"元に戻す\tCtrl+Y", [] {});
    const auto unbound = menu.insertItem(L"戻す\tCtrl+Q", [] {});
    keys.registerCommand(L"undo", kCtrlZ, nullptr, menu.getHandle(), undo.id);
    keys.registerCommand(L"unbound", 0x51, nullptr, menu.getHandle(), unbound.id);
    EXPECT_EQ(textOf(undo), L"元に戻す\tCtrl+Z");
    EXPECT_EQ(textOf(unbound), L"戻す");
    EXPECT_EQ(codeOf(L"unbound"), 0u);
}

TEST_F(ShortcutTest, MenuItemCommandIsNamedByTheMenuTitleAndItsText)
{
    Shortcut& keys = open();
    Window::PopupMenu menu;
    const auto next = menu.insertItem(L"次のフレームに移動", [] {});
    EXPECT_EQ(next.getCommandName(L"編集"), L"編集:次のフレームに移動");
    // setShortcut() is called on a copy because the original is const. The copy names the same
    // menu and id, so the label and the registered command are those of the original item.
    Window::BaseMenu::Item(next).setShortcut(L"編集", 0x27);
    ASSERT_EQ(keys.getCommands().size(), 1u);
    EXPECT_EQ(keys.getCommands()[0].name, L"編集:次のフレームに移動");
    EXPECT_EQ(keys.getCommands()[0].menu, menu.getHandle());
    EXPECT_EQ(keys.getCommands()[0].itemId, next.id);
    EXPECT_EQ(textOf(next), L"次のフレームに移動\t→");
}

TEST_F(ShortcutTest, RemovingCommandsKeepsTheOthersInOrder)
{
    Shortcut& keys = open();
    Window::PopupMenu menu;
    for (const wchar_t* name : {L"a", L"b", L"c", L"d"}) {
        // Every other command belongs to a menu, so the removal has to take one from the front and
        // one from the middle and close both gaps.
        const bool withMenu = name[0] == L'a' || name[0] == L'c';
        keys.registerCommand(name, 0, withMenu ? nullptr : std::function<void()>([] {}),
                             withMenu ? menu.getHandle() : nullptr, 0);
    }
    keys.removeCommands([](const Shortcut::Command& command) { return command.menu != nullptr; });
    ASSERT_EQ(keys.getCommands().size(), 2u);
    EXPECT_EQ(keys.getCommands()[0].name, L"b");
    EXPECT_EQ(keys.getCommands()[1].name, L"d");
}

// ---------------------------------------------------------------- running keys

TEST_F(ShortcutTest, PlainKeyCommandRunsWithCtrlOrShiftButNotWithAlt)
{
    Shortcut& keys = open();
    int runs = 0;
    keys.registerCommand(
        L"F5", 0x74, [&] { ++runs; }, nullptr, 0);
    const struct {
        bool control, shift, alt, runs;
    } cases[] = {
        {false, false, false, true}, {true, false, false, true},  {false, true, false, true},
        {true, true, false, true},   {false, false, true, false}, {true, false, true, false},
    };
    // With Ctrl+Shift+F5 the code 0x6074 has no command, so Ctrl and Shift are dropped and 0x74 is
    // found. Alt is never dropped: Ctrl+Alt+F5 finds nothing.
    for (const auto& entry : cases) {
        SCOPED_TRACE(::testing::Message() << entry.control << entry.shift << entry.alt);
        const KeyState::Override held(entry.control, entry.shift, entry.alt);
        const int before = runs;
        EXPECT_EQ(keys.processKey(0x74), entry.runs);
        EXPECT_EQ(runs, before + (entry.runs ? 1 : 0));
    }
    const KeyState::Override none(false, false, false);
    EXPECT_FALSE(keys.processKey(0x75)) << "an unbound key runs nothing";
    // 0 is the code of a command without a key, so it must never count as a key that was pressed.
    EXPECT_FALSE(keys.processKey(0));
}

TEST_F(ShortcutTest, CombinationWithItsOwnCommandRunsThatOne)
{
    Shortcut& keys = open();
    std::vector<std::string> ran;
    keys.registerCommand(
        L"S", 0x53, [&] { ran.push_back("S"); }, nullptr, 0);
    keys.registerCommand(
        L"Ctrl+S", 0x4053, [&] { ran.push_back("Ctrl+S"); }, nullptr, 0);
    keys.registerCommand(
        L"Alt+S", 0x1053, [&] { ran.push_back("Alt+S"); }, nullptr, 0);
    {
        // Both S and Ctrl+S would fit. The exact combination is preferred, and only one command
        // runs.
        const KeyState::Override held(true, false, false);
        EXPECT_TRUE(keys.processKey(0x53));
    }
    {
        // Shift+Alt+S is 0x3053 and belongs to nobody. Without Shift it is 0x1053, which runs
        // Alt+S; plain S is not considered while Alt is held.
        const KeyState::Override held(false, true, true);
        EXPECT_TRUE(keys.processKey(0x53)) << "Shift falls away, Alt stays";
    }
    EXPECT_THAT(ran, ElementsAre("Ctrl+S", "Alt+S"));
}

TEST_F(ShortcutTest, NothingRunsWhileAnUndoGroupIsOpen)
{
    Shortcut& keys = open();
    // The shortcut service is not handed this object, yet it takes notice of it. Tests that make
    // no undo service run their keys all the same.
    Undo::UndoService undo;
    int runs = 0;
    keys.registerCommand(
        L"F5", 0x74, [&] { ++runs; }, nullptr, 0);
    const KeyState::Override none(false, false, false);
    undo.beginUndo();
    // The key press is refused, not postponed: after the commit a new press is needed, and the
    // count is then 1 and not 2.
    EXPECT_FALSE(keys.processKey(0x74));
    EXPECT_EQ(runs, 0);
    undo.commitUndo();
    EXPECT_TRUE(keys.processKey(0x74));
    EXPECT_EQ(runs, 1);
}

TEST_F(ShortcutTest, FindCommandAnswersTheDefaultOfTheUsersKey)
{
    // 16469 is 0x4055, Ctrl+U, in place of the default Ctrl+Z.
    writeKeyboard("[shortcut.0]\r\nname=編集:元に戻す\r\ncode=16469\r\n");
    Shortcut& keys = open();
    keys.registerCommand(
        L"編集:元に戻す", kCtrlZ, [] {}, nullptr, 0);
    keys.registerCommand(
        L"編集:やり直す", 0x605A, [] {}, nullptr, 0);
    const KeyState::Override control(true, false, false);
    // The answer is the default code of the command that owns the pressed key, not the key itself.
    // A caller that knows a command by its default key thus still recognises it after the user has
    // moved it.
    EXPECT_EQ(keys.findCommand(0x55), kCtrlZ) << "Ctrl+U stands for undo";
    EXPECT_EQ(keys.findCommand(0x5A), 0u) << "Ctrl+Z is nobody's key now";
    // This override is made while the first is still alive, and the newer one applies. Redo kept
    // its default, so its own code comes back.
    const KeyState::Override controlShift(true, true, false);
    EXPECT_EQ(keys.findCommand(0x5A), 0x605Au);
}

// ---------------------------------------------------------------- keyboard.ini

TEST_F(ShortcutTest, SavingWithEveryKeyAtItsDefaultWritesAnEmptyFile)
{
    writeKeyboard("[shortcut.0]\r\nname=a\r\ncode=66\r\n");
    Shortcut& keys = open();
    keys.registerCommand(
        L"a", 0x41, [] {}, nullptr, 0);
    keys.registerCommand(
        L"b", 0, [] {}, nullptr, 0);
    // The file had given the command 66, the key B. Set back to its default it no longer differs,
    // and save() writes only commands whose key differs from the default.
    keys.getCommands()[0].code = 0x41;
    keys.save();
    // With nothing to write the file must still be replaced by an empty one; otherwise the old key
    // would be loaded again at the next start.
    ASSERT_TRUE(std::filesystem::exists(keyboardFile()));
    EXPECT_EQ(SettingTest::SettingEnvironment::readFile(keyboardFile()), "");
}

TEST_F(ShortcutTest, SavedChangesReadBackByConfigparserAndByTheNextRun)
{
    Shortcut& keys = open();
    keys.registerCommand(
        L"編集:元に戻す", kCtrlZ, [] {}, nullptr, 0);
    keys.registerCommand(
        L"ファイル:開く", 0x404F, [] {}, nullptr, 0);
    keys.getCommands()[0].code = 0x4055; // Ctrl+U
    keys.save();
    // Only the changed command is written, with UTF-8 names, CRLF line ends and the code in
    // decimal: 0x4055 is 16469. The second command still has its default and is left out.
    EXPECT_EQ(SettingTest::SettingEnvironment::readFile(keyboardFile()),
              "[shortcut.0]\r\nname=\xE7\xB7\xA8\xE9\x9B\x86:\xE5\x85\x83\xE3\x81\xAB\xE6\x88\xBB\xE3\x81\x99\r\n"
              "code=16469\r\n");

    // 0 differs from the default 0x404F, so the removed key is written as code=0. Left out, it
    // would come back at the next start.
    keys.getCommands()[1].code = 0; // the key removed
    keys.save();
    // The colon in the names is a delimiter for configparser as well. It splits at the first
    // delimiter, the equals sign after name, so the value comes back whole.
    const std::string parsed = TestSupport::runPython(
        "import configparser, sys\n"
        "sys.stdin.reconfigure(encoding='utf-8')\n"
        "sys.stdout.reconfigure(encoding='utf-8')\n"
        "c = configparser.ConfigParser(interpolation=None)\n"
        "c.read_string(sys.stdin.read())\n"
        "for s in c.sections():\n"
        "    print(s, c[s]['name'], c[s]['code'])\n",
        SettingTest::SettingEnvironment::readFile(keyboardFile()));
    EXPECT_EQ(parsed, "shortcut.0 編集:元に戻す 16469\nshortcut.1 ファイル:開く 0\n");

    // The next run reads both back.
    shortcut.reset();
    // A new service on the same files stands for the next run; it reads the file while it is
    // constructed.
    shortcut.emplace();
    EXPECT_THAT(shortcut->getLoadedCodes(), ::testing::UnorderedElementsAre(::testing::Pair(L"編集:元に戻す", 16469u),
                                                                            ::testing::Pair(L"ファイル:開く", 0u)));
}

TEST_F(ShortcutTest, LoadKeepsThePairsBeforeAMissingOrDamagedSection)
{
    const struct {
        const char* bytes;
        std::size_t pairs;
    } cases[] = {
        {"[shortcut.0]\r\nname=a\r\ncode=1\r\n[shortcut.2]\r\nname=c\r\ncode=3\r\n", 1},
        {"[shortcut.0]\r\nname=a\r\ncode=1\r\n[shortcut.1]\r\nname=b\r\n[shortcut.2]\r\nname=c\r\ncode=3\r\n", 1},
        {"[shortcut.0]\r\ncode=1\r\n[shortcut.1]\r\nname=b\r\ncode=2\r\n", 0},
        {"[shortcut.0]\r\nname=a\r\ncode=x\r\n", 0},
        {"[shortcut.1]\r\nname=b\r\ncode=2\r\n", 0},
        {"[shortcut.0]\r\nname=a\r\ncode=1\r\n[shortcut.1]\r\nname=b\r\ncode=2\r\n", 2},
        {"", 0},
    };
    // Reading counts up from section 0 and stops at the first one that is absent or lacks a name
    // or a numeric code. In the first case section 1 is absent, so the complete section 2 is never
    // reached and one pair remains.
    Shortcut& keys = open();
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.bytes);
        writeKeyboard(entry.bytes);
        // The same service loads every case, so each load has to discard the last result: the two
        // pairs of the sixth case must be gone when the empty file follows.
        keys.load();
        EXPECT_EQ(keys.getLoadedCodes().size(), entry.pairs);
        // at() throws for a name that is not there, so it is asked only where a pair is expected.
        if (entry.pairs != 0) {
            EXPECT_EQ(keys.getLoadedCodes().at(L"a"), 1u);
        }
    }
    std::filesystem::remove(keyboardFile());
    keys.load();
    EXPECT_THAT(keys.getLoadedCodes(), IsEmpty()) << "a missing file loads nothing";
}

TEST_F(ShortcutTest, FailingSaveLeavesTheOldFileIntact)
{
    const std::string old = "[shortcut.0]\r\nname=a\r\ncode=66\r\n";
    writeKeyboard(old);
    Shortcut& keys = open();
    for (int index = 0; index < 20; ++index)
        keys.registerCommand(
            L"a long command name " + std::to_wstring(index), 0x41, [] {}, nullptr, 0);
    // Every command now differs from its default, so all twenty are due to be written, even though
    // they share one key.
    for (Shortcut::Command& command : keys.getCommands())
        command.code = 0x4041;
    {
        // The old file has 31 bytes, so the limit is 47. The first new section alone needs 54, so
        // the write has to fail part way. The limit ends with the block, before the files are
        // checked.
        const TestSupport::FileSizeLimit limit(old.size() + 16);
        EXPECT_THROW(keys.save(), std::runtime_error);
    }
    EXPECT_EQ(SettingTest::SettingEnvironment::readFile(keyboardFile()), old);
    // The failed save must not leave its temporary file behind in the data folder either.
    for (const auto& entry : std::filesystem::directory_iterator(environment.data))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

} // namespace
