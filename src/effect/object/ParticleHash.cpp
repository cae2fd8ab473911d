/*
 * Derives repeatable pseudo-random numbers from integers: seed makes a 64-bit state from two of
 * them, next steps it, and u turns a state into a float from 0 to 1. Nothing is stored here, so
 * equal inputs give equal sequences.
 */
#include "effect/object/ParticleHash.h"

namespace Effect::ParticleHash {

namespace {

constexpr std::uint64_t kRound1 = 0x137bd137bd137bd1ull;
constexpr std::uint64_t kRound2 = 0x37bd137bd137bd13ull;
constexpr std::uint64_t kRound3 = 0x7bd137bd137bd137ull;
constexpr std::uint64_t kRound4 = 0xbd137bd137bd137bull;

std::uint64_t widen(std::int32_t value)
{
    // Sign-extended, then taken modulo 2^64.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
}

} // namespace

std::uint64_t mix(std::uint64_t h)
{
    h = (h << 17) ^ h ^ kRound1;
    h = (h >> 19) ^ h ^ kRound2;
    h = (h << 41) ^ h ^ kRound3;
    h = (h >> 47) ^ h ^ kRound4;
    return h;
}

std::uint64_t seed(std::int32_t k, std::int32_t s)
{
    const std::uint64_t k64 = widen(k);
    const std::uint64_t s64 = widen(s);
    // Unsigned arithmetic wraps modulo 2^64. With k and s both 0 the result equals mix(0).
    std::uint64_t h = k64 * 97553u + s64 * 135829u;
    h = ((h << 17) ^ h ^ kRound1) + s64;
    h = ((h >> 19) ^ h ^ kRound2) + k64;
    h = ((h << 41) ^ h ^ kRound3) + s64;
    h = ((h >> 47) ^ h ^ kRound4) + k64;
    return h;
}

std::uint64_t next(std::uint64_t h)
{
    // The division truncates, so modulo 2^64 the argument equals h * 97554 + h % 135829.
    return mix(h * 97555u - (h / 135829u) * 135829u);
}

float u(std::uint64_t h)
{
    // The float factor lies just below 2^-32, so even 2^32 stays within 1.
    return static_cast<float>(h % 4294967297ull) * 2.3283064e-10f;
}

std::int32_t objectSeed(std::int32_t layer, std::int32_t startFrame)
{
    // Layer 2 with start frame 5 gives 0x20005.
    const auto shifted = static_cast<std::int32_t>(static_cast<std::uint32_t>(layer) << 16);
    return shifted ^ startFrame;
}

} // namespace Effect::ParticleHash
