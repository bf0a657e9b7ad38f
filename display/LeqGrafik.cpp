/*
 * Draws the level history of a measurement into an image and remembers how pixels and times
 * correspond. DrawDirect chooses the values, copies them into shown_, paints the layers from the
 * zones up to the legends and finally publishes the geometry under csPos. The getters take the
 * same mutex, so they describe the last completed drawing. The scroll position and the block view
 * switch are atomics and can be changed while a drawing runs. The buffers shown_ and column_ have
 * no lock, so two drawings on one object must not overlap.
 */
#include "display/LeqGrafik.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "data/Daten.h"
#include "display/DrawPrimitives.h"

namespace sonvera {

namespace {

constexpr Argb kZoneLimit = Rgb(239, 177, 24);  // between the Leq and the peak limit
constexpr Argb kZonePeak = Rgb(230, 0, 0);      // above the peak limit
// Filled zones are translucent so that the grid and the curves stay legible
// on them in both layouts.
constexpr int kZoneAlpha = 90;
constexpr int kRightMargin = 4;   // px between the plot and the frame's right edge
constexpr int kBottomMargin = 4;  // px between the plot and the frame's bottom edge

// Replaces whatever alpha a colour carries, so a translucent curve or label colour is still drawn
// solid.
QColor opaque(Argb c) {
    return ToQColor(WithAlpha(c, 255));
}

constexpr Argb kPaper = Rgb(255, 255, 255);

}  // namespace

// With paper_ set the surround and the plot field are both white whatever the layout, and
// DrawDirect leaves out the field frame. Curve and label colours are adjusted against these two
// colours, so they follow the switch.
Argb TLeqGrafik::background(int layout) const {
    return paper_ ? kPaper : LayoutColor(layout, ColorRole::WindowBackground);
}

Argb TLeqGrafik::field(int layout) const {
    return paper_ ? kPaper : LayoutColor(layout, ColorRole::ControlBackground);
}

// Geometry and scale of one drawing.
struct TLeqGrafik::Plot {
    QRect rect;  // the plot inside the target
    VerticalScale scale;
    int leqLimit = 0, peakLimit = 0;
    int interval = 60;  // storage interval, s
    ViewWindow view;
    double shift = 0;     // the first value's offset from the left edge, in values
    TDateTime start = 0;  // time at the left edge
    int layout = kLayoutDark;
    bool reduced = false;  // more values than pixels: one min/max column per pixel
};

TLeqGrafik::TLeqGrafik(double dpiSf) {
    InitFontSettings(dpiSf);
}

// Sets the font and the two margins that depend on it together: deltaL has to hold the widest
// level label and deltaT one line of time labels. A factor of zero or less counts as 1. At 1.5 the
// rounded scale is 2, so deltaL is the label's width plus 10 px.
void TLeqGrafik::InitFontSettings(double dpiSf) {
    const double s = dpiSf > 0 ? dpiSf : 1.0;
    foSi = std::max(1, static_cast<int>(std::lround(7 * s)));
    font_ = DisplayFont(7 * s);
    const QFontMetrics fm(font_);
    const int scale = static_cast<int>(std::lround(s));
    deltaL = fm.horizontalAdvance(QStringLiteral("140 dB")) + 4 * scale + scale;
    deltaT = fm.height() + scale;
}

Argb TLeqGrafik::GetColorById(int id) const {
    switch (static_cast<GraphColorId>(id)) {
        case GraphColorId::Peak:
            return cPeak;
        case GraphColorId::LeqK:
            return cLEQK;
        case GraphColorId::Leq:
            return cLEQ;
        case GraphColorId::LeqP:
            return cLEQP;
        default:
            return cLabel;
    }
}

// An id that matches none of the four curves sets the label colour, and GetColorById answers such
// an id with the same colour.
void TLeqGrafik::SetColorById(int id, Argb c) {
    switch (static_cast<GraphColorId>(id)) {
        case GraphColorId::Peak:
            cPeak = c;
            break;
        case GraphColorId::LeqK:
            cLEQK = c;
            break;
        case GraphColorId::Leq:
            cLEQ = c;
            break;
        case GraphColorId::LeqP:
            cLEQP = c;
            break;
        default:
            cLabel = c;
    }
}

void TLeqGrafik::setWidth(int w) {
    // Only 1, 2 and 4 px are accepted; a request for 3 gives 2.
    TraceWidth = (w == 1 || w == 2 || w == 4) ? w : 2;
}

void TLeqGrafik::AntStart() {
    antPos.store(kAntAutoScroll);
    useLeqBlock.store(false);
}
void TLeqGrafik::AntEnd() {
    antPos.store(kAntEnd);
    useLeqBlock.store(false);
}
bool TLeqGrafik::SetAntPos(int newPos) {
    useLeqBlock.store(false);
    // The exchange hands back the old position in the same atomic step, so the result tells
    // whether this call changed it. Leaving the block view alone does not count as a change.
    return antPos.exchange(newPos) != newPos;
}
void TLeqGrafik::AntPlus(int points) {
    int cur = antPos.load();
    // A failed exchange reloads cur, so the sum is formed again from the newest position and no
    // concurrent step is lost. Negative positions count as 0 before the addition, and the result
    // stops at 0: 5 with -8 gives 0.
    while (!antPos.compare_exchange_weak(cur, std::max(0, std::max(0, cur) + points))) {
    }
}
void TLeqGrafik::AntMinus(int points) {
    AntPlus(-points);
}

TDateTime TLeqGrafik::GetTime(int xpos) const {
    MutexLock l(csPos);
    return mapping_.GetTime(xpos);
}
int TLeqGrafik::GetXPos(TDateTime zeit) const {
    MutexLock l(csPos);
    return mapping_.GetXPos(zeit);
}
TGraphStatus TLeqGrafik::GetGraphStatus() const {
    MutexLock l(csPos);
    return myGraphStatus;
}
// Returns a copy, so that several conversions can be made against one drawing; separate GetTime
// and GetXPos calls may have a redraw between them.
GraphMapping TLeqGrafik::GetMapping() const {
    MutexLock l(csPos);
    return mapping_;
}
double TLeqGrafik::GetLastXPos() const {
    MutexLock l(csPos);
    return lastXPos;
}
int TLeqGrafik::GetTraceLeftStart() const {
    MutexLock l(csPos);
    return mapping_.xOffsetPoints;
}
int TLeqGrafik::GetLastStartId() const {
    MutexLock l(csPos);
    return lastStartId;
}
double TLeqGrafik::GetShowFactor() const {
    MutexLock l(csPos);
    return mapping_.faktorIntern;
}
bool TLeqGrafik::GetBlockIntern() const {
    MutexLock l(csPos);
    return blockIntern;
}
QRect TLeqGrafik::GetPlotRect() const {
    MutexLock l(csPos);
    return plotRect_;
}

bool TLeqGrafik::drawGraph(QImage& buffer, TDaten& DataL, bool drawAll, bool showLeq, bool showLeqP,
                           bool showLeqK, bool showPeak, int layout, bool drawMark, int langId) {
    return DrawDirect(&buffer, &DataL, drawAll, showLeq, showLeqP, showLeqK, showPeak, false,
                      layout, drawMark, buffer.rect(), langId);
}

bool TLeqGrafik::DrawDirect(QImage* buffer, TDaten* DataL, bool drawAll, bool showLeq,
                            bool showLeqP, bool showLeqK, bool showPeak, bool /*highSpeed*/,
                            int layout, bool drawMark, const QRect& TargetRect, int langId) {
    // The early returns come before any painting, so a refused call leaves the image, the mapping
    // and the status as they were.
    if (!buffer || !DataL || buffer->isNull()) return false;
    const QRect target = TargetRect.intersected(buffer->rect());
    // Leaves a plot of at least 3 px each way: a target deltaL + 7 wide loses deltaL and the right
    // margin of 4.
    if (target.width() <= deltaL + kRightMargin + 2 ||
        target.height() <= deltaT + kBottomMargin + 2)
        return false;
    TDaten& d = *DataL;
    ++eli;

    QPainter p(buffer);
    p.fillRect(target, ToQColor(background(layout)));
    if (!paper_)
        DrawFieldFrame(p, Box{target.left(), target.top(), target.right() + 1, target.bottom() + 1},
                       field(layout), kFieldRadius, true, true, layout);
    p.setFont(font_);

    Plot pl;
    pl.layout = layout;
    pl.rect = QRect(QPoint(target.left() + deltaL, target.top() + deltaT),
                    QPoint(target.right() - kRightMargin, target.bottom() - kBottomMargin));
    pl.scale.top = d.GetGraGap();
    const int stored = d.GetGraRange();
    pl.scale.span = NormalizedSpan(stored);
    // Drawing can therefore change the data object: a range that had to be normalized is stored
    // back, and the next drawing finds it valid.
    if (pl.scale.span != stored) d.SetGraRange(pl.scale.span);
    pl.scale.plotTop = pl.rect.top();
    // QRect::bottom() is the last row inside the plot; the scale gets the edge below it.
    pl.scale.plotBottom = pl.rect.bottom() + 1;
    pl.leqLimit = d.GetMaxLEQ();
    pl.peakLimit = d.GetMaxPeak();
    pl.interval = DrawIntervalSeconds(d.GetDrawInterval());

    // Which values: the block view needs the current rating block's start.
    const int n = d.GetWerteAnzahl();
    const int period = d.GetLEQDauer();
    const TDateTime measurementStart = d.GetStartTime();
    ViewInput in;
    in.count = n;
    in.width = pl.rect.width();
    in.antPos = antPos.load();
    in.drawAll = drawAll;
    TDateTime blockStart = 0;
    // drawAll wins over the block view, and without a rating period there is no block to show.
    if (useLeqBlock.load() && !drawAll && period > 0) {
        const int blocks = d.GetNumBlocks();
        if (blocks > 0) {
            TBlockDaten7 b;
            d.GetBlock(blocks - 1, b);
            // The running block begins where the last stored one says the next starts, or at that
            // block's end if no such time is set. Before the first stored block, the start is
            // worked out from the measurement's start and the period.
            blockStart = b.next > 0 ? b.next : b.ende;
        } else {
            blockStart = FirstBlockStart(measurementStart, period);
        }
        in.blockView = true;
        // A period of 1800 s at a 60 s interval gives 30 values; an interval longer than the
        // period still gives one.
        in.blockValues =
            std::max(1, static_cast<int>(std::lround(static_cast<double>(period) / pl.interval)));
        // The running block lies at the end of the data, so only the tail is searched. With 100
        // values and a block of 30 the tail is 32 and starts at index 68, which is added back to
        // turn the position found into an index of the whole series.
        const int tail = std::min(n, in.blockValues + 2);
        d.CopyWerte(n - tail, tail, shown_);
        std::vector<TDateTime> stamps;
        stamps.reserve(shown_.size());
        for (const TSaveIT6& w : shown_)
            stamps.push_back(w.TimeStamp);
        in.blockFirst = n - tail + FirstValueAfter(stamps, blockStart);
    }
    pl.view = ChooseView(in);
    // Overwrites the tail copied for the block search; from here on shown_ holds exactly the
    // values to draw.
    d.CopyWerte(pl.view.first, pl.view.count, shown_);
    // The count follows what was really copied, since drawCurves indexes shown_ up to it.
    pl.view.count = static_cast<int>(shown_.size());
    pl.reduced = drawAll && pl.view.count > pl.rect.width();
    if (pl.view.block) {
        pl.start = blockStart;
        // The first value of a block thus lies one step right of the edge, where its interval
        // ends.
        pl.shift = 1;  // a value's stamp is the end of its interval
    } else if (n < 2 || shown_.empty()) {
        pl.start = measurementStart;
    } else {
        pl.start = shown_.front().TimeStamp;
    }

    // The order is the stacking: translucent zones lowest, then the grids, the curves, the limit
    // line and the legends.
    drawZones(p, pl, drawMark);
    drawDbGrid(p, pl);
    drawTimeGrid(p, pl, measurementStart);
    drawCurves(p, pl, showLeq, showLeqP, showLeqK, showPeak);
    drawLimitLine(p, pl, drawMark);
    drawLegends(p, pl, d, showLeq, showLeqP, showLeqK, showPeak, langId);

    // The lock is taken only to publish the results, so getters never wait for the painting. All
    // fields change together, which keeps the mapping, the plot rectangle and the status
    // consistent with each other.
    MutexLock l(csPos);
    mapping_.startIntern = pl.start;
    mapping_.drawRange = pl.rect.width();
    mapping_.intervalIntern = pl.interval;
    mapping_.xOffsetPoints = pl.rect.left();
    // The inverse of the spacing, values per pixel: 4 px per value gives 0.25. A spacing of zero
    // gives 0 instead of a division by zero.
    mapping_.faktorIntern = pl.view.pxPerValue > 0 ? 1.0 / pl.view.pxPerValue : 0;
    blockIntern = pl.view.block;
    blockSizeIntern = pl.view.block ? period : -1;
    lastStartId = pl.view.first;
    // With the plot at 40, 10 values and 4 px each, the last one lies at 40 + 9 * 4 = 76, in the
    // block view at 80.
    lastXPos = pl.rect.left() + (pl.view.count - 1 + pl.shift) * pl.view.pxPerValue;
    plotRect_ = pl.rect;
    myGraphStatus =
        TGraphStatus{1, n, pl.view.first, pl.view.last(), pl.rect.width(), pl.rect.left()};
    return true;
}

void TLeqGrafik::drawZones(QPainter& p, const Plot& pl, bool drawMark) const {
    const QRectF r = pl.rect;
    const double yPeak = pl.scale.y(pl.peakLimit);
    const double yLeq = pl.scale.y(pl.leqLimit);
    if (drawMark) {
        if (yPeak > r.top())
            p.fillRect(QRectF(r.left(), r.top(), r.width(), std::min(yPeak, r.bottom()) - r.top()),
                       ToQColor(WithAlpha(kZonePeak, kZoneAlpha)));
        // The middle zone starts where the peak zone ends, or at the plot's top if the peak limit
        // is off the scale. With the top at 20, the peak limit at y 50 and the Leq limit at 90,
        // red covers 20 to 50 and yellow 50 to 90.
        const double from = std::max(yPeak, r.top());
        if (yLeq > from)
            p.fillRect(QRectF(r.left(), from, r.width(), std::min(yLeq, r.bottom() + 1.0) - from),
                       ToQColor(WithAlpha(kZoneLimit, kZoneAlpha)));
    }
}

// The limit line lies over the curves, so that a rating level running at
// the limit does not hide it.
void TLeqGrafik::drawLimitLine(QPainter& p, const Plot& pl, bool drawMark) const {
    const QRectF r = pl.rect;
    const double yLeq = std::floor(pl.scale.y(pl.leqLimit)) + 0.5;
    // With drawMark the lower edge of the yellow zone already shows the limit. The half pixel
    // added above puts the one-pixel pen on a pixel centre.
    if (drawMark || yLeq < r.top() || yLeq > r.bottom() + 1.0) return;
    p.setPen(QPen(opaque(kZoneLimit), 1));
    p.drawLine(QPointF(r.left(), yLeq), QPointF(r.right() + 1.0, yLeq));
}

void TLeqGrafik::drawDbGrid(QPainter& p, const Plot& pl) const {
    const Argb label = LegibleOn(cLabel, field(pl.layout));
    QPen grid(opaque(label), 1, Qt::DotLine);
    const QFontMetrics fm(font_);
    for (double level : DbGridLevels(pl.scale.span, pl.scale.top)) {
        const double y = std::floor(pl.scale.y(level)) + 0.5;
        // Set again for each level, because the label below replaces the pen.
        p.setPen(grid);
        p.drawLine(QPointF(pl.rect.left(), y), QPointF(pl.rect.right() + 1.0, y));
        const QRectF text(pl.rect.left() - deltaL, y - fm.height() / 2.0, deltaL - 3, fm.height());
        // The label stands outside the field, on the surround, so it is made legible against that
        // colour and not the grid line's.
        p.setPen(opaque(LegibleOn(cLabel, background(pl.layout))));
        p.drawText(text, Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(std::lround(level)) + QStringLiteral(" dB"));
    }
}

void TLeqGrafik::drawTimeGrid(QPainter& p, const Plot& pl, TDateTime measurementStart) const {
    const double ppv = pl.view.pxPerValue;
    const int step = TimeTickStep(ppv, pl.view.block, pl.interval);
    const int64_t tickSeconds = static_cast<int64_t>(step) * pl.interval;
    // The upper bound also keeps the conversion to int for FirstTick within range.
    if (tickSeconds <= 0 || tickSeconds > 1'000'000'000) return;
    const QFontMetrics fm(font_);
    const Argb labelColour = LegibleOn(cLabel, field(pl.layout));
    QPen grid(opaque(labelColour), 1, Qt::DotLine);
    const double pxPerSecond = ppv / pl.interval;
    const double left = pl.rect.left();
    // Far enough left for the first label to pass the spacing test.
    double lastLabelRight = -1e9;
    // The day shown so far: the measurement's first day, so that a tick on a
    // later day is labelled with its date.
    double shownDay = std::floor(std::min(measurementStart, pl.start) + 1e-9);
    TDateTime t = FirstTick(pl.start, static_cast<int>(tickSeconds));
    // The loop normally ends at the right edge; the guard ends it even if the step is too small to
    // move t noticeably.
    for (int guard = 0; guard < 10000; ++guard) {
        // Times count in days, so the difference is turned into seconds first. A tick 300 s after
        // the left edge, at 2 px per 60 s value, lies 10 px into the plot.
        const double x = left + (t - pl.start) * kSecondsPerDay * pxPerSecond;
        if (x > pl.rect.right() + 0.5) break;
        const double xs = std::floor(x) + 0.5;
        p.setPen(grid);
        p.drawLine(QPointF(xs, pl.rect.top()), QPointF(xs, pl.rect.bottom() + 1.0));
        QString label = TickLabel(t);
        // Half a millisecond is added because t is summed up in fractions of a day, and a midnight
        // tick may come out slightly before its day.
        const double day = std::floor(t + 0.5 / kMsPerDay);
        if (day > shownDay) label = TickDayLabel(t) + ' ' + label;
        const double wLabel = fm.horizontalAdvance(label);
        // Centred on the tick, but shifted so that it neither leaves the target on the left nor
        // passes the plot's right edge.
        const double lx = std::clamp(xs - wLabel / 2, static_cast<double>(pl.rect.left() - deltaL),
                                     pl.rect.right() + 1.0 - wLabel);
        // A label closer than 4 px to the previous one is left out, while its grid line stays.
        // shownDay moves on only with a drawn label, so a date whose label was dropped appears on
        // the next one that fits.
        if (lx > lastLabelRight + 4) {
            p.setPen(opaque(labelColour));
            p.drawText(QRectF(lx, pl.rect.top() - deltaT, wLabel, deltaT),
                       Qt::AlignHCenter | Qt::AlignTop, label);
            lastLabelRight = lx + wLabel;
            shownDay = std::max(shownDay, day);
        }
        t += static_cast<double>(tickSeconds) / kSecondsPerDay;
    }
}

void TLeqGrafik::drawCurves(QPainter& p, const Plot& pl, bool showLeq, bool showLeqP, bool showLeqK,
                            bool showPeak) {
    const int count = pl.view.count;
    if (count <= 0) return;
    const VerticalScale& s = pl.scale;
    // Turns one field of the shown values into points. With percent set, the level is placed
    // relative to the Leq limit instead of on the dB scale.
    const auto build = [&](double TSaveIT6::*field, bool percent) {
        QPolygonF poly;
        const auto yOf = [&](double level) {
            return percent ? s.yPercent(level, pl.leqLimit) : s.y(level);
        };
        if (pl.reduced) {
            // ReduceMinMax reads a plain array of doubles, so the chosen field is gathered first;
            // column_ is a member so that its memory is reused from curve to curve.
            column_.resize(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i)
                column_[static_cast<size_t>(i)] = shown_[static_cast<size_t>(i)].*field;
            const std::vector<ColumnRange> cols =
                ReduceMinMax(column_.data(), count, pl.rect.width());
            poly.reserve(static_cast<qsizetype>(cols.size() * 2));
            for (size_t c = 0; c < cols.size(); ++c) {
                const double x = pl.rect.left() + static_cast<double>(c) + 0.5;
                // Both ends of a column share one x and so form a vertical stroke; a column with
                // equal ends needs one point. 6000 values on 600 px become at most 1200 points.
                poly.append(QPointF(x, yOf(cols[c].first)));
                if (cols[c].second != cols[c].first) poly.append(QPointF(x, yOf(cols[c].second)));
            }
        } else {
            poly.reserve(count);
            for (int i = 0; i < count; ++i)
                poly.append(QPointF(pl.rect.left() + (i + pl.shift) * pl.view.pxPerValue,
                                    yOf(shown_[static_cast<size_t>(i)].*field)));
        }
        return poly;
    };
    p.save();
    // Keeps the width of the strokes from running into the margins with the labels.
    p.setClipRect(pl.rect.adjusted(0, 0, 1, 1));
    // With values (or min/max columns) at most 3 px apart the curve is a run
    // of spans, one per point, each joining it to the one before:
    // drawn as solid rectangles, which costs a fraction of stroking a wide
    // polyline and looks the same at this density. Sparse values (the block
    // view, a short report) are stroked antialiased, in short pieces, since
    // one long wide polyline is stroked as a single self-crossing path.
    const bool dense = pl.reduced || pl.view.pxPerValue <= 3.0;
    const auto stroke = [&](const QPolygonF& poly, Argb c, Qt::PenStyle style) {
        const QColor colour = opaque(LegibleOn(c, field(pl.layout)));
        if (dense) {
            const double half = TraceWidth / 2.0;
            // A dashed or dotted curve leaves out every other stretch of
            // `gap` pixels along the time axis.
            const double gap = style == Qt::DashLine  ? 6.0 * TraceWidth
                               : style == Qt::DotLine ? 1.5 * TraceWidth
                                                      : 0.0;
            for (qsizetype i = 0; i < poly.size(); ++i) {
                const QPointF a = poly[i > 0 ? i - 1 : 0], b = poly[i];
                // The test uses the pixel position and not the point number, so both ends of a
                // column are kept or dropped together. Dashes at width 2 draw x from 0 up to 12
                // and skip 12 up to 24.
                if (gap > 0 && static_cast<int64_t>(std::floor(b.x() / gap)) % 2 != 0) continue;
                // From the previous point's column to this one's, so that
                // values a few pixels apart still join.
                const int x0 = static_cast<int>(std::floor(std::min(a.x(), b.x()) - half + 0.5));
                const int x1 = static_cast<int>(std::floor(b.x() + half + 0.5));
                // From (10, 40) to (12, 30) at width 2 the rectangle runs from x 9 to 13 and from
                // y 29 to 41. The first point is joined to itself and gives a dot.
                const int y0 = static_cast<int>(std::floor(std::min(a.y(), b.y()) - half + 0.5));
                const int y1 = static_cast<int>(std::floor(std::max(a.y(), b.y()) + half + 0.5));
                p.fillRect(QRect(x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0)), colour);
            }
            return;
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour, TraceWidth, style, Qt::RoundCap, Qt::RoundJoin));
        // A single point has no line to stroke, and the loop below would draw nothing.
        if (poly.size() == 1) {
            p.drawPoint(poly.front());
            return;
        }
        constexpr qsizetype kPiece = 8;  // points per stroked piece
        // Neighbouring pieces share a point, 0 to 7 and then 7 to 14, so the curve has no gaps.
        // The condition leaves at least two points for the last piece.
        for (qsizetype i = 0; i + 1 < poly.size(); i += kPiece - 1)
            p.drawPolyline(poly.constData() + i,
                           static_cast<int>(std::min(kPiece, poly.size() - i)));
    };
    // Later curves lie on top: the rating Leq is what the operator steers by.
    const Qt::PenStyle leqKStyle = dashed_ ? Qt::DashLine : Qt::SolidLine;
    const Qt::PenStyle peakStyle = dashed_ ? Qt::DotLine : Qt::SolidLine;
    if (showLeqK) stroke(build(&TSaveIT6::LeqK, false), cLEQK, leqKStyle);
    // Reads the same leq values as the rating curve below; only the vertical placement differs.
    if (showLeqP) stroke(build(&TSaveIT6::leq, true), cLEQP, Qt::SolidLine);
    if (showPeak) stroke(build(&TSaveIT6::Peak, false), cPeak, peakStyle);
    if (showLeq) stroke(build(&TSaveIT6::leq, false), cLEQ, Qt::SolidLine);
    // Also drops the clip and the antialiasing, which would otherwise affect the limit line and
    // the legends.
    p.restore();
}

