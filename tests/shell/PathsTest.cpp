// Folders, backup detection and moving, the command-line file, the version
// and the single-instance handshake, on real files and a real local socket.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "shell/AppPaths.h"
#include "shell/SingleInstance.h"

using namespace sonvera;

namespace {
// Makes an empty file, or empties an existing one. A failed ASSERT leaves only this helper, so the
// calling test carries on.
void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}
}  // namespace

// MakeAppPaths() takes the program, data and document folders in this order and creates the
// folders it returns, which is why isDir() holds without any preparation here.
TEST(Paths, FoldersAreMadeAndFallBackToTheProgramFolder) {
    QTemporaryDir dir;
    const AppPaths p = MakeAppPaths(dir.path(), dir.filePath(QStringLiteral("data")),
                                    dir.filePath(QStringLiteral("docs")));
    EXPECT_TRUE(QFileInfo(p.basisPfad).isDir());
    EXPECT_TRUE(p.basisPfad.endsWith(QStringLiteral("data/Sonvera_2023")));
    EXPECT_TRUE(QFileInfo(p.userPresetDir).isDir());
    EXPECT_TRUE(p.userPresetDir.endsWith(QStringLiteral("docs/Sonvera_2023/SV_PRESETS")));
    EXPECT_EQ(p.defaultDatenDatei, QDir(p.basisPfad).filePath(QStringLiteral("Default.svm")));
    // Without data and document folders both roots move to the program folder: the data folder
    // becomes a subfolder of it, the user root is the program folder itself.
    const AppPaths fallback = MakeAppPaths(dir.path(), QString(), QString());
    EXPECT_EQ(fallback.basisPfad, QDir(dir.path()).filePath(QStringLiteral("Sonvera_2023")));
    EXPECT_EQ(fallback.userRoot, dir.path());
    EXPECT_EQ(UsableBasisPath(p.basisPfad), p.basisPfad);
    // The same folder is refused once INT64_MAX is demanded of it. A refusal is an empty string,
    // as for a folder that does not exist.
    EXPECT_EQ(UsableBasisPath(p.basisPfad, INT64_MAX), QString());
    EXPECT_EQ(UsableBasisPath(dir.filePath(QStringLiteral("missing"))), QString());
}

// The last argument is the marker: with the same files present, 1 reports an interruption and 0
// does not. The numbers in the two file names need not match, as DatenBackup2 and WerteBackup1
// together are enough.
TEST(Paths, InterruptedMeasurementNeedsBothBackupsAndTheMarker) {
    QTemporaryDir dir;
    EXPECT_FALSE(InterruptedMeasurement(dir.path(), 1));
    touch(dir.filePath(QStringLiteral("DatenBackup2.svb")));
    EXPECT_FALSE(InterruptedMeasurement(dir.path(), 1));
    touch(dir.filePath(QStringLiteral("WerteBackup1.svb")));
    EXPECT_TRUE(InterruptedMeasurement(dir.path(), 1));
    EXPECT_FALSE(InterruptedMeasurement(dir.path(), 0));
}

TEST(Paths, BackupFilesMoveIntoTheNextFreeFolder) {
    QTemporaryDir dir;
    const QString basis = dir.filePath(QStringLiteral("basis"));
    const QString user = dir.filePath(QStringLiteral("user"));
    QDir().mkpath(basis);
    // Number 0001 of this date is taken beforehand, so the move has to choose 0002 and leave the
    // existing folder alone.
    QDir().mkpath(user + QStringLiteral("/Backup_2026_03_07_0001"));
    for (const QString& n : BackupFileNames())
        touch(QDir(basis).filePath(n));
    const QString folder = MoveBackupFiles(basis, user, QDate(2026, 3, 7));
    EXPECT_EQ(folder, user + QStringLiteral("/Backup_2026_03_07_0002"));
    for (const QString& n : BackupFileNames()) {
        // Both sides are checked, because a copy would also pass the first test but leave the
        // files in the data folder.
        EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(n))) << n.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QDir(basis).filePath(n))) << n.toStdString();
    }
    // A folder that cannot be made moves nothing.
    touch(dir.filePath(QStringLiteral("file")));
    // The data folder was emptied by the move above, so one backup file is put back to see that it
    // stays.
    touch(QDir(basis).filePath(QStringLiteral("SBU1.svb")));
    // The target is a plain file, so no folder can be created below it; the empty result reports
    // the failure.
    EXPECT_EQ(MoveBackupFiles(basis, dir.filePath(QStringLiteral("file")), QDate(2026, 3, 7)),
              QString());
    EXPECT_TRUE(QFileInfo::exists(QDir(basis).filePath(QStringLiteral("SBU1.svb"))));
}

TEST(Paths, CommandLineFile) {
    struct Case {
        QStringList args;
        QString file, preset;
    };
    // A measurement (.svm, in either case) goes to fileToOpen, while .svo and .sup go to
    // presetToLoad. Two arguments, an unknown ending or no argument leave both empty.
    const Case cases[] = {
        {{QStringLiteral("/m/Event.SVM")}, QStringLiteral("/m/Event.SVM"), {}},
        {{QStringLiteral("x.svo")}, {}, QStringLiteral("x.svo")},
        {{QStringLiteral("x.sup")}, {}, QStringLiteral("x.sup")},
        {{QStringLiteral("a.svm"), QStringLiteral("b.svm")}, {}, {}},
        {{QStringLiteral("notes.txt")}, {}, {}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        const CommandLineFile f = ClassifyCommandLine(c.args);
        EXPECT_EQ(f.fileToOpen, c.file) << c.args.join(' ').toStdString();
        EXPECT_EQ(f.presetToLoad, c.preset) << c.args.join(' ').toStdString();
    }
}

TEST(Version, FourPartsRoundTrip) {
    // Each part takes 16 bits, the first one in the highest: 0x0001, 0x0002, 0x0003 and 0x0004
    // read as 1.2.3.4.
    EXPECT_EQ(MakeVersionString(0x0001000200030004LL), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(GetVersionString().count(QLatin1Char('.')), 3);
    EXPECT_EQ(MakeVersionString(getVersionID()), GetVersionString());
}

TEST(SingleInstance, SecondStartRaisesTheFirst) {
    // QCoreApplication keeps a reference to argc and uses argv throughout its life, so both are
    // declared before it and outlive it.
    int argc = 1;
    char name[] = "shell_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // The process number keeps test runs that overlap on one machine from meeting on the same
    // name.
    const QString id = QStringLiteral("sonvera-test-%1").arg(QCoreApplication::applicationPid());
    SingleInstance first(id);
    ASSERT_TRUE(first.acquire());
    // The spy is connected before the second start, so that a request cannot go unrecorded.
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);
    SingleInstance second(id);
    EXPECT_FALSE(second.acquire());
    EXPECT_FALSE(second.isPrimary());
    // wait() runs the event loop until the signal arrives and gives up after 3000 ms.
    EXPECT_TRUE(raised.wait(3000));
}
