/*
 * Turns timeline zoom values into positions in a fixed ascending table and back, and builds the
 * lookup data that other code reads by reference. Zoom stepping and zoom checking share one
 * search, whose -1 for an unknown value each treats differently. The filter text and the maps are
 * function-local statics: the first call builds them, concurrent first calls wait for that, and
 * later calls return the same object.
 */
#include "system/StaticTables.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace System {

namespace {

// Position of value in frameZoomTable, or -1.
std::int64_t frameZoomPosition(std::int32_t value)
{
    const auto it = std::find(frameZoomTable.begin(), frameZoomTable.end(), value);
    return it == frameZoomTable.end() ? -1 : it - frameZoomTable.begin();
}

std::unordered_map<std::int32_t, std::wstring> makeKeyNameTable()
{
    // Codes must stay distinct across this list and the loops below, since the map keeps one entry
    // per code: 20 here, 26 letters, 20 digits and 12 function keys make 78.
    std::vector<std::pair<std::int32_t, std::wstring>> pairs = {
        {0, L""},
        {8, L"BackSpace"},
        {9, L"Tab"},
        {13, L"Enter"},
        {32, L"Space"},
        {45, L"Insert"},
        {46, L"Delete"},
        {36, L"Home"},
        {35, L"End"},
        {33, L"PageUp"},
        {34, L"PageDown"},
        {38, L"\u2191"},
        {40, L"\u2193"},
        {37, L"\u2190"},
        {39, L"\u2192"},
        {111, L"/ (NumPad)"},
        {106, L"* (NumPad)"},
        {109, L"- (NumPad)"},
        {107, L"+ (NumPad)"},
        {110, L". (NumPad)"},
    };
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
        pairs.emplace_back(static_cast<std::int32_t>(letter), std::wstring(1, letter));
    }
    // Each digit has two codes: 7 gives 55 for "7" and 103 for "7 (NumPad)".
    for (int digit = 0; digit <= 9; ++digit) {
        const auto digitChar = static_cast<wchar_t>(L'0' + digit);
        pairs.emplace_back(48 + digit, std::wstring(1, digitChar));
        pairs.emplace_back(96 + digit, std::wstring(1, digitChar) + L" (NumPad)");
    }
    // F1 is 112, directly after the keypad slash at 111, and F12 is 123.
    for (int n = 1; n <= 12; ++n) {
        pairs.emplace_back(111 + n, L"F" + std::to_wstring(n));
    }
    return {pairs.begin(), pairs.end()};
}

} // namespace

std::int32_t stepFrameZoom(std::int32_t current, std::int32_t steps)
{
    const std::int64_t last = static_cast<std::int64_t>(frameZoomTable.size()) - 1;
    // The sum is 64-bit, so extreme steps cannot overflow before the clamp. From 100 (position 5),
    // -10 steps give -5, clamped to 0, which is zoom 20. An unknown value with 0 steps also lands
    // on 20, not on the default zoom.
    const std::int64_t position = std::clamp<std::int64_t>(frameZoomPosition(current) + steps, 0, last);
    return frameZoomTable[static_cast<std::size_t>(position)];
}

std::int32_t validateFrameZoom(std::int32_t current)
{
    return frameZoomPosition(current) < 0 ? kDefaultFrameZoom : current;
}

const std::wstring& projectFileFilter()
{
    // One literal with zero separators; its length is counted up to the
    // first pair of zeros, which keeps the closing empty entry.
    static const std::wstring filter = [] {
        static constexpr wchar_t literal[] = L"ProjectFile (*.vop2)\0*.vop2\0AllFile (*.*)\0*.*\0";
        std::size_t length = 0;
        // The explicit final zero and the literal's own terminator form the pair that stops this
        // loop; without the explicit one it would read past the array.
        while (!(literal[length] == L'\0' && literal[length + 1] == L'\0'))
            ++length;
        // The length is passed because a plain pointer constructor would stop at the first
        // separator. Here length is 45, so the string holds 46 characters including one closing
        // zero, and c_str() supplies the second.
        return std::wstring(literal, length + 1);
    }();
    return filter;
}

const std::unordered_map<std::string, ScriptLoadType>& scriptLoadTypeTable()
{
    static const std::unordered_map<std::string, ScriptLoadType> table = {
        {"movie", ScriptLoadType::Movie},
        {"image", ScriptLoadType::Image},
        {"text", ScriptLoadType::Text},
        {"figure", ScriptLoadType::Figure},
        {"plane", ScriptLoadType::Plane},
        {"framebuffer", ScriptLoadType::FrameBuffer},
        {"tempbuffer", ScriptLoadType::TempBuffer},
        {"layer", ScriptLoadType::Layer},
        {"before", ScriptLoadType::Before},
    };
    return table;
}

const std::unordered_map<std::string, std::int32_t>& blendModeTable()
{
    static const std::unordered_map<std::string, std::int32_t> table = {
        {"none", 0},  {"add", 1},        {"sub", 2},         {"mul", 3},        {"screen", 4},     {"overlay", 5},
        {"light", 6}, {"dark", 7},       {"brightness", 8},  {"chroma", 9},     {"shadow", 10},    {"light_dark", 11},
        {"diff", 12}, {"alpha_add", 20}, {"alpha_add2", 21}, {"alpha_max", 22}, {"alpha_sub", 23},
    };
    return table;
}

const std::unordered_map<std::int32_t, std::wstring>& keyNameTable()
{
    static const std::unordered_map<std::int32_t, std::wstring> table = makeKeyNameTable();
    return table;
}

} // namespace System
