#pragma once

// The palettes' preset colours: a map from colour name (exact match) to its
// colour, one entry per named colour of the loaded palettes. So far the
// manager holds only this map; loading and editing palettes come with the
// colour editor, which hands the named colours to setPresetColors.
//
// The map is rebuilt on the main thread and read by the render workers (the
// text drawing's colour tag) while it may be rebuilt: each rebuild publishes a
// new immutable map, swapped in atomically, and a reader keeps the map it took
// for as long as it holds it.
//
// One manager exists at a time; while it does, current() reaches it.

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Effect {

// Red, green, blue, alpha.
struct PresetColorDefine {
    float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

class PaletteManager {
public:
    using PresetColorMap = std::unordered_map<std::wstring, PresetColorDefine>;

    // Starts with no preset colours. Throws when a manager exists already.
    PaletteManager();
    ~PaletteManager();
    PaletteManager(const PaletteManager&) = delete;
    PaletteManager& operator=(const PaletteManager&) = delete;

    // The manager that exists now, or null.
    static PaletteManager* current();

    // Main thread: the named colours of the loaded palettes, in palette order,
    // become the preset colours. Colours with an empty name are not entered;
    // of two colours with one name the first is kept.
    void setPresetColors(const std::vector<std::pair<std::wstring, PresetColorDefine>>& colors);

    // Any thread: the preset colours as they are now; never null.
    std::shared_ptr<const PresetColorMap> presetColors() const;

    // Any thread: the colour of the name, when there is one.
    bool findPresetColor(const std::wstring& name, PresetColorDefine& color) const;

private:
    std::atomic<std::shared_ptr<const PresetColorMap>> presetColors_;
};

} // namespace Effect
