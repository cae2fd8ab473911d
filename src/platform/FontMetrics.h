#pragma once

// The design metrics of one installed face (FontMetrics, FontCatalog.h), in
// font design units, as the text drawing lays lines out with them.

#include "platform/FontCatalog.h"

namespace Platform {

// Reads the face's tables. Throws std::runtime_error when the file cannot be
// opened.
FontMetrics readFontMetrics(const FontFace& face);

} // namespace Platform
