#pragma once

// The design metrics of one installed face, in font design units, as the
// text drawing lays lines out with them.

#include "platform/FontCatalog.h"

namespace Platform {

struct FontMetrics {
    int designUnitsPerEm = 0;
    // Above and below the baseline, both positive: the OS/2 typographic
    // values when the face asks for them (USE_TYPO_METRICS), else the
    // Windows ascent and descent.
    int ascent = 0;
    int descent = 0;
    // Extra room between lines: the typographic line gap, or what the
    // horizontal header's line spacing adds beyond ascent + descent (never
    // negative).
    int lineGap = 0;
    // Strikeout line: position above the baseline and thickness (OS/2).
    int strikethroughPosition = 0;
    int strikethroughThickness = 0;
};

// Reads the face's tables. Throws std::runtime_error when the file cannot be
// opened.
FontMetrics readFontMetrics(const FontFace& face);

} // namespace Platform
