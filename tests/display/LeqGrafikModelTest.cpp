// The history graph's arithmetic: which values are shown, the scale, the
// time grid across midnight and across days, x <-> time, and the reduction
// of many values to few pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "display/LeqGrafikModel.h"

using namespace sonvera;

namespace {

TDateTime at(int day, int h, int m, int s = 0) {
    return EncodeDateTime(CivilTime{2025, 12, day, h, m, s, 0});
}

}  // namespace

TEST(LeqGrafikModel, ChoosesTheValuesShownForEachScrollPosition) {
    struct Case {
        int antPos;
        bool drawAll;
        int first, count;
        double pxPerValue;
    };
    // 2000 values in a plot 600 px wide.
    const Case cases[] = {
        {kAntAutoScroll, false, 1400, 600, 1.0}, {kAntEnd, false, 1400, 600, 1.0},
        {kAntStart, false, 0, 600, 1.0},         {700, false, 700, 600, 1.0},
        {1900, false, 1400, 600, 1.0},  // limited to the last full window
        {kAntAutoScroll, true, 0, 2000, 0.3},
    };
    for (const Case& c : cases) {
        ViewInput in;
        in.count = 2000;
        in.width = 600;
        in.antPos = c.antPos;
        in.drawAll = c.drawAll;
        const ViewWindow v = ChooseView(in);
        EXPECT_EQ(v.first, c.first) << c.antPos;
        EXPECT_EQ(v.count, c.count) << c.antPos;
        EXPECT_DOUBLE_EQ(v.pxPerValue, c.pxPerValue) << c.antPos;
    }
    ViewInput few;
    few.count = 300;
    few.width = 600;
    EXPECT_EQ(ChooseView(few).first, 0);
    EXPECT_EQ(ChooseView(few).count, 300);
}

TEST(LeqGrafikModel, BlockViewShowsTheCurrentRatingPeriodAcrossThePlot) {
    // 30-minute blocks stored every second; the current block began 100 values ago.
    std::vector<TDateTime> stamps;
    const TDateTime start = at(14, 21, 0);
    for (int i = 1; i <= 2000; ++i)
        stamps.push_back(start + i / kSecondsPerDay);
    const TDateTime blockStart = start + 1900 / kSecondsPerDay;
    EXPECT_EQ(FirstValueAfter(stamps, blockStart), 1900);
    ViewInput in;
    in.count = 2000;
    in.width = 900;
    in.blockView = true;
    in.blockFirst = 1900;
    in.blockValues = 1800;
    const ViewWindow v = ChooseView(in);
    EXPECT_TRUE(v.block);
    EXPECT_EQ(v.first, 1900);
    EXPECT_EQ(v.count, 100);
    EXPECT_DOUBLE_EQ(v.pxPerValue, 0.5);
    // Before the first block: the start truncated to the period's minutes.
    EXPECT_DOUBLE_EQ(FirstBlockStart(at(14, 21, 47, 31) + 0.4 / kSecondsPerDay, 1800),
                     at(14, 21, 30));
}

TEST(LeqGrafikModel, ScaleMenuRulesAndStoredSpan) {
    EXPECT_EQ(NormalizedSpan(10), 80);
    EXPECT_EQ(NormalizedSpan(0), 80);
    EXPECT_EQ(NormalizedSpan(60), 60);
    EXPECT_FALSE(SpanOffered(100, 80));
    EXPECT_TRUE(SpanOffered(100, 100));
    EXPECT_FALSE(TopOffered(80, 100));
    EXPECT_TRUE(TopOffered(80, 80));
    EXPECT_FALSE(SpanAccepted(100, 80));
    EXPECT_FALSE(TopAccepted(80, 100));
    EXPECT_TRUE(TopAccepted(100, 100));

    struct Step {
        int span, top, step;
    };
    for (const Step s : {Step{40, 140, 10}, Step{60, 80, 10}, Step{80, 160, 20}, Step{100, 140, 20},
                         Step{120, 140, 25}, Step{120, 160, 20}})
        EXPECT_EQ(DbGridStep(s.span, s.top), s.step) << s.span << " " << s.top;
    EXPECT_EQ(DbGridLevels(100, 140), (std::vector<double>{130, 110, 90, 70, 50}));
}

TEST(LeqGrafikModel, LevelsAndLimitShareLandOnTheirHeights) {
    VerticalScale s;
    s.top = 140;
    s.span = 100;
    s.plotTop = 10;
    s.plotBottom = 210;  // 2 px per dB
    EXPECT_DOUBLE_EQ(s.y(140), 10);
    EXPECT_DOUBLE_EQ(s.y(99), 210 - 59 * 2);
    EXPECT_DOUBLE_EQ(s.y(0), 210);  // no data and levels under the scale lie on the bottom
    // 100 % of the limit's energy meets the limit line; half the energy lies
    // half way up to it; far above the limit it is clamped to the top.
    EXPECT_NEAR(s.yPercent(99, 99), s.y(99), 1e-9);
    EXPECT_NEAR(s.yPercent(99 - 10 * std::log10(2.0), 99), 210 - 59.0, 1e-9);
    EXPECT_DOUBLE_EQ(s.yPercent(130, 99), 10);
}

