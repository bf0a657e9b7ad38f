#pragma once
// The calibration log's list window without its window: the entries of a
// filter as rows, newest first, with their texts; the selection and what the
// bottom area shows for it; the question before an entry is removed. The
// window (TShowCalTable) and the printout read their texts from here.
//
// The model reads the log again on refresh(); it never caches an entry
// across a change, so an index it hands out is the log's index as of the
// last refresh. One thread (the GUI thread) owns the model.

#include <QChar>
#include <QString>
#include <vector>

#include "engine/TDateTime.h"

namespace sonvera {

class TCalLog;

// The filters of the list: the bits an entry's cMode is tested against.
struct CalLogFilter {
    static constexpr int Calibrations = 3;
    static constexpr int Checks = 24;
    static constexpr int All = 27;
};

// The texts of one entry as the list and the printout show them.
struct CalLogRow {
    int entry = -1;      // index in the log
    TDateTime zeit = 0;  // the entry's time: tells whether the index still names it
    bool check = false;
    QString mark;  // "C" for a calibration, "V" for a check
    QString date;
    QString time;
    // The list's value columns: a calibration's value with two decimals in
    // the reference column, a check's deviation with one in the deviation
    // column; each + " dB", the other empty.
    QString reference;
    QString deviation;
    QString calibrator;
    QString remark;
    // The printout's: "On Start" / "On End"; the value with two decimals +
    // "dB", and its change against the previous entry of its family ("---"
    // when there is none).
    QString when;
    QString value;
    QString delta;
};

// Date and time of an entry as the log's windows show them: "2024-05-01"
// and "14:30" in English, "01.05.2024" and "14:30" in German.
QString CalLogDate(TDateTime t);
QString CalLogTime(TDateTime t);
// A value fixed to `decimals` places with the given decimal separator.
QString CalLogFixed(double v, int decimals, QChar separator);
// What the printout shows for a GetDelta result: the value, or "---" at or
// below -200 dB (no previous entry).
QString CalLogDeltaText(double delta, QChar separator);

class ShowCalTableModel {
  public:
    // At most this many rows are shown at once (a page of the list).
    static constexpr int kPageRows = 12;

    explicit ShowCalTableModel(TCalLog& log);

    TCalLog& log() { return log_; }
    void setDecimalSeparator(QChar c) { decimal_ = c; }

    // Shows the entries whose cMode AND newFilter is above 0; the selection
    // is dropped.
    void DoFilter(int newFilter);
    int filter() const { return filter_; }
    // Reads the log again (after a remark was edited or an entry removed).
    // The selection stays on its entry when that is still shown.
    void refresh();

    const std::vector<CalLogRow>& rows() const { return rows_; }
    int rowCount() const { return static_cast<int>(rows_.size()); }

    // -1 selects nothing; an index out of range is taken as -1.
    void select(int row);
    int selectedRow() const { return selected_; }
    // The log index of the selected entry, -1 when none.
    int selectedEntry() const;

    // The bottom area. With a selection: the kind (bold), the remark and the
    // calibrator. Without one and with more than one row: the mean and the
    // standard deviation of the rows' values, when they are of one family.
    QString bottomKind() const;
    QString bottomRemark() const;
    QString bottomCalibrator() const;
    // "Ø 143.25dB" and "σ 0.12dB"; empty when nothing is to be shown.
    QString averageText() const;
    QString sigmaText() const;

    // The question before the selected entry is removed; empty without a
    // selection.
    QString deleteQuestion() const;
    // Removes the selected entry; false when nothing was selected or the
    // entry is no longer at its index. The selection is dropped.
    bool removeSelected();
    // Empties the log.
    void clearAll();

  private:
    void readRows();
    // The rows' values are all of one family: their mean and sample
    // standard deviation mean something.
    bool statsShown() const;

    TCalLog& log_;
    int filter_ = CalLogFilter::All;
    QChar decimal_ = QLatin1Char('.');
    std::vector<CalLogRow> rows_;
    std::vector<double> values_;  // RefVal of each row
    int selected_ = -1;
};

}  // namespace sonvera
