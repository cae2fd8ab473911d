#pragma once

// Vocabularies shared by several subsystems: named colours, timeline zoom
// levels, the project file filter, script load kinds, blend modes and key
// names. Every table is complete when made and never changed afterwards, so
// any thread may read it without a lock. The fixed-size tables are constexpr;
// the others are made on first use (no static-initialisation order to mind).
// Map keys are exact and case-sensitive.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace System {

struct NamedColor {
    float red;
    float green;
    float blue;
    float alpha;
    std::wstring_view name;
};

// Eight named colours in this order; the colour editor's default palette is
// built from them in table order.
inline constexpr std::array<NamedColor, 8> namedColorTable{{
    {1.0f, 1.0f, 1.0f, 1.0f, L"white"},
    {1.0f, 0.0f, 0.0f, 1.0f, L"red"},
    {1.0f, 1.0f, 0.0f, 1.0f, L"yellow"},
    {0.0f, 1.0f, 0.0f, 1.0f, L"green"},
    {0.0f, 1.0f, 1.0f, 1.0f, L"aqua"},
    {0.0f, 0.0f, 1.0f, 1.0f, L"blue"},
    {1.0f, 0.0f, 1.0f, 1.0f, L"magenta"},
    {0.0f, 0.0f, 0.0f, 1.0f, L"black"},
}};

// The only zoom values of the timeline, ascending.
inline constexpr std::array<std::int32_t, 27> frameZoomTable{
    20,   30,   40,   50,   75,   100,   150,   200,   300,   400,   500,   750,   1000,   1500,
    2000, 3000, 4000, 5000, 7500, 10000, 15000, 20000, 30000, 40000, 50000, 75000, 100000,
};

// The zoom that replaces a value not in the table.
inline constexpr std::int32_t kDefaultFrameZoom = 10000;

// Moves steps entries from the position of current in frameZoomTable,
// clamped to the first and last entries. A current value not in the table
// counts as position -1, so +3 from it gives the entry at position 2.
std::int32_t stepFrameZoom(std::int32_t current, std::int32_t steps);

// current when it is in frameZoomTable, else 10000.
std::int32_t validateFrameZoom(std::int32_t current);

// The file-dialog filter of project files: "ProjectFile (*.vop2)", "*.vop2",
// "AllFile (*.*)", "*.*" and the closing empty entry, separated by zero
// characters; c_str() therefore ends with two zeros.
const std::wstring& projectFileFilter();

// What a script asks the script host to load; the host maps each kind to its
// loader.
enum class ScriptLoadType {
    Movie,
    Image,
    Text,
    Figure,
    Plane,
    FrameBuffer,
    TempBuffer,
    Layer,
    Before,
};

// "movie", "image", "text", "figure", "plane", "framebuffer", "tempbuffer",
// "layer", "before". A missing name is the script host's "invalid load type".
const std::unordered_map<std::string, ScriptLoadType>& scriptLoadTypeTable();

// Blend-mode name -> number, 17 entries; the numbers jump from 12 ("diff") to
// 20 ("alpha_add"). A missing name is the script host's "invalid blend type".
const std::unordered_map<std::string, std::int32_t>& blendModeTable();

// Virtual-key code -> key name, 78 entries: code 0 (empty name), letters,
// digits, editing keys, arrows (U+2190..U+2193), keypad keys and F1..F12. A
// code that is missing has no name.
const std::unordered_map<std::int32_t, std::wstring>& keyNameTable();

} // namespace System
