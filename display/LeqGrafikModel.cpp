/*
 * Turns levels, value counts and time stamps into pixel positions, tick steps, labels and colours;
 * it paints nothing and keeps no state between calls. ChooseView picks the run of values and their
 * pixel spacing, TimeTickStep works from such a spacing, and FirstTick and TickLabel place and
 * name the ticks. VerticalScale maps levels to y, while GraphMapping converts between x and time
 * with the numbers stored in it. Time stamps are days with a fraction, so clock arithmetic goes
 * through whole milliseconds of the day.
 */
#include "display/LeqGrafikModel.h"

#include <algorithm>
#include <cmath>

#include "presets/TextTable.h"

namespace sonvera {

namespace {

// Tick spacing the time grid aims for, px: the step is the first one whose
// spacing reaches kMinTickPx, then it grows until the spacing exceeds kTickPx.
constexpr double kMinTickPx = 50;
constexpr double kTickPx = 60;
// Tick steps in storage intervals.
constexpr int kTickSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 240};
// Beyond 240 intervals the step continues on periods a clock face divides
// (s), so that a graph of many hours or days keeps its ticks on full
// quarter hours, hours and days.
constexpr int kLongTickSeconds[] = {600,   900,   1200,  1800,  3600,   7200,  10800,
                                    14400, 21600, 43200, 86400, 172800, 604800};

// Time of day in whole milliseconds, so that a stamp a hair before a full
// second does not shift its tick.
int64_t msOfDay(TDateTime t) {
    const double day = std::floor(t);
    return std::llround((t - day) * kMsPerDay);
}

}  // namespace

int NormalizedSpan(int storedSpan) {
    return storedSpan < kGraphMinSpan ? kGraphDefaultSpan : storedSpan;
}

bool SpanAccepted(int span, int top) {
    return span <= top;
}
bool TopAccepted(int top, int span) {
    return top >= span;
}
// Of the offered spans and upper edges, 100 dB under an 80 dB edge is the one pair whose lower
// edge falls below 0 dB (80 - 100 = -20); TopOffered excludes the same pair from the other side.
bool SpanOffered(int span, int top) {
    return span != 100 || top > 80;
}
bool TopOffered(int top, int span) {
    return top != 80 || span < 100;
}

// With top 140, span 100 and a plot from y 0 to 200, one dB is 2 px and 90 dB lies at 200 - 50 * 2
// = 100. The upper side is not clamped: a level above the top gives a y above plotTop.
double VerticalScale::y(double level) const {
    const double l = std::max(level, static_cast<double>(lower()));
    return plotBottom - (l - lower()) * pxPerDb();
}

double VerticalScale::yPercent(double level, int leqLimit) const {
    // Share of the limit's energy, 1.0 at the limit.
    const double share = std::pow(10.0, (level - leqLimit) / 10.0);
    // With a limit of 85 dB over a lower edge of 40 dB, a level of 75 dB is a tenth of the energy
    // and is drawn 4.5 dB above the bottom.
    const double yy = plotBottom - share * (leqLimit - lower()) * pxPerDb();
    return std::clamp(yy, plotTop, plotBottom);
}

int DbGridStep(int span, int top) {
    if (span == 40 || span == 60) return 10;
    if (span == 80 || span == 100) return 20;
    if ((top == 120 || top == 140) && span > 100) return 25;
    return 20;
}

// Top 120 with span 80 has step 20 and gives 110, 90, 70 and 50; the next line, 30, would lie
// below the lower edge of 40.
std::vector<double> DbGridLevels(int span, int top) {
    std::vector<double> out;
    const int step = DbGridStep(span, top);
    for (double l = top - step / 2.0; l >= top - span; l -= step)
        out.push_back(l);
    return out;
}

// drawAll takes precedence over the block view, and the block view over the scroll position. Count
// and width are floored first so that negative or zero sizes cannot reach the divisions.
ViewWindow ChooseView(const ViewInput& in) {
    ViewWindow v;
    const int n = std::max(0, in.count);
    const int w = std::max(1, in.width);
    if (in.drawAll) {
        v.count = n;
        v.pxPerValue = n > 0 ? static_cast<double>(w) / n : 1.0;
        return v;
    }
    if (in.blockView && in.blockValues > 0) {
        v.block = true;
        // The width is divided by a whole block's values, so a half-filled block covers the left
        // half and grows to the right.
        v.pxPerValue = static_cast<double>(w) / in.blockValues;
        // More values than a block holds (a late block end) keep the newest.
        v.first = std::clamp(in.blockFirst, std::max(0, n - in.blockValues), n);
        v.count = n - v.first;
        return v;
    }
    v.pxPerValue = 1.0;
    if (n <= w) {
        v.count = n;
        return v;
    }
    v.count = w;
    // Both negative scroll positions show the newest values. With 1000 values in 600 px, a
    // position of 700 is held at 400 so that the window stays full.
    v.first = in.antPos < 0 ? n - w : std::min(in.antPos, n - w);
    return v;
}

