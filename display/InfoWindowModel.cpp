/*
 * Works out the information window's geometry and close result from plain numbers, without
 * touching a widget. Text is wrapped at the width limit first; its measured size then goes into
 * the layout, whose scroll range and visible height bound the top row. Nothing is kept between
 * calls.
 */
#include "display/InfoWindowModel.h"

#include <algorithm>

namespace sonvera {

int InfoTextWidthLimit(int requestedMax, int workAreaWidth, double scale) {
    const int w0 = RoundPx(250 * scale);
    // The default -1, like any request below the minimum, means 30 % of the work area: at scale 1
    // a width of 1920 gives 576.
    const int limit = requestedMax < w0 ? RoundPx(0.3 * workAreaWidth) : requestedMax;
    return std::max(limit, w0);
}

InfoLayout LayoutInfoWindow(const InfoLayoutInput& in) {
    const double s = in.scale > 0 ? in.scale : 1.0;
    InfoLayout L;
    L.margin = RoundPx(15 * s);
    L.titleHeight = RoundPx(22 * s) + 1;
    L.bottomHeight = RoundPx(40 * s);
    L.scrollBarWidth = RoundPx(20 * s);
    L.textBlockWidth = std::max(in.textWidth, RoundPx(250 * s));
    const int natural = in.textHeight + L.titleHeight + L.margin + L.bottomHeight;
    const double maxH = 0.8 * in.workAreaHeight;
    L.scroll = natural > maxH;
    L.clientHeight = L.scroll ? RoundPx(maxH) : natural;
    L.clientWidth = L.textBlockWidth + 2 * L.margin + (L.scroll ? L.scrollBarWidth + 1 : 0);
    L.visibleTextHeight = L.clientHeight - L.titleHeight - L.bottomHeight;
    if (L.scroll) {
        const int step = std::max(1, in.lineStep);
        // The added position makes up for the rounding of both divisions: 1000 px of text with 737
        // visible at step 16 gives 62 - 46 + 1 = 17, and InfoTopRow cuts 17 * 16 = 272 back to
        // 263.
        L.scrollMax = std::max(0, in.textHeight / step - L.visibleTextHeight / step + 1);
    }
    return L;
}

int InfoTopRow(int position, int lineStep, int textHeight, int visibleHeight) {
    const int top = std::max(0, position) * std::max(1, lineStep);
    return std::max(0, std::min(top, textHeight - visibleHeight));
}

namespace {
// One axis: anchor, size, placement and the work area's edges.
int placeAxis(int at, int size, InfoPlacement placement, int lo, int hi) {
    int pos;
    if (at < 0) {
        pos = lo + (hi - lo - size) / 2;
    } else {
        pos = at;
        if (placement == InfoPlacement::Centre) pos -= size / 2;
        if (placement == InfoPlacement::BottomRight) pos -= size;
    }
    if (pos + size > hi) pos = hi - size;
    // Checked last, so a window larger than the area keeps its left or top edge inside.
    if (pos < lo) pos = lo;
    return pos;
}
}  // namespace

QPoint PlaceInfoWindow(int x, int y, int w, int h, InfoPlacement placement, const Box& area) {
    return {placeAxis(x, w, placement, area.left, area.right),
            placeAxis(y, h, placement, area.top, area.bottom)};
}

int InfoCloseResult(InfoClose how, const InfoCodes& codes, bool gateOpen) {
    // Decided before the gate, so the icon reports 0 even while the gate is shut.
    if (how == InfoClose::CloseIcon) return 0;
    if (!gateOpen) return -1;
    const int r = how == InfoClose::RightButton  ? codes.right
                  : how == InfoClose::LeftButton ? codes.left
                                                 : codes.timeOut;
    return r < 0 ? -1 : r;
}

}  // namespace sonvera
