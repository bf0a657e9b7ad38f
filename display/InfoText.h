#pragma once
// The process-wide information text of the measurement information area.
// Setting a different text asks the main window to repaint that area
// (NotifyCode::InfoAreaRepaint); the same text again posts nothing.

#include <QString>

namespace sonvera {

class NotifySink;

// sink may be null (nothing is posted). Safe from any thread.
void SetInfoText(const QString& text, NotifySink* sink);
QString GetInfoText();

}  // namespace sonvera
