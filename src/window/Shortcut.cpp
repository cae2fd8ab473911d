/*
 * Matches pressed keys to commands by comparing one combined code of key and modifier bits. The
 * constructor reads the user's choices before any command exists, so registerCommand can look up
 * each name as it arrives and settle clashes with the commands already there. processKey and
 * findCommand build the code the same way and search the list in registration order. save compares
 * current codes with defaults and writes the differences in the form load reads.
 */
#include "window/Shortcut.h"

#include "platform/KeyState.h"
#include "setting/SettingService.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/IniFile.h"
#include "system/Log.h"
#include "system/StaticTables.h"
#include "system/StringHelper.h"
#include "undo/UndoService.h"
#include "window/WindowMouseService.h"
#include "window/WindowService.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>

namespace Window {

namespace {

std::atomic<Shortcut*> currentService{nullptr};

constexpr const wchar_t* kKeyboardFile = L"%AppData%/keyboard.ini";

std::wstring expandedKeyboardFile()
{
    std::wstring path = kKeyboardFile;
    System::FileName::expandVariable(path);
    return path;
}

} // namespace

Shortcut::Shortcut() : keyNames_(System::keyNameTable())
{
    Shortcut* expected = nullptr;
    // Claims the slot only when it is null. A second service throws here and leaves the first one
    // registered, as the destructor of a half-built object does not run.
    if (!currentService.compare_exchange_strong(expected, this))
        throw System::makeException("Window::Shortcut::Shortcut", "shortcut service already exists", nullptr);
    try {
        if (Setting::SettingService* settings = Setting::SettingService::current()) {
            for (const auto& [key, value] : settings->keyCode.getSection().getKeys()) {
                std::int32_t code = 0;
                if (value.text.empty() || !System::IniFile::VALUE::parseInt(key, code))
                    continue;
                // The mask drops modifier bits, so an entry for 16474 (0x405A) names key 0x5A.
                keyNames_[code & static_cast<std::int32_t>(kKeyMask)] = System::toWideString(value.text);
            }
        }
        load();
    } catch (...) {
        // The destructor will not run after a throw, so the slot is cleared here; otherwise
        // current() would return a dead object.
        currentService.store(nullptr);
        throw;
    }
}

Shortcut::~Shortcut()
{
    Shortcut* expected = this;
    currentService.compare_exchange_strong(expected, nullptr);
}

Shortcut* Shortcut::current()
{
    return currentService.load();
}

void Shortcut::load()
{
    loaded_.clear();
    System::IniFile file;
    if (!file.loadFile(kKeyboardFile))
        return;
    // Stops at the first gap: with sections 0, 1 and 3 in the file, 3 is not read.
    for (int index = 0;; ++index) {
        const System::IniFile::SectionRef section = file.getSectionIndexed("shortcut", index);
        if (!section.exists())
            return;
        const System::IniFile::VALUE& name = section.findValue("name");
        const System::IniFile::VALUE& code = section.findValue("code");
        std::int32_t value = 0;
        // A damaged section ends the load; the pairs before it stay.
        if (name.text.empty() || !System::IniFile::VALUE::parseInt(code.text, value))
            return;
        // When a name occurs twice, the later section wins.
        loaded_[System::toWideString(name.text)] = static_cast<std::uint32_t>(value);
    }
}

void Shortcut::registerCommand(const std::wstring& name, std::uint32_t defaultCode, std::function<void()> command,
                               MenuHandle menu, std::uint32_t itemId)
{
    Command entry{name, 0, defaultCode, std::move(command), menu, itemId};
    if (const auto stored = loaded_.find(name); stored != loaded_.end()) {
        // The user's choice wins over any earlier command's key.
        entry.code = stored->second;
        // A stored 0 means the user took the key away: the command stays without one, and its
        // default is not tried.
        if (entry.code != 0) {
            for (Command& earlier : commands_) {
                if (earlier.code == entry.code) {
                    // If the user gave this command Ctrl+Z and an earlier one holds it by default,
                    // the earlier one drops to 0 and the empty name below removes the key from its
                    // menu item.
                    earlier.code = 0;
                    if (earlier.menu != nullptr)
                        getMenuItemName(earlier.menu, earlier.itemId, std::wstring());
                }
            }
        }
    } else if (defaultCode != 0 && findCode(defaultCode) == nullptr) {
        entry.code = defaultCode;
    }
    if (menu != nullptr)
        getMenuItemName(menu, itemId, getCodeName(entry.code));
    // Can move the whole vector, so pointers from findCode do not survive a registration.
    commands_.push_back(std::move(entry));
}

// Z (0x5A) with Ctrl held gives 0x405A, the same form as the stored codes.
std::uint32_t Shortcut::withModifiers(std::uint32_t virtualKey)
{
    std::uint32_t code = virtualKey;
    if (Platform::KeyState::isDown(Platform::KeyState::kControl))
        code |= kCtrl;
    if (Platform::KeyState::isDown(Platform::KeyState::kShift))
        code |= kShift;
    if (Platform::KeyState::isDown(Platform::KeyState::kAlt))
        code |= kAlt;
    return code;
}

// Returns the first match. 0 is not special here and matches a command without a key, so
// registerCommand tests its default for 0 before asking.
const Shortcut::Command* Shortcut::findCode(std::uint32_t code) const
{
    for (const Command& command : commands_)
        if (command.code == code)
            return &command;
    return nullptr;
}

bool Shortcut::processKey(std::uint32_t virtualKey)
{
    const std::uint32_t code = withModifiers(virtualKey);
    const Command* found = findCode(code);
    if (found == nullptr) {
        // Ctrl and Shift fall away, Alt stays part of the code.
        const std::uint32_t plain = code & (kAlt | kKeyMask);
        if (plain == 0)
            return false;
        // Ctrl+Shift+X (0x6058) is searched again as 0x0058, while Shift+Alt+X (0x3058) becomes
        // 0x1058 and so cannot reach plain X.
        found = findCode(plain);
        if (found == nullptr)
            return false;
    }
    // Copies: the press's release handler and the command may register or
    // erase commands while they run.
    const MenuHandle menu = found->menu;
    const std::uint32_t itemId = found->itemId;
    const std::function<void()> command = found->command;
    // A key that runs a command abandons the mouse press it came during.
    if (WindowMouseService* mouse = WindowMouseService::current())
        mouse->abandonPress();
    // Asked after the press is abandoned, so the answer includes whatever its release handler did
    // to the group. The press stays abandoned even when the command is then refused.
    if (Undo::UndoService* undo = Undo::UndoService::current(); undo != nullptr && undo->isInGroup())
        return false;
    if (menu != nullptr) {
        if (WindowService* window = WindowService::current())
            window->runCommand(itemId);
    } else if (command) {
        command();
    }
    return true;
}

std::uint32_t Shortcut::findCommand(std::uint32_t virtualKey) const
{
    const Command* found = findCode(withModifiers(virtualKey));
    // Gives the default, not the pressed code: if a command with default 0x405A was moved to F5
    // (0x74), pressing F5 returns 0x405A. Unlike processKey, there is no second search without
    // Ctrl and Shift.
    return found != nullptr ? found->defaultCode : 0;
}

std::wstring Shortcut::getCodeName(std::uint32_t code) const
{
    if (code == 0)
        return std::wstring();
    const auto name = keyNames_.find(static_cast<std::int32_t>(code & kKeyMask));
    if (name == keyNames_.end()) {
        System::Log::warn("Window::Shortcut::getCodeName", "invalid shortcut key code. %08x", code);
        return std::wstring();
    }
    std::wstring text;
    if (code & kCtrl)
        text += L"Ctrl+";
    if (code & kShift)
        text += L"Shift+";
    if (code & kAlt)
        text += L"Alt+";
    return text + name->second;
}

void Shortcut::getMenuItemName(MenuHandle menu, std::uint32_t id, const std::wstring& keyName)
{
    std::wstring text;
    if (!Platform::NativeMenu::getText(menu, id, text))
        return;
    // Cutting at the tab makes repeated calls replace the key name instead of adding another.
    // Without a tab, find returns npos and the whole text is kept.
    text = text.substr(0, text.find(L'\t'));
    if (!keyName.empty())
        text += L"\t" + keyName;
    Platform::NativeMenu::setText(menu, id, text);
}

void Shortcut::removeCharMessages()
{
    Platform::KeyState::discardPendingCharacters();
}

void Shortcut::removeCommands(const std::function<bool(const Command&)>& predicate)
{
    // Keeps the remaining order, on which findCode's first match and the section numbers in save
    // depend. Pointers into the list become invalid.
    commands_.erase(std::remove_if(commands_.begin(), commands_.end(), predicate), commands_.end());
}

void Shortcut::save() const
{
    // The writer logs "saveFile : <path>", writes a temporary file and
    // renames it over the old one only when everything was written.
    System::IniFile::Save file(expandedKeyboardFile());
    int written = 0;
    for (const Command& command : commands_) {
        // A command that lost its key has code 0 and a nonzero default, so it is written too and
        // stays without a key after the next load.
        if (command.code == command.defaultCode)
            continue;
        // The counter rises only for written commands, which leaves no gap for load to stop at: if
        // the first and fourth differ, they become shortcut.0 and shortcut.1.
        file.writeSection(fmt::format("shortcut.{}", written++));
        file.write("name", command.name.c_str());
        file.writeRaw("code", std::to_string(command.code));
    }
    file.commit();
}

} // namespace Window
