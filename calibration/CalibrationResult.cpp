/*
 * Carries calibration data between the settings record, a run and the log. CalSetupFor reads the
 * previous values from the record before a run; StoreCalibrationResult writes the new ones back
 * afterwards and, for runs that are logged, adds an entry whose remark CalLogRemark builds from
 * the same record. A calibration replaces the reference value in the record, while a check stores
 * its deviation from that value.
 */
#include "calibration/CalibrationResult.h"

#include "calibration/CalLog.h"
#include "data/Daten.h"
#include "presets/TextTable.h"

namespace sonvera {

CalSetup CalSetupFor(const TDaten& rec, KalPos pos, bool twoMics, double lastRefVal) {
    CalSetup s;
    s.kalPos = pos;
    s.lastRefVal = lastRefVal;
    s.lastKalVal = rec.GetCalVal();
    s.newCalMode = pos == KalPos::Calibration && twoMics ? 1 : 0;
    if (pos == KalPos::Calibration) {
        s.berechnungsArt =
            rec.GetCalArt() == 1 ? CalMethod::MeterCompareMode : CalMethod::CalibratorMode;
        s.lastCalTimeM = rec.GetCalTime();
        if (twoMics) {
            s.lastCalValR = rec.GetVMicCalVal();
            s.lastCalTimeR = rec.GetVMicCalDate();
        }
    } else {
        // A check before the measurement refers back to the calibration, one after it to the last
        // check time in the record.
        s.lastCalTimeM = pos == KalPos::CheckBefore ? rec.GetCalTime() : rec.GetLastOffTime();
    }
    return s;
}

QString CalLogRemark(const TDaten& rec, int preset) {
    // A preset of 4101 (4096 + 4 + 1) gives the event name and the signatory; 5 alone, without bit
    // 12, gives an empty remark.
    if (!TCalLog::IsUsePreset(preset)) return {};
    QString remark;
    if (TCalLog::IsPresetVA(preset)) remark = JoinTexts(remark, rec.GetVeranstaltung().trimmed());
    if (TCalLog::IsPresetLocation(preset))
        remark = JoinTexts(remark, rec.GetLocationText().trimmed());
    if (TCalLog::IsPresetSigner(preset))
        remark = JoinTexts(remark, rec.GetUnterzeichner().trimmed());
    return remark;
}

StoredCalibration StoreCalibrationResult(TDaten& rec, TCalLog& log, const KalibrierungModel& run,
                                         KalPos pos, bool dialogOk, int preset, TDateTime now) {
    StoredCalibration r;
    // Without OK, an accepted result for M is still kept; with neither, the record and the log
    // stay untouched.
    if (!dialogOk && !run.GetMCG()) return r;
    const QString description = run.GetCalibratorText();
    const bool logged = run.GetKalArtId() == 0 && !run.OnlyRef();
    const QString remark = logged ? CalLogRemark(rec, preset) : QString();
    r.stored = true;
    switch (pos) {
        case KalPos::Calibration:
            rec.SetCalArt(run.GetKalArtId());
            rec.SetCalText(description);
            rec.SetRechMax(run.GetCalM());
            rec.SetCalTime(run.GetCTM());
            rec.SetCalVal(run.GetCalM());
            // M's values above are stored even when the run was not ended with OK, R's are not.
            if (dialogOk && run.twoMicMode()) {
                rec.SetVMicCal(run.GetCalR());
                rec.SetVMicCalTime(run.GetCTR());
            }
            if (logged) {
                r.logDifference =
                    log.AddKal(run.GetCalM(), description, remark, CalMode::Calibration, now);
                // The new entry is the last one in the log, hence its index.
                r.logEntry = log.NumEntries() - 1;
            }
            break;
        case KalPos::CheckBefore:
        case KalPos::CheckAfter: {
            const bool before = pos == KalPos::CheckBefore;
            // The record's calibration value is not changed by a check, so repeated checks are
            // measured against the same reference. A stored 52.3 and a new 52.1 give -0.2.
            const double deviation = run.GetCalM() - rec.GetCalVal();
            if (before) {
                rec.SetOffDeviceText(description);
                rec.SetOffTimeVor(run.GetCTM());
                rec.SetOffValVor(deviation);
            } else {
                rec.SetOffTimeNach(run.GetCTM());
                rec.SetOffValNach(deviation);
            }
            if (logged)
                r.logEntry = log.AddOff(deviation, description, remark,
                                        before ? CalMode::CheckBefore : CalMode::CheckAfter, now);
            break;
        }
    }
    return r;
}

}  // namespace sonvera
