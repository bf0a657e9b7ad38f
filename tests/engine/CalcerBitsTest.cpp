// The level calculation's results pinned to the bit. The fingerprints were taken from the engine
// before its per-sample loop was restructured for speed: a change that moves any bit of any
// result (an operation regrouped, a sum taken in another order, a sample lost or taken twice at
// the boundary of a chunk, a ring, a window or a SubBlock) fails here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "EngineRig.h"
#include "engine/Calcer.h"
#include "engine/Clock.h"
#include "engine/EngineConfig.h"
#include "engine/EngineResults.h"
#include "engine/OfflineRun.h"
#include "engine/SampleRing.h"
#include "engine/WertCreate.h"
#include "tests/support/BitFingerprint.h"
#include "tests/support/Signals.h"
#include "tests/support/VectorForms.h"

using namespace sonvera;
using namespace sonvera::test;

namespace {

// 2026-12-14 10:59:55 UTC: the first one-minute block ends five seconds in.
const int64_t kStart = unixMsOfCivil({2026, 12, 14, 10, 59, 55, 0});
constexpr int kSeconds = 16;  // past the wrap of the sample ring (15 s at 48 kHz)

// Both channels of the recording: noise with a tone, exact silence (the skipped zero terms and
// the filters' history floor), a DC step (the C filter's integrator), then louder noise that
// crosses the warning and limit values.
struct Recording {
    std::vector<double> meas, ref;
};

Recording recording(int rate) {
    const size_t n = static_cast<size_t>(kSeconds) * rate;
    Recording r{gaussianNoise(n, 21), gaussianNoise(n, 22)};
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const auto sine = [&](double f, double a) {
            return a * std::sin(2 * std::numbers::pi * f * t);
        };
        double& m = r.meas[i];
        if (t < 4)
            m += sine(1000, 0.1);
        else if (t < 5)
            m = 0;
        else if (t < 7)
            m = 0.25 + sine(50, 0.05);
        else
            m = 2 * m + sine(3150, 0.2);
        r.ref[i] = t >= 4 && t < 5 ? 0.0 : 0.5 * r.ref[i] + sine(125, 0.05);
    }
    return r;
}

void addBlock(BitFingerprint& f, const TBlockDaten7& b) {
    for (const int32_t v : {b.id, b.valDif, b.currentCount, b.clipCount})
        f.add(v);
    for (const double v : {b.dBCMax, b.PeakHighTime, b.leq, b.leqK, b.start, b.ende, b.next,
                           b.LeqHighTime, b.LeqKHighTime})
        f.add(v);
    f.add(b.remark);
}

void addValue(BitFingerprint& f, const TSaveIT6& v) {
    for (const int32_t i : {v.id, v.valDif, v.clipCount})
        f.add(i);
    for (const double d : {v.TimeStamp, v.Peak, v.LeqK, v.leq})
        f.add(d);
}

// Every field a pass publishes.
void addResults(BitFingerprint& f, const EngineResults& r) {
    for (const double v : {r.leq,          r.leqFactor,    r.leqK1,     r.leqK2,
                           r.leq120,       r.leqFull,      r.peakHold1, r.peakHold2,
                           r.calPeakHold1, r.calPeakHold2, r.blockPeak, r.blockPeakTime,
                           r.maxLeq,       r.maxLeqK,      r.maxPeak,   r.maxLeqTime,
                           r.maxLeqKTime,  r.maxPeakTime,  r.rmsSlow,   r.rmsFast,
                           r.rmsSlow2,     r.rmsPSlow,     r.rmsPFast,  r.rmsMax,
                           r.rmsPMax,      r.kA,           r.kC})
        f.add(v);
    for (const int32_t v : {r.leqKCount, r.leqCount, r.peakWindow, r.ratingSubBlocks})
        f.add(v);
    f.add(r.nextBlockUtcMs);
    f.add(r.shortOwnWeighting);
    addBlock(f, r.block);
    addValue(f, r.handoff);
}

// Passes of uneven length, as a loaded live thread meets them: single samples, runs that end
// just before, at and after the weighting's chunk, several chunks, and none at all.
constexpr int32_t kPassLengths[] = {1200, 1, 4799, 4800, 4801, 9601, 600, 0, 13, 1199, 2};

// The engine driven pass by pass with the clock 25 ms on per pass; the fingerprint of what
// every pass published, of the correction sums and of the notifications, up to and after the
// stop (with a partial SubBlock left over).
uint64_t liveFingerprint(const EngineSettings& s, const Recording& rec) {
    EngineRig rig(s, kStart);
    EXPECT_TRUE(rig.calc->validSetup());

    BitFingerprint f;
    const bool two = s.micMode == kMicModeTwo || s.useSecondIn;
    const size_t total = rec.meas.size() - 777;  // the rest arrives with the stop
    size_t done = 0;
    for (int pass = 0;; ++pass) {
        const bool last = done >= total;
        const size_t n =
            last ? rec.meas.size() - done
                 : std::min<size_t>(kPassLengths[pass % std::size(kPassLengths)], total - done);
        SampleRingWriter w(rig.ring);
        for (size_t i = done; i < done + n; ++i)
            two ? w.put(rec.meas[i], rec.ref[i]) : w.put(rec.meas[i]);
        w.commit();
        done += n;
        if (pass == 40) rig.calc->StartGetKorr();
        if (last) rig.calc->StopIt();
        rig.clock.advance(TCalcer::kPassMs);
        rig.calc->runPass();
        {
            MutexLock hold(rig.shared.EngineLock);
            addResults(f, rig.shared.readLocked());
        }
        double k[6];
        rig.calc->GetKorrVal(k[0], k[1], k[2]);
        rig.calc->GetKorrVgl(k[3], k[4], k[5]);
        for (const double v : k)
            f.add(v);
        if (last) break;
    }
    for (const auto& [code, arg] : rig.sink.events()) {
        f.add(static_cast<int64_t>(code));
        f.add(arg);
    }
    return f.value();
}

