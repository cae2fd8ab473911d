// The spectrum analyses: raw Fourier magnitudes and the banded level
// spectrum, against an independent numpy transcription (numpy's own FFT,
// band energies from a cumulative integral, smoothing by convolution).

#include "AudioBufferFixture.h"
#include "media/AudioBuffer.h"

#include "support/PythonOracle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace AudioBufferSpectrumTesting {

using testing::Each;
using testing::Eq;

constexpr double pi = 3.14159265358979323846;

using TestSupport::makeAudioBuffer;

// The bin argument counts periods per 2048 samples, the length of one analysis window. A whole
// number closes its periods exactly at the window's end, so the tone's energy stays in one bin; a
// fraction would leak into the neighbours.
std::vector<float> sine(std::size_t count, double bin, double amplitude)
{
    std::vector<float> values(count);
    for (std::size_t n = 0; n < count; ++n)
        values[n] = static_cast<float>(amplitude * std::sin(2 * pi * bin * static_cast<double>(n) / 2048.0));
    return values;
}

// Tones at several bins, low and high, plus a little noise.
std::vector<float> mixture(std::size_t count, std::uint32_t seed, double scale)
{
    // The fixed seed repeats the same noise in every run. Both sides of a comparison are built
    // from the returned samples, so the exact noise values don't matter.
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.002f);
    std::vector<float> values(count);
    for (std::size_t n = 0; n < count; ++n) {
        // Time runs in windows, which makes the factors below bin positions: 3.3 and 40.5 fall
        // between bins and spread out, while 700 sits on one.
        const double t = static_cast<double>(n) / 2048.0;
        // The scale applies to the tones and not to the noise. At 0.004 the strongest tone is 0.3
        // * 0.004 = 0.0012, below the noise deviation of 0.002.
        values[n] = static_cast<float>(scale * (0.3 * std::sin(2 * pi * 3.3 * t) + 0.05 * std::sin(2 * pi * 40.5 * t) +
                                                0.02 * std::sin(2 * pi * 700 * t + 1.0)) +
                                       noise(random));
    }
    return values;
}

// A sine of amplitude 1 on a whole bin has a magnitude of 2048 / 2 = 1024. Times 48 that is 49152,
// already above the cap of 32767 before a second channel is added, so both layouts must give
// exactly the cap.
TEST(AudioBufferSpectrum, FullScaleSineSaturatesItsBinOnly)
{
    const auto tone = sine(2048, 100, 1.0);
    for (const auto& buffer : {makeAudioBuffer({tone, tone}), makeAudioBuffer({tone})}) {
        const auto fourier = buffer.getFourier();
        ASSERT_EQ(fourier.size(), 1024u);
        EXPECT_EQ(fourier[100], 32767.0f);
        for (std::size_t k = 0; k < fourier.size(); ++k) {
            // The other bins hold just the rounding error of the float samples, which the factor
            // 48 enlarges; hence a small limit and not zero.
            if (k != 100) {
                EXPECT_LT(fourier[k], 2.0f) << "bin " << k;
            }
        }
    }
}

TEST(AudioBufferSpectrum, EmptyBufferAndSilenceGiveZeros)
{
    // Nothing was allocated here, yet the result must still have its full 1024 entries.
    const Media::AudioBuffer empty;
    EXPECT_EQ(empty.getFourier(), std::vector<float>(1024, 0.0f));
    // 3000 samples are more than one window and less than two, so the silent case also runs
    // through a window that wraps.
    const auto silence = makeAudioBuffer({std::vector<float>(3000, 0.0f), std::vector<float>(3000, 0.0f)});
    EXPECT_THAT(silence.getFourier(), Each(Eq(0.0f)));

    struct Case {
        std::int32_t bands;
        std::size_t size;
    };
    // The size follows the requested band count up to 1024, so 2000 gives 1024 zeros. Zero and
    // negative counts give an empty result.
    for (const Case& test :
         {Case{1, 1}, Case{15, 15}, Case{100, 100}, Case{512, 512}, Case{2000, 1024}, Case{0, 0}, Case{-3, 0}}) {
        SCOPED_TRACE(test.bands);
        const auto fromEmpty = empty.getSpectrum(test.bands);
        EXPECT_EQ(fromEmpty, std::vector<float>(test.size, 0.0f));
        const auto fromSilence = silence.getSpectrum(test.bands);
        EXPECT_EQ(fromSilence, std::vector<float>(test.size, 0.0f));
    }
}

