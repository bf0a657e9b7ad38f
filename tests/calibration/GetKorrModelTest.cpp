// The correction procedure's model driven through its steps with scripted
// levels: the source answers with the RMS values a test sets, the output and
// the questions record what the procedure did, and time advances only by the
// test's tick() calls.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <deque>
#include <memory>

#include "calibration/GetKorrModel.h"
#include "calibration/KorrLocation.h"
#include "data/Daten.h"
#include "engine/EngineConfig.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"
#include "tests/support/ScriptedOperator.h"

namespace sonvera {
namespace {

namespace t = textid::korr;
namespace s = korrstep;

// Converts decibels to an amplitude factor, 20 dB per factor of ten: -60 gives 0.001 and 6 about
// 1.995. It is the inverse of the 20 * log10 by which expected corrections are computed.
double fromDb(double dB) {
    return std::pow(10.0, dB / 20.0);
}

// Levels as the engine would give them: the one-second RMS of both inputs
// and, for the correction mode, the A-, C- and unweighted RMS of each input.
class ScriptSource : public KorrLevelSource {
  public:
    // The RMS values are kept apart from the weighted ones so that a test can move the watched
    // level without touching the values a correction is computed from.
    double rms1 = 0, rms2 = 0;
    double a1 = 0, c1 = 0, z1 = 0;
    double a2 = 0, c2 = 0, z2 = 0;
    bool engine = true;
    int inVol = -1, outVol = -1;
    int starts = 0, stops = 0;

    // A steady signal: input 1 at `level1` (A, C, Z as given relative to it).
    void steady(double rms, double a, double c, double z) {
        // The weighted values are stored as passed, not scaled by rms. Input 2 is left alone, so
        // tests with two microphones set its fields directly.
        rms1 = rms;
        a1 = a;
        c1 = c;
        z1 = z;
    }

    bool hasEngine() override { return engine; }
    double rmsSlow(int input) override { return input == 2 ? rms2 : rms1; }
    void startGetKorr() override { ++starts; }
    bool getKorrVal(double& a, double& c, double& z) override {
        a = a1;
        c = c1;
        z = z1;
        // The outputs are filled even when the answer is false, which happens as soon as one of
        // the three values is zero or negative.
        return a > 0 && c > 0 && z > 0;
    }
    void getKorrVgl(double& a, double& c, double& z) override {
        a = a2;
        c = c2;
        z = z2;
    }
    void stopGetKorr(double& a, double& c, double& z) override {
        ++stops;
        // Nothing is averaged here: the result is whatever the fields hold at the moment of
        // stopping, so a test must keep its levels set until the measurement ends.
        getKorrVal(a, c, z);
    }
    int inputVolume() override { return inVol; }
    int outputVolume() override { return outVol; }
};

class RecordingOutput : public KorrSignalOutput {
  public:
    // Signal and level changes share one list so that their order can be checked, such as the
    // level being set before the noise is switched on.
    std::vector<QString> events;  // "on", "off", "level -60"
    void setSignal(bool on) override {
        events.push_back(on ? QStringLiteral("on") : QStringLiteral("off"));
    }
    void setLevel(int dB) override { events.push_back(QStringLiteral("level %1").arg(dB)); }
    QString last() const { return events.empty() ? QString() : events.back(); }
};

class ScriptQuestions : public KorrQuestions {
  public:
    std::deque<bool> answers;  // one per question; none left answers false
    QStringList asked;
    bool reuseLocations(const QString& text, const QString&, const QString&,
                        const QString&) override {
        return answer(text);
    }
    bool removeLocation(const QString& text, const QString&, const QString&,
                        const QString&) override {
        return answer(text);
    }

  private:
    bool answer(const QString& text) {
        // The question is recorded before the queue is looked at, so one that finds no scripted
        // answer still shows up in asked.
        asked << text;
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
};

// Drives one GetKorrModel page by page. The helpers each expect a certain step on entry and leave
// the model on a known later one, so they must be called in the order of the procedure. ASSERT
// inside a helper ends only that helper, not the test that called it.
class GetKorrModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetCurrentLanguage(kLangEnglish);
        ASSERT_TRUE(dir_.isValid());
        store_ = std::make_unique<TKorrLocation>(dir_.path());
    }

    // A fresh run (the store lives on between runs, as in the program).
    GetKorrModel& open(KorrSetup setup = {}, int korrArt = korrmode::kNone) {
        // Assigning the new model destroys the previous one, so a reference from an earlier open()
        // must not be used after this call. The source, output, questions and store carry over
        // with whatever state they have.
        model_ = std::make_unique<GetKorrModel>(src_, out_, questions_, *store_,
                                                [this] { return now_; });
        // Setup and remembered method go in before start(), because the tests read the first page,
        // the preselected method and any question asked as soon as open() returns.
        model_->SetMode(setup);
        model_->SetCorrMode(korrArt);
        model_->start();
        return *model_;
    }

    // Ticks until the measurement ends or `limit` ticks have passed.
    int measure(GetKorrModel& m, int limit = 100000) {
        // The limit keeps a model that never stops its timer from hanging the test. The returned
        // count includes the tick that ended the measurement.
        int n = 0;
        while (m.measureTimerRunning() && n < limit) {
            m.tick();
            // The clock moves 100 ms, expressed in days, after the tick. When the loop ends, now_
            // is therefore one step past the time the last tick saw.
            now_ += 0.1 / 86400.0;
            ++n;
        }
        return n;
    }

    void describe(GetKorrModel& m, const QString& text) {
        ASSERT_EQ(m.page(), KorrPage::Edit) << "step " << m.stepIndex();
        // The text must have at least six characters, otherwise Next is not offered on this page.
        m.setMemo(text);
        m.next();
    }

