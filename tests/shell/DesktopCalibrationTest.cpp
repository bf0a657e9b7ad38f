// A fresh installation of the desktop program on the private sound server,
// with a 1 kHz tone standing in for a 94 dB calibrator: the operator
// calibrates through the wizard, the program is then ready to measure, the
// tone reads 94 dB, and the calibration is on disk and in the log.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "calibration/CalLog.h"
#include "calibration/IKal.h"
#include "data/Daten.h"
#include "engine/Levels.h"
#include "engine/WertCreate.h"
#include "tests/shell/DesktopFixture.h"

using namespace sonvera;

namespace {

// The tone's RMS at -50 dBFS: full scale is then about 144 dB for a 94 dB
// calibrator, above every limit of the preset.
const double kAmplitude = std::sqrt(2.0) * std::pow(10.0, -50.0 / 20.0);

using DesktopCalibrationTest = test::DesktopTest;

TEST_F(DesktopCalibrationTest, AFreshInstallationIsCalibratedThroughTheWizard) {
    test::SignalPlayer tone(server_.server(), "meas_sink",
                            test::Tone(1000, kAmplitude, kAmplitude));
    ASSERT_TRUE(tone.ok());
    MasterCore& core = window_->core();
    MeasurementSession& session = core.session();
    EXPECT_EQ(core.settingsRecord()->GetCalTime(), 0.0);
    EXPECT_FALSE(core.demoInputRunning());  // the sound server's input
    // Neither calibrated nor corrected.
    EXPECT_EQ(session.UpdateReadiness().statusId, readiness::kNoCorrectionsOf2);

    // The start check offers no start without a calibration, only the
    // calibration, which the operator chooses.
    bool startOffered = true;
    QTimer startCheck;
    QObject::connect(&startCheck, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* k = qobject_cast<TiKal*>(w); k && k->isVisible()) {
                startOffered = k->startButton()->isVisible();
                QTest::mouseClick(startOffered ? k->startButton() : k->calibrateButton(),
                                  Qt::LeftButton);
            }
    });
    startCheck.start(20);
    test::CalibrationOperator op;
    window_->runCommand(Command::FreeStart);
    EXPECT_FALSE(startOffered);
    ASSERT_TRUE(op.applied) << op.failure.toStdString();
    EXPECT_FALSE(core.GetMessungLaeuft());
    EXPECT_FALSE(session.calibrating());

    // The new calibration is in force, on disk and in the log.
    TDaten& rec = *core.settingsRecord();
    EXPECT_GT(rec.GetCalTime(), 0.0);
    EXPECT_NEAR(rec.GetCalVal(), 94 + 50 * LevelFactor / 10, 0.2);
    EXPECT_EQ(rec.GetCalText(), QStringLiteral("Class 1 calibrator, serial 4711"));
    TDaten saved;
    ASSERT_EQ(saved.LoadFromFile(paths_.defaultDatenDatei, TDaten::LoadMode::Header),
              TDaten::LoadResult::Ok);
    EXPECT_EQ(saved.GetCalVal(), rec.GetCalVal());
    TCalLog log;
    ASSERT_EQ(log.LoadData(core.calLogFile()), LoadOutcome::Loaded);
    ASSERT_EQ(log.NumEntries(), 1);
    EXPECT_EQ(log.GetEntryVal(0), rec.GetCalVal());
    EXPECT_EQ(core.settings().getFloat(QStringLiteral("RefVal")), 94.0);
    // Calibrated: what is left is the corrections, which a free start does
    // without.
    EXPECT_EQ(session.UpdateReadiness().statusId, readiness::kNoCorrections);

    // The tone now reads the calibrator's level. The new calibration restarts
    // the calculation on the engine's next block: until then the short period
    // still holds the levels of before, so first the restart, then a short
    // period filled with the calibrated tone.
    TWertCreate& wert = *core.wertCreate();
    double leqK = 0;
    int32_t count = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            wert.GetLeqk(leqK, count);
            return count < 80;
        },
        20000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            wert.GetLeqk(leqK, count);
            return count >= 80;  // the 10 s short period filled with the tone
        },
        20000));
    EXPECT_NEAR(leqK, 94.0, 0.1);

    // Now the start check lets the measurement start.
    window_->runCommand(Command::FreeStart);
    EXPECT_TRUE(startOffered);
    ASSERT_TRUE(core.GetMessungLaeuft());
    EXPECT_EQ(core.measurementRecord()->GetCalVal(), rec.GetCalVal());
    test::dismissMessages();
    QTimer exitAnswer;
    QObject::connect(&exitAnswer, &QTimer::timeout, [] { test::dismissMessages(); });  // "Exit"
    exitAnswer.start(20);
    window_->runCommand(Command::EndMeasurement);
    EXPECT_FALSE(core.GetMessungLaeuft());
}

}  // namespace
