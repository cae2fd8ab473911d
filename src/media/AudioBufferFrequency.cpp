// The spectrum analyses of AudioBuffer: one 2048-point Fourier transform
// shared by the level spectrum and the raw magnitudes.

#include "media/AudioBuffer.h"

#include "media/RawAudioBuffer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace Media {

namespace {

constexpr std::uint32_t windowSize = AudioBuffer::fourierSize; // 2^11
constexpr std::uint32_t binCount = windowSize / 2;
constexpr std::uint32_t logBandCount = 512;
constexpr std::uint32_t maxBandCount = 1024;
// 2π / 2048 in single precision, as the twiddle angles use it.
constexpr float angleStep = 0.0030679617f;

std::uint32_t reverseBits(std::uint32_t value, int bits)
{
    std::uint32_t reversed = 0;
    for (int bit = 0; bit < bits; ++bit)
        reversed = reversed << 1 | (value >> bit & 1);
    return reversed;
}

// X[k] = Σ x[n] e^(+2πi·k·n/2048), unnormalised, natural order. The input is
// taken in bit-reversed order; each of the 11 stages pairs (x[j], x[j + h])
// into (x[j] + x[j + h], (x[j] - x[j + h]) × w), with one twiddle per group
// whose angle index is the group number bit-reversed over 10 bits.
class Fourier {
public:
    Fourier()
    {
        for (std::uint32_t i = 0; i < windowSize; ++i)
            order_[i] = reverseBits(i, 11);
    }

    // Fills the window from offset on, cyclically over the source of
    // sampleCount samples, and transforms it.
    void transform(const float* source, std::uint32_t sampleCount, std::uint32_t offset)
    {
        for (std::uint32_t i = 0; i < windowSize; ++i) {
            const std::uint32_t n = order_[i];
            real_[i] = source[(static_cast<std::uint64_t>(offset) + n) % sampleCount];
            imag_[i] = 0.0f;
        }
        for (std::uint32_t half = 1; half <= binCount; half *= 2) {
            const std::uint32_t groups = binCount / half;
            for (std::uint32_t group = 0; group < groups; ++group) {
                const float angle = static_cast<float>(reverseBits(group, 10)) * angleStep;
                const float wr = std::cos(angle);
                const float wi = std::sin(angle);
                const std::uint32_t first = 2 * half * group;
                for (std::uint32_t j = first; j < first + half; ++j) {
                    const float ar = real_[j], ai = imag_[j];
                    const float br = real_[j + half], bi = imag_[j + half];
                    real_[j] = ar + br;
                    imag_[j] = ai + bi;
                    const float dr = ar - br, di = ai - bi;
                    real_[j + half] = dr * wr - di * wi;
                    imag_[j + half] = dr * wi + di * wr;
                }
            }
        }
    }

    float power(std::uint32_t bin) const { return real_[bin] * real_[bin] + imag_[bin] * imag_[bin]; }

private:
    std::array<std::uint32_t, windowSize> order_;
    std::array<float, windowSize> real_;
    std::array<float, windowSize> imag_;
};

// Edges of the 512 logarithmic bands in bin positions: e(i) = (i/512)^9 × 256
// + 2 × 384^(i/512), the second term a running product, all in single
// precision. e(0) = 2, e(512) ≈ 1024.
std::array<float, logBandCount + 1> bandEdges()
{
    std::array<float, logBandCount + 1> edges{};
    const float factor = std::pow(384.0f, 1.0f / static_cast<float>(logBandCount));
    float geometric = 2.0f;
    for (std::uint32_t i = 0; i <= logBandCount; ++i) {
        const float ratio = static_cast<float>(i) / static_cast<float>(logBandCount);
        const float ratio3 = ratio * ratio * ratio;
        edges[i] = ratio3 * ratio3 * ratio3 * 256.0f + geometric;
        geometric *= factor;
    }
    return edges;
}

// The energy of P, constant over each bin [k, k + 1), between two bin
// positions. A band narrower than one bin interpolates at its lower edge;
// a wider one integrates exactly. Bins past the last count as 0.
float bandEnergy(const std::array<float, binCount>& power, float low, float high)
{
    auto at = [&](std::uint32_t bin) { return bin < binCount ? power[bin] : 0.0f; };
    const float width = high - low;
    const auto lowBin = static_cast<std::uint32_t>(low);
    if (width < 1.0f) {
        const float fraction = low - static_cast<float>(lowBin);
        return (fraction * at(lowBin + 1) + (1.0f - fraction) * at(lowBin)) * width;
    }
    const auto highBin = static_cast<std::uint32_t>(high);
    if (lowBin == highBin)
        return at(lowBin) * width;
    float energy = (static_cast<float>(lowBin + 1) - low) * at(lowBin);
    for (std::uint32_t bin = lowBin + 1; bin < highBin; ++bin)
        energy += at(bin);
    energy += (high - static_cast<float>(highBin)) * at(highBin);
    return energy;
}

// Weighted neighbour average over [0, size), each value divided by the
// weights present; weight(d) for offsets |d| ≤ reach.
template <typename Weight>
std::vector<float> smooth(const std::vector<float>& values, std::int32_t reach, Weight weight)
{
    const auto size = static_cast<std::int32_t>(values.size());
    std::vector<float> result(values.size());
    for (std::int32_t i = 0; i < size; ++i) {
        float sum = 0.0f;
        float weights = 0.0f;
        for (std::int32_t d = -reach; d <= reach; ++d) {
            if (i + d < 0 || i + d >= size)
                continue;
            const float w = weight(d);
            sum += w * values[static_cast<std::size_t>(i + d)];
            weights += w;
        }
        result[static_cast<std::size_t>(i)] = sum / weights;
    }
    return result;
}

} // namespace

