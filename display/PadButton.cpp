#include "display/PadButton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "display/DrawModel.h"
#include "display/DrawPrimitives.h"

namespace sonvera {

PadButton::PadButton(const QString& label, QWidget* parent) : QWidget(parent), label_(label) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

void PadButton::setLabel(const QString& label) {
    label_ = label;
    update();
}

int PadButton::preferredWidth() const {
    const QFontMetrics fm(DisplayFont(PadButtonFontPoints(scale_)));
    return PadButtonWidth(fm.horizontalAdvance(label_), scale_);
}

void PadButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int layout = CurrentLayout();
    DrawPadButton(p, rect(), label_, tag_, layout, scale_);
    if (hasFocus()) {
        // Keyboard focus: a thin dotted line inside the shape.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(RoleColor(layout, ColorRole::Text), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(5, 5, -5, -5), 4, 4);
    }
}

void PadButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    tag_ = padtag::Press(tag_);
    update();
}

void PadButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const bool wasHeld = (tag_ & padtag::kHeld) != 0;
    tag_ = padtag::Release(tag_);
    if (rect().contains(e->position().toPoint())) tag_ = padtag::Enter(tag_);
    update();
    if (wasHeld && rect().contains(e->position().toPoint())) emit clicked();
}

void PadButton::enterEvent(QEnterEvent*) {
    tag_ = padtag::Enter(tag_);
    update();
}

void PadButton::leaveEvent(QEvent*) {
    tag_ = padtag::Leave(tag_);
    update();
}

void PadButton::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit clicked();
            return;
        default:
            QWidget::keyPressEvent(e);
    }
}

}  // namespace sonvera
