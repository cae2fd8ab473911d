#pragma once

// The lParam of a mouse message at client point (x, y): x in the low word,
// y in the high word, each cut to 16 bits as the window system packs them.

#include <cstdint>

namespace TestSupport {

inline std::intptr_t mousePoint(std::int32_t x, std::int32_t y)
{
    return static_cast<std::intptr_t>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(x)) |
                                      (static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16));
}

} // namespace TestSupport
