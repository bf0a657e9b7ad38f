#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>

#include "EngineRig.h"
#include "engine/Levels.h"
#include "engine/OfflineRun.h"
#include "engine/dBFilter.h"

using namespace sonvera;
using namespace sonvera::test;

namespace {

constexpr int64_t kMin = 60000;

// 2026-12-14 10:07:23.456 UTC (the rig's local zone is UTC).
const int64_t k100723 = unixMsOfCivil({2026, 12, 14, 10, 7, 23, 456});

EngineSettings settings(int32_t ratingSeconds = 1800) {
    EngineSettings s;
    s.leqSamples = ratingSeconds == kRatingWholeMeasurement ? ratingSeconds : ratingSeconds * 8;
    return s;
}

double levelOf(double rmsLinear, double k) {
    return 20 * std::log10(rmsLinear) + k;
}

CivilTime civil(TDateTime t) {
    return DecodeDateTime(t);
}

}  // namespace

TEST(TCalcer, CalibratedToneReadsItsLevelAndSilenceReadsZero) {
    EngineSettings s = settings();
    s.kA = 94.0;
    s.kC = 94.0;
    s.saveIntervalSec = 10;
    EngineRig rig(s, k100723);
    rig.run(12, tone(1000, 0.5));
    // A full 10 s short period of a 1 kHz sine: the A filter reads +0.128 dB at
    // 1 kHz and the energy convention about +0.005 dB for a sine.
    double leqk = 0;
    int32_t count = 0;
    rig.wert.GetLeqk(leqk, count);
    EXPECT_NEAR(leqk, levelOf(0.5 / std::sqrt(2.0), 94.0) + 0.133, 0.01);
    EXPECT_EQ(count, 80);
    EXPECT_NEAR(rig.wert.GetLeqFull(), leqk, 0.01);
    // C-weighted impulse peak of the same tone: peak level near the sine's RMS
    // level over the 1680-sample window, plus the C gain.
    EXPECT_NEAR(rig.wert.GetMaxPeak(), levelOf(0.5 / std::sqrt(2.0), 94.0) + 0.13, 0.02);

    EngineRig quiet(s, k100723);
    quiet.run(12, silence());
    double leq = -1, factor = -1;
    quiet.wert.GetLeq(leq, factor);
    quiet.wert.GetLeqk(leqk, count);
    EXPECT_EQ(leq, 0.0);
    EXPECT_EQ(leqk, 0.0);
    EXPECT_EQ(quiet.wert.GetLeqFull(), 0.0);
    EXPECT_EQ(quiet.wert.GetLeq120(), 0.0);
    EXPECT_EQ(quiet.wert.GetMaxPeak(), 0.0);
    const auto v = quiet.wert.GetSaveData(-1);
    EXPECT_EQ(v.id, 1);
    EXPECT_EQ(v.leq, 0.0);
    EXPECT_EQ(v.Peak, 0.0);
}

TEST(TCalcer, FastEnergyFormMatchesTheTextbookFormulaWithin1e6Db) {
    // Reference: the per-sample energy formula evaluated literally over the
    // same A-weighted samples, averaged per SubBlock.
    EngineSettings s = settings();
    s.kA = 101.3;
    OfflineRun run(SettingsEngineConfig(s), k100723, 0);
    std::vector<double> in(48000 * 5);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.3 * std::sin(0.013 * i) * std::sin(2 * std::numbers::pi * 440 * i / 48000.0) +
                0.05 * std::sin(2 * std::numbers::pi * 3150 * i / 48000.0);
    run.feed(in.data(), nullptr, static_cast<int64_t>(in.size()));
    run.finish();

    auto a = in;
    TdBFilter f;
    f.DoAFilterDouble(a.data(), static_cast<int32_t>(a.size()));
    double mean = 0;
    const int blocks = static_cast<int>(a.size() / 6000);
    for (int b = 0; b < blocks; ++b) {
        double e = 0;
        for (int i = 0; i < 6000; ++i)
            e += EnergyValue(a[b * 6000 + i], s.kA) / 6000;
        mean += e / blocks;
    }
    EXPECT_NEAR(run.wert().GetLeqFull(), EquivalentLevel(mean), 1e-6);
}

