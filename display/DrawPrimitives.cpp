#include "display/DrawPrimitives.h"

#include <QFontInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <algorithm>

#include "display/Schalter.h"
#include "display/SelBox.h"

namespace sonvera {

QColor ToQColor(Argb c) {
    return QColor(Red(c), Green(c), Blue(c), Alpha(c));
}

QColor RoleColor(int layout, ColorRole role) {
    return ToQColor(LayoutColor(layout, role));
}

QFont DisplayFont(double points, bool bold) {
    return DisplayFontPx(std::max(1, RoundPx(points * 96.0 / 72.0)), bold);
}

QFont DisplayFontPx(int pixels, bool bold) {
    QFont f;
    f.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(std::max(1, pixels));
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

namespace {
QRectF toRectF(const Box& b) {
    return QRectF(b.left, b.top, b.width(), b.height());
}
}  // namespace

void DrawPadButton(QPainter& p, const QRect& rect, const QString& label, int tag, int layout,
                   double scale, PadButtonStyle style) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (style.clearFirst) {
        p.fillRect(rect, RoleColor(layout, style.onDialogBackground ? ColorRole::DialogBackground
                                                                    : ColorRole::WindowBackground));
    }
    const PadButtonLook look = PadButtonLookFor(tag, scale);
    const ScaleValues sv = MakeScaleValues(scale);
    QRectF shape =
        style.rounded ? QRectF(rect).adjusted(look.inset, look.inset, -look.inset, -look.inset)
                      : QRectF(rect).adjusted(sv.margin, sv.halfMargin, -sv.margin, -sv.halfMargin);
    p.setBrush(ToQColor(WithAlpha(LayoutColor(layout, ColorRole::Accent), look.fillAlpha)));
    if (look.strokeWidth > 0) {
        p.setPen(QPen(RoleColor(layout, ColorRole::ButtonStroke), look.strokeWidth));
    } else {
        p.setPen(Qt::NoPen);
    }
    p.drawRoundedRect(shape, kFieldRadius, kFieldRadius);
    p.setFont(DisplayFont(PadButtonFontPoints(scale)));
    p.setPen(RoleColor(layout, ColorRole::Text));
    const QRect textRect = shape.toRect().adjusted(4, 0, -4, 0);
    const QString shown = p.fontMetrics().elidedText(label, Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, shown);
    p.restore();
}

void DrawFieldFrame(QPainter& p, const Box& field, Argb fill, double radius, bool fillOn,
                    bool strokeOn, int layout) {
    if ((!fillOn && !strokeOn) || field.width() <= 10) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fillOn ? QBrush(ToQColor(fill)) : QBrush(Qt::NoBrush));
    p.setPen(strokeOn ? QPen(RoleColor(layout, ColorRole::Frame), 1) : QPen(Qt::NoPen));
    const double r = FieldFrameRadius(radius, field);
    const QRectF rect = toRectF(field).adjusted(0.5, 0.5, -0.5, -0.5);
    if (r > 1) {
        p.drawRoundedRect(rect, r, r);
    } else {
        p.drawRect(rect);
    }
    p.restore();
}

void DrawProgressBar(QPainter& p, const Box& field, double radius, double fraction, int layout) {
    const ProgressBarGeometry g = ProgressBarFor(field, fraction);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const bool rounded = radius > 0;
    const QColor colour = RoleColor(layout, rounded ? ColorRole::Progress : ColorRole::Frame);
    p.setPen(QPen(colour, 1));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(g.barLeft + 0.5, field.top), QPointF(g.barLeft + 0.5, field.bottom));
    if (!rounded)
        p.drawRect(QRectF(g.barLeft + 0.5, field.top + 0.5, field.right - g.barLeft - 1,
                          field.height() - 1));
    for (double y : g.quarterY)
        p.drawLine(QPointF(g.barLeft, y), QPointF(field.right, y));
    if (g.fillTop < field.bottom) {
        const QRectF fillRect(g.barLeft, g.fillTop, field.right - g.barLeft,
                              field.bottom - g.fillTop);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        if (rounded) {
            // The fill follows the field's rounded lower-right corner.
            const double r = ProgressBarRadius(radius, field.height());
            QPainterPath fieldShape;
            fieldShape.addRoundedRect(toRectF(field), r, r);
            QPainterPath bar;
            bar.addRect(fillRect);
            p.drawPath(bar.intersected(fieldShape));
        } else {
            p.drawRect(fillRect);
        }
    }
    p.restore();
}

