/*
 * Turns the calibration log into display rows and keeps one selection over them. Filtering,
 * refreshing, removing and clearing all end in readRows, which rebuilds the formatted rows and a
 * parallel list of raw values from the highest log index down. Outside a rebuild, selected_ is -1
 * or a valid index into rows_, and the bottom texts and the removal rely on that without checking
 * the range again. Since the log is addressed by index, an entry's time is kept to tell whether
 * the index still names it.
 */
#include "calibration/ShowCalTableModel.h"

#include <cmath>

#include "calibration/CalLog.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace t = textid::callog;

namespace {

QString two(int v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// GetDelta reports "no previous entry" as -1000 dB; anything at or below
// this is no change that could have been measured.
constexpr double kNoDeltaBelow = -200.0;

}  // namespace

QString CalLogDate(TDateTime t) {
    const CivilTime c = DecodeDateTime(t);
    if (CurrentLanguage() == kLangGerman)
        return two(c.day) + QLatin1Char('.') + two(c.month) + QLatin1Char('.') +
               QString::number(c.year);
    return QString::number(c.year) + QLatin1Char('-') + two(c.month) + QLatin1Char('-') +
           two(c.day);
}

QString CalLogTime(TDateTime t) {
    const CivilTime c = DecodeDateTime(t);
    return two(c.hour) + QLatin1Char(':') + two(c.minute);
}

QString CalLogFixed(double v, int decimals, QChar separator) {
    QString s = QString::number(v, 'f', decimals);
    // "-0.00" for a tiny negative value reads as a change where there is none.
    if (s.startsWith(QLatin1Char('-')) && s.mid(1).toDouble() == 0.0) s.remove(0, 1);
    return s.replace(QLatin1Char('.'), separator);
}

QString CalLogDeltaText(double delta, QChar separator) {
    // The negated comparison also sends a NaN to the placeholder, which a plain "at or below" test
    // would let through.
    if (!(delta > kNoDeltaBelow)) return QString::fromLatin1(kMissingValue);
    return CalLogFixed(delta, 2, separator) + QStringLiteral("dB");
}

ShowCalTableModel::ShowCalTableModel(TCalLog& log) : log_(log) {
    readRows();
}

// A row number from the old filter could name another entry under the new one, so the selection is
// dropped with it.
void ShowCalTableModel::DoFilter(int newFilter) {
    filter_ = newFilter;
    selected_ = -1;
    readRows();
}

void ShowCalTableModel::refresh() {
    // Index and time are taken before readRows empties rows_. Without a selection, entry is -1,
    // which no row carries, so nothing becomes selected.
    const int entry = selectedEntry();
    const TDateTime zeit = selected_ >= 0 ? rows_[selected_].zeit : 0;
    readRows();
    selected_ = -1;
    for (int i = 0; i < rowCount(); ++i) {
        if (rows_[i].entry == entry && rows_[i].zeit == zeit) selected_ = i;
    }
}

void ShowCalTableModel::readRows() {
    rows_.clear();
    values_.clear();
    const QString dB = QStringLiteral(" dB");
    for (int id = log_.NumEntries() - 1; id >= 0; --id) {
        const int32_t mode = log_.GetEntryMode(id);
        // With the Checks filter 24, a mode of 8 gives 8 and stays; a mode of 1 gives 0 and is
        // skipped.
        if ((mode & filter_) <= 0) continue;
        const TDateTime zeit = log_.GetEntryDateTime(id);
        const double value = log_.GetEntryVal(id);
        CalLogRow r;
        r.entry = id;
        r.zeit = zeit;
        r.check = log_.GetEntryIsOff(id);
        r.mark = GetText(r.check ? t::kMarkCheck : t::kMarkCalibration);
        r.date = CalLogDate(zeit);
        r.time = CalLogTime(zeit);
        if (r.check)
            r.deviation = CalLogFixed(value, 1, decimal_) + dB;
        else
            r.reference = CalLogFixed(value, 2, decimal_) + dB;
        r.calibrator = log_.GetEntryCalStr(id);
        r.remark = log_.GetEntryRemark(id);
        r.when = GetText(log_.GetEntryIsPre(id) ? t::kOnStart : t::kOnEnd);
        r.value = CalLogFixed(value, 2, decimal_) + QStringLiteral("dB");
        r.delta = CalLogDeltaText(log_.GetDelta(id), decimal_);
        rows_.push_back(std::move(r));
        // Pushed in step with rows_ and unrounded, so the statistics do not inherit the rounding
        // of the texts.
        values_.push_back(value);
    }
}

void ShowCalTableModel::select(int row) {
    selected_ = row >= 0 && row < rowCount() ? row : -1;
}

int ShowCalTableModel::selectedEntry() const {
    return selected_ >= 0 ? rows_[selected_].entry : -1;
}

QString ShowCalTableModel::bottomKind() const {
    if (selected_ < 0) return {};
    return GetText(rows_[selected_].check ? t::kKindCheck : t::kKindCalibration);
}

QString ShowCalTableModel::bottomRemark() const {
    return selected_ < 0 ? QString() : rows_[selected_].remark;
}

QString ShowCalTableModel::bottomCalibrator() const {
    return selected_ < 0 ? QString() : rows_[selected_].calibrator;
}

bool ShowCalTableModel::statsShown() const {
    // Two values are the least for which the division by n - 1 in sigmaText is defined.
    if (selected_ >= 0 || rows_.size() < 2) return false;
    // A mean over calibration values (about 140 dB) and check deviations
    // (about 0 dB) together would be no figure of either.
    for (const CalLogRow& r : rows_)
        if (r.check != rows_.front().check) return false;
    return true;
}

QString ShowCalTableModel::averageText() const {
    if (!statsShown()) return {};
    double sum = 0;
    for (double v : values_)
        sum += v;
    return QStringLiteral("Ø ") +
           CalLogFixed(sum / static_cast<double>(values_.size()), 2, decimal_) +
           QStringLiteral("dB");
}

QString ShowCalTableModel::sigmaText() const {
    if (!statsShown()) return {};
    const double n = static_cast<double>(values_.size());
    double mean = 0;
    for (double v : values_)
        mean += v;
    mean /= n;
    double squares = 0;
    for (double v : values_)
        squares += (v - mean) * (v - mean);
    return QStringLiteral("σ ") + CalLogFixed(std::sqrt(squares / (n - 1)), 2, decimal_) +
           QStringLiteral("dB");
}

QString ShowCalTableModel::deleteQuestion() const {
    if (selected_ < 0) return {};
    const CalLogRow& r = rows_[selected_];
    QString q = GetText(t::kRemoveEntry);
    const qsizetype at = q.indexOf(QStringLiteral("%s"));
    const QString when = r.date + QLatin1Char(' ') + r.time;
    // A text without the placeholder still names the entry: date and time are appended.
    if (at >= 0)
        q.replace(at, 2, when);
    else
        q += QLatin1Char(' ') + when;
    return q;
}

bool ShowCalTableModel::removeSelected() {
    const int entry = selectedEntry();
    // The && keeps the log from being asked for entry -1, and the times must be compared before
    // selected_ is reset. If they differ, the index now names another entry and RemoveEntry is not
    // called; the rows are read again either way.
    const bool same = selected_ >= 0 && log_.GetEntryDateTime(entry) == rows_[selected_].zeit;
    selected_ = -1;
    const bool removed = same && log_.RemoveEntry(entry);
    readRows();
    return removed;
}

void ShowCalTableModel::clearAll() {
    log_.ClearAll();
    selected_ = -1;
    readRows();
}

}  // namespace sonvera
