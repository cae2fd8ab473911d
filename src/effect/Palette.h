#pragma once

// A named grid of 64 colours that the colour editor offers for picking; a
// colour may carry a name, which makes it a preset colour (PaletteManager).
// The name is also the base name of the palette's file in "%Default%".

#include <string>
#include <vector>

namespace Effect {

class Palette {
public:
    static constexpr std::size_t kColorCount = 64;

    struct Color {
        // Red, green, blue, alpha in 0..1; loaded colours have alpha 1.
        float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // Empty for an unnamed colour.
        std::wstring name;
    };

    Palette(std::wstring paletteName, std::vector<Color> entries)
        : name(std::move(paletteName)), colors(std::move(entries))
    {
    }

    // The eight rows white, red, yellow, green, aqua, blue, magenta and
    // black; entry 8 * row + k is the row's colour times (8 - k) / 8 in
    // single precision, and the first entry of each row carries its name.
    static std::vector<Color> makeDefaultColors();

    std::wstring name;
    std::vector<Color> colors;
};

} // namespace Effect
