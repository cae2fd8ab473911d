// The two noise textures: their values against an independent Python
// transcription of the generator, their ranges, and the uploaded texels.
#include "resource/DrawingResource.h"
#include "resource/ResourceService.h"

#include "support/GpuServices.h"
#include "support/PythonOracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The generator and both textures in numpy, written from the description of
// the values (float32 throughout, the smoothing summed row by row).
const char* const kOracle = R"PY(
import sys
import numpy as np
M = (1 << 64) - 1
def advance(state):
    s = (state * 97555 - (state // 135829) * 135829) & M
    s = ((s << 17) & M) ^ s ^ 0x137bd137bd137bd1
    s = (s >> 19) ^ s ^ 0x37bd137bd137bd13
    s = ((s << 41) & M) ^ s ^ 0x7bd137bd137bd137
    s = (s >> 47) ^ s ^ 0xbd137bd137bd137b
    return s
seed = 0xe6664c4f32c445c6
n = 65536
perm = (np.arange(n, dtype=np.float32) / np.float32(65535)).astype(np.float32)
state = seed
for k in range(n):
    for _ in range(4):
        state = advance(state)
        j = state & 0xffff
        perm[k], perm[j] = perm[j], perm[k]
state = seed
b = np.empty(n, dtype=np.float32)
for k in range(n):
    state = advance(state)
    b[k] = np.float32(state % 4294967297) * np.float32(2.0 ** -32)
grid = b.reshape(256, 256)
weights = [[1, 2, 1], [2, 4, 2], [1, 2, 1]]
a = np.zeros((256, 256), dtype=np.float32)
for dy in (-1, 0, 1):
    for dx in (-1, 0, 1):
        shifted = np.roll(np.roll(grid, -dy, axis=0), -dx, axis=1)
        a = (a + np.float32(weights[dy + 1][dx + 1]) * shifted).astype(np.float32)
lo = a.min()
hi = a.max()
noise = ((a - lo) / (hi - lo) - np.float32(0.5)).astype(np.float32).reshape(-1)
sys.stdout.buffer.write(perm.astype('<f4').tobytes())
sys.stdout.buffer.write(noise.astype('<f4').tobytes())
)PY";

// The script writes the permutation's 65536 floats and then the noise's 65536. Both arguments
// count floats, not bytes, so from = 65536 starts at the noise, which is byte 262144 of the
// output.
std::vector<float> oracleFloats(std::size_t from, std::size_t count)
{
    // A static local, so Python runs once and the later calls slice the same output.
    static const std::string output = TestSupport::runPython(kOracle, "");
    std::vector<float> values(count);
    EXPECT_GE(output.size(), (from + count) * sizeof(float));
    // The script writes little-endian float32, so on a little-endian host the bytes can be copied
    // without parsing and no digit is lost.
    std::memcpy(values.data(), output.data() + from * sizeof(float), count * sizeof(float));
    return values;
}

// Equal bit for bit, with the first difference named.
void expectSameFloats(const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    // Comparing bytes rather than values tells 0.0 from -0.0. The loop stops at the first
    // difference, since one slip in the generator would shift nearly every later element and flood
    // the report.
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (std::memcmp(&actual[i], &expected[i], sizeof(float)) != 0) {
            ADD_FAILURE() << "element " << i << ": " << actual[i] << " != " << expected[i];
            return;
        }
}

// Sorting undoes the shuffle, so a step that was lost or doubled shows up as a wrong value at some
// k.
TEST(NoiseValuesTest, PermutationHoldsEveryStepOnceInTheTranscribedOrder)
{
    const std::vector<float> values = Resource::makePermutationValues();
    expectSameFloats(values, oracleFloats(0, 65536));
    std::vector<float> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    // Exact equality is fair here: each k up to 65535 is exact in a float, and the oracle makes
    // the same single float32 division.
    for (std::size_t k = 0; k < sorted.size(); ++k)
        ASSERT_EQ(sorted[k], static_cast<float>(k) / 65535.0f) << "k = " << k;
    EXPECT_NE(values[0], 0.0f); // shuffled
}

TEST(NoiseValuesTest, NoiseSpansExactlyMinusHalfToHalfAsTranscribed)
{
    const std::vector<float> values = Resource::makeNoiseValues();
    expectSameFloats(values, oracleFloats(65536, 65536));
    // The smallest sum maps to 0 / (hi - lo) - 0.5 and the largest to 1 - 0.5. Both are exact in
    // float32, so no tolerance is needed.
    EXPECT_EQ(*std::min_element(values.begin(), values.end()), -0.5f);
    EXPECT_EQ(*std::max_element(values.begin(), values.end()), 0.5f);
    // Two runs give the same texture.
    EXPECT_EQ(values, Resource::makeNoiseValues());
}

// The quotient s // 135829 is taken from the state, not from the product s * 97555. Python
// integers do not wrap, so the masks with 2^64 - 1 stand in for uint64 overflow.
TEST(NoiseValuesTest, GeneratorStepTakesTheQuotientOfTheStateItself)
{
    // Hand-checked first step from the seed, with Python's big integers.
    const std::string output = TestSupport::runPython(
        "M=(1<<64)-1\ns=0xe6664c4f32c445c6\nt=(s*97555-(s//135829)*135829)&M\n"
        "t=((t<<17)&M)^t^0x137bd137bd137bd1\nt=(t>>19)^t^0x37bd137bd137bd13\n"
        "t=((t<<41)&M)^t^0x7bd137bd137bd137\nt=(t>>47)^t^0xbd137bd137bd137b\nprint(t)\n",
        "");
    // The decimal text is compared, and print ends its line, hence the added newline.
    EXPECT_EQ(std::to_string(Resource::advanceNoiseState(Resource::kNoiseSeed)) + "\n", output);
}

using NoiseTextureTest = TestSupport::GpuTest;

TEST_F(NoiseTextureTest, TexturesAreMadeOnceAndHoldTheValues)
{
    auto& service = resources();
    const auto& permutation = service.permutationTexture.get();
    ASSERT_TRUE(permutation);
    EXPECT_EQ(permutation->getWidth(), 256u);
    EXPECT_EQ(permutation->getHeight(), 256u);
    EXPECT_EQ(permutation->getFormat(), Media::DxgiFormat::R32_FLOAT);
    // A second get() must give the same object, which shows that the texture is not made again.
    EXPECT_EQ(service.permutationTexture.get().get(), permutation.get());
    // R32_FLOAT has one channel, so the 256 × 256 texels read back as 65536 floats in generator
    // order.
    expectSameFloats(permutation->texture->readFloat(), Resource::makePermutationValues());
    expectSameFloats(service.noiseTexture.get()->texture->readFloat(), Resource::makeNoiseValues());
}

} // namespace