TEST(TCalcer, BlockEndsAndSaveInstantsFollowTheClock) {
    struct Case {
        int32_t interval;
        std::vector<CivilTime> firstSaves;
    };
    const Case cases[] = {
        {10,
         {{2026, 12, 14, 10, 7, 30, 0},
          {2026, 12, 14, 10, 7, 40, 0},
          {2026, 12, 14, 10, 7, 50, 0}}},
        {120,
         {{2026, 12, 14, 10, 8, 0, 0}, {2026, 12, 14, 10, 10, 0, 0}, {2026, 12, 14, 10, 12, 0, 0}}},
    };
    for (const auto& c : cases) {
        EngineSettings s = settings();
        s.saveIntervalSec = c.interval;
        OfflineRun run(SettingsEngineConfig(s), k100723, 0);
        std::vector<double> in(48000 * 60 * 6, 0.01);  // 6 minutes
        run.feed(in.data(), nullptr, static_cast<int64_t>(in.size()));
        ASSERT_GE(run.values().size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(civil(run.values()[i].TimeStamp), c.firstSaves[i]) << c.interval << " " << i;
        EXPECT_EQ(run.values()[0].id, 1);
    }

    // 30-minute blocks started at 10:07:23 end at 10:30:00 and then every 30 min.
    OfflineRun run(SettingsEngineConfig(settings()), k100723, 0);
    EXPECT_EQ(civil(run.wert().GetNextBlockTimeUTC() / kMsPerDay + kUnixEpochDays),
              (CivilTime{2026, 12, 14, 10, 30, 0, 0}));
    const std::vector<double> in = samples(tone(1000, 0.1), 48000 * 60);
    for (int minute = 0; minute < 52; ++minute)  // until 10:59:23
        run.feed(in.data(), nullptr, static_cast<int64_t>(in.size()));
    run.finish();
    ASSERT_EQ(run.blocks().size(), 2u);
    const auto& b1 = run.blocks()[0];
    EXPECT_EQ(b1.id, 1);
    EXPECT_EQ(civil(b1.start), (CivilTime{2026, 12, 14, 10, 7, 23, 456}));
    const CivilTime end1 = civil(b1.ende);
    EXPECT_EQ(end1.minute, 30);
    EXPECT_EQ(end1.second, 0);
    EXPECT_LT(end1.millisecond, 26);
    EXPECT_LE(std::abs(b1.valDif), 1);
    EXPECT_EQ(b1.remark, "---");
    EXPECT_EQ(civil(b1.next), (CivilTime{2026, 12, 14, 10, 30, 0, 0}));
    // The stop closes the second block without opening a third.
    const auto& b2 = run.blocks()[1];
    EXPECT_EQ(b2.id, 2);
    EXPECT_EQ(b2.start, b1.ende);
    EXPECT_EQ(civil(b2.next), (CivilTime{2026, 12, 14, 11, 0, 0, 0}));
    // The rating level spreads the block's 29:23 of tone over the 30-minute period.
    EXPECT_NEAR(b2.leq,
                levelOf(0.1 / std::sqrt(2.0), 0) + 0.133 + LevelFactor * std::log10(1763.0 / 1800),
                0.01);
}

TEST(TCalcer, BlockMissingSubBlocksGetsADeltaRemark) {
    EngineSettings s = settings(60);  // one-minute blocks
    EngineRig rig(s, unixMsOfCivil({2026, 12, 14, 10, 0, 0, 0}));
    const auto sig = tone(500, 0.1);
    for (int k = 0; k < 40 * 61; ++k)
        rig.pass(sig, k < 1000 || k >= 1101);  // a 2.525 s gap
    const auto block = rig.wert.GetBlockData();
    EXPECT_EQ(block.id, 1);
    EXPECT_EQ(block.remark, "Delta: 4.2%");
    EXPECT_EQ(rig.sink.argsOf(NotifyCode::NewBlock), (std::vector<int64_t>{0, 1}));
}

TEST(TCalcer, MovingWindowFactorAndWholeMeasurementCode) {
    EngineRig sliding(settings(-60), k100723);
    sliding.run(30, tone(1000, 0.2));
    double leq = 0, factor = 0;
    sliding.wert.GetLeq(leq, factor);
    EXPECT_NEAR(factor, 0.5, 1e-9);
    const double halfLevel = leq;
    sliding.run(60, tone(1000, 0.2));
    sliding.wert.GetLeq(leq, factor);
    EXPECT_EQ(factor, 1.0);
    EXPECT_NEAR(leq - halfLevel, 3.0, 0.01);  // twice the energy in the window
    EXPECT_NEAR(sliding.wert.GetErwartungLeq(), leq, 1e-9);

    EngineRig whole(settings(kRatingWholeMeasurement), k100723);
    whole.pass(tone(1000, 0.2));
    whole.run(1, tone(1000, 0.2));
    whole.wert.GetLeq(leq, factor);
    EXPECT_EQ(factor, 1.0);
    EXPECT_EQ(leq, whole.wert.GetLeqFull());
    EXPECT_NEAR(leq, levelOf(0.2 / std::sqrt(2.0), 0) + 0.133, 0.02);
}

TEST(TCalcer, ALimitIsExceededOnlyAboveItsThreshold) {
    // The owner hands over the level from which a limit counts as exceeded:
    // a limit of 99 dB judged in whole dB is exceeded from 99.5 dB on.
    struct Case {
        double level;
        int64_t state;
    };
    const Case cases[] = {{99.3, 1}, {99.49, 1}, {99.51, 2}, {99.6, 2}};
    for (const auto& c : cases) {
        EngineSettings s = settings(kRatingWholeMeasurement);
        s.leqFilter = kFilterZ;
        s.kA = c.level;  // a signal of constant square 1.0 reads exactly K_A
        s.leqWarn = 95.5;
        s.leqLimit = 99.5;
        EngineRig rig(s, k100723);
        rig.run(11, alternating(1.0));
        EXPECT_EQ(rig.sink.argsOf(NotifyCode::LeqKAlarm).back(), c.state) << c.level;
        EXPECT_EQ(rig.sink.argsOf(NotifyCode::LeqAlarm).back(), c.state) << c.level;
    }
}

TEST(TCalcer, InvalidSamplesAreMeasuredAsSilenceAndLeaveTheLevelsIntact) {
    // One bad value 1000 samples into a 10 s tone measures exactly like a
    // sample of silence there; before, it blanked every level after it.
    struct Case {
        const char* what;
        double value;
    };
    const Case cases[] = {
        {"NaN", std::nan("")}, {"+Inf", HUGE_VAL}, {"-Inf", -HUGE_VAL}, {"1e300", 1e300}};
    const auto measure = [](double at1000) {
        EngineSettings s = settings();
        s.kA = s.kC = 94;
        s.saveIntervalSec = 1;
        auto run = std::make_unique<OfflineRun>(SettingsEngineConfig(s), k100723, 0);
        std::vector<double> in = samples(tone(1000, 0.5), 48000 * 10);
        in[1000] = at1000;
        run->feed(in.data(), nullptr, static_cast<int64_t>(in.size()));
        run->finish();
        return run;
    };
    const auto clean = measure(0.0);
    EXPECT_EQ(clean->invalidSamples(), 0u);
    EXPECT_NEAR(clean->wert().GetLeqFull(), levelOf(0.5 / std::sqrt(2.0), 94) + 0.133, 0.01);
    for (const auto& c : cases) {
        const auto run = measure(c.value);
        EXPECT_EQ(run->invalidSamples(), 1u) << c.what;
        EXPECT_EQ(run->wert().GetLeqFull(), clean->wert().GetLeqFull()) << c.what;
        EXPECT_EQ(run->wert().GetMaxPeak(), clean->wert().GetMaxPeak()) << c.what;
        ASSERT_EQ(run->values().size(), clean->values().size()) << c.what;
        for (size_t i = 0; i < run->values().size(); ++i) {
            EXPECT_EQ(run->values()[i].leq, clean->values()[i].leq) << c.what << " " << i;
            EXPECT_EQ(run->values()[i].Peak, clean->values()[i].Peak) << c.what << " " << i;
        }
    }
}

TEST(TCalcer, TheValueHandedOverAtTheStopCarriesTheStopTime) {
    // Recordings started at 20:00:00 with a value every minute: a value due
    // later is stamped with the stop, one due at the stop keeps its instant.
    struct Case {
        double seconds;
        std::vector<CivilTime> stamps;
    };
    const Case cases[] = {
        {5, {{2026, 12, 14, 20, 0, 5, 0}}},
        {65, {{2026, 12, 14, 20, 1, 0, 0}, {2026, 12, 14, 20, 1, 5, 0}}},
        {60, {{2026, 12, 14, 20, 1, 0, 0}}},
    };
    for (const auto& c : cases) {
        OfflineRun run(SettingsEngineConfig(settings()), unixMsOfCivil({2026, 12, 14, 20, 0, 0, 0}),
                       0);
        std::vector<double> in(static_cast<size_t>(48000 * c.seconds), 0.1);
        run.feed(in.data(), nullptr, static_cast<int64_t>(in.size()));
        run.finish();
        std::vector<CivilTime> stamps;
        for (const auto& v : run.values())
            stamps.push_back(civil(v.TimeStamp));
        EXPECT_EQ(stamps, c.stamps) << c.seconds;
        ASSERT_EQ(run.blocks().size(), 1u);
        EXPECT_EQ(run.values().back().TimeStamp, run.blocks().back().ende) << c.seconds;
    }
}

TEST(TCalcer, TheStopCountsTheLastPartialSubBlockByItsLength) {
    // 1 s of silence and 100 ms of tone read as the same 1.1 s in either
    // order; before, a tone after the last whole SubBlock was left out.
    const double tone = levelOf(0.5 / std::sqrt(2.0), 94) + 0.133;
    const auto measure = [](bool toneFirst) {
        EngineSettings s = settings();
        s.kA = s.kC = 94;
        auto run = std::make_unique<OfflineRun>(SettingsEngineConfig(s), k100723, 0);
        std::vector<double> in(52800, 0.0);
        const std::vector<double> burst = samples(test::tone(1000, 0.5), 4800);
        std::copy(burst.begin(), burst.end(), in.begin() + (toneFirst ? 0 : 48000));
        run->feed(in.data(), nullptr, static_cast<int64_t>(in.size()));
        run->finish();
        return run;
    };
    // Energy of 0.1 s over 1.1 s, over the 10 s short period, over 2 hours.
    const double share = LevelFactor * std::log10(0.1 / 1.1);
    for (bool toneFirst : {true, false}) {
        const auto run = measure(toneFirst);
        SCOPED_TRACE(toneFirst ? "tone first" : "tone last");
        EXPECT_NEAR(run->wert().GetLeqFull(), tone + share, 0.1);
        double leqk = 0, leq = 0, factor = 0;
        int32_t count = 0;
        run->wert().GetLeqk(leqk, count);
        EXPECT_NEAR(leqk, tone + LevelFactor * std::log10(0.1 / 10), 0.1);
        EXPECT_NEAR(run->wert().GetLeq120(), tone + LevelFactor * std::log10(0.1 / 7200), 0.1);
        run->wert().GetLeq(leq, factor);
        EXPECT_NEAR(leq, tone + LevelFactor * std::log10(0.1 / 1800), 0.1);
        EXPECT_NEAR(factor, 1.1 / 1800, 1e-12);
        EXPECT_NEAR(run->blocks().back().leq, leq, 1e-9);
    }
}

TEST(TCalcer, AlarmStatesArePostedAfterResetAndOnEachChange) {
    // Warning and limit 95/99 dB for the levels, 130/135 dB for the peak.
    EngineSettings s = settings();
    s.kA = 100.0;  // a 0.9 sine: LAeq 96.2 dB, a 1.5 sine: 100.6 dB
    s.kC = 135.0;  // a 0.9 sine: impulse peak 131.2 dB, a 1.5 sine: 135.6 dB
    EngineRig rig(s, k100723);
    rig.run(1, silence());
    rig.pass(silence());  // an unchanged state posts nothing
    EXPECT_EQ(rig.sink.argsOf(NotifyCode::LeqAlarm), (std::vector<int64_t>{0}));
    EXPECT_EQ(rig.sink.argsOf(NotifyCode::LeqKAlarm), (std::vector<int64_t>{0}));
    EXPECT_EQ(rig.sink.argsOf(NotifyCode::PeakAlarm), (std::vector<int64_t>{0}));
    rig.run(12, tone(1000, 0.9));  // warning for the short period and the peak
    rig.run(12, tone(1000, 1.5));  // then above both limits
    rig.run(12, silence());        // and back through the warning range
    EXPECT_EQ(rig.sink.argsOf(NotifyCode::LeqKAlarm), (std::vector<int64_t>{0, 1, 2, 1, 0}));
    // The peak hold stays until a reader takes it (TWertCreate::GetPeak).
    EXPECT_EQ(rig.sink.argsOf(NotifyCode::PeakAlarm), (std::vector<int64_t>{0, 1, 2}));
    // 24 s of sound spread over the 30-minute rating period stay below 95 dB.
    EXPECT_EQ(rig.sink.argsOf(NotifyCode::LeqAlarm), (std::vector<int64_t>{0}));

    // A non-positive limit makes every positive level count as above it.
    EngineSettings zero = settings();
    zero.leqLimit = 0;
    zero.leqWarn = 0;
    EngineRig z(zero, k100723);
    z.run(1, tone(1000, 0.001));
    // The first pass completes no SubBlock yet (level 0, not above 0).
    EXPECT_EQ(z.sink.argsOf(NotifyCode::LeqKAlarm), (std::vector<int64_t>{0, 2}));
}

TEST(TCalcer, CorrectionSumsStartOnThePassAfterTheRequest) {
    EngineRig rig(settings(), k100723);
    rig.run(1, tone(1000, 0.5));
    rig.calc->StartGetKorr();
    double a, c, z;
    EXPECT_FALSE(rig.calc->GetKorrVal(a, c, z));
    rig.pass(tone(1000, 0.5));  // clears the sums only
    EXPECT_FALSE(rig.calc->GetKorrVal(a, c, z));
    rig.run(2, tone(1000, 0.5));
    EXPECT_TRUE(rig.calc->GetKorrVal(a, c, z));
    const double rms = 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(z, rms, 1e-3);
    EXPECT_NEAR(20 * std::log10(a / rms), 0.128, 0.01);
    EXPECT_NEAR(20 * std::log10(c / rms), 0.130, 0.01);
    rig.calc->StopGetKorr(a, c, z);
    rig.run(1, silence());
    double a2, c2, z2;
    rig.calc->GetKorrVal(a2, c2, z2);  // kept until the next start
    EXPECT_EQ(a2, a);
}

TEST(TWertCreate, ValueRingKeepsTwentyAndGetPeakReadsAndResets) {
    EngineSettings s = settings();
    s.saveIntervalSec = 1;
    EngineRig rig(s, unixMsOfCivil({2026, 12, 14, 10, 0, 0, 0}));
    const auto empty = rig.wert.GetSaveData(-1);
    EXPECT_EQ(empty.id, -1);
    rig.run(21.5, tone(1000, 0.3));
    EXPECT_EQ(rig.wert.GetSaveData(-1).id, 21);
    EXPECT_EQ(rig.wert.GetSaveData(2).id, 2);
    const auto gone = rig.wert.GetSaveData(1);
    EXPECT_EQ(gone.id, -1);
    EXPECT_EQ(gone.leq, -1.0);
    EXPECT_EQ(gone.LeqK, -1.0);
    EXPECT_EQ(rig.sink.argsOf(NotifyCode::NewValue).back(), 21);

    double p1 = 0, p2 = 0;
    rig.wert.GetPeak(p1, p2);
    EXPECT_GT(p1, 0.2);
    EXPECT_EQ(p2, 0.0);
    rig.wert.GetPeak(p1, p2);
    EXPECT_EQ(p1, 0.0);
}

TEST(TCalcer, Leq120SpreadsTheEnergyOverTwoHours) {
    EngineSettings s = settings();
    s.kA = 90;
    OfflineRun run(SettingsEngineConfig(s), k100723, 0);
    const std::vector<double> in = samples(tone(1000, 0.25), 48000 * 60);
    for (int m = 0; m < 60; ++m)
        run.feed(in.data(), nullptr, static_cast<int64_t>(in.size()));
    const double oneHour = run.wert().GetLeq120();
    for (int m = 0; m < 60; ++m)
        run.feed(in.data(), nullptr, static_cast<int64_t>(in.size()));
    const double twoHours = run.wert().GetLeq120();
    EXPECT_NEAR(twoHours, run.wert().GetLeqFull(), 0.001);
    EXPECT_NEAR(twoHours - oneHour, 3.0, 0.001);
}

TEST(TCalcer, InvalidSetupsKeepTheEngineIdle) {
    struct Case {
        const char* what;
        std::function<void(EngineSettings&)> change;
    };
    const Case cases[] = {
        {"rate", [](EngineSettings& s) { s.sampleRate = 96000; }},
        {"peak window", [](EngineSettings& s) { s.peakSamples = 0; }},
        {"rating code 0", [](EngineSettings& s) { s.leqSamples = 0; }},
        {"short period", [](EngineSettings& s) { s.leqKurzSamples = 0; }},
        {"window beyond history", [](EngineSettings& s) { s.leqSamples = -30001; }},
        {"short period beyond history", [](EngineSettings& s) { s.leqKurzSamples = 30001; }},
        {"block under a minute", [](EngineSettings& s) { s.leqSamples = 30 * 8; }},
    };
    for (const auto& c : cases) {
        EngineSettings s = settings();
        c.change(s);
        EngineRig rig(s, k100723);
        EXPECT_FALSE(rig.calc->validSetup()) << c.what;
        rig.run(1, tone(1000, 0.5));
        EXPECT_TRUE(rig.sink.take().empty()) << c.what;
    }
    EngineSettings ok = settings();
    ok.leqSamples = -30000;
    EXPECT_TRUE(EngineRig(ok, k100723).calc->validSetup());
}

TEST(TCalcer, At44100EightSubBlocksMakeOneSecond) {
    EngineSettings s = settings();
    s.sampleRate = 44100;
    EngineRig rig(s, k100723);
    rig.run(1, tone(1000, 0.5, 44100));
    double leqk = 0;
    int32_t count = 0;
    rig.wert.GetLeqk(leqk, count);
    EXPECT_EQ(count, 8);
}

TEST(TCalcer, OneSamplePeakWindowIsTheTrueSamplePeak) {
    EngineSettings s = settings();
    s.peakSamples = 1;
    s.peakFilter = kFilterZ;
    s.kC = 120;
    EngineRig rig(s, k100723);
    rig.run(1, tone(1000, 0.5));  // 48 samples per period: the crest is sampled exactly
    EXPECT_NEAR(rig.wert.GetMaxPeak(), 20 * std::log10(0.5) + 120, 1e-9);
}

TEST(TCalcer, LiveThreadMeasuresWhatAWriterThreadDelivers) {
    SampleRing ring;
    EngineShared shared;
    TWertCreate wert(shared);
    NotifyGate gate;
    gate.setEnabled(true);
    RecordingSink sink;
    // The passes run on the system's timer; time stamps and save instants
    // follow this clock, which the writer advances with the samples it
    // delivers, far from the next save instant (10:08:00).
    ManualClock clock(k100723, 0);
    EngineSettings s = settings();
    s.kA = 94;
    SettingsEngineConfig cfg(s);
    TCalcer calc(shared, wert, ring, cfg, sink, gate, clock);
    calc.ResetCalculation(0);
    calc.startThread();

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const auto sig = tone(1000, 0.5);
        int64_t i = 0;
        auto due = std::chrono::steady_clock::now();
        while (!stop) {
            SampleRingWriter w(ring);
            for (int k = 0; k < 480; ++k)
                w.put(sig(i++));
            w.commit();
            clock.advance(10);
            due += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(due);
        }
    });
    // 20 completed SubBlocks: 2.5 s of samples measured.
    const bool measuring = sink.waitForCount(NotifyCode::LiveValues, 20, std::chrono::seconds(60));
    const int32_t valuesBefore = std::max(0, wert.GetSaveData(-1).id);
    calc.StopIt();
    const bool stopped = shared.CalcStopEvent.waitFor(10000);
    stop = true;
    writer.join();
    calc.stopThread();

    ASSERT_TRUE(measuring);
    EXPECT_TRUE(stopped);
    // The stop handed over one value at once.
    EXPECT_EQ(wert.GetSaveData(-1).id, valuesBefore + 1);
    const double full = levelOf(0.5 / std::sqrt(2.0), 94) + 0.133;
    EXPECT_NEAR(wert.GetLeqFull(), full, 0.05);
    // The short period (10 s) and the rating period (1800 s) are not full
    // yet: both spread the same energy, so they differ by the periods' ratio.
    double leqk = 0, leq = 0, factor = 0;
    int32_t count = 0;
    wert.GetLeqk(leqk, count);
    wert.GetLeq(leq, factor);
    EXPECT_GE(count, 20);
    EXPECT_LT(leqk, full - 5);
    EXPECT_NEAR(leqk - leq, LevelFactor * std::log10(1800.0 / 10), 1e-6);
}

