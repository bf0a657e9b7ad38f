// The backup of a running measurement and its restore, on real files: the
// files follow the record batch by batch, a write cut off half-way is
// overwritten at the records' own positions, the reader takes whichever file
// is valid, damaged files are restored as far as they are valid or refused,
// and a full disk leaves the previous backup readable.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "DataTestSupport.h"
#include "data/DatenBackup.h"
#include "data/RecordLayout.h"
#include "data/RestoreBackup.h"
#include "presets/TextTable.h"
#include "tests/support/ScratchDisk.h"

namespace sonvera::test {
namespace {

constexpr TDateTime kStart = 46000.5;  // 2025-12-09 12:00
constexpr double kSecond = 1.0 / 86400.0;

class BackupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetCurrentLanguage(kLangEnglish);
        rec_.UpdateHeader([](TDaten::HeaderEdit& h) {
            h.SetStartTime(kStart);
            h.SetLEQDauer(1800);
        });
        rec_.SetVeranstaltung(QStringLiteral("Open air"));
        rec_.SetLocationText(QStringLiteral("Main stage"));
        rec_.SetMessFirma(QStringLiteral("Tontechnik Süd"));
    }

    // Values next .. next + n - 1, one second apart, then a backup.
    BackupOutcome addBatch(int n) {
        for (int i = 0; i < n; ++i, ++next_)
            rec_.AddWert(makeValue(next_ + 1, kStart + (next_ + 1) * kSecond, 120.0 + next_ % 7,
                                   90.0 + next_ % 5, 85.0 + next_ % 3));
        return backup_.SecSave(rec_, true);
    }
    QString file(BackupKind k, int n) const { return dir_.filePath(BackupFileName(k, n)); }
    QString folder() const { return dir_.path(); }

    QTemporaryDir dir_;
    TDaten rec_;
    TDatenBackup backup_;
    int next_ = 0;
};

