#pragma once
// The arithmetic of the level history graph, without painting: the vertical
// scale, the choice of the values shown (auto scroll, end, start, a scroll
// position, the current rating block or everything), the time grid, the
// mapping between x positions and times, and the reduction of many values to
// one column of pixels. TLeqGrafik paints what these decide; tests reach them
// without a window.

#include <QString>
#include <cstdint>
#include <vector>

#include "display/Colors.h"
#include "engine/TDateTime.h"

namespace sonvera {

// Scroll positions of the graph (antPos); n >= 0 is the first value shown.
inline constexpr int kAntAutoScroll = -1;
inline constexpr int kAntEnd = -2;
inline constexpr int kAntStart = 0;

// Where the last drawing put things; the slider reads it.
struct TGraphStatus {
    int status = 0;     // 0 nothing drawn yet, 1 drawn
    int total = 0;      // number of values of the record
    int showStart = 0;  // first value index shown
    int showEnd = -1;   // last value index shown
    int bmSize = 0;     // plot width, px
    int bmLeft = 0;     // plot left edge inside the target, px
};

// --- vertical scale

// Upper edges (GetGraGap) and spans (GetGraRange) the graph offers, dB.
inline constexpr int kGraphTops[] = {160, 140, 120, 100, 80};
inline constexpr int kGraphSpans[] = {40, 60, 80, 100};
// A stored span below this is not a span the graph can show; it is replaced
// by kGraphDefaultSpan (and written back to the record).
inline constexpr int kGraphMinSpan = 21;
inline constexpr int kGraphDefaultSpan = 80;
int NormalizedSpan(int storedSpan);

// The context menu offers a span only where it fits under the upper edge,
// and an upper edge only where the span fits under it.
bool SpanOffered(int span, int top);
bool TopOffered(int top, int span);
// A choice that would put the lower edge below 0 dB is refused.
bool SpanAccepted(int span, int top);
bool TopAccepted(int top, int span);

struct VerticalScale {
    int top = 140;                       // dB at the plot top
    int span = 100;                      // dB from bottom to top
    double plotTop = 0, plotBottom = 0;  // px
    int lower() const { return top - span; }
    double pxPerDb() const { return span > 0 ? (plotBottom - plotTop) / span : 0.0; }
    // y of a level; levels below the lower edge lie on the bottom line.
    double y(double level) const;
    // y of the rating level as a share of the limit's energy: 100 % lies on
    // the limit line, 0 % on the bottom; clamped to the plot.
    double yPercent(double level, int leqLimit) const;
};

// Grid step in dB for the span and the upper edge.
int DbGridStep(int span, int top);
// The grid lines from top to bottom: half a step under the upper edge, then
// every step down to the lower edge.
std::vector<double> DbGridLevels(int span, int top);

// --- which values are shown

struct ViewInput {
    int count = 0;  // values in the record
    int width = 0;  // plot width, px
    int antPos = kAntAutoScroll;
    bool drawAll = false;    // report: every value
    bool blockView = false;  // the current rating block only (already checked possible)
    int blockFirst = 0;      // first value of the current rating block (block view)
    int blockValues = 0;     // values a whole rating block holds (block view)
};

struct ViewWindow {
    int first = 0;          // first value index shown
    int count = 0;          // values shown
    double pxPerValue = 1;  // horizontal distance of two values, px
    bool block = false;     // the block view is in effect
    int last() const { return first + count - 1; }
};
ViewWindow ChooseView(const ViewInput& in);

// The first value of the current rating block: going back from the newest
// value while its time stamp is after the block start.
int FirstValueAfter(const std::vector<TDateTime>& stampsOldestFirst, TDateTime blockStart);

// Start of the current rating block before the first block is stored: the
// measurement start truncated to whole seconds and to a multiple of the
// rating period's minutes.
TDateTime FirstBlockStart(TDateTime measurementStart, int periodSeconds);

// --- time grid

// The tick step in storage intervals for a spacing of pxPerValue between two
// values; in block view the step is made finer for wide value spacing.
int TimeTickStep(double pxPerValue, bool blockView, int intervalSeconds);
// The first tick at or after `start` on a whole multiple of the tick period,
// counted from midnight of the start's day.
TDateTime FirstTick(TDateTime start, int tickSeconds);
// "h:mm", or "h:mm:ss" when the seconds are not zero.
QString TickLabel(TDateTime t);
// "d.M." of the tick's day (for the first tick of each new day).
QString TickDayLabel(TDateTime t);

// --- x <-> time of the last drawing

struct GraphMapping {
    TDateTime startIntern = 0;  // time at the plot's left edge
    int drawRange = 0;          // plot width, px
    int intervalIntern = 60;    // storage interval, s
    int xOffsetPoints = 0;      // x of the plot's left edge in the target, px
    double faktorIntern = 0;    // values per pixel

    // Time at an x position, 0 outside the plot or before the first drawing.
    TDateTime GetTime(int xpos) const;
    // x position of a time, -1 when it is not after the left edge.
    int GetXPos(TDateTime zeit) const;
};

// The storage interval a record's value spacing is drawn with: less than a
// second (an old or empty header) counts as a minute.
int DrawIntervalSeconds(int recordInterval);

// --- many values in few pixels

// One column of pixels: the lowest and highest level falling into it and
// which came first, so a polyline through (first, second) runs in time order.
struct ColumnRange {
    double first = 0, second = 0;
};
// Splits `values` into `columns` equal runs (in order) and keeps each run's
// extremes; no maximum and no minimum of the input is lost.
std::vector<ColumnRange> ReduceMinMax(const double* values, int count, int columns);

// --- the context menu's captions without a text of the text table

enum class GraphCaption {
    AutoScroll,
    Block,
    Start,
    End,
    Range,
    Top,
    Colour,
    LineWidth,
    Thin,
    Normal,
    Thick,
    Curves,
    Mark,
    LeqPercent,
    Labels
};
QString GraphCaptionText(GraphCaption c, int langId);

}  // namespace sonvera

namespace sonvera {

// The slider: the scroll position that puts the middle of a window of
// `shown` values at `fraction` (0 .. 1) of a record of `total` values.
int SliderAntPos(double fraction, int total, int shown);
// The share of the track (0 .. 1) where the thumb of a shown window sits.
double SliderThumbFraction(const TGraphStatus& s);

}  // namespace sonvera

namespace sonvera {

// A curve or label colour made legible on `background`: a colour whose
// luminance contrast to the background is below 3 : 1 (white on the light
// layout, blue on the dark one) is darkened or lightened, keeping its hue,
// until it reaches it. Other colours are returned as they are.
Argb LegibleOn(Argb colour, Argb background);

}  // namespace sonvera
