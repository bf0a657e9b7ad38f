#pragma once
// The drawn controls on QPainter: buttons, field frames, progress bars, option
// marks, switches, notice symbols and the hint line, all antialiased and in the
// colour roles of a layout. Geometry comes from DrawModel.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

#include "display/Colors.h"
#include "display/DrawModel.h"

class QPainter;

namespace sonvera {

class TSelBox;
class TSchalterH;

QColor ToQColor(Argb c);
QColor RoleColor(int layout, ColorRole role);

// The program's typeface ("Verdana", DejaVu Sans where it is missing), sized
// in points at 96 dots per inch so that sizes are device-independent pixels.
QFont DisplayFont(double points, bool bold = false);
// The same sized by the height of its characters in pixels.
QFont DisplayFontPx(int pixels, bool bold = false);

struct PadButtonStyle {
    bool onDialogBackground = true;
    bool clearFirst = true;
    bool rounded = true;
};
void DrawPadButton(QPainter& p, const QRect& rect, const QString& label, int tag, int layout,
                   double scale, PadButtonStyle style = {});

// Frame of a level field; nothing for fields 10 pixels wide or narrower.
void DrawFieldFrame(QPainter& p, const Box& field, Argb fill, double radius, bool fillOn,
                    bool strokeOn, int layout);
void DrawProgressBar(QPainter& p, const Box& field, double radius, double fraction, int layout);

// Notice symbols: 0 "i" in a circle, 1 the circle filled in the warning
// colour, 2 a warning triangle with "!". Returns the symbol's rectangle.
QRectF DrawNoticeSymbol(QPainter& p, QSize box, int kind, double scale, int layout);
// The square form filling the whole paint box.
void DrawNoticeSymbolSquare(QPainter& p, QSize box, int kind, double scale, int layout);

// A warning-coloured "i" at the left and the text word-wrapped beside it.
void DrawHintLine(QPainter& p, QSize box, double scale, int layout, const QString& text);

// Labels and texts of a level field. labelLine: the y of the field's label
// baseline. The colour is the given one in "Dark", black in "Sunny".
void DrawFieldLabelCentred(QPainter& p, const Box& field, int labelLine, const QString& text,
                           double points, Argb colour, int layout);
// The label's right edge at 40 % of the field width.
void DrawFieldLabelAt40(QPainter& p, const Box& field, int labelLine, const QString& text,
                        double points, Argb colour, int layout);
// Word-wrapped from the field's centre to 2 % before its right edge,
// vertically centred, in the selection colour.
void DrawFieldTextRightHalf(QPainter& p, const Box& field, const QString& text, double points,
                            int layout);

// A heading row of a menu: highlight background, bold centred text.
void DrawMenuHeading(QPainter& p, const QRect& rect, const QString& text);

// The width of an option mark with that label (text width + 23 * scale).
int SelBoxWidth(const TSelBox& mark, const QString& label);

void PaintSelBox(QPainter& p, QSize box, const TSelBox& mark, int layout,
                 const QString* otherLabel = nullptr);
void DrawSwitch(QPainter& p, TSchalterH& sw, bool knobRight, int layout, double scale);

}  // namespace sonvera