TEST(LeqGrafikModel, TimeTicksStayOnTheClockAcrossMidnightAndDays) {
    // One value per pixel, one value per second: a tick every 120 s.
    EXPECT_EQ(TimeTickStep(1.0, false, 1), 120);
    // The block view with wide values ticks finer, but never closer than 60 px.
    const int block = TimeTickStep(30.0, true, 1);
    EXPECT_GT(block * 30.0, 60.0);
    EXPECT_LT(block, TimeTickStep(30.0, false, 1) + 1);
    // 12 hours of seconds in 1280 px: whole hours.
    const int twelve = TimeTickStep(1280.0 / 43200, false, 1);
    EXPECT_EQ(twelve % 3600, 0);
    // 30 hours of minute values in 1280 px: ticks on a divisor of a day.
    const int thirty = TimeTickStep(1280.0 / 1800, false, 60);
    EXPECT_EQ(86400 % (thirty * 60), 0) << thirty;
    EXPECT_GT(thirty * 60 * (1280.0 / 1800 / 60), 60.0);

    // The first tick after 23:58:30 with a 2-minute step is at midnight of
    // the next day, labelled "0:00"; with a 4-hour step from 22:10 as well.
    const TDateTime t = FirstTick(at(14, 23, 58, 30), 120);
    EXPECT_DOUBLE_EQ(t, at(15, 0, 0));
    EXPECT_EQ(TickLabel(t), "0:00");
    EXPECT_EQ(TickDayLabel(t), "15.12.");
    EXPECT_DOUBLE_EQ(FirstTick(at(14, 22, 10), 4 * 3600), at(15, 0, 0));
    EXPECT_EQ(TickLabel(at(14, 9, 5)), "9:05");
    EXPECT_EQ(TickLabel(at(14, 9, 5, 30)), "9:05:30");
    // A start exactly on a tick is its own first tick.
    EXPECT_DOUBLE_EQ(FirstTick(at(14, 21, 0), 600), at(14, 21, 0));
}

TEST(LeqGrafikModel, TimeAndXPositionMapBothWays) {
    GraphMapping m;
    m.startIntern = at(14, 23, 50);
    m.drawRange = 600;
    m.intervalIntern = 1;
    m.xOffsetPoints = 40;
    m.faktorIntern = 1.0;
    // Value k (k seconds after the left edge) lands at x = 40 + k, also after midnight.
    for (int k : {1, 250, 599}) {
        const TDateTime tk = m.startIntern + k / kSecondsPerDay;
        EXPECT_EQ(m.GetXPos(tk), 40 + k) << k;
        EXPECT_NEAR(m.GetTime(40 + k), tk, 1e-9) << k;
    }
    EXPECT_EQ(m.GetXPos(m.startIntern), -1);
    EXPECT_EQ(m.GetTime(39), 0);
    EXPECT_EQ(m.GetTime(641), 0);
    // The report: 43 200 minute values in 600 px.
    m.intervalIntern = 60;
    m.faktorIntern = 72;
    EXPECT_EQ(m.GetXPos(m.startIntern + 72 * 60 * 10 / kSecondsPerDay), 50);
    GraphMapping none;
    EXPECT_EQ(none.GetTime(100), 0);
    EXPECT_EQ(DrawIntervalSeconds(0), 60);
}

TEST(LeqGrafikModel, ReductionKeepsEveryMaximumAndMinimum) {
    // 43 200 quiet values with single-value spikes and dips, in 1280 columns.
    std::vector<double> v(43200, 90.0);
    const std::vector<int> spikes = {0, 100, 20000, 33333, 43199};
    for (int i : spikes)
        v[static_cast<size_t>(i)] = 120.0 + i % 7;
    v[5000] = 40;
    const std::vector<ColumnRange> cols = ReduceMinMax(v.data(), 43200, 1280);
    ASSERT_EQ(cols.size(), 1280u);
    for (int i : spikes) {
        const size_t c = static_cast<size_t>(static_cast<int64_t>(i) * 1280 / 43200);
        const ColumnRange r = cols[c];
        EXPECT_EQ(std::max(r.first, r.second), v[static_cast<size_t>(i)]) << i;
    }
    double hi = 0, lo = 1e9;
    for (const ColumnRange& r : cols) {
        hi = std::max({hi, r.first, r.second});
        lo = std::min({lo, r.first, r.second});
    }
    EXPECT_EQ(hi, 126.0);
    EXPECT_EQ(lo, 40.0);
    // Within a column the extremes keep their time order.
    const double rising[] = {1, 5, 2, 9};
    const std::vector<ColumnRange> one = ReduceMinMax(rising, 4, 1);
    EXPECT_EQ(one[0].first, 1);
    EXPECT_EQ(one[0].second, 9);
}

TEST(LeqGrafikModel, SliderPositionAndColourLegibility) {
    // Dragging the thumb to the middle of 2000 values shown 600 at a time.
    EXPECT_EQ(SliderAntPos(0.5, 2000, 600), 700);
    EXPECT_EQ(SliderAntPos(0.0, 2000, 600), 0);
    EXPECT_EQ(SliderAntPos(1.0, 2000, 600), 1400);
    // White on the light field is darkened, green on black stays as it is.
    const Argb light = Rgb(224, 224, 224);
    EXPECT_NE(LegibleOn(Rgb(255, 255, 255), light), Rgb(255, 255, 255));
    EXPECT_LT(Red(LegibleOn(Rgb(255, 255, 255), light)), 160);
    EXPECT_EQ(LegibleOn(Rgb(0, 255, 0), Rgb(0, 0, 0)), Rgb(0, 255, 0));
}
