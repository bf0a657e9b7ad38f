#include "engine/Conformance.h"

#include <cmath>
#include <numbers>

#include "engine/EngineConfig.h"
#include "engine/OfflineRun.h"
#include "engine/dBFilter.h"

namespace sonvera {

namespace {

constexpr double kNone = -std::numeric_limits<double>::infinity();

}  // namespace

// IEC 61672-1:2013, Table 3: frequency weightings A and C and the class-1
// acceptance limits.
const std::vector<WeightingGoal> kWeightingGoals = {
    {10, -70.4, -14.3, 3.0, kNone},  {12.5, -63.4, -11.2, 2.5, kNone},
    {16, -56.7, -8.5, 2.0, -4.0},    {20, -50.5, -6.2, 2.0, -2.0},
    {25, -44.7, -4.4, 2.0, -1.5},    {31.5, -39.4, -3.0, 1.5, -1.5},
    {40, -34.6, -2.0, 1.0, -1.0},    {50, -30.2, -1.3, 1.0, -1.0},
    {63, -26.2, -0.8, 1.0, -1.0},    {80, -22.5, -0.5, 1.0, -1.0},
    {100, -19.1, -0.3, 1.0, -1.0},   {125, -16.1, -0.2, 1.0, -1.0},
    {160, -13.4, -0.1, 1.0, -1.0},   {200, -10.9, 0.0, 1.0, -1.0},
    {250, -8.6, 0.0, 1.0, -1.0},     {315, -6.6, 0.0, 1.0, -1.0},
    {400, -4.8, 0.0, 1.0, -1.0},     {500, -3.2, 0.0, 1.0, -1.0},
    {630, -1.9, 0.0, 1.0, -1.0},     {800, -0.8, 0.0, 1.0, -1.0},
    {1000, 0.0, 0.0, 0.7, -0.7},     {1250, 0.6, 0.0, 1.0, -1.0},
    {1600, 1.0, -0.1, 1.0, -1.0},    {2000, 1.2, -0.2, 1.0, -1.0},
    {2500, 1.3, -0.3, 1.0, -1.0},    {3150, 1.2, -0.5, 1.0, -1.0},
    {4000, 1.0, -0.8, 1.0, -1.0},    {5000, 0.5, -1.3, 1.5, -1.5},
    {6300, -0.1, -2.0, 1.5, -2.0},   {8000, -1.1, -3.0, 1.5, -2.5},
    {10000, -2.5, -4.4, 2.0, -3.0},  {12500, -4.3, -6.2, 2.0, -5.0},
    {16000, -6.6, -8.5, 2.5, -16.0}, {20000, -9.3, -11.2, 3.0, kNone},
};

// IEC 61672-1:2013, Table 5: reference differences LCpeak - LC and the class-1
// acceptance limits.
const std::vector<PeakBurstGoal> kPeakBurstGoals = {
    {"one cycle", 31.5, 2, 2.5, 2.0},           {"one cycle", 500, 2, 3.5, 1.0},
    {"one cycle", 8000, 2, 3.4, 2.0},           {"positive half cycle", 500, 1, 2.4, 1.0},
    {"negative half cycle", 500, -1, 2.4, 1.0},
};

namespace {

// The calibration the tones are measured with: a full-scale RMS of 1.0 reads
// 100 dB, so that every level is well above 0 (which the engine reports for
// "no data").
constexpr double kCalibration = 100.0;
constexpr double kAmplitude = 0.5;                  // peak of the test sines, full scale
constexpr int64_t kStartUtcMs = 1'767'268'800'000;  // 2026-01-01 12:00:00 UTC

EngineSettings settingsFor(int32_t rate) {
    EngineSettings s;
    s.sampleRate = rate;
    s.kA = kCalibration;
    s.kC = kCalibration;
    s.leqSamples = -2;         // the whole measurement: no rating blocks to schedule
    s.leqKurzSamples = 2 * 8;  // the short period: the last two seconds
    s.peakSamples = kPeakWindowPeak;
    s.peakFilter = kFilterC;
    return s;
}

double sine(double freq, int64_t n, int32_t rate) {
    return std::sin(2 * std::numbers::pi * freq * static_cast<double>(n) / rate);
}

// The level a weighted steady sine reads over its last two seconds, after a
// second in which the filters settle.
double steadyLevel(int32_t rate, uint32_t filter, double freq) {
    EngineSettings s = settingsFor(rate);
    s.leqFilter = filter;
    const SettingsEngineConfig config(s);
    OfflineRun run(config, kStartUtcMs, 0);
    std::vector<double> buf(rate);
    for (int64_t second = 0; second < 3; ++second) {
        for (int32_t i = 0; i < rate; ++i)
            buf[i] = kAmplitude * sine(freq, second * rate + i, rate);
        run.feed(buf.data(), nullptr, rate);
    }
    run.finish();
    double level = 0;
    int32_t count = 0;
    run.wert().GetLeqk(level, count);
    return level;
}

// The highest C-weighted peak level of a burst in silence.
double burstPeak(int32_t rate, const PeakBurstGoal& g) {
    const SettingsEngineConfig config(settingsFor(rate));
    OfflineRun run(config, kStartUtcMs, 0);
    std::vector<double> buf(rate, 0.0);
    const int64_t lead = rate / 4;
    const double sign = g.halfCycles < 0 ? -1.0 : 1.0;
    const double length = std::fabs(g.halfCycles) / 2 * rate / g.frequency;  // samples
    for (int64_t i = 0; i < length; ++i)
        buf[lead + i] = sign * kAmplitude * sine(g.frequency, i, rate);
    run.feed(buf.data(), nullptr, rate);
    run.finish();
    return run.wert().GetMaxPeak();
}

}  // namespace

std::vector<ConformanceRow> MeasureConformance(int32_t sampleRate) {
    const double sineLevel = kCalibration + 20 * std::log10(kAmplitude / std::numbers::sqrt2);
    const TdBFilter analogue;
    std::vector<ConformanceRow> rows;
    for (const uint32_t filter : {kFilterA, kFilterC}) {
        const bool isA = filter == kFilterA;
        for (size_t i = 0; i < kWeightingGoals.size(); ++i) {
            const WeightingGoal& g = kWeightingGoals[i];
            // Table rows are the third-octave bands 10 Hz (n = 10) to 20 kHz (n = 43).
            const double exact = 1000 * std::pow(10.0, (static_cast<double>(i) + 10 - 30) / 10);
            ConformanceRow r;
            r.test = isA ? "A" : "C";
            r.signal = "sine";
            r.frequency = g.nominal;
            r.goal = isA ? g.a : g.c;
            r.measured = steadyLevel(sampleRate, filter, exact) - sineLevel;
            r.deviation = r.measured - r.goal;
            r.upper = g.upper;
            r.lower = g.lower;
            const double ref = isA ? analogue.getAValue(exact) : analogue.getCValue(exact);
            r.vsAnalogue = r.measured - 20 * std::log10(ref);
            rows.push_back(r);
        }
    }
    for (const PeakBurstGoal& g : kPeakBurstGoals) {
        ConformanceRow r;
        r.test = "C peak";
        r.signal = g.signal;
        r.frequency = g.frequency;
        r.goal = g.reference;
        r.measured = burstPeak(sampleRate, g) - steadyLevel(sampleRate, kFilterC, g.frequency);
        r.deviation = r.measured - r.goal;
        r.upper = g.limit;
        r.lower = -g.limit;
        rows.push_back(r);
    }
    return rows;
}

}  // namespace sonvera
