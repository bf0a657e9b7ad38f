// The calibration wizard driven end to end over the real level engine: a
// recording of a 1 kHz tone stands in for the calibrator, the engine runs
// offline at the pace of the samples, and the wizard reads it through the
// same source the desktop program uses.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "calibration/CalLog.h"
#include "calibration/CalibrationResult.h"
#include "calibration/KalibrierungModel.h"
#include "calibration/WertLevelSource.h"
#include "data/Daten.h"
#include "engine/Levels.h"
#include "engine/OfflineRun.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"
#include "tests/support/Signals.h"

namespace sonvera {
namespace {

using test::Signal;
namespace t = textid::wizard;

constexpr int kRate = 48000;
constexpr int64_t kTickFrames = kRate / 4;
constexpr TDateTime kNow = 46000.5;
// The highest limit of the DIN preset (the peak limit).
constexpr double kHighestLimit = 135;

// A tone whose calibration comes out near `calibration` dB for a calibrator
// of `reference` dB: the amplitude that puts its RMS at reference - calibration dBFS.
double amplitudeFor(double reference, double calibration) {
    return std::sqrt(2.0) * std::pow(10.0, (reference - calibration) / 20.0);
}

// The engine as the main window sets it up while the wizard is open: a peak
// window of two samples, a 10 s short period, and whatever calibration (K_A)
// and corrections were in force.
EngineSettings wizardEngine(double kA, bool twoMics) {
    EngineSettings s;
    s.sampleRate = kRate;
    s.kA = kA;
    s.kC = kA;
    s.peakSamples = kPeakWindowPeak;
    s.leqKurzSamples = subBlocksOfSeconds(10);
    s.micMode = twoMics ? kMicModeTwo : 1;
    return s;
}

struct Rig {
    explicit Rig(double kA = 0, bool twoMics = false)
        : run(SettingsEngineConfig(wizardEngine(kA, twoMics)), 1'700'000'000'000, 0),
          source(run.wert()),
          model(source, &log, [] { return kNow; }) {
        model.setHighestLimit(kHighestLimit);
    }

    // One timer tick: 250 ms of samples into the engine, then the wizard.
    void tick() {
        std::vector<double> m(kTickFrames), r(kTickFrames);
        for (int64_t i = 0; i < kTickFrames; ++i) {
            m[static_cast<size_t>(i)] = mic1(fed + i);
            r[static_cast<size_t>(i)] = mic2(fed + i);
        }
        run.feed(m.data(), r.data(), kTickFrames);
        fed += kTickFrames;
        if (model.isTimerRunning()) model.tick();
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i)
            tick();
    }
    // Ticks until the pre-check offers Next (false when it never does).
    bool untilNext(int limit = 40) {
        for (int i = 0; i < limit; ++i) {
            tick();
            if (model.rightMode() == ButtonMode::Next) return true;
        }
        return false;
    }
    // Ticks until the measuring phase has ended.
    void untilMeasured(int limit = 120) {
        for (int i = 0; i < limit && model.measuringRunning(); ++i)
            tick();
    }
    // From the measurement page: start, pass the pre-check, measure.
    void measure() {
        ASSERT_EQ(model.page(), CalPage::VGL);
        ASSERT_EQ(model.rightMode(), ButtonMode::Start);
        model.rightButton();
        ASSERT_TRUE(untilNext()) << model.bigLabel().toStdString();
        model.rightButton();
        ASSERT_TRUE(model.measuringRunning());
        untilMeasured();
    }
    // Through the wizard of a one-microphone calibration to its measurement page.
    void toMeasurementPage(double reference) {
        ASSERT_EQ(model.page(), CalPage::Beschreibung);
        model.rightButton();
        ASSERT_EQ(model.page(), CalPage::Kalibrierung);
        model.editNominal(QString::number(reference, 'f', 1));
        model.rightButton();
    }

