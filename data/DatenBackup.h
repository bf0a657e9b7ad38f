#pragma once
// The backup of a running measurement: a set of small files in a backup
// folder that are brought up to date after every batch of stored values, so
// that a crash, a power cut or a killed process loses at most the last batch.
//
// Files (one spelling, found in a folder without regard to case):
//   WerteBackup1/2.svb  stored values, 44-byte records, oldest first
//   BlockBackup1/2.svb  rating blocks, 192-byte records, oldest first
//   DatenBackup1/2.svb  460 bytes: the 344-byte header, then a check block
//                       (magic, sequence number, CRC-32) in the reserved part
//   SBU1.svb            the 29 header texts as text fields (file order)
//   SmsBackup.svb       the events: an Int32 count, then time and text each
// The pairs are written alternately, so one file of each pair is intact
// whatever moment a write is cut off at. Values and blocks are only ever
// written at their own position (record index x record size): a write that
// failed half-way is overwritten by the next one, never appended to. Every
// write is flushed to the disk (fsync) before the next file is touched; the
// texts and the events are replaced whole through SaveFileSafely. While a
// measurement runs, DatenBackup1.svb is locked (flock), so that a second
// measurement never writes into the same folder and a restore can tell a
// running measurement from an interrupted one.

#include <QString>
#include <QStringList>
#include <cstdint>

#include "data/Daten.h"
#include "presets/SafeSave.h"

namespace sonvera {

enum class BackupKind { Werte, Block, Daten };
// "WerteBackup1.svb" ... for number 1 or 2.
QString BackupFileName(BackupKind kind, int number);
inline constexpr const char* kTextBackupName = "SBU1.svb";
inline constexpr const char* kEventBackupName = "SmsBackup.svb";
// Every backup file name, the value files before the others.
QStringList AllBackupFileNames();
// The path of `name` in `folder` as it is spelled there (any case); the given
// spelling when there is no such file.
QString FindBackupFile(const QString& folder, const QString& name);
// Removes every backup file (any spelling) from `folder` and flushes the
// folder. False when one could not be removed.
bool RemoveBackupFiles(const QString& folder);

// True when a running measurement holds the backup in `folder` (its lock on
// DatenBackup1.svb): such files are neither moved nor restored.
bool BackupInUse(const QString& folder);
// Flushes a folder's entries (new, renamed or removed names) to the disk.
bool SyncFolder(const QString& folder);

inline constexpr size_t kDatenBackupSize = 460;
// The check block in the reserved bytes of a header backup.
inline constexpr size_t kDatenCheckOffset = 344;
inline constexpr uint32_t kDatenCheckMagic = 0x4B425653;  // "SVBK"
uint32_t Crc32(const uint8_t* data, size_t n);

// What one call of SecSave achieved.
struct BackupOutcome {
    bool wrote = false;                         // something reached the disk
    SaveResult status = SaveResult::success();  // the first failure, with the system's reason
};

class TDatenBackup {
  public:
    TDatenBackup() = default;
    ~TDatenBackup();
    TDatenBackup(const TDatenBackup&) = delete;
    TDatenBackup& operator=(const TDatenBackup&) = delete;

    // Prepares `folder` for a new measurement of `record`: takes the folder's
    // lock, removes the value, block and event backups of the previous
    // measurement, writes both header files and the texts, and resets the
    // record's backup state. Fails (and backs up nothing) when the folder is
    // locked by another running measurement or cannot be written.
    SaveResult StartMessung(TDaten& record, const QString& folder);
    // Brings the backup files up to date with `record`: with `saveBlock` the
    // new values and blocks, and the header, texts and events when they
    // changed. Never throws; a failed write leaves the other file of its pair
    // as it was and is made good by a later call.
    BackupOutcome SecSave(TDaten& record, bool saveBlock);
    // Ends the backup. With `removeFiles` (the measurement file holds it all)
    // the backup files are removed; otherwise they stay for a restore.
    void Finish(bool removeFiles);

    bool active() const { return lockFd_ >= 0; }
    const QString& folder() const { return folder_; }

  private:
    QString path(BackupKind kind, int number) const;
    SaveResult saveValues(TDaten& record, TBackupState& st, bool& wrote);
    SaveResult saveBlocks(TDaten& record, TBackupState& st, bool& wrote);
    SaveResult saveHeader(const TDaten& record, TBackupState& st, bool& wrote);
    SaveResult saveTexts(const TsaveItHeader10& header, bool& wrote);
    SaveResult saveEvents(const TDaten& record, bool& wrote);

    QString folder_;
    int lockFd_ = -1;          // DatenBackup1.svb, locked while the measurement runs
    uint32_t headerSeq_ = 0;   // sequence number of the last header written
    QByteArray lastHeader_;    // the 344 header bytes last written
    QByteArray lastTexts_;     // the texts last written
    int lastEventCount_ = -1;  // events last written
};

}  // namespace sonvera
