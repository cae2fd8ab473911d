#pragma once

// The program's own interface pictures, compiled into it: 32 × 32 PNG files
// (light glyphs on a transparent ground) found by their number: the ids the
// window's style bitmaps use (133 to 160, not contiguous) and the program's
// own icon, 107. The files are
// src/media/icons/<id>-<name>.png, drawn by draw_icons.py beside them.

#include <cstddef>
#include <cstdint>

namespace Media {

struct EmbeddedImage {
    std::uint32_t id;
    const std::uint8_t* data; // a whole PNG file
    std::size_t size;
};

// The picture with the id, or null when the program has none.
const EmbeddedImage* findEmbeddedImage(std::uint32_t id);

} // namespace Media
