// The correction procedure in the desktop program on the private sound
// server, driven through its window by a scripted operator:
//  - a fresh installation, calibrated through the wizard, cannot start the
//    DIN 15905-5 measurement until the corrections are determined; after the
//    serial method (a tone 6 dB softer at the audience than at the desk) the
//    measurement starts, and the main display shows the level it showed
//    before plus the correction, which the record and the file carry too;
//  - two microphones whose levels differ by a known amount per weighting
//    give those differences as the corrections (parallel method);
//  - a level ratio that changes during the measurement is refused.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

#include "calibration/GetKorr.h"
#include "calibration/IKal.h"
#include "calibration/KorrLocation.h"
#include "data/Daten.h"
#include "display/LevelDisplay.h"
#include "engine/WertCreate.h"
#include "presets/SVPreset.h"
#include "report/EndOfMeasurement.h"
#include "tests/shell/DesktopFixture.h"

using namespace sonvera;

namespace {

constexpr int kRate = 48000;
// The calibrator's tone at -50 dBFS RMS reads 94 dB.
const double kAmplitude = std::sqrt(2.0) * std::pow(10.0, -50.0 / 20.0);
// The procedure's serial method with two 15 s measurements, on a loaded
// machine: far above what a run needs, far below a stuck test run.
constexpr int kWatchdogMs = 120000;

double sine(double hz, int64_t i) {
    return std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / kRate);
}

// Magnitudes of the A and C weightings (the analytic curves, 0 dB at 1 kHz).
double weightA(double f) {
    const double f2 = f * f;
    const double r = 12194.0 * 12194.0 * f2 * f2 /
                     ((f2 + 20.6 * 20.6) * std::sqrt((f2 + 107.7 * 107.7) * (f2 + 737.9 * 737.9)) *
                      (f2 + 12194.0 * 12194.0));
    return r * std::pow(10.0, 2.0 / 20);
}
double weightC(double f) {
    const double f2 = f * f;
    const double r = 12194.0 * 12194.0 * f2 / ((f2 + 20.6 * 20.6) * (f2 + 12194.0 * 12194.0));
    return r * std::pow(10.0, 0.062 / 20);
}

TaKorr* openProcedure() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* k = qobject_cast<TaKorr*>(w); k && k->isVisible()) return k;
    return nullptr;
}

// The operator at the procedure, from a timer while its event loop runs:
// chooses `method`, describes the locations, goes on wherever Next is
// offered and accepts the result. `ready` (optional) holds the operator on a
// step until it returns true (walking to a location, waiting for the level);
// it also sees every tick of a running measurement. A level-variation
// warning is recorded and cancelled; any other unexpected page fails.
class KorrOperator : public QObject {
  public:
    explicit KorrOperator(int method, std::function<bool(int, GetKorrModel&)> ready = {})
        : method_(method), ready_(std::move(ready)) {
        timer_.setInterval(50);
        connect(&timer_, &QTimer::timeout, this, [this] { step(); });
        timer_.start();
    }
    QString failure;
    QString variation;  // header and text of a level-variation warning
    bool applied = false;
    QStringList pages;  // the steps reached, in order

