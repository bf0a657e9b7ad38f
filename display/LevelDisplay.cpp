/*
 * Builds the main level display from child widgets, one per area, which mostly keep a copy of what
 * they last showed and repaint when it changes. updateValues stores a snapshot and lets refreshAll
 * derive the texts, publish them and pass them to the areas; updateMeter is a separate path for
 * the meter columns and, at every fourth call, the peak panel. relayout computes the boxes, places
 * the areas and then refits fonts and lists, an order the areas depend on because they read their
 * sizes back from the display. Mouse presses are handled in the areas and leave as signals of
 * TLevelDisplay.
 */
#include "display/LevelDisplay.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "display/DrawPrimitives.h"
#include "display/Schalter.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace {

// Built from the size rather than from two corners, because QRect::right() is one less than left
// plus width.
QRect toRect(const Box& b) {
    return QRect(b.left, b.top, b.width(), b.height());
}

QColor background(int layout) {
    return RoleColor(layout, ColorRole::WindowBackground);
}

// The largest pixel size at which the text's box fits.
int fitPx(const QString& text, double maxW, double maxH, bool bold = false) {
    return FitFontSize(
        [&](int px) {
            // Measures the font's full line height, not the glyphs of this text. paintField gives
            // the value a rectangle of the same height, so a fitted value is not cut at its ascent
            // or descent.
            const QFontMetricsF fm(DisplayFontPx(px, bold));
            return QSizeF(fm.horizontalAdvance(text), fm.height());
        },
        maxW, maxH, 4, 2000);
}

// fill covers the field's rounded rectangle; value is used for the number and its unit, label for
// the caption at the bottom.
struct FieldColours {
    QColor fill, value, label;
};

// "Sunny" fills the field with the state colour and writes black; "Dark"
// keeps a dark field and writes the value in the state colour. An empty
// field is neutral in both, and its label dark so that it stays readable.
FieldColours coloursOf(int layout, const TMainInfo& info) {
    // State 0 supplies the neutral colour. A field without a value takes it in both layouts,
    // whatever brushId the info carries.
    const QColor neutral = ToQColor(StateColor(layout, 0));
    if (!info.hasValue())
        return {neutral, Qt::black,
                layout == kLayoutSunny ? QColor(Qt::black) : QColor(31, 31, 31)};
    if (layout == kLayoutSunny)
        return {ToQColor(StateColor(layout, info.brushId)), Qt::black, Qt::black};
    // The reverse of the light layout: the fill stays fixed and the state is visible in the number
    // alone, so a state change must repaint the text, not just the background.
    return {QColor(31, 31, 31), ToQColor(StateColor(layout, info.brushId)),
            RoleColor(layout, ColorRole::Text)};
}

// One level or peak field: frame, value (centre at centreFrac of the height),
// unit in the top-right corner, label centred at the bottom.
struct FieldFonts {
    // Start values until the owning area has fitted its fonts; both areas that use this overwrite
    // them in relayout.
    int valuePx = 10, labelPx = 8;
};
void paintField(QPainter& p, const Box& field, const TLevelDisplay::FieldView& v, int layout,
                const FieldFonts& fonts, double centreFrac, double progressFrac, bool wrapLabel) {
    const FieldColours col = coloursOf(layout, v.info);
    // Leaves before save(), so that each save() below has its restore().
    if (field.width() <= 10 || field.height() <= 2) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(col.fill);
    const QRectF r(field.left, field.top, field.width(), field.height());
    p.drawRoundedRect(r, kFieldRadius, kFieldRadius);
    if (v.progress) DrawProgressBar(p, field, kFieldRadius, progressFrac, layout);
    // With a progress bar, value and unit keep to the left 95 % of the field, leaving a strip at
    // the right edge free.
    const double usable = field.width() * (v.progress ? 0.95 : 1.0);
    if (v.info.hasValue()) {
        p.setFont(DisplayFontPx(fonts.valuePx, true));
        p.setPen(col.value);
        const QFontMetricsF fm(p.font());
        // For a field 200 px high starting at 0 and a centreFrac of 0.38, the middle of the value
        // lies at y 76.
        const double cy = field.top + centreFrac * field.height();
        const QRectF vr(field.left, cy - fm.height() / 2, usable, fm.height());
        p.drawText(vr, Qt::AlignCenter | Qt::TextSingleLine, v.info.mainText);
        if (!v.info.unitText.isEmpty()) {
            // The unit is tied to the label size, not the value size: a 10 px label gives a 13 px
            // unit, and it never gets smaller than 8 px.
            p.setFont(DisplayFontPx(std::max(8, RoundPx(fonts.labelPx * 1.3)), true));
            const QFontMetricsF um(p.font());
            const double pad = std::max(4.0, field.height() * 0.04);
            p.drawText(QRectF(field.left + pad, field.top + pad / 2, usable - 2 * pad, um.height()),
                       Qt::AlignRight | Qt::AlignTop, v.info.unitText);
        }
    }
    if (!v.label.isEmpty()) {
        p.setFont(DisplayFontPx(fonts.labelPx));
        p.setPen(col.label);
        const QFontMetricsF lm(p.font());
        const double w = field.width() * (v.progress ? 0.85 : 0.95);
        // Centres the label in the usable width, not in the field. With a bar this leaves (0.95 -
        // 0.85) / 2 = 5 % of the field at its left, without one 2.5 %.
        const double left = field.left + (usable - w) / 2;
        if (wrapLabel) {
            // Narrow peak fields: the label wraps below the value and shrinks
            // until every line fits, so no part of it is cut off.
            const double top = field.top + field.height() * (centreFrac + 0.2);
            // The label's box starts a fifth of the height below the value's centre, at 0.62 for
            // the peak fields, and ends 2 px above the field's lower edge.
            const QRectF lr(left, top, w, field.bottom - top - 2);
            const int flags = Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap;
            // Each size is set on the painter before it is measured, so the size that ends the
            // loop is the one drawn with. If no size fits, the label is drawn at 7 px.
            for (int px = fonts.labelPx; px > 6; --px) {
                p.setFont(DisplayFontPx(px));
                if (p.fontMetrics().boundingRect(lr.toRect(), flags, v.label).height() <=
                    lr.height())
                    break;
            }
            p.drawText(lr, flags, v.label);
        } else {
            // drawText with a point expects the baseline, so the descent is taken off here. The
            // text is shortened first and measured afterwards, as centring needs the width of what
            // is really drawn.
            const double baseline = field.bottom - 0.23 * fonts.labelPx - lm.descent();
            const QString shown = lm.elidedText(v.label, Qt::ElideRight, w);
            const double tw = lm.horizontalAdvance(shown);
            p.drawText(QPointF(left + (w - tw) / 2, baseline), shown);
        }
    }
    p.restore();
}

}  // namespace

