/*
 * Paints a tab bar entirely from the current layout's role colours and installs it in a tab
 * widget. The layout is read anew at each paint, so a repaint is enough to pick up a changed one.
 */
#include "display/LayoutTabWidget.h"

#include <QPainter>

#include "display/Colors.h"
#include "display/DrawPrimitives.h"

namespace sonvera {

namespace {
constexpr int kPadX = 14;       // pixels beside a title
constexpr int kTabHeight = 28;  // pixels
constexpr int kMarkHeight = 3;  // the shown page's accent line
}  // namespace

LayoutTabBar::LayoutTabBar(QWidget* parent) : QTabBar(parent) {
    setDrawBase(false);
    setExpanding(false);
    setFont(DisplayFont(9));
}

QSize LayoutTabBar::tabSizeHint(int index) const {
    // Measured in bold even for tabs drawn in normal weight, so switching pages neither cuts off a
    // title nor shifts the neighbours.
    const QFont bold = DisplayFont(9, true);
    const int w = QFontMetrics(bold).horizontalAdvance(tabText(index)) + 2 * kPadX;
    return {w, kTabHeight};
}

void LayoutTabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int layout = CurrentLayout();
    p.fillRect(rect(), RoleColor(layout, ColorRole::WindowBackground));
    for (int i = 0; i < count(); ++i) {
        const QRect r = tabRect(i);
        const bool shown = i == currentIndex();
        p.fillRect(r, RoleColor(layout, ColorRole::WindowBackground));
        p.setPen(RoleColor(layout, ColorRole::Frame));
        // A one-pixel outline reaches one pixel beyond the rectangle's size, hence the -1.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        if (shown)
            p.fillRect(QRect(r.left(), r.bottom() - kMarkHeight + 1, r.width(), kMarkHeight),
                       RoleColor(layout, ColorRole::Accent));
        p.setFont(DisplayFont(9, shown));
        p.setPen(RoleColor(layout, isTabEnabled(i) ? ColorRole::Text : ColorRole::DisabledText));
        p.drawText(r, Qt::AlignCenter, tabText(i));
    }
}

LayoutTabWidget::LayoutTabWidget(QWidget* parent) : QTabWidget(parent), bar_(new LayoutTabBar) {
    // QTabWidget needs its bar set before the first page is added, and takes ownership of it.
    setTabBar(bar_);
    setDocumentMode(true);
}

}  // namespace sonvera
