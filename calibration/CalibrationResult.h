#pragma once
// What a calibration run starts from and what it leaves behind, shared by the
// desktop program and the command line so that both store a calibration
// alike: the wizard's set-up taken from the settings record, and the results
// written back into it and into the calibration log.

#include <QString>

#include "calibration/KalibrierungModel.h"

namespace sonvera {

class TCalLog;
class TDaten;

// The registry value of the last nominal level, and its default.
inline constexpr const char* kRefValSetting = "RefVal";
inline constexpr double kDefaultRefVal = 94.0;

// The wizard's set-up for a purpose, from the settings record.
CalSetup CalSetupFor(const TDaten& settingsRecord, KalPos pos, bool twoMics, double lastRefVal);

// The remark a new log entry gets from the log preset (clModePreset): empty
// unless bit 12 is set; then the event name, the venue and the signatory of
// the settings record as bits 0, 1 and 2 ask, joined by " • ".
QString CalLogRemark(const TDaten& settingsRecord, int clModePreset);

struct StoredCalibration {
    bool stored = false;       // something was written into the settings record
    int logEntry = -1;         // the new log entry, -1 when none was added
    double logDifference = 0;  // of a new calibration to the last one in the log
};

// Writes the results of a finished run into the settings record and the log.
// `dialogOk`: the run ended with OK (otherwise only M's result of a run over
// both microphones is stored, when M was accepted). Log entries are added for
// the calibrator method only, and not when only R was calibrated.
StoredCalibration StoreCalibrationResult(TDaten& settingsRecord, TCalLog& log,
                                         const KalibrierungModel& run, KalPos pos, bool dialogOk,
                                         int clModePreset, TDateTime now);

}  // namespace sonvera