// ----------------------------------------------------------------- fields

// pbTop (fields 1, 2) or pbMitte (fields 3, 4).
class LevelFieldsArea : public QWidget {
  public:
    // firstField is 0 for the upper pair and 2 for the lower pair; it selects the layout function,
    // the hit test and the font limits. With WA_OpaquePaintEvent Qt does not clear the widget, so
    // paintEvent has to fill its background itself.
    LevelFieldsArea(TLevelDisplay& owner, int firstField, QWidget* parent)
        : QWidget(parent), owner_(owner), first_(firstField) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Repaints the fields whose text, label or colour changed.
    void refresh(bool force) {
        // Asks the owner for both fields and copies a view into shown_ only when the cache reports
        // a change. paintEvent draws from shown_, so a field that is not copied here keeps its old
        // text on screen.
        bool refit = false;
        for (int i = 0; i < 2; ++i) {
            const TLevelDisplay::FieldView v = owner_.fieldView(first_ + i);
            // The share is compared in whole percent: a move from 0.501 to 0.504 leaves the bar
            // alone, one from 0.50 to 0.52 repaints it.
            const bool progressChanged =
                v.progress && RoundPx(owner_.values().leqShare * 100) != shownPercent_[i];
            if (cache_.changed(i, v.info, v.label, force || progressChanged)) {
                shown_[i] = v;
                shownPercent_[i] = RoundPx(owner_.values().leqShare * 100);
                // One pixel more on each side covers the antialiased edge of the rounded
                // rectangle.
                update(toRect(boxes_[i]).adjusted(-1, -1, 1, 1));
            }
        }
        // Both fields share one label size, so a new longest label, counted in characters, refits
        // the fonts and repaints the whole area rather than one box.
        const int longest = std::max(shown_[0].label.size(), shown_[1].label.size());
        if (longest != fittedLabelLength_) refit = true;
        if (refit) {
            fitFonts();
            update();
        }
    }

    // The boxes come first because fitFonts reads the width of the first one. Clearing the cache
    // and forcing the refresh makes both fields load again, even if their texts are the same as
    // before.
    void relayout() {
        const double s = owner_.scale_;
        if (first_ == 0)
            TopFields(width(), height(), s, boxes_[0], boxes_[1]);
        else
            MidFields(width(), height(), s, boxes_[0], boxes_[1]);
        fitFonts();
        cache_.clear();
        refresh(true);
        update();
    }

  protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }

    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        const int layout = owner_.layout_;
        p.fillRect(e->rect(), background(layout));
        // The background is already filled at this point, so a tiny area still shows no leftover
        // pixels.
        if (width() < 20 || height() < 10) return;
        for (int i = 0; i < 2; ++i) {
            // refresh() usually invalidates one box; the other field is then skipped. The
            // background fill above is limited to the same rectangle, so the skipped field stays
            // intact.
            if (!e->rect().intersects(toRect(boxes_[i]))) continue;
            paintField(p, boxes_[i], shown_[i], layout, fonts_, 0.38,
                       std::clamp(owner_.values().leqShare, 0.0, 1.0), false);
        }
    }

    // While the search for the loudest place runs, clicks reset held values and never open a
    // field: the right button sends -1 wherever it is pressed, another button sends the field
    // index if it is 2 or more. Otherwise only the left button on a hit field counts.
    void mousePressEvent(QMouseEvent* e) override {
        const QPoint pos = e->position().toPoint();
        const int field = first_ == 0 ? TopFieldAt(pos.y(), height())
                                      : MidFieldAt(pos.x(), pos.y(), width(), height());
        if (owner_.values().loudestSearch) {
            if (e->button() == Qt::RightButton)
                emit owner_.resetHeldRms(-1);
            else if (field >= 2)
                emit owner_.resetHeldRms(field);
            return;
        }
        if (field >= 0 && e->button() == Qt::LeftButton)
            emit owner_.fieldClicked(field, e->globalPosition().toPoint());
    }

  private:
    // The value size is fitted to a sample text built from the configured decimals, not to the
    // current value, so digits do not change size while the level moves. The label size follows
    // the longer label of the two.
    void fitFonts() {
        const double w = width(), h = height();
        const QString sample =
            ValueSampleText(owner_.config_.decimals, owner_.config_.decimalSeparator);
        const QString longer =
            shown_[0].label.size() >= shown_[1].label.size() ? shown_[0].label : shown_[1].label;
        fittedLabelLength_ = longer.size();
        if (first_ == 0) {
            // The upper fields use nearly the full width: an area of 800 x 400 allows the value
            // 720 x 152 px.
            fonts_.valuePx = fitPx(sample, 0.9 * w, 0.38 * h, true);
            fonts_.labelPx = fitPx(longer, 0.95 * boxes_[0].width(), 0.07 * h);
        } else {
            // The lower fields stand side by side, so each value gets 0.4 of the width: an area of
            // 800 x 200 allows 320 x 120 px.
            fonts_.valuePx = fitPx(sample, 0.4 * w, 0.8 * h * 0.75, true);
            fonts_.labelPx = fitPx(longer, 0.4 * w, 0.10 * h);
        }
        // Readability goes before fit: at scale 2 the label is at least 18 px, and paintField
        // shortens it with an ellipsis if that is too wide.
        fonts_.labelPx = std::max(fonts_.labelPx, RoundPx(9 * owner_.scale_));
    }

    TLevelDisplay& owner_;
    int first_;
    Box boxes_[2];
    TLevelDisplay::FieldView shown_[2];
    // -1 is no percentage of a share from 0 upwards, so the first view with a progress bar counts
    // as changed.
    int shownPercent_[2] = {-1, -1};
    FieldChangeCache cache_;
    FieldFonts fonts_;
    // No label has length -1, so the first refresh fits the fonts in any case.
    int fittedLabelLength_ = -1;
};

// ----------------------------------------------------------------- peaks

