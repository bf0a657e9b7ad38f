/*
 * Holds one log entry while its remark is edited, and decides whether a stored run opens the
 * editor at all. InitLog copies the entry's values out of the log; caption() and header() are
 * built from these copies, and Store uses the copied time and mode to recognise the entry again.
 * Store writes nothing until an InitLog has succeeded.
 */
#include "calibration/CalLogEditModel.h"

#include <algorithm>

#include "calibration/CalLog.h"
#include "calibration/ShowCalTableModel.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace t = textid::callog;

bool CalLogEditModel::InitLog(int eId, int mode) {
    // A failed call changes nothing here, so the values of an entry taken earlier stay in place.
    if (!log_ || !log_->IsIdValid(eId)) return false;
    entry_ = eId;
    mode_ = mode;
    check_ = log_->GetEntryIsOff(eId);
    zeit_ = log_->GetEntryDateTime(eId);
    cMode_ = log_->GetEntryMode(eId);
    calibrator_ = log_->GetEntryCalStr(eId);
    remark_ = log_->GetEntryRemark(eId);
    return true;
}

QString CalLogEditModel::caption() const {
    return GetText(check_ ? t::kEditCheckCaption : t::kEditCalibrationCaption);
}

QString CalLogEditModel::header() const {
    QString h = GetText(check_ ? t::kEditCheckHeader : t::kEditCalibrationHeader);
    const QString when = CalLogDate(zeit_) + QLatin1Char(' ') + CalLogTime(zeit_);
    // Without a %s in the text the time goes to its end, still ahead of the calibrator.
    const qsizetype at = h.indexOf(QStringLiteral("%s"));
    if (at >= 0)
        h.replace(at, 2, when);
    else
        h += when;
    return h + calibrator_;
}

bool CalLogEditModel::Store(const QString& text) {
    if (!log_ || entry_ < 0) return false;
    auto same = [this](int id) {
        return log_->GetEntryDateTime(id) == zeit_ && log_->GetEntryMode(id) == cMode_;
    };
    if (!log_->IsIdValid(entry_) || !same(entry_)) {
        // Removing an older entry moves this one up.
        int found = -1;
        // Removal only lowers an index, so the search runs down from the old place. With entry_ 5
        // in a log of six, removing two older entries leaves NumEntries() at 4; the search starts
        // at 3, where the entry now stands.
        for (int id = std::min(entry_, log_->NumEntries()) - 1; id >= 0 && found < 0; --id)
            if (same(id)) found = id;
        if (found < 0) return false;
        entry_ = found;
    }
    log_->SetEntryRemark(entry_, text);
    // Read back because the log keeps the text trimmed.
    remark_ = log_->GetEntryRemark(entry_);
    return true;
}

RemarkEditRequest RemarkEditAfterCalibration(const TCalLog& log, const StoredCalibration& stored,
                                             KalPos pos, double calLogDif, int clModePre,
                                             int clModePost) {
    RemarkEditRequest r;
    if (stored.logEntry < 0 || !log.IsIdValid(stored.logEntry)) return r;
    const bool after = pos == KalPos::CheckAfter;
    const double delta = pos == KalPos::Calibration ? calLogDif : log.GetEntryVal(stored.logEntry);
    // Returning before r.entry is set leaves it at -1, so open() is false.
    if (!TCalLog::ShowEdit(delta, after ? clModePost : clModePre)) return r;
    r.entry = stored.logEntry;
    switch (pos) {
        case KalPos::Calibration:
            r.mode = CalLogEditMode::CalibrationBefore;
            break;
        case KalPos::CheckBefore:
            r.mode = CalLogEditMode::CheckBefore;
            break;
        case KalPos::CheckAfter:
            r.mode = CalLogEditMode::After;
            break;
    }
    return r;
}

}  // namespace sonvera
