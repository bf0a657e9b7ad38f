#pragma once
// What the tests that start the program prepare so that start-up asks and
// shows nothing: the settings record of a calibrated instrument, and program
// settings without the calibration and verification reminders.

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <memory>

#include "data/Daten.h"
#include "data/ProgramClock.h"
#include "shell/ProgramSettings.h"

namespace sonvera::test {

struct CalibratedSetup {
    bool corrections = false;       // the corrections were measured too
    bool valueEverySecond = false;  // a measurement stores a value every second
};

// Makes `rec` the settings record of an instrument calibrated to 120 dB one
// day before `now`.
inline void MakeCalibrated(TDaten& rec, TDateTime now, CalibratedSetup what = {}) {
    rec.SetCalVal(120.0);
    rec.SetCalTime(now - 1);
    if (what.corrections) {
        rec.SetKorrTime(1, now - 1);
        rec.SetKorrArt(CorrectionKind::NoCorrection);
    }
    if (what.valueEverySecond) rec.SetDrawInterval(1);
}

// Saves such a settings record, as of the program's clock, as `file`
// (Default.svm in the program's data folder), making its folder.
inline SaveResult SaveCalibratedSettingsRecord(const QString& file, CalibratedSetup what = {}) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    TDaten rec;
    MakeCalibrated(rec, ProgramNow(), what);
    return rec.SaveToFile(file, QString());
}

// The program's settings in the INI file `iniFile`, group 'A' read, with no
// calibration or verification reminder at start-up and no basic settings
// dialog.
inline std::unique_ptr<ProgramSettings> SettingsWithoutReminders(const QString& iniFile) {
    auto settings = std::make_unique<ProgramSettings>(
        std::make_unique<QSettings>(iniFile, QSettings::IniFormat), SettingsContext{});
    settings->readGroup('A');
    settings->writeMarker(QStringLiteral("kalErinnern"), false);
    settings->writeMarker(QStringLiteral("offErinnern"), false);
    // The basic settings were confirmed before: start-up does not ask them.
    settings->writeMarker(QStringLiteral("GrundEinstellung"), true);
    return settings;
}

}  // namespace sonvera::test
