#pragma once
// Windows and text memos in the colours of the layout, and replacing a
// memo's text in one step (one repaint, no flicker line by line).

class QPalette;
class QPlainTextEdit;
class QString;
class QWidget;

namespace sonvera {

// `base` with the colours every window of the program shares: the dialog
// background and text, and the control colours of its edits.
QPalette DialogPalette(const QPalette& base, int layout);
void StyleMemo(QPlainTextEdit& memo, int layout);
// An edit, spin box or list box (and its button face) in the layout's control colours.
void StyleControl(QWidget& control, int layout);
void ReplaceMemoText(QPlainTextEdit& memo, const QString& text);

}  // namespace sonvera
