/*
 * Paints the printout down the page with one painter object, whose cursor y_ marks where the next
 * item goes. Items are measured first, and one that would cross its lower limit starts a new page,
 * which paints the header and sets y_ afresh. PrintReport runs the parts in turn, each from a page
 * of its own, while the page number runs on in the TAuswertung they share. A refused page clears
 * ok_, which ends the loops and skips later parts. WriteReportPdf sends the same painting into
 * memory and saves the bytes if pages came out.
 */
#include "report/ReportPrint.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

#include "data/Daten.h"
#include "display/DrawPrimitives.h"
#include "display/LeqGrafik.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace tx = textid::report;

namespace {

using tx::kFile;
using tx::kPage;
using tx::kTitle;

// Fractions of the page (width W, height H) the layout is built from.
constexpr double kHeadingSpace = 0.003;  // of H, before a heading
constexpr double kReportBottom = 0.95;   // of H: report lines end above
constexpr double kLabelColumn = 0.0;     // of W
// Values run from 0.38 W to 0.90 W. Labels keep 0.37 W, because a gutter of 0.01 W separates the
// two columns.
constexpr double kValueColumn = 0.38;    // of W
constexpr double kValueWidth = 0.52;     // of W
constexpr double kTableBreak = 0.75;     // of H: a block row reaching below starts a page
constexpr double kRowHeight = 0.02;      // of H: a row of the single values
constexpr double kValuesBottom = 0.90;   // of H: single values end above
constexpr double kSignatureGap = 0.06;   // of H

// The program's typeface in printer points.
QFont printFont(double points, bool bold = false) {
    // Just the family comes from the display font. The size is set in points, which metrics and
    // painter convert with the device's resolution, so 10 points are equally tall at 300 and at
    // 600 dpi.
    QFont f(DisplayFont(points).family());
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Keeps references, so painter, device, options and evaluation must outlive it, and the painter
// must be active on the device before a part is painted. Check ok() between the parts.
class ReportPainter {
  public:
    // The page size is read once here, so the device's layout must not change afterwards. The
    // subtitle is also fetched once, since the header repeats it on each page.
    ReportPainter(QPainter& p, QPagedPaintDevice& device, const ReportPrintOptions& o,
                  TAuswertung& a, const TDaten& d)
        : p_(p),
          device_(device),
          o_(o),
          a_(a),
          subtitle_(a.Untertitel(d)),
          W_(device.width()),
          H_(device.height()) {
        regular_ = printFont(10);
        bold_ = printFont(11, true);
        title_ = printFont(25);
        small_ = printFont(7);
        // "+ 2" pixels of a 96 dpi screen, at the device's resolution.
        lineGap_ = 2.0 * device.logicalDpiY() / 96.0;
    }

    bool ok() const { return ok_; }
    int pages() const { return pages_; }

    // Ends the current page (when there is one) and starts the next with
    // the header; `y_` is then where the content begins.
    void newPage() {
        // After a failure this does nothing, so a caller that still asks for a page changes
        // neither the count nor the cursor.
        if (!ok_) return;
        // The device already stands on an empty page when painting begins. The first call
        // therefore asks for none, as that would put a blank sheet in front.
        if (pages_ > 0 && !device_.newPage()) {
            ok_ = false;
            return;
        }
        ++pages_;
        paintHeader();
    }

    // The two flags tell which parts will follow the report; they are used for the page-count line
    // alone.
    void report(const PrintedReport& r, bool singleValues, bool graph) {
        newPage();
        for (const ReportLine& l : r.lines) {
            if (!ok_) return;
            switch (l.kind) {
                case ReportLine::Kind::Heading:
                    // The space is added before the break test. If the heading moves to a new
                    // page, newPage sets y_ again and the space is dropped. With H = 1000, a
                    // heading 20 high at y_ = 920 needs 40, reaches 960, passes 950 and so moves.
                    y_ += kHeadingSpace * H_;
                    // A heading does not stay alone at the foot of a page.
                    breakBefore(2 * height(bold_, l.value, W_));
                    text(bold_, 0, W_, l.value);
                    break;
                case ReportLine::Kind::Field: {
                    // Label and value may wrap to different numbers of lines. The taller one
                    // decides both the page break and the advance, so the next line clears both.
                    const double h = std::max(height(regular_, l.label, valueX() - gutter()),
                                              height(bold_, l.value, kValueWidth * W_));
                    breakBefore(h);
                    // draw() leaves y_ alone, which lets label and value start at the same height;
                    // y_ moves once, after both.
                    draw(regular_, kLabelColumn * W_, valueX() - gutter(), l.label);
                    draw(bold_, valueX(), kValueWidth * W_, l.value);
                    y_ += h + lineGap_;
                    break;
                }
                case ReportLine::Kind::Plain:
                    breakBefore(height(regular_, l.value, W_));
                    text(regular_, 0, W_, l.value);
                    break;
                case ReportLine::Kind::ValueOnly:
                    breakBefore(height(bold_, l.value, kValueWidth * W_));
                    text(bold_, valueX(), kValueWidth * W_, l.value);
                    break;
                case ReportLine::Kind::SmallGap:
                    // Gaps move the cursor without a break test; the next line of text makes that
                    // test for itself.
                    y_ += 0.5 * lineHeight(regular_);
                    break;
                case ReportLine::Kind::NewPage:
                    newPage();
                    break;
                case ReportLine::Kind::BlockTable:
                    blockTable(r.blocks);
                    break;
                case ReportLine::Kind::SignatureGap:
                    y_ += kSignatureGap * H_;
                    break;
                case ReportLine::Kind::PageCount: {
                    const QString line = a_.PageCountLine(pages_, singleValues, graph);
                    breakBefore(height(regular_, line, W_));
                    text(regular_, 0, W_, line);
                    break;
                }
            }
        }
    }

    // Lists the values as rows of fixed height under a title band that is repeated on each page,
    // then closes with the end mark and the signature field. d is read both for the rows and for
    // the column labels.
    void singleValues(TDaten& d) {
        const std::vector<SingleValueRow> rows = a_.Einzelwerte(d, o_.markMax);
        // Columns: the time, the chosen levels, the clipping.
        struct Column {
            QString title;
            QString SingleValueRow::*field;
        };
        // One list drives both titles and cells: each entry pairs a title with the row member
        // printed below it. A level left out leaves no hole, because the cell width comes from the
        // number of entries.
        std::vector<Column> cols{{GetText(tx::kTimeEnd, o_.lang), &SingleValueRow::time}};
        if (o_.valueLeqK) cols.push_back({d.GetLEQKurzLabel(o_.lang), &SingleValueRow::leqK});
        if (o_.valueLeq) cols.push_back({d.GetLEQLabel(o_.lang), &SingleValueRow::leq});
        if (o_.valuePeak) cols.push_back({d.GetPeakLabel(o_.lang), &SingleValueRow::peak});
        cols.push_back({GetText(tx::kClipping, o_.lang), &SingleValueRow::clipping});
        const double left = 0.13 * W_, right = 0.87 * W_;
        // With all three levels there are five columns of 0.74 W / 5 = 0.148 W; with one level
        // there are three of about 0.247 W.
        const double step = (right - left) / static_cast<double>(cols.size());
        // Each column is a cell of equal width; the time left-aligned, the
        // numbers right-aligned in theirs.
        const auto cell = [&](size_t i) { return QRectF(left + i * step, 0, step, 0); };
        const double rowH = kRowHeight * H_;
        // Counts the value rows still to be painted, without the date rows. The current row is
        // still included when its page limit is worked out.
        int valuesLeft = 0;
        for (const SingleValueRow& r : rows)
            valuesLeft += r.dateRow ? 0 : 1;

        double runTop = -1;  // top of the current run of framed rows
        // Frames the rows from runTop down to y_, so it must run while y_ is still the lower edge
        // of the last marked row. Without an open run it does nothing, which allows calls at any
        // row.
        const auto closeRun = [&] {
            if (runTop < 0) return;
            p_.setPen(QPen(Qt::black, penWidth() * 1.5));
            p_.setBrush(Qt::NoBrush);
            p_.drawRect(QRectF(left - 0.01 * W_, runTop, right - left + 0.02 * W_, y_ - runTop));
            runTop = -1;
        };
        const auto pageStart = [&] {
            // The frame belongs to the page being left, and newPage moves y_, so the run is closed
            // first. A marked row after the break opens a new run there.
            closeRun();
            newPage();
            y_ += 0.01 * H_;
            const QRectF band(left - 0.01 * W_, y_, right - left + 0.02 * W_, rowH);
            p_.fillRect(band, QColor(225, 225, 225));
            p_.setPen(QPen(Qt::black, penWidth()));
            p_.drawRect(band);
            QStringList titles;
            for (const Column& c : cols)
                titles << c.title;
            // The width tested is the cell less 0.005 W on either side, the same inset the titles
            // are drawn with below.
            p_.setFont(fitting(titles, step - 0.01 * W_));
            for (size_t i = 0; i < cols.size(); ++i) {
                const QRectF c = cell(i).adjusted(0.005 * W_, 0, -0.005 * W_, 0);
                p_.drawText(QRectF(c.left(), y_, c.width(), rowH),
                            Qt::AlignVCenter | (i == 0 ? Qt::AlignLeft : Qt::AlignRight),
                            cols[i].title);
            }
            // The header leaves y_ at 0.122 H; the 0.01 H gap and the band bring the first row to
            // 0.152 H. Up to the limit of 0.90 H that gives room for 37 rows of 0.02 H.
            y_ += rowH;
            p_.setFont(small_);
            // The note ends 1.2 small lines above the page's bottom, clear of the file name, which
            // takes the last line.
            p_.drawText(QRectF(0, H_ - 2.2 * lineHeight(small_), W_, lineHeight(small_)),
                        Qt::AlignLeft | Qt::AlignTop, GetText(tx::kMaxValuesNote, o_.lang));
        };
        pageStart();
        int shaded = 0;
        for (size_t k = 0; k < rows.size() && ok_; ++k) {
            const SingleValueRow& r = rows[k];
            // A value row may end at 0.90 H, a date row at 0.88 H, which leaves one row's space
            // below the date. From ten values left down to two the limit is 0.80 H. The very last
            // value has the full limit again, so that it stays with the one before it instead of
            // moving on alone.
            double limit = kValuesBottom * H_;
            if (r.dateRow) limit -= rowH;
            // The last values do not leave the end of the list alone on a page.
            if (!r.dateRow && valuesLeft <= 10 && valuesLeft > 1) limit -= 5 * rowH;
            if (y_ + rowH > limit) {
                // After the break the row is painted without a second test, so the loop advances
                // even if a page were too short for it.
                pageStart();
                shaded = 0;
            }
            const QRectF line(left - 0.01 * W_, y_, right - left + 0.02 * W_, rowH);
            // Every second row is shaded, counting date rows too and starting plain on each page.
            // The fill comes before closeRun below, or it would cover the lower edge of the frame
            // that ends here.
            if (shaded++ % 2 == 1) p_.fillRect(line, QColor(238, 238, 238));
            p_.setPen(Qt::black);
            if (r.dateRow) {
                closeRun();
                p_.setFont(bold_);
                p_.drawText(QRectF(left, y_, right - left, rowH), Qt::AlignLeft | Qt::AlignVCenter,
                            r.date);
            } else {
                // Neighbouring marked rows share one frame: rows at 0.30 H and 0.32 H, followed by
                // an unmarked one, are framed from 0.30 H to 0.34 H.
                if (r.marked && runTop < 0) runTop = y_;
                if (!r.marked) closeRun();
                p_.setFont(regular_);
                for (size_t i = 0; i < cols.size(); ++i) {
                    const QRectF c = cell(i).adjusted(0.005 * W_, 0, -0.005 * W_, 0);
                    p_.drawText(QRectF(c.left(), y_, c.width(), rowH),
                                Qt::AlignVCenter | (i == 0 ? Qt::AlignLeft : Qt::AlignRight),
                                r.*(cols[i].field));
                }
                --valuesLeft;
            }
            y_ += rowH;
        }
        // A run that reaches the end of the list has no following row to close it.
        closeRun();
        if (!ok_) return;
        p_.setFont(bold_);
        p_.drawText(QRectF(0, y_ + 0.5 * rowH, W_, rowH), Qt::AlignCenter,
                    GetText(tx::kEndOfList, o_.lang));
        p_.setFont(regular_);
        // The caption at 0.87 H and the line at 0.95 H have fixed places whatever the list's
        // length, with the space between them left for writing.
        p_.drawText(QRectF(0.6 * W_, 0.87 * H_, 0.4 * W_, lineHeight(regular_)), Qt::AlignLeft,
                    GetText(tx::kPlaceDateSignature, o_.lang));
        p_.setPen(QPen(Qt::black, penWidth()));
        p_.drawLine(QPointF(0.6 * W_, 0.95 * H_), QPointF(W_, 0.95 * H_));
        const QString signatory = d.GetUnterzeichner();
        // A signatory of fewer than two characters after flattening to one line counts as not
        // given, and the space under the line stays empty.
        if (OneLineText(signatory).size() >= 2) {
            p_.setFont(small_);
            p_.drawText(QRectF(0.6 * W_, 0.95 * H_ + lineGap_, 0.4 * W_, lineHeight(small_)),
                        Qt::AlignLeft | Qt::AlignTop, OneLineText(signatory));
        }
    }

    // The graph across the page: drawn on its side, so that the time axis
    // runs along the page's length.
    void graph(TDaten& d) {
        newPage();
        if (!ok_) return;
        // The image 80 % of the page height long and 80 % of its width high,
        // at no more than about 280 pixels per inch: enough for thin curves,
        // and a page does not need a gigabyte of pixels.
        const double longSide = 0.8 * H_, shortSide = 0.8 * W_;
        // At least 1, because the next line divides by it.
        const double dpi = std::max(1, device_.logicalDpiY());
        // At 600 dpi the scale is 280 / 600, about 0.47, so an A4 page from WriteReportPdf needs
        // an image of roughly 2400 by 1600 pixels. Up to 280 dpi it is 1 and image and device
        // pixels match.
        const double scale = std::min(1.0, 280.0 / dpi);
        QImage img(std::max(1, static_cast<int>(longSide * scale)),
                   std::max(1, static_cast<int>(shortSide * scale)), QImage::Format_RGB32);
        // A new QImage has undefined pixels, so the background must be filled before drawing.
        img.fill(Qt::white);
        // The factor follows the image's resolution, not the device's: at 600 dpi it is 280 / 96,
        // about 2.9. Passing the device's own value would make the graph's details too large for
        // the reduced image.
        TLeqGrafik g(dpi * scale / 96.0);
        g.setWidth(2);
        g.SetPaper(true);
        g.SetDashedCurves(!o_.colour);
        if (o_.colour) {
            g.setLEQcolor(o_.leqColour);
            g.setLEQKurzColor(o_.leqKColour);
            g.setPeakColor(o_.peakColour);
            g.SetLabelColor(o_.labelColour);
        } else {
            g.setLEQcolor(Rgb(0, 0, 0));
            g.setLEQKurzColor(Rgb(0, 0, 0));
            g.setPeakColor(Rgb(0, 0, 0));
            g.SetLabelColor(Rgb(34, 34, 34));
        }
        g.drawGraph(img, d, true, o_.graphLeq, false, o_.graphLeqK, o_.graphPeak, kLayoutSunny,
                    o_.colour, o_.lang);
        p_.save();
        // The image is enlarged again on devices above 280 dpi, and smoothing keeps the curves
        // from showing steps.
        p_.setRenderHint(QPainter::SmoothPixmapTransform);
        // Rotated by 270 degrees: the image's top (the time labels) lies along
        // the page's left edge and its start of time at the bottom; the page
        // turned a quarter clockwise shows the graph upright.
        p_.translate(0.1 * W_, 0.12 * H_ + longSide);
        p_.rotate(270);
        p_.drawImage(QRectF(0, 0, longSide, shortSide), img);
        p_.restore();
    }

  private:
    // The first of bold, regular and small in which every title fits `width`.
    QFont fitting(const QStringList& titles, double width) const {
        // Tries 11 points bold, then 10, then 7. One font serves all titles so that they look
        // alike, and the smallest is returned even if a title is still too wide.
        for (const QFont* f : {&bold_, &regular_, &small_}) {
            const QFontMetricsF fm(*f, &device_);
            if (std::all_of(titles.begin(), titles.end(),
                            [&](const QString& t) { return fm.horizontalAdvance(t) <= width; }))
                return *f;
        }
        return small_;
    }
    double valueX() const { return kValueColumn * W_; }
    double gutter() const { return 0.01 * W_; }
    // Two pixels at 300 dpi, hence four at 600; at 96 dpi the result of 0.64 is raised to one.
    double penWidth() const { return std::max(1.0, 2.0 * device_.logicalDpiY() / 300.0); }
    double lineHeight(const QFont& f) const { return QFontMetricsF(f, &device_).height(); }
    double height(const QFont& f, const QString& s, double width) const {
        // Metrics are taken for the device, as screen metrics would give heights in other pixels.
        // The rectangle is practically endless, so only the width makes text wrap, and an empty
        // string still counts as one line.
        const QFontMetricsF fm(f, &device_);
        QString t = s;
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return std::max(fm.height(),
                        fm.boundingRect(QRectF(0, 0, width, 1e9), Qt::TextWordWrap, t).height());
    }
    // Starts a new page when `h` more would end below the report's bottom.
    void breakBefore(double h) {
        // An item ending exactly at the limit stays. The test is made once per item and text is
        // not split, so a wrapped paragraph moves as a whole.
        if (y_ + h > kReportBottom * H_) newPage();
    }
    void draw(const QFont& f, double x, double width, const QString& s) {
        QString t = s;
        // The same line-end replacement as in height(), so that the text drawn is the text
        // measured. Change both together.
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        p_.setFont(f);
        p_.setPen(Qt::black);
        p_.drawText(QRectF(x, y_, width, H_ - y_), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                    t);
    }
    void text(const QFont& f, double x, double width, const QString& s) {
        draw(f, x, width, s);
        // The advance must use the font and width just drawn with, or the next line would overlap
        // or leave a hole.
        y_ += height(f, s, width) + lineGap_;
    }

    void paintHeader() {
        p_.setPen(QPen(Qt::black, penWidth()));
        p_.setBrush(Qt::NoBrush);
        const QRectF box(0.1 * W_, 0.02 * H_, 0.8 * W_, 0.062 * H_);
        p_.drawRect(box);
        p_.setFont(title_);
        p_.drawText(box, Qt::AlignCenter, GetText(kTitle, o_.lang));
        const double lh = lineHeight(bold_);
        // Subtitle and page number share this one-line rectangle, centred and right-aligned. Its
        // bottom lies at 0.112 H whatever the font's height, so the content starts at the same
        // place on each page.
        const QRectF sub(0, box.bottom() + 0.03 * H_ - lh, W_, lh);
        p_.setFont(bold_);
        p_.drawText(sub, Qt::AlignHCenter | Qt::AlignTop, subtitle_);
        p_.setFont(regular_);
        p_.drawText(sub, Qt::AlignRight | Qt::AlignTop,
                    GetText(kPage, o_.lang) + QString::number(a_.GetSeitenZahl()));
        // The counter lives in the evaluation and rises with each header painted, so the numbering
        // continues through the report, the values and the graph.
        a_.SetSeitenZahl(a_.GetSeitenZahl() + 1);
        if (!o_.fileName.isEmpty()) {
            p_.setFont(small_);
            p_.drawText(QRectF(0, H_ - lineHeight(small_), W_, lineHeight(small_)),
                        Qt::AlignLeft | Qt::AlignTop, GetText(kFile, o_.lang) + o_.fileName);
        }
        y_ = sub.bottom() + 0.01 * H_;
    }

    // Paints each block as two lines in four columns of a quarter page width. The table is broken
    // between blocks, and each page's share gets its own titles and frame.
    void blockTable(const BlockTableContent& t) {
        const double lh = lineHeight(regular_) + lineGap_;
        const double rowH = 2 * lh + lineGap_;
        const double pad = 0.005 * W_;
        const auto columns = [&](const QStringList& texts, double y, const QFont& f) {
            p_.setFont(f);
            // Entries beyond the fourth are ignored, and a shorter list leaves its last columns
            // blank.
            for (qsizetype i = 0; i < texts.size() && i < 4; ++i)
                p_.drawText(QRectF(i * 0.25 * W_ + pad, y, 0.25 * W_ - 2 * pad, lh),
                            Qt::AlignLeft | Qt::AlignVCenter, texts[i]);
        };
        double top = 0;
        const auto header = [&](bool continued) {
            // Remembers where this page's share of the table starts, for frame() to draw from.
            top = y_;
            QStringList h1 = t.header1;
            if (continued) {
                // value() yields an empty string for a missing entry, so the assignment touches
                // existing titles alone. A title left empty stays empty on the following pages.
                if (!h1.value(2).isEmpty()) h1[2] = t.continuedLeqTitle;
                if (!h1.value(3).isEmpty()) h1[3] = t.continuedPeakTitle;
            }
            p_.setPen(Qt::black);
            const QFont titleFont = fitting(h1 + t.header2, 0.25 * W_ - 2 * pad);
            columns(h1, y_, titleFont);
            columns(t.header2, y_ + lh, titleFont);
            y_ += rowH;
            p_.setPen(QPen(Qt::black, penWidth()));
            p_.drawLine(QPointF(0, y_), QPointF(W_, y_));
        };
        const auto frame = [&] {
            p_.setPen(QPen(Qt::black, penWidth()));
            p_.setBrush(Qt::NoBrush);
            p_.drawRect(QRectF(0, top, W_, y_ - top));
        };
        breakBefore(2 * rowH);
        header(false);
        for (const BlockTableContent::Row& r : t.rows) {
            if (!ok_) return;
            if (y_ + rowH > kTableBreak * H_) {
                // The frame must be drawn before the page changes, since it needs this page's top
                // and y_. header(true) then sets the new top.
                frame();
                newPage();
                header(true);
            }
            p_.setPen(Qt::black);
            columns({r.date, r.duration, r.leq, r.peak}, y_, bold_);
            columns({r.start, r.end, r.clipping, r.remark}, y_ + lh, regular_);
            y_ += rowH;
            p_.setPen(QPen(Qt::black, penWidth() / 2));
            p_.drawLine(QPointF(0, y_), QPointF(W_, y_));
        }
        frame();
        y_ += lineGap_ * 4;
        if (!t.footnote.isEmpty()) {
            breakBefore(height(regular_, t.footnote, W_));
            text(regular_, 0, W_, t.footnote);
        }
    }

    QPainter& p_;
    QPagedPaintDevice& device_;
    const ReportPrintOptions& o_;
    TAuswertung& a_;
    const QString subtitle_;  // names the rule the measurement followed
    // Kept as double so that fractions of the page are not rounded to whole pixels.
    double W_, H_;
    double y_ = 0;
    // Set in the constructor: 2 * 600 / 96 = 12.5 device pixels at 600 dpi.
    double lineGap_ = 2;
    QFont regular_, bold_, title_, small_;
    int pages_ = 0;
    bool ok_ = true;
};

}  // namespace

// Runs the evaluation to see whether the choices yield any line, so a switched-on report can still
// answer false.
bool ReportPrintOptions::printsReport(const TDaten& d) const {
    return report && !TAuswertung(lang).Protokoll(d, choices).lines.empty();
}

ReportPrintOptions DefaultPrintOptions(const TDaten& d, int lang) {
    ReportPrintOptions o;
    o.lang = lang;
    o.choices = DefaultReportChoices(d);
    d.GetFlags(o.graphLeq, o.graphLeqK, o.graphPeak);
    d.GetFlags(o.valueLeq, o.valueLeqK, o.valuePeak);
    // If the measurement has none of the three switched on, all are switched on, because
    // printsGraph() and printsSingleValues() refuse a part without a quantity.
    if (!o.graphLeq && !o.graphLeqK && !o.graphPeak) o.graphLeq = o.graphLeqK = o.graphPeak = true;
    if (!o.valueLeq && !o.valueLeqK && !o.valuePeak) o.valueLeq = o.valueLeqK = o.valuePeak = true;
    return o;
}

int PrintReport(TDaten& d, const ReportPrintOptions& o, QPagedPaintDevice& device) {
    if (!d.Loaded()) return 0;
    TAuswertung a(o.lang);
    const PrintedReport report = o.report ? a.Protokoll(d, o.choices) : PrintedReport{};
    const bool printReport = !report.lines.empty();
    const bool printValues = o.printsSingleValues() && d.GetWerteAnzahl() > 0;
    const bool printGraph = o.printsGraph() && d.GetWerteAnzahl() > 0;
    // Decided before the painter is started, so that with nothing to print the device is left
    // untouched.
    if (!printReport && !printValues && !printGraph) return 0;

    QPainter p;
    if (!p.begin(&device)) return -1;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Must precede the first header, which prints the counter and raises it.
    a.ResetSeitenZahl();
    ReportPainter r(p, device, o, a, d);
    // Passes what will really be printed rather than the options, so the page-count line does not
    // announce a part that has no values.
    if (printReport) r.report(report, printValues, printGraph);
    if (printValues && r.ok()) r.singleValues(d);
    if (printGraph && r.ok()) r.graph(d);
    // end() comes before the result is formed, because finishing the output can fail too; that
    // also gives -1, even though pages were painted.
    const bool ended = p.end();
    return r.ok() && ended ? r.pages() : -1;
}

SaveResult WriteReportPdf(TDaten& d, const ReportPrintOptions& o, const QString& path,
                          ExistingFile existing, int* pages) {
    // The PDF is built in memory, so a failed painting returns before the target file is touched.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    int n = 0;
    {
        QPdfWriter pdf(&buffer);
        // Set before painting begins, as the line gaps, pen widths and the graph's scale are
        // derived from it.
        pdf.setResolution(600);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(15, 12, 12, 12), QPageLayout::Millimeter));
        pdf.setTitle(GetText(textid::report::kPrintJobTitle, o.lang) + QLatin1Char(' ') +
                     d.GetVeranstaltung());
        pdf.setCreator(GetText(tx::kSoftwareName, o.lang));
        n = PrintReport(d, o, pdf);
    }  // the writer finishes the file here
    // Also written on failure: 0 when there was nothing to print, -1 when painting failed.
    if (pages) *pages = n;
    if (n == 0) return SaveResult::failure(QStringLiteral("nothing to print"));
    if (n < 0) return SaveResult::failure(QStringLiteral("the PDF could not be drawn"));
    return SaveFileSafely(path, buffer.data(), existing);
}

}  // namespace sonvera