TEST_F(BackupTest, FilesFollowTheRecordAndRestoreIntoACompleteMeasurement) {
    ASSERT_TRUE(backup_.StartMessung(rec_, folder()));
    ASSERT_TRUE(addBatch(3).wrote);
    TBlockDaten7 first = makeBlock(1, kStart, 88.0);
    first.ende = first.next = kStart + 2 * kSecond;
    rec_.AddBlock(first);
    rec_.AddSms(QStringLiteral("Limit exceeded LAeq"));
    ASSERT_TRUE(addBatch(2).status);
    ASSERT_TRUE(addBatch(1).status);
    // The pair takes turns: one file has all values, the other all but the
    // last batch; both are valid.
    EXPECT_EQ(
        QFileInfo(file(BackupKind::Werte, 1)).size() + QFileInfo(file(BackupKind::Werte, 2)).size(),
        int64_t{kValueSize} * (6 + 5));

    const BackupContent c = ReadBackupFolder(folder());
    EXPECT_TRUE(c.inUse);  // the running measurement holds the lock
    backup_.Finish(false);

    TRestoreBackup r;
    ASSERT_EQ(r.SelectFolder(folder()), TRestoreBackup::State::Ready);
    EXPECT_TRUE(r.content().damage.isEmpty()) << r.content().damage.join('\n').toStdString();
    EXPECT_TRUE(r.InfoText(kLangEnglish).startsWith(QStringLiteral("Open air\r\n\r\nMain stage")));
    EXPECT_TRUE(r.InfoText(kLangEnglish).contains(QStringLiteral("Last valid data: ")));
    const QString out = dir_.filePath(QStringLiteral("restored.svm"));
    ASSERT_TRUE(r.Restore(out, kLangEnglish));

    TDaten back;
    ASSERT_EQ(back.LoadFromFile(out, TDaten::LoadMode::Complete), TDaten::LoadResult::Ok);
    ASSERT_EQ(back.GetWerteAnzahl(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(back.GetWert(i), rec_.GetWert(i)) << i;
    EXPECT_EQ(back.GetMessFirma(), QStringLiteral("Tontechnik Süd"));
    EXPECT_EQ(back.GetSaveName(), out);
    EXPECT_DOUBLE_EQ(back.GetStopTime(), rec_.GetWert(5).TimeStamp);
    // The finished block, then the open period from its end to the stop.
    ASSERT_EQ(back.GetNumBlocks(), 2);
    TBlockDaten7 b;
    back.GetBlock(0, b);
    EXPECT_EQ(b.remark, "Block 1");
    back.GetBlock(1, b);
    EXPECT_EQ(b.id, 1);
    EXPECT_DOUBLE_EQ(b.ende, back.GetStopTime());
    // The run's event, then the restore's with the value file used.
    ASSERT_EQ(back.GetSmsCount(), 2);
    EXPECT_EQ(back.GetSms(0).meldung, QStringLiteral("Limit exceeded LAeq"));
    EXPECT_TRUE(back.GetSms(1).meldung.startsWith(QStringLiteral("Restored ")));
    // Restoring leaves the backup in place and never replaces a file.
    EXPECT_TRUE(QFileInfo::exists(file(BackupKind::Werte, 1)));
    EXPECT_FALSE(r.Restore(out, kLangEnglish));
}

// A write that was cut off left a partial record at the end of a value file:
// the next write of that file puts every record at its own position over it.
TEST_F(BackupTest, AWriteAfterACutOffOneOverwritesTheBrokenTail) {
    ASSERT_TRUE(backup_.StartMessung(rec_, folder()));
    ASSERT_TRUE(addBatch(2).status);  // file 1: values 0-1
    ASSERT_TRUE(addBatch(2).status);  // file 2: values 0-3
    QFile f(file(BackupKind::Werte, 1));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(QByteArray(30, '\x7f'));  // a torn record
    f.close();
    ASSERT_TRUE(addBatch(1).status);  // file 1: values 2-4 at 2 x 44
    const QByteArray bytes = readAll(file(BackupKind::Werte, 1));
    EXPECT_EQ(bytes.size(), 5 * int64_t{kValueSize});
    QString why;
    const auto values = ParseValueBackup(
        {reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())},
        kStart, &why);
    EXPECT_TRUE(why.isEmpty()) << why.toStdString();
    ASSERT_EQ(values.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(values[i], rec_.GetWert(i));
}

// Not the newer file but the one that exists and is valid.
TEST_F(BackupTest, TheRestoreTakesTheValidFileOfAPair) {
    ASSERT_TRUE(backup_.StartMessung(rec_, folder()));
    ASSERT_TRUE(addBatch(3).status);
    ASSERT_TRUE(addBatch(2).status);  // file 2 is the newer, with all 5
    backup_.Finish(false);
    const struct {
        const char* name;
        std::function<void()> damage;
        size_t values;
    } cases[] = {
        {"newer file missing", [&] { QFile::remove(file(BackupKind::Werte, 2)); }, 3},
        {"newer file's second value damaged",
         [&] {
             QByteArray b = readAll(file(BackupKind::Werte, 2));
             b[int(kValueSize) + 15] = char(0xff);  // the time stamp's exponent
             writeAll(file(BackupKind::Werte, 2), b);
         },
         3},
        {"older file missing", [&] { QFile::remove(file(BackupKind::Werte, 1)); }, 5},
    };
    const QByteArray one = readAll(file(BackupKind::Werte, 1));
    const QByteArray two = readAll(file(BackupKind::Werte, 2));
    for (const auto& c : cases) {
        writeAll(file(BackupKind::Werte, 1), one);
        writeAll(file(BackupKind::Werte, 2), two);
        c.damage();
        TRestoreBackup r;
        ASSERT_EQ(r.SelectFolder(folder()), TRestoreBackup::State::Ready) << c.name;
        EXPECT_EQ(r.content().values.size(), c.values) << c.name;
    }
}

// Damaged backups: each is restored as far as it is valid, or refused with
// the reason; none crashes the reader.
TEST_F(BackupTest, DamagedFilesAreRestoredAsFarAsValidOrRefused) {
    rec_.AddBlock(makeBlock(1, kStart, 88.0));
    ASSERT_TRUE(backup_.StartMessung(rec_, folder()));
    rec_.AddSms(QStringLiteral("an event"));
    ASSERT_TRUE(addBatch(4).status);
    ASSERT_TRUE(addBatch(4).status);
    backup_.Finish(false);
    using S = TRestoreBackup::State;
    auto cut = [&](const QString& name, int size) {
        const QString p = dir_.filePath(name);
        writeAll(p, readAll(p).left(size));
    };
    auto flip = [&](const QString& name, int at) {
        const QString p = dir_.filePath(name);
        QByteArray b = readAll(p);
        if (at < 0) at += b.size();
        b[at] = char(b[at] ^ 0x5a);
        writeAll(p, b);
    };
    const QString d1 = BackupFileName(BackupKind::Daten, 1),
                  d2 = BackupFileName(BackupKind::Daten, 2);
    const QString w1 = BackupFileName(BackupKind::Werte, 1),
                  w2 = BackupFileName(BackupKind::Werte, 2);
    const QString b1 = BackupFileName(BackupKind::Block, 1),
                  b2 = BackupFileName(BackupKind::Block, 2);
    const QString sbu = QLatin1String(kTextBackupName), sms = QLatin1String(kEventBackupName);
    const struct {
        const char* name;
        std::function<void()> damage;
        S state;
        size_t values, blocks, events;
        bool texts;
    } cases[] = {
        {"intact", [] {}, S::Ready, 8, 1, 1, true},
        {"one header cut", [&] { cut(d1, 100); }, S::Ready, 8, 1, 1, true},
        {"one header's byte flipped", [&] { flip(d2, 40); }, S::Ready, 8, 1, 1, true},
        {"both headers cut", [&] { cut(d1, 343), cut(d2, 0); }, S::NoBackup, 8, 1, 1, true},
        {"both headers' bytes flipped", [&] { flip(d1, 8), flip(d2, 350); }, S::NoBackup, 8, 1, 1,
         true},
        {"both value files cut in the sixth value",
         [&] { cut(w1, 5 * 44 + 10), cut(w2, 5 * 44 + 10); }, S::Ready, 5, 1, 1, true},
        {"both value files' third time stamps flipped",
         [&] { flip(w1, 2 * 44 + 15), flip(w2, 2 * 44 + 15); }, S::Ready, 2, 1, 1, true},
        {"no value left", [&] { cut(w1, 0), cut(w2, 20); }, S::NoValues, 0, 1, 1, true},
        {"block files flipped", [&] { flip(b1, 51), flip(b2, 51); }, S::Ready, 8, 0, 1, true},
        {"texts cut", [&] { cut(sbu, 17); }, S::Ready, 8, 1, 1, false},
        {"event count flipped", [&] { flip(sms, 3); }, S::Ready, 8, 1, 0, true},
        {"event text cut", [&] { cut(sms, 10); }, S::Ready, 8, 1, 0, true},
    };
    QMap<QString, QByteArray> intact;
    for (const QString& n : AllBackupFileNames())
        intact[n] = readAll(dir_.filePath(n));
    for (const auto& c : cases) {
        for (auto it = intact.begin(); it != intact.end(); ++it)
            writeAll(dir_.filePath(it.key()), it.value());
        c.damage();
        TRestoreBackup r;
        EXPECT_EQ(r.SelectFolder(folder()), c.state) << c.name;
        EXPECT_FALSE(r.InfoText(kLangEnglish).isEmpty()) << c.name;
        if (c.state == S::NoBackup) continue;
        EXPECT_EQ(r.content().values.size(), c.values) << c.name;
        EXPECT_EQ(r.content().blocks.size(), c.blocks) << c.name;
        EXPECT_EQ(r.content().events.size(), c.events) << c.name;
        EXPECT_EQ(r.content().header.Veranstaltung == QStringLiteral("Open air"), c.texts)
            << c.name;
        if (c.state != S::Ready) {
            EXPECT_FALSE(r.Restore(dir_.filePath(QStringLiteral("x.svm")), kLangEnglish)) << c.name;
            continue;
        }
        if (c.name != std::string("intact")) {
            EXPECT_FALSE(r.content().damage.isEmpty()) << c.name;
        }
        const QString out = dir_.filePath(QStringLiteral("case.svm"));
        QFile::remove(out);
        ASSERT_TRUE(r.Restore(out, kLangEnglish)) << c.name;
        TDaten back;
        EXPECT_EQ(back.LoadFromFile(out, TDaten::LoadMode::Complete), TDaten::LoadResult::Ok)
            << c.name;
        EXPECT_EQ(back.GetWerteAnzahl(), int(c.values)) << c.name;
    }
}

// Names in another spelling are found; a new measurement removes the
// previous one's values, blocks and events in any spelling.
TEST_F(BackupTest, NamesAreFoundInAnyCaseAndANewMeasurementStartsClean) {
    ASSERT_TRUE(backup_.StartMessung(rec_, folder()));
    ASSERT_TRUE(addBatch(3).status);
    backup_.Finish(false);
    QFile::rename(file(BackupKind::Werte, 1), dir_.filePath(QStringLiteral("WERTEBACKUP1.SVB")));
    QFile::rename(file(BackupKind::Daten, 1), dir_.filePath(QStringLiteral("datenbackup1.svb")));
    QFile::remove(file(BackupKind::Daten, 2));
    TRestoreBackup r;
    ASSERT_EQ(r.SelectFolder(folder()), TRestoreBackup::State::Ready);
    EXPECT_EQ(r.content().values.size(), 3u);

    TDaten next;
    TDatenBackup again;
    ASSERT_TRUE(again.StartMessung(next, folder()));
    EXPECT_EQ(
        QDir(folder()).entryList(QDir::Files, QDir::Name),
        (QStringList{BackupFileName(BackupKind::Daten, 1), BackupFileName(BackupKind::Daten, 2),
                     QLatin1String(kTextBackupName), QLatin1String(kEventBackupName)}));
    // A second measurement cannot take the folder while this one runs.
    TDatenBackup third;
    const SaveResult refused = third.StartMessung(next, folder());
    EXPECT_FALSE(refused);
    EXPECT_TRUE(refused.error.contains(QStringLiteral("another running measurement")));
    // A normal end removes the backup.
    again.Finish(true);
    EXPECT_TRUE(QDir(folder()).entryList(QDir::Files).isEmpty());
}

// A full disk: the write fails with the system's reason, the backup on the
// disk stays readable as it was, and once there is room again the next
// write brings it up to date.
TEST_F(BackupTest, AFullDiskLeavesThePreviousBackupReadable) {
    ScratchDisk disk("256k");
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    const QString backupDir = QString::fromStdString(disk.file("backup"));
    ASSERT_TRUE(backup_.StartMessung(rec_, backupDir));
    ASSERT_TRUE(addBatch(3).status);
    ASSERT_TRUE(addBatch(3).status);
    ASSERT_TRUE(disk.fill());
    BackupOutcome full;
    for (int i = 0; i < 40 && full.status; ++i)
        full = addBatch(100);
    ASSERT_FALSE(full.status);
    EXPECT_TRUE(full.status.error.contains(QStringLiteral("No space left")))
        << full.status.error.toStdString();
    const BackupContent c = ReadBackupFolder(backupDir);
    EXPECT_TRUE(c.headerFound);
    EXPECT_GE(c.values.size(), 6u);
    for (size_t i = 0; i < c.values.size(); ++i)
        EXPECT_EQ(c.values[i], rec_.GetWert(int(i)));

    QFile::remove(QString::fromStdString(disk.file("filler")));
    ASSERT_TRUE(addBatch(1).status);
    ASSERT_TRUE(addBatch(1).status);
    EXPECT_EQ(ReadBackupFolder(backupDir).values.size(), size_t(rec_.GetWerteAnzahl()));
}

}  // namespace
}  // namespace sonvera::test
