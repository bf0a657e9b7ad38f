// sonvera-cli measure end to end: the demo input, the private sound server
// with a known tone, the stop signals, a device pulled away mid-measurement,
// the file names it takes and never shares, saves that fail at the end, and
// the errors for a missing server or device.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QString>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>

#include "data/Daten.h"
#include "tests/support/Process.h"
#include "tests/support/PulseTest.h"
#include "tests/support/RingLevels.h"
#include "tests/support/ScratchDisk.h"
#include "tests/support/TempFolder.h"

namespace sonvera::test {
namespace {

namespace fs = std::filesystem;

const std::string kDemoName = "Demo signal — not a measurement";

ProcessResult runMeasure(const std::string& args, ProcessOptions o = {}) {
    // The program's data folder (the running measurement's backup) is one of
    // this test's own unless the test chose the folders itself: a test never
    // writes into the real one, and tests running side by side never share it.
    static const TempFolder dataHome;
    const bool ownFolders = std::any_of(o.env.begin(), o.env.end(), [](const std::string& e) {
        return e.starts_with("XDG_DATA_HOME=") || e.starts_with("HOME=");
    });
    if (!ownFolders) o.env.push_back("XDG_DATA_HOME=" + dataHome.file("data"));
    std::vector<std::string> argv = {SONVERA_CLI, "measure"};
    std::istringstream words(args);
    for (std::string w; words >> w;)
        argv.push_back(w);
    o.timeoutMs = o.timeoutMs > 0 ? o.timeoutMs : 60000;
    return RunProcess(argv, o);
}

// The number after "key": inside the JSON object that follows `section`.
std::optional<double> jsonNumberIn(const std::string& json, const std::string& section,
                                   const std::string& key) {
    const auto s = json.find("\"" + section + "\":");
    if (s == std::string::npos) return std::nullopt;
    const auto k = json.find("\"" + key + "\":", s);
    if (k == std::string::npos) return std::nullopt;
    return std::stod(json.substr(k + key.size() + 3));
}

// Stored values in the JSON report.
int valueCount(const std::string& json) {
    const auto begin = json.find("\"values\":[");
    const auto end = json.find("\"blocks\":[");
    int n = 0;
    for (auto p = json.find("{\"id\":", begin); p != std::string::npos && p < end;
         p = json.find("{\"id\":", p + 1))
        ++n;
    return n;
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// The whole content of a regular file ("" for anything else, which is not
// opened: a pipe would wait for a writer).
std::string contentOf(const std::string& path) {
    if (!fs::is_regular_file(path)) return {};
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Every file below `dir` with its content.
std::map<std::string, std::string> treeOf(const std::string& dir) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file()) files[e.path().string()] = contentOf(e.path().string());
    return files;
}

bool loads(const std::string& svm, int minValues = 0) {
    TDaten rec;
    return rec.LoadFromFile(QString::fromStdString(svm), TDaten::LoadMode::Complete) ==
               TDaten::LoadResult::Ok &&
           rec.GetWerteAnzahl() >= minValues;
}

// The line printed once the measurement runs (its handlers are installed and
// its input is open).
const std::string kMeasuring = "Saving to: ";
// The first stored value's line.
const std::string kFirstValue = "LAeq30min (Fixed)";

// The path after `key` up to the end of its line.
std::string lineValue(const std::string& text, const std::string& key) {
    const auto at = text.find(key);
    if (at == std::string::npos) return {};
    const auto from = at + key.size();
    return text.substr(from, text.find('\n', from) - from);
}

TEST(MeasureCliDemo, PrintsLiveValuesAndSavesANamedReadOnlyRecord) {
    TempFolder tmp("measure");
    const std::string svm = tmp.file("demo.svm");
    const ProcessResult r =
        runMeasure("--driver demo --seconds 3 --save-interval 1 --json --out " + svm);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Measuring from: " + kDemoName), std::string::npos) << r.err;
    // One live line per stored value, with the labels of the default set-up.
    EXPECT_GE(countOf(r.err, "LAeq30min (Fixed)"), 2) << r.err;
    EXPECT_EQ(countOf(r.err, "LAeq10s"), countOf(r.err, "LCpeak"));
    ASSERT_EQ(r.out.rfind("{", 0), 0u) << r.out;
    const int values = valueCount(r.out);
    EXPECT_GE(values, 2);
    EXPECT_EQ(countOf(r.err, "LAeq30min (Fixed)"), values) << r.err;
    // The default calibration (120 dB at full scale) puts the demo in the
    // range of an amplified event.
    const auto leqFull = jsonNumberIn(r.out, "summary", "leqFull");
    ASSERT_TRUE(leqFull);
    EXPECT_GT(*leqFull, 80.0);
    EXPECT_LT(*leqFull, 105.0);
    EXPECT_EQ(lineValue(r.err, "Saved: "), svm) << r.err;

    TDaten rec;
    ASSERT_EQ(rec.LoadFromFile(QString::fromStdString(svm), TDaten::LoadMode::Complete),
              TDaten::LoadResult::Ok);
    EXPECT_EQ(rec.GetSoundCard().toStdString(), kDemoName);
    EXPECT_EQ(rec.GetWerteAnzahl(), values);
    EXPECT_EQ(rec.GetMaxLEQ(), 99);
    EXPECT_GT(rec.GetStopTime(), rec.GetStartTime());
    const auto perms = fs::status(svm).permissions();
    EXPECT_EQ(perms & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write),
              fs::perms::none);
}

TEST(MeasureCliDemo, ASecondRunIntoTheFolderGetsANameOfItsOwn) {
    TempFolder tmp("measure");
    std::string first, second;
    for (std::string* saved : {&first, &second}) {
        const ProcessResult r =
            runMeasure("--driver demo --seconds 1 --save-interval 1 --dir " + tmp.file(""));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        *saved = lineValue(r.out, "Saved: ");
        EXPECT_EQ(lineValue(r.out, "Saving to: "), *saved) << r.out;
        EXPECT_TRUE(fs::exists(*saved)) << r.out;
    }
    EXPECT_NE(first, second);
    EXPECT_EQ(fs::path(first).parent_path(), fs::path(tmp.file("")).parent_path());
}

// Runs started together pick their automatic names in the same second, and
// end together with emergency copies (SIGTERM): every name is taken by one
// run only.
TEST(MeasureCliDemo, RunsStartedTogetherNeverShareAFile) {
    TempFolder tmp("measure");
    const auto run = [&] {
        ProcessOptions o;
        o.actWhenPrinted = kMeasuring;
        o.action = [](pid_t pid) { kill(pid, SIGTERM); };
        return runMeasure("--driver demo --save-interval 1 --dir " + tmp.file(""), o);
    };
    auto a = std::async(std::launch::async, run);
    auto b = std::async(std::launch::async, run);
    const ProcessResult ra = a.get(), rb = b.get();
    ASSERT_EQ(ra.exitCode, 0) << ra.err;
    ASSERT_EQ(rb.exitCode, 0) << rb.err;
    for (const std::string key : {"Saved: ", "Emergency copy: "}) {
        SCOPED_TRACE(key);
        EXPECT_NE(lineValue(ra.out, key), lineValue(rb.out, key));
        EXPECT_TRUE(loads(lineValue(ra.out, key))) << ra.out;
        EXPECT_TRUE(loads(lineValue(rb.out, key))) << rb.out;
    }
}

// The command line replaces an existing file only with --replace, a
// read-only measurement or anything but a regular file never; refused, the
// file is untouched.
TEST(MeasureCliDemo, ExistingFilesAreReplacedOnlyWhenToldSo) {
    TempFolder tmp("measure");
    const std::string earlier = tmp.file("earlier.svm");
    std::ofstream(earlier) << "an earlier file";
    const std::string locked = tmp.file("locked.svm");
    std::ofstream(locked) << "a finished measurement";
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read);
    const std::string fifo = tmp.file("fifo.svm");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        std::string out, extra, message;
    };
    const Case cases[] = {
        {earlier, "", "exists; give --replace"},
        {locked, "--replace", "read-only"},
        {fifo, "--replace", "is not a regular file"},
        {tmp.file(""), "--replace", "is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out + " " + c.extra);
        const std::string before = contentOf(c.out);
        const ProcessResult r =
            runMeasure("--driver demo --seconds 1 " + c.extra + " --out " + c.out);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(contentOf(c.out), before);
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    const ProcessResult r =
        runMeasure("--driver demo --seconds 1 --save-interval 1 --replace --out " + earlier);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(loads(earlier));
}

// A measurement reserves its file when it starts: a second one into the same
// --out is refused while the first runs, with --replace too, and the first
// saves.
TEST(MeasureCliDemo, ARunningMeasurementKeepsItsFile) {
    TempFolder tmp("measure");
    const std::string svm = tmp.file("gig.svm");
    std::promise<void> measuring, secondDone;
    std::shared_future<void> secondDoneF = secondDone.get_future().share();
    ProcessOptions o;
    o.actWhenPrinted = kMeasuring;
    o.action = [&measuring, secondDoneF](pid_t pid) {
        measuring.set_value();
        secondDoneF.wait();
        kill(pid, SIGINT);
    };
    auto first = std::async(std::launch::async, [&] {
        return runMeasure("--driver demo --save-interval 1 --out " + svm, o);
    });
    if (measuring.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready) {
        for (const std::string extra : {"", "--replace"}) {
            SCOPED_TRACE(extra);
            const ProcessResult second =
                runMeasure("--driver demo --seconds 1 " + extra + " --out " + svm);
            EXPECT_EQ(second.exitCode, 1) << second.err;
            EXPECT_EQ(second.out.find("Saved:"), std::string::npos) << second.out;
        }
    }
    secondDone.set_value();
    const ProcessResult r = first.get();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(lineValue(r.out, "Saved: "), svm);
    EXPECT_TRUE(loads(svm));
}

// A reader of stdout that goes away (`| head -3`) ends the printing, not the
// measurement: it runs its time and saves.
TEST(MeasureCliDemo, KeepsMeasuringWhenItsReaderGoesAway) {
    TempFolder tmp("measure");
    const std::string svm = tmp.file("head.svm");
    ProcessOptions o;
    o.stdoutLines = 3;
    const ProcessResult r =
        runMeasure("--driver demo --seconds 4 --save-interval 1 --out " + svm, o);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(loads(svm, 3)) << r.err;
}

// The folder of the file is gone or the disk is full when the measurement
// ends: it says why and what to do, the emergency copy goes to the program's
// data folder, and it exits with 1.
TEST(MeasureCliDemo, UnwritableFileAtTheEndExitsOneWithTheReasonAndACopyElsewhere) {
    struct Case {
        const char* name;
        bool ownDisk;
        std::function<bool(const std::string& folder, ScratchDisk*)> spoil;
        const char* reason;
    };
    const Case cases[] = {
        {"folder removed", false,
         [](const std::string& folder, ScratchDisk*) { return fs::remove_all(folder) > 0; },
         "No such file or directory"},
        {"disk full", true,
         [](const std::string&, ScratchDisk* disk) { return disk->shrinkToFull(); },
         "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder tmp("measure");
        std::unique_ptr<ScratchDisk> disk;
        std::string folder = tmp.file("gig");
        if (c.ownDisk) {
            disk = std::make_unique<ScratchDisk>("512m");
            if (!disk->mounted()) {
                std::cout << "[  SKIPPED ] " << c.name << ": " << disk->why() << "\n";
                continue;
            }
            folder = disk->file("gig");
        }
        fs::create_directories(folder);
        const std::string svm = folder + "/gig.svm";
        bool spoiled = false;
        ProcessOptions o;
        o.env = {"XDG_DATA_HOME=" + tmp.file("data")};
        o.actWhenPrinted = kMeasuring;
        o.action = [&](pid_t pid) {
            spoiled = c.spoil(folder, disk.get());
            kill(pid, SIGINT);
        };
        const ProcessResult r = runMeasure("--driver demo --save-interval 1 --out " + svm, o);
        ASSERT_TRUE(spoiled);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("could not be saved as " + svm), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Saved:"), std::string::npos) << r.out;
        const std::string copy = tmp.file("data/Sonvera_2023/Notstop0.svm");
        EXPECT_EQ(lineValue(r.out, "Emergency copy: "), copy) << r.out;
        EXPECT_NE(r.err.find("kept in the emergency copy " + copy), std::string::npos) << r.err;
        EXPECT_TRUE(loads(copy));
        EXPECT_FALSE(fs::exists(svm)) << "no empty file that looks like a measurement";
    }
}

// The desktop program's settings stay as they are, however the run ends.
TEST(MeasureCliDemo, NeverTouchesTheDesktopProgramsSettings) {
    TempFolder tmp("measure");
    const std::string config = tmp.file("config");
    fs::create_directories(config + "/Sonvera");
    std::ofstream(config + "/Sonvera/Sonvera.conf") << "[General]\nMessung=0\nLaeuft=false\n";
    const auto before = treeOf(config);
    for (const std::string& args : {"--seconds 1 --save-interval 1 --dir " + tmp.file("m"),
                                    "--seconds 1 --calibration 90 --dir " + tmp.file("m")}) {
        SCOPED_TRACE(args);
        ProcessOptions o;
        o.env = {"XDG_CONFIG_HOME=" + config, "HOME=" + tmp.file("home")};
        const ProcessResult r = runMeasure("--driver demo " + args, o);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(treeOf(config), before) << r.err;
    }
}

TEST(MeasureCliDemo, RefusedStartsSaveNothing) {
    TempFolder tmp("measure");
    struct Case {
        std::string args;
        const char* message;
    };
    const Case cases[] = {
        // A full-scale signal reads 90 dB: a limit of 99 dB could never be seen.
        {"--calibration 90 --out " + tmp.file("a.svm"),
         "above the highest level the measurement chain can record"},
        {"--out " + tmp.file("missing/a.svm"), "cannot create the measurement file"},
        {"--out " + tmp.file("a.svm") + " --dir " + tmp.file(""), "--out and --dir"},
        {"--limit-leq 99.4 --out " + tmp.file("a.svm"), "a whole number is needed"},
        // Outside the instrument's range the session would measure with 120 dB.
        {"--calibration 30 --out " + tmp.file("a.svm"), "from 40 to 200 dB"},
        {"--warn-leq 100 --out " + tmp.file("a.svm"), "must not be above --limit-leq"},
        {"--replace --dir " + tmp.file(""), "--replace applies to a file named with --out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ProcessResult r = runMeasure("--driver demo --seconds 2 " + c.args);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(tmp.file("a.svm")));
    }
}

TEST(MeasureCliDemo, MissingServerIsAClearErrorNotAHang) {
    ProcessOptions o;
    o.env = {"PULSE_SERVER=unix:/nonexistent-sonvera/native"};
    const ProcessResult r = runMeasure("--seconds 2 --calibration 120", o);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("sound server"), std::string::npos) << r.err;
}

using MeasureCliTest = PulseTest;

TEST_F(MeasureCliTest, ListsCaptureDevicesAndTheDefault) {
    const ProcessResult r = runMeasure("--list-devices");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    std::string measLine, monoLine;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("meas_in ", 0) == 0) measLine = line;
        if (line.rfind("mono_in ", 0) == 0) monoLine = line;
    }
    EXPECT_NE(measLine.find("Measurement-input (default)"), std::string::npos) << r.out;
    EXPECT_NE(monoLine.find("(mono)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("monitor"), std::string::npos) << r.out;
}

TEST_F(MeasureCliTest, MeasuresTheToneOnTheChosenChannel) {
    SignalPlayer tone(server_.server(), "meas_sink", Tone(1000, 0.5, 0.05));
    ASSERT_TRUE(tone.ok());
    // A machine too busy to feed the tone leaves gaps of silence; such a run
    // says nothing about the level and is measured again.
    ProcessResult r;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int64_t gaps = tone.underflows();
        r = runMeasure(
            "--device meas_in --seconds 3 --save-interval 1 --json --channel 2 --calibration 100 "
            "--leq-filter Z --short-filter Z --peak-filter Z --short-period 1");
        if (tone.underflows() == gaps) break;
        r.exitCode = -2;
    }
    ASSERT_NE(r.exitCode, -2) << "no run without gaps in the tone";
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Measuring from: Measurement-input (48000 Hz)"), std::string::npos);
    EXPECT_GE(valueCount(r.out), 2);
    const auto leqK = jsonNumberIn(r.out, "summary", "leqK");
    ASSERT_TRUE(leqK) << r.out;
    EXPECT_NEAR(*leqK, 100.0 + dB(0.05 / std::numbers::sqrt2), 0.15);
}

TEST_F(MeasureCliTest, StopSignalsEndWithTheSummaryAndTheFile) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        TempFolder tmp("measure");
        const std::string svm = tmp.file("signal.svm");
        ProcessOptions o;
        o.actWhenPrinted = kFirstValue;
        o.action = [sig](pid_t pid) { kill(pid, sig); };
        const ProcessResult r =
            runMeasure("--device meas_in --calibration 120 --save-interval 1 --out " + svm, o);
        EXPECT_FALSE(r.timedOut);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("Stored values"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Summary"), std::string::npos) << r.out;
        EXPECT_EQ(lineValue(r.out, "Saved: "), svm) << r.out;
        // SIGTERM and SIGHUP end like the end of the user's session: with an
        // emergency copy beside the file; Ctrl-C is the operator's own stop.
        EXPECT_EQ(fs::exists(tmp.file("Notstop0.svm")), sig != SIGINT) << r.out;
    }
}

