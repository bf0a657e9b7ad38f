// sonvera-cli cal-log run as a process on logs written by TCalLog itself, in
// the user folder the desktop program uses or named with --file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "calibration/CalLog.h"
#include "engine/TDateTime.h"
#include "shell/AppPaths.h"
#include "tests/support/Process.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace sonvera;
using sonvera::test::ProcessResult;
using sonvera::test::TempFolder;

// Seconds and milliseconds are fixed at zero so that the tests can compare times as exact text:
// at(1, 23, 30) must come back as 2026-12-01 23:30:00.
TDateTime at(int day, int hour, int minute) {
    return EncodeDateTime(CivilTime{2026, 12, day, hour, minute, 0, 0});
}

// Four entries, oldest first; their values average 57.00 dB with a sample
// standard deviation of 65.70 dB (the oldest three: 38.10 and 65.82).
void fillFour(TCalLog& log) {
    // The calls run in rising time, the reverse of the order the listing must print. The average
    // check follows from the four values: 114.1 - 0.2 + 0.4 + 113.7 = 228.0, and 228.0 / 4 =
    // 57.00. Changing a value, remark or time here means changing the expected tables in two
    // tests.
    log.AddKal(114.1, "CAL 200 #1", "", CalMode::Calibration, at(1, 10, 0));
    log.AddOff(-0.2, "CAL 200 #1", "Halle B", CalMode::CheckBefore, at(1, 10, 5));
    log.AddOff(0.4, "CAL 200 #1", "", CalMode::CheckAfter, at(1, 23, 30));
    log.AddKal(113.7, "Pistonphon", "B\u00fchne \u2022 Nord", CalMode::Calibration, at(2, 9, 0));
}

