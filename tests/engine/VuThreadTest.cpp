/*
 * Drives the level meter pass by pass on the test's own thread: samples go into the ring, one pass
 * reads them, and the levels and clip count are read back. No thread is started, so the results
 * don't depend on timing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/VuThread.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/Signals.h"

using namespace sonvera;
using namespace sonvera::test;

namespace {

struct VuRig {
    explicit VuRig(double release)
        : cfg([&] {
              EngineSettings s;
              s.releaseSeconds = release;
              return s;
          }()) {
        gate.setEnabled(true);
        vu.runPass();  // the first pass reconfigures
    }
    void write(int n, const Signal& gen) {
        SampleRingWriter w(ring);
        for (int i = 0; i < n; ++i)
            w.put(gen(i));
        w.commit();
        vu.runPass();
    }
    // The meter is built from references to the members above it, so it has to be declared last.
    SampleRing ring;
    NotifyGate gate;
    RecordingSink sink;
    SettingsEngineConfig cfg;
    TVuThread vu{ring, cfg, sink, gate};
};

const Signal fullScaleSine = tone(1000, 1.0);
const Signal zero = silence();

}  // namespace

TEST(TVuThread, RmsPeakAndClipCountOfAFullScaleSine) {
    VuRig rig(0.0);
    // At 48 samples a period this is 125 whole periods, which makes the RMS exactly the square
    // root of 0.5.
    rig.write(6000, fullScaleSine);
    double p1, p2, r1, r2;
    rig.vu.getLevels(p1, p2, r1, r2);
    EXPECT_NEAR(p1, 1.0, 1e-12);
    EXPECT_NEAR(r1, std::sqrt(0.5), 1e-9);
    EXPECT_EQ(p2, 0.0);
    int expectedClips = 0;
    for (int i = 0; i < 6000; ++i)
        expectedClips += fullScaleSine(i) * fullScaleSine(i) > 0.98;
    EXPECT_EQ(rig.vu.ClipCount(), expectedClips);
    EXPECT_GT(expectedClips, 0);
    EXPECT_EQ(rig.sink.argsOf(NotifyCode::MeterRepaint), (std::vector<int64_t>{2}));

    // Without a release time the latch holds until reset by the operator.
    rig.write(48000, zero);
    rig.vu.getLevels(p1, p2, r1, r2);
    EXPECT_NEAR(p1, 1.0, 1e-12);
    EXPECT_EQ(r1, 0.0);
    rig.vu.resetPeakLatch();
    rig.write(10, zero);
    rig.vu.getLevels(p1, p2, r1, r2);
    EXPECT_EQ(p1, 0.0);

    // A reconfiguration clears the count and skips what was written before it.
    rig.write(100, fullScaleSine);
    rig.vu.resetLevelCalc();
    // Writing no samples still runs a pass, and a pass is what carries out the reconfiguration.
    rig.write(0, zero);
    EXPECT_EQ(rig.vu.ClipCount(), 0);
}

TEST(TVuThread, PeakReleaseFollowsTheReleaseTime) {
    VuRig rig(1.5);
    rig.write(13, fullScaleSine);  // sample 12 is the crest, 1.0
    for (int k = 0; k < 30; ++k)
        rig.write(2400, zero);  // 1.5 s at 48 kHz
    double p1, p2, r1, r2;
    rig.vu.getLevels(p1, p2, r1, r2);
    // The 30 runs hold 72000 samples, one release time, in which the peak falls to about 0.607 and
    // its square to 1/e.
    EXPECT_NEAR(p1, std::exp(-0.5), 1e-3);
}
