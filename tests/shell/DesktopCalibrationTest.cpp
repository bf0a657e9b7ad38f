// A fresh installation of the desktop program on the private sound server,
// with a 1 kHz tone standing in for a 94 dB calibrator: the operator
// calibrates through the wizard, the program is then ready to measure, the
// tone reads 94 dB, and the calibration is on disk and in the log.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "calibration/CalLog.h"
#include "calibration/CalLogEdit.h"
#include "calibration/IKal.h"
#include "data/Daten.h"
#include "engine/Levels.h"
#include "engine/WertCreate.h"
#include "report/EndOfMeasurement.h"
#include "report/EndOfMeasurementModel.h"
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
    exitAnswer.stop();
    EXPECT_FALSE(core.GetMessungLaeuft());

    // The check after the measurement, from the end window, with the remark
    // editor asked for after every check: the end window steps aside while
    // the editor is open and comes back when it closes.
    TEndOfMeasurement* end = window_->endWindow();
    ASSERT_NE(end, nullptr);
    core.settings().set(QStringLiteral("clModePost"), 1);
    bool editorSeen = false;
    bool endMinimisedMeanwhile = false;
    QTimer remark;
    QObject::connect(&remark, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<TCalLogEdit*>(w); e && e->isVisible() && !editorSeen) {
                editorSeen = true;
                endMinimisedMeanwhile = end->isMinimized();
                QTest::keyClicks(e->mEdit(), QStringLiteral("checked at the desk"));
                QTest::mouseClick(e->okButton(), Qt::LeftButton);
            }
    });
    remark.start(20);
    test::CalibrationOperator check;
    QTest::mouseClick(end->pbKal(), Qt::LeftButton);  // posted to the main window
    ASSERT_TRUE(QTest::qWaitFor([&] { return editorSeen || !check.failure.isEmpty(); }, 30000));
    remark.stop();
    ASSERT_TRUE(check.applied) << check.failure.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return end->model().checkDone(); }, 5000));
    EXPECT_TRUE(endMinimisedMeanwhile);
    ASSERT_EQ(window_->endWindow(), end);
    EXPECT_FALSE(end->isMinimized());
    ASSERT_EQ(log.LoadData(core.calLogFile()), LoadOutcome::Loaded);
    EXPECT_EQ(log.GetEntryRemark(log.NumEntries() - 1), QStringLiteral("checked at the desk"));

    const QString fn = core.measurementRecord()->GetSaveName();
    QTest::mouseClick(end->pbDone(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.EndPending(); }, 5000));
    TDaten finished;
    ASSERT_EQ(finished.LoadFromFile(fn, TDaten::LoadMode::Header), TDaten::LoadResult::Ok);
    EXPECT_GT(finished.GetOffTimeNach(), 10.0);
    EXPECT_NEAR(finished.GetOffValNach(), 0.0, 0.2);
}

}  // namespace
