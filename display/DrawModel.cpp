#include "display/DrawModel.h"

#include <algorithm>

namespace sonvera {

ScaleValues MakeScaleValues(double scale) {
    if (!(scale > 0)) scale = 1.0;
    ScaleValues v;
    v.scale = scale;
    v.iconSize = RoundPx(22 * scale);
    v.margin = RoundPx(16 * scale);
    v.gap = RoundPx(7 * scale);
    v.halfMargin = RoundPx(v.margin * 0.5);
    return v;
}

namespace padtag {
int Press(int tag) {
    return tag | kHeld;
}
int Release(int tag) {
    return tag & 0xFF;
}
int Enter(int tag) {
    return kHover | (tag & kHeld);
}
int Leave(int tag) {
    return tag & kHeld;
}
}  // namespace padtag

PadButtonLook PadButtonLookFor(int tag, double scale) {
    PadButtonLook look;
    look.inset = tag == padtag::kHover ? 1.0 : tag == padtag::kHeldHover ? 3.0 : 1.5;
    look.fillAlpha = tag == padtag::kHover ? 200 : tag == padtag::kIdle ? 40 : 255;
    look.strokeWidth = tag > 0 ? look.inset * scale : 0.0;
    return look;
}

int PadButtonWidth(int textWidth, double scale) {
    return std::max(110, RoundPx(textWidth + 2 * 16 * scale));
}

QPoint PadButtonSizeForLabel(int textWidth, int maxWidth, double scale) {
    const int margin = RoundPx(16 * scale);
    int w = textWidth;
    if (maxWidth > 0) w = std::min(w, maxWidth - 4 * margin);
    w = std::max(w + 2 * margin, RoundPx(110 * scale));
    return {w, PadButtonHeight(scale)};
}

Box IconSquare(const Box& r, double scale) {
    const int s = RoundPx(22 * scale);
    const int left = r.left + (r.width() - s) / 2;
    const int top = r.top + (r.height() - s) / 2;
    return {left, top, left + s, top + s};
}

QPoint FitIntoWorkArea(const Box& rect, const Box& area) {
    const int w = std::min(rect.width(), area.width());
    const int h = std::min(rect.height(), area.height());
    int left = std::max(rect.left, area.left);
    if (left + w > area.right) left = area.right - w;
    int top = std::max(rect.top, area.top);
    if (top + h > area.bottom) top = area.bottom - h;
    return {left, top};
}

QString RecolorSvg(const QString& svg, Argb color) {
    const QString hex =
        QStringLiteral("%1").arg(color & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
    QString out = svg;
    for (const QString& marker : {QStringLiteral("stroke:#"), QStringLiteral("fill:#")}) {
        for (qsizetype at = out.indexOf(marker); at >= 0; at = out.indexOf(marker, at)) {
            at += marker.size();
            out.replace(at, std::min<qsizetype>(6, out.size() - at), hex);
        }
    }
    return out;
}

ProgressBarGeometry ProgressBarFor(const Box& field, double fraction) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    const int h = field.height();
    ProgressBarGeometry g;
    g.barLeft = RoundPx(field.right - 0.05 * field.width());
    for (int i = 0; i < 3; ++i)
        g.quarterY[i] = field.top + h * (i + 1) / 4.0;
    g.fillTop = RoundPx(field.bottom - fraction * h);
    return g;
}

double ProgressBarRadius(double a, int height) {
    return a >= 1 ? a : a * height / 2.0;
}

double FieldFrameRadius(double given, const Box& field) {
    const double r = given > 1 ? given : given * field.height() / 2.0;
    return std::min(r, field.width() / 2.0);
}

NoticeGeometry NoticeSymbolCorner(int boxWidth, int boxHeight, double scale) {
    NoticeGeometry g;
    const double q = 0.2 * boxHeight;
    const double p = 2 * scale;
    g.left = boxWidth - p - q;
    g.top = p;
    g.right = boxWidth - p;
    g.bottom = p + q;
    g.strokeWidth = 2.0 * boxHeight / 285.0;
    g.fontPoints = std::max(1, RoundPx(q * 72 * 0.8 / (scale * 96)));
    return g;
}

}  // namespace sonvera
