/*
 * Draws the steps of a wizard from top to bottom. The source functions are asked again at each
 * paint, so the widget keeps no step state and must be repainted when their answers change. Only
 * the width is settled once, in the constructor, from all labels whether shown or not.
 */
#include "display/StepList.h"

#include <QPainter>
#include <algorithm>

#include "display/Colors.h"
#include "display/DrawPrimitives.h"

namespace sonvera {

StepList::StepList(StepListSource source, int maxWidth, QWidget* parent)
    : QWidget(parent), s_(std::move(source)) {
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    int widest = 0;
    for (int i = 0; i < s_.count; ++i)
        widest = std::max(widest, fm.horizontalAdvance(s_.label(i)));
    // Painting insets the text by 26 pixels in all, so 36 leaves 10 to spare; labels cut short by
    // maxWidth wrap instead.
    setFixedWidth(std::min(widest + 36, maxWidth));
}

void StepList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int layout = CurrentLayout();
    p.fillRect(rect(), RoleColor(layout, ColorRole::DialogBackground));
    const int lineH = fontMetrics().height() * 2;
    const int highlighted = s_.current();
    int y = 8;
    for (int i = 0; i < s_.count; ++i) {
        // A hidden entry does not advance y, so the shown ones close up.
        if (!s_.shown(i)) continue;
        const QRect r(6, y, width() - 12, lineH - 4);
        const bool current = i == highlighted;
        if (current) {
            const QColor frame =
                s_.alarm() ? ToQColor(StateColor(layout, 3)) : RoleColor(layout, ColorRole::Accent);
            p.setPen(QPen(frame, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r, 6, 6);
        }
        QFont f = font();
        f.setBold(current);
        p.setFont(f);
        p.setPen(current ? RoleColor(layout, ColorRole::Text) : SecondaryTextColor(layout));
        p.drawText(r.adjusted(10, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
                   s_.label(i));
        y += lineH;
    }
}

QColor SecondaryTextColor(int layout) {
    QColor c = RoleColor(layout, ColorRole::Text);
    c.setAlphaF(0.6);
    return c;
}

}  // namespace sonvera
