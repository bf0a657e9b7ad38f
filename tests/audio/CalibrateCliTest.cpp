// sonvera-cli calibrate end to end against the private sound server: a 1 kHz
// tone of known amplitude stands in for the calibrator; the result lands where
// the desktop program keeps it (settings record, calibration log, "RefVal"),
// and `measure` then reads the tone at the calibrator's level. Refusals store
// nothing. Every test has folders of its own (HOME and the XDG folders).

#include <gtest/gtest.h>
#include <signal.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "data/Daten.h"
#include "data/ProgramClock.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"
#include "shell/AppPaths.h"
#include "shell/ProgramSettings.h"
#include "shell/SingleInstance.h"
#include "tests/support/Process.h"
#include "tests/support/PulseTest.h"
#include "tests/support/RingLevels.h"
#include "tests/support/ScratchDisk.h"
#include "tests/support/TempFolder.h"

namespace sonvera::test {
namespace {

namespace fs = std::filesystem;

ProcessResult runCli(const std::string& command, const std::string& args, ProcessOptions o = {}) {
    std::vector<std::string> argv = {SONVERA_CLI, command};
    std::istringstream words(args);
    for (std::string w; words >> w;)
        argv.push_back(w);
    o.timeoutMs = o.timeoutMs > 0 ? o.timeoutMs : 120000;
    return RunProcess(argv, o);
}

QJsonObject jsonOf(const std::string& out) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
}

// A 1 kHz tone on both channels whose amplitude the test may change while it plays.
struct SteppableTone {
    std::shared_ptr<std::atomic<double>> amplitude;
    SignalPlayer::Generator generator() const {
        return [a = amplitude](int64_t i, float& l, float& r) {
            l = r =
                static_cast<float>(a->load() * std::sin(2 * std::numbers::pi * 1000.0 * i / 48000));
        };
    }
};

// The calibration value that makes a sine of amplitude `a` read `reference` dB.
double expectedCalibration(double reference, double a) {
    return reference - dB(a / std::numbers::sqrt2);
}

class CalibrateCliTest : public PulseTest {
  protected:
    // The desktop program's folders and settings follow these; both this
    // process (to find the files as the program does) and the commands see them.
    void SetUp() override {
        PulseTest::SetUp();
        ASSERT_TRUE(home_.valid());
        const std::pair<const char*, std::string> env[] = {
            {"HOME", home_.path()},
            {"XDG_CONFIG_HOME", home_.file("config")},
            {"XDG_DATA_HOME", home_.file("data")},
            {"XDG_RUNTIME_DIR", home_.file("run")},
        };
        fs::create_directories(home_.file("run"));
        fs::permissions(home_.file("run"), fs::perms::owner_all);
        for (const auto& [name, value] : env) {
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
            unset_.push_back(name);
            setenv(name, value.c_str(), 1);
        }
        SetCurrentLanguage(kLangEnglish);
    }
    void TearDown() override {
        for (const char* name : unset_)
            unsetenv(name);
        for (const auto& [name, value] : saved_)
            setenv(name.c_str(), value.c_str(), 1);
    }

    // Where the desktop program loads its settings record and its log.
    static AppPaths desktop() { return StandardAppPathsUncreated(QString()); }
    static std::string recordFile() { return desktop().defaultDatenDatei.toStdString(); }
    static std::string logFile() { return CalLogFile(desktop()).toStdString(); }

    // Runs calibrate on the tone again when the player starved (a busy
    // machine): a gap of silence says nothing about the calibration.
    static ProcessResult calibrate(const SignalPlayer& tone, const std::string& args,
                                   ProcessOptions o = {}) {
        ProcessResult r;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int64_t gaps = tone.underflows();
            r = runCli("calibrate", "--device meas_in " + args, o);
            if (tone.underflows() == gaps) return r;
        }
        ADD_FAILURE() << "no calibration without gaps in the tone";
        return r;
    }

    TempFolder home_{"calibrate-home"};
    std::vector<std::pair<std::string, std::string>> saved_;
    std::vector<const char*> unset_;
};

