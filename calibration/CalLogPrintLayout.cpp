/*
 * Turns line counts and texts into a page layout without painting anything. WrapWords breaks a
 * text to a column's width, the resulting line counts go through CalLogEntryLines, and
 * PaginateCalLog places entries of that height on pages. Widths come from a measuring function
 * passed in, so no font or device is needed here. The remaining functions supply the printed
 * titles and headings.
 */
#include "calibration/CalLogPrintLayout.h"

#include <algorithm>

#include "calibration/ShowCalTableModel.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace t = textid::callog;

int CalLogEntryLines(bool kindLine, int calibratorLines, int remarkLines) {
    constexpr int kTimeColumnLines = 3;  // time, date, start or end
    // With a kind line, one calibrator line and five remark lines the entry takes 1 + 5 = 6 lines.
    return (kindLine ? 1 : 0) + std::max({kTimeColumnLines, calibratorLines, remarkLines});
}

std::vector<CalLogPrintPage> PaginateCalLog(const std::vector<int>& entryLines,
                                            const CalLogPrintGeometry& g) {
    std::vector<CalLogPrintPage> pages(1);
    double y = g.bodyTop();
    for (size_t i = 0; i < entryLines.size(); ++i) {
        const int lines = std::max(entryLines[i], 1);
        // The gap after an entry may run past the bottom; its text may not.
        const double textBottom = y + lines * g.lineHeight;
        // With a body from 200 to 900 and a line height of 20, entries of three lines advance by
        // 66. The eleventh would start at 860 and end at 920, so it opens the next page at 200.
        // The test for an empty page keeps an entry that is too tall from leaving a blank page
        // before it.
        if (textBottom > g.bottom() && !pages.back().entries.empty()) {
            pages.emplace_back();
            y = g.bodyTop();
        }
        pages.back().entries.push_back({static_cast<int>(i), y, lines});
        y += CalLogEntryHeight(lines, g.lineHeight);
    }
    return pages;
}

QString CalLogPrintTitle(int filter) {
    switch (filter) {
        case CalLogFilter::Checks:
            return GetText(t::kCheckListTitle);
        case CalLogFilter::Calibrations:
            return GetText(t::kCalibrationListTitle);
        default:
            return GetText(t::kCaption);
    }
}

QString CalLogPageText(int page) {
    return GetText(t::kPage) + QString::number(page);
}

// The order must match the x positions in paintHeader, and headingsRule() leaves room for three
// lines per column.
std::array<QStringList, 4> CalLogPrintHeadings() {
    return {QStringList{GetText(t::kTime), GetText(t::kDate), GetText(t::kPointInTime)},
            QStringList{GetText(t::kReference), GetText(t::kPrevious)},
            QStringList{GetText(t::kCalibrator)}, QStringList{GetText(t::kRemark)}};
}

QString CalLogKindText(bool check) {
    return GetText(check ? t::kKindCheck : t::kKindCalibration);
}

QStringList WrapWords(const QString& text, double width,
                      const std::function<double(const QString&)>& advance) {
    QStringList out;
    QString normalised = text;
    // Pairs are replaced first; otherwise each would turn into two line breaks.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (normalised.trimmed().isEmpty()) return out;
    for (const QString& paragraph : normalised.split(QLatin1Char('\n'))) {
        QString line;
        for (QString word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (advance(joined) <= width) {
                line = joined;
                continue;
            }
            if (!line.isEmpty()) out << line;
            // A word wider than the column is broken where it no longer fits;
            // at least one character goes on each line.
            while (advance(word) > width && word.size() > 1) {
                qsizetype n = 1;
                while (n < word.size() && advance(word.left(n + 1)) <= width)
                    ++n;
                out << word.left(n);
                word.remove(0, n);
            }
            line = word;
        }
        out << line;  // an empty paragraph keeps its empty line
    }
    // Empty lines at the end would only make the entry taller.
    while (!out.isEmpty() && out.back().isEmpty())
        out.removeLast();
    return out;
}

}  // namespace sonvera
