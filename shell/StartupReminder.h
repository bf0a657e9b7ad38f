#pragma once
// The reminder shown at start when the calibration or the verification with
// the calibrator is due. Empty text: nothing is due.

#include <QString>

#include "engine/TDateTime.h"

namespace sonvera {

struct ReminderInput {
    TDateTime calTime = 0;    // last calibration (<= 100: never)
    TDateTime offBefore = 0;  // verifications before and after a measurement
    TDateTime offAfter = 0;
    TDateTime now = 0;  // the program clock
    bool kalErinnern = true;
    int kalIntervall = 30;  // days
    bool offErinnern = true;
    int offIntervall = 7;  // days
    int langId = 2;
};

QString StartupReminderText(const ReminderInput& in);
// A date and time as the reminder shows it (dd.MM.yyyy HH:mm in German,
// yyyy-MM-dd HH:mm in English).
QString ReminderDate(TDateTime t, int langId);

}  // namespace sonvera