class PeakArea : public QWidget {
  public:
    PeakArea(TLevelDisplay& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Compares the texts, colours and flags listed here to decide on a repaint. The content itself
    // is stored either way, so a later repaint for another reason uses the newest one.
    void setContent(const PeakPanelContent& c, bool force) {
        const bool same = !force && c.current.mainText == shown_.current.mainText &&
                          c.current.brushId == shown_.current.brushId &&
                          c.block.mainText == shown_.block.mainText &&
                          c.block.brushId == shown_.block.brushId &&
                          c.max.mainText == shown_.max.mainText &&
                          c.max.brushId == shown_.max.brushId && c.showBlock == shown_.showBlock &&
                          c.showMax == shown_.showMax && c.blockLabel == shown_.blockLabel &&
                          c.maxLabel == shown_.maxLabel && c.currentLabel == shown_.currentLabel;
        shown_ = c;
        if (!same) update();
    }
    // The first peak field sets the sizes for all three. The label is the smaller of 13 % of the
    // field height and 10 px times the scale, but at least 7 px: a field 100 px high at scale 1
    // gets 10 px.
    void relayout() {
        const Box& f = owner_.areas().peakField[0];
        const QString sample =
            ValueSampleText(owner_.config().decimals, owner_.config().decimalSeparator);
        fonts_.valuePx = fitPx(sample, 0.85 * f.width(), 0.36 * f.height(), true);
        fonts_.labelPx = std::max(7, std::min(RoundPx(0.13 * f.height()), RoundPx(10 * scale())));
        update();
    }

  protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int layout = owner_.displayLayout();
        p.fillRect(rect(), background(layout));
        const auto& f = owner_.areas().peakField;
        paintField(p, f[0], {shown_.current, shown_.currentLabel, false}, layout, fonts_, 0.42, 0,
                   true);
        // In the search the controls take the place of the block and maximum fields, so neither
        // may be painted; the current peak above stays visible.
        if (owner_.values().loudestSearch) {
            paintSearchControls(p, layout);
            return;
        }
        if (shown_.showBlock)
            paintField(p, f[1], {shown_.block, shown_.blockLabel, false}, layout, fonts_, 0.42, 0,
                       true);
        if (shown_.showMax)
            paintField(p, f[2], {shown_.max, shown_.maxLabel, false}, layout, fonts_, 0.42, 0,
                       true);
    }

    void mousePressEvent(QMouseEvent* e) override {
        const QPoint pos = e->position().toPoint();
        if (owner_.values().loudestSearch) {
            // Codes 1 and 2 switch the test signal off and on, 3 and 4 step it down and up. A
            // click that hits no control is dropped, and in the search no click gets through to
            // the peak fields below.
            switch (SearchControlAt(controls(), pos.x(), pos.y())) {
                case 1:
                    emit owner_.testSignalSwitched(false);
                    break;
                case 2:
                    emit owner_.testSignalSwitched(true);
                    break;
                case 3:
                    emit owner_.testSignalStep(-1);
                    break;
                case 4:
                    emit owner_.testSignalStep(1);
                    break;
                default:
                    break;
            }
            return;
        }
        // Starts at 1 because the current peak has no click action. The indices 1 and 2 become the
        // field numbers 5 and 6, which peakInfoRequest and the publisher also use.
        for (int i = 1; i < 3; ++i)
            if (owner_.values().measuring && !owner_.values().loudestSearch &&
                toRect(owner_.areas().peakField[i]).contains(pos))
                emit owner_.peakFieldClicked(4 + i, e->globalPosition().toPoint());
    }

