// The seeded hash generator against Python transcriptions that work on
// unbounded integers reduced modulo 2^64 and on numpy.float32 for the
// numbers drawn: the particles' two-index seeding, and the plain seeding from
// one signed 64-bit seed that the noise filter and the noise images use.

#include "effect/object/ParticleOutput.h"
#include "system/SeededHash.h"

#include "support/PythonOracle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace System::SeededHash;

constexpr int kDraws = 20;

// One line per (k, s): the seed, then each of the draws as "state u-bits".
constexpr const char* kOracle = R"(
import sys
import numpy as np
M = (1 << 64) - 1
C = [0x137bd137bd137bd1, 0x37bd137bd137bd13, 0x7bd137bd137bd137, 0xbd137bd137bd137b]
def mix(h):
    h = ((h << 17) & M) ^ h ^ C[0]
    h = (h >> 19) ^ h ^ C[1]
    h = ((h << 41) & M) ^ h ^ C[2]
    h = (h >> 47) ^ h ^ C[3]
    return h
def seed(k, s):
    k &= M
    s &= M
    h = (k * 97553 + s * 135829) & M
    h = ((((h << 17) & M) ^ h ^ C[0]) + s) & M
    h = (((h >> 19) ^ h ^ C[1]) + k) & M
    h = ((((h << 41) & M) ^ h ^ C[2]) + s) & M
    h = (((h >> 47) ^ h ^ C[3]) + k) & M
    return h
def next_state(h):
    return mix((h * 97555 - (h // 135829) * 135829) & M)
def u(h):
    return np.float32(h % 4294967297) * np.float32(2.3283064e-10)
for line in sys.stdin:
    k, s = (int(t) for t in line.split())
    h = seed(k, s)
    out = [str(h)]
    for _ in range(20):
        h = next_state(h)
        out.append('%d %d' % (h, int(np.float32(u(h)).view(np.uint32))))
    print(' '.join(out))
)";

TEST(ParticleHash, SeedNextAndDrawsMatchAPythonTranscription)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> cases;
    const std::int32_t objectSeed = (3 << 16) ^ 120;
    for (std::int32_t k = 0; k < 10; ++k)
        cases.emplace_back(k, objectSeed);
    // Negative indices and seeds are sign-extended; the extremes wrap.
    cases.insert(cases.end(), {{-1, -7}, {-123456, 5}, {7, INT32_MIN}, {INT32_MAX, INT32_MAX}, {0, 0}});
    std::string input;
    for (const auto& [k, s] : cases)
        input += std::to_string(k) + " " + std::to_string(s) + "\n";
    std::istringstream expected(TestSupport::runPython(kOracle, input));

    for (const auto& [k, s] : cases) {
        std::uint64_t wantSeed = 0;
        expected >> wantSeed;
        std::uint64_t h = seed(k, s);
        ASSERT_EQ(h, wantSeed) << k << " " << s;
        for (int draw = 0; draw < kDraws; ++draw) {
            std::uint64_t wantState = 0;
            std::uint32_t wantBits = 0;
            expected >> wantState >> wantBits;
            h = next(h);
            ASSERT_EQ(h, wantState) << k << " " << s << " draw " << draw;
            const float drawn = u(h);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(drawn), wantBits) << k << " " << s << " draw " << draw;
            EXPECT_GE(drawn, 0.0f);
            EXPECT_LE(drawn, 1.0f);
        }
    }
}

TEST(ParticleHash, DrawsStayWithinZeroAndOneAtTheEndsOfTheModulus)
{
    // h mod (2^32 + 1) runs from 0 to 2^32, which rounds to 2^32 in float;
    // the factor lies just below 2^-32, so the top stays within 1.
    for (const std::uint64_t h : {0ull, 4294967296ull, 4294967297ull, 4294967295ull, 4294967297ull * 1000 - 1, ~0ull}) {
        const float drawn = u(h);
        EXPECT_GE(drawn, 0.0f) << h;
        EXPECT_LE(drawn, 1.0f) << h;
    }
    EXPECT_EQ(u(4294967297ull), 0.0f);
    EXPECT_GT(u(4294967296ull), 0.9999f);
}

