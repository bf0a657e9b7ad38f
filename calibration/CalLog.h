#pragma once
// The calibration log: every calibration of the measurement chain with an
// acoustic calibrator and every check with the calibrator before or after a
// measurement, oldest first, kept across runs in the file "CalLog.SVL" of the
// user folder. The main window owns one log; the calibration dialog and the
// list window read and change it in the GUI thread, the web server's request
// threads read it (average, entry count), so every operation holds one lock.
//
// File: a sequence of entries up to the end of the file, no header. Each entry
// is the 28-byte TCalInfo (little-endian), then rSize bytes of remark, then
// cSize bytes of calibrator text, both UTF-16LE without terminator; sizes are
// twice the character count, a size below 1 is an empty text. A log without
// entries has no file.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "engine/TDateTime.h"
#include "engine/ThreadSafety.h"
#include "presets/SafeSave.h"

namespace sonvera {

// The kinds of entry (`cMode`) as stored. Calibrations are the family tested
// with AND 3, checks the family tested with AND 24.
struct CalMode {
    static constexpr int32_t Calibration = 1;
    static constexpr int32_t CheckBefore = 8;  // check before the measurement
    static constexpr int32_t CheckAfter = 16;  // check after the measurement
    static constexpr int32_t CalibrationFamily = 3;
    static constexpr int32_t CheckFamily = 24;
};

// The fixed part of an entry, 28 bytes in the file.
struct TCalInfo {
    TDateTime Zeit = 0;  // time of the entry
    // dB: a calibration's new calibration value of the measurement microphone,
    // or a check's deviation (check value - calibration value).
    double RefVal = 0;
    int32_t cMode = 0;  // CalMode
    int32_t cSize = 0;  // bytes of calibrator text in the file
    int32_t rSize = 0;  // bytes of remark in the file
};
inline constexpr int64_t kCalInfoBytes = 28;

// One entry in memory.
struct TCalLogData {
    TCalInfo TheInfo;
    QString caler;  // the calibrator used
    QString Remark;
    QString fnL;  // file name; not stored
};

// The log's file name in the user folder.
inline constexpr const char* kCalLogFileName = "CalLog.SVL";

// What LoadData found.
enum class LoadOutcome {
    Loaded,      // every entry of the file was read (an empty file too)
    Missing,     // no file: the log is empty
    Damaged,     // the file ends or breaks inside an entry: the entries before it are kept
    Unreadable,  // a folder, a pipe, too large or not readable: the log is empty
};
// Whether the file existed (the old Boolean result of loading).
inline bool LogFileExists(LoadOutcome o) {
    return o != LoadOutcome::Missing;
}

class TCalLog {
  public:
    // A log file is at most this large (about a million entries).
    static constexpr int64_t kMaxFileBytes = 64 * 1024 * 1024;

    TCalLog() = default;
    TCalLog(const TCalLog&) = delete;
    TCalLog& operator=(const TCalLog&) = delete;

    int NumEntries() const EXCLUDES(lock_);
    // Entries whose cMode AND theFilter is above 0.
    int NumEntriesF(int32_t theFilter) const EXCLUDES(lock_);
    bool IsIdValid(int eId) const EXCLUDES(lock_);

    // Appends an entry (time daLa when above 0, else now) and returns the
    // difference of rw to the last calibration of its family (see
    // GetDifference), taken before the entry is added.
    double AddKal(double rw, const QString& cName, const QString& rString, int32_t cModeL,
                  TDateTime daLa) EXCLUDES(lock_);
    // Appends an entry the same way and returns its index.
    int AddOff(double rw, const QString& cName, const QString& rString, int32_t cModeL,
               TDateTime daLa) EXCLUDES(lock_);

    // Newest entry whose cMode is 1, 2 or 3 (cModeL 3) or equals cModeL; -1 when none.
    int GetLastCalId(int32_t cModeL) const EXCLUDES(lock_);
    // Newest check (cMode AND 24); -1 when none.
    int GetLastOffId() const EXCLUDES(lock_);
    // vWert - RefVal of GetLastCalId(modL); 0 when there is none.
    double GetDifference(int32_t modL, double vWert) const EXCLUDES(lock_);
    // Zeit of GetLastCalId(modL); 0 when none.
    TDateTime GetLastCalDate(int32_t modL) const EXCLUDES(lock_);

