#pragma once

// The seeded hash generator: a 64-bit state stepped by xor-shift mixing, the
// one random sequence of the program (the noise filter's start offset, the
// noise images, the random movement, the particles, the shake filter and the
// scripts' random numbers). All arithmetic wraps modulo 2^64 and every shift
// is logical, so a seed draws the same numbers on every machine and in every
// render of a frame. A state comes from a seed (and, for the particles, an
// index); each draw steps the state and reads a number in [0, 1] from it.

#include <cstdint>

namespace System::SeededHash {

// Four xor-shift rounds, each folding in its own constant.
std::uint64_t mix(std::uint64_t h);
// The first state of index k under seed s, both taken as signed 64-bit
// values. Index 0 is the plain seeding of s: seed(0, 0) is
// 0xE6664C4F32C445C6.
std::uint64_t seed(std::int64_t k, std::int64_t s);
// The following state.
std::uint64_t next(std::uint64_t h);
// The state as a number in [0, 1]: h modulo 2^32 + 1, rounded to float,
// times the float 2.3283064e-10 (exactly 2^-32).
float u(std::uint64_t h);

} // namespace System::SeededHash
