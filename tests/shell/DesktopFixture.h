#pragma once
// The desktop program on the private sound server, as a fresh installation:
// its own home and XDG folders, its own settings file and data folder, the
// server's two-channel capture endpoint as the input, and nothing else set
// up. Shared by the desktop tests that drive the program's windows on the
// sound server, with the operator helpers they have in common.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "audio/OutputSignal.h"
#include "audio/PinkNoise.h"
#include "calibration/Kalibrierung.h"
#include "display/InfoWindow.h"
#include "display/PadButton.h"
#include "display/TMessage.h"
#include "engine/VuThread.h"
#include "presets/TextTable.h"
#include "shell/Grundeinstellung.h"
#include "shell/SVProMaster.h"
#include "tests/support/PulseTest.h"
#include "tests/support/RingLevels.h"

namespace sonvera::test {

// Closes every message window that start-up or a step shows with its right
// button (the fresh installation's notes, "Exit" at the stop).
inline void dismissMessages() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<TTMessage*>(w); m && m->isVisible())
            QTest::mouseClick(m->rightButton(), Qt::LeftButton);
}

// The next second of the running input reads `meas` and `ref` (RMS, full
// scale 1.0) within 0.1 dB in the measurement and reference rings and in the
// meter's two columns.
inline void ExpectTwoMicLevels(MasterCore& core, double meas, double ref) {
    ASSERT_GT(measureRing(*core.sampleRing(), 9600).frames, 0);  // the input has settled
    const RingLevels l = measureRing(*core.sampleRing(), 48000);
    ASSERT_EQ(l.frames, 48000);
    EXPECT_NEAR(dB(l.meas), dB(meas), 0.1);
    EXPECT_NEAR(dB(l.ref), dB(ref), 0.1);
    double p1 = 0, p2 = 0, r1 = 0, r2 = 0;
    core.vuThread()->getLevels(p1, p2, r1, r2);
    EXPECT_NEAR(dB(r1), dB(meas), 0.1);
    EXPECT_NEAR(dB(r2), dB(ref), 0.1);
}

// The test signal switched on at -10 dB reads, over one whole loop of its
// buffer in the measurement ring, the buffer's level -10 dB within 0.2 dB
// (whatever the alignment). `settleFrames`: what passes first (the output's
// start, the round trip).
inline void ExpectTestSignalLevel(MasterCore& core, OutputSignal& signal, int32_t settleFrames) {
    const std::vector<double> pink = MakePinkNoiseBuffer(48000);
    signal.SetLevel(-10);
    signal.SetEnabled(true);
    ASSERT_GT(measureRing(*core.sampleRing(), settleFrames).frames, 0);
    const auto loop = static_cast<int32_t>(pink.size());
    const RingLevels l = measureRing(*core.sampleRing(), loop, 30000);
    ASSERT_EQ(l.frames, loop);
    EXPECT_NEAR(dB(l.meas), dB(Rms(pink)) - 10, 0.2);
}

// A procedure that has not ended after `ms` fails the test: the watchdog
// then closes whatever modal window is open (the innermost first, until the
// procedure's own event loop has returned), so a hang shows as a failure
// that names the pages the operator reached, never as a stuck test run.
class ModalWatchdog : public QObject {
  public:
    ModalWatchdog(int ms, std::function<QString()> reached) : reached_(std::move(reached)) {
        deadline_.setSingleShot(true);
        connect(&deadline_, &QTimer::timeout, this, [this] {
            fired_ = true;
            ADD_FAILURE() << "no end after the watchdog's time; pages reached: "
                          << reached_().toStdString();
            closer_.start(200);
        });
        connect(&closer_, &QTimer::timeout, this, [] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
        });
        deadline_.start(ms);
    }
    bool fired() const { return fired_; }

  private:
    std::function<QString()> reached_;
    QTimer deadline_, closer_;
    bool fired_ = false;
};

// The operator at the calibration wizard, from a timer while the wizard's
// event loop runs: describes the calibrator, types 94.0, starts, goes on once
// the level check passed, and applies the result (or confirms a check's);
// records what went wrong.
class CalibrationOperator : public QObject {
  public:
    CalibrationOperator() {
        timer_.setInterval(50);
        connect(&timer_, &QTimer::timeout, this, [this] { step(); });
        timer_.start();
    }
    QString failure;
    bool applied = false;

