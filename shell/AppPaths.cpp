/*
 * Works out the folders the program uses and handles the files kept in them. One planning function
 * derives the paths from three roots, with or without creating the folders, and the public path
 * functions differ in the roots and that switch. Other functions take such folders to test them
 * for writing, to recognise and move away the backups of an interrupted measurement, and to bring
 * over an earlier settings record. Sorting a command-line file by suffix and packing the version
 * number stand apart from this.
 */
#include "shell/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

#include "Version.h"
#include "calibration/CalLog.h"
#include "data/DatenBackup.h"
#include "data/ProgramClock.h"

namespace sonvera {

namespace {

// Returns the path whether or not it could be created. Whether files can be written there shows in
// UsableBasisPath.
QString ensureDir(const QString& path) {
    if (!path.isEmpty()) QDir().mkpath(path);
    return path;
}

QString joined(const QString& a, const char* b) {
    return QDir(a).filePath(QLatin1String(b));
}

}  // namespace

// For a program in /usr/bin without a Presets folder beside it, the second place is
// /usr/share/sonvera/Presets. If neither exists the first is returned, so the result may name a
// missing folder.
QString SuppliedPresetDir(const QString& progDir) {
    // Beside the program (a build tree, a program folder), else where an
    // installation puts data: <prefix>/share/sonvera/Presets for <prefix>/bin.
    const QString beside = joined(progDir, "Presets");
    if (QFileInfo(beside).isDir()) return beside;
    const QString installed =
        QDir::cleanPath(QDir(progDir).filePath(QStringLiteral("../share/sonvera/Presets")));
    return QFileInfo(installed).isDir() ? installed : beside;
}

namespace {

// The folders below the given roots; `create` makes each that is missing.
AppPaths planAppPaths(const QString& progDir, const QString& appDataRoot,
                      const QString& documentsRoot, bool create) {
    // The switch affects the disk alone; the path strings are the same either way.
    const auto dir = [create](const QString& path) { return create ? ensureDir(path) : path; };
    AppPaths p;
    p.progDir = progDir;
    // An empty root falls back to the program folder, which is not created here. If both roots are
    // empty, basisPfad and userPfad are the same folder.
    p.basisRoot = appDataRoot.isEmpty() ? progDir : dir(appDataRoot);
    p.basisPfad = dir(joined(p.basisRoot, kFolderSuffix));
    p.userRoot = documentsRoot.isEmpty() ? progDir : dir(documentsRoot);
    p.userPfad = dir(joined(p.userRoot, kFolderSuffix));
    p.userPresetDir = dir(joined(p.userPfad, "SV_PRESETS"));
    p.progPresetDir = SuppliedPresetDir(progDir);
    p.defaultDatenDatei = joined(p.basisPfad, kSettingsRecordName);
    return p;
}

// writableLocation gives an empty string when the system knows no such place, and the fallback to
// the program folder then applies.
AppPaths standardPaths(const QString& progDir, bool create) {
    return planAppPaths(
        progDir, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), create);
}

}  // namespace

AppPaths MakeAppPaths(const QString& progDir, const QString& appDataRoot,
                      const QString& documentsRoot) {
    return planAppPaths(progDir, appDataRoot, documentsRoot, true);
}

AppPaths StandardAppPaths(const QString& progDir) {
    return standardPaths(progDir, true);
}

AppPaths StandardAppPathsUncreated(const QString& progDir) {
    return standardPaths(progDir, false);
}

// Uses the plan without creation, so asking for the name leaves no folder behind.
QString StandardUserFolder(const QString& progDir) {
    return StandardAppPathsUncreated(progDir).userPfad;
}

QString CalLogFile(const AppPaths& paths) {
    return QDir(paths.userPfad).filePath(QLatin1String(kCalLogFileName));
}

// Returns the path unchanged if it is usable, else an empty string. Having exactly minFreeBytes
// free is enough.
QString UsableBasisPath(const QString& basisPfad, int64_t minFreeBytes) {
    QFile probe(QDir(basisPfad).filePath(QStringLiteral("BackUp1.ltb")));
    // Tests by really writing. Opening empties a file of this name and remove() deletes it, so a
    // backup worth keeping must be moved away before this call.
    if (!probe.open(QIODevice::WriteOnly)) return {};
    probe.close();
    probe.remove();
    const QStorageInfo storage(basisPfad);
    if (!storage.isValid() || storage.bytesAvailable() < minFreeBytes) return {};
    return basisPfad;
}

QStringList BackupFileNames() {
    return AllBackupFileNames();
}

