#pragma once

// The palette manager's entry for one palette, and the palette file format.
//
// A ".palette" file is UTF-8 text, lines ending in LF or CR LF. Empty lines
// are skipped and a line starting with ";" is a comment; every other line
// counts only when it splits at "=" into exactly two pieces: the entry index
// (0 to 63) and "RRGGBB" (blanks around it ignored, either case), optionally
// followed by "|" and the entry's name. Alpha is not stored.

#include "effect/Palette.h"

#include <memory>
#include <string>
#include <vector>

namespace Effect {

class PaletteDefine {
public:
    explicit PaletteDefine(std::shared_ptr<Palette> shared) : palette(std::move(shared)) {}

    // The 64 entries of the file at path (variables expanded), black and
    // unnamed where no line sets them; empty when the file cannot be opened.
    // A line whose index is no integer, or whose colour piece is not six
    // hexadecimal digits, is skipped; an index outside 0..63 is ignored.
    static std::vector<Palette::Color> loadPaletteFile(const std::wstring& path);
    // Replaces the file at path (variables expanded): one line per entry in
    // index order, "k=rrggbb" in lower case and "|name" for a named entry,
    // CR LF. Each component is 255 x the value in single precision, rounded
    // half away from zero and limited to 0..255. Throws the file layer's
    // exceptions; an old file stays whole when the write fails.
    static void savePaletteFile(const std::wstring& path, const std::vector<Palette::Color>& colors);

    std::shared_ptr<Palette> palette;
};

} // namespace Effect
