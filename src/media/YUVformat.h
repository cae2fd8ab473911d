#pragma once

#include <cstdint>

namespace Media {

// The YUV choices handed through to the colour conversion of uploaded images.
// Only the selection exists so far; the conversion tables come with the
// conversion itself.
class YUVformat {
public:
    struct Selection {
        std::int32_t colorSpace = 0; // 0: automatic
        std::int32_t range = 0;      // 0: limited range
    };
};

} // namespace Media
