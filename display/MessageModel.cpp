#include "display/MessageModel.h"

#include <algorithm>

namespace sonvera {

namespace {
int frameOf(double s) {
    return std::max(1, RoundPx(s));
}
int spacingOf(double s) {
    return RoundPx(16 * s);
}
}  // namespace

int MessageWrapWidth(double scale) {
    return RoundPx(400 * scale) - 2 * frameOf(scale) - 2 * spacingOf(scale);
}

MessageLayout LayoutMessage(const MessageLayoutInput& in) {
    const double s = in.scale > 0 ? in.scale : 1.0;
    MessageLayout L;
    L.frame = frameOf(s);
    L.spacing = spacingOf(s);
    L.iconSize = RoundPx(22 * s);
    L.showLeft = in.showLeft;
    L.showRight = in.showRight;
    const int sp = L.spacing;
    const int buttonH = PadButtonHeight(s);
    const int leftW = in.showLeft ? PadButtonWidth(in.leftLabelWidth, s) : 0;
    const int rightW = in.showRight ? PadButtonWidth(in.rightLabelWidth, s) : 0;

    // The text area is as wide as the window allows, wider for a text that
    // does not wrap into it, and wide enough that both buttons sit side by side.
    int areaW = RoundPx(400 * s) - 2 * L.frame;
    areaW = std::max(areaW, in.textWidth + 2 * sp);
    const int buttonsW = (in.showLeft ? leftW + sp : 0) + (in.showRight ? rightW + sp : 0) + sp;
    areaW = std::max(areaW, buttonsW);
    L.clientWidth = areaW + 2 * L.frame;

    L.titleBar = {L.frame, L.frame, L.frame + areaW, L.frame + L.iconSize};
    L.textArea = {L.frame, L.titleBar.bottom, L.frame + areaW,
                  L.titleBar.bottom + in.textHeight + 2 * sp};
    L.panel = {L.frame, L.textArea.bottom, L.frame + areaW, L.textArea.bottom + 2 * sp + buttonH};
    const int buttonTop = L.panel.top + sp;
    L.leftButton = {L.panel.left + sp, buttonTop, L.panel.left + sp + leftW, buttonTop + buttonH};
    L.rightButton = {L.panel.right - sp - rightW, buttonTop, L.panel.right - sp,
                     buttonTop + buttonH};
    L.clientHeight = L.panel.bottom + L.frame;
    return L;
}

}  // namespace sonvera