    // Method 1 from the method page to the first measurement running, without noise.
    void toFirstImmission(GetKorrModel& m, int seconds = 15) {
        ASSERT_EQ(m.stepIndex(), s::kMethod);
        m.setMethod(korrmode::kSerial);
        m.next();
        ASSERT_EQ(m.stepIndex(), s::kConfig);
        // With music the caller must pass 60 or more, since the shorter durations are not enabled
        // there.
        m.setDuration(seconds);
        m.next();
        describe(m, QStringLiteral("Front of stage, left"));
        ASSERT_EQ(m.stepIndex(), s::kImmission);
        // This leads straight to the measurement only without the noise generator; with it, the
        // level adjustment page comes first.
        m.next();
        ASSERT_EQ(m.stepIndex(), s::kMeasureImmission);
    }

    // A further location, from the location list.
    void measureFurther(GetKorrModel& m, const QString& text, double a, double c, double z) {
        ASSERT_EQ(m.stepIndex(), s::kLocList);
        // The middle button on the list starts another location, while Next goes on to the
        // measurement position.
        m.middle();
        describe(m, text);
        ASSERT_EQ(m.stepIndex(), s::kFurther);
        src_.steady(0.1, a, c, z);
        m.next();
        ASSERT_EQ(m.stepIndex(), s::kMeasureFurther);
        measure(m);
        ASSERT_EQ(m.stepIndex(), s::kImmissionDone);
        // The location enters the store with this step, not when its measurement ends.
        m.next();
    }

    // From the location list through the measurement position.
    void measurePosition(GetKorrModel& m, double a, double c, double z) {
        ASSERT_EQ(m.stepIndex(), s::kLocList);
        m.next();
        describe(m, QStringLiteral("Mixing desk, row 12"));
        ASSERT_EQ(m.stepIndex(), s::kPosition);
        src_.steady(0.05, a, c, z);
        m.next();
        ASSERT_EQ(m.stepIndex(), s::kMeasurePosition);
        // The step reached is left to the caller: the result page, or the warning about positive
        // corrections if the levels give one.
        measure(m);
    }