    OfflineRun run;
    WertLevelSource source;
    TCalLog log;
    KalibrierungModel model;
    Signal mic1 = test::silence();
    Signal mic2 = test::silence();
    int64_t fed = 0;
};

// The level the engine shows for a tone once calibrated with `kA`.
double readBack(const Signal& tone, double kA) {
    OfflineRun run(SettingsEngineConfig(wizardEngine(kA, false)), 1'700'000'000'000, 0);
    std::vector<double> v(static_cast<size_t>(kRate) * 12);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = tone(static_cast<int64_t>(i));
    run.feed(v.data(), nullptr, static_cast<int64_t>(v.size()));
    return EquivalentLevel(run.wert().GetCalLeqK1());
}

class KalibrierungModelTest : public ::testing::Test {
  protected:
    void SetUp() override { SetCurrentLanguage(kLangEnglish); }
    static CalSetup calibration(double reference) {
        CalSetup s;
        s.lastRefVal = reference;
        s.lastKalVal = 120;
        return s;
    }
};

// The value found makes the tone read the calibrator's level, whatever
// calibration and corrections the engine runs with while the wizard measures.
TEST_F(KalibrierungModelTest, CalibrationMakesTheToneReadTheNominalLevel) {
    struct Case {
        double reference;
        double kAInForce;  // calibration + correction A while measuring
    } cases[] = {{94, 0}, {94, 120}, {94, 127.5}, {114, 118}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reference << " dB with K_A " << c.kAInForce);
        Rig rig(c.kAInForce);
        rig.mic1 = test::tone(1000, amplitudeFor(c.reference, 150), kRate);
        rig.model.SetMode(calibration(c.reference));
        rig.toMeasurementPage(c.reference);
        EXPECT_EQ(rig.model.stepIndex(), calstep::kReadyToStart);
        rig.measure();
        ASSERT_EQ(rig.model.page(), CalPage::Ende) << rig.model.warningText().toStdString();
        EXPECT_EQ(rig.model.rightMode(), ButtonMode::Apply);
        EXPECT_EQ(rig.model.middleMode(), ButtonMode::Repeat);
        EXPECT_NEAR(rig.model.crest(), 3.0, 0.3);  // a sine
        rig.model.rightButton();
        EXPECT_EQ(rig.model.modalResult(), ModalResult::Ok);
        EXPECT_EQ(rig.model.GetCTM(), kNow);
        EXPECT_NEAR(readBack(rig.mic1, rig.model.GetCalM()), c.reference, 0.05);
        EXPECT_NEAR(rig.model.GetCalM(), 150, 0.2);
    }
}

// A chain whose full scale lies below the preset's highest limit cannot show
// the loudest levels: the operator is told, and may still apply it.
TEST_F(KalibrierungModelTest, TooLittleHeadroomWarnsButCanBeApplied) {
    Rig rig;
    rig.mic1 = test::tone(1000, amplitudeFor(94, 119.5), kRate);
    rig.model.SetMode(calibration(94));
    rig.toMeasurementPage(94);
    rig.measure();
    ASSERT_EQ(rig.model.page(), CalPage::Warnung);
    EXPECT_EQ(rig.model.warningHeader(), GetText(t::kMaxNotReached));
    EXPECT_TRUE(rig.model.warningText().contains(QStringLiteral("116 dB")))
        << rig.model.warningText().toStdString();
    EXPECT_EQ(rig.model.rightMode(), ButtonMode::Hidden);
    ASSERT_TRUE(rig.model.showNextPending());
    rig.model.showNextElapsed();
    EXPECT_EQ(rig.model.rightMode(), ButtonMode::Apply);
    rig.model.rightButton();
    EXPECT_EQ(rig.model.modalResult(), ModalResult::Ok);
    EXPECT_NEAR(rig.model.GetCalM(), 119.5, 0.2);
}

