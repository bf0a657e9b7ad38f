/*
 * Builds one text from up to two parts, an overdue calibration and an overdue verification, each
 * switched on by its own flag and due once its interval is reached. The current time comes in with
 * the input, so the result does not depend on reading a clock here. The calibration part is
 * settled first because it can suppress the verification part.
 */
#include "shell/StartupReminder.h"

#include <algorithm>
#include <cmath>

#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace {

// A label of the text table without its own trailing colon, so that
// "label: value" never shows two colons.
QString label(int id, int lang) {
    // Trimmed again after the colons are cut, so "Date :" also becomes "Date: ".
    QString t = GetText(id, lang).trimmed();
    while (t.endsWith(QLatin1Char(':')))
        t.chop(1);
    return t.trimmed() + QStringLiteral(": ");
}

// Rounds to the nearest whole day: 29.6 days count as 30, so a 30-day interval can fall due up to
// half a day early. A time in the future gives a negative or zero count.
long long daysSince(TDateTime t, TDateTime now) {
    return std::llround(now - t);
}

}  // namespace

// German gives 05.03.2024 14:07, any other language 2024-03-05 14:07.
QString ReminderDate(TDateTime t, int langId) {
    const CivilTime c = DecodeDateTime(t);
    const QString date = langId == kLangGerman ? QStringLiteral("%1.%2.%3")
                                                     .arg(c.day, 2, 10, QLatin1Char('0'))
                                                     .arg(c.month, 2, 10, QLatin1Char('0'))
                                                     .arg(c.year, 4, 10, QLatin1Char('0'))
                                               : QStringLiteral("%1-%2-%3")
                                                     .arg(c.year, 4, 10, QLatin1Char('0'))
                                                     .arg(c.month, 2, 10, QLatin1Char('0'))
                                                     .arg(c.day, 2, 10, QLatin1Char('0'));
    return date + QStringLiteral(" %1:%2")
                      .arg(c.hour, 2, 10, QLatin1Char('0'))
                      .arg(c.minute, 2, 10, QLatin1Char('0'));
}

QString StartupReminderText(const ReminderInput& in) {
    const int lang = in.langId;
    QString msg;
    bool skipVerification = false;
    // A calibration time of 100 or less counts as not recorded: this part stays silent, yet
    // verification is still examined.
    if (in.kalErinnern && in.calTime > 100) {
        const long long d = daysSince(in.calTime, in.now);
        if (d >= in.kalIntervall) {
            if (d < 5001) {
                msg = GetText(textid::reminder::kDaysSinceCalibration, lang)
                          .replace(QStringLiteral("%s"), QString::number(d)) +
                      QLatin1Char('\n') + label(textid::reminder::kLastCalibration, lang) +
                      ReminderDate(in.calTime, lang) + QLatin1Char('\n') +
                      label(textid::reminder::kScheduledCalibration, lang) +
                      ReminderDate(in.calTime + in.kalIntervall, lang);
            } else {
                // Replaces the day count from 5001 days on and drops the verification part, even
                // if that is overdue.
                msg = GetText(textid::reminder::kNoValidCalibration, lang);
                skipVerification = true;
            }
        }
    }
    if (in.offErinnern && !skipVerification) {
        // The later of the two checks counts. If both are 0, the day count is far above 4999 and
        // the text without dates is used.
        const TDateTime ref = std::max(in.offBefore, in.offAfter);
        const long long d = daysSince(ref, in.now);
        if (d >= in.offIntervall) {
            if (!msg.isEmpty()) msg += QStringLiteral("\n\n");
            if (d > 4999) {
                msg += GetText(textid::reminder::kNoVerification, lang);
            } else {
                msg += GetText(textid::reminder::kDaysSinceVerification, lang)
                           .replace(QStringLiteral("%s"), QString::number(d)) +
                       QLatin1Char('\n') + label(textid::reminder::kLastVerification, lang) +
                       ReminderDate(ref, lang) + QLatin1Char('\n') +
                       label(textid::reminder::kScheduledVerification, lang) +
                       ReminderDate(ref + in.offIntervall, lang);
            }
        }
    }
    // Empty means nothing is due.
    return msg.size() > 1 ? msg : QString();
}

}  // namespace sonvera
