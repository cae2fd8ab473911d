#pragma once

// The shortcut keys: every menu command, and a few commands without a menu
// item, can be bound to one key combination. The service holds the commands
// with their current and default keys, reads the user's choices from
// "%AppData%/keyboard.ini" and writes them back, runs the command of a
// pressed key, names keys for menus and dialogs, and tells text edits which
// built-in key a pressed key stands for.
//
// Key codes (unsigned 32-bit): bits 0-11 the virtual-key code, 0x1000 Alt,
// 0x2000 Shift, 0x4000 Ctrl; 0 means no key. Ctrl+Z is 0x405A.
//
// "keyboard.ini" holds one section per command whose key differs from its
// default, "shortcut.0", "shortcut.1", ... with the keys "name" (the command
// name) and "code" (decimal). A menu command is named by its menu's title,
// ":" and the item's text ("編集:元に戻す").
//
// Made at start-up after the event hub and before the window service; lives
// until shutdown. One service exists at a time; while it does, current()
// reaches it. Main thread only.

#include "platform/NativeMenu.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Window {

using MenuHandle = Platform::MenuHandle;

class Shortcut {
public:
    static constexpr std::uint32_t kAlt = 0x1000;
    static constexpr std::uint32_t kShift = 0x2000;
    static constexpr std::uint32_t kCtrl = 0x4000;
    static constexpr std::uint32_t kKeyMask = 0xFFF;

    // One registered command.
    struct Command {
        std::wstring name; // in "keyboard.ini" and the shortcut key dialog
        std::uint32_t code = 0;
        std::uint32_t defaultCode = 0;
        // Run for a command without a menu item.
        std::function<void()> command;
        // The menu holding the command's item, or null; the item's id runs
        // through the main window's command map.
        MenuHandle menu = nullptr;
        std::uint32_t itemId = 0;
    };

    // Copies the fixed key names and applies section "KeyCode" of
    // "system.conf" (when a setting service exists): each key a decimal key
    // code, its value the name of (code AND 0xFFF), replacing or adding one;
    // a key that is not a number, or an empty value, is skipped. Then load.
    // Throws when a service exists already.
    Shortcut();
    ~Shortcut();
    Shortcut(const Shortcut&) = delete;
    Shortcut& operator=(const Shortcut&) = delete;

    // The service that exists now, or null.
    static Shortcut* current();

    // Empties the loaded map and reads "shortcut.0", "shortcut.1", ... of
    // "%AppData%/keyboard.ini" until the first missing one. A section
    // without "name" or "code", a code that is no number, or a missing file
    // ends the load silently, keeping the pairs read before.
    void load();

    // Appends a command: it takes its key from the loaded map under its name
    // (any command registered earlier with that key loses it), else its
    // default unless an earlier command holds that already (then none). A
    // command with a menu shows its key name after a tab in its item.
    void registerCommand(const std::wstring& name, std::uint32_t defaultCode, std::function<void()> command,
                         MenuHandle menu, std::uint32_t itemId);

    // Runs the command of the key with the held Ctrl, Shift and Alt; without
    // one, that of the key with Alt alone kept (so Shift+X runs X's command,
    // Alt+X does not fall back). Nothing runs while an undo group is open.
    // True when a command ran.
    bool processKey(std::uint32_t virtualKey);
    // The default code of the command bound to the key with the held
    // modifiers, or 0: text edits learn from it whether the user's undo or
    // redo key was pressed, whatever key the user chose.
    std::uint32_t findCommand(std::uint32_t virtualKey) const;

    // "Ctrl+", "Shift+", "Alt+" as the bits are set, then the key's name. A
    // key without a name gives an empty text (and a WARN); 0 gives "".
    std::wstring getCodeName(std::uint32_t code) const;
    // Sets the item's text to its label (the text up to its first tab)
    // followed by a tab and keyName when keyName is not empty.
    static void getMenuItemName(MenuHandle menu, std::uint32_t id, const std::wstring& keyName);
    // Drops the characters of the key being handled, so a key that ran a
    // command is not typed as well.
    static void removeCharMessages();

    // Erases every command the predicate accepts, keeping the others' order.
    void removeCommands(const std::function<bool(const Command&)>& predicate);

    // Writes "%AppData%/keyboard.ini" anew with every command whose code
    // differs from its default, through a temporary file: a failed write
    // throws and leaves the old file as it was.
    void save() const;

    // The shortcut key dialog reads the commands and sets their codes.
    std::vector<Command>& getCommands() { return commands_; }
    const std::vector<Command>& getCommands() const { return commands_; }
    const std::unordered_map<std::wstring, std::uint32_t>& getLoadedCodes() const { return loaded_; }
    const std::unordered_map<std::int32_t, std::wstring>& getKeyNames() const { return keyNames_; }

private:
    // The command holding exactly code, or null.
    const Command* findCode(std::uint32_t code) const;
    // The pressed key with the held modifiers.
    static std::uint32_t withModifiers(std::uint32_t virtualKey);

    std::unordered_map<std::int32_t, std::wstring> keyNames_;
    std::unordered_map<std::wstring, std::uint32_t> loaded_;
    std::vector<Command> commands_;
};

} // namespace Window
