/*
 * Lays the calibration log out for one page size and paints it. The constructor does the
 * measuring: it fixes the fonts and the geometry, wraps the calibrator and remark texts of each
 * row, and has PaginateCalLog assign the rows to pages. paintPage then draws a page from these
 * stored results without measuring again. PrintCalLog joins the two for a printer, starting a new
 * sheet between pages.
 */
#include "calibration/CalLogPrint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

#include "display/DrawPrimitives.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace {

constexpr double kBodyPoints = 10;
// The title's size on an A4 page at 600 dpi, in points.
constexpr double kTitlePoints = 14;

}  // namespace

// Keeps a reference to the model, and the wrapped texts and page entries refer to its rows by
// index. The model must outlive the printout, and its rows must not change in between.
CalLogPrintout::CalLogPrintout(const ShowCalTableModel& model, const QPaintDevice& device,
                               double pageWidth, double pageHeight, const QDateTime& printed)
    : model_(model) {
    // The program's typeface, sized in points of the device (not of the screen).
    body_ = QFont(DisplayFont(kBodyPoints).family());
    body_.setPointSizeF(kBodyPoints);
    bold_ = body_;
    bold_.setBold(true);
    title_ = bold_;
    // Header sizes follow the page width: the same share of an A4 page at
    // any resolution.
    const double titlePixels = kTitlePoints * 600.0 / 72.0 * CalLogHeaderScale(pageWidth);
    title_.setPixelSize(std::max(1, static_cast<int>(titlePixels + 0.5)));

    // Measured on the target device, since a size in points gives a different number of pixels at
    // another resolution.
    const QPaintDevice* d = &device;
    const QFontMetricsF fm(body_, d);
    ascent_ = fm.ascent();
    g_.pageWidth = pageWidth;
    g_.pageHeight = pageHeight;
    g_.lineHeight = 1.1 * fm.height();
    g_.titleHeight = QFontMetricsF(title_, d).height();
    // Kind lines are needed only when both kinds are mixed. This has to be known before the loop
    // below, which counts the lines of each entry.
    kindLines_ = model.filter() == CalLogFilter::All;
    const QDate day = printed.date();
    const QTime time = printed.time();
    const TDateTime now = EncodeDateTime(
        {day.year(), day.month(), day.day(), time.hour(), time.minute(), time.second(), 0});
    printed_ = CalLogDate(now) + QLatin1Char(' ') + CalLogTime(now);

    auto advance = [&fm](const QString& s) { return fm.horizontalAdvance(s); };
    std::vector<int> lines;
    // The column widths come from g_.pageWidth, which is already set here. One element per row
    // goes into each vector, so that a row index serves all of them.
    for (const CalLogRow& r : model.rows()) {
        calibrator_.push_back(WrapWords(r.calibrator, g_.calibratorWidth(), advance));
        remark_.push_back(WrapWords(r.remark, g_.remarkWidth(), advance));
        lines.push_back(CalLogEntryLines(kindLines_, static_cast<int>(calibrator_.back().size()),
                                         static_cast<int>(remark_.back().size())));
    }
    pages_ = PaginateCalLog(lines, g_);
}

void CalLogPrintout::paintPage(QPainter& p, int page) const {
    if (page < 0 || page >= pageCount()) return;
    // The clip and the pens set below end with restore(), so the next page's header is not
    // clipped.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::black);
    paintHeader(p, page);
    // An entry taller than the page is cut at the bottom margin.
    p.setClipRect(QRectF(0, 0, g_.pageWidth, g_.bottom()));
    for (const CalLogPrintEntry& e : pages_[page].entries)
        paintEntry(p, e);
    p.restore();
}

