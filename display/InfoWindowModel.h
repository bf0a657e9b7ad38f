#pragma once
// The information window without the window: its size, its scrolling and
// its placement on the screen, and which result a way of closing reports.

#include <QPoint>

#include "display/DrawModel.h"

namespace sonvera {

enum class InfoPlacement : int { TopLeft = 0, Centre = 1, BottomRight = 2 };

// Maximum text width: the requested one, or 30 % of the work area when that
// is below the minimum width; never below round(250 * scale).
int InfoTextWidthLimit(int requestedMax, int workAreaWidth, double scale);

struct InfoLayoutInput {
    double scale = 1.0;
    int textWidth = 0;  // laid out with word wrap at InfoTextWidthLimit
    int textHeight = 0;
    int lineStep = 16;  // height of one text line
    int workAreaHeight = 1000;
};

struct InfoLayout {
    int margin = 15;
    int titleHeight = 23;
    int bottomHeight = 40;
    int scrollBarWidth = 20;
    int textBlockWidth = 0;  // at least the minimum width
    int clientWidth = 0;
    int clientHeight = 0;
    bool scroll = false;
    int visibleTextHeight = 0;  // rows of the text area
    int scrollMax = 0;          // scroll positions 0 .. scrollMax
};
InfoLayout LayoutInfoWindow(const InfoLayoutInput& in);

// First text row shown for a scroll position: position * lineStep, moved up
// so the visible rows never pass the end of the text.
int InfoTopRow(int position, int lineStep, int textHeight, int visibleHeight);

// Top-left corner for a window of size w x h anchored at (x, y); a negative
// coordinate centres the window in that direction; the result always lies in
// the work area (as far as the window fits).
QPoint PlaceInfoWindow(int x, int y, int w, int h, InfoPlacement placement, const Box& workArea);

// How the window was closed, and what it reports (-1: nothing).
enum class InfoClose { RightButton, LeftButton, CloseIcon, TimeOut };
struct InfoCodes {
    int right = 0, left = 0, timeOut = 0;
};
// Button and time-out results go out only while the notification gate is
// open, and never a negative one; the close icon always reports 0.
int InfoCloseResult(InfoClose how, const InfoCodes& codes, bool gateOpen);

}  // namespace sonvera
