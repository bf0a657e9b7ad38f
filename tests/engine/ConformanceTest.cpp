#include "engine/Conformance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace sonvera;

namespace {

std::string describe(const ConformanceRow& r) {
    char text[160];
    std::snprintf(text, sizeof text, "%s %s %g Hz: measured %.3f, goal %.1f, deviation %+.3f",
                  r.test.c_str(), r.signal.c_str(), r.frequency, r.measured, r.goal, r.deviation);
    return text;
}

}  // namespace

// Each rate's weighting tones and peak bursts against the class-1 limits over the band the
// instrument claims at that rate; at 44.1 kHz also the closeness to the analogue weighting.
TEST(Conformance, ClassOneAtBothRates) {
    struct Case {
        int32_t rate;
        double from, to;           // Hz: the band claimed to be class 1
        double analogueTolerance;  // dB from 31.5 Hz to 10 kHz; 0: not claimed
    };
    for (const Case c : {Case{44100, 16, 16000, 0.2}, Case{48000, 20, 20000, 0}}) {
        const auto rows = MeasureConformance(c.rate);
        ASSERT_EQ(rows.size(), 2 * kWeightingGoals.size() + kPeakBurstGoals.size());
        for (const ConformanceRow& r : rows) {
            const bool tone = r.signal == "sine";
            if (tone && (r.frequency < c.from || r.frequency > c.to)) continue;
            EXPECT_TRUE(r.within()) << c.rate << " Hz: " << describe(r);
            if (tone && c.analogueTolerance > 0 && r.frequency >= 31.5 && r.frequency <= 10000) {
                EXPECT_LT(std::fabs(r.vsAnalogue), c.analogueTolerance)
                    << c.rate << " Hz: " << describe(r);
            }
        }
    }
}
