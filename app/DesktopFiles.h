#pragma once
// The desktop program's files that the command line shares with it, found as
// the program finds them (its folders below the user's standard locations),
// so that both agree on the calibration in force: the settings record
// (Default.svm) with the calibration value and time, and the calibration log.

#include <QString>
#include <string>

#include "engine/TDateTime.h"
#include "shell/AppPaths.h"

namespace sonvera::cli {

// The folder of this executable: the desktop program's own folder too, which
// it falls back to when the user has no documents folder.
QString ProgramFolder();
// The desktop program's folders; `create` makes the missing ones, as the
// program does at its start.
AppPaths DesktopPaths(bool create);

// The calibration in force in the settings record.
struct CalibrationInForce {
    enum class State {
        Valid,
        None,         // no record, or no calibration in it (time 0)
        Expired,      // older than the 360 days the program accepts
        Implausible,  // a value outside 40..200 dB, which the program replaces
        Unreadable,   // the record exists and cannot be read
    };
    State state = State::None;
    double value = 0;    // dB
    TDateTime time = 0;  // local time
    QString text;        // the calibrator used
    QString file;        // the settings record
};
// Reads the calibration of the settings record; creates and changes nothing.
CalibrationInForce ReadCalibrationInForce();

// "2 days ago (2026-12-12 10:00)": how long ago `then` was at `now`, in
// minutes within the first hour, in hours within the first day, else in
// whole days (rounded, as the program's reminder counts them).
std::string AgeText(TDateTime then, TDateTime now);

}  // namespace sonvera::cli