namespace {

void drawSymbol(QPainter& p, const QRectF& r, int kind, double stroke, int layout,
                ColorRole circleStroke, int fontPoints) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor warn = ToQColor(StateColor(layout, 2));
    QPen pen(RoleColor(layout, circleStroke), stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    QFont f = DisplayFont(fontPoints, true);
    QColor textColour = RoleColor(layout, ColorRole::Text);
    QString glyph = QStringLiteral("i");
    const QRectF inner = r.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    if (kind == 2) {
        pen.setColor(Qt::black);
        p.setPen(pen);
        p.setBrush(warn);
        const QPointF pts[3] = {
            {inner.center().x(), inner.top()}, inner.bottomRight(), inner.bottomLeft()};
        p.drawPolygon(pts, 3);
        textColour = Qt::black;
        glyph = QStringLiteral("!");
    } else {
        p.setPen(pen);
        p.setBrush(kind == 1 ? QBrush(warn) : QBrush(Qt::NoBrush));
        p.drawEllipse(inner);
        if (kind == 1) textColour = Qt::black;
    }
    p.setFont(f);
    p.setPen(textColour);
    // The "!" sits low in the triangle, where it is widest.
    const QRectF textRect = kind == 2 ? inner.adjusted(0, inner.height() * 0.25, 0, 0) : inner;
    p.drawText(textRect, Qt::AlignCenter, glyph);
}

}  // namespace

QRectF DrawNoticeSymbol(QPainter& p, QSize box, int kind, double scale, int layout) {
    const NoticeGeometry g = NoticeSymbolCorner(box.width(), box.height(), scale);
    const QRectF r(g.left, g.top, g.right - g.left, g.bottom - g.top);
    p.save();
    drawSymbol(p, r, kind, g.strokeWidth, layout, ColorRole::SymbolStroke, g.fontPoints);
    p.restore();
    return r;
}

void DrawNoticeSymbolSquare(QPainter& p, QSize box, int kind, double scale, int layout) {
    const double q = box.height();
    const double d = 5 * scale;
    const QRectF r(d, d, q - 2 * d, q - 2 * d);
    const int points = std::max(1, RoundPx(r.height() * 72 * 0.6 / (scale * 96)));
    p.save();
    p.fillRect(QRect(QPoint(0, 0), box), RoleColor(layout, ColorRole::WindowBackground));
    drawSymbol(p, r, kind, 2 * 5 * q / 285, layout, ColorRole::Text, points);
    p.restore();
}

void DrawHintLine(QPainter& p, QSize box, double scale, int layout, const QString& text) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(QRect(QPoint(0, 0), box), RoleColor(layout, ColorRole::WindowBackground));
    const double h = box.height();
    const double radius = 0.4 * h - scale;
    const QPointF centre(0.4 * h + scale, h / 2);
    p.setPen(QPen(Qt::black, scale));
    p.setBrush(ToQColor(StateColor(layout, 2)));
    p.drawEllipse(centre, radius, radius);
    p.setFont(DisplayFont(RoundPx(12 * scale) * 0.75, true));
    p.setPen(Qt::black);
    p.drawText(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius),
               Qt::AlignCenter, QStringLiteral("i"));
    const double left = h + scale;
    p.setFont(DisplayFont(9 * scale));
    p.setPen(RoleColor(layout, ColorRole::Text));
    p.drawText(QRectF(left, 0, box.width() - left, h),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
    p.restore();
}

namespace {
QColor fieldLabelColour(Argb colour, int layout) {
    return layout == kLayoutSunny ? QColor(Qt::black) : ToQColor(colour);
}
}  // namespace

