#pragma once
// The layout and results of the modal message window, without the window.
// The window measures its texts and hands the sizes in; everything else is
// arithmetic here.

#include <QString>

#include "display/DrawModel.h"

namespace sonvera {

namespace msgresult {
inline constexpr int kClosed = 1;  // close icon or any way but a button
inline constexpr int kLeft = 2;
inline constexpr int kRight = 4;
}  // namespace msgresult

// A button is shown only for a label of more than one character, so callers
// hide a button with "" or "-".
inline bool MessageButtonShown(const QString& label) {
    return label.trimmed().size() > 1;
}

struct MessageLayoutInput {
    double scale = 1.0;
    int textWidth = 0;  // measured bold text, wrapped at textWrapWidth()
    int textHeight = 0;
    int leftLabelWidth = 0;  // measured label widths (0 when hidden)
    int rightLabelWidth = 0;
    bool showLeft = false;
    bool showRight = false;
};

struct MessageLayout {
    int frame = 1;
    int spacing = 16;
    int iconSize = 22;
    int clientWidth = 400;
    int clientHeight = 0;
    Box titleBar;
    Box textArea;
    Box panel;  // bottom panel holding the buttons
    Box leftButton;
    Box rightButton;
    bool showLeft = false;
    bool showRight = false;
};

// The width at which the message is wrapped for the default window width.
int MessageWrapWidth(double scale);
MessageLayout LayoutMessage(const MessageLayoutInput& in);

}  // namespace sonvera
