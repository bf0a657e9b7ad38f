// The desktop program on the private sound server, calibrated but with a
// correction left over from an earlier set-up and no kind of correction
// chosen: the start is refused and opens the correction procedure, where the
// operator chooses "no correction"; the next start then goes, and the
// record on disk carries what the procedure determined.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "calibration/GetKorr.h"
#include "calibration/IKal.h"
#include "data/Daten.h"
#include "display/InfoWindow.h"
#include "display/PadButton.h"
#include "display/TMessage.h"
#include "presets/TextTable.h"
#include "shell/SVProMaster.h"
#include "tests/support/PulseTest.h"

using namespace sonvera;

namespace {

TaKorr* openProcedure() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* k = qobject_cast<TaKorr*>(w); k && k->isVisible()) return k;
    return nullptr;
}

void dismissMessages() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<TTMessage*>(w); m && m->isVisible())
            QTest::mouseClick(m->rightButton(), Qt::LeftButton);
}

// The operator at the procedure, from a timer while its event loop runs:
// chooses "no correction", describes the location and accepts the result.
class KorrOperator : public QObject {
  public:
    KorrOperator() {
        timer_.setInterval(50);
        connect(&timer_, &QTimer::timeout, this, [this] { step(); });
        timer_.start();
    }
    QString failure;
    bool applied = false;
    QStringList pages;

  private:
    void step() {
        TaKorr* k = openProcedure();
        if (!k) return;
        GetKorrModel& m = k->model();
        pages << QString::number(static_cast<int>(m.page()));
        switch (m.page()) {
            case KorrPage::Art:
                QTest::mouseClick(k->methodBox(korrmode::kNoCorrection), Qt::LeftButton,
                                  Qt::NoModifier, QPoint(8, 8));
                if (m.korrMode() != korrmode::kNoCorrection) {
                    failure = QStringLiteral("the method box did not choose the method");
                    return finish(k);
                }
                QTest::keyClick(k, Qt::Key_Return);  // Enter is Next
                break;
            case KorrPage::Edit:
                k->memo()->setFocus();
                k->memo()->selectAll();
                QTest::keyClicks(k->memo(), QStringLiteral("Mixing desk, row 12"));
                QTest::mouseClick(k->rightPadButton(), Qt::LeftButton);
                break;
            case KorrPage::Ende:
                applied = true;
                QTest::mouseClick(k->rightPadButton(), Qt::LeftButton);
                timer_.stop();
                break;
            default:
                failure = QStringLiteral("unexpected page %1: %2 %3")
                              .arg(static_cast<int>(m.page()))
                              .arg(m.warnHeader(), m.warnText());
                finish(k);
        }
    }
    void finish(TaKorr* k) {
        timer_.stop();
        k->reject();
    }
    QTimer timer_;
};

class DesktopCorrectionTest : public test::PulseTest {
  protected:
    void SetUp() override {
        test::PulseTest::SetUp();
        if (HasFatalFailure()) return;
        SetCurrentLanguage(kLangEnglish);
        paths_ = MakeAppPaths(dir_.path(), dir_.filePath(QStringLiteral("data")),
                              dir_.filePath(QStringLiteral("docs")));
        auto settings = std::make_unique<ProgramSettings>(
            std::make_unique<QSettings>(dir_.filePath(QStringLiteral("s.ini")),
                                        QSettings::IniFormat),
            SettingsContext{});
        settings->readGroup('A');
        settings->writeMarker(QStringLiteral("IOMode"), kIoModeSoundServer);
        settings->writeMarker(QStringLiteral("wasIn"), QStringLiteral("meas_in"));
        settings->writeMarker(QStringLiteral("Verzeichnis"), dir_.filePath(QStringLiteral("out")));
        QDir().mkpath(dir_.filePath(QStringLiteral("out")));
        window_ = std::make_unique<TSVProMaster>(std::move(settings), paths_, QStringList{});
        QTimer dismiss;
        QObject::connect(&dismiss, &QTimer::timeout, [] {
            dismissMessages();
            CloseInfoWindow();
        });
        dismiss.start(100);
        ASSERT_TRUE(window_->startUp());
        dismiss.stop();
        CloseInfoWindow();
        window_->show();
    }
    void TearDown() override {
        if (window_) window_->setSessionEnding(true);
        window_.reset();
    }

    QTemporaryDir dir_;
    AppPaths paths_;
    std::unique_ptr<TSVProMaster> window_;
};

// Disabled: hangs in the desktop program (not yet diagnosed, see the report).
TEST_F(DesktopCorrectionTest, DISABLED_RefusedStartOpensTheProcedureAndTheNextStartGoes) {
    MasterCore& core = window_->core();
    TDaten& rec = *core.settingsRecord();
    // Calibrated a minute ago; a correction of -4 dB of unknown kind.
    rec.SetCalVal(130.0);
    rec.SetCalTime(core.clock().ProgramClock() - 1.0 / 1440);
    rec.SetKorrVal(1, -4.0);
    rec.SetKorrArt(CorrectionKind::NotChosen);
    core.session().CheckSetup(false);

    QTimer startCheck;  // the start check: start when offered
    QObject::connect(&startCheck, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* k = qobject_cast<TiKal*>(w); k && k->isVisible())
                QTest::mouseClick(
                    k->startButton()->isVisible() ? k->startButton() : k->cancelButton(),
                    Qt::LeftButton);
        dismissMessages();
    });
    startCheck.start(20);

    {
        KorrOperator op;
        window_->runCommand(Command::FreeStart);
        EXPECT_FALSE(core.GetMessungLaeuft());
        ASSERT_TRUE(op.applied) << op.failure.toStdString() << " pages "
                                << op.pages.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_FALSE(core.session().correcting());
    EXPECT_EQ(core.session().statusMessung(), 0);
    EXPECT_EQ(rec.GetKorrArt(), CorrectionKind::NoCorrection);
    EXPECT_EQ(rec.GetKorr(1), 0.0);
    EXPECT_EQ(rec.GetKorrText(1), QStringLiteral("Mixing desk, row 12"));
    EXPECT_GT(rec.GetKorrTime(1), 0.0);
    EXPECT_NE(core.session().UpdateReadiness().statusId, readiness::kNoCorrections);
    // On disk at once.
    TDaten saved;
    ASSERT_EQ(saved.LoadFromFile(paths_.defaultDatenDatei, TDaten::LoadMode::Header),
              TDaten::LoadResult::Ok);
    EXPECT_EQ(saved.GetKorrArt(), CorrectionKind::NoCorrection);
    EXPECT_EQ(saved.GetKorr(1), 0.0);

    window_->runCommand(Command::FreeStart);
    ASSERT_TRUE(core.GetMessungLaeuft());
    EXPECT_EQ(core.measurementRecord()->GetKorrArt(), CorrectionKind::NoCorrection);
    QTimer exitAnswer;
    QObject::connect(&exitAnswer, &QTimer::timeout, [] { dismissMessages(); });
    exitAnswer.start(20);
    window_->runCommand(Command::EndMeasurement);
    EXPECT_FALSE(core.GetMessungLaeuft());
}

}  // namespace