// The level must stay within 1.5 dB from the ninth tick on; a step or a burst
// ends the measuring phase with the warning, and no result is taken.
TEST_F(KalibrierungModelTest, AnUnsteadyLevelIsRefused) {
    const double a = amplitudeFor(94, 150);
    const int64_t changeAt = (8 + 40) * kTickFrames;  // well inside the measuring phase
    struct Case {
        const char* name;
        Signal signal;
    } cases[] = {
        {"a 3 dB step",
         [=](int64_t i) {
             return (i < changeAt ? a : a * 1.41) *
                    std::sin(2 * std::numbers::pi * 1000.0 * i / kRate);
         }},
        {"a noise burst",
         [=](int64_t i) {
             const double s = a * std::sin(2 * std::numbers::pi * 1000.0 * i / kRate);
             const bool burst = i >= changeAt && i < changeAt + kRate / 2;
             return burst ? s + 4 * a * std::sin(2 * std::numbers::pi * 3163.0 * i / kRate) : s;
         }},
        {"the calibrator switched off before the band is set",
         [=](int64_t i) {
             return i < 9 * kTickFrames ? a * std::sin(2 * std::numbers::pi * 1000.0 * i / kRate)
                                        : 0.0;
         }},
        {"the calibrator switched off",
         [=](int64_t i) {
             return i < changeAt ? a * std::sin(2 * std::numbers::pi * 1000.0 * i / kRate) : 0.0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.mic1 = c.signal;
        rig.model.SetMode(calibration(94));
        rig.toMeasurementPage(94);
        rig.measure();
        EXPECT_FALSE(rig.model.isTimerRunning());
        ASSERT_EQ(rig.model.page(), CalPage::Warnung);
        EXPECT_EQ(rig.model.warningHeader(), GetText(t::kUnstable));
        EXPECT_EQ(rig.model.warningText(), GetText(t::kUnstableText));
        EXPECT_EQ(rig.model.stepIndex(), calstep::kRestartPreCheck);
        EXPECT_EQ(rig.model.GetCalM(), 120);  // nothing taken
        // After the delay the operator may start over from the pre-check.
        rig.model.showNextElapsed();
        ASSERT_EQ(rig.model.rightMode(), ButtonMode::GoToStep);
        rig.model.rightButton();
        EXPECT_TRUE(rig.model.preCheckRunning());
        rig.model.cancel();
        EXPECT_EQ(rig.model.modalResult(), ModalResult::Cancel);
    }
}

// A calibrator that is off (or far too quiet) never gets past the pre-check.
TEST_F(KalibrierungModelTest, NoSignalKeepsThePreCheckFromPassing) {
    Rig rig;
    std::vector<int> codes;
    rig.model.setNotify([&](int w, int l) {
        if (w == calnotify::kStepCode) codes.push_back(l);
    });
    rig.model.setIpControl(true);
    rig.model.SetMode(calibration(94));
    rig.toMeasurementPage(94);
    rig.model.rightButton();
    EXPECT_FALSE(rig.untilNext(12));
    EXPECT_EQ(rig.model.bigLabel(), GetText(t::kCalibratorProblem));
    EXPECT_EQ(rig.model.hintLines().value(0), GetText(t::kBelow60));
    EXPECT_EQ(codes.back(), static_cast<int>(CalStepCode::PreCheckBad));
    // The calibrator comes on: six good ticks later Next appears.
    rig.mic1 = test::tone(1000, amplitudeFor(94, 150), kRate);
    ASSERT_TRUE(rig.untilNext(12));
    EXPECT_EQ(codes.back(), static_cast<int>(CalStepCode::PreCheckPassed));
    EXPECT_NE(std::find(codes.begin(), codes.end(), static_cast<int>(CalStepCode::PreCheck)),
              codes.end());
}

// Checks before and after a measurement compare the chain with the stored
// calibration: a small drift is reported as information with its size, a
// level far from the calibration never passes the pre-check.
TEST_F(KalibrierungModelTest, ChecksReportTheDeviationFromTheCalibration) {
    const double a = amplitudeFor(94, 150);
    struct Case {
        KalPos pos;
        double gain;  // dB of drift since the calibration
        bool passes;
    } cases[] = {{KalPos::CheckBefore, 0.0, true},
                 {KalPos::CheckAfter, 1.0, true},
                 {KalPos::CheckAfter, 12.0, false}};
    const double calibrated = 150 - (readBack(test::tone(1000, a, kRate), 150) - 94);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "drift " << c.gain);
        Rig rig(calibrated);
        rig.mic1 = test::tone(1000, a * std::pow(10, c.gain / 20), kRate);
        rig.log.AddKal(calibrated, QStringLiteral("Cal 1"), {}, CalMode::Calibration, kNow - 1);
        CalSetup s = calibration(94);
        s.kalPos = c.pos;
        s.lastKalVal = calibrated;
        s.lastCalTimeM = kNow - 1;
        rig.model.SetMode(s);
        ASSERT_EQ(rig.model.page(), CalPage::VGL);
        EXPECT_EQ(rig.model.buttonCaption(rig.model.rightMode()), GetText(t::kStartVerification));
        rig.model.rightButton();
        if (!c.passes) {
            EXPECT_FALSE(rig.untilNext(16));
            EXPECT_EQ(rig.model.hintLines().value(0), GetText(t::kLevelDiffers));
            EXPECT_EQ(rig.model.GetMaxDb(), 0);  // the level status remote clients see
            continue;
        }
        ASSERT_TRUE(rig.untilNext());
        rig.model.rightButton();
        EXPECT_EQ(rig.model.progressMax(), 75);
        rig.untilMeasured();
        ASSERT_EQ(rig.model.page(), CalPage::Warnung);
        EXPECT_TRUE(rig.model.warningIsInformation());
        EXPECT_EQ(rig.model.warningHeader(), GetText(t::kVerificationResult));
        const QString deviation = QString::number(c.gain, 'f', 1) + QStringLiteral(" dB");
        EXPECT_TRUE(rig.model.warningText().contains(deviation))
            << rig.model.warningText().toStdString();
        EXPECT_NEAR(rig.model.GetMaxDb(), c.gain, 0.05);
        rig.model.showNextElapsed();
        rig.model.rightButton();
        EXPECT_EQ(rig.model.modalResult(), ModalResult::Ok);
        // What the caller stores: the signed deviation.
        EXPECT_NEAR(rig.model.GetCalM() - calibrated, -c.gain, 0.05);
    }
}

