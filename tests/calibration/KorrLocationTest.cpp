// The correction location store: its file, the reference location of each
// weighting, the texts it gives, and what damaged files and failed saves do.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <bit>
#include <cmath>
#include <limits>

#include "calibration/KorrLocation.h"
#include "data/ProgramClock.h"
#include "presets/TextTable.h"
#include "tests/support/ScratchDisk.h"

namespace sonvera {
namespace {

// The marker returned on a failed open keeps an unreadable file apart from an empty one, which
// gives zero bytes.
QByteArray readAll(const QString& fn) {
    QFile f(fn);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Truncate drops the old content, so a shortened image leaves no tail of a longer file behind. The
// result is true when write took the whole array.
bool writeAll(const QString& fn, const QByteArray& bytes) {
    QFile f(fn);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Little-endian fields read and laid by hand, independent of the store's code.
int32_t i32At(const QByteArray& b, qsizetype off) {
    uint32_t u = 0;
    // The byte goes through uint8_t first because char may be signed: 0xFF would otherwise widen
    // to 0xFFFFFFFF and set the higher bytes too. The caller must make sure that four bytes exist
    // from the offset on.
    for (int i = 0; i < 4; ++i)
        u |= static_cast<uint32_t>(static_cast<uint8_t>(b[off + i])) << (8 * i);
    return static_cast<int32_t>(u);
}
double f64At(const QByteArray& b, qsizetype off) {
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u |= static_cast<uint64_t>(static_cast<uint8_t>(b[off + i])) << (8 * i);
    return std::bit_cast<double>(u);
}
// Overwrites four bytes in place and leaves the size alone. The unsigned copy gives negative
// values their two's complement bytes, so -2 is laid as FE FF FF FF.
void putI32(QByteArray& b, qsizetype off, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        b[off + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

// Offsets of the file: the header, then the first location.
constexpr qsizetype kCountAt = 0, kSaveTimeAt = 4, kUseTgAt = 12, kDauerAt = 16, kModeAt = 32,
                    kCalMAt = 36, kCalRAt = 44, kFirstLoc = 52, kFirstTextLen = 52 + 56;

// Googletest builds a new fixture for each test, so tests do not see one another's files. Within a
// test, stores made on the same folder share one file.
class KorrLocationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetCurrentLanguage(kLangEnglish);
        // A fixed clock lets the save time in the header be compared exactly; 45500.25 has no
        // rounding as a double.
        SetProgramClock([] { return 45500.25; });
    }
    // The clock is set outside the fixture, so the fixed one is taken out again before other tests
    // run.
    void TearDown() override { SetProgramClock({}); }
    QString file() const { return dir_.filePath(QString::fromLatin1(TKorrLocation::kFileName)); }

    // Two locations measured in the given mode, saved.
    void fillTwo(TKorrLocation& s, int32_t mode) {
        // The set-up comes first, so that the saves made by the two Add calls already carry it. An
        // ASSERT that fails here leaves this helper but not the test that called it.
        ASSERT_TRUE(s.SetKorrConfig(30, false, -20, 55, 70, 94.25, 93.5, mode).ok);
        ASSERT_TRUE(
            s.Add(1.5, 2.25, 3.0, 45400.5, 0.125, 0.25, 0.5, QStringLiteral("  Row 12 ")).saved.ok);
        ASSERT_TRUE(
            s.Add(-0.5, 4.0, -1.0, 45400.75, 0.5, 0.0625, 0.75, QStringLiteral("Tower \u00e4"))
                .saved.ok);
    }

    QTemporaryDir dir_;
};

// One store writes, the bytes are checked at offsets worked out by hand, then a second store reads
// the file. A mistake made alike in saving and loading would pass a plain round trip but fails at
// the byte checks.
TEST_F(KorrLocationTest, RoundTripKeepsEveryFieldInBothModes) {
    for (int32_t mode : {KorrLocMode::OneMic, KorrLocMode::TwoMics}) {
        SCOPED_TRACE(mode);
        // Without this the second pass would find the first mode's file, and the check that a bare
        // set-up writes nothing would fail.
        QFile::remove(file());
        TKorrLocation s(dir_.path());
        EXPECT_EQ(s.savePath(), file());
        ASSERT_TRUE(s.SetKorrConfig(30, false, -20, 55, 70, 94.25, 93.5, mode).ok);
        // A set-up without locations lives only in memory.
        EXPECT_FALSE(QFile::exists(file()));
        fillTwo(s, mode);

        const QByteArray b = readAll(file());
        EXPECT_EQ(i32At(b, kCountAt), 1);  // count - 1
        EXPECT_EQ(f64At(b, kSaveTimeAt), 45500.25);
        EXPECT_EQ(i32At(b, kUseTgAt), 0);
        EXPECT_EQ(i32At(b, kDauerAt), 30);
        EXPECT_EQ(i32At(b, kModeAt), mode);
        EXPECT_EQ(f64At(b, kCalMAt), 94.25);
        // The reference microphone's calibration belongs to two microphones only.
        EXPECT_EQ(f64At(b, kCalRAt), mode == KorrLocMode::TwoMics ? 93.5 : 0.0);
        EXPECT_EQ(f64At(b, kFirstLoc), 1.5);
        // Three corrections of 8 bytes come before the time, hence 24.
        EXPECT_EQ(f64At(b, kFirstLoc + 24), 45400.5);  // kTime
        EXPECT_EQ(i32At(b, kFirstTextLen), 12);        // "Row 12", trimmed, in UTF-16
        // The first text length lies at 52 + 56 = 108. With 4 + 12 bytes for the first text, then
        // 56 + 4 + 14 for the second location, the file has 198 bytes; "Tower ä" is 7 UTF-16
        // units.
        EXPECT_EQ(b.size(), kFirstTextLen + 4 + 12 + 56 + 4 + 14);

        TKorrLocation r(dir_.path());
        ASSERT_EQ(r.LoadValues(), KorrLocLoad::Loaded);
        ASSERT_EQ(r.GetLocCount(), 2);
        EXPECT_EQ(r.GetLastSave(), 45500.25);
        EXPECT_FALSE(r.GetUseTg());
        EXPECT_EQ(r.GetDauer(), 30);
        EXPECT_EQ(r.GetSeV(), -20);
        EXPECT_EQ(r.GetOutVol(), 55);
        EXPECT_EQ(r.GetInVol(), 70);
        EXPECT_EQ(r.GetMode(), mode);
        EXPECT_EQ(r.GetCalM(), 94.25);
        EXPECT_EQ(r.GetCalR(), mode == KorrLocMode::TwoMics ? 93.5 : 0.0);
        EXPECT_EQ(r.IsDualKorr(), mode == KorrLocMode::TwoMics);
        // Exact comparison is right here: the doubles are stored as their 8 raw bytes, so nothing
        // is rounded on the way.
        for (int i = 0; i < 2; ++i) {
            const TLocInfo* a = s.GetLoc(i);
            const TLocInfo* c = r.GetLoc(i);
            ASSERT_TRUE(a && c);
            EXPECT_EQ(c->locText, a->locText);
            EXPECT_EQ(c->kFA, a->kFA);
            EXPECT_EQ(c->kFC, a->kFC);
            EXPECT_EQ(c->kFZ, a->kFZ);
            EXPECT_EQ(c->kTime, a->kTime);
            EXPECT_EQ(c->splA, a->splA);
            EXPECT_EQ(c->splC, a->splC);
            EXPECT_EQ(c->splZ, a->splZ);
        }
        EXPECT_EQ(r.GetLocText(0, false), QStringLiteral("Row 12"));
        EXPECT_EQ(r.GetLocText(1, false), QStringLiteral("Tower \u00e4"));
    }
}

// The reference is the location with the highest value, found separately for A, C and Z. In
// "corrections" the A values 1, 3, 2 pick index 1, the C values 5, 4, 6 pick 2 and the Z values 2,
// 1, 7 pick 2, which makes two different locations.
TEST_F(KorrLocationTest, ReferenceLocationPerWeighting) {
    struct Loc {
        double kFA, kFC, kFZ, splA, splC, splZ;
    };
    struct Case {
        const char* name;
        int32_t mode;
        std::vector<Loc> locs;
        int a, c, z, numDif;
        // The winning value itself: a level with one microphone, a correction with two.
        double aRef;
    };
    // Ordered comparisons with NaN are false, so a NaN taken as the first maximum could not be
    // beaten. The -3 beside it also shows that the search must not start from zero.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        // One microphone: the levels decide, the corrections are ignored.
        {"levels", 1, {{9, 9, 9, 0.5, 0.25, 0.5}, {0, 0, 0, 0.25, 0.5, 0.25}}, 0, 1, 0, 2, 0.5},
        // Equal levels: the first measured wins.
        {"tie", 1, {{0, 0, 0, 0.5, 0.5, 0.5}, {0, 0, 0, 0.5, 0.5, 0.5}}, 0, 0, 0, 1, 0.5},
        // Two microphones: the corrections decide, the levels are ignored.
        {"corrections",
         2,
         {{1, 5, 2, 0.9, 0.9, 0.9}, {3, 4, 1, 0.1, 0.1, 0.1}, {2, 6, 7, 0, 0, 0}},
         1,
         2,
         2,
         2,
         3.0},
        {"three", 2, {{5, 0, 0, 0, 0, 0}, {0, 5, 0, 0, 0, 0}, {0, 0, 5, 0, 0, 0}}, 0, 1, 2, 3, 5.0},
        // A broken value is never the reference.
        {"nan", 2, {{nan, 1, 1, 0, 0, 0}, {-3, 1, 1, 0, 0, 0}}, 1, 0, 0, 2, -3.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TKorrLocation s(dir_.path());
        ASSERT_TRUE(s.SetKorrConfig(15, true, -60, -1, -1, 94, 93, k.mode).ok);
        for (const Loc& l : k.locs)
            ASSERT_TRUE(s.Add(l.kFA, l.kFC, l.kFZ, 45000, l.splA, l.splC, l.splZ, "x").saved.ok);
        EXPECT_EQ(s.GetIdKFA(), k.a);
        EXPECT_EQ(s.GetIdKFC(), k.c);
        EXPECT_EQ(s.GetIdKFZ(), k.z);
        EXPECT_EQ(s.GetNumDifLoc(), k.numDif);
        EXPECT_EQ(s.GetARef(), k.aRef);
    }
    // The last case's file still lies in this folder, so the -1 also shows that constructing a
    // store does not read it; LoadValues has to be called.
    TKorrLocation empty(dir_.path());
    EXPECT_EQ(empty.GetIdKFA(), -1);
    EXPECT_EQ(empty.GetIdKFZ(), -1);
    EXPECT_EQ(empty.GetARef(), TKorrLocation::kNoRef);
    EXPECT_EQ(empty.GetZRef(), TKorrLocation::kNoRef);
    // Without locations the three indices are all -1, which counts as one distinct value, not
    // zero.
    EXPECT_EQ(empty.GetNumDifLoc(), 1);
}

TEST_F(KorrLocationTest, TextsOfALocation) {
    TKorrLocation s(dir_.path());
    ASSERT_TRUE(s.SetKorrConfig(15, true, -60, -1, -1, 94.0, 93.0, KorrLocMode::OneMic).ok);
    // 20 log10(0.1) = -20, 20 log10(0.5) = -6.0206, 20 log10(1) = 0.
    ASSERT_TRUE(s.Add(0, 0, 0, 45400.5, 0.1, 0.5, 1.0, "Row 12").saved.ok);
    // A level is the calibration of the measuring microphone plus 20 log10 of the stored
    // amplitude: 94 - 20 = 74.0 and 94 - 6.0206 = 87.98, shown as 88.0.
    EXPECT_EQ(s.GetValueInfoString(0),
              QStringLiteral("Spl A: 74.0 dB, Spl C: 88.0 dB, Spl Z: 94.0 dB"));
    s.setDecimalSeparator(QLatin1Char(','));
    EXPECT_EQ(s.GetValueInfoString(0),
              QStringLiteral("Spl A: 74,0 dB, Spl C: 88,0 dB, Spl Z: 94,0 dB"));
    s.setDecimalSeparator(QLatin1Char('.'));
    // Index 1 equals the count, so it is the first one out of range. Bad indices give a
    // placeholder text instead of failing.
    EXPECT_EQ(s.GetValueInfoString(1), QStringLiteral("---"));
    EXPECT_EQ(s.GetValueInfoString(-1), QStringLiteral("---"));
    // The time counts days from 30 December 1899, with the fraction as the time of day: 45400 is
    // 18 April 2024 and .5 is noon.
    EXPECT_EQ(s.GetLocText(0, true), QStringLiteral("2024-04-18 12:00 Row 12"));
    EXPECT_EQ(s.GetLocText(1, true), QStringLiteral("---"));
    EXPECT_EQ(s.GetDateTime(0), 45400.5);
    EXPECT_EQ(s.GetDateTime(1), -1.0);

    TKorrLocation two(dir_.path());
    ASSERT_TRUE(two.SetKorrConfig(15, true, -60, -1, -1, 94.0, 93.0, KorrLocMode::TwoMics).ok);
    ASSERT_TRUE(two.Add(2.0, -1.25, 0.0004, 45400.5, 0.1, 0.5, 1.0, "Row 12").saved.ok);
    // With two microphones a second line gives the corrections to three decimals, so 0.0004 shows
    // as 0.000. The levels still start from 94.0, not from the reference microphone's 93.0.
    EXPECT_EQ(two.GetValueInfoString(0),
              QStringLiteral("Spl A: 74.0 dB, Spl C: 88.0 dB, Spl Z: 94.0 dB\r\n"
                             "KF A: 2.000 dB, KF C: -1.250 dB, KF Z: 0.000 dB"));
}

TEST_F(KorrLocationTest, CalibrationFitsOnlyTheStoredOne) {
    struct Case {
        int32_t mode;
        bool withLocation;
        double calM, calR;
        bool fits;
    };
    const Case cases[] = {
        {1, true, 94.25, 0, true},
        {1, true, 94.25, 80, true},  // one microphone: the reference's value is not asked
        {1, true, 94.0, 0, false},
        {1, false, 94.25, 0, false},  // nothing stored
        {2, true, 94.25, 93.5, true},
        {2, true, 94.25, 93.25, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.mode << " " << k.calM << " " << k.calR);
        TKorrLocation s(dir_.path());
        // The stored pair is the same in every case, so a differing result comes from the mode,
        // the location or the values asked for. In the last case a 0.25 dB difference in the
        // reference value alone is enough to refuse.
        ASSERT_TRUE(s.SetKorrConfig(15, true, -60, -1, -1, 94.25, 93.5, k.mode).ok);
        if (k.withLocation) {
            ASSERT_TRUE(s.Add(0, 0, 0, 45000, 0.1, 0.1, 0.1, "x").saved.ok);
        }
        EXPECT_EQ(s.DoesCalFit(k.calM, k.calR), k.fits);
    }
    // A negative calibration value never fits, not even a stored one.
    TKorrLocation s(dir_.path());
    ASSERT_TRUE(s.SetKorrConfig(15, true, -60, -1, -1, -1.0, 0, 1).ok);
    ASSERT_TRUE(s.Add(0, 0, 0, 45000, 0.1, 0.1, 0.1, "x").saved.ok);
    EXPECT_FALSE(s.DoesCalFit(-1.0, 0));
}

TEST_F(KorrLocationTest, RemovingTheLastLocationDeletesTheFileAtTheNextSave) {
    TKorrLocation s(dir_.path());
    fillTwo(s, KorrLocMode::OneMic);
    // Returns the number of locations left. Later ones move down, so "Tower ä" goes from index 1
    // to 0 and an index kept from before the removal is stale.
    EXPECT_EQ(s.RemoveEntry(0), 1);
    EXPECT_EQ(s.GetLocText(0, false), QStringLiteral("Tower \u00e4"));
    EXPECT_EQ(s.RemoveEntry(5), 1);  // invalid: nothing happens
    EXPECT_EQ(s.RemoveEntry(0), 0);
    // Removing does not save.
    EXPECT_TRUE(QFile::exists(file()));
    // The file still says two locations (stored as 1) while memory holds none.
    EXPECT_EQ(i32At(readAll(file()), kCountAt), 1);
    // Setting the configuration also saves, and saving an empty store means deleting its file.
    ASSERT_TRUE(s.SetKorrConfig(15, true, -60, -1, -1, 94, 0, 1).ok);
    EXPECT_FALSE(QFile::exists(file()));
    // Clear keeps the file too, and resets the set-up but not the calibration.
    fillTwo(s, KorrLocMode::TwoMics);
    s.InVolInvalid();
    EXPECT_EQ(s.GetInVol(), TKorrLocation::kInvalidInVol);
    s.Clear();
    EXPECT_TRUE(QFile::exists(file()));
    EXPECT_EQ(s.GetLocCount(), 0);
    EXPECT_TRUE(s.GetUseTg());
    EXPECT_EQ(s.GetDauer(), 15);
    EXPECT_EQ(s.GetSeV(), -60);
    EXPECT_EQ(s.GetOutVol(), -1);
    EXPECT_EQ(s.GetInVol(), -1);
    EXPECT_EQ(s.GetMode(), KorrLocMode::TwoMics);
    EXPECT_EQ(s.GetCalM(), 94.25);
    EXPECT_EQ(s.GetCalR(), 93.5);
}

TEST_F(KorrLocationTest, DamagedFilesLeaveAnEmptyStore) {
    {
        TKorrLocation s(dir_.path());
        fillTwo(s, KorrLocMode::TwoMics);
    }
    const QByteArray good = readAll(file());
    // Guards the offsets used below: if the layout changed, the cuts and patches would hit other
    // fields than their names say.
    ASSERT_EQ(good.size(), kFirstTextLen + 4 + 12 + 56 + 4 + 14);
    // Patches a copy, so the cases do not build on one another's damage.
    auto with = [&](qsizetype off, int32_t v) {
        QByteArray b = good;
        putI32(b, off, v);
        return b;
    };
    // A text of the longest length, its bytes all present.
    QByteArray longest = with(kFirstTextLen, 2500);
    // The filler goes in right behind the 12 bytes already there, which brings the text to 2500
    // and leaves the second location whole.
    longest.insert(kFirstTextLen + 4 + 12, QByteArray(2500 - 12, 'a'));
    QByteArray tooLong = with(kFirstTextLen, 2502);
    // The length is even and its bytes are present, so the limit of 2500 is the one reason to
    // refuse this file.
    tooLong.insert(kFirstTextLen + 4 + 12, QByteArray(2502 - 12, 'a'));
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"zero bytes", QByteArray()},
        {"cut in the count", good.left(3)},
        {"cut in the header", good.left(kCalRAt + 4)},
        {"header only", good.left(kFirstLoc)},
        {"cut in a location", good.left(kFirstLoc + 30)},
        {"cut in a text length", good.left(kFirstTextLen + 2)},
        {"cut in a text", good.left(kFirstTextLen + 4 + 5)},
        {"last byte missing", good.left(good.size() - 1)},
        {"text longer than 2500 bytes", tooLong},
        {"negative text length", with(kFirstTextLen, -2)},
        {"odd text length", with(kFirstTextLen, 11)},
        {"huge count", with(kCountAt, 0x7FFFFFFE)},
        {"count of three", with(kCountAt, 2)},
        {"negative count", with(kCountAt, -5)},
    };
    // A good file is loaded first, so the store is full when the damaged one arrives. The defaults
    // checked afterwards, such as 15 where the header says 30, show that neither old content nor a
    // half-read file stays behind.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TKorrLocation s(dir_.path());
        ASSERT_TRUE(writeAll(file(), good));
        ASSERT_EQ(s.LoadValues(), KorrLocLoad::Loaded);
        ASSERT_EQ(s.GetLocCount(), 2);
        ASSERT_TRUE(writeAll(file(), k.bytes));
        EXPECT_EQ(s.LoadValues(), KorrLocLoad::Damaged);
        EXPECT_EQ(s.GetLocCount(), 0);
        EXPECT_EQ(s.GetDauer(), 15);
        EXPECT_TRUE(s.GetUseTg());
        EXPECT_EQ(s.GetInVol(), -1);
        EXPECT_EQ(s.GetIdKFA(), -1);
    }
    // The longest text that fits is read, and a file with no location at all
    // (never written by the store, but whole) is an empty store.
    ASSERT_TRUE(writeAll(file(), longest));
    TKorrLocation s(dir_.path());
    ASSERT_EQ(s.LoadValues(), KorrLocLoad::Loaded);
    // 2500 bytes at two per UTF-16 unit.
    EXPECT_EQ(s.GetLocText(0, false).size(), 1250);
    EXPECT_EQ(s.GetLocText(1, false), QStringLiteral("Tower \u00e4"));
    // A stored -1 means zero locations, so the header alone is complete. The same 52 bytes with a
    // count of 1 are the "header only" case above, which is damaged.
    ASSERT_TRUE(writeAll(file(), with(kCountAt, -1).left(kFirstLoc)));
    EXPECT_EQ(s.LoadValues(), KorrLocLoad::Loaded);
    EXPECT_EQ(s.GetLocCount(), 0);
    // The 30 comes from the header; an emptied store would say 15.
    EXPECT_EQ(s.GetDauer(), 30);
    // A zero-length text takes no bytes and reads as empty.
    QByteArray noText = with(kFirstTextLen, 0);
    noText.remove(kFirstTextLen + 4, 12);
    ASSERT_TRUE(writeAll(file(), noText));
    ASSERT_EQ(s.LoadValues(), KorrLocLoad::Loaded);
    EXPECT_EQ(s.GetLocText(0, false), QString());
    EXPECT_EQ(s.GetLocText(1, false), QStringLiteral("Tower \u00e4"));
    // A folder in the file's place is no store either.
    ASSERT_TRUE(QFile::remove(file()));
    // The file had to go first, since mkdir fails where the name is taken.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QString::fromLatin1(TKorrLocation::kFileName)));
    EXPECT_EQ(s.LoadValues(), KorrLocLoad::Damaged);
    EXPECT_EQ(s.GetLocCount(), 0);
}

TEST_F(KorrLocationTest, StoredTextsAreCutToWhatTheFileTakes) {
    TKorrLocation s(dir_.path());
    ASSERT_TRUE(s.SetKorrConfig(15, true, -60, -1, -1, 94, 0, 1).ok);
    ASSERT_TRUE(s.Add(0, 0, 0, 45000, 0.1, 0.1, 0.1, QString(3000, QLatin1Char('b'))).saved.ok);
    // 1250 units are 2500 bytes, the longest text that loading accepts. The cut is made in memory
    // too, so the store and its reloaded copy agree.
    EXPECT_EQ(s.GetLocText(0, false).size(), 1250);
    TKorrLocation r(dir_.path());
    ASSERT_EQ(r.LoadValues(), KorrLocLoad::Loaded);
    EXPECT_EQ(r.GetLocText(0, false), s.GetLocText(0, false));
}

TEST_F(KorrLocationTest, AFailedSaveIsReportedAndKeepsTheOldFile) {
    // A folder where the file belongs: neither writing nor deleting works.
    {
        ASSERT_TRUE(QDir(dir_.path()).mkdir(QString::fromLatin1(TKorrLocation::kFileName)));
        TKorrLocation s(dir_.path());
        const TKorrLocation::AddResult r = s.Add(0, 0, 0, 45000, 0.1, 0.1, 0.1, "x");
        EXPECT_FALSE(r.saved.ok);
        EXPECT_FALSE(r.saved.error.isEmpty());
        EXPECT_EQ(r.index, 0);
        // Emptying the store sends the next save down the deleting path, so both ways of failing
        // are covered.
        EXPECT_EQ(s.RemoveEntry(0), 0);
        EXPECT_FALSE(s.SetKorrConfig(15, true, -60, -1, -1, 94, 0, 1).ok);
        EXPECT_TRUE(QFileInfo(file()).isDir());
    }
    // A full disk: the previous file stays whole.
    test::ScratchDisk disk("64k");
    // The folder part above has already run by now; where the small disk cannot be mounted, just
    // the rest is skipped.
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    const QString folder = QString::fromStdString(disk.file(""));
    TKorrLocation s(folder);
    ASSERT_TRUE(s.SetKorrConfig(15, true, -60, -1, -1, 94, 0, 1).ok);
    ASSERT_TRUE(s.Add(0, 0, 0, 45000, 0.1, 0.1, 0.1, "first").saved.ok);
    // Taken before the disk fills up. A save that truncated the old file first would lose these
    // bytes when the new ones do not fit.
    const QByteArray before = readAll(s.savePath());
    ASSERT_TRUE(disk.shrinkToFull());
    const TKorrLocation::AddResult r = s.Add(0, 0, 0, 45001, 0.2, 0.2, 0.2, "second");
    EXPECT_FALSE(r.saved.ok);
    EXPECT_FALSE(r.saved.error.isEmpty());
    EXPECT_EQ(readAll(s.savePath()), before);
    EXPECT_EQ(s.GetLocCount(), 2);  // kept in memory for the next save
}

}  // namespace
}  // namespace sonvera
