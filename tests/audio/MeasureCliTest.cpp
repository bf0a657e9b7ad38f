// sonvera-cli measure end to end: the demo input, the private sound server
// with a known tone, the stop signals, a device pulled away mid-measurement,
// and the errors for a missing server or device.

#include <gtest/gtest.h>
#include <signal.h>

#include <QString>
#include <QStringList>
#include <filesystem>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>

#include "AudioTestSupport.h"
#include "Process.h"
#include "uSVType.h"

namespace sonvera::test {
namespace {

namespace fs = std::filesystem;

const std::string kDemoName = "Demo signal — not a measurement";

ProcessResult runMeasure(const std::string& args, ProcessOptions o = {}) {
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

class TempFolder {
  public:
    TempFolder() {
        char tmpl[] = "/tmp/sonvera-measure-XXXXXX";
        if (mkdtemp(tmpl)) dir_ = tmpl;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    std::string file(const std::string& name) const { return dir_ + "/" + name; }

  private:
    std::string dir_;
};

// The path after `key` up to the end of its line.
std::string lineValue(const std::string& text, const std::string& key) {
    const auto at = text.find(key);
    if (at == std::string::npos) return {};
    const auto from = at + key.size();
    return text.substr(from, text.find('\n', from) - from);
}

TEST(MeasureCliDemo, PrintsLiveValuesAndSavesANamedReadOnlyRecord) {
    TempFolder tmp;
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
    ASSERT_EQ(rec.LoadFromFile(QString::fromStdString(svm), TDaten::kLoadComplete),
              TDaten::kLoadOk);
    EXPECT_EQ(rec.GetSoundCard().toStdString(), kDemoName);
    EXPECT_EQ(rec.GetWerteAnzahl(), values);
    EXPECT_EQ(rec.GetMaxLEQ(), 99);
    EXPECT_GT(rec.GetStopTime(), rec.GetStartTime());
    const auto perms = fs::status(svm).permissions();
    EXPECT_EQ(perms & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write),
              fs::perms::none);
}

TEST(MeasureCliDemo, AutomaticNamesInTheChosenFolderNeverReplaceAFile) {
    TempFolder tmp;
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

TEST(MeasureCliDemo, RefusedStartsSaveNothing) {
    TempFolder tmp;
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
    const ProcessResult r = runMeasure("--seconds 2", o);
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
    const ProcessResult r = runMeasure(
        "--device meas_in --seconds 3 --save-interval 1 --json --channel 2 --calibration 100 "
        "--leq-filter Z --short-filter Z --peak-filter Z --short-period 1");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Measuring from: Measurement-input (48000 Hz)"), std::string::npos);
    EXPECT_GE(valueCount(r.out), 2);
    const auto leqK = jsonNumberIn(r.out, "summary", "leqK");
    ASSERT_TRUE(leqK) << r.out;
    EXPECT_NEAR(*leqK, 100.0 + dB(0.05 / std::numbers::sqrt2), 0.15);
}

TEST_F(MeasureCliTest, StopSignalsEndWithTheSummaryAndTheFile) {
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        TempFolder tmp;
        const std::string svm = tmp.file("signal.svm");
        ProcessOptions o;
        o.actionAfterMs = 3000;
        o.action = [sig](pid_t pid) { kill(pid, sig); };
        const ProcessResult r = runMeasure("--device meas_in --save-interval 1 --out " + svm, o);
        EXPECT_FALSE(r.timedOut);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("Stored values"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Summary"), std::string::npos) << r.out;
        EXPECT_EQ(lineValue(r.out, "Saved: "), svm) << r.out;
        // SIGTERM ends like the end of the user's session: with an emergency
        // copy beside the file; Ctrl-C is the operator's own stop.
        EXPECT_EQ(fs::exists(tmp.file("Notstop0.svm")), sig == SIGTERM) << r.out;
    }
}

TEST_F(MeasureCliTest, LostDeviceIsReportedAndTheRecordKept) {
    TempFolder tmp;
    const std::string svm = tmp.file("lost.svm");
    ProcessOptions o;
    o.actionAfterMs = 3500;
    o.action = [this](pid_t) { server_.pactl("unload-module module-remap-source"); };
    const ProcessResult r = runMeasure("--device meas_in --save-interval 1 --out " + svm, o);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("The audio device is not responding:\nMeasurement-input\nAudio input "
                         "has stopped.\nThe measurement has been stopped."),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::exists(tmp.file("Notstop0.svm")));

    TDaten rec;
    ASSERT_EQ(rec.LoadFromFile(QString::fromStdString(svm), TDaten::kLoadComplete),
              TDaten::kLoadOk);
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
        const ProcessResult r = runMeasure(std::string(c.args) + " --seconds 1");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace sonvera::test