TEST(AudioBufferSpectrum, ShortBufferRepeatsCyclically)
{
    // 1000 samples are analysed as themselves followed by their first 1048.
    const auto part = mixture(1000, 3, 1.0);
    std::vector<float> repeated(2048);
    // The modulo makes 2048 = 2 * 1000 + 48 samples: two full passes and the first 48 of a third.
    for (std::size_t n = 0; n < repeated.size(); ++n)
        repeated[n] = part[n % part.size()];
    const auto shortBuffer = makeAudioBuffer({part, part});
    const auto fullBuffer = makeAudioBuffer({repeated, repeated});
    // Both buffers present the same 2048 values to the analysis, so the results must be equal
    // without a tolerance.
    EXPECT_EQ(shortBuffer.getFourier(), fullBuffer.getFourier());
    EXPECT_EQ(shortBuffer.getSpectrum(300), fullBuffer.getSpectrum(300));
}

TEST(AudioBufferSpectrum, FourierDescribesTheLastWindowAsNumpyDoes)
{
    // 5000 samples: windows at 0, 2048 and 4096; the last wraps round to the
    // start.
    const auto left = mixture(5000, 1, 0.01);
    // These low scales keep the magnitudes away from the 32767 cap, where differences would
    // vanish. The strongest tone sums to 0.3 * 0.014 = 0.0042 over both channels, at most about
    // 0.0042 * 1024 * 48 = 206.
    const auto right = mixture(5000, 2, 0.004);
    const auto actual = makeAudioBuffer({left, right}).getFourier();

    // The window start is (5000 - 1) // 2048 * 2048 = 4096, which leaves 904 samples and takes
    // 1144 from the start. Subtracting 1 matters for whole multiples: 4096 samples must give the
    // window at 2048, not an empty one at 4096.
    const std::string script = R"(
import sys, numpy as np
lines = sys.stdin.read().split('\n')
l = np.array(lines[0].split(), dtype=np.float32)
r = np.array(lines[1].split(), dtype=np.float32)
mono = (l + r).astype(np.float64)
N = len(mono)
o = (N - 1) // 2048 * 2048
x = mono[(o + np.arange(2048)) % N]
m = np.minimum(np.abs(np.fft.fft(x))[:1024] * 48, 32767)
print(' '.join(repr(float(v)) for v in m))
)";
    const auto expected = TestSupport::parseFloats(
        TestSupport::runPython(script, TestSupport::floatText(left) + "\n" + TestSupport::floatText(right)));
    ASSERT_EQ(expected.size(), actual.size());
    // The tolerance has a fixed part for bins near zero and a relative one for strong bins: at 200
    // it allows 0.01 + 0.02 = 0.03.
    for (std::size_t k = 0; k < actual.size(); ++k)
        EXPECT_NEAR(actual[k], expected[k], 0.01f + 1e-4f * expected[k]) << "bin " << k;
}

// The level spectrum written out from its description in numpy.
const char* spectrumOracle = R"(
import sys, numpy as np
lines = sys.stdin.read().split('\n')
counts = [int(v) for v in lines[0].split()]
chans = [np.array(lines[1].split(), dtype=np.float32).astype(np.float64),
         np.array(lines[2].split(), dtype=np.float32).astype(np.float64)]
N = len(chans[0])

# band edges in single precision, the geometric term a running product
edges = np.zeros(513, dtype=np.float32)
g = np.float32(2); f = np.float32(384) ** (np.float32(1) / np.float32(512))
for i in range(513):
    ratio = np.float32(i) / np.float32(512)
    edges[i] = np.float32(ratio ** 9 * np.float32(256)) + g
    g = np.float32(g * f)
edges = edges.astype(np.float64)

def integral(P, x):
    # integral of the step function P over [0, x)
    k = int(np.floor(x))
    whole = P[:min(k, 1024)].sum()
    return whole + ((x - k) * P[k] if k < 1024 else 0.0)

L = np.zeros(512)
for o in range(0, N, 2048):
    for c in (0, 1):
        x = chans[c][(o + np.arange(2048)) % N]
        X = np.fft.fft(x)[:1024]
        P0 = X.real ** 2 + X.imag ** 2
        P = P0.copy()
        P[1:511] = np.maximum(P0[1:511], np.minimum(P0[0:510], P0[2:512]))
        for i in range(512):
            lo, hi = edges[i], edges[i + 1]
            if hi - lo < 1:
                k = int(lo); fr = lo - k
                E = (fr * P[k + 1] + (1 - fr) * P[k]) * (hi - lo)
            else:
                E = integral(P, hi) - integral(P, lo)
            v = min(max(np.sqrt(E) * 48 - 64, 0.0), 32767.0)
            L[i] = max(L[i], v)