// Needs a file of both kinds, but either of the two numbers will do: Daten 2 with Werte 1 counts.
// The marker must also be above zero.
bool InterruptedMeasurement(const QString& basisPfad, int messungMarker) {
    auto has = [&](BackupKind kind) {
        return QFileInfo::exists(FindBackupFile(basisPfad, BackupFileName(kind, 1))) ||
               QFileInfo::exists(FindBackupFile(basisPfad, BackupFileName(kind, 2)));
    };
    // A backup that a running measurement (another instance, the command
    // line) still writes is no interrupted one.
    return has(BackupKind::Daten) && has(BackupKind::Werte) && messungMarker > 0 &&
           !BackupInUse(basisPfad);
}

QString MoveBackupFiles(const QString& basisPfad, const QString& userPfad, const QDate& today) {
    // Day 7 of month 3 gives a name ending in _03_07_0001; if that exists, _0002 is tried, so
    // earlier rescues are not mixed with new ones.
    const QString stem = QStringLiteral("Backup_%1_%2_%3_")
                             .arg(today.year(), 4, 10, QLatin1Char('0'))
                             .arg(today.month(), 2, 10, QLatin1Char('0'))
                             .arg(today.day(), 2, 10, QLatin1Char('0'));
    QString folder;
    for (int counter = 1; counter <= 9999; ++counter) {
        const QString candidate = QDir(userPfad).filePath(
            stem + QStringLiteral("%1").arg(counter, 4, 10, QLatin1Char('0')));
        if (!QFileInfo::exists(candidate)) {
            folder = candidate;
            break;
        }
    }
    // With no free number up to 9999, or no folder made, the backups stay where they are and the
    // empty result says so.
    if (folder.isEmpty() || !QDir().mkpath(folder)) return {};
    // Each file found in any spelling arrives under the one spelling; the new
    // folder's entries reach the disk before the old folder loses them.
    const QDir to(folder);
    for (const QString& name : BackupFileNames()) {
        const QString from = FindBackupFile(basisPfad, name);
        // The two folders may lie on different volumes, where QFile::rename copies the file and
        // then deletes the source.
        if (QFileInfo::exists(from)) QFile::rename(from, to.filePath(name));
    }
    SyncFolder(folder);
    // This folder holds the entry of the newly made one.
    SyncFolder(userPfad);
    SyncFolder(basisPfad);
    return folder;
}

bool CopyPreviousSettingsRecord(const AppPaths& paths) {
    const QString previous = QDir(joined(paths.basisRoot, kPreviousFolderSuffix))
                                 .filePath(QLatin1String(kSettingsRecordName));
    // A record already present has priority and is not overwritten. The copy creates no folder, so
    // basisPfad must exist beforehand.
    if (!QFileInfo::exists(previous) || QFileInfo::exists(paths.defaultDatenDatei)) return false;
    return QFile::copy(previous, paths.defaultDatenDatei);
}

CommandLineFile ClassifyCommandLine(const QStringList& args) {
    CommandLineFile f;
    // Two or more arguments, or none, leave both fields unset.
    if (args.size() != 1) return f;
    const QString suffix = QFileInfo(args.first()).suffix();
    if (suffix.compare(QLatin1String("svm"), Qt::CaseInsensitive) == 0) f.fileToOpen = args.first();
    // Preset files: the historical ".svo" and the preset formats of today.
    for (const char* ext : {"svo", "sup", "svl"}) {
        if (suffix.compare(QLatin1String(ext), Qt::CaseInsensitive) == 0)
            f.presetToLoad = args.first();
    }
    return f;
}

int64_t getVersionID() {
    const QStringList parts = QStringLiteral(SONVERA_VERSION).split(QLatin1Char('.'));
    // Missing parts stay 0, and so does a part that is not a number: "2.5" gives 2, 5, 0, 0. Parts
    // after the fourth are dropped.
    int n[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < parts.size(); ++i)
        n[i] = parts[i].toInt();
    return PackVersion(n[0], n[1], n[2], n[3]);
}

QString MakeVersionString(int64_t packed) {
    const auto u = static_cast<uint64_t>(packed);
    return QStringLiteral("%1.%2.%3.%4")
        .arg((u >> 48) & 0xFFFF)
        .arg((u >> 32) & 0xFFFF)
        .arg((u >> 16) & 0xFFFF)
        .arg(u & 0xFFFF);
}

// Goes through the packed number, so the text has four parts even if SONVERA_VERSION has fewer.
QString GetVersionString() {
    return MakeVersionString(getVersionID());
}

}  // namespace sonvera