// Two microphones: M is calibrated and accepted, the wizard goes on with R;
// cancelling R keeps M's result for the caller.
TEST_F(KalibrierungModelTest, BothMicrophonesOneAfterTheOther) {
    for (bool cancelR : {false, true}) {
        SCOPED_TRACE(cancelR ? "R cancelled" : "both applied");
        Rig rig(0, true);
        rig.mic1 = test::tone(1000, amplitudeFor(94, 150), kRate);
        rig.mic2 = test::tone(1000, amplitudeFor(94, 145), kRate);
        CalSetup s = calibration(94);
        s.newCalMode = 1;
        rig.model.SetMode(s);
        ASSERT_EQ(rig.model.page(), CalPage::Art);
        EXPECT_EQ(rig.model.micChoice(), MicChoice::Both);
        rig.model.rightButton();
        rig.toMeasurementPage(94);
        rig.measure();
        ASSERT_EQ(rig.model.page(), CalPage::Ende);
        EXPECT_EQ(rig.model.rightMode(), ButtonMode::Next);
        rig.model.rightButton();
        EXPECT_TRUE(rig.model.GetMCG());
        EXPECT_EQ(rig.model.currentMic(), 2);
        EXPECT_EQ(rig.model.caption(), GetText(t::kCaptionR));
        EXPECT_EQ(rig.model.modalResult(), ModalResult::None);
        if (cancelR) {
            rig.model.rightButton();
            rig.ticks(3);
            rig.model.cancel();
            EXPECT_EQ(rig.model.modalResult(), ModalResult::Cancel);
            EXPECT_NEAR(rig.model.GetCalM(), 150, 0.2);
            EXPECT_EQ(rig.model.GetCalR(), 120);
            continue;
        }
        rig.measure();
        ASSERT_EQ(rig.model.page(), CalPage::Ende);
        rig.model.rightButton();
        EXPECT_EQ(rig.model.modalResult(), ModalResult::Ok);
        EXPECT_NEAR(rig.model.GetCalM(), 150, 0.2);
        EXPECT_NEAR(rig.model.GetCalR(), 145, 0.2);
        EXPECT_FALSE(rig.model.OnlyRef());
    }
}

