#pragma once
// Where the program keeps its files, the detection and moving aside of the
// backup files of an interrupted measurement, the command-line file and the
// version of the build.

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace sonvera {

inline constexpr const char* kFolderSuffix = "Sonvera_2023";
inline constexpr const char* kPreviousFolderSuffix = "Sonvera_2019";
inline constexpr const char* kSettingsRecordName = "Default.svm";
inline constexpr int64_t kMinFreeBytes = 300LL * 1024 * 1024;

struct AppPaths {
    QString progDir;    // folder of the executable
    QString basisRoot;  // per-user application data, without the suffix
    QString basisPfad;  // settings record, backups, correction locations
    QString userRoot;   // the user's documents folder
    QString userPfad;   // default folder of measurement files
    QString userPresetDir;
    QString progPresetDir;
    QString defaultDatenDatei;
};

// The folders from the platform's standard locations (or the given roots,
// for tests), each created when missing. Empty roots fall back to progDir.
AppPaths MakeAppPaths(const QString& progDir, const QString& appDataRoot,
                      const QString& documentsRoot);
AppPaths StandardAppPaths(const QString& progDir);
// The same folders worked out without creating any: for readers that must
// not write.
AppPaths StandardAppPathsUncreated(const QString& progDir);
// Its user folder (userPfad).
QString StandardUserFolder(const QString& progDir);
// The folder of the supplied preset files (.svl) of a program in progDir:
// "Presets" beside it, else an installation's share/sonvera/Presets.
QString SuppliedPresetDir(const QString& progDir);
// The calibration log the program keeps in the user folder.
QString CalLogFile(const AppPaths& paths);

// The backup folder, or empty when a test file cannot be created there or the
// drive has less than 300 MB free.
QString UsableBasisPath(const QString& basisPfad, int64_t minFreeBytes = kMinFreeBytes);

// The backup files of a running measurement, in the application data folder
// (the one spelling of every name; files are found in any case).
QStringList BackupFileNames();
// An interrupted measurement: a value and a data backup exist and the stored
// measurement marker is above 0.
bool InterruptedMeasurement(const QString& basisPfad, int messungMarker);
// Moves the backup files into userPfad/Backup_YYYY_MM_DD_NNNN (first free
// counter). Returns the new folder, or empty when it could not be created (then
// nothing is moved).
QString MoveBackupFiles(const QString& basisPfad, const QString& userPfad, const QDate& today);

// The settings record of the previous version is copied when it exists there
// and not here.
bool CopyPreviousSettingsRecord(const AppPaths& paths);

// The one command-line file: a measurement file (".svm") or a preset file.
struct CommandLineFile {
    QString fileToOpen;
    QString presetToLoad;
};
CommandLineFile ClassifyCommandLine(const QStringList& argumentsAfterProgram);

// The version of the build as four numbers joined by ".", and packed.
QString GetVersionString();
int64_t getVersionID();
QString MakeVersionString(int64_t packed);

}  // namespace sonvera
