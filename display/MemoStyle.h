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
// A dialog whose drawn option marks paint on the window background (the
// basic settings, the audio configuration): that background under the
// dialog's colours, filled, in the program's font.
void StyleMarkDialog(QWidget& dialog, int layout);
void StyleMemo(QPlainTextEdit& memo, int layout);
// An edit, spin box or list box (and its button face) in the layout's control colours.
void StyleControl(QWidget& control, int layout);
void ReplaceMemoText(QPlainTextEdit& memo, const QString& text);

}  // namespace sonvera
