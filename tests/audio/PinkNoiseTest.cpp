// The test signal's pink noise: deterministic, at full scale, and falling
// 3 dB per octave across the band the correction measurements weigh.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "audio/PinkNoise.h"

namespace sonvera {
namespace {

// Mean power density of x in the octave around `centre` (Hz at 48 kHz),
// averaged over segments of 4096 samples (DFT bins of the octave).
double octaveDensity(const std::vector<double>& x, double centre) {
    constexpr int kN = 4096;
    constexpr double kRate = 48000;
    const int lo = static_cast<int>(std::ceil(centre / std::numbers::sqrt2 * kN / kRate));
    const int hi = static_cast<int>(std::floor(centre * std::numbers::sqrt2 * kN / kRate));
    // Hann window against leakage from the strong low bins.
    std::vector<double> hann(kN);
    for (int n = 0; n < kN; ++n)
        hann[n] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / kN);
    double sum = 0;
    int count = 0;
    for (size_t start = 0; start + kN <= x.size(); start += kN) {
        for (int k = lo; k <= hi; ++k) {
            // The bin's phasor turned sample by sample (no trigonometry per sample).
            const double w = 2 * std::numbers::pi * k / kN;
            const double c = std::cos(w), s = -std::sin(w);
            double pr = 1, pi = 0, re = 0, im = 0;
            for (int n = 0; n < kN; ++n) {
                const double v = hann[n] * x[start + n];
                re += v * pr;
                im += v * pi;
                const double t = pr * c - pi * s;
                pi = pr * s + pi * c;
                pr = t;
            }
            sum += re * re + im * im;
            ++count;
        }
    }
    return sum / count;
}

TEST(PinkNoise, FallsThreeDecibelsPerOctaveAtFullScale) {
    const std::vector<double> x = MakePinkNoise(4096 * 24, 7);
    double peak = 0;
    for (double v : x)
        peak = std::max(peak, std::abs(v));
    EXPECT_DOUBLE_EQ(peak, 1.0);
    EXPECT_EQ(MakePinkNoise(1000, 7), std::vector<double>(x.begin(), x.begin() + 1000));
    EXPECT_NE(MakePinkNoise(1000, 8), std::vector<double>(x.begin(), x.begin() + 1000));

    // Octave by octave from 125 Hz to 8 kHz: each step -3 dB (within 1 dB,
    // the random spread of 24 segments), and -18 dB over the six octaves
    // (within 1.5 dB).
    std::vector<double> levels;
    for (double f = 125; f <= 8000; f *= 2)
        levels.push_back(10 * std::log10(octaveDensity(x, f)));
    for (size_t i = 1; i < levels.size(); ++i)
        EXPECT_NEAR(levels[i] - levels[i - 1], -3.0, 1.0) << "octave " << i;
    EXPECT_NEAR(levels.back() - levels.front(), -18.0, 1.5);
}

}  // namespace
}  // namespace sonvera