    // 0 for an invalid index.
    TDateTime GetEntryDateTime(int eId) const EXCLUDES(lock_);
    double GetEntryVal(int eId) const EXCLUDES(lock_);
    int32_t GetEntryMode(int eId) const EXCLUDES(lock_);
    // "---" for an invalid index.
    QString GetEntryCalStr(int eId) const EXCLUDES(lock_);
    QString GetEntryRemark(int eId) const EXCLUDES(lock_);
    // A calibration or a check before the measurement (cMode 1 or 8).
    bool GetEntryIsPre(int eId) const EXCLUDES(lock_);
    // A check (cMode AND 24).
    bool GetEntryIsOff(int eId) const EXCLUDES(lock_);

    // dB: RefVal of the entry minus RefVal of the nearest older entry of its
    // family; kNoDelta when there is none or the index is invalid.
    static constexpr double kNoDelta = -1000.0;
    double GetDelta(int id) const EXCLUDES(lock_);
    // Mean of RefVal over all entries; 0 when empty.
    double GetAverage() const EXCLUDES(lock_);
    // Sample standard deviation (divisor n - 1) of RefVal; 0 with fewer than two entries.
    double GetSD() const EXCLUDES(lock_);

    bool RemoveEntry(int eId) EXCLUDES(lock_);
    void ClearAll() EXCLUDES(lock_);
    // Stores the remark without leading and trailing blanks; ignored for an invalid index.
    void SetEntryRemark(int eId, const QString& remark) EXCLUDES(lock_);

    // Writes the log as the file fn, or deletes fn when the log is empty.
    // Before a file that loaded damaged is replaced or deleted, its bytes are
    // kept beside it as fn + ".damaged" (".damaged.1", ... when taken); a file
    // that could not be read at all is never replaced. On failure the file on
    // disk stays as it was.
    SaveResult SaveData(const QString& fn) EXCLUDES(lock_);
    // Reads fn, replacing the entries in memory.
    LoadOutcome LoadData(const QString& fn) EXCLUDES(lock_);

    // Whether the remark editor opens after a calibration or check that
    // differs by delta dB: mode 1 always, 2 above 0.5 dB, 3 above 1.0 dB, else never.
    static bool ShowEdit(double delta, int mode);
    // The log preset's bits: bit 12 fill the remark in; bits 0, 1, 2 take the
    // event name, the venue and the signatory into it.
    static bool IsUsePreset(int pId) { return (pId & (1 << 12)) != 0; }
    static bool IsPresetVA(int pId) { return (pId & (1 << 0)) != 0; }
    static bool IsPresetLocation(int pId) { return (pId & (1 << 1)) != 0; }
    static bool IsPresetSigner(int pId) { return (pId & (1 << 2)) != 0; }

  private:
    int lastCalId(int32_t cModeL) const REQUIRES(lock_);
    int append(double rw, const QString& cName, const QString& rString, int32_t cModeL,
               TDateTime daLa) REQUIRES(lock_);
    bool valid(int eId) const REQUIRES(lock_) {
        return eId >= 0 && static_cast<size_t>(eId) < entries_.size();
    }
    SaveResult keepDamagedCopy(const QString& fn) REQUIRES(lock_);

    // Guarded by lock_:
    mutable Mutex lock_;
    std::vector<TCalLogData> entries_ GUARDED_BY(lock_);  // oldest first
    // The last file loaded that must not simply be overwritten: its absolute
    // path, whether it could be read at all, and (when damaged) its bytes.
    QString protectedPath_ GUARDED_BY(lock_);
    bool protectedUnreadable_ GUARDED_BY(lock_) = false;
    QByteArray damagedBytes_ GUARDED_BY(lock_);
};

// The log file as bytes, and back. Parsing stops at the first entry that is
// not whole; `complete` says whether every byte was used.
QByteArray EncodeCalLog(const std::vector<TCalLogData>& entries);
struct DecodedCalLog {
    std::vector<TCalLogData> entries;
    bool complete = true;
};
DecodedCalLog DecodeCalLog(const QByteArray& bytes);

}  // namespace sonvera
