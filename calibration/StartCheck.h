#pragma once
// What the two windows before a measurement show, without the windows: the
// start check (TiKal: where, what, into which file, and whether the
// calibration can be trusted) and the peak headroom warning (TiLevel: the
// measurement chain cannot show the peak limit). The main window's session
// builds the content from its facts; the windows paint it and hand back one
// of the results below.

#include <QString>
#include <QStringList>

#include "engine/TDateTime.h"
#include "presets/SVPreset.h"

namespace sonvera {

// The caller's file check before a start (TiKal::SetFileStatus numbers).
enum class FileStatus : int {
    Ok = 0,            // the file can be written
    NoDiskSpace = 1,   // less free space than a measurement needs
    NotCreatable = 2,  // the file cannot be created or written
};

// The symbol of the start check window (TiKal::SetWarnMode numbers).
enum class WarnMode : int { None = 0, Warning = 1, Error = 2 };

// How the start check window closes (its modal result numbers).
enum class StartCheckResult : int {
    Cancel = 1,      // "Cancel Measurement", Escape, or the start button after a failed file check
    Go = 2,          // the start button: measure
    Calibrate = 3,   // "Perform Calibration", or a click into the calibration lines
    Options = 4,     // a click into the preset's lines: its settings first
    ReportData = 5,  // a click into the location lines: the report data first
};

// How the headroom window closes (its modal result numbers).
enum class HeadroomResult : int {
    Cancel = 1,     // "Cancel Measurement", Escape or the close box
    Calibrate = 2,  // "Perform Calibration"
    Go = 3,         // "Start Measurement": measure anyway
};

// The facts the start check is built from.
struct StartCheckFacts {
    int langId = 2;
    // Where: the event and its address (the set-up record's report fields).
    QString veranstaltung, plz, ort, adresse;
    // What: the active preset and its name in the language.
    TSVPreset preset;
    QString presetName;
    // Into which file.
    FileStatus fileStatus = FileStatus::Ok;
    QString fileName;
    // The calibration of the set-up record (0 or below: never calibrated;
    // not a number: outdated) and now, both on the program clock.
    TDateTime calTime = 0;
    TDateTime now = 0;
};

// The content of the start check window. Lines are shown in this order:
// location, mode, file, error; the error lines bold in the layout's red.
struct StartCheckContent {
    QStringList locationLines;
    QStringList modeLines;
    QString fileLine;
    bool fileLineIsError = false;  // the file check failed
    QStringList errorLines;        // the calibration's lines
    bool startVisible = true;
    int startTextId = 0;  // caption of the start button
    bool calibrateVisible = false;
    WarnMode warnMode = WarnMode::None;
    FileStatus fileStatus = FileStatus::Ok;

    // What the start button gives: go only after a passed file check.
    StartCheckResult startResult() const {
        return fileStatus == FileStatus::Ok ? StartCheckResult::Go : StartCheckResult::Cancel;
    }
    // A result as the window can give it for this content: go only while the
    // start button is shown and the file check passed, calibrate only with
    // calibration lines or the button; anything else cancels.
    StartCheckResult admit(StartCheckResult r) const;
};

// True when the calibration at `calTime` is not of today's session: at least
// one whole day from `now` either way, or not a number.
bool CalibrationOutdated(TDateTime calTime, TDateTime now);

StartCheckContent BuildStartCheck(const StartCheckFacts& facts);

// The peak headroom warning is due when the peak limit lies above the highest
// level the chain can show (K_C), the preset asks for the check and reports
// its peak.
bool HeadroomWarningDue(double peakLimit, double kC, const TSVPreset& preset);

struct HeadroomContent {
    QString heading;    // "The input can handle a max SPL of <K_C>dB."
    QStringList body;   // drawn in the layout's red
    QString limitText;  // the record's text on how the peak is limited otherwise
};

// How the headroom window closed and the description the operator left in
// it, whichever way it closed.
struct HeadroomAnswer {
    HeadroomResult result = HeadroomResult::Cancel;
    QString limitText;
};

// maxLevel: K_C, the highest level the chain can show (dB).
HeadroomContent BuildHeadroomWarning(double maxLevel, const QString& limitText, int langId);

}  // namespace sonvera
