#include "calibration/StartCheck.h"

#include <cmath>

#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace {

QString two(int v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// The calibration's date and time as the reminders show them: German
// "dd.mm.yyyy", English "yyyy-mm-dd"; "---" for a time that is not a number.
QString dateText(TDateTime t, int langId) {
    if (!std::isfinite(t)) return QString::fromLatin1(kMissingValue);
    const CivilTime c = DecodeDateTime(t);
    const QString year = QStringLiteral("%1").arg(c.year, 4, 10, QLatin1Char('0'));
    return langId == kLangGerman ? two(c.day) + '.' + two(c.month) + '.' + year
                                 : year + '-' + two(c.month) + '-' + two(c.day);
}
QString timeText(TDateTime t) {
    if (!std::isfinite(t)) return QString::fromLatin1(kMissingValue);
    const CivilTime c = DecodeDateTime(t);
    return two(c.hour) + ':' + two(c.minute);
}

QString whole(double db) {
    return QString::number(std::lround(db));
}

QString joinWith(const QString& first, const QString& second, const QString& separator) {
    if (first.isEmpty()) return second;
    if (second.isEmpty()) return first;
    return first + separator + second;
}

// "LAeq30min (Fixed)", "LAeq10s", "LCpeak": entry 0 the rating level, 1 the
// short-period level, 2 the peak.
QString quantityLabel(const TPresetMessung& m, int entry, int langId) {
    if (entry == 2) return PeakLabel(m.Filter, m.Dauer, langId);
    return LeqLabel(m.Filter, m.Dauer, entry == 0, langId);
}

// "postcode town, address", leaving out the separators of empty parts.
QString addressLine(const StartCheckFacts& f) {
    const QString place = joinWith(f.plz.trimmed(), f.ort.trimmed(), QStringLiteral(" "));
    return joinWith(place, f.adresse.trimmed(), QStringLiteral(", "));
}

}  // namespace

StartCheckResult StartCheckContent::admit(StartCheckResult r) const {
    if (r == StartCheckResult::Go && !(startVisible && fileStatus == FileStatus::Ok))
        return StartCheckResult::Cancel;
    return r;
}

bool CalibrationOutdated(TDateTime calTime, TDateTime now) {
    // Whole days between the two instants; half a millisecond of slack so a
    // calibration exactly a day old counts as a day old.
    constexpr double kHalfMsInDays = 0.5 / kMsPerDay;
    const double span = std::fabs(now - calTime);
    return !std::isfinite(span) || span + kHalfMsInDays >= 1.0;
}

StartCheckContent BuildStartCheck(const StartCheckFacts& f) {
    const int lang = f.langId;
    auto text = [lang](int id) { return GetText(id, lang); };
    StartCheckContent c;
    c.fileStatus = f.fileStatus;

    c.locationLines << f.veranstaltung.trimmed() << addressLine(f);

    c.modeLines << text(textid::measurement::kSelectedConfiguration) + QStringLiteral(": ") +
                       f.presetName;
    if (!f.preset.vor.isEmpty()) c.modeLines << f.preset.vor;
    for (int i = 0; i < 3; ++i) {
        const TPresetMessung& m = f.preset.messungen[i];
        if (!IsMonitored(m.Status)) continue;
        const QString unit = UnitLabel(m.Filter);
        c.modeLines << QString() << quantityLabel(m, i, lang)
                    << text(textid::startcheck::kLimit) + QStringLiteral("  ") + whole(m.Rot) + unit
                    << text(textid::startcheck::kWarningThreshold) + whole(m.Gelb) + unit;
    }

    switch (f.fileStatus) {
        case FileStatus::Ok:
            c.fileLine = text(textid::startcheck::kFileName) + QStringLiteral(": ") + f.fileName;
            break;
        case FileStatus::NoDiskSpace:
            c.fileLine = text(textid::startcheck::kNoDiskSpace);
            c.fileLineIsError = true;
            break;
        case FileStatus::NotCreatable:
            // No text says "cannot be created": the name itself, marked as an
            // error, tells the operator which file failed (a shortage of disk
            // space would send them looking in the wrong place).
            c.fileLine = text(textid::startcheck::kFileName) + QStringLiteral(": ") + f.fileName;
            c.fileLineIsError = true;
            break;
    }
    c.startVisible = f.fileStatus == FileStatus::Ok;

    // 0 is "never calibrated"; a cleared record holds -1.
    if (std::isfinite(f.calTime) && f.calTime <= 0) {
        c.errorLines << text(textid::reminder::kNoValidCalibration)
                     << text(textid::startcheck::kCalibrateBeforeMeasuring);
        c.startVisible = false;
        c.startTextId = textid::startcheck::kMeasure;
        c.calibrateVisible = true;
        c.warnMode = WarnMode::Error;
    } else if (f.preset.kalAb && CalibrationOutdated(f.calTime, f.now)) {
        c.errorLines << text(textid::startcheck::kLastCalibrationOn) + dateText(f.calTime, lang) +
                            text(textid::startcheck::kAt) + timeText(f.calTime)
                     << text(textid::startcheck::kRepeatCalibration);
        c.startTextId = textid::startcheck::kStartAnyway;
        c.calibrateVisible = true;
        c.warnMode = WarnMode::Warning;
    } else {
        c.startTextId = textid::startcheck::kMeasure;
    }
    return c;
}

bool HeadroomWarningDue(double peakLimit, double kC, const TSVPreset& preset) {
    return peakLimit > kC && preset.checkH && IsReported(preset.messungen[2].Status);
}

HeadroomContent BuildHeadroomWarning(double maxLevel, const QString& limitText, int langId) {
    // Below this level (dB) the chain clips the equivalent levels as well.
    constexpr double kLeqAffectedBelow = 110.0;
    auto text = [langId](int id) { return GetText(id, langId); };
    HeadroomContent h;
    h.heading = text(textid::startcheck::kMaxSplHeading) + whole(maxLevel) + QStringLiteral("dB.");
    h.body << text(maxLevel < kLeqAffectedBelow ? textid::startcheck::kCannotMonitorLeqAndPeak
                                                : textid::startcheck::kCannotMonitorPeak)
           << text(textid::startcheck::kPeakNotLimited)
           << text(textid::startcheck::kDescribeLimiting) << QString()
           << text(textid::startcheck::kLimiterExample);
    h.limitText = limitText;
    return h;
}

}  // namespace sonvera