// The nominal level: typed with the current separator, accepted up to 180 dB
// while typing but only up to 140 dB when the page is entered.
TEST_F(KalibrierungModelTest, NominalLevelEntry) {
    Rig rig;
    rig.model.setDecimalSeparator(QLatin1Char(','));
    rig.model.SetMode(calibration(94));
    EXPECT_TRUE(rig.model.nominalHint().endsWith(GetText(t::kUseComma)));
    rig.model.rightButton();
    ASSERT_EQ(rig.model.page(), CalPage::Kalibrierung);
    struct Case {
        const char* typed;
        double refVal;
        bool next;
    } cases[] = {{"94,0", 94, true},    {"94.0", -100, false}, {"abc", -100, false},
                 {"69,9", 69.9, false}, {"180", 180, true},    {"180,1", 180.1, false}};
    for (const Case& c : cases) {
        rig.model.editNominal(QString::fromLatin1(c.typed));
        EXPECT_DOUBLE_EQ(rig.model.GetRefVal(), c.refVal) << c.typed;
        EXPECT_EQ(rig.model.rightMode() == ButtonMode::Next, c.next) << c.typed;
        EXPECT_EQ(rig.model.entryRed(), !c.next) << c.typed;
    }
    rig.model.pickNominal(2);
    EXPECT_EQ(rig.model.nominalText(), QStringLiteral("114,0"));
    EXPECT_TRUE(rig.model.nominalMenu().last().endsWith(QStringLiteral("94,0 dB")));
    // 150 dB passes the entry but not the measurement page's range.
    rig.model.editNominal(QStringLiteral("150"));
    rig.model.rightButton();
    EXPECT_EQ(rig.model.page(), CalPage::VGL);
    EXPECT_EQ(rig.model.stepIndex(), calstep::kNominalLevel);
    rig.model.clickNominalSummary();
    EXPECT_EQ(rig.model.page(), CalPage::Kalibrierung);
    EXPECT_TRUE(rig.model.entryRed());
    EXPECT_EQ(rig.model.rightMode(), ButtonMode::Hidden);
}

// A calibration that differs from the last one in the log by more than a
// quarter dB says so on the result page; the difference goes to the caller.
TEST_F(KalibrierungModelTest, ResultNamesTheDifferenceToTheLog) {
    for (double previous : {0.0, 149.9, 149.0}) {
        SCOPED_TRACE(previous);
        Rig rig;
        rig.mic1 = test::tone(1000, amplitudeFor(94, 150), kRate);
        if (previous > 0)
            rig.log.AddKal(previous, QStringLiteral("Cal"), {}, CalMode::Calibration, kNow - 2);
        rig.model.SetMode(calibration(94));
        rig.toMeasurementPage(94);
        rig.measure();
        ASSERT_EQ(rig.model.page(), CalPage::Ende);
        const double expected = previous > 0 ? rig.model.resultOfCurrentMic() - previous : 0.0;
        EXPECT_DOUBLE_EQ(rig.model.GetCalLogDif(), expected);
        EXPECT_EQ(rig.model.resultLogLine().isEmpty(), std::fabs(expected) <= 0.25)
            << rig.model.resultLogLine().toStdString();
    }
}

}  // namespace
}  // namespace sonvera

