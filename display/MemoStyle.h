#pragma once
// Text memos in the control colours of the layout, and replacing a memo's
// text in one step (one repaint, no flicker line by line).

class QPlainTextEdit;
class QString;

namespace sonvera {

void StyleMemo(QPlainTextEdit& memo, int layout);
void ReplaceMemoText(QPlainTextEdit& memo, const QString& text);

}  // namespace sonvera