def smooth(values, kernel):
    num = np.convolve(values, kernel, mode='same')
    den = np.convolve(np.ones(len(values)), kernel, mode='same')
    return num / den

M = smooth(L, np.array([256.0, 512.0, 256.0]))
out = []
for n in counts:
    if n <= 512:
        R = np.zeros(n)
        for i in range(512):
            s = (i * n + 256) // 512
            if s < n:
                R[s] = max(R[s], M[i])
    else:
        Mx = np.append(M, 0.0)
        R = np.zeros(n)
        for j in range(n):
            x = j * 512 / n; fl = int(x); w = fl + 1 - x
            R[j] = w * Mx[fl] + (1 - w) * Mx[fl + 1]
    if n >= 128:
        r = 2 * n // 256
        R = smooth(R, np.array([(r + 1 - abs(d)) * 256.0 for d in range(-r, r + 1)]))
    elif n >= 16:
        R = smooth(R, np.array([2.0 * n, 512.0, 2.0 * n]))
    out.extend(R)
print(' '.join(repr(float(v)) for v in out))
)";

// The oracle first finds 512 levels, the largest over windows and channels, and then resamples
// them. With 7 bands, level i goes to slot (i * 7 + 256) // 512, so level 36 lands in slot 0 and
// level 37 in slot 1. Levels from 476 on would land in slot 7 and are dropped.
TEST(AudioBufferSpectrum, LevelSpectrumMatchesNumpyForEveryResamplingRule)
{
    // Band counts on both sides of each rule: no smoothing below 16, the
    // three-tap smoothing below 128, triangular smoothing above; slots below
    // 512 bands, linear interpolation above.
    const std::vector<std::int32_t> counts = {1, 7, 16, 60, 127, 128, 256, 300, 512, 513, 700, 1024};
    const auto left = mixture(6000, 4, 1.0);
    // The channels differ in loudness and noise, so an analysis of one channel alone, or of their
    // average, would not match the larger level per band. 6000 samples make three windows, the
    // last taking 144 samples from the start.
    const auto right = mixture(6000, 5, 0.3);
    const auto buffer = makeAudioBuffer({left, right});

    // The oracle reads by line: the counts, then the left and the right samples. One Python run
    // serves all counts.
    std::string input;
    for (std::int32_t count : counts)
        input += std::to_string(count) + " ";
    input += "\n" + TestSupport::floatText(left) + "\n" + TestSupport::floatText(right);
    const auto expected = TestSupport::parseFloats(TestSupport::runPython(spectrumOracle, input));

    // The oracle prints the spectra one after another without separators; this is where the
    // current count's values start.
    std::size_t at = 0;
    for (std::int32_t count : counts) {
        SCOPED_TRACE(count);
        const auto actual = buffer.getSpectrum(count);
        ASSERT_EQ(actual.size(), static_cast<std::size_t>(count));
        // Stops before the loop below could index past the oracle's output.
        ASSERT_LE(at + actual.size(), expected.size());
        // Levels are floored at 0, so two all-zero spectra would agree. The largest band rules
        // that out.
        float largest = 0.0f;
        for (std::size_t j = 0; j < actual.size(); ++j) {
            EXPECT_NEAR(actual[j], expected[at + j], 0.05f + 1e-3f * expected[at + j]) << "band " << j;
            largest = std::max(largest, actual[j]);
        }
        EXPECT_GT(largest, 100.0f); // the tones are really there
        at += actual.size();
    }
    // The oracle must not have printed more than was compared: the counts add up to 3644 values.
    EXPECT_EQ(at, expected.size());
}

TEST(AudioBufferSpectrum, OneChannelIsAnalysedTwiceLikeTwoEqualChannels)
{
    // 4096 samples are exactly two windows, so nothing wraps. The level spectrum takes the larger
    // of the two channels, and a repeated channel therefore changes nothing.
    const auto tone = mixture(4096, 6, 0.5);
    EXPECT_EQ(makeAudioBuffer({tone}).getSpectrum(200), makeAudioBuffer({tone, tone}).getSpectrum(200));
}

} // namespace AudioBufferSpectrumTesting
