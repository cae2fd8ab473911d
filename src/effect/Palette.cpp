/*
 * Builds the starting grid of a palette from the shared table of named colours, darkening each row
 * from left to right.
 */
#include "effect/Palette.h"

#include "system/StaticTables.h"

namespace Effect {

std::vector<Palette::Color> Palette::makeDefaultColors()
{
    // Room for eight rows of eight: a ninth table row would make 8 * row + k run past the end.
    std::vector<Color> colors(kColorCount);
    for (std::size_t row = 0; row < System::namedColorTable.size(); ++row) {
        const System::NamedColor& named = System::namedColorTable[row];
        for (std::size_t k = 0; k < 8; ++k) {
            // Falls from 1 at k = 0 to 0.125 at k = 7, never to 0; a red of 1.0 becomes 0.25 at k
            // = 6.
            const float factor = static_cast<float>(8 - k) / 8.0f;
            Color& entry = colors[8 * row + k];
            entry.color[0] = named.red * factor;
            entry.color[1] = named.green * factor;
            entry.color[2] = named.blue * factor;
            entry.color[3] = 1.0f;
            if (k == 0)
                entry.name = named.name;
        }
    }
    return colors;
}

} // namespace Effect