void CalLogPrintout::paintHeader(QPainter& p, int page) const {
    const double width = g_.right() - g_.left();
    p.setFont(title_);
    p.drawText(QRectF(g_.left(), g_.titleTop(), width, g_.titleHeight),
               Qt::AlignHCenter | Qt::AlignTop, CalLogPrintTitle(model_.filter()));
    p.setFont(body_);
    const QRectF dateLine(g_.left(), g_.dateLineTop(), width, g_.lineHeight);
    p.drawText(dateLine, Qt::AlignLeft | Qt::AlignTop, printed_);
    p.drawText(dateLine, Qt::AlignRight | Qt::AlignTop, CalLogPageText(page + 1));

    p.setFont(bold_);
    const std::array<QStringList, 4> headings = CalLogPrintHeadings();
    const double x[4] = {g_.timeX(), g_.valueX(), g_.calibratorX(), g_.remarkX()};
    for (size_t c = 0; c < headings.size(); ++c) {
        // drawText at a point takes the baseline, so the ascent is added to get from the top of a
        // line to it; the rectangles above align by their top instead.
        for (qsizetype i = 0; i < headings[c].size(); ++i)
            p.drawText(QPointF(x[c], g_.headingsTop() + i * g_.lineHeight + ascent_),
                       headings[c][i]);
    }
    p.setPen(QPen(Qt::black, std::max(1.0, g_.lineHeight / 12)));
    p.drawLine(QPointF(g_.left(), g_.headingsRule()), QPointF(g_.right(), g_.headingsRule()));
    p.setPen(Qt::black);
}

void CalLogPrintout::paintEntry(QPainter& p, const CalLogPrintEntry& e) const {
    const CalLogRow& r = model_.rows()[e.row];
    const double lh = g_.lineHeight;
    double y = e.top;
    // Takes y by reference: once the kind line has moved y down, the same line numbers land one
    // line lower.
    auto line = [&](double x, int i, const QString& s) {
        p.drawText(QPointF(x, y + i * lh + ascent_), s);
    };
    if (kindLines_) {
        p.setFont(bold_);
        line(g_.timeX(), 0, CalLogKindText(r.check));
        y += lh;
    }
    p.setFont(body_);
    line(g_.timeX(), 0, r.time);
    line(g_.timeX(), 1, r.date);
    line(g_.timeX(), 2, r.when);
    p.setFont(bold_);
    line(g_.valueX(), 0, r.value);
    p.setFont(body_);
    line(g_.valueX(), 1, r.delta);
    const QStringList& cal = calibrator_[e.row];
    for (qsizetype i = 0; i < cal.size(); ++i)
        line(g_.calibratorX(), static_cast<int>(i), cal[i]);
    const QStringList& rem = remark_[e.row];
    for (qsizetype i = 0; i < rem.size(); ++i)
        line(g_.remarkX(), static_cast<int>(i), rem[i]);
    // Counted from e.top, not y, because e.lines already includes the kind line. With e.top 100, 4
    // lines and a line height of 20 the rule is at 183, in the middle of the gap that ends at 186,
    // where the next entry begins.
    const double rule = e.top + e.lines * lh + 0.15 * lh;
    p.setPen(QPen(Qt::black, std::max(1.0, lh / 40)));
    p.drawLine(QPointF(g_.left(), rule), QPointF(g_.right(), rule));
    p.setPen(Qt::black);
}

int PrintCalLog(const ShowCalTableModel& model, QPrinter& printer) {
    printer.setDocName(GetText(textid::callog::kCaption));
    printer.setFullPage(true);  // the margins are the layout's own
    QPainter p;
    if (!p.begin(&printer)) return -1;
    // With full page set, the painter's origin is the corner of the paper, so the paper's size is
    // the one that fits the layout's margins.
    const QRectF page = printer.paperRect(QPrinter::DevicePixel);
    const CalLogPrintout printout(model, printer, page.width(), page.height(),
                                  QDateTime::currentDateTime());
    for (int i = 0; i < printout.pageCount(); ++i) {
        // begin() has already opened the first page; calling newPage() for it too would put a
        // blank sheet in front.
        if (i > 0 && !printer.newPage()) {
            p.end();
            return -1;
        }
        printout.paintPage(p, i);
    }
    // A failure to finish the job also counts as -1, even though the pages were painted.
    return p.end() ? printout.pageCount() : -1;
}

}  // namespace sonvera
