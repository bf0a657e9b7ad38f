#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/dBFilter.h"
#include "tests/support/BitFingerprint.h"
#include "tests/support/Signals.h"
#include "tests/support/VectorForms.h"

using namespace sonvera;
using namespace sonvera::test;

namespace {

constexpr int kRate = 48000;

double db(double linear) {
    return 20 * std::log10(linear);
}

// Gain in dB of a filter for a steady sine: 3 s of signal, RMS over the last 2 s.
template <typename Run>
double measuredGainDb(double freq, Run run) {
    auto v = samples(tone(freq, 1.0, kRate), 3 * kRate);
    run(v.data(), static_cast<int32_t>(v.size()));
    double sum = 0;
    for (int i = kRate; i < 3 * kRate; ++i)
        sum += v[i] * v[i];
    return db(std::sqrt(sum / (2 * kRate)) * std::sqrt(2.0));
}

const double kThirdOctaves[] = {31.5, 40,   50,   63,   80,   100,   125,   160,  200,  250,
                                315,  400,  500,  630,  800,  1000,  1250,  1600, 2000, 2500,
                                3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000};

}  // namespace

TEST(TdBFilter, AnalogueReferenceResponses) {
    TdBFilter f;
    EXPECT_NEAR(f.getAValue(1000), 1.0000229, 1e-7);
    EXPECT_EQ(f.getAValue(0), 0.0);
    EXPECT_NEAR(f.getCValue(1000), 1.0148635, 1e-7);
    EXPECT_EQ(f.getCValue(0), 0.0);
    // Standard A and C weightings at a few points (IEC tables, rounded to 0.1 dB).
    EXPECT_NEAR(db(f.getAValue(100)), -19.1, 0.05);
    EXPECT_NEAR(db(f.getAValue(10000)), -2.5, 0.05);
    EXPECT_NEAR(db(f.getCValue(31.5)) - db(f.getCValue(1000)), -3.0, 0.05);
}

TEST(TdBFilter, OneKilohertzGainOfBothFilters) {
    // A full-scale 1 kHz sine comes out about 1.5 % (+0.13 dB) above 1.0.
    TdBFilter fa, fc;
    EXPECT_NEAR(measuredGainDb(1000, [&](double* p, int32_t n) { fa.DoAFilterDouble(p, n); }),
                0.128, 0.005);
    EXPECT_NEAR(measuredGainDb(1000, [&](double* p, int32_t n) { fc.DoCFilterDouble(p, n); }),
                0.130, 0.005);
}

TEST(TdBFilter, AFilterFollowsTheAnalogueAWeightingOverTheAudioBand) {
    for (double freq : kThirdOctaves) {
        if (freq < 63) continue;
        TdBFilter f;
        const double gain =
            measuredGainDb(freq, [&](double* p, int32_t n) { f.DoAFilterDouble(p, n); });
        EXPECT_NEAR(gain, db(f.getAValue(freq)), 0.15) << freq << " Hz";
    }
}

TEST(TdBFilter, CFilterFollowsTheAnalogueCWeightingOverTheAudioBand) {
    for (double freq : kThirdOctaves) {
        if (freq > 10000) continue;
        TdBFilter f;
        const double gain =
            measuredGainDb(freq, [&](double* p, int32_t n) { f.DoCFilterDouble(p, n); });
        EXPECT_NEAR(gain, db(f.getCValue(freq)), 0.3) << freq << " Hz";
    }
    TdBFilter low, high;
    EXPECT_NEAR(measuredGainDb(31.5, [&](double* p, int32_t n) { low.DoCFilterDouble(p, n); }),
                -2.6, 0.05);
    EXPECT_NEAR(measuredGainDb(8000, [&](double* p, int32_t n) { high.DoCFilterDouble(p, n); }),
                -2.8, 0.05);
}

TEST(TdBFilter, SplitCallsEqualOneCall) {
    const auto input = gaussianNoise(20000, 7);
    TdBFilter whole, split;
    auto a1 = input, c1 = input, a2 = input, c2 = input;
    whole.DoAFilterDouble(a1.data(), static_cast<int32_t>(a1.size()));
    whole.DoCFilterDouble(c1.data(), static_cast<int32_t>(c1.size()));
    const int cuts[] = {0, 1, 38, 4000, 4001, 20000};
    for (int i = 0; i + 1 < 6; ++i) {
        // C before A on this object: the two weightings keep independent state.
        split.DoCFilterDouble(c2.data() + cuts[i], cuts[i + 1] - cuts[i]);
        split.DoAFilterDouble(a2.data() + cuts[i], cuts[i + 1] - cuts[i]);
    }
    EXPECT_EQ(a1, a2);
    EXPECT_EQ(c1, c2);
    // Counts of zero or less leave data and state alone.
    auto probe = input;
    split.DoAFilterDouble(probe.data(), 0);
    split.DoCFilterDouble(probe.data(), -5);
    EXPECT_EQ(probe, input);
}