// The tone stands in for a 94 dB and a 114 dB calibrator; the louder one
// leaves too little headroom below the 135 dB peak limit, which is told and
// still stored. After each calibration `measure` reads the tone at the
// nominal level with the stored calibration and tells its age; the log holds
// every calibration, and the nominal level is remembered.
TEST_F(CalibrateCliTest, StoresTheCalibrationThatMakesTheToneReadTheNominalLevel) {
    struct Case {
        double reference, amplitude;
        bool headroomWarning;
    };
    const Case cases[] = {{94, 0.005, false}, {114, 0.5, true}};
    int logged = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        SignalPlayer tone(server_.server(), "meas_sink", Tone(1000, c.amplitude, c.amplitude));
        ASSERT_TRUE(tone.ok());
        const TDateTime before = ProgramNow();
        const ProcessResult r =
            calibrate(tone, "--reference " + std::to_string(static_cast<int>(c.reference)) +
                                " --text CAL-200#4711 --json");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (const char* progress : {"Level check passed", "CALIBRATING MEASUREMENT MIC",
                                     "Calibrating: 40 %", "Calibration value: "})
            EXPECT_NE(r.err.find(progress), std::string::npos) << progress << "\n" << r.err;
        const QJsonObject j = jsonOf(r.out);
        const double cal = j["calibration"].toDouble();
        // The engine's digital A weighting is not exactly 0 dB at 1 kHz (about
        // +0.13 dB); what counts is that the tone reads the nominal level (below).
        EXPECT_NEAR(cal, expectedCalibration(c.reference, c.amplitude), 0.2) << r.out;
        EXPECT_NEAR(j["crest"].toDouble(), 3.0, 0.3);
        EXPECT_NEAR(j["calculatedMaximum"].toDouble(), c.reference - dB(c.amplitude), 0.2);
        EXPECT_EQ(j["warning"].isNull(), !c.headroomWarning) << r.out;
        EXPECT_EQ(
            r.err.find(GetText(textid::wizard::kMaxNotReached).toStdString()) != std::string::npos,
            c.headroomWarning)
            << r.err;
        EXPECT_NE(r.err.find("Stored: " + recordFile()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Logged: " + logFile()), std::string::npos) << r.err;

        // The settings record as the desktop program loads it.
        TDaten record;
        ASSERT_EQ(
            record.LoadFromFile(QString::fromStdString(recordFile()), TDaten::LoadMode::Header),
            TDaten::LoadResult::Ok);
        EXPECT_EQ(record.GetCalVal(), cal);
        EXPECT_EQ(record.GetRechMax(), cal);
        EXPECT_GE(record.GetCalTime(), before);
        EXPECT_LE(record.GetCalTime(), ProgramNow());
        EXPECT_EQ(record.GetCalText().toStdString(), "CAL-200#4711");
        EXPECT_EQ(record.GetCalArt(), 0);
        ProgramSettings settings(ProgramSettings::NativeStore(), SettingsContext{});
        settings.readGroup('E');
        EXPECT_EQ(settings.getFloat(QStringLiteral("RefVal")), c.reference);

        // The log lists it, newest first.
        const ProcessResult log = runCli("cal-log", "--json");
        ASSERT_EQ(log.exitCode, 0) << log.err;
        const QJsonArray entries = jsonOf(log.out)["entries"].toArray();
        ASSERT_EQ(entries.size(), ++logged) << log.out;
        EXPECT_EQ(entries[0].toObject()["kind"].toInt(), 1);
        EXPECT_EQ(entries[0].toObject()["value"].toDouble(), cal);
        EXPECT_EQ(entries[0].toObject()["calibrator"].toString(), QStringLiteral("CAL-200#4711"));

        // measure with the stored calibration: the tone reads the nominal level.
        ProcessResult m;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int64_t gaps = tone.underflows();
            m = runCli("measure",
                       "--device meas_in --seconds 3 --save-interval 1 --short-period 1 --json "
                       "--dir " +
                           home_.file("m"));
            if (tone.underflows() == gaps) break;
        }
        ASSERT_EQ(m.exitCode, 0) << m.err;
        EXPECT_TRUE(QString::fromStdString(m.err).contains(
            QRegularExpression(QStringLiteral("Calibration: [0-9.]+ dB, calibrated [0-9]+ minutes? "
                                              "ago \\(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\\)"))))
            << m.err;
        const double leqK = jsonOf(m.out)["summary"].toObject()["leqK"].toDouble();
        EXPECT_NEAR(leqK, c.reference, 0.05) << m.out;
    }
}

