#pragma once
// The evaluation of a finished or loaded measurement into its report: who
// measured what, where and when, how the chain was calibrated and checked,
// the corrections to the audience location, the limits beside the highest
// levels reached, the rating level of every block, clipping, events and the
// signatory.
//
// The evaluation only presents what the measurement stored; it computes no
// level. It gives the same content in three shapes:
//   - the text form (MemoProtokoll): tab-separated lines for the report
//     window's text view and for `sonvera-cli report --text`;
//   - the printed form (Protokoll): headings, labelled lines, plain lines,
//     gaps, the block table and the closing, which the printout lays out;
//   - the single-values attachment (Einzelwerte): one row per stored value.
// All texts come from the text table in the report's language (1 German,
// 2 English); numbers, dates and times are written in that language's
// convention, so that a report reads the same on every machine.

#include <QString>
#include <QStringList>
#include <vector>

#include "engine/TDateTime.h"

namespace sonvera {

class TDaten;

// Which quantities the operator chose for the printed report. A quantity the
// measurement forces into the report is rated whatever the choice.
struct ReportChoices {
    bool leq = true;       // rating level
    bool leqK = true;      // short-period Leq
    bool peak = true;      // peak level
    bool leq120 = false;   // Leq over two hours (informative)
    bool leqFull = false;  // Leq over the whole measurement (informative)
};

// The choices the print dialog starts with: the forced quantities, the
// others as the measurement's display flags; the two informative readings
// whenever they are offered.
ReportChoices DefaultReportChoices(const TDaten& d);

// One line of the printed report.
struct ReportLine {
    enum class Kind {
        Heading,       // bold, the whole width
        Field,         // label in the left column, value (bold) in the value column
        Plain,         // regular, the whole width
        ValueOnly,     // the value column only
        SmallGap,      // a little vertical space
        NewPage,       // the next line starts a new page
        BlockTable,    // the block table (PrintedReport::blocks) goes here
        SignatureGap,  // the space above "Place, date, signature" (6 % of the page)
        PageCount,     // the page count line: PageCountLine() once the pages are known
    };
    Kind kind = Kind::Plain;
    QString label;
    QString value;  // the text of Heading, Plain and ValueOnly lines
    friend bool operator==(const ReportLine&, const ReportLine&) = default;
};

// The table of rating blocks: two lines of four columns per block.
struct BlockTableContent {
    struct Row {
        QString date, duration, leq, peak;     // first line
        QString start, end, clipping, remark;  // second line
    };
    QStringList header1, header2;  // 4 titles each; a column that is not rated has an empty title
    QString continuedLeqTitle;     // the Leq title on later pages ("LAr")
    QString continuedPeakTitle;    // the peak title on later pages ("LCpeak")
    std::vector<Row> rows;
    QString footnote;  // the interval-length note when a remark begins with "Delta", else empty
};

struct PrintedReport {
    std::vector<ReportLine> lines;  // empty when nothing is to be printed
    BlockTableContent blocks;       // meaningful when a BlockTable line is present
};

// One row of the single-values attachment: either a date row (a new day
// begins) or a value row.
struct SingleValueRow {
    bool dateRow = false;
    QString date;                             // date rows only
    QString time, leqK, leq, peak, clipping;  // value rows: "---" for a level not positive
    bool marked = false;                      // the rating Leq or the peak is above its limit
};

class TAuswertung {
  public:
    explicit TAuswertung(int langId);

    int language() const { return lang_; }

    // The text form; empty when the record is not loaded.
    QStringList MemoProtokoll(const TDaten& Daten) const;
    // The printed form with these choices; no lines when the record is not
    // loaded or no quantity is rated.
    PrintedReport Protokoll(const TDaten& Daten, const ReportChoices& choices) const;
    // The single-values attachment; markMax marks the values above a limit.
    std::vector<SingleValueRow> Einzelwerte(const TDaten& Daten, bool markMax) const;

    // The printout's subtitle: "for SPL logging according to" the record's
    // rule. The text table's line names DIN 15905-5 in its last word; a record
    // measured under another rule's preset names that rule there instead.
    QString Untertitel(const TDaten& Daten) const;

    // "This document contains 3 pages." plus the attachments that follow it.
    QString PageCountLine(int pagesPrinted, bool singleValues, bool graph) const;

    // The page counter of a printout: the number of the next page.
    void ResetSeitenZahl() { seitenZahl_ = 1; }
    void SetSeitenZahl(int NeueSeitenZahl) { seitenZahl_ = NeueSeitenZahl; }
    int GetSeitenZahl() const { return seitenZahl_; }

  private:
    int lang_;
    int seitenZahl_ = 1;
};

// The text form as one text, lines ended by line feeds.
QString ReportText(const QStringList& memoLines);

// Formatting shared by the report, its printout and the export, in the
// convention of a language (1 German, 2 English).
namespace reportformat {
// "dd.MM.yyyy" (German) or "yyyy-MM-dd" (English).
QString Date(TDateTime t, int langId);
// The date and "hh:mm:ss".
QString DateTime(TDateTime t, int langId);
// The date and "hh:mm" (corrections, calibration, checks).
QString DateHm(TDateTime t, int langId);
// The time of day "hh:mm:ss", seconds and milliseconds rounded to a whole
// second with carries; an hour of 24 becomes 0.
QString RoundedTime(TDateTime t);
// A span of days as "hh:mm:ss", rounded to the second; hours are not wrapped.
QString Duration(TDateTime span);
// A block's end: the truncated time of day, "24:00:00" for an end exactly at
// the midnight after the block's start day.
QString BlockEnd(TDateTime end, TDateTime start);
// A number fixed to `decimals` places with the language's separators.
QString Fixed(double v, int decimals, int langId);
}  // namespace reportformat

}  // namespace sonvera