  private:
    void step() {
        TaKorr* k = openProcedure();
        if (!k) return;
        GetKorrModel& m = k->model();
        const int s = m.stepIndex();
        if (pages.isEmpty() || pages.back() != QString::number(s)) pages << QString::number(s);
        if (ready_ && !ready_(s, m)) return;
        auto next = [&] {
            if (m.nextShown()) QTest::mouseClick(k->rightPadButton(), Qt::LeftButton);
        };
        auto describe = [&](const QString& text) {
            k->memo()->setFocus();
            k->memo()->selectAll();
            QTest::keyClicks(k->memo(), text);
            next();
        };
        namespace st = korrstep;
        switch (s) {
            case st::kMethod:
                QTest::mouseClick(k->methodBox(method_), Qt::LeftButton, Qt::NoModifier,
                                  QPoint(8, 8));
                if (m.korrMode() != method_)
                    return fail(k, QStringLiteral("the method box did not choose the method"));
                QTest::keyClick(k, Qt::Key_Return);  // Enter is Next
                break;
            case st::kDescription:
                describe(QStringLiteral("Front row, left of the stage"));
                break;
            case st::kPositionText:
                describe(QStringLiteral("Mixing desk, row 12"));
                break;
            case st::kImmission:
            case st::kImmissionDual:
                // No output device is set up: the program's noise is not offered.
                if (m.noise()) return fail(k, QStringLiteral("the noise box is ticked"));
                next();
                break;
            case st::kDualInfo:
            case st::kConfig:
            case st::kImmissionDone:
            case st::kDualAccepted:
            case st::kLocList:
            case st::kPosition:
                next();
                break;
            case st::kMeasureImmission:
            case st::kMeasurePosition:
            case st::kMeasureDual:
                break;  // measuring
            case st::kResult:
                applied = true;
                timer_.stop();
                next();
                break;
            case st::kVariation:
                variation = m.warnHeader() + QLatin1Char('|') + m.warnText();
                timer_.stop();
                QTest::mouseClick(k->leftPadButton(), Qt::LeftButton);  // Cancel
                break;
            default:
                fail(k, QStringLiteral("unexpected step %1: %2 %3")
                            .arg(s)
                            .arg(m.warnHeader(), m.warnText()));
        }
    }
    void fail(TaKorr* k, const QString& why) {
        failure = why;
        timer_.stop();
        k->reject();
    }
    int method_;
    std::function<bool(int, GetKorrModel&)> ready_;
    QTimer timer_;
};

// Runs the procedure from the menu under a watchdog with a new operator
// made by `makeOperator`. A starved signal stream plays silence for a moment,
// which the procedure rightly refuses as a varying level: a run that saw
// such a gap and did not come to its end is taken again (up to three runs),
// with the locations it may have stored cleared.
std::unique_ptr<KorrOperator> runProcedure(
    TSVProMaster& window, const test::SignalPlayer& player,
    const std::function<std::unique_ptr<KorrOperator>()>& makeOperator,
    const std::function<bool(const KorrOperator&)>& done) {
    std::unique_ptr<KorrOperator> op;
    for (int run = 0; run < 3; ++run) {
        const int64_t gaps = player.underflows();
        op = makeOperator();
        test::ModalWatchdog watchdog(kWatchdogMs, [&] { return op->pages.join(QLatin1Char(' ')); });
        window.runCommand(Command::GetCorrection);
        if (watchdog.fired() || done(*op) || player.underflows() == gaps) break;
        std::printf("the signal stream starved during the run: taken again\n");
        window.core().korrLocation().Clear();
    }
    return op;
}

// While it lives, answers the start check with its start button.
class StartCheckAnswer {
  public:
    StartCheckAnswer() {
        QObject::connect(&timer_, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* k = qobject_cast<TiKal*>(w); k && k->isVisible())
                    QTest::mouseClick(k->startButton(), Qt::LeftButton);
        });
        timer_.start(20);
    }

  private:
    QTimer timer_;
};

// Waits until the short period has started anew and is filled (10 s of
// 125 ms steps), and gives the level the display's short-period field shows.
double displayedShortLeq(TSVProMaster& window) {
    TWertCreate& wert = *window.core().wertCreate();
    double leqK = 0;
    int32_t count = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            wert.GetLeqk(leqK, count);
            return count < 80;
        },
        20000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            wert.GetLeqk(leqK, count);
            return count >= 80;
        },
        20000));
    // The display takes the engine's values at its next refresh.
    TLevelDisplay& display = *window.levelDisplay();
    EXPECT_TRUE(QTest::qWaitFor([&] { return display.values().leqkCount >= 80; }, 5000));
    const TMainInfo shown = display.fieldView(1).info;  // field 2 shows the short-period Leq
    bool ok = false;
    const double v = QLocale().toDouble(shown.mainText, &ok);
    EXPECT_TRUE(ok) << shown.mainText.toStdString();
    EXPECT_NEAR(v, leqK, 0.051);  // shown with one decimal
    return v;
}

