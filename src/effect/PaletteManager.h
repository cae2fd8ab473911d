#pragma once

// The palettes of "%Default%/*.palette" and their preset colours: every
// named colour of every palette, by name. Loading creates and saves the
// palette "default" when the folder holds none; naming a colour keeps each
// name unique across all palettes (the palettes that lose it are saved) and
// rebuilds the preset colours.
//
// Palettes and the preset colour definitions change on the main thread
// only. The render workers (the text drawing's colour tag) read the colours
// by name from a separate map: each rebuild publishes a new immutable map,
// swapped in under a lock, and a reader keeps the map it took for as long as
// it holds it.
//
// Every preset colour made since the manager was made takes the next number
// as the default of its "order" setting; rebuilds continue the count.
// Palettes are visited in name order, each palette's colours in index
// order, so the orders never depend on a hash map.
//
// One manager exists at a time; while it does, current() reaches it.

#include "effect/Palette.h"
#include "effect/PaletteDefine.h"
#include "effect/PresetColorDefine.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Effect {

class PaletteManager {
public:
    using PresetColorMap = std::unordered_map<std::wstring, Palette::Color>;

    // Starts with no palettes and no preset colours. Throws when a manager
    // exists already.
    PaletteManager();
    ~PaletteManager();
    PaletteManager(const PaletteManager&) = delete;
    PaletteManager& operator=(const PaletteManager&) = delete;

    // The manager that exists now, or null.
    static PaletteManager* current();

    // ---- palettes (main thread) ----
    // Empties the palettes, registers every palette file of "%Default%" in
    // name order, makes and saves "default" when none was registered, and
    // rebuilds the preset colours.
    void loadPalettes();
    // Reads one palette file and adds it under its base name. A file that
    // cannot be opened adds nothing silently; a name already registered
    // keeps the first palette and shows "Failed to register palette. [%s]".
    void registerPalette(const std::wstring& path);
    // Empties the preset colours and makes them again from the palettes.
    void reloadPresetColor();
    // Names entry index of palette (the caller stored its colour already):
    // the name is first taken from every entry that has it, and each other
    // palette that lost it is saved; no name un-names the entry. The palette
    // is saved and the preset colours rebuilt inside an edit scope that
    // refreshes the setting windows.
    void setPaletteColor(Palette& palette, std::size_t index, const std::optional<std::wstring>& name);
    // Writes "%Default%/<name>.palette"; a failure shows
    // "パレットの保存に失敗しました" and is not passed on.
    void savePalette(const Palette& palette);

    // The palettes by name (code unit order).
    std::vector<PaletteDefine*> getSortedPaletteList();
    // The palette of that name, or null.
    Palette* findPalette(const std::wstring& name) const;
    // The preset colours by their order settings.
    std::vector<PresetColorDefine*> getSortedPresetColorList() const;
    // Their distinct non-empty labels, each at its first place in that order.
    std::vector<const wchar_t*> getPresetColorLabelList() const;

    // ---- colours by name (any thread) ----
    // Publishes the named colours as the map the render workers read; of two
    // colours with one name the first is kept, empty names are left out.
    void setPresetColors(const std::vector<std::pair<std::wstring, Palette::Color>>& colors);
    // The colours as they are now; never null.
    std::shared_ptr<const PresetColorMap> presetColors() const;
    // The colour of the name, when there is one.
    bool findPresetColor(const std::wstring& name, Palette::Color& color) const;

private:
    void addPalette(std::shared_ptr<Palette> palette);

    std::unordered_map<std::wstring, PaletteDefine> palettes_;
    // The definitions never move: their settings point into them.
    std::unordered_map<std::wstring, std::unique_ptr<PresetColorDefine>> presetColorDefines_;
    std::int32_t counter_ = 0;
    // Guards the pointer only; the map it points to never changes. A plain
    // mutex rather than std::atomic<std::shared_ptr>: in GCC 12's library the
    // load unlocks its internal lock with relaxed order, so the reader's read
    // of the stored pointer is not ordered before the next writer's store (a
    // data race by the language's rules, harmless only on strongly ordered
    // processors).
    mutable std::mutex presetColorsLock_;
    std::shared_ptr<const PresetColorMap> presetColors_;
};

} // namespace Effect