  private:
    static TKalibrierung* openWizard() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* k = qobject_cast<TKalibrierung*>(w); k && k->isVisible()) return k;
        return nullptr;
    }
    void step() {
        TKalibrierung* k = openWizard();
        if (!k) return;
        KalibrierungModel& m = k->model();
        auto click = [](PadButton* b) { QTest::mouseClick(b, Qt::LeftButton); };
        switch (m.page()) {
            case CalPage::Beschreibung:
                m.SetCalibratorText(QStringLiteral("Class 1 calibrator, serial 4711"));
                click(k->rightPadButton());
                break;
            case CalPage::Kalibrierung:
                k->nominalEdit()->selectAll();
                QTest::keyClicks(k->nominalEdit(), QStringLiteral("94.0"));
                click(k->rightPadButton());
                break;
            case CalPage::VGL:
                if (m.rightMode() == ButtonMode::Start || m.rightMode() == ButtonMode::Next)
                    click(k->rightPadButton());
                break;
            case CalPage::Ende:
                applied = true;
                click(k->rightPadButton());
                timer_.stop();
                break;
            case CalPage::Warnung:
                // A check ends on its result; the operator confirms it once
                // the button appears.
                if (m.warningIsInformation()) {
                    if (m.rightMode() == ButtonMode::Hidden) break;
                    applied = true;
                    click(k->rightPadButton());
                    timer_.stop();
                    break;
                }
                failure = m.warningHeader() + QStringLiteral(": ") + m.warningText();
                timer_.stop();
                k->reject();
                break;
            default:
                failure = QStringLiteral("unexpected page");
                timer_.stop();
                k->reject();
        }
    }
    QTimer timer_;
};

class DesktopTest : public PulseTest {
  protected:
    void SetUp() override {
        PulseTest::SetUp();
        if (HasFatalFailure()) return;
        // A fresh installation: nothing of this machine's user is read.
        for (const char* var :
             {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            const char* old = std::getenv(var);
            savedEnv_[var] = old ? std::optional<std::string>(old) : std::nullopt;
            const QString dir = dir_.filePath(QStringLiteral("user/") + QLatin1String(var));
            QDir().mkpath(dir);
            setenv(var, QFile::encodeName(dir).constData(), 1);
        }
        SetCurrentLanguage(kLangEnglish);
        paths_ = MakeAppPaths(dir_.path(), dir_.filePath(QStringLiteral("data")),
                              dir_.filePath(QStringLiteral("docs")));
        auto settings = std::make_unique<ProgramSettings>(
            std::make_unique<QSettings>(dir_.filePath(QStringLiteral("s.ini")),
                                        QSettings::IniFormat),
            SettingsContext{});
        settings->readGroup('A');
        // The sound server's capture endpoint is the input.
        settings->writeMarker(QStringLiteral("IOMode"), kIoModeSoundServer);
        settings->writeMarker(QStringLiteral("wasIn"), QStringLiteral("meas_in"));
        settings->writeMarker(QStringLiteral("Verzeichnis"), dir_.filePath(QStringLiteral("out")));
        configure(*settings);
        QDir().mkpath(dir_.filePath(QStringLiteral("out")));
        window_ = std::make_unique<TSVProMaster>(std::move(settings), paths_, QStringList{});
        QTimer dismiss;
        QObject::connect(&dismiss, &QTimer::timeout, [] {
            dismissMessages();
            CloseInfoWindow();
            // A fresh installation asks the basic settings: taken as offered.
            if (auto* basic = qobject_cast<TGrundeinstellung*>(QApplication::activeModalWidget()))
                basic->accept();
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
        for (const auto& [var, value] : savedEnv_) {
            if (value)
                setenv(var.c_str(), value->c_str(), 1);
            else
                unsetenv(var.c_str());
        }
    }
    // Further settings of a test's installation, before the program starts.
    virtual void configure(ProgramSettings&) {}

    QTemporaryDir dir_;
    AppPaths paths_;
    std::unique_ptr<TSVProMaster> window_;

  private:
    std::map<std::string, std::optional<std::string>> savedEnv_;
};

}  // namespace sonvera::test
