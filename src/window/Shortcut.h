#pragma once

// The shortcut table: the keys bound to commands, read from
// "%AppData%/keyboard.ini" (section "shortcut", one key per command name),
// and the list of commands registered with their menu entries.
//
// So far the table is read and kept as text; turning the texts into key
// codes and running commands by key (processKey) follows with the menus.
//
// One table exists at a time; while it does, current() reaches it. Main
// thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Window {

class Shortcut {
public:
    // One registered command.
    struct Command {
        std::wstring name;
        std::int32_t key = 0;       // virtual-key code, 0 for none
        std::int32_t modifiers = 0; // modifier bits
        std::function<void()> callback;
        const void* menu = nullptr; // the menu holding the command's entry, null for none
        std::uint32_t menuItemId = 0;
    };

    // Reads the table (load). Throws when a table exists already.
    Shortcut();
    ~Shortcut();
    Shortcut(const Shortcut&) = delete;
    Shortcut& operator=(const Shortcut&) = delete;

    // The table that exists now, or null.
    static Shortcut* current();

    // Reads section "shortcut" of "%AppData%/keyboard.ini" into the table; a
    // missing file leaves it empty.
    void load();

    // The key text bound to a command name (UTF-8, as written in the file);
    // null when the command has none.
    const std::string* findKeyText(const std::string& command) const;

    // Runs the command bound to the virtual key with the modifiers held now;
    // true when one ran. So far no key is bound: always false.
    bool processKey(std::int32_t virtualKey);

    void registerCommand(Command command);
    const std::vector<Command>& getCommands() const { return commands_; }
    // Removes every registered command for which predicate is true and keeps
    // the others in their order.
    void updateMenuText(const std::function<bool(const Command&)>& predicate);

private:
    std::map<std::string, std::string> keys_; // command name -> key text
    std::vector<Command> commands_;
};

} // namespace Window
