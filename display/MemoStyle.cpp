#include "display/MemoStyle.h"

#include <QPlainTextEdit>
#include <QWidget>

#include "display/DrawPrimitives.h"

namespace sonvera {

QPalette DialogPalette(const QPalette& base, int layout) {
    QPalette pal = base;
    pal.setColor(QPalette::Window, RoleColor(layout, ColorRole::DialogBackground));
    pal.setColor(QPalette::WindowText, RoleColor(layout, ColorRole::Text));
    pal.setColor(QPalette::Base, RoleColor(layout, ColorRole::ControlBackground));
    pal.setColor(QPalette::Text, RoleColor(layout, ColorRole::ControlText));
    return pal;
}

void StyleMarkDialog(QWidget& dialog, int layout) {
    QPalette pal = DialogPalette(dialog.palette(), layout);
    pal.setColor(QPalette::Window, RoleColor(layout, ColorRole::WindowBackground));
    dialog.setPalette(pal);
    dialog.setAutoFillBackground(true);
    dialog.setFont(DisplayFont(9));
}

void StyleMemo(QPlainTextEdit& memo, int layout) {
    QPalette pal = memo.palette();
    pal.setColor(QPalette::Base, RoleColor(layout, ColorRole::ControlBackground));
    pal.setColor(QPalette::Text, RoleColor(layout, ColorRole::ControlText));
    memo.setPalette(pal);
    memo.setFont(DisplayFont(9));
}

void StyleControl(QWidget& control, int layout) {
    QPalette pal = control.palette();
    pal.setColor(QPalette::Base, RoleColor(layout, ColorRole::ControlBackground));
    pal.setColor(QPalette::Button, RoleColor(layout, ColorRole::ControlBackground));
    pal.setColor(QPalette::Text, RoleColor(layout, ColorRole::ControlText));
    pal.setColor(QPalette::ButtonText, RoleColor(layout, ColorRole::ControlText));
    control.setPalette(pal);
}

void ReplaceMemoText(QPlainTextEdit& memo, const QString& text) {
    memo.setUpdatesEnabled(false);
    memo.setPlainText(text);
    memo.setUpdatesEnabled(true);
}

}  // namespace sonvera