EngineSettings base(int rate) {
    EngineSettings s;
    s.sampleRate = rate;
    s.kA = 110;
    s.kC = 125;
    s.leqSamples = 60 * 8;  // one-minute blocks
    s.leqKurzSamples = 2 * 8;
    s.saveIntervalSec = 1;
    s.peakSamples = kPeakWindowPeak;
    return s;
}

}  // namespace

TEST(TCalcer, EveryPublishedResultIsPinnedToTheBit) {
    struct Case {
        const char* name;
        int rate;
        void (*setUp)(EngineSettings&);
        uint64_t fingerprint;
    };
    const Case cases[] = {
        {"one microphone, fixed blocks, C peak, A levels", 48000, [](EngineSettings&) {},
         0xe93a5535c2a85592ull},
        {"the same at 44.1 kHz", 44100, [](EngineSettings&) {}, 0xf8dddcbc962ff4caull},
        {"two microphones, moving window, C levels, own A short period, impulse", 48000,
         [](EngineSettings& s) {
             s.micMode = kMicModeTwo;
             s.leqSamples = -5 * 8;
             s.leqFilter = kFilterC;
             s.peakFilter = kFilterA;
             s.shortFilter = kFilterA;
             s.peakSamples = kPeakWindowImpulse;
         },
         0x4db8dc16890da7fbull},
        {"two microphones at 44.1 kHz, whole measurement, Z levels, own C short, slow Z peak",
         44100,
         [](EngineSettings& s) {
             s.micMode = kMicModeTwo;
             s.leqSamples = kRatingWholeMeasurement;
             s.leqFilter = kFilterZ;
             s.peakFilter = kFilterZ;
             s.shortFilter = kFilterC;
             s.peakSamples = kPeakWindowSlow;
         },
         0x271e20d50b6e5450ull},
        {"the reference input alone, one-sample peak window", 48000,
         [](EngineSettings& s) {
             s.useSecondIn = true;
             s.peakSamples = 1;
         },
         0x355deb2c865ecdc6ull},
        {"one microphone at 44.1 kHz, own C short period, fast peak", 44100,
         [](EngineSettings& s) {
             s.shortFilter = kFilterC;
             s.peakSamples = kPeakWindowFast;
         },
         0xb8b202feb0c2d19full},
    };
    const Recording at48 = recording(48000), at44 = recording(44100);
    // The loops compiled for each instruction set give the same bits.
    forEachVectorForm([&] {
        for (const Case& c : cases) {
            EngineSettings s = base(c.rate);
            c.setUp(s);
            const uint64_t got = liveFingerprint(s, c.rate == 48000 ? at48 : at44);
            EXPECT_EQ(got, c.fingerprint) << c.name << ": 0x" << std::hex << got;
        }
    });
}

TEST(OfflineRun, ResultsArePinnedToTheBitHoweverTheRecordingIsFed) {
    // An offline run cuts the recording into 25 ms passes itself: cutting the
    // feed anywhere else changes nothing.
    for (const int rate : {48000, 44100}) {
        const Recording rec = recording(rate);
        const auto run = [&](std::vector<size_t> feeds) {
            EngineSettings s = base(rate);
            OfflineRun r(SettingsEngineConfig(s), kStart, 0);
            size_t done = 0;
            feeds.push_back(rec.meas.size());
            for (const size_t n : feeds) {
                const size_t take = std::min(n, rec.meas.size() - done);
                r.feed(rec.meas.data() + done, nullptr, static_cast<int64_t>(take));
                done += take;
            }
            r.finish();
            BitFingerprint f;
            for (const TSaveIT6& v : r.values())
                addValue(f, v);
            for (const TBlockDaten7& b : r.blocks())
                addBlock(f, b);
            double leq = 0, factor = 0, leqk = 0;
            int32_t count = 0;
            r.wert().GetLeq(leq, factor);
            r.wert().GetLeqk(leqk, count);
            for (const double v : {leq, factor, leqk, r.wert().GetLeqFull(), r.wert().GetLeq120(),
                                   r.wert().GetMaxPeak()})
                f.add(v);
            f.add(count);
            return f.value();
        };
        const uint64_t whole = run({});
        EXPECT_EQ(run({1, 4799, 48000, 1200, 7}), whole) << rate;
        EXPECT_EQ(whole, rate == 48000 ? 0x0ffa717215042a96ull : 0x6968d8c7489b0804ull)
            << rate << ": 0x" << std::hex << whole;
    }
}
