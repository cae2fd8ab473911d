#pragma once

// The movement presets by name: the shipped ones of
// "%AppInstall%/preset.params" (named by their keys) and the user's, one
// file "%Default%/<name>.params" per saved preset. In a user file with one
// pair the preset takes the file's base name whatever the key; with several
// pairs each is "<key>@<base name>". A preset name met twice keeps the first
// preset and shows an error box.
//
// Every preset registered since the manager was made takes the next number
// as the default of its "order" setting; a reload continues the count, so
// the list order is: shipped presets, then the user files in name order.
// Main thread only.

#include "effect/MovementParamsDefine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Effect {

class MovementParamsManager {
public:
    // Empties the presets, then registers the shipped file and every user
    // file in name order.
    void loadMovementParams();
    // Reads one file and adds its presets. A file that cannot be opened adds
    // nothing silently; a value piece that is no number stops the rest of the
    // file with the error box "Failed to register movement params. [<path>]"
    // and the error text; the presets before it stay.
    void registerMovementParams(const std::wstring& path, bool shipped);

    // Every preset, by its order setting.
    std::vector<MovementParamsDefine*> getSortedList() const;
    // The distinct non-empty labels, each at its first place in that order.
    std::vector<const wchar_t*> getLabelList() const;

    // The preset of that name, or null.
    MovementParamsDefine* find(const std::wstring& name) const;
    std::size_t size() const { return presets_.size(); }

private:
    // The definitions never move: their settings point into them.
    std::unordered_map<std::wstring, std::unique_ptr<MovementParamsDefine>> presets_;
    std::int32_t counter_ = 0;
};

} // namespace Effect
