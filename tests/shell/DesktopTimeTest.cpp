// The desktop core's time: every time stamp of a measurement follows the
// network-time offset of the process clock, the one-second tick runs from
// the engine's start to the close, and enabling network time against a real
// NTP server (chronyd, its clock shifted by faketime) moves the stamps with
// the server.

#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>

#include "data/Daten.h"
#include "data/ProgramClock.h"
#include "network/UTCTime.h"
#include "network/UpdateTime.h"
#include "presets/TextTable.h"
#include "shell/MasterCore.h"
#include "tests/support/CalibratedSetup.h"
#include "tests/support/Chronyd.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/TempFolder.h"

namespace sonvera {
namespace {

using namespace std::chrono_literals;
using test::RecordingSink;

constexpr double kSecond = 1.0 / 86400.0;  // in TDateTime days

class NoUi : public MasterUi {
  public:
    bool askImportPrevious() override { return false; }
    bool askClearCorrections() override { return false; }
    void showWelcome(const QString&) override {}
    void releaseSplash() override {}
    void applyLayout(int) override {}
    void setCaption() override {}
    void applyWindowPlacement() override {}
    void enableDisplayTimer(bool) override {}
    void closeInfoWindow() override {}
    void showCorrections() override {}
    void readWindowPlacement() override {}
    void showReminder(const QString&) override {}
};

// A calibrated desktop core on folders of its own, measuring into `out`.
class DesktopTimeTest : public ::testing::Test {
  protected:
    void SetUp() override { SetCurrentLanguage(kLangEnglish); }
    void TearDown() override {
        if (core_) core_->close();
        core_.reset();
        ProcessClock().setNetworkOffsetMs(0);  // the process's, not the test's
    }

    // Starts the core; `server` given, network time is on and asks it.
    void startCore(const test::Chronyd* server) {
        const AppPaths paths = MakeAppPaths(dir_.path(), dir_.filePath(QStringLiteral("d")),
                                            dir_.filePath(QStringLiteral("u")));
        ASSERT_TRUE(test::SaveCalibratedSettingsRecord(paths.defaultDatenDatei).ok);
        const QString out = dir_.filePath(QStringLiteral("out"));
        QDir().mkpath(out);
        const QString ini = dir_.filePath(QStringLiteral("s.ini"));
        {
            QSettings s(ini, QSettings::IniFormat);
            s.setValue(QStringLiteral("Verzeichnis"), out);
            s.setValue(QStringLiteral("AutoFileName"), true);
            s.setValue(QStringLiteral("FileName"), false);
            s.setValue(QStringLiteral("SyncWebTime"), server != nullptr);
            if (server) {
                s.setValue(QStringLiteral("NtpServer"), QStringLiteral("127.0.0.1"));
                s.setValue(QStringLiteral("NtpPort"), server->port());
            }
        }
        core_ = std::make_unique<MasterCore>(test::SettingsWithoutReminders(ini), paths,
                                             QStringList{}, sink_, ui_);
        ASSERT_TRUE(core_->start());
    }

    // The local time now, advanced by `offsetMs`.
    static TDateTime shiftedNow(int64_t offsetMs) {
        return LocalDateTimeFromUtcMs(unixMs(std::chrono::system_clock::now()) + offsetMs);
    }

    // Starts a measurement and records an event in it; both stamps must be
    // the local time advanced by `offsetMs`, to the second.
    void expectStampsFollow(int64_t offsetMs) {
        MeasurementSession& session = core_->session();
        const TDateTime before = shiftedNow(offsetMs);
        ASSERT_EQ(session.StartMessung(true), StartRefusal::None);
        session.SpecialEvent(QStringLiteral("check"), false);
        const TDateTime after = shiftedNow(offsetMs);
        TDaten& mr = *core_->measurementRecord();
        ASSERT_GE(mr.GetSmsCount(), 1);
        const TSMS event = mr.GetSms(mr.GetSmsCount() - 1);
        EXPECT_EQ(event.meldung, QStringLiteral("check"));
        for (const TDateTime stamp : {mr.GetStartTime(), event.zeitpunkt}) {
            EXPECT_GE(stamp, before - kSecond) << "offset " << offsetMs;
            EXPECT_LE(stamp, after + kSecond) << "offset " << offsetMs;
        }
        ASSERT_TRUE(session.StopMessung(StopMode::Forced));
    }

    QTemporaryDir dir_;
    RecordingSink sink_;
    NoUi ui_;
    std::unique_ptr<MasterCore> core_;
};

TEST_F(DesktopTimeTest, MeasurementAndEventStampsCarryTheNetworkOffset) {
    startCore(nullptr);
    // Hours, so that no stamp can pass by the system clock alone.
    constexpr int32_t kOffset = 3 * 3600 * 1000;
    ProcessClock().setNetworkOffsetMs(kOffset);
    EXPECT_EQ(core_->clock().networkOffsetMs(), kOffset);
    expectStampsFollow(kOffset);
    // The event list's time is the corrected one too.
    const TDateTime before = shiftedNow(kOffset);
    core_->addEventLine(QStringLiteral("x"));
    const TDateTime after = shiftedNow(kOffset);
    const auto hms = [](TDateTime t) {
        const CivilTime c = DecodeDateTime(t);
        return QString::asprintf("%02d:%02d:%02d", c.hour, c.minute, c.second);
    };
    const QString line = core_->eventLines().front();
    EXPECT_TRUE(line.startsWith(hms(before)) || line.startsWith(hms(after))) << line.toStdString();
}

TEST_F(DesktopTimeTest, SecondTickRunsFromTheEngineStartToTheClose) {
    startCore(nullptr);
    ASSERT_NE(core_->updateTime(), nullptr);
    // One at start-up, then one from the thread at each full second.
    const size_t posted = sink_.argsOf(NotifyCode::SecondTick).size();
    ASSERT_TRUE(sink_.waitForCount(NotifyCode::SecondTick, posted + 2, 10s));
    core_->close();
    EXPECT_EQ(core_->updateTime(), nullptr);  // stopped, joined and freed
}

TEST_F(DesktopTimeTest, EnablingNetworkTimeMakesTheStampsFollowARealServer) {
    if (const QString missing = test::Chronyd::missingProgram(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed (scripts/install-deps)";
    test::TempFolder folder("chronyd");
    test::Chronyd chronyd(folder.path(), "-2h");
    constexpr int64_t kShift = -2 * 3600 * 1000;
    startCore(&chronyd);
    TWebTime& webTime = core_->webTime();
    QSignalSpy synced(&webTime, &TWebTime::synced);
    // Start-up asked already; the server answers once it runs, until then
    // each request times out after its second.
    for (int attempt = 0; attempt < 10 && synced.isEmpty(); ++attempt) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !webTime.busy(); }, test::Chronyd::kWaitMs));
        if (synced.isEmpty()) core_->requestNetworkTime();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !synced.isEmpty(); }, test::Chronyd::kWaitMs))
        << chronyd.log();
    EXPECT_NEAR(double(core_->clock().networkOffsetMs()), double(kShift), 50.0);
    expectStampsFollow(core_->clock().networkOffsetMs());
    // The tick goes on after its re-alignment to the shifted clock.
    const size_t ticks = sink_.argsOf(NotifyCode::SecondTick).size();
    EXPECT_TRUE(sink_.waitForCount(NotifyCode::SecondTick, ticks + 2, 10s));
}

}  // namespace
}  // namespace sonvera