void TLeqGrafik::drawLegends(QPainter& p, const Plot& pl, const TDaten& d, bool showLeq,
                             bool showLeqP, bool showLeqK, bool showPeak, int langId) const {
    struct Entry {
        bool on;
        QString text;
        Argb colour;
        Qt::PenStyle style;
    };
    // Colours and pen styles have to match those used in drawCurves, or the legend would show a
    // different line from the plot. The order here is left to right and independent of the
    // stacking of the curves.
    const Entry entries[] = {
        {showLeq, d.GetLEQLabel(langId), cLEQ, Qt::SolidLine},
        {showLeqK, d.GetLEQKurzLabel(langId), cLEQK, dashed_ ? Qt::DashLine : Qt::SolidLine},
        {showPeak, d.GetPeakLabel(langId), cPeak, dashed_ ? Qt::DotLine : Qt::SolidLine},
        {showLeqP, d.GetLEQLabel(langId) + QStringLiteral(" %"), cLEQP, Qt::SolidLine},
    };
    const QFontMetrics fm(font_);
    const int line = fm.height();
    const int y = pl.rect.bottom() - line - 2;
    int x = pl.rect.left() + 6;
    p.save();
    for (const Entry& e : entries) {
        if (!e.on) continue;
        const Argb colour = LegibleOn(e.colour, field(pl.layout));
        const int w = fm.horizontalAdvance(e.text);
        // A dark or light backing keeps the legend readable over the curves.
        p.fillRect(QRect(x - 3, y, w + line + 10, line + 2),
                   ToQColor(WithAlpha(field(pl.layout), 200)));
        // At least 2 px, so the sample stays recognisable when the curves are drawn 1 px wide.
        p.setPen(QPen(opaque(colour), std::max(2, TraceWidth), e.style));
        const double ly = y + line / 2.0 + 1;
        p.drawLine(QPointF(x, ly), QPointF(x + line, ly));
        p.setPen(opaque(colour));
        p.drawText(QRect(x + line + 4, y, w + 2, line + 2), Qt::AlignLeft | Qt::AlignVCenter,
                   e.text);
        // Leaves 8 px between backings: for a 50 px text and a 12 px line the backing ends at x +
        // 69, and the next one starts at x + 77. Hidden curves are skipped above and take no room.
        x += w + line + 18;
    }
    p.restore();
}

}  // namespace sonvera