    // Members are destroyed in reverse order, so the model declared last goes first, while the
    // store, source, output and questions it was built on still exist, and the directory goes
    // after the store that uses it.
    QTemporaryDir dir_;
    std::unique_ptr<TKorrLocation> store_;
    ScriptSource src_;
    RecordingOutput out_;
    ScriptQuestions questions_;
    TDateTime now_ = 45000.5;  // 2023-03-15 12:00
    std::unique_ptr<GetKorrModel> model_;
};

TEST_F(GetKorrModelTest, LevelBelowTheThresholdTimesOutOnThe31stWaitingTick) {
    GetKorrModel& m = open(KorrSetup{.minSpl = -60});
    toFirstImmission(m);
    // -61 dB is about 0.00089, just under the -60 dB threshold of 0.001.
    src_.steady(fromDb(-61), 0.001, 0.001, 0.001);
    EXPECT_EQ(m.measureIntervalMs(), GetKorrModel::kFirstTickMs);
    // Thirty waiting ticks are still tolerated; the next one gives up.
    for (int i = 0; i < 30; ++i)
        m.tick();
    EXPECT_TRUE(m.measureTimerRunning());
    EXPECT_EQ(m.measureIntervalMs(), GetKorrModel::kTickMs);
    EXPECT_EQ(m.stepIndex(), s::kMeasureImmission);
    m.tick();
    EXPECT_FALSE(m.measureTimerRunning());
    EXPECT_EQ(m.stepIndex(), s::kTimeoutImmission);
    EXPECT_EQ(m.warnHeader(), GetText(t::kLowHeader));
    EXPECT_FALSE(m.warnIsInformation());
    // The accumulation was never started, since the level did not once reach the threshold.
    EXPECT_EQ(src_.starts, 0);
    // Repeat appears only after the error delay, and goes back to the immission page.
    EXPECT_EQ(m.middleButton(), KorrMiddle::Hidden);
    EXPECT_FALSE(m.nextShown());
    ASSERT_TRUE(m.errorTimerPending());
    // The error delay is a timer of its own that the test fires by hand; ticks do not advance it.
    m.errorTimerElapsed();
    EXPECT_EQ(m.middleButton(), KorrMiddle::Repeat);
    m.middle();
    EXPECT_EQ(m.stepIndex(), s::kImmission);

    // Just above 0.001 the accumulation starts at once.
    m.next();
    // 0.00101 is about -59.9 dB. One tick is enough to start, with no further waiting.
    src_.rms1 = 0.00101;
    m.tick();
    EXPECT_EQ(src_.starts, 1);
    EXPECT_TRUE(m.measureTimerRunning());
}

TEST_F(GetKorrModelTest, TimeoutAtAFurtherLocationOffersRepeatAndBack) {
    GetKorrModel& m = open();
    toFirstImmission(m);
    src_.steady(0.1, 0.1, 0.1, 0.1);
    measure(m);
    // Next stores the first location and opens the list; the middle button then asks for the text
    // of a second one.
    m.next();
    m.middle();
    describe(m, QStringLiteral("Balcony, centre"));
    src_.steady(0.0001, 0.0001, 0.0001, 0.0001);
    m.next();
    ASSERT_EQ(m.stepIndex(), s::kMeasureFurther);
    // 30 waiting ticks plus the one that times out, the same count as at the first location.
    EXPECT_EQ(measure(m), 31);
    EXPECT_EQ(m.stepIndex(), s::kTimeoutFurther);
    EXPECT_TRUE(m.leftIsBack());
    m.errorTimerElapsed();
    ASSERT_EQ(m.middleButton(), KorrMiddle::Repeat);
    m.middle();
    EXPECT_EQ(m.stepIndex(), s::kFurther);
    m.next();
    // The level is still too low, so this attempt times out as well.
    measure(m);
    m.left();  // Back: the list with the first location only
    EXPECT_EQ(m.stepIndex(), s::kLocList);
    // The location whose measurement failed was described but never stored.
    EXPECT_EQ(store_->GetLocCount(), 1);
}

TEST_F(GetKorrModelTest, StabilityBandDependsOnMusicAndPosition) {
    struct Case {
        bool music;
        int seconds;
        bool atPosition;
        double driftDb;
        bool aborts;
    };
    // Without music a drift of 3 dB either way is the limit at both places. With music, 30 dB
    // passes at the immission location, but at the measurement position the limit is 25 dB, so 24
    // passes and 26 aborts. The music cases use 60 s because 15 s is not available to them.
    const Case cases[] = {
        {false, 15, false, 3.1, true},  {false, 15, false, -3.1, true},
        {false, 15, false, 2.9, false}, {true, 60, false, 30.0, false},
        {true, 60, true, 24.0, false},  {true, 60, true, 26.0, true},
        {false, 15, true, 3.1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "music " << c.music << " position " << c.atPosition
                                        << " drift " << c.driftDb);
        // The store outlives each model, so locations from the previous case would otherwise lead
        // to the question about reusing them and change the first page.
        store_->Clear();
        GetKorrModel& m = open(KorrSetup{.music = c.music});
        toFirstImmission(m, c.seconds);
        src_.steady(0.1, 0.1, 0.1, 0.1);
        if (c.atPosition) {
            measure(m);
            ASSERT_EQ(m.stepIndex(), s::kImmissionDone);
            // The first Next stores the location and shows the list, the second leaves it for the
            // measurement position's text.
            m.next();
            m.next();
            describe(m, QStringLiteral("Mixing desk"));
            m.next();
            ASSERT_EQ(m.stepIndex(), s::kMeasurePosition);
        }
        m.tick();  // starts the accumulation
        // Five ticks at a constant 0.1 give the drift something to be compared with.
        for (int i = 0; i < 5; ++i)
            m.tick();
        // Only the RMS moves: 3.1 dB up is about 0.143. The weighted values stay put, so an abort
        // comes from the watched level alone.
        src_.rms1 = 0.1 * fromDb(c.driftDb);
        m.tick();
        if (c.aborts) {
            EXPECT_EQ(m.stepIndex(), s::kVariation);
            EXPECT_FALSE(m.measureTimerRunning());
            EXPECT_TRUE(m.stepAlarm());
            EXPECT_EQ(m.warnHeader(), GetText(t::kVariesHeader));
            EXPECT_TRUE(m.warnText().contains(c.music ? QStringLiteral("more than 25 dB")
                                                      : QStringLiteral("more than 3 dB")))
                << m.warnText().toStdString();
            EXPECT_EQ(out_.last(), QStringLiteral("off"));
            EXPECT_FALSE(m.nextShown());
            m.errorTimerElapsed();
            EXPECT_TRUE(m.nextShown());
        } else {
            EXPECT_TRUE(m.measureTimerRunning());
        }
    }
}

TEST_F(GetKorrModelTest, NoiseGeneratorLevelRampsAndTheVolumeIsGuarded) {
    // This is the session's output volume. It is stored with the location and compared again
    // during the later measurement.
    src_.outVol = 50;
    GetKorrModel& m = open(KorrSetup{.outputRunning = true});
    ASSERT_TRUE(m.noise());  // an empty store defaults to the noise generator
    m.setMethod(korrmode::kSerial);
    m.next();
    m.next();
    describe(m, QStringLiteral("Front of stage"));
    ASSERT_EQ(m.stepIndex(), s::kImmission);
    EXPECT_EQ(m.GetWebString(), QStringLiteral("4;0;0;0;ON;"));
    m.next();
    ASSERT_EQ(m.stepIndex(), s::kLevelAdjust);
    // The level is set while the signal is off, so the noise begins at -60 dB and not at whatever
    // level was left from before.
    EXPECT_EQ(out_.events, (std::vector<QString>{"off", "level -60", "on"}));
    EXPECT_TRUE(m.levelControlsEnabled());
    src_.steady(0.1, 0.1, 0.1, 0.1);
    EXPECT_EQ(m.GetWebString(), QStringLiteral("11;-20;0;0;-60dB;"));
    m.startRamp(-20);
    int ramps = 0;
    while (m.rampRunning() && ramps < 100) {
        m.rampTick();
        ++ramps;
    }
    // One dB per tick: from -60 to -20 takes 40.
    EXPECT_EQ(ramps, 40);
    EXPECT_EQ(m.spinLevel(), -20);
    EXPECT_EQ(out_.last(), QStringLiteral("level -20"));
    m.next();
    measure(m);
    ASSERT_EQ(m.stepIndex(), s::kImmissionDone);
    // After the measurement the noise is turned down to -90 dB, not switched off.
    EXPECT_EQ(out_.last(), QStringLiteral("level -90"));
    m.next();
    EXPECT_EQ(store_->GetSeV(), -20);
    EXPECT_EQ(store_->GetOutVol(), 50);
    m.next();
    describe(m, QStringLiteral("Mixing desk"));
    ASSERT_EQ(m.stepIndex(), s::kPosition);

    // Before the measurement position the noise ramps up from -60 dB to the
    // stored level; the measurement starts when it arrives.
    out_.events.clear();
    m.next();
    EXPECT_EQ(out_.events, (std::vector<QString>{"level -60", "on"}));
    ramps = 0;
    while (m.rampRunning() && ramps < 100) {
        // Measuring during the ramp would take in levels that are still rising.
        EXPECT_FALSE(m.measureTimerRunning());
        m.rampTick();
        ++ramps;
    }
    EXPECT_EQ(ramps, 40);
    ASSERT_EQ(m.stepIndex(), s::kMeasurePosition);
    ASSERT_TRUE(m.measureTimerRunning());
    // Two ticks at the unchanged volume of 50 show that the guard does not trip by itself.
    m.tick();
    m.tick();
    EXPECT_TRUE(m.measureTimerRunning());

    // The session's output volume changes: only Cancel leaves the warning.
    src_.outVol = 40;
    m.tick();
    EXPECT_FALSE(m.measureTimerRunning());
    EXPECT_EQ(m.warnHeader(), GetText(t::kVolumeHeader));
    EXPECT_FALSE(m.nextShown());
    EXPECT_EQ(m.middleButton(), KorrMiddle::Hidden);
    EXPECT_EQ(m.leftCaption(), GetText(t::kCancel));
    m.left();
    EXPECT_EQ(m.result(), KorrResult::Cancel);
}

TEST_F(GetKorrModelTest, MusicAllowsOnlyLongDurations) {
    GetKorrModel& m = open(KorrSetup{.music = true});
    for (int d : {15, 30, 45})
        EXPECT_FALSE(m.durationEnabled(d)) << d;
    EXPECT_TRUE(m.durationEnabled(60));
    EXPECT_TRUE(m.durationEnabled(120));
    // A disabled duration does not take effect: 60 s remains in force.
    m.setDuration(15);
    EXPECT_EQ(m.GetMessDauer(), 60);
    m.setDuration(120);
    EXPECT_EQ(m.GetMessDauer(), 120);

    GetKorrModel& n = open(KorrSetup{.music = false});
    EXPECT_TRUE(n.durationEnabled(15));
    n.setDuration(15);
    EXPECT_EQ(n.GetMessDauer(), 15);
}

TEST_F(GetKorrModelTest, PositiveCorrectionsAskBeforeTheyAreUsed) {
    struct Case {
        double a, c, z;
        int lines;  // 0: accepted without warning
    };
    // Three corrections of 1.0 dB pass, while 1.2 raises the warning. Once raised, it lists each
    // positive value, including the 0.9 that lies below that limit, so the first case expects two
    // lines.
    const Case cases[] = {{0.9, -3.0, 1.2, 2}, {1.0, 1.0, 1.0, 0}, {-2.0, 1.5, -1.0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.c << " " << c.z);
        // Each case needs an empty store, or the location of the case before would be offered
        // again.
        store_->Clear();
        GetKorrModel& m = open();
        toFirstImmission(m);
        src_.steady(0.1, 0.1, 0.1, 0.1);
        measure(m);
        m.next();
        // A correction is the immission level minus the position level in dB. With 0.1 at the
        // immission location, a position level of 0.1 * fromDb(-1.2), about 0.087, gives +1.2 dB.
        measurePosition(m, 0.1 * fromDb(-c.a), 0.1 * fromDb(-c.c), 0.1 * fromDb(-c.z));
        if (c.lines == 0) {
            EXPECT_EQ(m.stepIndex(), s::kResult);
            continue;
        }
        ASSERT_EQ(m.stepIndex(), s::kPositive);
        EXPECT_TRUE(m.warnIsInformation());
        EXPECT_EQ(m.warnHeader(), GetText(c.lines >= 2 ? t::kPositiveMany : t::kPositiveOne));
        const QString body = m.warnText();
        // The listed values stand in front of the fixed explanation, so cutting there leaves just
        // the lines to count.
        const QString lines = body.left(body.indexOf(GetText(t::kPositiveText)));
        EXPECT_EQ(lines.split(QStringLiteral("\r\n")).size(), c.lines) << lines.toStdString();
        // One line per positive correction, in the order A, C, Z.
        const double values[3] = {c.a, c.c, c.z};
        const int labels[3] = {t::kValueA, t::kValueC, t::kValueZ};
        for (int w = 0; w < 3; ++w) {
            const QString line = GetText(labels[w]) + QStringLiteral(": ") +
                                 QString::number(values[w], 'f', 1) + QStringLiteral(" dB");
            // A negative value must be absent from the list, so this checks both directions.
            EXPECT_EQ(lines.contains(line), values[w] > 0) << w;
        }
        EXPECT_EQ(m.middleButton(), KorrMiddle::Repeat);
        // Repeat measures the measurement position again; Next accepts.
        m.middle();
        EXPECT_EQ(m.stepIndex(), s::kPositionText);
        // The position's text from the first pass is still there, so Next works without entering
        // it again.
        m.next();
        m.next();
        measure(m);
        ASSERT_EQ(m.stepIndex(), s::kPositive);
        m.next();
        EXPECT_EQ(m.stepIndex(), s::kResult);
        // The repeated measurement sees the same levels and must replace the old result with an
        // equal one, not add to it.
        EXPECT_NEAR(m.klZ(), c.z, 1e-9);
    }
}

TEST_F(GetKorrModelTest, SerialRunStoresTheCorrections) {
    GetKorrModel& m = open();
    EXPECT_EQ(m.stepIndex(), s::kMethod);
    EXPECT_TRUE(questions_.asked.isEmpty());  // nothing stored, nothing to ask
    toFirstImmission(m);
    // Immission location 6 dB below the desk in A, 3 dB in C, 1 dB in Z.
    src_.steady(0.1, 0.05, 0.08, 0.09);
    const int ticks = measure(m);
    EXPECT_EQ(ticks, 1 + 150);  // the start, then 15 s of 100 ms ticks
    EXPECT_EQ(m.stepIndex(), s::kImmissionDone);
    EXPECT_EQ(m.progressText(), GetText(t::kCompleted));
    // The finished measurement is not in the store until Next confirms it.
    EXPECT_EQ(store_->GetLocCount(), 0);
    m.next();
    EXPECT_EQ(store_->GetLocCount(), 1);
    EXPECT_EQ(store_->GetDauer(), 15);
    ASSERT_EQ(m.stepIndex(), s::kLocList);
    EXPECT_EQ(m.GetWebString(), QStringLiteral("30;0;0;0;Front of stage, left"));

    // The desk is set louder than the location by the expected amounts: 0.05 * fromDb(6) is about
    // 0.0998, which gives -6 dB in A.
    measurePosition(m, 0.05 * fromDb(6.0), 0.08 * fromDb(3.0), 0.09 * fromDb(1.0));
    ASSERT_EQ(m.stepIndex(), s::kResult);
    EXPECT_NEAR(m.klA(), -6.0, 0.1);
    EXPECT_NEAR(m.klC(), -3.0, 0.1);
    EXPECT_NEAR(m.klZ(), -1.0, 0.1);
    EXPECT_EQ(m.resultRow(0).value, QStringLiteral("-6.0 dB"));
    EXPECT_EQ(m.resultRow(0).location, QStringLiteral("Front of stage, left"));
    EXPECT_EQ(m.resultRow(0).color, KorrColor::Green);
    EXPECT_EQ(m.nextCaption(), QStringLiteral("OK"));
    const TDateTime endOfPosition = now_ - 0.1 / 86400.0;  // the last tick's time
    m.next();
    EXPECT_EQ(m.result(), KorrResult::Ok);
    EXPECT_EQ(out_.last(), QStringLiteral("off"));

    TDaten rec;
    // 7 is 4 + 2 + 1. A measured correction clears the bit of value 2 and leaves the others, hence
    // 5 below, and the path of the old source file is emptied with it.
    rec.SetCopyMode(7);
    rec.SetCopyKorFrom(QStringLiteral("/old/file.svm"));
    ASSERT_TRUE(m.SetKorrResults(rec));
    EXPECT_NEAR(rec.GetKorr(kFilterA), -6.0, 0.1);
    EXPECT_NEAR(rec.GetKorr(kFilterC), -3.0, 0.1);
    EXPECT_NEAR(rec.GetKorr(kFilterZ), -1.0, 0.1);
    EXPECT_EQ(rec.GetKorrArt(), CorrectionKind::Serial);
    EXPECT_EQ(rec.GetKorrText(kFilterA), QStringLiteral("Front of stage, left"));
    EXPECT_EQ(rec.GetKorrText(kKorrMeasurementId), QStringLiteral("Mixing desk, row 12"));
    // A weighting carries the time of the location that supplied it, while the measurement
    // position carries the time its own measurement ended.
    EXPECT_EQ(rec.GetKorrTime(kFilterC), store_->GetDateTime(0));
    EXPECT_NEAR(rec.GetKorrTime(kKorrMeasurementId), endOfPosition, 1e-9);
    EXPECT_EQ(rec.GetCopyMode(), 5);
    EXPECT_TRUE(rec.GetCopyKorFrom().isEmpty());
}

TEST_F(GetKorrModelTest, SerialWithThreeLocationsTakesTheLoudestPerWeighting) {
    GetKorrModel& m = open();
    toFirstImmission(m);
    src_.steady(0.1, 0.2, 0.1, 0.3);  // loudest in A and Z
    measure(m);
    m.next();
    measureFurther(m, QStringLiteral("Balcony, centre"), 0.1, 0.4, 0.1);  // loudest in C
    measureFurther(m, QStringLiteral("Bar at the back"), 0.05, 0.05, 0.05);
    ASSERT_EQ(store_->GetLocCount(), 3);

    const auto rows = m.locRows();
    // Only locations that are loudest in some weighting get a row. The third one, at 0.05
    // throughout, wins none, so it is missing here although the footer counts it.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].labels, QStringLiteral("RIA, RIZ"));
    EXPECT_EQ(rows[0].text, QStringLiteral("Front of stage, left"));
    EXPECT_EQ(rows[1].labels, QStringLiteral("RIC"));
    EXPECT_EQ(rows[1].text, QStringLiteral("Balcony, centre"));
    EXPECT_EQ(m.locListFooter(), QStringLiteral("The list contains 3 measurements"));
    // Pointing at a row replaces the count in the footer with the details of its location.
    m.hoverLocation(1);
    EXPECT_EQ(m.locListFooter(), store_->GetValueInfoString(1));
    EXPECT_EQ(m.GetWebString(),
              QStringLiteral("30;0;0;0;A, Z: Front of stage, left \u00a7 C:   Balcony, centre"));

    measurePosition(m, 0.1, 0.1, 0.1);
    ASSERT_EQ(m.stepIndex(), s::kPositive);  // +6 dB in A, +12 dB in C, +9.5 in Z
    EXPECT_NEAR(m.klA(), 20 * std::log10(0.2 / 0.1), 1e-9);
    EXPECT_NEAR(m.klC(), 20 * std::log10(0.4 / 0.1), 1e-9);
    EXPECT_NEAR(m.klZ(), 20 * std::log10(0.3 / 0.1), 1e-9);
    m.next();
    // Row 1 is C, whose maximum of 0.4 came from the second location; each weighting names its own
    // source.
    EXPECT_EQ(m.resultRow(1).location, QStringLiteral("Balcony, centre"));
}

TEST_F(GetKorrModelTest, StoredLocationsAreOfferedAgain) {
    // A first run leaves one location behind.
    GetKorrModel& m = open();
    toFirstImmission(m);
    src_.steady(0.1, 0.1, 0.1, 0.1);
    measure(m);
    m.next();
    // Cancelling discards the run but not the location already stored, which is what the next
    // open() finds.
    m.cancel();
    EXPECT_EQ(m.result(), KorrResult::Cancel);
    EXPECT_EQ(out_.last(), QStringLiteral("level -90"));
    ASSERT_EQ(store_->GetLocCount(), 1);

    // Apply: the list opens at once with the stored duration fixed.
    questions_.answers = {true};
    GetKorrModel& r = open(KorrSetup{}, korrmode::kSerial);
    ASSERT_EQ(questions_.asked.size(), 1);
    EXPECT_TRUE(questions_.asked[0].startsWith(GetText(t::kReuseOne)));
    EXPECT_EQ(r.stepIndex(), s::kLocList);
    // New locations must be comparable with the stored ones, so the duration can no longer be
    // chosen.
    EXPECT_FALSE(r.durationEnabled(30));
    // Clicking the row and answering "Clear" empties the store: method page.
    questions_.answers = {true};
    r.clickLocation(0);
    EXPECT_EQ(store_->GetLocCount(), 0);
    EXPECT_EQ(r.stepIndex(), s::kMethod);

    // A store measured under another calibration is not offered.
    store_->Clear();
    // The store is filled directly with a calibration value of 120.0, and the model below opens
    // with 121.0. The levels are then not comparable, so the location is dropped without a
    // question.
    ASSERT_TRUE(store_->SetKorrConfig(15, false, -60, -1, -1, 120.0, 0, KorrLocMode::OneMic));
    ASSERT_EQ(store_->Add(0.1, 0.1, 0.1, now_, 0.1, 0.1, 0.1, QStringLiteral("Somewhere")).index,
              0);
    questions_.asked.clear();
    GetKorrModel& x = open(KorrSetup{.calVal = 121.0});
    EXPECT_TRUE(questions_.asked.isEmpty());
    EXPECT_EQ(x.stepIndex(), s::kMethod);
    EXPECT_EQ(store_->GetLocCount(), 0);
}

TEST_F(GetKorrModelTest, ParallelRunWithTwoMicrophones) {
    GetKorrModel& m = open(KorrSetup{.canDual = true});
    ASSERT_EQ(m.stepIndex(), s::kMethod);
    EXPECT_EQ(m.korrMode(), korrmode::kTwoMics);  // preselected with two microphones
    EXPECT_TRUE(m.stepShown(14));
    m.next();
    EXPECT_EQ(m.stepIndex(), s::kDualInfo);
    m.next();
    m.next();  // configuration
    // With two microphones both texts are asked for before measuring, since both places are
    // recorded at once.
    describe(m, QStringLiteral("Front of stage"));
    describe(m, QStringLiteral("Mixing desk"));
    ASSERT_EQ(m.stepIndex(), s::kImmissionDual);
    m.next();
    ASSERT_EQ(m.stepIndex(), s::kMeasureDual);
    // The reference microphone hears 6 dB less in A, 2 dB more in C, the same in Z.
    src_.rms1 = 0.1;
    src_.rms2 = 0.1;
    src_.a1 = 0.1;
    src_.c1 = 0.1;
    src_.z1 = 0.1;
    // The correction is input 2 relative to input 1: 20 * log10(a2 / a1) gives -6 dB here.
    src_.a2 = 0.1 * fromDb(-6.0);
    src_.c2 = 0.1 * fromDb(2.0);
    src_.z2 = 0.1;
    // The first tick starts the accumulation, the second has values for the monitor to show.
    m.tick();
    m.tick();
    EXPECT_EQ(m.monitorLine(0), QStringLiteral("\u0394A: -6.0 dB"));
    // The colour follows the sign: green for negative, red for +2 dB, yellow for zero.
    EXPECT_EQ(m.monitorColor(0), KorrColor::Green);
    EXPECT_EQ(m.monitorColor(1), KorrColor::Red);
    EXPECT_EQ(m.monitorColor(2), KorrColor::Yellow);
    EXPECT_TRUE(m.GetWebString().startsWith(QStringLiteral("26;-60;20;0;15;")))
        << m.GetWebString().toStdString();
    measure(m);
    ASSERT_EQ(m.stepIndex(), s::kPositive);  // C is +2 dB
    EXPECT_EQ(m.warnHeader(), GetText(t::kPositiveOne));
    m.next();
    ASSERT_EQ(m.stepIndex(), s::kLocList);
    EXPECT_TRUE(store_->IsDualKorr());
    m.next();
    // No measurement of the position follows the list, because the parallel run already contains
    // it.
    ASSERT_EQ(m.stepIndex(), s::kResult);
    m.next();
    ASSERT_EQ(m.result(), KorrResult::Ok);
    TDaten rec;
    m.SetKorrResults(rec);
    EXPECT_NEAR(rec.GetKorr(kFilterA), -6.0, 0.1);
    EXPECT_NEAR(rec.GetKorr(kFilterC), 2.0, 0.1);
    EXPECT_NEAR(rec.GetKorr(kFilterZ), 0.0, 0.1);
    EXPECT_EQ(rec.GetKorrArt(), CorrectionKind::TwoMicrophones);
    EXPECT_EQ(rec.GetKorrText(kFilterA), QStringLiteral("Front of stage"));
    EXPECT_EQ(rec.GetKorrText(kKorrMeasurementId), QStringLiteral("Mixing desk"));
}

TEST_F(GetKorrModelTest, ReferenceCalibrationAboveGivesPositiveCorrections) {
    // kalDiv is added to the measured difference in dB. Both inputs are set equal below, so each
    // correction is exactly this 2.0.
    GetKorrModel& m = open(KorrSetup{.canDual = true, .kalDiv = 2.0});
    m.next();
    m.next();
    m.next();
    describe(m, QStringLiteral("Front of stage"));
    describe(m, QStringLiteral("Mixing desk"));
    m.next();
    src_.rms1 = src_.rms2 = 0.1;
    src_.a1 = src_.c1 = src_.z1 = src_.a2 = src_.c2 = src_.z2 = 0.05;
    measure(m);
    ASSERT_EQ(m.stepIndex(), s::kPositive);
    EXPECT_NEAR(m.klA(), 2.0, 1e-9);
    EXPECT_NEAR(m.klC(), 2.0, 1e-9);
    EXPECT_NEAR(m.klZ(), 2.0, 1e-9);
    EXPECT_EQ(m.warnHeader(), GetText(t::kPositiveMany));
}

TEST_F(GetKorrModelTest, AMethodThatIsNotOfferedIsNotPreselected) {
    // The record remembers two microphones, but only one is in use now.
    GetKorrModel& m = open(KorrSetup{.canDual = false}, korrmode::kTwoMics);
    ASSERT_EQ(m.stepIndex(), s::kMethod);
    EXPECT_EQ(m.korrMode(), korrmode::kSerial);
    EXPECT_FALSE(m.methodShown(korrmode::kTwoMics));
    // Direct entry is not allowed by the default setup either, so it falls back to the serial
    // method in the same way.
    GetKorrModel& d = open(KorrSetup{}, korrmode::kDirect);
    EXPECT_EQ(d.korrMode(), korrmode::kSerial);
}

TEST_F(GetKorrModelTest, NoCorrectionStoresZeroWithTheDescription) {
    GetKorrModel& m = open();
    m.setMethod(korrmode::kNoCorrection);
    m.next();
    ASSERT_EQ(m.stepIndex(), s::kDescription);
    m.setMemo(QStringLiteral("Desk"));  // four characters are not enough
    EXPECT_FALSE(m.nextShown());
    EXPECT_EQ(m.descriptionHint(), GetText(t::kShortText));
    describe(m, QStringLiteral("Mixing desk is the loudest place"));
    ASSERT_EQ(m.stepIndex(), s::kResult);
    m.next();
    TDaten rec;
    // Old values are put in first so that the zeros below prove they are overwritten and not just
    // missing.
    rec.SetKorrVal(kFilterA, -4);
    rec.SetKorrTime(kFilterC, 44000);
    rec.SetKorrTime(kFilterZ, 44000);
    m.SetKorrResults(rec);
    EXPECT_EQ(rec.GetKorr(kFilterA), 0.0);
    // An exact comparison works because this path measures nothing and the clock therefore stands
    // still.
    EXPECT_EQ(rec.GetKorrTime(kFilterA), now_);
    // Only A and the measurement position get the time; C and Z are reset to zero.
    EXPECT_EQ(rec.GetKorrTime(kFilterC), 0.0);
    EXPECT_EQ(rec.GetKorrTime(kFilterZ), 0.0);
    EXPECT_EQ(rec.GetKorrTime(kKorrMeasurementId), now_);
    EXPECT_EQ(rec.GetKorrText(kFilterA), QStringLiteral("Mixing desk is the loudest place"));
    EXPECT_EQ(rec.GetKorrArt(), CorrectionKind::NoCorrection);
}

TEST_F(GetKorrModelTest, DirectEntryParsesWithTheDecimalSeparator) {
    for (QChar sep : {QLatin1Char('.'), QLatin1Char(',')}) {
        SCOPED_TRACE(QString(sep).toStdString());
        GetKorrModel& m = open(KorrSetup{.allowDirect = true});
        m.setDecimalSeparator(sep);
        EXPECT_TRUE(m.methodShown(korrmode::kDirect));
        m.setMethod(korrmode::kDirect);
        m.next();
        describe(m, QStringLiteral("Front of stage"));
        describe(m, QStringLiteral("Mixing desk"));
        ASSERT_EQ(m.stepIndex(), s::kValues);
        EXPECT_EQ(m.valueHint(), GetText(sep == QLatin1Char(',') ? t::kUseComma : t::kUseDot));
        // This parses only where the comma is the decimal separator; the other two entries do not
        // depend on it.
        m.setValueText(0, QStringLiteral("2,5"));
        m.setValueText(1, QStringLiteral("-3"));
        m.setValueText(2, QStringLiteral("x"));
        EXPECT_TRUE(m.valueRed(2));
        EXPECT_FALSE(m.nextShown());
        // With the third field repaired, the first alone decides whether Next is offered.
        m.setValueText(2, QStringLiteral("0"));
        if (sep == QLatin1Char('.')) {
            EXPECT_TRUE(m.valueRed(0));
            // An entry that cannot be parsed leaves a marker value, not zero, which would be a
            // legitimate correction.
            EXPECT_EQ(m.klA(), GetKorrModel::kInvalid);
            EXPECT_FALSE(m.nextShown());
            continue;
        }
        EXPECT_FALSE(m.valueRed(0));
        EXPECT_EQ(m.klA(), 2.5);
        ASSERT_TRUE(m.nextShown());
        m.next();
        ASSERT_EQ(m.stepIndex(), s::kResult);
        m.next();
        TDaten rec;
        m.SetKorrResults(rec);
        EXPECT_EQ(rec.GetKorr(kFilterA), 2.5);
        // The first description serves the weightings, the second the measurement position.
        EXPECT_EQ(rec.GetKorrText(kFilterC), QStringLiteral("Front of stage"));
        EXPECT_EQ(rec.GetKorrText(kKorrMeasurementId), QStringLiteral("Mixing desk"));
        EXPECT_EQ(rec.GetKorrArt(), CorrectionKind::Entered);
    }
}

TEST_F(GetKorrModelTest, WebStatusOfTheConfigurationPage) {
    GetKorrModel& m = open();
    m.setMethod(korrmode::kSerial);
    m.next();
    ASSERT_EQ(m.stepIndex(), s::kConfig);
    m.setDuration(60);
    EXPECT_EQ(m.GetWebString(), QStringLiteral("24;0;0;0;Duration 1 min;"));
    m.setDuration(15);
    EXPECT_EQ(m.GetWebString(), QStringLiteral("24;0;0;0;Duration 15s;;"));
}

TEST_F(GetKorrModelTest, RemoteCommandsNeedIpControl) {
    GetKorrModel& m = open(KorrSetup{.ipAvailable = true}, korrmode::kSerial);
    ASSERT_EQ(m.stepIndex(), s::kMethod);
    // ipAvailable alone is not enough: a command is ignored, without moving the page, until
    // UseIp(true) has been called.
    m.TalkToMe(korrremote::kNext, 0);
    EXPECT_EQ(m.stepIndex(), s::kMethod);
    m.UseIp(true);
    ASSERT_TRUE(m.IsIpEnabled());
    m.TalkToMe(korrremote::kNext, 0);
    EXPECT_EQ(m.stepIndex(), s::kConfig);
    m.TalkToMe(korrremote::kCancel, 0);
    EXPECT_EQ(m.result(), KorrResult::Cancel);
}

// Extends the fixture with real measurement files: writeFile saves a record into the temporary
// directory, toFilePage brings a model to the page that selects one, and the tests compare what
// arrives in the result with what was saved.
class GetKorrImportTest : public GetKorrModelTest {
  protected:
    QString writeFile(const QString& name, const QString& pw) {
        TDaten d;
        d.SetVeranstaltung(QStringLiteral("Summer Open Air"));
        d.SetLocationText(QStringLiteral("Harbour stage"));
        // The three values differ so that swapped weightings would be noticed.
        d.SetKorrVal(kFilterA, -4.5);
        d.SetKorrVal(kFilterC, -2.0);
        d.SetKorrVal(kFilterZ, -1.0);
        d.SetKorrTime(kFilterA, 44900.25);
        d.SetKorrTime(kFilterC, 44900.25);
        d.SetKorrTime(kFilterZ, 44900.25);
        d.SetKorrTime(kKorrMeasurementId, 44900.3);
        d.SetKorrText(kFilterA, QStringLiteral("First row"));
        d.SetKorrText(kFilterC, QStringLiteral("First row"));
        d.SetKorrText(kFilterZ, QStringLiteral("First row"));
        d.SetKorrText(kKorrMeasurementId, QStringLiteral("FOH tower"));
        d.SetKorrArt(CorrectionKind::TwoMicrophones);
        const QString fn = dir_.filePath(name);
        // ASSERT returns without a value and cannot be used in a function that returns one, so a
        // failed save is reported while the test goes on.
        EXPECT_TRUE(d.SaveToFile(fn, pw));
        return fn;
    }