TEST(ParticleHash, ObjectSeedShiftsTheLayerAsA32BitInt)
{
    using Effect::ParticleOutput;
    EXPECT_EQ(ParticleOutput::objectSeedOf(3, 120), (3 << 16) ^ 120);
    EXPECT_EQ(ParticleOutput::objectSeedOf(0, 0), 0);
    // Layer 0x8000 shifted into the sign bit.
    EXPECT_EQ(ParticleOutput::objectSeedOf(0x8000, 1), static_cast<std::int32_t>(0x80000001u));
    EXPECT_EQ(ParticleOutput::objectSeedOf(2, -5), (2 << 16) ^ -5);
}

// Written from the generator's own definition: seeding from one signed
// 64-bit value s, then draws.
constexpr const char* kPlainOracle = R"(
import sys
import numpy as np
M = (1 << 64) - 1
K1, K2, K3, K4 = 0x137BD137BD137BD1, 0x37BD137BD137BD13, 0x7BD137BD137BD137, 0xBD137BD137BD137B
def seeded(s):
    s &= M
    a = (s * 135829) & M
    u = ((((a << 17) & M) ^ a ^ K1) + s) & M
    u = (u >> 19) ^ u ^ K2
    u = ((((u << 41) & M) ^ u ^ K3) + s) & M
    return (u >> 47) ^ u ^ K4
def draw(u):
    u = (u * 97555 - (u // 135829) * 135829) & M
    u = ((u << 17) & M) ^ u ^ K1
    u = (u >> 19) ^ u ^ K2
    u = ((u << 41) & M) ^ u ^ K3
    return (u >> 47) ^ u ^ K4
for line in sys.stdin:
    u = seeded(int(line))
    out = [str(u)]
    for _ in range(8):
        u = draw(u)
        out.append('%d %d' % (u, int((np.float32(u % 4294967297) * np.float32(2.0 ** -32)).view(np.uint32))))
    print(' '.join(out))
)";

TEST(SeededHash, PlainSeedingMatchesATranscriptionAndTheKnownDraws)
{
    const std::vector<std::int64_t> seeds = {0, 1, -1, 100, 7, INT64_MIN, INT64_MAX, 1LL << 40, -123456789012345LL};
    std::string input;
    for (const std::int64_t s : seeds)
        input += std::to_string(s) + "\n";
    std::istringstream expected(TestSupport::runPython(kPlainOracle, input));
    for (const std::int64_t s : seeds) {
        std::uint64_t want = 0;
        expected >> want;
        std::uint64_t h = seed(0, s);
        ASSERT_EQ(h, want) << s;
        for (int draw = 0; draw < 8; ++draw) {
            std::uint64_t wantState = 0;
            std::uint32_t wantBits = 0;
            expected >> wantState >> wantBits;
            h = next(h);
            ASSERT_EQ(h, wantState) << s << " draw " << draw;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(u(h)), wantBits) << s << " draw " << draw;
        }
    }

    // The published values: seed 0 is an ordinary seed with a non-zero state.
    EXPECT_EQ(seed(0, 0), 0xE6664C4F32C445C6ull);
    const auto draws = [](std::int64_t s, int count) {
        std::vector<float> values;
        std::uint64_t h = seed(0, s);
        for (int i = 0; i < count; ++i) {
            h = next(h);
            values.push_back(u(h));
        }
        return values;
    };
    EXPECT_THAT(draws(0, 3), testing::Pointwise(testing::FloatNear(5e-8f), {0.14401070f, 0.56764675f, 0.61328276f}));
    EXPECT_THAT(draws(1, 2), testing::Pointwise(testing::FloatNear(5e-8f), {0.36670999f, 0.81009554f}));
    EXPECT_THAT(draws(-1, 1), testing::Pointwise(testing::FloatNear(5e-8f), {0.13872584f}));
}

} // namespace
