#pragma once

// One movement preset: a named time-control curve (4 entries per curve
// point, the layout of a number item's time curve) that the time-control
// editor saves and applies. Its menu settings live in "Params.<name>".
//
// Preset files (".params") are UTF-8 text, lines ending in LF or CR LF:
// empty lines are skipped, a line starting with ";" is a comment, and every
// other line counts only when it splits at "=" into exactly two pieces, a
// key and a curve of decimal numbers separated by ",".

#include "menu/MenuDefineBase.h"

#include <string>
#include <utility>
#include <vector>

namespace Effect {

class MovementParamsDefine final : public Menu::MenuDefineBase {
public:
    // order: the default of the "order" setting.
    MovementParamsDefine(std::wstring presetName, std::vector<double> curve, std::int32_t order);

    using Menu::MenuDefineBase::getName;
    const wchar_t* getName(std::int32_t) const override { return name.c_str(); }

    // The {key, value} pairs of the file at path (variables expanded), in
    // file order; none when it cannot be opened.
    static std::vector<std::pair<std::string, std::string>> loadMovementParamsFile(const std::wstring& path);
    // Replaces the file at path (variables expanded) with the single line
    // "params=" and the curve, each entry "%f" without trailing zeros and
    // "."; CR LF. Throws the file layer's exceptions; an old file stays
    // whole when the write fails.
    static void saveMovementParamsFile(const std::wstring& path, const std::vector<double>& curve);

    std::vector<double> params;
    std::wstring name;
};

} // namespace Effect
