// sonvera-cli measure keeps a backup that survives being killed, and
// sonvera-cli restore rebuilds the measurement from it: real processes, real
// SIGKILLs at random moments, a real full disk.
#include <gtest/gtest.h>
#include <signal.h>

#include <QString>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/Daten.h"
#include "data/ProgramClock.h"
#include "tests/support/Process.h"
#include "tests/support/ScratchDisk.h"
#include "tests/support/TempFolder.h"

namespace sonvera::test {
namespace {

namespace fs = std::filesystem;

// The rating level's label on every printed value line.
const std::string kValueLabel = "LAeq30min (Fixed)";

struct Printed {
    TDateTime time = 0;
    double leq = 0;
};

// The value lines: "YYYY-MM-DD hh:mm:ss  LAeq30min (Fixed)  85.3 dB ...".
std::vector<Printed> printedValues(const std::string& out) {
    std::vector<Printed> values;
    std::istringstream lines(out);
    for (std::string l; std::getline(lines, l);) {
        const auto at = l.find(kValueLabel);
        if (at == std::string::npos || l.size() < 19) continue;
        CivilTime c;
        if (std::sscanf(l.c_str(), "%d-%d-%d %d:%d:%d", &c.year, &c.month, &c.day, &c.hour,
                        &c.minute, &c.second) != 6)
            continue;
        values.push_back(
            {EncodeDateTime(c), std::strtod(l.c_str() + at + kValueLabel.size(), nullptr)});
    }
    return values;
}

ProcessResult run(std::vector<std::string> args, const ProcessOptions& o = {}) {
    args.insert(args.begin(), SONVERA_CLI);
    return RunProcess(args, o);
}

// The next measurement into a folder that holds an interrupted backup moves
// that backup aside (into the measurements folder) before it starts its own,
// and it restores from there.
void expectNextRunMovesTheBackupAside(const TempFolder& tmp, const std::string& backup,
                                      int values) {
    ProcessOptions o;
    o.env = {"HOME=" + tmp.file("home"), "XDG_CONFIG_HOME=" + tmp.file("config"),
             "XDG_DATA_HOME=" + tmp.file("data")};
    const ProcessResult next =
        run({"measure", "--driver", "demo", "--seconds", "1", "--save-interval", "1",
             "--backup-dir", backup, "--dir", tmp.file("next")},
            o);
    ASSERT_EQ(next.exitCode, 0) << next.err;
    const std::string key = "was moved to ";
    const auto at = next.out.find(key);
    ASSERT_NE(at, std::string::npos) << next.out;
    const std::string moved =
        next.out.substr(at + key.size(), next.out.find(';', at) - at - key.size());
    EXPECT_EQ(moved.rfind(tmp.file("home/"), 0), 0u) << moved;
    const std::string again = tmp.file("again.svm");
    const ProcessResult r = run({"restore", "--dir", moved, "--out", again});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    TDaten back;
    ASSERT_EQ(back.LoadFromFile(QString::fromStdString(again), TDaten::LoadMode::Complete),
              TDaten::LoadResult::Ok);
    EXPECT_EQ(back.GetWerteAnzahl(), values);
}

// Each run is killed at a random moment after its first stored value; every
// restore holds exactly the values printed before the kill, except at most
// the last one (one save interval), and nothing later. Half of the restores
// go into the measurement's own file, which the start reserved and the kill
// left empty.
TEST(BackupCli, KilledMeasurementsRestoreAllButAtMostTheLastSaveInterval) {
    std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> delayMs(0, 2500);
    constexpr int kRuns = 6;
    for (int i = 0; i < kRuns; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        TempFolder tmp("backup-kill");
        const std::string backup = tmp.file("backup"), svm = tmp.file("measurement.svm");
        // The first run lives long enough to leave a value file behind.
        const int delay = i == 0 ? 1500 : delayMs(rng);
        TDateTime killedAt = 0;
        ProcessOptions o;
        o.actWhenPrinted = kValueLabel;
        o.action = [&](pid_t pid) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            ::kill(pid, SIGKILL);
            killedAt = ProgramNow();
        };
        const ProcessResult m = run({"measure", "--driver", "demo", "--save-interval", "1",
                                     "--backup-dir", backup, "--out", svm},
                                    o);
        ASSERT_NE(killedAt, 0) << m.out << m.err;
        ASSERT_NE(m.out.find("Backup in: " + backup), std::string::npos) << m.out;
        ASSERT_EQ(fs::file_size(svm), 0u);  // reserved at the start, never saved
        const std::vector<Printed> printed = printedValues(m.out);
        ASSERT_FALSE(printed.empty());

        const bool intoOwnFile = i % 2 == 0;
        const std::string restored = intoOwnFile ? svm : tmp.file("restored.svm");
        std::vector<std::string> args = {"restore", "--dir", backup};
        if (!intoOwnFile) args.insert(args.end(), {"--out", restored});
        const ProcessResult r = run(args);
        if (r.exitCode != 0) {
            // Killed before the first value reached the backup.
            EXPECT_EQ(printed.size(), 1u) << r.err;
            EXPECT_NE(r.err.find("holds no valid stored value"), std::string::npos) << r.err;
            continue;
        }
        EXPECT_NE(r.out.find("Restored: " + restored), std::string::npos) << r.out;
        TDaten back;
        ASSERT_EQ(back.LoadFromFile(QString::fromStdString(restored), TDaten::LoadMode::Complete),
                  TDaten::LoadResult::Ok);
        const int n = back.GetWerteAnzahl();
        EXPECT_LE(n, int(printed.size()));
        EXPECT_GE(n + 1, int(printed.size()));
        for (int k = 0; k < n && k < int(printed.size()); ++k) {
            const TSaveIT6 v = back.GetWert(k);
            EXPECT_LT(std::abs(v.TimeStamp - printed[k].time) * 86400.0, 1.0) << k;
            EXPECT_NEAR(v.leq, printed[k].leq, 0.051) << k;
        }
        EXPECT_LE(back.GetWert(n - 1).TimeStamp, killedAt);
        EXPECT_DOUBLE_EQ(back.GetStopTime(), back.GetWert(n - 1).TimeStamp);
        EXPECT_EQ(back.GetSoundCard(), QStringLiteral("Demo signal — not a measurement"));
        ASSERT_GE(back.GetSmsCount(), 1);
        EXPECT_TRUE(back.GetSms(back.GetSmsCount() - 1).meldung.startsWith("Restored "));
        if (i == 0) expectNextRunMovesTheBackupAside(tmp, backup, n);
    }
}

// The backup's disk fills up after the start: the operator is told, the
// measurement goes on to its end and its file holds every value.
TEST(BackupCli, AFullBackupDiskIsToldAndTheMeasurementGoesOn) {
    ScratchDisk disk("1m");
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    TempFolder tmp("backup-full");
    const std::string svm = tmp.file("m.svm");
    ProcessOptions o;
    o.actWhenPrinted = "Backup in: ";
    o.action = [&](pid_t) { ASSERT_TRUE(disk.fill()); };
    const ProcessResult m = run({"measure", "--driver", "demo", "--save-interval", "1", "--seconds",
                                 "3", "--backup-dir", disk.file("backup"), "--out", svm},
                                o);
    EXPECT_EQ(m.exitCode, 0) << m.err;
    EXPECT_NE(m.out.find("The backup could not be written"), std::string::npos) << m.out;
    EXPECT_NE(m.out.find("No space left on device"), std::string::npos) << m.out;
    TDaten back;
    ASSERT_EQ(back.LoadFromFile(QString::fromStdString(svm), TDaten::LoadMode::Complete),
              TDaten::LoadResult::Ok);
    EXPECT_EQ(back.GetWerteAnzahl(), int(printedValues(m.out).size()));
    EXPECT_GE(back.GetWerteAnzahl(), 2);
}

TEST(BackupCli, RestoreRefusesAFolderWithoutABackupClearly) {
    TempFolder tmp("backup-none");
    const ProcessResult r = run({"restore", "--dir", tmp.path()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no backup of a measurement in " + tmp.path()), std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace sonvera::test
