#include "system/SeededHash.h"

namespace System::SeededHash {

namespace {

constexpr std::uint64_t kRound1 = 0x137bd137bd137bd1ull;
constexpr std::uint64_t kRound2 = 0x37bd137bd137bd13ull;
constexpr std::uint64_t kRound3 = 0x7bd137bd137bd137ull;
constexpr std::uint64_t kRound4 = 0xbd137bd137bd137bull;

} // namespace

std::uint64_t mix(std::uint64_t h)
{
    h = (h << 17) ^ h ^ kRound1;
    h = (h >> 19) ^ h ^ kRound2;
    h = (h << 41) ^ h ^ kRound3;
    h = (h >> 47) ^ h ^ kRound4;
    return h;
}

std::uint64_t seed(std::int64_t k, std::int64_t s)
{
    // Taken modulo 2^64: a negative value wraps.
    const auto k64 = static_cast<std::uint64_t>(k);
    const auto s64 = static_cast<std::uint64_t>(s);
    std::uint64_t h = k64 * 97553u + s64 * 135829u;
    h = ((h << 17) ^ h ^ kRound1) + s64;
    h = ((h >> 19) ^ h ^ kRound2) + k64;
    h = ((h << 41) ^ h ^ kRound3) + s64;
    h = ((h >> 47) ^ h ^ kRound4) + k64;
    return h;
}

std::uint64_t next(std::uint64_t h)
{
    // The quotient is of the state itself, not of h × 97555.
    return mix(h * 97555u - (h / 135829u) * 135829u);
}

float u(std::uint64_t h)
{
    // The float literal is exactly 2^-32: the top value, 2^32, reads 1.
    return static_cast<float>(h % 4294967297ull) * 2.3283064e-10f;
}

} // namespace System::SeededHash