// Expects stamps in ascending order and scans back from the newest. A stamp equal to blockStart is
// not part of the block; with no later stamp the result is the vector's size.
int FirstValueAfter(const std::vector<TDateTime>& stamps, TDateTime blockStart) {
    int i = static_cast<int>(stamps.size());
    while (i > 0 && stamps[static_cast<size_t>(i - 1)] > blockStart)
        --i;
    return i;
}

// A start at 10:47:30 with a period of 1800 s is minute 647 of the day; 647 % 30 = 17 is taken
// off, giving 10:30. Periods below a minute count as one minute.
TDateTime FirstBlockStart(TDateTime measurementStart, int periodSeconds) {
    const double day = std::floor(measurementStart);
    const int64_t second = msOfDay(measurementStart) / 1000;
    const int64_t minutes = std::max<int64_t>(1, periodSeconds / 60);
    const int64_t minute = second / 60;
    const int64_t startMinute = minute - minute % minutes;
    return day + static_cast<double>(startMinute * 60) / kSecondsPerDay;
}

int TimeTickStep(double pxPerValue, bool blockView, int intervalSeconds) {
    const double ppv = pxPerValue > 0 ? pxPerValue : 1.0;
    const int interval = std::max(1, intervalSeconds);
    int64_t step = 0;
    for (int s : kTickSteps)
        if (s * ppv >= kMinTickPx) {
            step = s;
            break;
        }
    if (step == 0) {
        for (int secs : kLongTickSeconds) {
            // Rounded up to whole intervals, so a period that is no multiple of the interval
            // becomes slightly longer: 900 s at 7 s per value is 129 values.
            const int64_t s = (secs + interval - 1) / interval;
            if (s > 240 && s * ppv >= kMinTickPx) {
                step = s;
                break;
            }
        }
    }
    if (step == 0) {
        step = (kLongTickSeconds[std::size(kLongTickSeconds) - 1] + interval - 1) / interval;
        while (step * ppv < kMinTickPx)
            step *= 2;
    }
    if (blockView && ppv > 20)
        step = std::max<int64_t>(1, step / 4);
    else if (blockView && ppv > 10)
        step = std::max<int64_t>(1, step / 2);
    // Runs after the block view's refinement, so the final spacing exceeds 60 px in either view.
    // At 1 px per value the table yields 60, which is not above 60, so the step becomes 120.
    while (step * ppv <= kTickPx)
        step *= 2;
    return static_cast<int>(std::min<int64_t>(step, 1 << 30));
}

TDateTime FirstTick(TDateTime start, int tickSeconds) {
    const int64_t periodMs = static_cast<int64_t>(std::max(1, tickSeconds)) * 1000;
    const int64_t ms = msOfDay(start);
    // Rounds up: 10:07:20 with a 900 s period gives 10:15, and a start exactly on a tick stays
    // there. Late in the day the result can be the next midnight.
    const int64_t tick = (ms + periodMs - 1) / periodMs * periodMs;
    return std::floor(start) + static_cast<double>(tick) / kMsPerDay;
}

QString TickLabel(TDateTime t) {
    // Rounding to the nearest second can reach 86400; the modulo turns that into 0:00 instead of
    // 24:00.
    const int64_t s = (msOfDay(t) + 500) / 1000 % 86400;
    const int h = static_cast<int>(s / 3600), m = static_cast<int>(s / 60 % 60),
              sec = static_cast<int>(s % 60);
    QString out = QString::number(h) + ':' + QString::number(m).rightJustified(2, '0');
    if (sec != 0) out += ':' + QString::number(sec).rightJustified(2, '0');
    return out;
}

QString TickDayLabel(TDateTime t) {
    const CivilTime c = DecodeDateTime(t);
    return QString::number(c.day) + '.' + QString::number(c.month) + '.';
}

TDateTime GraphMapping::GetTime(int xpos) const {
    if (faktorIntern <= 0) return 0;
    // Snaps to a whole value: at 2 values per pixel and an offset of 40, x 140 is value 200.
    const double i = std::round(faktorIntern * (xpos - xOffsetPoints));
    if (i < 0 || i > drawRange * faktorIntern) return 0;
    return startIntern + i * intervalIntern / kSecondsPerDay;
}

