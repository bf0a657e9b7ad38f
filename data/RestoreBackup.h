#pragma once
// Restoring an interrupted measurement from its backup folder (TDatenBackup
// wrote it). The reader trusts nothing: of each pair it takes the file that
// exists and holds the most valid records, never merely the newer one; a
// record that is cut off or not plausible (a time stamp out of order, a
// level that is no number) ends what is taken from its file; a header backup
// must pass its check sum. What was left out is told in `damage`.
//
// TRestoreBackup is the headless half of the restore window: the folder, what
// it holds, the information text and the restored measurement file.

#include <QString>
#include <QStringList>
#include <span>
#include <vector>

#include "data/Daten.h"
#include "data/MeasurementFile.h"
#include "presets/SafeSave.h"

namespace sonvera {

// --- the files one by one (also the fuzz target's entry points)

struct HeaderBackup {
    bool valid = false;
    bool checked = false;  // carried a check block that matched
    uint32_t seq = 0;
    TSaveData data;
};
// A 460-byte header backup; one without the check block (all zeros there) is
// taken as it is.
HeaderBackup ParseHeaderBackup(std::span<const uint8_t> bytes);
// The valid values from the first on; `start` is the measurement's start
// (time stamps before it by more than a day are damage). `why` tells what
// ended the list early, empty when the whole file was taken.
std::vector<TSaveIT6> ParseValueBackup(std::span<const uint8_t> bytes, TDateTime start,
                                       QString* why = nullptr);
std::vector<TBlockDaten7> ParseBlockBackup(std::span<const uint8_t> bytes, TDateTime start,
                                           QString* why = nullptr);
// The 29 texts into `header`; false (texts untouched) when the file is damaged.
bool ParseTextBackup(std::span<const uint8_t> bytes, TsaveItHeader10& header);
// The events as far as they are whole.
std::vector<TSMS> ParseEventBackup(std::span<const uint8_t> bytes, QString* why = nullptr);

// --- a folder

struct BackupContent {
    bool inUse = false;        // a running measurement holds the folder's lock
    bool headerFound = false;  // a valid header backup
    TsaveItHeader10 header;    // the texts from SBU1.svb when it is valid
    QString valueFile, blockFile;
    std::vector<TSaveIT6> values;
    std::vector<TBlockDaten7> blocks;
    std::vector<TSMS> events;
    QStringList damage;  // files or parts left out, with the reason
};
BackupContent ReadBackupFolder(const QString& folder);

// The measurement file content rebuilt from a backup: the header, the values,
// the blocks (for fixed rating periods) and one block for the open period,
// the maxima and the stop time from the values, the backed-up events and
// `restoredEvent` stamped `now`. `saveName` becomes the record's own name.
MeasurementContent BuildRestoredMeasurement(const BackupContent& c, const QString& saveName,
                                            const QString& restoredEvent, TDateTime now);

class TRestoreBackup {
  public:
    enum class State {
        NoBackup,      // no valid header backup: "Please select a backup folder" (817)
        OlderVersion,  // "Created using an older version" (867)
        NoValues,      // "No valid data found" (816)
        InUse,         // a running measurement writes this backup
        Ready,
    };

    // Reads the folder and decides what can be done with it.
    State SelectFolder(const QString& folder);
    State state() const { return state_; }
    bool canRestore() const { return state_ == State::Ready; }
    const QString& folder() const { return folder_; }
    const BackupContent& content() const { return content_; }
    // The window's information text (langId 1 German, 2 English).
    QString InfoText(int langId) const;
    // The file the measurement was to be saved as, when it is still free:
    // missing, or left empty (its name was reserved at the start and the
    // measurement never reached its save). Empty otherwise.
    QString SuggestedFile() const;
    // Builds the measurement and saves it without password as `fileName`;
    // an existing file is replaced only with `existing` Replace.
    SaveResult Restore(const QString& fileName, int langId,
                       ExistingFile existing = ExistingFile::Keep);
    // The name the last successful Restore saved.
    const QString& restoredFile() const { return restored_; }

  private:
    QString folder_;
    BackupContent content_;
    State state_ = State::NoBackup;
    QString restored_;
};

}  // namespace sonvera
