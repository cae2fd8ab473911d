#pragma once

// The random sequence of one particle of the particle output: a 64-bit state
// stepped by xor-shift mixing. All arithmetic wraps modulo 2^64 and every
// shift is logical, so a particle draws the same numbers on every machine and
// in every render of a frame. A particle's first state comes from its index
// and the object's seed; each draw steps the state and reads a number in
// [0, 1] from it.

#include <cstdint>

namespace Effect::ParticleHash {

// Four xor-shift rounds, each folding in its own constant.
std::uint64_t mix(std::uint64_t h);
// The first state of particle k of an object with seed s; both are
// sign-extended from 32 bits.
std::uint64_t seed(std::int32_t k, std::int32_t s);
// The following state.
std::uint64_t next(std::uint64_t h);
// The state as a number in [0, 1]: h modulo 2^32 + 1, rounded to float,
// times the float 2.3283064e-10.
float u(std::uint64_t h);
// The object seed: layer shifted left by 16 (as a 32-bit int) xor start
// frame.
std::int32_t objectSeed(std::int32_t layer, std::int32_t startFrame);

} // namespace Effect::ParticleHash