TEST_F(MeasureCliTest, LostDeviceIsReportedAndTheRecordKept) {
    TempFolder tmp("measure");
    const std::string svm = tmp.file("lost.svm");
    ProcessOptions o;
    o.actWhenPrinted = kFirstValue;
    o.action = [this](pid_t) { server_.pactl("unload-module module-remap-source"); };
    const ProcessResult r =
        runMeasure("--device meas_in --calibration 120 --save-interval 1 --out " + svm, o);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("The audio device is not responding:\nMeasurement-input\nAudio input "
                         "has stopped.\nThe measurement has been stopped."),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::exists(tmp.file("Notstop0.svm")));

    TDaten rec;
    ASSERT_EQ(rec.LoadFromFile(QString::fromStdString(svm), TDaten::LoadMode::Complete),
              TDaten::LoadResult::Ok);
    EXPECT_GE(rec.GetWerteAnzahl(), 1);
    QStringList events;
    for (int i = 0; i < rec.GetSmsCount(); ++i)
        events << rec.GetSms(i).meldung;
    EXPECT_TRUE(events.contains(QStringLiteral("Audio Device stopped")))
        << events.join('|').toStdString();
}

TEST_F(MeasureCliTest, RefusesDevicesItCannotUse) {
    struct Case {
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {"--device nothing", "no capture device 'nothing'"},
        {"--device mono_in --ref-channel 2", "'mono_in' has 1 channel(s)"},
        {"--device meas_in --channel 3", "'meas_in' has 2 channel(s)"},
        {"--driver demo --device meas_in", "the demo input has no devices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ProcessResult r = runMeasure(std::string(c.args) + " --calibration 120 --seconds 1");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace sonvera::test
