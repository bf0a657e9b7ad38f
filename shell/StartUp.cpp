/*
 * Paints the splash with drawing calls alone, so it needs no image. The constructor sets size and
 * position once from the primary screen through sizeFor; the paint handler then derives the logo's
 * measures from the widget's height and asks for the current layout's colours at every repaint.
 */
#include "shell/StartUp.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "display/Colors.h"
#include "display/DrawPrimitives.h"

namespace sonvera {

TStartUp::TStartUp()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Intro"));
    // Without this the corners outside the rounded plate would be painted as an opaque rectangle.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowOpacity(200.0 / 255.0);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const QSize size = sizeFor(area.width());
    resize(size);
    move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

QSize TStartUp::sizeFor(int workAreaWidth) {
    // Multiplying before dividing matters in integers, since 201 / 1071 alone would be 0. A work
    // area 1920 wide gives 1536 by 288.
    const int w = static_cast<int>(workAreaWidth * 0.8);
    return {w, w * 201 / 1071};
}

void TStartUp::paintEvent(QPaintEvent*) {
    // The logo: a rounded plate, a column of level bars in the state colours
    // and the product name beside it.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int layout = CurrentLayout();
    // The 2-pixel pen straddles the outline, so the inset of 1 keeps its outer half inside the
    // widget.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double h = r.height();
    p.setPen(QPen(RoleColor(layout, ColorRole::Frame), 2));
    p.setBrush(RoleColor(layout, ColorRole::WindowBackground));
    p.drawRoundedRect(r, h * 0.12, h * 0.12);

    const double barW = h * 0.09, gap = h * 0.05, base = r.bottom() - h * 0.2;
    const double heights[] = {0.25, 0.4, 0.55, 0.45, 0.6};
    const int states[] = {1, 1, 2, 1, 3};
    double x = r.left() + h * 0.3;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i) {
        p.setBrush(ToQColor(StateColor(layout, states[i])));
        p.drawRoundedRect(QRectF(x, base - heights[i] * h, barW, heights[i] * h), barW / 3,
                          barW / 3);
        x += barW + gap;
    }
    // x already stands one gap past the last bar; the width leaves the same 0.2 h free at the
    // right as is added at the left.
    const QRectF textRect(x + h * 0.2, r.top(), r.right() - x - h * 0.4, r.height());
    p.setPen(RoleColor(layout, ColorRole::Text));
    p.setFont(DisplayFontPx(static_cast<int>(h * 0.42), true));
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Sonvera"));
    p.setFont(DisplayFontPx(std::max(10, static_cast<int>(h * 0.1))));
    p.setPen(RoleColor(layout, ColorRole::Accent));
    p.drawText(textRect.adjusted(0, 0, 0, -h * 0.1), Qt::AlignRight | Qt::AlignBottom,
               QStringLiteral("2023"));
}

}  // namespace sonvera