  private:
    // Spans the rectangle from the block field's top left to the maximum field's bottom right.
    // Painting and hit testing both take their positions from here, so they cannot drift apart.
    SearchControls controls() const {
        const auto& f = owner_.areas().peakField;
        return SearchControlsLayout({f[1].left, f[1].top, f[2].right, f[2].bottom});
    }
    void paintSearchControls(QPainter& p, int layout) {
        const SearchControls c = controls();
        const LevelSnapshot& v = owner_.values();
        TSchalterH sw;
        sw.SetWidth(c.switchArea.width());
        // The switch is positioned by its centre, so the middle of its box is passed instead of a
        // corner.
        sw.SetPos({(c.switchArea.left + c.switchArea.right) / 2,
                   (c.switchArea.top + c.switchArea.bottom) / 2});
        sw.SetColors(LayoutColor(layout, ColorRole::SwitchOff),
                     LayoutColor(layout, ColorRole::SwitchOn));
        sw.SetEnabled(v.testSignalAvailable);
        DrawSwitch(p, sw, v.testSignalOn, layout, scale());
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QColor text = RoleColor(layout, ColorRole::Text);
        p.setPen(Qt::NoPen);
        p.setBrush(v.testSignalAvailable ? text : RoleColor(layout, ColorRole::DisabledText));
        // Makes a triangle that fills the box: the tip is at the middle of the top edge for up and
        // at the middle of the bottom edge for down.
        auto arrow = [&](const Box& b, bool up) {
            const QRectF r(b.left, b.top, b.width(), b.height());
            const QPointF pts[3] = {up ? QPointF(r.center().x(), r.top()) : r.topLeft(),
                                    up ? r.bottomRight() : r.topRight(),
                                    up ? r.bottomLeft() : QPointF(r.center().x(), r.bottom())};
            p.drawPolygon(pts, 3);
        };
        arrow(c.down, false);
        arrow(c.up, true);
        const QRectF bar(c.bar.left, c.bar.top, c.bar.width(), c.bar.height());
        p.setPen(QPen(RoleColor(layout, ColorRole::Frame), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(bar);
        p.setPen(Qt::NoPen);
        p.setBrush(RoleColor(layout, ColorRole::Accent));
        // The filled part grows from the left with the test level's fraction of the bar. It is
        // drawn after the frame and without a pen, so it covers the frame's inner half where both
        // meet.
        p.drawRect(QRectF(bar.left(), bar.top(), bar.width() * TestLevelFraction(v.testSignalDb),
                          bar.height()));
        p.setPen(text);
        p.setFont(DisplayFontPx(fonts_.labelPx));
        p.drawText(QRectF(bar.left(), bar.bottom(), bar.width(), fonts_.labelPx * 1.6),
                   Qt::AlignCenter,
                   FormatLevel(v.testSignalDb, 0, owner_.config().decimalSeparator) +
                       QStringLiteral(" dB"));
        p.restore();
    }
    // 1.0 at a peak area 250 px high; smaller areas shrink it no further than 0.5.
    double scale() const { return std::max(0.5, owner_.areas().peak.height() / 250.0); }
    TLevelDisplay& owner_;
    PeakPanelContent shown_;
    FieldFonts fonts_;
};

// ----------------------------------------------------------------- meter

class MeterArea : public QWidget {
  public:
    MeterArea(TLevelDisplay& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Takes one state per segment and column: 0 means unlit, any other number is the state whose
    // colour the segment gets. Unchanged data causes no repaint.
    void setLevels(const std::array<int, kSegments>& a, const std::array<int, kSegments>& b,
                   bool two, bool running) {
        if (a == colA_ && b == colB_ && two == two_ && running == running_) return;
        colA_ = a;
        colB_ = b;
        two_ = two;
        running_ = running;
        update();
    }
    void forceRepaint() { update(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int layout = owner_.displayLayout();
        p.fillRect(rect(), background(layout));
        const double segH = height() / static_cast<double>(kSegments);
        const double labelW = width() * 0.42;
        // The labels may be higher than one segment (1.3 times) because only every second segment
        // has one.
        p.setFont(DisplayFontPx(std::max(7, RoundPx(segH * 1.3))));
        p.setPen(RoleColor(layout, ColorRole::Text));
        // Starting half a segment higher with two segments of height puts the label's centre at (i
        // + 0.5) * segH, the middle of segment i.
        for (int i = 0; i < kSegments; i += 2)
            p.drawText(QRectF(0, i * segH - segH / 2, labelW - 3, segH * 2),
                       Qt::AlignRight | Qt::AlignVCenter, SegmentLabel(i));
        // Without running audio the scale stays and both columns remain empty, which differs from
        // silence, where the lowest segment glows faintly.
        if (!running_) return;
        const int columns = two_ ? 2 : 1;
        const double colW = (width() - labelW) / columns;
        bool anyLit = false;
        for (int c = 0; c < columns; ++c) {
            const auto& col = c == 0 ? colA_ : colB_;
            for (int i = 0; i < kSegments; ++i) {
                if (!col[i]) continue;
                anyLit = true;
                p.fillRect(QRectF(labelW + c * colW + 1, i * segH + 1, colW - 2, segH - 2),
                           ToQColor(StateColor(layout, col[i])));
            }
        }
        // In correction mode the unlit segments below the minimum level are tinted with a
        // translucent text colour. Lit ones are left out so that their state colour is not
        // altered.
        if (owner_.values().correctionMode) {
            const QColor tint = ToQColor(WithAlpha(LayoutColor(layout, ColorRole::Text), 0x32));
            for (int c = 0; c < columns; ++c)
                for (int i = 0; i < kSegments; ++i)
                    if (!(c == 0 ? colA_ : colB_)[i] &&
                        SegmentBelowCorrectionMinimum(i, owner_.values().minCorrectionDb))
                        p.fillRect(QRectF(labelW + c * colW + 1, i * segH + 1, colW - 2, segH - 2),
                                   tint);
        }
        // With nothing lit, the lowest segment is drawn across both columns in a faint state 1
        // colour, so a running meter in silence does not look stopped.
        if (!anyLit) {
            p.fillRect(
                QRectF(labelW + 1, (kSegments - 1) * segH + 1, width() - labelW - 2, segH - 2),
                ToQColor(WithAlpha(StateColor(layout, 1), 0x3C)));
        }
    }

  private:
    TLevelDisplay& owner_;
    std::array<int, kSegments> colA_{}, colB_{};
    // running_ starts as true, so before the first setLevels the area shows the faint lowest
    // segment rather than a bare scale.
    bool two_ = false, running_ = true;
};

// ----------------------------------------------------------------- text bars

// The sound-device bar (one text) and the status line (three texts).
class TextBarArea : public QWidget {
  public:
    TextBarArea(TLevelDisplay& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void setTexts(const QString& l, const QString& c, const QString& r) {
        if (l == left_ && c == centre_ && r == right_) return;
        left_ = l;
        centre_ = c;
        right_ = r;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int layout = owner_.displayLayout();
        p.fillRect(rect(), background(layout));
        p.setFont(DisplayFontPx(std::max(8, RoundPx(height() * 0.6))));
        p.setPen(RoleColor(layout, ColorRole::Text));
        const QFontMetrics fm(p.font());
        // The margin is 8 px at a bar height of 19 px and grows with it: 16 px at 38.
        const int m = RoundPx(8 * height() / 19.0);
        const int leftEnd = m + fm.horizontalAdvance(left_);
        p.drawText(QRect(m, 0, width() - 2 * m, height()), Qt::AlignLeft | Qt::AlignVCenter, left_);
        // The right text gets at most half the width; a longer one is cut in its middle, which
        // keeps its beginning and its end readable.
        const int rightW = std::min(fm.horizontalAdvance(right_), width() / 2);
        const int rightStart = width() - m - rightW;
        if (!centre_.isEmpty()) {
            // Centred under field 1 when it fits between the others.
            const Box& f1 = owner_.areas().field[0];
            const int cw = fm.horizontalAdvance(centre_);
            const int cx = (f1.left + f1.right) / 2 - cw / 2;
            // The centre text needs a margin's distance on both sides. If it does not fit, it is
            // left out completely instead of being cut.
            if (cx > leftEnd + m && cx + cw < rightStart - m)
                p.drawText(QRect(cx, 0, cw, height()), Qt::AlignVCenter, centre_);
        }
        p.drawText(QRect(rightStart, 0, rightW, height()), Qt::AlignRight | Qt::AlignVCenter,
                   fm.elidedText(right_, Qt::ElideMiddle, rightW));
    }

  private:
    TLevelDisplay& owner_;
    QString left_, centre_, right_;
};

// ----------------------------------------------------------------- limits

class LimitsArea : public QWidget {
  public:
    LimitsArea(TLevelDisplay& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void setContent(const QString& event, const QString& location, std::vector<LimitRow> rows) {
        // Checks the number of rows before comparing them one by one, so that rows_[i] exists for
        // each index.
        auto same = [&] {
            if (event != event_ || location != location_ || rows.size() != rows_.size())
                return false;
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i].maxText != rows_[i].maxText || rows[i].maxState != rows_[i].maxState ||
                    rows[i].limitText != rows_[i].limitText || rows[i].name != rows_[i].name)
                    return false;
            return true;
        };
        if (same()) return;
        event_ = event;
        location_ = location;
        rows_ = std::move(rows);
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int layout = owner_.displayLayout();
        p.fillRect(rect(), background(layout));
        const double s = std::max(0.75, owner_.areas().peak.height() / 250.0);
        // The width limits the size as well: an area 170 px wide allows at most 10 px, whatever
        // the scale. Below 8 px it does not go.
        const int px = std::max(8, std::min(RoundPx(12 * s), RoundPx(width() / 17.0)));
        const QColor text = RoleColor(layout, ColorRole::Text);
        const double lh = px * 1.35;
        // y is the lower edge of the current row: row() paints from y - lh to y, and the code
        // around it advances y before the next call.
        double y = lh;
        const double w = width() - 4;
        // A row: the right text in full at the right edge, the left text cut
        // with an ellipsis to the room that remains.
        auto row = [&](const QString& l, const QString& r, bool bold, double x) {
            p.setFont(DisplayFontPx(px, bold));
            const QFontMetricsF fm(p.font());
            const double rw = fm.horizontalAdvance(r);
            const QRectF box(x, y - lh, w - x, lh);
            p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, r);
            // The right text has priority. What it leaves, less a gap of 0.6 of the font size, is
            // the room for the left one; it can shrink to zero but not below.
            const double room = std::max(0.0, box.width() - rw - (r.isEmpty() ? 0 : px * 0.6));
            p.drawText(QRectF(x, y - lh, room, lh), Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(l, Qt::ElideRight, room));
        };
        p.setPen(text);
        row(event_, {}, true, 0);
        y += lh;
        row(location_, {}, false, 0);
        y += lh * 0.6;
        // Each entry takes one line for name and limit, in bold if it has a limit, and a second
        // one for the maximum and its time if there is a maximum.
        for (const LimitRow& r : rows_) {
            y += lh;
            p.setPen(text);
            row(r.name, r.limitText, r.hasLimit, 0);
            if (r.maxText.isEmpty()) {
                y += lh * 0.3;
                continue;
            }
            y += lh;
            const double mark = r.hasLimit ? px : 0;
            if (r.hasLimit) {
                p.setPen(Qt::NoPen);
                p.setBrush(ToQColor(StateColor(layout, r.maxState)));
                // A square as large as the font, centred in the line height, shows the state of
                // the maximum.
                p.drawRoundedRect(QRectF(0, y - lh + (lh - px) / 2, px, px), px / 4.0, px / 4.0);
                p.setPen(text);
            }
            // The indent leaves room for the square plus 40 % of its size: with a 12 px font the
            // time starts at 16.8 px. Without a limit there is no square and no indent.
            row(r.maxTime, r.maxText, false, mark * 1.4);
            y += lh * 0.3;
        }
    }

    void mousePressEvent(QMouseEvent* e) override {
        // A press in the upper quarter of the area sends true, anywhere else false.
        emit owner_.limitsClicked(e->position().y() < height() / 4.0);
    }

  private:
    TLevelDisplay& owner_;
    QString event_, location_;
    std::vector<LimitRow> rows_;
};

// ----------------------------------------------------------------- lists

// The event list (pbInfoMessung) and the block table (pbMInfo): lines of text
// with up and down arrows at the right when more lies above or below.
class ListArea : public QWidget {
  public:
    // table chooses between the two uses: false draws the first cell of each row as an event line,
    // true draws aligned columns under a header. It also decides which scroll method and which
    // signal a click reaches.
    ListArea(TLevelDisplay& owner, bool table, QWidget* parent)
        : QWidget(parent), owner_(owner), table_(table) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void setRows(std::vector<QStringList> rows, QStringList header, bool up, bool down) {
        if (rows == rows_ && header == header_ && up == up_ && down == down_) return;
        rows_ = std::move(rows);
        header_ = std::move(header);
        up_ = up;
        down_ = down;
        update();
    }
    int lineHeight() const { return RoundPx(fontPx() * 1.05 * 1.25); }
    // The display builds its list for this many lines, so the area needs its final height before
    // the list is made. The table gives up one line for its header: 300 px at a line height of 16
    // hold 18 events or 17 block rows. The result is at least 1.
    int visibleLines() const {
        return std::max(1, (height() - (table_ ? lineHeight() : 0)) / std::max(1, lineHeight()));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int layout = owner_.displayLayout();
        p.fillRect(rect(), background(layout));
        const QColor text = RoleColor(layout, ColorRole::Text);
        const int lh = lineHeight(), arrowW = arrowWidth();
        const double textW = width() - arrowW - 4;
        double y = 0;
        // The table's columns are as wide as their widest text; the font
        // shrinks until every column fits, so no value is ever cut.
        int px = fontPx();
        std::vector<double> colW;
        if (table_) {
            for (; px > 7; --px) {
                colW = columnWidths(px);
                double total = 0;
                // Each column counts with a gap of half the font size, the same distance the
                // drawing below leaves between columns.
                for (double w : colW)
                    total += w + px * 0.5;
                if (total <= textW) break;
            }
            // Measured again because the loop can end at 7 px without having measured that size;
            // the widths must belong to the font drawn with.
            colW = columnWidths(px);
        }
        // Paints one line at y and moves y on, so header and rows only need to be called in order.
        auto columns = [&](const QStringList& cols, bool bold) {
            p.setFont(DisplayFontPx(px, bold));
            const QFontMetricsF fm(p.font());
            if (!table_) {
                p.drawText(QRectF(0, y, textW, lh), Qt::AlignLeft | Qt::AlignVCenter,
                           fm.elidedText(cols.value(0), Qt::ElideRight, textW));
            } else {
                // The time column at the left, the values right-aligned after it.
                double right = textW;
                // Goes from the last column to the second, moving the right edge along; the first
                // cell takes what is left. colW has one entry per header column, so a row must not
                // have more cells than the header.
                for (int i = static_cast<int>(cols.size()) - 1; i >= 1; --i) {
                    const double w = colW[static_cast<size_t>(i)];
                    p.drawText(QRectF(right - w, y, w, lh), Qt::AlignRight | Qt::AlignVCenter,
                               cols[i]);
                    right -= w + px * 0.5;
                }
                p.drawText(QRectF(0, y, std::max(0.0, right), lh), Qt::AlignLeft | Qt::AlignVCenter,
                           cols.value(0));
            }
            y += lh;
        };
        p.setPen(text);
        if (table_ && !header_.isEmpty()) columns(header_, true);
        for (const QStringList& r : rows_) {
            // A line that would not fit in full is not started, so no half line appears at the
            // bottom.
            if (y + lh > height()) break;
            columns(r, false);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(text);
        if (up_) drawArrow(p, upRect(), true);
        if (down_) drawArrow(p, downRect(), false);
    }
    void mousePressEvent(QMouseEvent* e) override {
        const QPoint pos = e->position().toPoint();
        // Stays 0 for a click beside the arrows. An arrow that is not shown does not react either,
        // since its flag is tested together with its rectangle.
        int delta = 0;
        if (up_ && upRect().contains(pos)) delta = -1;
        if (down_ && downRect().contains(pos)) delta = 1;
        if (delta != 0) {
            // Scrolls first and emits afterwards, so a receiver of the signal finds the list
            // already moved; it learns the direction from delta.
            if (table_)
                owner_.scrollBlocks(delta);
            else
                owner_.scrollEvents(delta);
        }
        if (table_)
            emit owner_.blockTableClicked(delta, e->globalPosition().toPoint());
        else
            emit owner_.eventListClicked(delta, e->globalPosition().toPoint());
    }

  private:
    // 12 px at a peak area 250 px high, so the lists grow with the display as a whole and not with
    // their own height.
    int fontPx() const {
        return std::max(8, RoundPx(12 * std::max(0.75, owner_.areas().peak.height() / 250.0)));
    }
    // The header's length sets the number of columns, with at least one; extra cells of a row are
    // not measured. The header is measured in bold because it is painted in bold.
    std::vector<double> columnWidths(int px) const {
        std::vector<double> w(static_cast<size_t>(std::max<qsizetype>(1, header_.size())), 0.0);
        auto measure = [&](const QStringList& cols, bool bold) {
            const QFontMetricsF fm(DisplayFontPx(px, bold));
            for (int i = 0; i < cols.size() && i < static_cast<int>(w.size()); ++i)
                w[static_cast<size_t>(i)] =
                    std::max(w[static_cast<size_t>(i)], fm.horizontalAdvance(cols[i]));
        };
        measure(header_, true);
        for (const QStringList& r : rows_)
            measure(r, false);
        return w;
    }
    int arrowWidth() const { return RoundPx(fontPx() * 1.6); }
    // Both arrows occupy squares in the right-hand corners, and the same rectangles serve drawing
    // and hit testing.
    QRect upRect() const { return QRect(width() - arrowWidth(), 0, arrowWidth(), arrowWidth()); }
    QRect downRect() const {
        return QRect(width() - arrowWidth(), height() - arrowWidth(), arrowWidth(), arrowWidth());
    }
    static void drawArrow(QPainter& p, const QRect& r, bool up) {
        // The triangle is inset by 25 % at the sides and 30 % above and below, so the area that
        // reacts to a click is larger than the visible arrow.
        const QRectF a = QRectF(r).adjusted(r.width() * 0.25, r.height() * 0.3, -r.width() * 0.25,
                                            -r.height() * 0.3);
        const QPointF pts[3] = {up ? QPointF(a.center().x(), a.top()) : QPointF(a.left(), a.top()),
                                up ? a.bottomRight() : a.topRight(),
                                up ? a.bottomLeft() : QPointF(a.center().x(), a.bottom())};
        p.drawPolygon(pts, 3);
    }
    TLevelDisplay& owner_;
    bool table_;
    std::vector<QStringList> rows_;
    QStringList header_;
    bool up_ = false, down_ = false;
};

// The clock line (pbIpInfo): server addresses at the left, the clock in bold
// at the right.
class ClockArea : public QWidget {
  public:
    ClockArea(TLevelDisplay& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void setTexts(const QString& addresses, const QString& clock) {
        if (addresses == addresses_ && clock == clock_) return;
        addresses_ = addresses;
        clock_ = clock;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int layout = owner_.displayLayout();
        p.fillRect(rect(), background(layout));
        p.setPen(RoleColor(layout, ColorRole::Text));
        const int px = std::max(8, RoundPx(height() * 0.6));
        p.setFont(DisplayFontPx(px, true));
        const int cw = p.fontMetrics().horizontalAdvance(clock_);
        // Kept for mousePressEvent, which uses it to separate the clock from the addresses. Before
        // the first painting it is 0, and a click then counts as one on the clock.
        clockLeft_ = width() - cw - 2;
        p.drawText(QRect(clockLeft_, 0, cw, height()), Qt::AlignVCenter, clock_);
        p.setFont(DisplayFontPx(std::max(8, RoundPx(px * 0.85))));
        // Leaves a gap of one font size before the clock; longer addresses end in an ellipsis.
        const int room = std::max(0, clockLeft_ - px);
        p.drawText(QRect(0, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(addresses_, Qt::ElideRight, room));
    }
    void mousePressEvent(QMouseEvent* e) override {
        const QPoint pos = e->position().toPoint();
        if (pos.x() >= clockLeft_)
            emit owner_.clockClicked(e->button() == Qt::RightButton, e->globalPosition().toPoint());
        else
            emit owner_.addressClicked(mapToGlobal(QPoint(0, 0)));
    }

  private:
    TLevelDisplay& owner_;
    QString addresses_, clock_;
    int clockLeft_ = 0;
};

// ----------------------------------------------------------------- display

TLevelDisplay::TLevelDisplay(QWidget* parent) : QWidget(parent) {
    // The areas get this widget as parent and are deleted by Qt with it. They all have to exist
    // before refreshAll at the end, which uses several of them without checking.
    setAttribute(Qt::WA_OpaquePaintEvent);
    top_ = new LevelFieldsArea(*this, 0, this);
    mid_ = new LevelFieldsArea(*this, 2, this);
    sound_ = new TextBarArea(*this, this);
    meter_ = new MeterArea(*this, this);
    peak_ = new PeakArea(*this, this);
    limits_ = new LimitsArea(*this, this);
    status_ = new TextBarArea(*this, this);
    events_ = new ListArea(*this, false, this);
    blocks_ = new ListArea(*this, true, this);
    clock_ = new ClockArea(*this, this);
    events_->setObjectName(QStringLiteral("pbInfoMessung"));
    blocks_->setObjectName(QStringLiteral("pbMInfo"));
    clock_->setObjectName(QStringLiteral("pbIpInfo"));
    top_->setObjectName(QStringLiteral("pbTop"));
    mid_->setObjectName(QStringLiteral("pbMitte"));
    sound_->setObjectName(QStringLiteral("pbSoundInfo"));
    meter_->setObjectName(QStringLiteral("pbVU"));
    peak_->setObjectName(QStringLiteral("pbPeakDisplay"));
    limits_->setObjectName(QStringLiteral("pbRunten"));
    status_->setObjectName(QStringLiteral("pbStatus"));
    setMinimumSize(480, 320);
    refreshAll(true);
}

TLevelDisplay::~TLevelDisplay() = default;

// Does a complete relayout, not just a refresh, because decimals and separator change the sample
// text that the value fonts are fitted to.
void TLevelDisplay::setConfig(const LevelDisplayConfig& config) {
    config_ = config;
    relayout();
}

void TLevelDisplay::setFieldModes(const std::array<int, 4>& modes) {
    modes_ = modes;
    refreshAll(true);
}

void TLevelDisplay::setDisplayLayout(int layout) {
    // Anything other than the dark layout counts as the light one, so layout_ holds one of two
    // known values.
    layout_ = layout == kLayoutDark ? kLayoutDark : kLayoutSunny;
    relayout();
    update();
}

void TLevelDisplay::setDisplayScale(double scale) {
    // A scale of zero or less is replaced by 1.0, so the box and font arithmetic gets a positive
    // factor.
    scale_ = scale > 0 ? scale : 1.0;
    relayout();
}

TLevelDisplay::FieldView TLevelDisplay::fieldView(int field) const {
    // Uses the effective mode, which depends on whether the search runs, not simply the configured
    // one. The clamp guards the array access alone; the field number itself is passed on
    // unchanged.
    const int mode = EffectiveMode(field, modes_[std::clamp(field, 0, 3)], values_.loudestSearch);
    FieldView v;
    // The blink phase enters here, for the screen; refreshAll publishes the same field with a
    // fixed false instead.
    v.info = BuildMainInfo(mode, config_, values_, blink_.isOff());
    v.label = values_.noValues ? QString() : ModeLabel(mode, config_, values_);
    v.progress = ShowsProgressBar(mode, config_, values_);
    return v;
}

void TLevelDisplay::updateValues(const LevelSnapshot& values) {
    values_ = values;
    // The blink phase moves once per snapshot and before the refresh, so its pace follows the rate
    // of these calls and each new phase is shown at once.
    blink_.advance();
    refreshAll(false);
}

void TLevelDisplay::updateMeter(double peak1, double peak2, double rms1, double rms2,
                                bool audioRunning) {
    // Both channels feed one detector through their larger peak, so clipping in both at the same
    // time is one event.
    if (clip_.update(std::max(peak1, peak2))) {
        ++clips_;
        emit clipDetected();
    }
    // Which column is the reference follows the meter assignment.
    const bool swap = values_.twoMics && values_.refRight;
    // With swapped channels the second one supplies the first column. The second column is always
    // computed, but MeterArea draws it only with two microphones.
    meter_->setLevels(MeterColumn(swap ? peak2 : peak1, swap ? rms2 : rms1),
                      MeterColumn(swap ? peak1 : peak2, swap ? rms1 : rms2), values_.twoMics,
                      audioRunning);
    // The peak panel is rebuilt at every fourth call and published together with its painting, so
    // that both show the same state between two snapshots.
    if (++meterCalls_ % 4 == 0) {
        peakContent_ = BuildPeakPanel(config_, values_, peakLatch_);
        publisher_.publishPeak(peakLatch_);
        peak_->setContent(peakContent_, false);
    }
}

void TLevelDisplay::setSoundLabel(const QString& text) {
    sound_->setTexts(text, {}, {});
}

void TLevelDisplay::setStatusTexts(const QString& left, const QString& centre,
                                   const QString& right) {
    status_->setTexts(left, centre, right);
}

// The limit rows are rebuilt from the current snapshot, since the area takes names and rows
// together.
void TLevelDisplay::setEventInfo(const QString& eventName, const QString& location) {
    eventName_ = eventName;
    location_ = location;
    limits_->setContent(eventName_, location_, LimitRows(config_, values_));
}

void TLevelDisplay::setEvents(std::vector<EventLine> events) {
    events_list_ = std::move(events);
    // A delta of 0 keeps the old position but has it checked against the length of the new list.
    eventTop_ = ScrollEventList(eventTop_, 0, static_cast<int>(events_list_.size()),
                                events_->visibleLines());
    showEvents();
}

void TLevelDisplay::scrollEvents(int delta) {
    eventTop_ = ScrollEventList(eventTop_, delta, static_cast<int>(events_list_.size()),
                                events_->visibleLines());
    showEvents();
}

// Called after each change of the list, its position or the area's height, as all three decide
// which lines and arrows appear. Each line becomes a row with a single cell, the form ListArea
// expects without a table.
void TLevelDisplay::showEvents() {
    const EventListView v = BuildEventList(events_list_, eventTop_, events_->visibleLines());
    std::vector<QStringList> rows;
    for (const QString& l : v.lines)
        rows.push_back(QStringList{l});
    events_->setRows(std::move(rows), {}, v.showUp, v.showDown);
}

void TLevelDisplay::setBlocks(std::vector<TBlockDaten7> blocks) {
    blocks_list_ = std::move(blocks);
    // The inner maximum keeps the upper bound at 0 for an empty list; std::clamp needs bounds in
    // order. A shorter list pulls the position back to its last block.
    blockFirst_ =
        std::clamp(blockFirst_, 0, std::max(0, static_cast<int>(blocks_list_.size()) - 1));
    showBlocks();
}

void TLevelDisplay::scrollBlocks(int delta) {
    // The last block can become the first line shown: with 4 blocks the position stops at 3, and a
    // further step down leaves it there.
    blockFirst_ =
        std::clamp(blockFirst_ + delta, 0, std::max(0, static_cast<int>(blocks_list_.size()) - 1));
    showBlocks();
}

void TLevelDisplay::showBlocks() {
    // Without rating blocks or stored blocks the table is emptied including its header and arrows,
    // so nothing of an earlier measurement remains.
    if (!config_.ratingBlocks || blocks_list_.empty()) {
        blocks_->setRows({}, {}, false, false);
        return;
    }
    const BlockTableView v =
        BuildBlockTable(blocks_list_, blockFirst_, blocks_->visibleLines(), config_);
    blocks_->setRows(v.rows, v.header, v.showUp, v.showDown);
}

void TLevelDisplay::setClock(const ClockInput& clock, const QString& addressText) {
    clock_->setTexts(addressText, ClockText(clock));
}

void TLevelDisplay::setGraphWidget(QWidget* graph) {
    graph_ = graph;
    if (graph) {
        // The new parent takes over ownership. Reparenting hides a widget in Qt, hence the
        // explicit show().
        graph->setParent(this);
        graph->setGeometry(toRect(areas_.graph));
        graph->show();
    }
}

// The title names the position of the field, the text the mode configured for it. The search's
// replacement mode is not considered here. The window closes after 5 seconds.
InfoWindowRequest TLevelDisplay::fieldInfoRequest(int field, QPoint globalPos) const {
    static constexpr int kTitle[4] = {textid::display::kTopValue, textid::display::kMiddleValue,
                                      textid::display::kLowerLeftValue,
                                      textid::display::kLowerRightValue};
    InfoWindowRequest r;
    const int f = std::clamp(field, 0, 3);
    r.x = globalPos.x();
    r.y = globalPos.y();
    r.title = GetText(kTitle[f], config_.langId);
    r.text = ModeTitle(modes_[f], config_.langId, config_.leqFilter, config_.peakFilter);
    r.timeOutMs = 5000;
    r.leftText = GetText(textid::button::kClose, config_.langId);
    r.rightText = GetText(textid::button::kChangeDisplay, config_.langId);
    r.rightCode = 3;
    return r;
}

// Accepts 5 for the block peak and 6 for the maximum. For another number, or a field that is not
// shown, the request comes back with position and time-out but without title and text.
InfoWindowRequest TLevelDisplay::peakInfoRequest(int field, QPoint globalPos,
                                                 const QString& blockRating) const {
    InfoWindowRequest r;
    r.x = globalPos.x();
    r.y = globalPos.y();
    r.timeOutMs = 5000;
    const int L = config_.langId;
    if (field == 5 && peakContent_.showBlock) {
        r.title = GetText(textid::display::kHighestPeakPeriod, L);
        r.text = peakContent_.block.mainText + QLatin1Char(' ') + peakContent_.block.unitText;
        if (!blockRating.isEmpty()) r.text += QLatin1Char('\n') + blockRating;
    } else if (field == 6 && peakContent_.showMax) {
        const CivilTime t = DecodeDateTime(values_.maxPeakTime);
        r.title = GetText(textid::display::kHighestPeakMeasurement, L);
        r.text = peakContent_.max.mainText + QLatin1Char(' ') + peakContent_.max.unitText;
        // Date and time are added only for a set time stamp; without one the decoded date is
        // ignored.
        if (values_.maxPeakTime > 0)
            r.text += QLatin1Char('\n') + GetText(textid::display::kDate, L) +
                      QString::asprintf("%02d.%02d.%04d", t.day, t.month, t.year) +
                      QLatin1Char('\n') + GetText(textid::display::kTime, L) +
                      QString::asprintf("%02d:%02d:%02d", t.hour, t.minute, t.second);
    }
    return r;
}

void TLevelDisplay::refreshAll(bool force) {
    // What the web display serves follows the values, whether painted or not;
    // it carries the colour state without the blink phase.
    for (int f = 0; f < 4; ++f) {
        // Works out the mode the same way as fieldView, so the published field and the painted one
        // show the same quantity.
        const int mode = EffectiveMode(f, modes_[f], values_.loudestSearch);
        publisher_.publish(f, BuildMainInfo(mode, config_, values_, false),
                           ModeLabel(mode, config_, values_));
    }
    // Rebuilt before the three publish calls, so slots 4 to 6 and the painted panel come from one
    // and the same content.
    peakContent_ = BuildPeakPanel(config_, values_, peakLatch_);
    publisher_.publish(4, peakContent_.current, peakContent_.currentLabel);
    publisher_.publish(5, peakContent_.block, peakContent_.blockLabel);
    publisher_.publish(6, peakContent_.max, peakContent_.maxLabel);
    // Stands after the publishing on purpose of order: a hidden window skips the painting work but
    // still delivers current values.
    if (!isVisible() && !force) return;
    top_->refresh(force);
    mid_->refresh(force);
    // The search controls are drawn from the values themselves.
    const bool searchChanged = values_.loudestSearch != shownSearch_.loudestSearch ||
                               values_.testSignalOn != shownSearch_.testSignalOn ||
                               values_.testSignalDb != shownSearch_.testSignalDb ||
                               values_.testSignalAvailable != shownSearch_.testSignalAvailable;
    // Copied after the comparison above, which needs the previous state. A change that arrives
    // while hidden is not lost, because this line is not reached then.
    shownSearch_ = values_;
    peak_->setContent(peakContent_, force || searchChanged);
    limits_->setContent(eventName_, location_, LimitRows(config_, values_));
}

// The areas' rectangles must be computed first, since the child widgets read them back. The lists
// follow the placing because their line count comes from the new height.
void TLevelDisplay::relayout() {
    areas_ = ComputeLayout(width(), height(), scale_);
    top_->setGeometry(toRect(areas_.top));
    mid_->setGeometry(toRect(areas_.mid));
    sound_->setGeometry(toRect(areas_.soundInfo));
    meter_->setGeometry(toRect(areas_.vu));
    peak_->setGeometry(toRect(areas_.peak));
    limits_->setGeometry(toRect(areas_.limits));
    status_->setGeometry(toRect(areas_.status));
    events_->setGeometry(toRect(areas_.events));
    blocks_->setGeometry(toRect(areas_.blocks));
    clock_->setGeometry(toRect(areas_.clock));
    showEvents();
    showBlocks();
    if (graph_) graph_->setGeometry(toRect(areas_.graph));
    // Called explicitly although placing may already have done it: Qt sends no resize event when
    // the size stays the same, yet scale, configuration or layout may have changed.
    top_->relayout();
    mid_->relayout();
    peak_->relayout();
    meter_->forceRepaint();
    refreshAll(true);
}

void TLevelDisplay::resizeEvent(QResizeEvent*) {
    relayout();
}

void TLevelDisplay::showEvent(QShowEvent*) {
    // While the display was hidden, unforced refreshes stopped before the painting part; the
    // forced one brings the areas up to date.
    refreshAll(true);
}

void TLevelDisplay::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    // Fills the gaps between the areas, which paint their own background. Qt does not clear this
    // widget either.
    p.fillRect(e->rect(), background(layout_));
}

}  // namespace sonvera
