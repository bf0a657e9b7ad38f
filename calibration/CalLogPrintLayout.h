#pragma once
// The printout of the calibration log as arithmetic: where its columns and
// its header stand on a page, how the calibrator and remark texts wrap, and
// which entries go on which page. The painter (PrintCalLog) measures the
// fonts, asks here, and draws what it is told; a test checks the layout
// without a printer.
//
// All lengths are device pixels of the page. The text runs from 10 % to 90 %
// of the page width and down to 90 % of its height; columns begin at the left
// margin and 12 %, 24 % and 52 % of the page width further right; the
// calibrator column ends 1 % of the page width before the remark column.

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

namespace sonvera {

struct CalLogPrintGeometry {
    double pageWidth = 0;
    double pageHeight = 0;
    // 1.1 times the height of the body text.
    double lineHeight = 0;
    // Height of the title line, set in the header's larger font.
    double titleHeight = 0;

    double left() const { return 0.10 * pageWidth; }
    double right() const { return 0.90 * pageWidth; }
    double bottom() const { return 0.90 * pageHeight; }
    double titleTop() const { return 0.07 * pageHeight; }
    // The print date and the page number, one line under the title.
    double dateLineTop() const { return titleTop() + titleHeight + 0.5 * lineHeight; }
    // The column headings, three lines at most.
    double headingsTop() const { return dateLineTop() + 1.5 * lineHeight; }
    // The thin line under the headings, and the first entry below it.
    double headingsRule() const { return headingsTop() + 3 * lineHeight + 0.15 * lineHeight; }
    double bodyTop() const { return headingsRule() + 0.3 * lineHeight; }

    double timeX() const { return left(); }
    double valueX() const { return left() + 0.12 * pageWidth; }
    double calibratorX() const { return left() + 0.24 * pageWidth; }
    double remarkX() const { return left() + 0.52 * pageWidth; }
    double calibratorWidth() const { return remarkX() - 0.01 * pageWidth - calibratorX(); }
    double remarkWidth() const { return right() - remarkX(); }
};

// The header's fonts scale with the page width against an A4 page at 600 dpi.
inline double CalLogHeaderScale(double pageWidth) {
    return pageWidth / 4961.0;
}

// Lines an entry takes: a kind line when every entry is printed, then the
// tallest of its columns (time over date over start/end: 3; value over its
// change: 2; the wrapped calibrator and remark).
int CalLogEntryLines(bool kindLine, int calibratorLines, int remarkLines);
// Its height on the page, the gap of 0.3 lines after it included.
inline double CalLogEntryHeight(int lines, double lineHeight) {
    return (lines + 0.3) * lineHeight;
}

struct CalLogPrintEntry {
    int row = 0;     // index into the rows printed
    double top = 0;  // of its first line
    int lines = 0;
};
struct CalLogPrintPage {
    std::vector<CalLogPrintEntry> entries;
};

// The pages for entries of entryLines[i] lines each, in order. An entry that
// does not fit below the previous one starts a new page with the header; an
// entry taller than a whole page gets a page of its own and is cut at the
// bottom. No entries give one page with the header only.
std::vector<CalLogPrintPage> PaginateCalLog(const std::vector<int>& entryLines,
                                            const CalLogPrintGeometry& g);

// "Calibration List", "Verification List" or "Calibration & Verification".
QString CalLogPrintTitle(int filter);
// "Page: 2".
QString CalLogPageText(int page);
// The column headings, each as lines from the top: time, value, calibrator,
// remark.
std::array<QStringList, 4> CalLogPrintHeadings();
// The line above an entry when every entry is printed: "Calibration" or
// "Verification".
QString CalLogKindText(bool check);

// `text` broken at blanks into lines no wider than `width` as `advance`
// measures them; a word wider than a line is broken inside. Line breaks in
// the text are kept. An empty text gives no lines.
QStringList WrapWords(const QString& text, double width,
                      const std::function<double(const QString&)>& advance);

}  // namespace sonvera