namespace sonvera {
namespace {

// What a finished run leaves in the settings record and the log.
TEST_F(KalibrierungModelTest, ResultsGoIntoTheSettingsRecordAndTheLog) {
    const int eventAndSigner = 4096 + 1 + 4;
    TDaten rec;
    rec.SetCalVal(120);
    rec.SetCalTime(kNow - 3);
    rec.SetVeranstaltung(QStringLiteral("Open Air"));
    rec.SetLocationText(QStringLiteral("Field"));
    rec.SetUnterzeichner(QStringLiteral("A. Operator"));

    // A calibration with the calibrator.
    Rig cal;
    cal.mic1 = test::tone(1000, amplitudeFor(94, 150), kRate);
    cal.model.SetMode(CalSetupFor(rec, KalPos::Calibration, false, 94));
    cal.model.SetCalibratorText(QStringLiteral("CAL-94 #123"));
    cal.toMeasurementPage(94);
    cal.measure();
    cal.model.rightButton();
    ASSERT_EQ(cal.model.modalResult(), ModalResult::Ok);
    TCalLog log;
    StoredCalibration s = StoreCalibrationResult(rec, log, cal.model, KalPos::Calibration, true,
                                                 eventAndSigner, kNow);
    ASSERT_TRUE(s.stored);
    EXPECT_EQ(rec.GetCalVal(), cal.model.GetCalM());
    EXPECT_EQ(rec.GetCalTime(), kNow);
    EXPECT_EQ(rec.GetCalArt(), 0);
    EXPECT_EQ(rec.GetCalText(), QStringLiteral("CAL-94 #123"));
    ASSERT_EQ(s.logEntry, 0);
    EXPECT_EQ(log.GetEntryMode(0), CalMode::Calibration);
    EXPECT_EQ(log.GetEntryVal(0), cal.model.GetCalM());
    EXPECT_EQ(log.GetEntryRemark(0), QStringLiteral("Open Air \u2022 A. Operator"));

    // A check before the measurement, 1 dB off: the signed deviation.
    Rig check(rec.GetCalVal());
    check.mic1 = test::tone(1000, amplitudeFor(94, 150) * std::pow(10, 1.0 / 20), kRate);
    check.model.SetMode(CalSetupFor(rec, KalPos::CheckBefore, false, 94));
    check.measure();
    check.model.showNextElapsed();
    check.model.rightButton();
    ASSERT_EQ(check.model.modalResult(), ModalResult::Ok);
    s = StoreCalibrationResult(rec, log, check.model, KalPos::CheckBefore, true, 0, kNow);
    EXPECT_NEAR(rec.GetOffValVor(), -1.0, 0.05);
    EXPECT_EQ(rec.GetOffTimeVor(), kNow);
    ASSERT_EQ(s.logEntry, 1);
    EXPECT_EQ(log.GetEntryMode(1), CalMode::CheckBefore);
    EXPECT_EQ(log.GetEntryVal(1), rec.GetOffValVor());
    EXPECT_EQ(log.GetEntryRemark(1), QString());  // no preset: no remark

    // A cancelled run stores nothing.
    Rig cancelled;
    cancelled.model.SetMode(CalSetupFor(rec, KalPos::Calibration, false, 94));
    cancelled.model.cancel();
    const double before = rec.GetCalVal();
    s = StoreCalibrationResult(rec, log, cancelled.model, KalPos::Calibration, false, 0, kNow);
    EXPECT_FALSE(s.stored);
    EXPECT_EQ(rec.GetCalVal(), before);
    EXPECT_EQ(log.NumEntries(), 2);
}

}  // namespace
}  // namespace sonvera