class DesktopCorrectionTest : public test::DesktopTest {
  protected:
    // The settings record calibrated a minute ago, both microphones at the
    // same calibration value (so the correction is the plain level ratio).
    void calibrateDirectly() {
        MasterCore& core = window_->core();
        TDaten& rec = *core.settingsRecord();
        const TDateTime before = core.clock().ProgramClock() - 1.0 / 1440;
        rec.SetCalVal(130.0);
        rec.SetCalTime(before);
        rec.SetVMicCal(130.0);
        rec.SetVMicCalTime(before);
        core.session().CheckSetup(false);
        core.session().UpdateReadiness();
    }
};

TEST_F(DesktopCorrectionTest, AfterCalibrationAndTheSerialMethodTheDinMeasurementStarts) {
    std::atomic<double> gain{1.0};  // where the microphone is: 1 desk, 0.5 audience
    test::SignalPlayer tone(server_.server(), "meas_sink", [&gain](int64_t i, float& l, float& r) {
        l = r = static_cast<float>(gain.load() * kAmplitude * sine(1000, i));
    });
    ASSERT_TRUE(tone.ok());
    MasterCore& core = window_->core();
    MeasurementSession& session = core.session();
    TDaten& rec = *core.settingsRecord();
    TWertCreate& wert = *core.wertCreate();

    {
        test::CalibrationOperator cal;
        window_->runCommand(Command::Calibrate);
        ASSERT_TRUE(cal.applied) << cal.failure.toStdString();
    }
    // Calibrated, not corrected: the preset's start is not offered.
    QAction* start = window_->action(Command::StartMeasurement);
    ASSERT_NE(start, nullptr);
    window_->notifySink().post(NotifyCode::Readiness, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(session.StatusID(), readiness::kNoCorrections);
    EXPECT_FALSE(start->isEnabled());
    const double uncorrected = displayedShortLeq(*window_);
    EXPECT_NEAR(uncorrected, 94.0, 0.15);

    // The operator measures at the audience (6 dB softer), then at the desk,
    // each once the level has settled there. The procedure restarts the level
    // calculation when it opens, and the one-second RMS then climbs from zero
    // through every level below the tone's: a single reading at the target
    // is no settled level, only readings at it for longer than the RMS window.
    QElapsedTimer inBand;
    auto settledAt = [&](double g) {
        gain.store(g);
        const double want = g * kAmplitude / std::sqrt(2.0);
        if (std::abs(20 * std::log10(wert.GetRmsSlow(false) / want)) >= 0.2) {
            inBand.invalidate();
            return false;
        }
        if (!inBand.isValid()) inBand.start();
        return inBand.elapsed() > 1500;
    };
    auto op = runProcedure(
        *window_, tone,
        [&] {
            gain.store(1.0);
            return std::make_unique<KorrOperator>(korrmode::kSerial, [&](int step, GetKorrModel&) {
                if (step == korrstep::kImmission) return settledAt(0.5);
                if (step == korrstep::kPosition) return settledAt(1.0);
                return true;
            });
        },
        [](const KorrOperator& o) { return o.applied; });
    ASSERT_TRUE(op->applied) << op->failure.toStdString() << " pages "
                             << op->pages.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(op->pages.join(QLatin1Char(' ')), QStringLiteral("2 24 1 4 5 16 30 6 7 8 10"));
    EXPECT_FALSE(session.correcting());
    EXPECT_EQ(session.statusMessung(), 0);
    EXPECT_EQ(rec.GetKorrArt(), CorrectionKind::Serial);
    const double kA = rec.GetKorr(1);
    for (int id : {1, 2, 4})
        EXPECT_NEAR(rec.GetKorr(id), 20 * std::log10(0.5), 0.1) << "correction " << id;
    EXPECT_EQ(rec.GetKorrText(1), QStringLiteral("Front row, left of the stage"));
    EXPECT_EQ(rec.GetKorrText(8), QStringLiteral("Mixing desk, row 12"));
    EXPECT_GT(rec.GetKorrTime(1), 0.0);
    TDaten saved;  // on disk at once
    ASSERT_EQ(saved.LoadFromFile(paths_.defaultDatenDatei, TDaten::LoadMode::Header),
              TDaten::LoadResult::Ok);
    EXPECT_EQ(saved.GetKorr(1), kA);
    EXPECT_EQ(session.StatusID(), readiness::kReady);
    EXPECT_TRUE(start->isEnabled());

    // The DIN 15905-5 measurement starts, with the preset's own set-up back.
    {
        // A window the script does not answer (the headroom warning of a
        // chain that cannot show the peak limit) fails instead of hanging.
        test::ModalWatchdog watchdog(30000, [] { return QStringLiteral("the start"); });
        StartCheckAnswer answer;
        start->trigger();
        ASSERT_FALSE(watchdog.fired());
    }
    ASSERT_TRUE(core.GetMessungLaeuft());
    EXPECT_EQ(session.currentPreset(), DinPreset());
    EXPECT_EQ(core.measurementRecord()->GetKorr(1), kA);
    EXPECT_EQ(core.measurementRecord()->GetKorrArt(), CorrectionKind::Serial);
    // The display shows the desk's tone as it would be at the audience.
    EXPECT_NEAR(displayedShortLeq(*window_), uncorrected + kA, 0.1);

    QTimer exitAnswer;
    QObject::connect(&exitAnswer, &QTimer::timeout, [] { test::dismissMessages(); });  // "Exit"
    exitAnswer.start(20);
    window_->runCommand(Command::EndMeasurement);
    exitAnswer.stop();
    ASSERT_FALSE(core.GetMessungLaeuft());
    const QString file = core.measurementRecord()->GetSaveName();
    // While the stopped measurement waits in its end window the procedure
    // does not open (it would run beside a measurement not yet finished).
    {
        test::ModalWatchdog watchdog(5000, [] { return QStringLiteral("the end window"); });
        window_->runCommand(Command::GetCorrection);
        EXPECT_FALSE(watchdog.fired());
    }
    EXPECT_FALSE(session.correcting());
    // The stopped measurement waits in the end window: skip the check after
    // it, confirm that, and finish.
    TEndOfMeasurement* end = window_->endWindow();
    ASSERT_NE(end, nullptr);
    QTest::mouseClick(end->skipBox(), Qt::LeftButton);
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<TTMessage*>(w); m && m->isVisible())
                QTest::mouseClick(m->leftButton(), Qt::LeftButton);  // "End Measurement"
    });
    QTest::mouseClick(end->pbDone(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.EndPending(); }, 5000));
    TDaten back;
    ASSERT_EQ(back.LoadFromFile(file, TDaten::LoadMode::Header), TDaten::LoadResult::Ok);
    EXPECT_EQ(back.GetKorr(1), kA);
    EXPECT_EQ(back.GetKorrText(1), QStringLiteral("Front row, left of the stage"));
}

