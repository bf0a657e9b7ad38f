/*
 * Keeps the geometry of a two-part switch and answers hit tests on it. The setters only store size
 * and centre and raise newRects; each rectangle query runs update() first, which rebuilds both
 * halves if that flag is set.
 */
#include "display/Schalter.h"

namespace sonvera {

void TSchalter::SetSize(int w, int h) {
    if (w == myB && h == myH) return;
    myB = w;
    myH = h;
    newRects = true;
}

void TSchalter::SetPos(QPoint centre) {
    if (centre == myCenter) return;
    myCenter = centre;
    newRects = true;
}

void TSchalter::SetSizeAndPos(int w, int h, QPoint centre) {
    SetSize(w, h);
    SetPos(centre);
}

bool TSchalter::SetEnabled(bool on) {
    const bool changed = on != isEnabled;
    isEnabled = on;
    return changed;
}

void TSchalter::update() {
    if (!newRects) return;
    dy = myH / 2.0;
    // A size of 66 by 34 gives dy 17 and dx 16, so each half reaches 33 pixels out from the
    // centre.
    dx = myB / 2.0 - dy;
    const int cx = myCenter.x();
    const int cy = myCenter.y();
    const int top = RoundPx(cy - dy);
    const int bottom = RoundPx(cy + dy);
    rOff = {RoundPx(cx - dx - dy), top, cx, bottom};
    rOn = {cx, top, RoundPx(cx + dy + dx), bottom};
    newRects = false;
}

bool TSchalter::IsOff(int x, int y) {
    update();
    return isEnabled && rOff.contains(x, y);
}

bool TSchalter::IsOn(int x, int y) {
    update();
    return isEnabled && rOn.contains(x, y);
}

Box TSchalter::BoundsRect() {
    update();
    return {rOff.left, rOn.top, rOn.right, rOff.bottom};
}

void TSchalterH::SetWidth(int w) {
    SetSize(w, RoundPx(w * 17.0 / 33.0));
}

}  // namespace sonvera
