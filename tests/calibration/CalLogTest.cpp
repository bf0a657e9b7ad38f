// The calibration log: its queries, its file, and what a damaged file does.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <bit>
#include <cmath>
#include <cstring>

#include "calibration/CalLog.h"
#include "data/ProgramClock.h"

namespace sonvera {
namespace {

QByteArray readAll(const QString& fn) {
    QFile f(fn);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeAll(const QString& fn, const QByteArray& bytes) {
    QFile f(fn);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Little-endian fields laid by hand, independent of the log's own writer.
void putI32(QByteArray& b, qsizetype off, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        b[off + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}
void putF64(QByteArray& b, qsizetype off, double v) {
    const auto u = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        b[off + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}
void putText(QByteArray& b, qsizetype off, std::u16string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        b[off + 2 * i] = static_cast<char>(s[i] & 0xFF);
        b[off + 2 * i + 1] = static_cast<char>(s[i] >> 8);
    }
}

// Two entries:
//   0  Zeit 45000.5   8 RefVal 114.25  16 cMode 1   20 cSize 4  24 rSize 2
//  28  remark "•" (22 20)   30 calibrator "AB" (41 00 42 00)
//  34  Zeit 45001.25 42 RefVal -0.75   50 cMode 16  54 cSize 0  58 rSize 0
//  62  end
QByteArray handLaidImage() {
    QByteArray b(62, '\0');
    putF64(b, 0, 45000.5);
    putF64(b, 8, 114.25);
    putI32(b, 16, 1);
    putI32(b, 20, 4);
    putI32(b, 24, 2);
    putText(b, 28, u"\u2022");
    putText(b, 30, u"AB");
    putF64(b, 34, 45001.25);
    putF64(b, 42, -0.75);
    putI32(b, 50, 16);
    putI32(b, 54, 0);
    putI32(b, 58, 0);
    return b;
}

class CalLogTest : public ::testing::Test {
  protected:
    void TearDown() override { SetProgramClock({}); }
    QString path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
    QStringList files() const {
        return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    // Calibration 114.0, checks -0.2 and +0.4, each with a remark and calibrator.
    static void fillThree(TCalLog& log) {
        log.AddKal(114.0, "Cal one", "first remark", CalMode::Calibration, 45000.0);
        log.AddOff(-0.2, "Cal one", "second remark", CalMode::CheckBefore, 45000.1);
        log.AddOff(0.4, "Cal two", "third remark", CalMode::CheckAfter, 45000.2);
    }
    QTemporaryDir dir_;
};

TEST_F(CalLogTest, WritesAndReadsTheHandLaidImage) {
    TCalLog log;
    log.AddKal(114.25, "AB", QString(QChar(0x2022)), CalMode::Calibration, 45000.5);
    log.AddOff(-0.75, "", "", CalMode::CheckAfter, 45001.25);
    ASSERT_TRUE(log.SaveData(path("CalLog.SVL")));
    EXPECT_EQ(readAll(path("CalLog.SVL")).toHex(' '), handLaidImage().toHex(' '));

    ASSERT_TRUE(writeAll(path("image.SVL"), handLaidImage()));
    TCalLog read;
    read.AddOff(1.0, "replaced", "", CalMode::CheckBefore, 1.0);
    ASSERT_EQ(read.LoadData(path("image.SVL")), LoadOutcome::Loaded);
    ASSERT_EQ(read.NumEntries(), 2);
    EXPECT_EQ(read.GetEntryDateTime(0), 45000.5);
    EXPECT_EQ(read.GetEntryVal(0), 114.25);
    EXPECT_EQ(read.GetEntryMode(0), CalMode::Calibration);
    EXPECT_EQ(read.GetEntryCalStr(0), "AB");
    EXPECT_EQ(read.GetEntryRemark(0), QString(QChar(0x2022)));
    EXPECT_EQ(read.GetEntryDateTime(1), 45001.25);
    EXPECT_EQ(read.GetEntryVal(1), -0.75);
    EXPECT_EQ(read.GetEntryMode(1), CalMode::CheckAfter);
    EXPECT_EQ(read.GetEntryCalStr(1), "");
    EXPECT_EQ(read.GetEntryRemark(1), "");
}

TEST_F(CalLogTest, EmptyLogDeletesItsFileAndMissingFileLoadsEmpty) {
    TCalLog log;
    fillThree(log);
    ASSERT_TRUE(log.SaveData(path("CalLog.SVL")));
    ASSERT_TRUE(QFileInfo::exists(path("CalLog.SVL")));
    log.ClearAll();
    ASSERT_TRUE(log.SaveData(path("CalLog.SVL")));
    EXPECT_EQ(files(), QStringList{});
    EXPECT_TRUE(log.SaveData(path("CalLog.SVL")));  // nothing to delete is no failure

    fillThree(log);
    const LoadOutcome o = log.LoadData(path("CalLog.SVL"));
    EXPECT_EQ(o, LoadOutcome::Missing);
    EXPECT_FALSE(LogFileExists(o));
    EXPECT_EQ(log.NumEntries(), 0);
}

// A damaged last entry must not cost the history: the complete entries stay,
// the damage is reported, and the damaged bytes survive the next save.
TEST_F(CalLogTest, FileCutInsideTheLastEntryKeepsTheEntriesBefore) {
    TCalLog three;
    fillThree(three);
    ASSERT_TRUE(three.SaveData(path("whole.SVL")));
    const QByteArray whole = readAll(path("whole.SVL"));
    // Entry bytes: 28 + 2 * remark chars + 2 * calibrator chars, so the first
    // takes 28 + 24 + 14 = 66, the second 28 + 26 + 14 = 68; the third begins at 134.
    ASSERT_EQ(whole.size(), 134 + 28 + 2 * 12 + 2 * 7);

    struct Cut {
        const char* where;
        qsizetype size;
    } const cuts[] = {
        {"inside the fixed part", 134 + 10},
        {"inside the remark", 134 + 28 + 5},
        {"inside the calibrator text", whole.size() - 1},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.where);
        QTemporaryDir dir;
        const QString fn = dir.filePath("CalLog.SVL");
        const QByteArray cut = whole.left(c.size);
        ASSERT_TRUE(writeAll(fn, cut));

        TCalLog log;
        const LoadOutcome o = log.LoadData(fn);
        EXPECT_EQ(o, LoadOutcome::Damaged);
        EXPECT_TRUE(LogFileExists(o));
        ASSERT_EQ(log.NumEntries(), 2);
        EXPECT_EQ(log.GetEntryRemark(1), "second remark");

        ASSERT_TRUE(log.SaveData(fn));
        EXPECT_EQ(readAll(fn + ".damaged"), cut);
        EXPECT_EQ(readAll(fn), whole.left(134));
        // A second save replaces a sound file: no further copy.
        ASSERT_TRUE(log.SaveData(fn));
        EXPECT_FALSE(QFileInfo::exists(fn + ".damaged.1"));

        // A second damaged file does not overwrite the first copy, and a log
        // emptied before the save still keeps the damaged bytes.
        ASSERT_TRUE(writeAll(fn, cut));
        ASSERT_EQ(log.LoadData(fn), LoadOutcome::Damaged);
        log.ClearAll();
        ASSERT_TRUE(log.SaveData(fn));
        EXPECT_FALSE(QFileInfo::exists(fn));
        EXPECT_EQ(readAll(fn + ".damaged"), cut);
        EXPECT_EQ(readAll(fn + ".damaged.1"), cut);
    }
}

// Sizes a file may carry, in the second entry of the hand-laid image with four
// more bytes behind it. Negative sizes are empty texts; the others end the log
// before the entry that carries them.
TEST_F(CalLogTest, DamagedSizesNeverCrashOrAllocate) {
    struct Case {
        const char* what;
        int32_t cSize, rSize;
        LoadOutcome outcome;
        int entries;
    } const cases[] = {
        {"negative sizes are empty texts", -2, INT32_MIN, LoadOutcome::Damaged, 2},
        {"odd calibrator size", 3, 0, LoadOutcome::Damaged, 1},
        {"odd remark size", 0, 1, LoadOutcome::Damaged, 1},
        {"huge remark size", 0, INT32_MAX - 1, LoadOutcome::Damaged, 1},
        {"huge calibrator size", INT32_MAX - 1, 2, LoadOutcome::Damaged, 1},
        {"calibrator beyond the end", 6, 0, LoadOutcome::Damaged, 1},
        {"texts that fill the rest", 2, 2, LoadOutcome::Loaded, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray image = handLaidImage() + QByteArray("\x41\x00\x42\x00", 4);
        putI32(image, 54, c.cSize);
        putI32(image, 58, c.rSize);
        ASSERT_TRUE(writeAll(path("sizes.SVL"), image));
        TCalLog log;
        EXPECT_EQ(log.LoadData(path("sizes.SVL")), c.outcome);
        ASSERT_EQ(log.NumEntries(), c.entries);
        EXPECT_EQ(log.GetEntryCalStr(0), "AB");
    }
    // Negative sizes read no text: the four bytes behind are an entry cut short.
    QByteArray image = handLaidImage();
    putI32(image, 54, -2);
    putI32(image, 58, INT32_MIN);
    ASSERT_TRUE(writeAll(path("negative.SVL"), image));
    TCalLog log;
    EXPECT_EQ(log.LoadData(path("negative.SVL")), LoadOutcome::Loaded);
    ASSERT_EQ(log.NumEntries(), 2);
    EXPECT_EQ(log.GetEntryCalStr(1), "");
    EXPECT_EQ(log.GetEntryRemark(1), "");
}

TEST_F(CalLogTest, PathsThatAreNoFileAreNeverReplaced) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder"));
    ASSERT_EQ(mkfifo(path("fifo").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(writeAll(path("big"), QByteArray()));
    ASSERT_TRUE(QFile::resize(path("big"), TCalLog::kMaxFileBytes + 1));
    for (const char* name : {"folder", "fifo", "big"}) {
        SCOPED_TRACE(name);
        TCalLog log;
        const LoadOutcome o = log.LoadData(path(name));
        EXPECT_EQ(o, LoadOutcome::Unreadable);
        EXPECT_TRUE(LogFileExists(o));
        EXPECT_EQ(log.NumEntries(), 0);
        log.AddOff(0.1, "c", "r", CalMode::CheckBefore, 1.0);
        EXPECT_FALSE(log.SaveData(path(name)));
    }
    EXPECT_EQ(QFileInfo(path("big")).size(), TCalLog::kMaxFileBytes + 1);
    EXPECT_TRUE(QFileInfo(path("fifo")).exists());
}

TEST_F(CalLogTest, DifferenceAndLastIdsFollowTheFamilies) {
    SetProgramClock([] { return 46000.5; });
    TCalLog log;
    EXPECT_EQ(log.AddKal(120.0, "c", "", CalMode::Calibration, 0), 0.0);  // no calibration yet
    EXPECT_EQ(log.AddOff(-0.2, "c", "", CalMode::CheckBefore, 0), 1);
    EXPECT_EQ(log.GetEntryDateTime(0), 46000.5);  // no time given: now

    EXPECT_EQ(log.GetDifference(CalMode::CalibrationFamily, 120.5), 0.5);
    EXPECT_EQ(log.GetDifference(CalMode::CheckAfter, 1.0), 0.0);  // none of that kind
    EXPECT_EQ(log.GetLastCalId(CalMode::CalibrationFamily), 0);
    EXPECT_EQ(log.GetLastCalId(CalMode::CheckBefore), 1);
    EXPECT_EQ(log.GetLastOffId(), 1);
    EXPECT_EQ(log.GetLastCalDate(CalMode::CalibrationFamily), 46000.5);
    EXPECT_EQ(log.GetLastCalDate(CalMode::CheckAfter), 0.0);

    // A second calibration returns its difference to the first.
    EXPECT_DOUBLE_EQ(log.AddKal(119.5, "c", "", CalMode::Calibration, 46001.0), -0.5);
    EXPECT_EQ(log.GetLastCalId(CalMode::CalibrationFamily), 2);
    EXPECT_EQ(log.NumEntriesF(CalMode::CalibrationFamily), 2);
    EXPECT_EQ(log.NumEntriesF(CalMode::CheckFamily), 1);
    EXPECT_EQ(log.NumEntriesF(CalMode::CalibrationFamily | CalMode::CheckFamily), 3);
}

TEST_F(CalLogTest, DeltaComparesWithTheNearestOlderEntryOfTheFamily) {
    TCalLog log;
    log.AddKal(114.0, "c", "", CalMode::Calibration, 1.0);
    log.AddOff(-0.2, "c", "", CalMode::CheckBefore, 2.0);
    log.AddKal(113.5, "c", "", CalMode::Calibration, 3.0);
    log.AddOff(0.3, "c", "", CalMode::CheckAfter, 4.0);
    EXPECT_EQ(log.GetDelta(0), TCalLog::kNoDelta);  // first calibration
    EXPECT_EQ(log.GetDelta(1), TCalLog::kNoDelta);  // first check
    EXPECT_DOUBLE_EQ(log.GetDelta(2), -0.5);
    EXPECT_DOUBLE_EQ(log.GetDelta(3), 0.5);  // 0.3 - (-0.2), across before/after
    EXPECT_EQ(log.GetDelta(4), TCalLog::kNoDelta);
    EXPECT_EQ(log.GetDelta(-1), TCalLog::kNoDelta);
}

TEST_F(CalLogTest, ShowEditThresholds) {
    struct Case {
        double delta;
        int mode;
        bool opens;
    } const cases[] = {
        {0.0, 1, true},  {0.5, 2, false}, {0.51, 2, true},  {-0.51, 2, true},
        {1.0, 3, false}, {1.01, 3, true}, {-1.01, 3, true}, {0.9, 3, false},
        {5.0, 0, false}, {5.0, 4, false}, {5.0, -1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TCalLog::ShowEdit(c.delta, c.mode), c.opens) << c.delta << " mode " << c.mode;
}

TEST_F(CalLogTest, PresetBits) {
    const int all = (1 << 12) | 0b111;
    EXPECT_TRUE(TCalLog::IsUsePreset(all) && TCalLog::IsPresetVA(all) &&
                TCalLog::IsPresetLocation(all) && TCalLog::IsPresetSigner(all));
    EXPECT_FALSE(TCalLog::IsUsePreset(0xFFF));
    EXPECT_TRUE(TCalLog::IsPresetLocation(0b010) && !TCalLog::IsPresetVA(0b010) &&
                !TCalLog::IsPresetSigner(0b010));
}

TEST_F(CalLogTest, AverageAndSampleDeviation) {
    TCalLog log;
    EXPECT_EQ(log.GetAverage(), 0.0);
    log.AddKal(114.0, "c", "", CalMode::Calibration, 1.0);
    EXPECT_EQ(log.GetAverage(), 114.0);
    EXPECT_EQ(log.GetSD(), 0.0);  // one entry
    log.AddKal(116.0, "c", "", CalMode::Calibration, 2.0);
    EXPECT_DOUBLE_EQ(log.GetAverage(), 115.0);
    EXPECT_DOUBLE_EQ(log.GetSD(), std::sqrt(2.0));  // divisor n - 1 = 1
}

TEST_F(CalLogTest, EntriesByIndex) {
    TCalLog log;
    fillThree(log);
    EXPECT_TRUE(log.IsIdValid(2));
    for (int bad : {-1, 3}) {
        EXPECT_FALSE(log.IsIdValid(bad));
        EXPECT_EQ(log.GetEntryDateTime(bad), 0.0);
        EXPECT_EQ(log.GetEntryVal(bad), 0.0);
        EXPECT_EQ(log.GetEntryMode(bad), 0);
        EXPECT_EQ(log.GetEntryCalStr(bad), "---");
        EXPECT_EQ(log.GetEntryRemark(bad), "---");
        EXPECT_FALSE(log.GetEntryIsPre(bad));
        EXPECT_FALSE(log.GetEntryIsOff(bad));
        EXPECT_FALSE(log.RemoveEntry(bad));
    }
    EXPECT_TRUE(log.GetEntryIsPre(0) && log.GetEntryIsPre(1) && !log.GetEntryIsPre(2));
    EXPECT_TRUE(!log.GetEntryIsOff(0) && log.GetEntryIsOff(1) && log.GetEntryIsOff(2));

    ASSERT_TRUE(log.RemoveEntry(1));
    EXPECT_EQ(log.NumEntries(), 2);
    EXPECT_EQ(log.GetEntryRemark(1), "third remark");  // later entries move up

    log.SetEntryRemark(0, "  \t checked twice \r\n");
    EXPECT_EQ(log.GetEntryRemark(0), "checked twice");
    log.SetEntryRemark(1, "   ");
    EXPECT_EQ(log.GetEntryRemark(1), "");
}

}  // namespace
}  // namespace sonvera
