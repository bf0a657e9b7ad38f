#pragma once
// TSchalter: an on/off switch without a window of its own; TSchalterH is the
// horizontal capsule form. The left half means "off", the right half "on";
// a point on the centre line belongs to both halves.

#include <QPoint>

#include "display/Colors.h"
#include "display/DrawModel.h"

namespace sonvera {

class TSchalter {
  public:
    virtual ~TSchalter() = default;

    void SetSize(int w, int h);
    void SetPos(QPoint centre);
    void SetSizeAndPos(int w, int h, QPoint centre);
    // Returns whether it changed.
    bool SetEnabled(bool on);
    bool GetIsEnabled() const { return isEnabled; }
    void SetColors(Argb cOff, Argb cOn) {
        clOff = cOff;
        clOn = cOn;
    }
    Argb OnColor() const { return clOn; }
    Argb OffColor() const { return clOff; }
    int GetCenterY() const { return myCenter.y(); }
    QPoint Center() const { return myCenter; }
    int GetWidth() const { return myB; }
    int GetHeight() const { return myH; }
    // Hit tests: true only while enabled, edges included.
    bool IsOff(int x, int y);
    bool IsOn(int x, int y);
    Box BoundsRect();
    Box OffRect() { return update(), rOff; }
    Box OnRect() { return update(), rOn; }
    double HalfWidthLessRadius() { return update(), dx; }
    double Radius() { return update(), dy; }

  protected:
    void update();

    Argb clOn = Rgb(0, 127, 0);
    Argb clOff = Rgb(255, 0, 0);
    QPoint myCenter;
    int myB = 0, myH = 0;
    Box rOn, rOff;
    double dx = 0, dy = 0;
    bool newRects = true;
    bool isEnabled = true;
};

class TSchalterH : public TSchalter {
  public:
    // Width w, height round(w * 17 / 33).
    void SetWidth(int w);
};

}  // namespace sonvera
