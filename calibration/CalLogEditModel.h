#pragma once
// The remark editor of the calibration log without its window: which entry
// it edits, its caption and header line, and storing the remark. Also the
// main window's decision whether the editor opens after a calibration or a
// check was stored.

#include <QString>

#include "calibration/CalibrationResult.h"
#include "engine/TDateTime.h"

namespace sonvera {

class TCalLog;

// Who opened the editor, and for what.
struct CalLogEditMode {
    static constexpr int List = 0;               // the list window
    static constexpr int CalibrationBefore = 1;  // after a calibration
    static constexpr int CheckBefore = 2;        // after a check before a measurement
    static constexpr int After = 3;              // after the check after a measurement
};

class CalLogEditModel {
  public:
    explicit CalLogEditModel(TCalLog* log) : log_(log) {}

    // Takes the entry eId for editing; false when there is no log or the
    // index is invalid (the editor then has nothing to edit).
    bool InitLog(int eId, int mode);

    int entry() const { return entry_; }
    int mode() const { return mode_; }
    bool isCheck() const { return check_; }
    // "Edit remark for verification" / "Edit remark for calibration".
    QString caption() const;
    // "Remark for calibration created <date time>, using calibrator <text>".
    QString header() const;
    // The remark as it was when the entry was taken.
    const QString& remark() const { return remark_; }

    // Stores `text` (trimmed) as the entry's remark. When the entry has moved
    // since InitLog (an older one was removed), it is found again by its time
    // and kind; false when it is gone, and nothing is stored then.
    bool Store(const QString& text);

  private:
    TCalLog* log_;
    int entry_ = -1;
    int mode_ = CalLogEditMode::List;
    bool check_ = false;
    TDateTime zeit_ = 0;
    int32_t cMode_ = 0;
    QString calibrator_;
    QString remark_;
};

// Whether the remark editor opens after a run stored a new log entry, and
// for which entry in which mode. delta is what TCalLog::ShowEdit weighs: for
// a calibration the difference to the last calibration in the log
// (GetCalLogDif), for a check its deviation from the calibration. clModePre
// decides after a calibration or a check before the measurement, clModePost
// after the check after it.
struct RemarkEditRequest {
    int entry = -1;  // -1: the editor does not open
    int mode = CalLogEditMode::List;
    bool open() const { return entry >= 0; }
};
RemarkEditRequest RemarkEditAfterCalibration(const TCalLog& log, const StoredCalibration& stored,
                                             KalPos pos, double calLogDif, int clModePre,
                                             int clModePost);

}  // namespace sonvera