// Two microphones on the two channels of the capture endpoint.
class DesktopTwoMicCorrectionTest : public DesktopCorrectionTest {
  protected:
    void configure(ProgramSettings& s) override {
        s.writeMarker(QStringLiteral("useTwoMics"), true);
    }
    // Measurement microphone (left): a 1 kHz and a 50 Hz tone of equal
    // amplitude; the reference microphone (right): the 1 kHz tone 6 dB
    // softer, the 50 Hz tone as loud, both scaled by `reference`. A-weighting
    // hears almost only the 1 kHz tone, C a good deal of the 50 Hz tone, Z
    // both alike: three different corrections.
    static constexpr double kTone = 0.05;
    test::SignalPlayer::Generator twoMics(std::atomic<double>& reference) {
        return [&reference](int64_t i, float& l, float& r) {
            const double low = kTone * sine(50, i), high = kTone * sine(1000, i);
            l = static_cast<float>(low + high);
            r = static_cast<float>(reference.load() * (low + 0.5 * high));
        };
    }
    // The correction the weighting w (magnitude at 50 Hz and 1 kHz) gives.
    static double expected(double (*w)(double)) {
        const double lo = w(50) * w(50), hi = w(1000) * w(1000);
        return 10 * std::log10((lo + 0.25 * hi) / (lo + hi));
    }
};