    GetKorrModel& toFilePage() {
        GetKorrModel& m = open();
        m.setPasswordProvider(&operator_);
        m.setMethod(korrmode::kImport);
        m.next();
        EXPECT_EQ(m.stepIndex(), s::kFile);
        return m;
    }

    test::ScriptedOperator operator_;
};

TEST_F(GetKorrImportTest, ReadsTheCorrectionsOfAMeasurementFile) {
    const QString fn = writeFile(QStringLiteral("show.svm"), QString());
    GetKorrModel& m = toFilePage();
    EXPECT_FALSE(m.nextShown());
    EXPECT_EQ(m.fileInfo(), GetText(t::kSelectFile));
    m.selectFile(fn);
    // The event name and the location come first, and the text of the measurement position comes
    // last.
    EXPECT_TRUE(m.fileInfo().startsWith(QStringLiteral("Summer Open Air\r\nHarbour stage\r\n")))
        << m.fileInfo().toStdString();
    EXPECT_TRUE(m.fileInfo().endsWith(QStringLiteral("\r\nFOH tower")));
    ASSERT_TRUE(m.nextShown());
    m.next();
    ASSERT_EQ(m.stepIndex(), s::kResult);
    EXPECT_EQ(m.resultRow(0).location, QStringLiteral("First row"));
    m.next();
    TDaten rec;
    // The counterpart to a measured correction: importing sets the bit of value 2, so 1 becomes 3,
    // and the path of the source is recorded.
    rec.SetCopyMode(1);
    m.SetKorrResults(rec);
    EXPECT_EQ(rec.GetKorr(kFilterA), -4.5);
    EXPECT_EQ(rec.GetKorr(kFilterC), -2.0);
    // The kind is the one saved in the file; nothing in the record says import except the copy
    // mode and path.
    EXPECT_EQ(rec.GetKorrArt(), CorrectionKind::TwoMicrophones);
    EXPECT_EQ(rec.GetCopyMode(), 3);
    EXPECT_EQ(rec.GetCopyKorFrom(), fn);
    EXPECT_EQ(rec.GetKorrTime(kKorrMeasurementId), 44900.3);
    EXPECT_EQ(rec.GetKorrText(kFilterZ), QStringLiteral("First row"));
    EXPECT_EQ(rec.GetKorrText(kKorrMeasurementId), QStringLiteral("FOH tower"));
}

TEST_F(GetKorrImportTest, UnreadableFilesKeepTheFilePage) {
    const QString good = writeFile(QStringLiteral("good.svm"), QString());
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const QString cut = dir_.filePath(QStringLiteral("cut.svm"));
    QFile out(cut);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // A third of a valid file begins correctly but ends early, so the reader meets missing data,
    // not a foreign format.
    out.write(bytes.left(bytes.size() / 3));
    // Closing writes out the buffered bytes before the model opens the same file.
    out.close();

    GetKorrModel& m = toFilePage();
    m.selectFile(cut);
    EXPECT_EQ(m.fileInfo(), GetText(t::kUnreadable) + QStringLiteral("cut.svm"));
    EXPECT_FALSE(m.nextShown());

    // An encrypted file: the password prompt is cancelled, then answered.
    const QString locked = writeFile(QStringLiteral("locked.svm"), QStringLiteral("secret"));
    // Selecting the file only recognises that it is protected; the password is asked for on Next,
    // which is why Next is offered already.
    m.selectFile(locked);
    EXPECT_EQ(m.fileInfo(), GetText(t::kProtected));
    ASSERT_TRUE(m.nextShown());
    // No password is queued, which counts as a cancelled prompt: the page stays and none of the
    // file's values are taken over.
    m.next();
    EXPECT_EQ(operator_.prompts, 1);
    EXPECT_EQ(m.stepIndex(), s::kFile);
    EXPECT_EQ(m.fileInfo(), GetText(t::kProtected));
    EXPECT_NE(m.klA(), -4.5);
    operator_.passwords = {QStringLiteral("secret")};
    // The same file can be tried again without selecting it anew.
    m.next();
    EXPECT_EQ(m.stepIndex(), s::kResult);
    EXPECT_EQ(m.klA(), -4.5);
}

}  // namespace
}  // namespace sonvera
