/*
 * Pins the arithmetic that turns sample energy into decibel levels: the level factor, readings for
 * steady signals and for silence, the lengths of the eighth-second sub-blocks, and the fast power
 * against its exact counterpart. The tests share no state. Computed levels are compared within
 * tolerances, while zero results and block lengths must match exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "engine/EnergyPower.h"
#include "engine/Levels.h"

using namespace sonvera;

TEST(Levels, LevelFactorMakesDoubledEnergyExactlyThreeDb) {
    EXPECT_DOUBLE_EQ(LevelFactor, 3.0 / std::log10(2.0));
    EXPECT_NEAR(EquivalentLevel(2.0) - EquivalentLevel(1.0), 3.0, 1e-12);
}

TEST(Levels, SteadySignalReadsTheTextbookLevel) {
    // For a constant square the energy convention agrees with 10*log10(mean x^2) + K_A.
    for (double x : {1.0, 0.5, 0.01, 1e-4}) {
        for (double kA : {0.0, 94.0, 120.5}) {
            const double level = EquivalentLevel(EnergyValue(x, kA));
            EXPECT_NEAR(level, 10.0 * std::log10(x * x) + kA, 1e-9) << x << " " << kA;
        }
    }
    // Four samples of square 0.25 sum to 1.0; their mean of 0.25 has the root 0.5, so the expected
    // level is about -6.02 + 100 = 93.98 dB.
    EXPECT_NEAR(PeakLevel(4 * 0.25, 4, 100.0), 20 * std::log10(0.5) + 100.0, 1e-12);
}

TEST(Levels, SilenceAndEmptyWindowsReadZeroNotMinusInfinity) {
    EXPECT_EQ(EnergyValue(0.0, 100.0), 0.0);
    EXPECT_EQ(EnergyValue(-0.0, 100.0), 0.0);
    EXPECT_EQ(EquivalentLevel(0.0), 0.0);
    EXPECT_EQ(EquivalentLevel(-1.0), 0.0);
    EXPECT_EQ(PeakLevel(0.0, 10, 100.0), 0.0);
    EXPECT_EQ(PeakLevel(1.0, 0, 100.0), 0.0);
    EXPECT_EQ(LinearRms(0.0, 10), 0.0);
    EXPECT_EQ(EnergyOfLevel(0.0), 0.0);
    EXPECT_NEAR(EquivalentLevel(EnergyOfLevel(99.0)), 99.0, 1e-12);
}

TEST(Levels, SubBlockLengths) {
    EXPECT_EQ(firstSubBlockLength(48000), 6000);
    EXPECT_EQ(nextSubBlockLength(48000, 6000), 6000);
    // 44100 / 8 is 5512.5, so the lengths alternate between 5512 and 5513; four pairs of 11025 add
    // up to exactly 44100, and block boundaries don't drift against the second.
    int len = firstSubBlockLength(44100);
    std::vector<int> seq;
    for (int i = 0; i < 8; ++i) {
        seq.push_back(len);
        len = nextSubBlockLength(44100, len);
    }
    EXPECT_EQ(seq, (std::vector<int>{5512, 5513, 5512, 5513, 5512, 5513, 5512, 5513}));
    EXPECT_EQ(std::accumulate(seq.begin(), seq.end(), 0), 44100);
    EXPECT_EQ(subBlocksOfSeconds(1800), 14400);
    EXPECT_TRUE(isSupportedSampleRate(44100));
    EXPECT_FALSE(isSupportedSampleRate(96000));
}

TEST(Levels, FastEnergyPowerMatchesTheExactPower) {
    // Over the whole range of squares a sample can produce, including values
    // above full scale and near the subnormal boundary.
    double worst = 0;
    for (double sq = 1e-300; sq < 1e4; sq *= 1.0007) {
        const double exact = EnergyPower::exact(sq);
        worst = std::max(worst, std::fabs(EnergyPower::of(sq) / exact - 1.0));
    }
    EXPECT_LT(worst, 1e-8);
    // Zero and the subnormals lie below the start of the sweep, so they are checked here, for
    // equality instead of a relative error.
    for (double sq : {0.0, 1e-320, 4.9e-324, 1.0})
        EXPECT_EQ(EnergyPower::of(sq), EnergyPower::exact(sq)) << sq;
    EXPECT_TRUE(std::isinf(EnergyPower::of(INFINITY)));
    EXPECT_TRUE(std::isnan(EnergyPower::of(NAN)));
}