void DrawFieldLabelCentred(QPainter& p, const Box& field, int labelLine, const QString& text,
                           double points, Argb colour, int layout) {
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(DisplayFont(points));
    p.setPen(fieldLabelColour(colour, layout));
    const int w = p.fontMetrics().horizontalAdvance(text);
    p.drawText(QPoint(field.left + (field.width() - w) / 2, labelLine), text);
    p.restore();
}

void DrawFieldLabelAt40(QPainter& p, const Box& field, int labelLine, const QString& text,
                        double points, Argb colour, int layout) {
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(DisplayFont(points));
    p.setPen(fieldLabelColour(colour, layout));
    const int w = p.fontMetrics().horizontalAdvance(text);
    p.drawText(QPoint(field.left + RoundPx(0.4 * field.width()) - w, labelLine), text);
    p.restore();
}

void DrawFieldTextRightHalf(QPainter& p, const Box& field, const QString& text, double points,
                            int layout) {
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(DisplayFont(points));
    p.setPen(RoleColor(layout, ColorRole::Selection));
    const int left = field.left + field.width() / 2;
    const int right = field.right - RoundPx(0.02 * field.width());
    p.drawText(QRect(left, field.top, right - left, field.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
    p.restore();
}

void DrawMenuHeading(QPainter& p, const QRect& rect, const QString& text) {
    p.save();
    const QPalette pal;
    p.fillRect(rect, pal.color(QPalette::Highlight));
    QFont f = p.font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(pal.color(QPalette::HighlightedText));
    p.drawText(rect, Qt::AlignCenter, text);
    p.restore();
}

int SelBoxWidth(const TSelBox& mark, const QString& label) {
    const QFontMetrics fm(DisplayFont(RoundPx(9 * mark.Scale())));
    return mark.WidthFor(fm.horizontalAdvance(label));
}

void PaintSelBox(QPainter& p, QSize box, const TSelBox& mark, int layout,
                 const QString* otherLabel) {
    const double s = mark.Scale();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(QRect(QPoint(0, 0), box), RoleColor(layout, ColorRole::WindowBackground));
    p.setPen(QPen(RoleColor(layout, ColorRole::Outline), s));
    p.setBrush(
        RoleColor(layout, mark.GetIsSelected() ? ColorRole::Accent : ColorRole::UnselectedMark));
    p.drawEllipse(QPointF(8 * s, box.height() / 2.0), 7 * s, 7 * s);
    p.setFont(DisplayFont(RoundPx(9 * s)));
    p.setPen(RoleColor(layout, mark.GetIsEnabled() ? ColorRole::Text : ColorRole::DisabledText));
    const int x = RoundPx(23 * s);
    p.drawText(QRect(x, 0, box.width() - x, box.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               otherLabel ? *otherLabel : mark.Label());
    p.restore();
}

void DrawSwitch(QPainter& p, TSchalterH& sw, bool knobRight, int layout, double scale) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double dy = sw.Radius();
    const double dx = sw.HalfWidthLessRadius();
    const QPointF c = sw.Center();
    const bool enabled = sw.GetIsEnabled();
    const QColor outline = RoleColor(layout, ColorRole::Outline);
    p.setPen(QPen(outline, 2 * scale));
    p.setBrush(!enabled    ? RoleColor(layout, ColorRole::WindowBackground)
               : knobRight ? ToQColor(sw.OnColor())
                           : ToQColor(sw.OffColor()));
    // The capsule: two half circles joined by straight edges.
    p.drawRoundedRect(QRectF(c.x() - dx - dy, c.y() - dy, 2 * (dx + dy), 2 * dy), dy, dy);
    const double knobR = std::max(1.0, dy - 2 * scale);
    const QPointF knob(knobRight ? c.x() + dx : c.x() - dx, c.y());
    p.setBrush(enabled ? QBrush(outline) : QBrush(Qt::NoBrush));
    p.drawEllipse(knob, knobR, knobR);
    p.restore();
}

}  // namespace sonvera
