// The calibration and verification reminder at start.
#include <gtest/gtest.h>

#include "presets/TextTable.h"
#include "shell/StartupReminder.h"

using namespace sonvera;

namespace {
// 2026-03-01 12:00 and days around it.
const TDateTime kNow = EncodeDateTime({2026, 3, 1, 12, 0, 0, 0});
}  // namespace

TEST(Reminder, NothingDueGivesNoText) {
    ReminderInput in;
    in.now = kNow;
    in.calTime = kNow - 3;
    in.offBefore = kNow - 1;
    EXPECT_EQ(StartupReminderText(in), QString());
    in.kalErinnern = in.offErinnern = false;
    in.calTime = kNow - 400;
    EXPECT_EQ(StartupReminderText(in), QString());
}

TEST(Reminder, DueCalibrationAndVerification) {
    ReminderInput in;
    in.now = kNow;
    in.calTime = kNow - 30.4;  // rounds to 30 days: due at an interval of 30
    in.offBefore = kNow - 9;
    in.offAfter = kNow - 8;  // the later of the two counts
    const QString text = StartupReminderText(in);
    EXPECT_EQ(text, QStringLiteral("30 days since last calibration.\n"
                                   "Last calibraton: 2026-01-30 02:24\n"
                                   "Scheduled calibration: 2026-03-01 02:24\n\n"
                                   "8 days since last verification\n"
                                   "Last verification: 2026-02-21 12:00\n"
                                   "Scheduled verifcation: 2026-02-28 12:00"));
    in.langId = kLangGerman;
    EXPECT_TRUE(
        StartupReminderText(in).contains(QStringLiteral("Letzte Kalibrierung: 30.01.2026 02:24")));
}

TEST(Reminder, VeryOldOrMissingDates) {
    ReminderInput in;
    in.now = kNow;
    in.calTime = kNow - 6000;  // no plausible calibration: text 28, no verification part
    EXPECT_EQ(StartupReminderText(in), GetText(28, kLangEnglish));
    in.calTime = 0;  // never calibrated: only the verification, never done
    EXPECT_EQ(StartupReminderText(in), GetText(1091, kLangEnglish));
}