TEST(TCalcer, StopWithoutIncomingSamplesStillClosesBlockAndValue) {
    // The device is gone: no samples arrive after the stop request, yet the
    // last block and value are handed over and the stop is confirmed.
    EngineSettings s = settings(60);
    s.saveIntervalSec = 30;
    s.kA = 100;
    EngineRig rig(s, unixMsOfCivil({2026, 12, 14, 10, 0, 0, 0}));
    rig.run(70, tone(1000, 0.3));  // one block done, the second under way
    const auto valuesBefore = rig.sink.argsOf(NotifyCode::NewValue).size();
    rig.calc->StopIt();
    rig.pass(tone(1000, 0.3), false);
    EXPECT_TRUE(rig.shared.CalcStopEvent.waitFor(0));
    EXPECT_FALSE(rig.calc->IsStopping());
    EXPECT_EQ(rig.sink.argsOf(NotifyCode::NewValue).size(), valuesBefore + 1);
    const auto last = rig.wert.GetBlockData();
    EXPECT_EQ(last.id, 2);
    EXPECT_GT(last.leq, 0.0);
}

TEST(TCalcer, ShortPeriodWithItsOwnWeightingMeasuresThatStreamAgainstItsOwnThresholds) {
    // A bass tone: its A-weighted level lies 34 dB below its C-weighted one.
    const Signal bass = tone(40, 0.5);
    EngineSettings s = settings(60);
    s.kA = 94.0;
    s.kC = 100.0;
    s.leqWarn = 80, s.leqLimit = 85;  // the A level (about 63 dB) stays below both
    s.shortFilter = kFilterC;
    s.shortWarn = 85, s.shortLimit = 95;  // the C level (about 89 dB) is between them
    EngineRig own(s, k100723);
    own.run(12, bass);

    // The same stream and calibration as the rating level of a C-weighted set-up.
    EngineSettings c = settings(60);
    c.leqFilter = kFilterC;
    c.kA = 100.0;
    EngineRig asRating(c, k100723);
    asRating.run(12, bass);
    // And the rating level of an A-weighted set-up with no short weighting of its own.
    EngineSettings a = settings(60);
    a.kA = 94.0;
    EngineRig plainA(a, k100723);
    plainA.run(12, bass);

    double shortOwn = 0, shortC = 0, shortA = 0;
    int32_t count = 0;
    own.wert.GetLeqk(shortOwn, count);
    asRating.wert.GetLeqk(shortC, count);
    plainA.wert.GetLeqk(shortA, count);
    EXPECT_EQ(shortOwn, shortC);
    EXPECT_GT(shortOwn - shortA, 30.0);
    TdBFilter design;
    EXPECT_NEAR(shortOwn,
                levelOf(0.5 / std::sqrt(2.0), 100.0) + 20 * std::log10(design.getCValue(40)), 0.15);
    EXPECT_EQ(own.wert.GetMaxLeqK(), asRating.wert.GetMaxLeqK());
    double leqOwn = 0, leqA = 0, factor = 0;
    own.wert.GetLeq(leqOwn, factor);
    plainA.wert.GetLeq(leqA, factor);
    EXPECT_EQ(leqOwn, leqA);                       // the rating level keeps its A weighting
    EXPECT_EQ(own.wert.GetBlockData().leqK, 0.0);  // no block completed yet
    // An A rating level cannot be continued by a C short-period level.
    EXPECT_EQ(own.wert.GetErwartungLeqK(), 0.0);
    EXPECT_GT(plainA.wert.GetErwartungLeqK(), 0.0);
    // The short level is judged by its own thresholds, the rating level by its.
    EXPECT_EQ(own.sink.argsOf(NotifyCode::LeqKAlarm), (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(own.sink.argsOf(NotifyCode::LeqAlarm), (std::vector<int64_t>{0}));

    // A completed block keeps the short level's maximum of its own weighting.
    own.run(60, bass);
    asRating.run(60, bass);
    EXPECT_EQ(own.wert.GetBlockData().leqK, asRating.wert.GetBlockData().leqK);
}