std::vector<float> AudioBuffer::getFourier() const
{
    std::vector<float> out(binCount, 0.0f);
    if (samples == 0)
        return out;

    RawAudioBuffer mono;
    mono.blockSize = 4;
    mono.format = 3;
    mono.bitsPerSample = 32;
    mono.channels = 1;
    convertTo(mono);
    const auto* mixed = reinterpret_cast<const float*>(mono.bytes.getData());

    auto fourier = std::make_unique<Fourier>();
    for (std::uint32_t offset = 0; offset < samples; offset += windowSize) {
        fourier->transform(mixed, samples, offset);
        for (std::uint32_t k = 0; k < binCount; ++k)
            out[k] = std::min(std::sqrt(fourier->power(k)) * 48.0f, levelMax);
        if (offset > samples - windowSize)
            break; // the next offset would pass the sample count (or wrap)
    }
    return out;
}

std::vector<float> AudioBuffer::getSpectrum(std::int32_t bandCount) const
{
    const auto n = static_cast<std::uint32_t>(std::clamp<std::int32_t>(bandCount, 0, maxBandCount));

    // Peak level of each logarithmic band over all windows and channels.
    std::vector<float> peak(logBandCount, 0.0f);
    if (samples > 0) {
        const auto edges = bandEdges();
        auto fourier = std::make_unique<Fourier>();
        std::array<float, binCount> raw{};
        std::array<float, binCount> power{};
        for (std::uint32_t offset = 0; offset < samples; offset += windowSize) {
            for (std::uint32_t channel = 0; channel < 2; ++channel) {
                fourier->transform(getChannelData(channel), samples, offset);
                for (std::uint32_t k = 0; k < binCount; ++k)
                    raw[k] = fourier->power(k);
                // Fill single-bin dips, comparing the values from before.
                power = raw;
                for (std::uint32_t k = 1; k <= 510; ++k)
                    power[k] = std::max(raw[k], std::min(raw[k - 1], raw[k + 1]));
                for (std::uint32_t band = 0; band < logBandCount; ++band) {
                    const float energy = bandEnergy(power, edges[band], edges[band + 1]);
                    const float level = std::clamp(std::sqrt(energy) * 48.0f - 64.0f, 0.0f, levelMax);
                    peak[band] = std::max(peak[band], level);
                }
            }
            if (offset > samples - windowSize)
                break; // the next offset would pass the sample count (or wrap)
        }
    }

    // Neighbours weighted 256, 512, 256.
    const std::vector<float> smoothed = smooth(peak, 1, [](std::int32_t d) { return d == 0 ? 512.0f : 256.0f; });

    std::vector<float> resampled(n, 0.0f);
    if (n <= logBandCount) {
        // Each band goes to its nearest slot, keeping the largest; a slot
        // equal to n lies outside and is dropped.
        for (std::uint32_t band = 0; band < logBandCount; ++band) {
            const std::uint32_t slot = (band * n + 256) / logBandCount;
            if (slot < n)
                resampled[slot] = std::max(resampled[slot], smoothed[band]);
        }
    } else {
        // Linear between neighbouring bands; above band 511 the level is 0.
        for (std::uint32_t j = 0; j < n; ++j) {
            const float x = static_cast<float>(j) * static_cast<float>(logBandCount) / static_cast<float>(n);
            const auto f = static_cast<std::uint32_t>(x);
            const float w = static_cast<float>(f) + 1.0f - x;
            const float next = f + 1 < logBandCount ? smoothed[f + 1] : 0.0f;
            resampled[j] = w * smoothed[f] + (1.0f - w) * next;
        }
    }

    if (n >= 128) {
        const auto reach = static_cast<std::int32_t>(2 * n / 256);
        return smooth(resampled, reach,
                      [reach](std::int32_t d) { return static_cast<float>((reach + 1 - std::abs(d)) * 256); });
    }
    if (n >= 16) {
        const auto neighbour = static_cast<float>(2 * n);
        return smooth(resampled, 1, [neighbour](std::int32_t d) { return d == 0 ? 512.0f : neighbour; });
    }
    return resampled;
}

} // namespace Media
