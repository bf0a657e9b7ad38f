// The test signal's pink noise: the buffer the program plays, reproducible
// from its seed, falling 3 dB per octave over the audio band, and rendered at
// the level set without ever clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "audio/OutputSignal.h"
#include "audio/PinkNoise.h"
#include "audio/WasOut.h"
#include "tests/support/RingLevels.h"
#include "tests/support/Spectrum.h"

namespace sonvera {
namespace {

constexpr double kRate = 48000;
constexpr size_t kSegment = 8192;  // 5.9 Hz per bin: the 31.5 Hz octave still has 4 bins

// Power spectrum averaged over half-overlapping Hann-windowed segments.
std::vector<double> powerSpectrum(const std::vector<double>& x) {
    std::vector<double> hann(kSegment), sum(kSegment / 2 + 1, 0.0);
    for (size_t n = 0; n < kSegment; ++n)
        hann[n] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / kSegment);
    int segments = 0;
    std::vector<std::complex<double>> a(kSegment);
    for (size_t start = 0; start + kSegment <= x.size(); start += kSegment / 2) {
        for (size_t n = 0; n < kSegment; ++n)
            a[n] = hann[n] * x[start + n];
        test::FFT(a);
        for (size_t k = 0; k < sum.size(); ++k)
            sum[k] += std::norm(a[k]);
        ++segments;
    }
    for (double& s : sum)
        s /= segments;
    return sum;
}

// The bins of the octave band around `centre` Hz.
struct Band {
    size_t lo, hi;
};
Band octave(double centre) {
    const double binHz = kRate / kSegment;
    return {static_cast<size_t>(std::ceil(centre / std::numbers::sqrt2 / binHz)),
            static_cast<size_t>(std::floor(centre * std::numbers::sqrt2 / binHz))};
}

// Mean power density (per bin) of a band in dB: measured from the spectrum,
// or of an ideal 1/f density over the same bins (which is not quite the
// density at the band's centre where a band holds only a few bins).
double measuredDb(const std::vector<double>& spectrum, Band b) {
    double sum = 0;
    for (size_t k = b.lo; k <= b.hi; ++k)
        sum += spectrum[k];
    return 10 * std::log10(sum / static_cast<double>(b.hi - b.lo + 1));
}
double idealDb(Band b) {
    double sum = 0;
    for (size_t k = b.lo; k <= b.hi; ++k)
        sum += 1.0 / static_cast<double>(k);
    return 10 * std::log10(sum / static_cast<double>(b.hi - b.lo + 1));
}

TEST(PinkNoise, TheBufferIsReproducibleFromItsSeed) {
    const std::vector<double> played = MakePinkNoiseBuffer(48000);
    ASSERT_EQ(played.size(), 480000u);  // 10 s
    EXPECT_EQ(played, MakePinkNoiseBuffer(48000));
    EXPECT_EQ(played, MakePinkNoise(480000, 1));
    const std::vector<double> other = MakePinkNoise(480000, 2);
    EXPECT_NE(other, played);
    // A seed of 0 would stall the generator at zero: it is taken as 1.
    EXPECT_EQ(MakePinkNoise(1000, 0), MakePinkNoise(1000, 1));
    EXPECT_GT(test::Rms(MakePinkNoise(1000, 0)), 0.0);
}

// The density falls 3 dB per octave (as 1/f) from 31.5 Hz to 16 kHz: the
// octave bands of a pink noise carry equal energy. Over the 10 s that are
// played, each octave band from 62.5 Hz up lies within 0.3 dB of the ideal
// 1/f density through the 1 kHz band (the shaping filters' own ripple is
// about 0.3 dB), which bounds the slope to -3 dB per octave within 0.1 dB.
// The 31.5 Hz band, near the slowest filter's corner (23 Hz) and only four
// bins wide, is allowed 0.75 dB.
TEST(PinkNoise, DensityFallsThreeDecibelsPerOctave) {
    const std::vector<double> spectrum = powerSpectrum(MakePinkNoiseBuffer(48000));
    const Band ref = octave(1000);
    const double offset = measuredDb(spectrum, ref) - idealDb(ref);
    for (double f = 31.25; f <= 16000; f *= 2) {
        const Band b = octave(f);
        EXPECT_NEAR(measuredDb(spectrum, b) - offset, idealDb(b), f < 40 ? 0.75 : 0.3)
            << "octave at " << f << " Hz";
    }
    // Not flat (white) and not falling twice as fast (red): the ideal line
    // itself falls 27 dB over the nine octaves from 31.25 Hz to 16 kHz.
    EXPECT_NEAR(idealDb(octave(31.25)) - idealDb(octave(16000)), 27.1, 0.5);
}

// Rendered as 16-bit codes: at 0 dB the peak reaches full scale exactly and
// nothing wraps or clips; at -20 dB the rendered RMS is a tenth of the
// buffer's. The buffer's own RMS (its crest factor) is that of a noise:
// between -16 and -9 dB below its peak.
TEST(PinkNoise, RendersAtTheLevelSetWithoutClipping) {
    const std::vector<double> buffer = MakePinkNoiseBuffer(48000);
    const double bufferRms = test::Rms(buffer);
    EXPECT_GT(20 * std::log10(bufferRms), -16.0);
    EXPECT_LT(20 * std::log10(bufferRms), -9.0);

    for (const double level : {0.0, -20.0}) {
        SCOPED_TRACE(level);
        OutputSignal signal(buffer);
        signal.SetEnabled(true);
        signal.SetLevel(level);
        const int frames = static_cast<int>(buffer.size());
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        writeRenderFrames(out.data(), frames, 16, signal.gain(), signal);
        EXPECT_EQ(signal.readPos(), 0);  // one whole loop
        int peak = 0;
        double sum = 0;
        for (size_t i = 0; i < out.size(); i += 2) {
            ASSERT_EQ(out[i], out[i + 1]) << "frame " << i / 2;  // both channels alike
            // A wrapped code would turn a large positive sample negative.
            ASSERT_FALSE(buffer[i / 2] > 0.01 && out[i] < 0) << "frame " << i / 2;
            peak = std::max(peak, std::abs(static_cast<int>(out[i])));
            sum += static_cast<double>(out[i]) * out[i];
        }
        const double gain = std::pow(10.0, level / 20);
        EXPECT_EQ(peak, static_cast<int>(std::lround(gain * 32767)));
        const double renderedRms = std::sqrt(sum / frames) / 32767;
        EXPECT_NEAR(20 * std::log10(renderedRms / bufferRms), level, 0.01);
    }
}

}  // namespace
}  // namespace sonvera