TEST(TdBFilter, CFilterRejectsDcWhileItsIntegratorGrows) {
    TdBFilter f;
    std::vector<double> dc(kRate, 0.5);
    f.DoCFilterDouble(dc.data(), kRate);
    const double s1bAfterOne = f.cState().s1b;
    std::fill(dc.begin(), dc.end(), 0.5);
    f.DoCFilterDouble(dc.data(), kRate);
    const double s1bAfterTwo = f.cState().s1b;
    for (int i = kRate - 100; i < kRate; ++i)
        EXPECT_NEAR(dc[i], 0.0, 1e-8);  // below -150 dB
    // The section-1 state integrates the offset: it grows linearly, by the same
    // step in every second.
    EXPECT_GT(s1bAfterTwo, s1bAfterOne);
    EXPECT_GT(s1bAfterOne, 1000.0);
    std::fill(dc.begin(), dc.end(), 0.5);
    f.DoCFilterDouble(dc.data(), kRate);
    EXPECT_NEAR(f.cState().s1b - s1bAfterTwo, s1bAfterTwo - s1bAfterOne, 1e-6 * s1bAfterOne);
}

TEST(TdBFilter, AHistorySettlesToExactZerosAfterSilence) {
    TdBFilter f;
    auto v = gaussianNoise(kRate, 3);
    f.DoAFilterDouble(v.data(), kRate);
    std::vector<double> silence(2 * kRate, 0.0);
    f.DoAFilterDouble(silence.data(), 2 * kRate);
    for (double y : f.aState().y)
        EXPECT_EQ(y, 0.0);
    for (double x : f.aState().x)
        EXPECT_EQ(x, 0.0);
    EXPECT_EQ(silence.back(), 0.0);
    for (double y : silence)
        EXPECT_FALSE(std::fpclassify(y) == FP_SUBNORMAL);
    f.clearFilter();
    EXPECT_EQ(f.cState().s1b, 0.0);
}

TEST(TdBFilter, DoublePrecisionAgreesWithExtendedPrecisionOverLongNoise) {
    // Five minutes of noise: the A-weighted level computed with double sums must
    // match the extended-precision evaluation far below 0.001 dB.
    constexpr int kSeconds = 300;
    const auto input = gaussianNoise(kSeconds * kRate, 11);
    auto inDouble = input, inLong = input;
    weighting::AState sd, sl;
    const double gain = std::pow(10.0, 0.0625);
    weighting::runA<double>(weighting::kA48k, sd, inDouble.data(),
                            static_cast<int32_t>(input.size()), gain);
    weighting::runA<long double>(weighting::kA48k, sl, inLong.data(),
                                 static_cast<int32_t>(input.size()), gain);
    long double sumD = 0, sumL = 0;
    double worst = 0;
    for (size_t i = 0; i < input.size(); ++i) {
        sumD += static_cast<long double>(inDouble[i]) * inDouble[i];
        sumL += static_cast<long double>(inLong[i]) * inLong[i];
        worst = std::max(worst, std::fabs(inDouble[i] - inLong[i]));
    }
    const double levelDiff = 10 * std::log10(static_cast<double>(sumD / sumL));
    EXPECT_LT(std::fabs(levelDiff), 1e-6);
    EXPECT_LT(worst, 1e-12);
}

TEST(TdBFilter, FortyEightKilohertzOutputIsPinnedToTheBit) {
    // Fingerprints of the 48 kHz filters' output for two seconds of noise
    // followed by a second of silence, taken from the filters as they were
    // before the 44.1 kHz coefficients were added: changes to the code that
    // runs the filters must leave every bit of the 48 kHz output alone.
    auto input = gaussianNoise(2 * kRate, 5);
    input.resize(3 * kRate, 0.0);
    TdBFilter f;
    auto a = input, c = input;
    f.DoAFilterDouble(a.data(), static_cast<int32_t>(a.size()));
    f.DoCFilterDouble(c.data(), static_cast<int32_t>(c.size()));
    EXPECT_EQ(fingerprint(a), 0xdce6cc54d35e9abcull);
    EXPECT_EQ(fingerprint(c), 0x240b235fccdb8826ull);

    // Both weightings in one loop give the same bits, at both rates, across calls, compiled
    // for each instruction set.
    forEachVectorForm([&] {
        for (const int32_t rate : {48000, 44100}) {
            TdBFilter apart(rate), together(rate);
            auto pa = input, pc = input;
            apart.DoAFilterDouble(pa.data(), static_cast<int32_t>(pa.size()));
            apart.DoCFilterDouble(pc.data(), static_cast<int32_t>(pc.size()));
            std::vector<double> ta(input.size()), tc(input.size());
            const int cuts[] = {0, 1, 300, 4801, 100000, 3 * kRate};
            for (int i = 0; i + 1 < 6; ++i)
                together.DoACFilterDouble(input.data() + cuts[i], ta.data() + cuts[i],
                                          tc.data() + cuts[i], cuts[i + 1] - cuts[i]);
            EXPECT_EQ(fingerprint(ta), fingerprint(pa)) << rate;
            EXPECT_EQ(fingerprint(tc), fingerprint(pc)) << rate;
        }
    });
}