// Gives each test a fresh temporary home, so a log left by one test or by the real user is not
// seen by another. The environment belongs to the whole process, which is why it is put back after
// each test.
class CalLogCliTest : public ::testing::Test {
  protected:
    // The desktop program's folders follow HOME; both this process (for
    // StandardAppPaths) and the command see the test's own.
    void SetUp() override {
        ASSERT_TRUE(home_.valid());
        // Only variables that are set are remembered. One that was unset has no entry, and
        // TearDown leaves it unset.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
        // HOME is the temporary folder itself and the configuration folder lies inside it, so a
        // file created through either one shows up when a test inspects home_.
        setenv("HOME", home_.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", home_.file("config").c_str(), 1);
    }
    void TearDown() override {
        // Both are removed before the saved values return; otherwise a variable that did not exist
        // before the test would keep pointing into the temporary folder.
        unsetenv("HOME");
        unsetenv("XDG_CONFIG_HOME");
        for (const auto& [name, value] : saved_)
            setenv(name.c_str(), value.c_str(), 1);
    }

    static ProcessResult run(std::vector<std::string> args) {
        args.insert(args.begin(), SONVERA_CLI);
        return sonvera::test::RunProcess(args);
    }

    // The file the desktop program loads and saves.
    static QString desktopLogPath() {
        // The path is worked out from the environment on each call, so it is right only between
        // SetUp and TearDown.
        return StandardAppPaths(QString()).userPfad + QLatin1Char('/') +
               QLatin1String(kCalLogFileName);
    }

    TempFolder home_{"callog-home"};
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(CalLogCliTest, ListsTheDesktopLogNewestFirstAsTableAndJson) {
    const QString path = desktopLogPath();
    {
        // The writing log lives in its own block and is gone before the command opens the file, so
        // the command depends on what was saved and not on an object still in memory.
        TCalLog log;
        fillFour(log);
        ASSERT_TRUE(log.SaveData(path));
    }
    // Keeps the exact bytes for the comparison at the end. If the file cannot be opened this is
    // empty, and the later comparison with the saved log then fails.
    const QByteArray before = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    const ProcessResult text = run({"cal-log"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.err, "");
    // The whole output is compared, so spacing counts too: calibrations show two decimals and
    // checks one, values are right-aligned, and a row without a remark ends right after the
    // calibrator with no padding.
    EXPECT_EQ(text.out,
              "Kind  Check   Date        Time          Value  Calibrator  Remark\n"
              "C             2026-12-02  09:00:00  113.70 dB  Pistonphon  B\u00fchne \u2022 Nord\n"
              "V     after   2026-12-01  23:30:00     0.4 dB  CAL 200 #1\n"
              "V     before  2026-12-01  10:05:00    -0.2 dB  CAL 200 #1  Halle B\n"
              "C             2026-12-01  10:00:00  114.10 dB  CAL 200 #1\n"
              "Average 57.00 dB, standard deviation 65.70 dB over 4 entries\n");

    const ProcessResult json = run({"cal-log", "--json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    // Output that is not valid JSON gives an empty object here, and the checks below then fail on
    // their default values.
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
    EXPECT_EQ(root["file"].toString(), path);
    EXPECT_TRUE(root["found"].toBool());
    EXPECT_TRUE(root["complete"].toBool());
    EXPECT_NEAR(root["average"].toDouble(), 57.0, 1e-9);
    EXPECT_NEAR(root["sd"].toDouble(), 65.70312016944096, 1e-9);
    const QJsonArray entries = root["entries"].toArray();
    // This must stop the test on a wrong count, because the loop below uses the same index for the
    // four expected rows.
    ASSERT_EQ(entries.size(), 4);
    struct Expected {
        const char* time;
        int kind;
        const char* kindName;
        double value;
        QString calibrator, remark;
    };
    const Expected expected[] = {
        {"2026-12-02T09:00:00", 1, "calibration", 113.7, "Pistonphon", "B\u00fchne \u2022 Nord"},
        {"2026-12-01T23:30:00", 16, "check after", 0.4, "CAL 200 #1", ""},
        {"2026-12-01T10:05:00", 8, "check before", -0.2, "CAL 200 #1", "Halle B"},
        {"2026-12-01T10:00:00", 1, "calibration", 114.1, "CAL 200 #1", ""},
    };
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QJsonObject e = entries[i].toObject();
        const Expected& x = expected[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(e["time"].toString(), QLatin1String(x.time));
        EXPECT_EQ(e["kind"].toInt(), x.kind);
        EXPECT_EQ(e["kindName"].toString(), QLatin1String(x.kindName));
        // Compared without a tolerance: 0.4 and -0.2 have no exact binary form, so neither the log
        // file nor the JSON text may round the stored number.
        EXPECT_EQ(e["value"].toDouble(), x.value);
        EXPECT_EQ(e["calibrator"].toString(), x.calibrator);
        EXPECT_EQ(e["remark"].toString(), x.remark);
    }

    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);  // listing never rewrites the log
}

// One entry: no average or deviation, as in the log window.
TEST_F(CalLogCliTest, OneEntryHasNoStatistics) {
    const std::string file = home_.file("one.SVL");
    TCalLog log;
    log.AddKal(114.0, "C", "", CalMode::Calibration, at(3, 8, 0));
    ASSERT_TRUE(log.SaveData(QString::fromStdString(file)));

    // The two runs name the file in both accepted forms, as a separate argument here and joined
    // with an equals sign in the JSON run.
    const ProcessResult text = run({"cal-log", "--file", file});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out.find("Average"), std::string::npos) << text.out;
    const ProcessResult json = run({"cal-log", "--json", "--file=" + file});
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
    // With one entry the JSON still carries the average, which is the value itself, while the text
    // drops the whole summary line. A sample deviation divides by the count minus one, here zero,
    // so it is null.
    EXPECT_EQ(root["average"].toDouble(), 114.0);
    EXPECT_TRUE(root["sd"].isNull());
}

// Nothing to list is no error, and looking creates no folder.
TEST_F(CalLogCliTest, MissingLogIsReportedAndNothingIsCreated) {
    const ProcessResult text = run({"cal-log"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, "no calibration log at " + home_.path() + "/Documents/Sonvera_2023/" +
                            kCalLogFileName + "\n");
    EXPECT_EQ(text.err, "");

    const ProcessResult json = run({"cal-log", "--json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
    // The default of true makes a missing key fail the check; with the usual default of false,
    // absent and false would look the same.
    EXPECT_FALSE(root["found"].toBool(true));
    EXPECT_EQ(root["entries"].toArray().size(), 0);
    EXPECT_TRUE(root["average"].isNull());

    // Checked after both runs and before desktopLogPath is called below, so the result speaks for
    // the command alone.
    EXPECT_TRUE(fs::is_empty(home_.path()));
    // And it is the file the desktop program would write.
    EXPECT_EQ(desktopLogPath().toStdString(),
              home_.path() + "/Documents/Sonvera_2023/" + kCalLogFileName);
}

// A log cut inside its newest entry lists the three before it and fails.
TEST_F(CalLogCliTest, DamagedLogListsTheEntriesBeforeTheDamage) {
    const std::string file = home_.file("cut.SVL");
    {
        TCalLog log;
        fillFour(log);
        ASSERT_TRUE(log.SaveData(QString::fromStdString(file)));
    }
    // Entries are stored oldest first, so taking three bytes off the end damages the newest one
    // and leaves the other three whole.
    fs::resize_file(file, fs::file_size(file) - 3);
    const auto cutSize = fs::file_size(file);

    const ProcessResult text = run({"cal-log", "--file", file});
    EXPECT_EQ(text.exitCode, 1);
    // The readable entries are still listed although the exit code is 1, and the statistics cover
    // just those three: 114.1 - 0.2 + 0.4 = 114.3, and 114.3 / 3 = 38.10.
    EXPECT_EQ(text.out,
              "Kind  Check   Date        Time          Value  Calibrator  Remark\n"
              "V     after   2026-12-01  23:30:00     0.4 dB  CAL 200 #1\n"
              "V     before  2026-12-01  10:05:00    -0.2 dB  CAL 200 #1  Halle B\n"
              "C             2026-12-01  10:00:00  114.10 dB  CAL 200 #1\n"
              "Average 38.10 dB, standard deviation 65.82 dB over 3 entries\n");
    // The entry number counts from the oldest, opposite to the table's order, so the damaged
    // newest entry is number 4.
    EXPECT_EQ(text.err, "sonvera-cli cal-log: " + file +
                            " is damaged from its entry 4 on (counted from the oldest); only the "
                            "entries before it are listed\n");

    const ProcessResult json = run({"cal-log", "--json", "--file", file});
    EXPECT_EQ(json.exitCode, 1);
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
    EXPECT_FALSE(root["complete"].toBool(true));
    EXPECT_EQ(root["entries"].toArray().size(), 3);

    // The damaged file stays as it was, and no copy is made beside it.
    EXPECT_EQ(fs::file_size(file), cutSize);
    // The iterator does not descend into subfolders; the single item counted is the cut log, so a
    // backup copy or a new configuration folder would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(home_.path()), fs::directory_iterator()), 1);
}

TEST_F(CalLogCliTest, UnreadableLogsAndWrongArgumentsFail) {
    const std::string folder = home_.file("folder.SVL");
    // A plain blocking open of a pipe for reading waits until somebody writes. Nobody does here,
    // so the command has to refuse it without such a wait or the test would hang.
    const std::string fifo = home_.file("fifo.SVL");
    fs::create_directory(folder);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = home_.file("huge.SVL");  // sparse: takes no disk space
    std::ofstream(huge).close();
    // One byte above the limit is the smallest size that must be refused. The file has to exist
    // before it can be resized, hence the empty stream above.
    fs::resize_file(huge, TCalLog::kMaxFileBytes + 1);
    struct Case {
        std::vector<std::string> args;
        // 1 stands for a log that cannot be used, 2 for a wrong command line.
        int exitCode;
        std::string err;  // the start of standard error
    };
    const Case cases[] = {
        {{"--file", folder}, 1, "sonvera-cli cal-log: " + folder + " is a folder"},
        {{"--file", fifo}, 1, "sonvera-cli cal-log: " + fifo + " is not a regular file"},
        {{"--file", huge}, 1, "sonvera-cli cal-log: " + huge + " is larger than 67108864 bytes"},
        {{"--frobnicate"}, 2, "sonvera-cli cal-log: unknown option --frobnicate"},
        {{"extra"}, 2, "sonvera-cli cal-log: unexpected argument 'extra'"},
        {{"--file"}, 2, "sonvera-cli cal-log: option --file needs a value"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"cal-log"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult r = run(args);
        SCOPED_TRACE(c.err);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // Only the beginning is compared, so further text may follow. A shorter message fails as
        // well, since substr then returns less than the expected text.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