// The level steps by 3 dB in the middle of the measuring phase: the wizard's
// warning ends the run, nothing is stored, and measure then refuses to start
// without a calibration.
TEST_F(CalibrateCliTest, AnUnstableLevelIsRefusedWithTheWizardsTextAndStoresNothing) {
    const SteppableTone tone{std::make_shared<std::atomic<double>>(0.005)};
    SignalPlayer player(server_.server(), "meas_sink", tone.generator());
    ASSERT_TRUE(player.ok());
    ProcessOptions o;
    o.actWhenPrinted = "Calibrating: 20 %";
    o.action = [a = tone.amplitude](pid_t) { a->store(0.005 * std::sqrt(2.0)); };
    const ProcessResult r = runCli("calibrate", "--device meas_in --reference 94", o);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(GetText(textid::wizard::kUnstable).toStdString()), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("The input level changed by more than 1.5 dB during the calibration."),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("nothing was stored"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Stored:"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(recordFile()));
    EXPECT_FALSE(fs::exists(logFile()));

    const ProcessResult m =
        runCli("measure", "--device meas_in --seconds 1 --dir " + home_.file("m"));
    EXPECT_EQ(m.exitCode, 1);
    EXPECT_NE(m.err.find("no calibration is stored"), std::string::npos) << m.err;
    EXPECT_FALSE(fs::exists(home_.file("m")));
}

// The settings record cannot be written (its disk is full): the reason is
// told, the exit code is 1, and neither "Stored" nor a log entry appears.
TEST_F(CalibrateCliTest, AFailedSaveSaysWhyAndStoresNothingElse) {
    ScratchDisk disk("512k");
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.why();
    }
    setenv("XDG_DATA_HOME", disk.file("data").c_str(), 1);
    fs::create_directories(desktop().basisPfad.toStdString());
    ASSERT_TRUE(disk.shrinkToFull());
    SignalPlayer tone(server_.server(), "meas_sink", Tone(1000, 0.005, 0.005));
    ASSERT_TRUE(tone.ok());
    const ProcessResult r = calibrate(tone, "--reference 94");
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("the calibration could not be stored in " + recordFile() +
                         ": No space left on device"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("Calibration value: "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Stored:"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(recordFile()));
    EXPECT_FALSE(fs::exists(logFile()));
}

// Refusals before anything is measured, and an interruption: exit code and
// message, and nothing stored.
TEST_F(CalibrateCliTest, RefusalsAndInterruptionsStoreNothing) {
    struct Case {
        std::string args;
        int exitCode;
        const char* message;
        bool desktopRunning = false;
        int signal = 0;
    };
    const Case cases[] = {
        {"--device meas_in", 1, "--reference: the nominal level of the calibrator is needed"},
        {"--device meas_in --reference 150", 1, "70 to 140 dB"},
        {"--device meas_in --reference 94 --channel 3", 1, "--channel: 1 or 2 expected"},
        {"--driver demo --device meas_in --reference 94", 1, "the demo input has no devices"},
        {"--device nothing --reference 94", 1, "no capture device 'nothing'"},
        {"--device meas_in --reference 94", 1, "the desktop program is running", true},
        {"--device meas_in --reference 94", 128 + SIGINT, "interrupted (signal 2)", false, SIGINT},
        {"--device meas_in --reference 94", 128 + SIGTERM, "interrupted (signal 15)", false,
         SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args + " " + c.message);
        // The desktop program holds its single-instance lock while it runs.
        SingleInstance desktopProgram(QStringLiteral("sonvera"));
        if (c.desktopRunning) {
            ASSERT_TRUE(desktopProgram.lockOnly());
        }
        ProcessOptions o;
        if (c.signal) {
            o.actWhenPrinted = "Level check:";
            o.action = [sig = c.signal](pid_t pid) { kill(pid, sig); };
        }
        const ProcessResult r = runCli("calibrate", c.args, o);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(recordFile()));
        EXPECT_FALSE(fs::exists(logFile()));
    }
}

}  // namespace
}  // namespace sonvera::test
