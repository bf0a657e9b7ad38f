#pragma once
// Geometry and state of the drawn controls, kept free of painting so tests
// reach it without a window. Rectangles are edge-exclusive on the right and
// bottom (left, top, right, bottom), like the buffers they are drawn into.

#include <QPoint>
#include <QString>
#include <cmath>

#include "display/Colors.h"

namespace sonvera {

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    bool operator==(const Box&) const = default;
};

inline int RoundPx(double v) {
    return static_cast<int>(std::lround(v));
}

// Sizes derived from the display scale (pixels per inch / 96).
struct ScaleValues {
    double scale = 1.0;
    int iconSize = 22;
    int margin = 16;
    int gap = 7;
    int halfMargin = 8;
};
ScaleValues MakeScaleValues(double scale);

// --- drawn buttons
// The state kept per button: 0 idle, 1 hovered, +256 while the mouse button
// is held, 2 "inside" for buttons that track the mouse by position.
namespace padtag {
inline constexpr int kIdle = 0;
inline constexpr int kHover = 1;
inline constexpr int kInside = 2;
inline constexpr int kHeld = 256;
inline constexpr int kHeldHover = 257;
int Press(int tag);
int Release(int tag);
// Leaving keeps the held bit, so a button pressed and dragged off shows as held.
int Enter(int tag);
int Leave(int tag);
}  // namespace padtag

struct PadButtonLook {
    double inset = 1.5;      // pixels on every side of rounded buttons
    int fillAlpha = 255;     // alpha of the accent fill
    double strokeWidth = 0;  // 0: no outline
};
PadButtonLook PadButtonLookFor(int tag, double scale);

// Width of a drawn button for a label of that measured width.
int PadButtonWidth(int textWidth, double scale);
// Size of a button for a label, optionally cut to a maximum width (<= 0: none).
QPoint PadButtonSizeForLabel(int textWidth, int maxWidth, double scale);
inline int PadButtonHeight(double scale) {
    return RoundPx(33 * scale);
}
inline int PadButtonFontPoints(double scale) {
    return RoundPx(9 * scale);
}

// A square of round(22 * scale) centred in the rectangle (icons).
Box IconSquare(const Box& r, double scale);

// A memo counts as filled in when its text is longer than five characters.
inline bool MemoHasContent(const QString& text) {
    return text.size() > 5;
}

// --- window placement
// Top-left corner that keeps the rectangle inside the work area.
QPoint FitIntoWorkArea(const Box& rect, const Box& workArea);

// --- SVG recolouring: the six hex digits after every "stroke:#" and "fill:#"
// become the colour's RGB in upper-case hex.
QString RecolorSvg(const QString& svg, Argb color);

// --- progress bar of a level field (right 5 % of the field)
struct ProgressBarGeometry {
    int barLeft = 0;
    double quarterY[3] = {0, 0, 0};
    int fillTop = 0;  // first filled row; == bottom when nothing is filled
};
ProgressBarGeometry ProgressBarFor(const Box& field, double fraction);
// Corner radius of the rounded form: a >= 1 is pixels, below that a fraction
// of half the height.
double ProgressBarRadius(double a, int height);
// Field frame radius, never above half the field width.
double FieldFrameRadius(double given, const Box& field);

// --- notice symbol at the top-right corner of a paint box
struct NoticeGeometry {
    double left = 0, top = 0, right = 0, bottom = 0;
    double strokeWidth = 0;
    int fontPoints = 0;
};
NoticeGeometry NoticeSymbolCorner(int boxWidth, int boxHeight, double scale);

}  // namespace sonvera