int GraphMapping::GetXPos(TDateTime zeit) const {
    if (zeit <= startIntern || faktorIntern <= 0 || intervalIntern <= 0) return -1;
    // The added millisecond keeps a stamp that lies a hair below a full second, through rounding
    // of the day fraction, from losing that second.
    const double seconds = std::floor((zeit - startIntern) * kSecondsPerDay + 1e-3);
    return static_cast<int>(std::lround(seconds / intervalIntern / faktorIntern)) + xOffsetPoints;
}

int DrawIntervalSeconds(int recordInterval) {
    return recordInterval < 1 ? 60 : recordInterval;
}

std::vector<ColumnRange> ReduceMinMax(const double* values, int count, int columns) {
    std::vector<ColumnRange> out;
    if (count <= 0 || columns <= 0) return out;
    out.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        const int64_t from = static_cast<int64_t>(c) * count / columns;
        // With fewer values than columns a run would be empty; taking at least one value repeats
        // neighbours instead, so 3 values in 6 columns use indices 0, 0, 1, 1, 2, 2.
        const int64_t to = std::max(from + 1, static_cast<int64_t>(c + 1) * count / columns);
        int64_t lo = from, hi = from;
        for (int64_t i = from + 1; i < to && i < count; ++i) {
            if (values[i] < values[lo]) lo = i;
            if (values[i] > values[hi]) hi = i;
        }
        out.push_back(lo <= hi ? ColumnRange{values[lo], values[hi]}
                               : ColumnRange{values[hi], values[lo]});
    }
    return out;
}

QString GraphCaptionText(GraphCaption c, int langId) {
    struct Pair {
        const char* de;
        const char* en;
    };
    // Indexed by the enum value, so the rows must stay in the order of GraphCaption.
    static constexpr Pair kCaptions[] = {
        {"AutoScroll", "AutoScroll"},
        {"Block", "Block"},
        {"Anfang", "Start"},
        {"Ende", "End"},
        {"Anzeigebereich", "Range"},
        {"Obergrenze", "Upper Limit"},
        {"Farbe", "Colour"},
        {"Strichstärke", "Line Width"},
        {"Dünn", "Thin"},
        {"Normal", "Normal"},
        {"Dick", "Thick"},
        {"Kurven", "Curves"},
        {"Markierung", "Marking"},
        {"LEQ %", "LEQ %"},
        {"Beschriftung", "Labels"},
    };
    const Pair& p = kCaptions[static_cast<int>(c)];
    return QString::fromUtf8(langId == kLangGerman ? p.de : p.en);
}

}  // namespace sonvera

namespace sonvera {

int SliderAntPos(double fraction, int total, int shown) {
    const double f = std::clamp(fraction, 0.0, 1.0);
    // Fraction 0.5 of 1000 values with 200 shown gives 500 - 100 = 400. The clamp below keeps the
    // result at 0 or more, so it never equals one of the negative special positions.
    const int pos = static_cast<int>(std::lround(f * total - shown / 2.0));
    return std::clamp(pos, 0, std::max(0, total - shown));
}

double SliderThumbFraction(const TGraphStatus& s) {
    if (s.total <= 0) return 1.0;
    return std::clamp((s.showStart + s.showEnd + 1) / 2.0 / s.total, 0.0, 1.0);
}

}  // namespace sonvera

namespace sonvera {

namespace {
double luminance(Argb c) {
    const auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(Red(c)) + 0.7152 * lin(Green(c)) + 0.0722 * lin(Blue(c));
}
double contrast(Argb a, Argb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
}  // namespace

// The threshold of 0.18 is about where black and white contrast equally with the background, so
// the chosen direction can reach 3 : 1. Each step mixes from the original colour, not from the
// previous step, and the alpha is kept.
Argb LegibleOn(Argb colour, Argb background) {
    constexpr double kMinContrast = 3.0;
    if (contrast(colour, background) >= kMinContrast) return colour;
    const bool darken = luminance(background) > 0.18;
    Argb c = colour;
    for (int step = 1; step <= 20 && contrast(c, background) < kMinContrast; ++step) {
        const double f = step / 20.0;
        const auto mix = [&](int v) {
            return static_cast<int>(std::lround(darken ? v * (1 - f) : v + (255 - v) * f));
        };
        c = Rgb(mix(Red(colour)), mix(Green(colour)), mix(Blue(colour)), Alpha(colour));
    }
    return c;
}

}  // namespace sonvera
