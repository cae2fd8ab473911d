#pragma once

namespace Platform {

// The slant of a face or of a request; matching prefers the asked one, then
// the other slanted one, then upright.
enum class FontStyle { Normal, Oblique, Italic };

} // namespace Platform