TEST_F(DesktopTwoMicCorrectionTest, TheParallelMethodGivesTheLevelDifferences) {
    std::atomic<double> reference{1.0};
    test::SignalPlayer player(server_.server(), "meas_sink", twoMics(reference));
    ASSERT_TRUE(player.ok());
    calibrateDirectly();
    MasterCore& core = window_->core();
    TDaten& rec = *core.settingsRecord();

    auto op = runProcedure(
        *window_, player, [] { return std::make_unique<KorrOperator>(korrmode::kTwoMics); },
        [](const KorrOperator& o) { return o.applied; });
    ASSERT_TRUE(op->applied) << op->failure.toStdString() << " pages "
                             << op->pages.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(op->pages.join(QLatin1Char(' ')), QStringLiteral("2 22 24 1 6 20 26 30 10"));
    EXPECT_EQ(rec.GetKorrArt(), CorrectionKind::TwoMicrophones);
    EXPECT_NEAR(rec.GetKorr(1), expected(weightA), 0.1);
    EXPECT_NEAR(rec.GetKorr(2), expected(weightC), 0.1);
    EXPECT_NEAR(rec.GetKorr(4), 10 * std::log10(1.25 / 2), 0.1);
    // The three differ enough that a mixed-up weighting shows.
    EXPECT_LT(expected(weightA), -5.9);
    EXPECT_GT(expected(weightC), -2.6);
    EXPECT_EQ(core.korrLocation().GetLocCount(), 1);
    EXPECT_EQ(rec.GetKorrText(2), QStringLiteral("Front row, left of the stage"));
    EXPECT_EQ(core.session().StatusID(), readiness::kReady);
}

TEST_F(DesktopTwoMicCorrectionTest, ARatioThatChangesDuringTheMeasurementIsRefused) {
    std::atomic<double> reference{1.0};
    test::SignalPlayer player(server_.server(), "meas_sink", twoMics(reference));
    ASSERT_TRUE(player.ok());
    calibrateDirectly();
    MasterCore& core = window_->core();
    TDaten& rec = *core.settingsRecord();

    // Three seconds into the accumulation the reference microphone's level
    // falls by 12 dB (someone stands in front of it).
    const QRegularExpression remaining(QStringLiteral("(\\d+)s"));
    auto op = runProcedure(
        *window_, player,
        [&] {
            reference.store(1.0);
            return std::make_unique<KorrOperator>(
                korrmode::kTwoMics, [&](int step, GetKorrModel& m) {
                    if (step == korrstep::kMeasureDual) {
                        const auto match = remaining.match(m.progressText());
                        if (match.hasMatch() && match.captured(1).toInt() <= 12)
                            reference.store(0.25);
                    }
                    return true;
                });
        },
        // Refused after the change, not before it.
        [&](const KorrOperator&) { return reference.load() == 0.25; });
    EXPECT_TRUE(op->failure.isEmpty()) << op->failure.toStdString();
    EXPECT_FALSE(op->applied);
    EXPECT_EQ(reference.load(), 0.25);
    const QStringList warning = op->variation.split(QLatin1Char('|'));
    ASSERT_EQ(warning.size(), 2) << op->pages.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(warning[0], GetText(940));  // "SPL varies too much"
    EXPECT_TRUE(warning[1].contains(QStringLiteral("more than 3 dB"))) << warning[1].toStdString();
    // Nothing was accepted: no kind, no values, no location, no start.
    EXPECT_EQ(rec.GetKorrArt(), CorrectionKind::NotChosen);
    EXPECT_EQ(rec.GetKorrTime(1), 0.0);
    EXPECT_EQ(core.korrLocation().GetLocCount(), 0);
    EXPECT_FALSE(core.session().correcting());
    EXPECT_NE(core.session().StatusID(), readiness::kReady);
}

}  // namespace
