#include "effect/PaletteManager.h"

#include "system/Exception.h"

namespace Effect {

namespace {

std::atomic<PaletteManager*> currentPaletteManager{nullptr};

} // namespace

PaletteManager::PaletteManager() : presetColors_(std::make_shared<const PresetColorMap>())
{
    PaletteManager* expected = nullptr;
    if (!currentPaletteManager.compare_exchange_strong(expected, this))
        throw System::makeException("Effect::PaletteManager::PaletteManager", "palette manager already exists",
                                    nullptr);
}

PaletteManager::~PaletteManager()
{
    PaletteManager* expected = this;
    currentPaletteManager.compare_exchange_strong(expected, nullptr);
}

PaletteManager* PaletteManager::current()
{
    return currentPaletteManager.load();
}

void PaletteManager::setPresetColors(const std::vector<std::pair<std::wstring, PresetColorDefine>>& colors)
{
    // Built aside and published whole: a reader sees the old map or the new
    // one, never one being filled.
    auto map = std::make_shared<PresetColorMap>();
    map->reserve(colors.size());
    for (const auto& [name, color] : colors) {
        if (!name.empty())
            map->emplace(name, color);
    }
    presetColors_.store(std::move(map));
}

std::shared_ptr<const PaletteManager::PresetColorMap> PaletteManager::presetColors() const
{
    return presetColors_.load();
}

bool PaletteManager::findPresetColor(const std::wstring& name, PresetColorDefine& color) const
{
    const std::shared_ptr<const PresetColorMap> map = presetColors_.load();
    const auto found = map->find(name);
    if (found == map->end())
        return false;
    color = found->second;
    return true;
}

} // namespace Effect
