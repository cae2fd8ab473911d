#include "window/Shortcut.h"

#include "system/Exception.h"
#include "system/IniFile.h"

#include <algorithm>
#include <atomic>

namespace Window {

namespace {

std::atomic<Shortcut*> currentTable{nullptr};

} // namespace

Shortcut::Shortcut()
{
    Shortcut* expected = nullptr;
    if (!currentTable.compare_exchange_strong(expected, this))
        throw System::makeException("Window::Shortcut::Shortcut", "shortcut table already exists", nullptr);
    try {
        load();
    } catch (...) {
        currentTable.store(nullptr);
        throw;
    }
}

Shortcut::~Shortcut()
{
    Shortcut* expected = this;
    currentTable.compare_exchange_strong(expected, nullptr);
}

Shortcut* Shortcut::current()
{
    return currentTable.load();
}

void Shortcut::load()
{
    System::IniFile file;
    file.loadFile(L"%AppData%/keyboard.ini");
    keys_.clear();
    for (const auto& [key, value] : file.getSection("shortcut").getKeys())
        keys_[key] = value.text;
}

const std::string* Shortcut::findKeyText(const std::string& command) const
{
    const auto found = keys_.find(command);
    return found != keys_.end() ? &found->second : nullptr;
}

bool Shortcut::processKey(std::int32_t)
{
    return false;
}

void Shortcut::registerCommand(Command command)
{
    commands_.push_back(std::move(command));
}

void Shortcut::updateMenuText(const std::function<bool(const Command&)>& predicate)
{
    commands_.erase(std::remove_if(commands_.begin(), commands_.end(), predicate), commands_.end());
}

} // namespace Window
