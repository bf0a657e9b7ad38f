// The main level display decided without a window: field content per mode,
// colour states and blinking, labels, the segment meter, click zones and the
// layout of the areas.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "display/LevelDisplayModel.h"
#include "presets/TextTable.h"
#include "tests/support/OverlapRun.h"

using namespace sonvera;

namespace {

// The shared starting point: tests copy it and change single members, so a different default in
// LevelDisplayConfig shifts the expected texts and states of many tests below.
LevelDisplayConfig dinConfig() {
    LevelDisplayConfig c;  // LAeq 30 min fixed 95/99, LAeq10s, LCpeak 130/135
    c.langId = kLangEnglish;
    c.decimals = 1;
    return c;
}

// The levels differ from one another so that a mode reading the wrong member gives a visibly wrong
// text. They also lie on different sides of 95/99 and 130/135, which brings out the states 1, 2
// and 3.
LevelSnapshot measuringSnapshot() {
    LevelSnapshot s;
    s.measuring = true;
    s.leq = 96.04;
    s.leqShare = 0.427;
    s.leqk = 91.26;
    // The count runs at eight per second, so 80 fills the 10 s period and 20 stands for 2.5 s.
    s.leqkCount = 80;  // 10 s filled
    s.expectedLeq = 97.5;
    s.expectedBoth = 98.2;
    s.maxLeq = 97.0;
    s.maxLeqK = 101.3;
    s.leq120 = 94.0;
    s.leqWhole = 93.5;
    s.kA = 120;
    s.kC = 125;
    s.rmsFast = 0.01;  // -40 dBFS
    s.rmsSlow = 0.001;
    s.currentPeak = 128.0;
    s.blockPeak = 131.0;
    s.maxPeak = 136.0;
    return s;
}

}  // namespace

// Each mode's value text, unit, colour state and label at one set of values.
TEST(LevelFields, ModeCatalogueWhileMeasuring) {
    const auto c = dinConfig();
    const auto s = measuringSnapshot();
    struct Case {
        int mode;
        const char* text;
        const char* unit;
        int state;
        const char* label;
    };
    // Mode 3 uses the unrounded level: 10^((96.04 - 99) / 10) is 50.6 %, where 96.0 would give
    // 50.1 %. Modes 8 to 10 are distances to the limit, such as 99 - 91.26 = 7.7, but take their
    // colour from the level behind them. Modes 13 and 14 add kA to the RMS in dBFS: -40 + 120 =
    // 80. The share 0.427 is cut to 42 %, not rounded to 43 %.
    const Case cases[] = {
        {0, "---", "", 0, "No Display Selected"},
        {1, "91.3", "dB(A)", 1, "LAeq10s"},
        {2, "96.0", "dB(A)", 2, "LAeq30min (Fixed), Current: 42%"},
        {3, "50.6", "%", 2, "LAeq30min (Fixed), Current: 42%"},
        {4, "97.5", "dB(A)", 2, "Expectation Value (LAeq30min (Fixed))"},
        {5, "98.2", "dB(A)", 2, "Expectation Value (LAeq30min (Fixed))"},
        {6, "101.3", "dB(A)", 3, "Max LAeq10s of the measurement"},
        {7, "97.0", "dB(A)", 2, "Max LAeq30min (Fixed) of the measurement"},
        {8, "3.0", "dB(A)", 2, "To Give (LAeq30min (Fixed))"},
        {9, "7.7", "dB(A)", 1, "To Give (LAeq10s)"},
        {10, "1.5", "dB(A)", 2, "Preview Difference (LAeq30min (Fixed))"},
        {12, "94.0", "dB(A)", 1, "LAeq120min"},
        {13, "80.0", "dB(A)", 1, "\u0394 RMS A (FAST)"},
        {14, "60.0", "dB(A)", 1, "RMS A Hold (SLOW)"},
        {15, "93.5", "dB(A)", 1, "dB(A) of the whole measurement"},
        {16, "128.0", "dB(C)", 1, "LCpeak (Current)"},
        {17, "131.0", "dB(C)", 2, "Max LCpeak (Intervall)"},
        {18, "136.0", "dB(C)", 3, "Max LCpeak (Measurement)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        const TMainInfo info = BuildMainInfo(k.mode, c, s, false);
        EXPECT_EQ(info.mainText, QString::fromUtf8(k.text));
        EXPECT_EQ(info.unitText, QString::fromUtf8(k.unit));
        EXPECT_EQ(info.brushId, k.state);
        EXPECT_EQ(ModeLabel(k.mode, c, s), QString::fromUtf8(k.label));
    }
    EXPECT_EQ(ModeTitle(2, kLangEnglish), "Leq dB");
    EXPECT_EQ(ModeTitle(13, kLangEnglish), "RMS A Fast (Average 125 ms)");
    EXPECT_EQ(ModeTitle(19, kLangEnglish), "RMS C Fast (Average 125 ms)");
    // The RMS titles name the filters in use.
    EXPECT_EQ(ModeTitle(13, kLangEnglish, kFilterZ, kFilterA), "RMS Z Fast (Average 125 ms)");
    // The first filter argument names the RMS of mode 13 and the second that of modes 19 and 20,
    // so with Z and A mode 20 reads "RMS A".
    EXPECT_EQ(ModeTitle(20, kLangEnglish, kFilterZ, kFilterA), "RMS A Slow (Average 1 Second)");
    EXPECT_FALSE(IsDisplayMode(21));
    // An unknown mode number yields the empty field instead of failing, so a stored mode that no
    // longer exists can't break the display.
    EXPECT_EQ(BuildMainInfo(21, c, s, false).mainText, "---");
}

TEST(LevelFields, IdleShowsOnlyLiveModesAndPeakNeedsCalibration) {
    auto c = dinConfig();
    auto s = measuringSnapshot();
    s.measuring = false;
    // Without a measurement the rating level has no value, no colour and no progress share in its
    // label, while the short-period level goes on showing 91.3.
    const TMainInfo leq = BuildMainInfo(dmode::kLeq, c, s, false);
    EXPECT_EQ(leq.mainText, "---");
    EXPECT_FALSE(leq.hasValue());
    EXPECT_EQ(leq.brushId, 0);
    EXPECT_EQ(ModeLabel(dmode::kLeq, c, s), "LAeq30min (Fixed)");
    EXPECT_EQ(BuildMainInfo(dmode::kLeqK, c, s, false).mainText, "91.3");

    // A calibration value of 0 means that no absolute level can be formed. The field says so with
    // "CAL" in the neutral state rather than showing a number.
    s.kC = 0;
    const TMainInfo peak = BuildMainInfo(dmode::kPeak, c, s, false);
    EXPECT_EQ(peak.mainText, "CAL");
    EXPECT_EQ(peak.brushId, 0);
    EXPECT_EQ(ModeLabel(dmode::kPeak, c, s), "LCpeak");

    s.noValues = true;  // calibration dialog open: empty fields only
    EXPECT_EQ(BuildMainInfo(dmode::kLeqK, c, s, false).mainText, "---");
}

TEST(LevelFields, OutOfRangeValuesShowNoValue) {
    const auto c = dinConfig();
    auto s = measuringSnapshot();
    // Zero, negative numbers, 200.5 and NaN all count as no value. NaN fails every ordered
    // comparison, so a range test that only looks for values outside the bounds would let it
    // through.
    for (double v : {0.0, -3.0, 200.5, std::nan("")}) {
        s.leqk = v;
        EXPECT_EQ(BuildMainInfo(dmode::kLeqK, c, s, false).mainText, "---") << v;
    }
    // The linear RMS needs a range check of its own: 6.0 would convert to about 135.6 dB, which
    // looks like a valid level.
    s.rmsFast = 6.0;  // above 5 linear
    EXPECT_EQ(BuildMainInfo(dmode::kRmsFast, c, s, false).mainText, "---");
    s.expectedLeq = 0;  // no forecast yet: judged as at the warning level
    const TMainInfo prev = BuildMainInfo(dmode::kPreviewToLimit, c, s, false);
    EXPECT_EQ(prev.mainText, "---");
    EXPECT_EQ(prev.brushId, 1);
}

TEST(LevelFields, ColourStateAtTheBoundaries) {
    // Both thresholds are exclusive: 95.0 is still state 1 and 99.0 still state 2. NaN is the
    // exception to ordinary comparison and gives state 3, while 0 means no level and gives state
    // 0.
    EXPECT_EQ(ColorState(99.0, 95, 99, 0, false), 2);  // equal to the limit is not over it
    EXPECT_EQ(ColorState(99.01, 95, 99, 0, false), 3);
    EXPECT_EQ(ColorState(std::nan(""), 95, 99, 0, false), 3);
    EXPECT_EQ(ColorState(95.0, 95, 99, 0, false), 1);
    EXPECT_EQ(ColorState(0.0, 95, 99, 0, false), 0);

    // The rounded value decides: 99.04 shown as "99.0" is not over the limit.
    auto c = dinConfig();
    auto s = measuringSnapshot();
    // With one decimal 99.04 becomes 99.0 and stays in state 2, while 99.06 becomes 99.1 and goes
    // to state 3. Colour and digits therefore can't contradict each other.
    s.leq = 99.04;
    EXPECT_EQ(BuildMainInfo(dmode::kLeq, c, s, false).brushId, 2);
    s.leq = 99.06;
    EXPECT_EQ(BuildMainInfo(dmode::kLeq, c, s, false).brushId, 3);
}

TEST(LevelFields, BlinkPhasesNearTheLimit) {
    auto c = dinConfig();
    auto s = measuringSnapshot();
    s.leq = 98.0;  // limit - 1
    // Captures c by reference, so each call sees the blink mode set just before it. The counter is
    // created anew for each run, so the pattern starts at the same phase.
    auto statesOverCycle = [&] {
        BlinkCounter blink;
        std::vector<int> states;
        for (int i = 0; i < 12; ++i) {
            blink.advance();
            states.push_back(BuildMainInfo(dmode::kLeq, c, s, blink.isOff()).brushId);
        }
        return states;
    };
    c.blinkMode = 3;
    // Every sixth step is the dark phase, shown as state 0, so twelve steps cover two full cycles.
    // In mode 3 the blinking has already begun 1 dB under the limit.
    const std::vector<int> blinking = {2, 2, 2, 2, 2, 0, 2, 2, 2, 2, 2, 0};
    EXPECT_EQ(statesOverCycle(), blinking);
    c.blinkMode = 0;
    EXPECT_EQ(statesOverCycle(), std::vector<int>(12, 2));
    c.blinkMode = 1;  // blinks only from the limit itself
    EXPECT_EQ(statesOverCycle(), std::vector<int>(12, 2));
}

TEST(LevelFields, NeutralBelowWarningWhileASlidingPeriodFills) {
    auto c = dinConfig();
    // A negative period means a sliding one, here 1800 s, and the share of 0.427 says it isn't
    // full yet.
    c.leqPeriod = -1800;
    auto s = measuringSnapshot();
    s.leq = 90;
    // Only the "good" colour is withheld while the period fills: 90 dB gives state 0 with its text
    // shown, but 96 dB is coloured as a warning at once.
    EXPECT_EQ(BuildMainInfo(dmode::kLeq, c, s, false).brushId, 0);
    EXPECT_EQ(BuildMainInfo(dmode::kLeq, c, s, false).mainText, "90.0");
    s.leq = 96;
    EXPECT_EQ(BuildMainInfo(dmode::kLeq, c, s, false).brushId, 2);
    s.leq = 90;
    s.leqShare = 1.0;  // the sliding period is filled
    EXPECT_EQ(BuildMainInfo(dmode::kLeq, c, s, false).brushId, 1);
}

TEST(LevelFields, PercentageIsTheLimitsEnergyShare) {
    // The share is 100 * 10^((level - limit) / 10): 10 dB under the limit leaves a tenth of its
    // energy, and 3 dB over it is nearly double. Values above 100 are not clamped here.
    EXPECT_NEAR(LeqPercentage(99, 99), 100.0, 1e-9);
    EXPECT_NEAR(LeqPercentage(89, 99), 10.0, 1e-9);
    EXPECT_NEAR(LeqPercentage(102, 99), 199.526, 1e-3);
}

TEST(LevelFields, LabelsWhilePeriodsFill) {
    auto c = dinConfig();
    auto s = measuringSnapshot();
    // 20 counts at eight per second are 2.5 s. The suffix appears only until the period is full;
    // with 80 counts the label is plain "LAeq10s".
    s.leqkCount = 20;
    EXPECT_EQ(ModeLabel(dmode::kLeqK, c, s), "LAeq10s (2.5 Seconds)");
    c.leqPeriod = -2;  // whole measurement: no progress share
    EXPECT_EQ(ModeLabel(dmode::kLeq, c, s), "LAeq of the whole measurement");
    c.langId = kLangGerman;
    // The separator comes from the configuration and not from the language, so both have to be set
    // to get "2,5 Sekunden".
    c.decimalSeparator = QLatin1Char(',');
    EXPECT_EQ(ModeLabel(dmode::kLeqK, c, s), "LAeq10s (2,5 Sekunden)");
}

TEST(LevelFields, ProgressBarOnlyWhileThePeriodFills) {
    auto c = dinConfig();
    auto s = measuringSnapshot();
    // Both modes built on the rating level get the bar, since the share 0.427 is below 1. The
    // short-period mode has none, and showProgress switches it off for the rating level too.
    EXPECT_TRUE(ShowsProgressBar(dmode::kLeq, c, s));
    EXPECT_TRUE(ShowsProgressBar(dmode::kLeqPercent, c, s));
    EXPECT_FALSE(ShowsProgressBar(dmode::kLeqK, c, s));
    c.leqPeriod = -2;  // the whole measurement never completes
    EXPECT_FALSE(ShowsProgressBar(dmode::kLeq, c, s));
    c.leqPeriod = 1800;
    c.showProgress = false;
    EXPECT_FALSE(ShowsProgressBar(dmode::kLeq, c, s));
}

TEST(LevelFields, DecimalsAndSeparator) {
    auto c = dinConfig();
    c.decimals = 2;
    c.decimalSeparator = QLatin1Char(',');
    auto s = measuringSnapshot();
    EXPECT_EQ(BuildMainInfo(dmode::kLeq, c, s, false).mainText, "96,04");
    // The sample is "199" with one further 9 for each decimal. It stands in for the value when the
    // font is fitted, so the size doesn't change with the digits on show.
    EXPECT_EQ(ValueSampleText(0, QLatin1Char(',')), "199");
    EXPECT_EQ(ValueSampleText(3, QLatin1Char(',')), "199,999");
}

TEST(PeakPanel, LatchKeepsThePeakAndBlockFieldFollowsRatingBlocks) {
    auto c = dinConfig();
    auto s = measuringSnapshot();
    // The latch belongs to the caller and is updated by BuildPeakPanel, so the same variable must
    // be passed each time; a fresh 0 would lose the peak.
    double latch = 0;
    PeakPanelContent p = BuildPeakPanel(c, s, latch);
    EXPECT_EQ(p.current.mainText, "128.0");
    EXPECT_TRUE(p.showBlock);
    EXPECT_EQ(p.max.brushId, 3);
    s.currentPeak = 0;  // nothing new from the engine: keep the last one
    p = BuildPeakPanel(c, s, latch);
    EXPECT_EQ(p.current.mainText, "128.0");
    c.ratingBlocks = false;
    s.measuring = false;
    p = BuildPeakPanel(c, s, latch);
    EXPECT_FALSE(p.showBlock);
    EXPECT_FALSE(p.showMax);
}

TEST(LimitsPanel, RowOrderFollowsWhichQuantitiesHaveLimits) {
    auto c = dinConfig();
    auto s = measuringSnapshot();
    // Reads c and s by reference, so each later change of c.status is seen by the next call.
    auto order = [&] {
        std::vector<int> q;
        for (const LimitRow& r : LimitRows(c, s))
            q.push_back(r.quantity);
        return q;
    };
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2}));
    // Quantity 0 is the Leq, 1 the short-period level and 2 the peak. Those with status 2 come
    // first, then those with status 1, each group in index order: {1, 2, 2} gives 1, 2, 0.
    c.status = {1, 2, 1};
    EXPECT_EQ(order(), (std::vector<int>{1, 0, 2}));
    c.status = {1, 1, 2};
    EXPECT_EQ(order(), (std::vector<int>{2, 0, 1}));
    c.status = {1, 2, 2};
    EXPECT_EQ(order(), (std::vector<int>{1, 2, 0}));
    c.status = {2, 0, 2};  // a quantity not evaluated has no row
    EXPECT_EQ(order(), (std::vector<int>{0, 2}));

    // The status is still {2, 0, 2} here, so row 1 is the peak and not the short-period level.
    const auto rows = LimitRows(c, s);
    EXPECT_EQ(rows[0].limitText, "99 dB(A)");
    EXPECT_EQ(rows[0].maxText, "97.0 dB(A)");
    EXPECT_EQ(rows[0].maxState, 2);
    EXPECT_EQ(rows[1].maxState, 3);  // peak maximum 136 over 135
    s.measuring = false;
    // The limit stays on show when idle; only the maximum is blank, as it belongs to a
    // measurement.
    EXPECT_TRUE(LimitRows(c, s)[0].maxText.isEmpty());

    // Effective limits carry half a unit of the last decimal (99.5 with none
    // shown); the panel names the limits as set.
    c.decimals = 0;
    c.leqLimit = 99.5;
    c.peakLimit = 134.5;
    c.leqLimitSet = 99;
    c.peakLimitSet = 134;
    const auto set = LimitRows(c, s);
    EXPECT_EQ(set[0].limitText, "99 dB(A)");
    EXPECT_EQ(set[1].limitText, "134 dB(C)");
}

TEST(SegmentMeter, ThresholdsAndColours) {
    // The checks below address segments by index, so a change of the table's ends stops the test
    // here before they mislead. The thresholds fall with the index.
    ASSERT_EQ(kSegmentDb.front(), -0.5);
    ASSERT_EQ(kSegmentDb.back(), -80);
    EXPECT_EQ(SegmentLabel(0), "CLIP");
    EXPECT_EQ(SegmentLabel(2), "-6");
    EXPECT_EQ(SegmentLabel(14), "-30");
    EXPECT_EQ(SegmentLabel(26), "-80");
    EXPECT_EQ(SegmentLabel(1), "");

    // The meter takes linear amplitudes, so the dB figures are converted with 10^(dB / 20); -6 dB
    // becomes about 0.501.
    auto lin = [](double db) { return std::pow(10.0, db / 20.0); };
    // Peak above -0.5 dBFS: the red clip segment; RMS bar from -3 dB down,
    // yellow on segments 1..3 and green below.
    auto col = MeterColumn(lin(-0.2), lin(-2.9));
    EXPECT_EQ(col[0], 3);
    EXPECT_EQ(col[1], 2);
    EXPECT_EQ(col[3], 2);
    EXPECT_EQ(col[4], 1);
    EXPECT_EQ(col[26], 1);

    // Peak mark at -10 dB (segment 4, yellow as a mark), RMS at -31 dB:
    // nothing between the mark and -32.5 dB.
    col = MeterColumn(lin(-9.0), lin(-31.0));
    EXPECT_EQ(col[3], 0);
    // Segment 4 is yellow as a peak mark but was green as part of the RMS bar above, so the colour
    // limits of the two differ.
    EXPECT_EQ(col[4], 2);
    EXPECT_EQ(col[14], 0);  // -30 is not below -31
    EXPECT_EQ(col[15], 1);  // -32.5
    // A peak exactly on a threshold does not light that segment.
    col = MeterColumn(lin(-6.0), 0);
    EXPECT_EQ(col[2], 0);
    EXPECT_EQ(col[3], 2);
    // A mark at segment 6 is green.
    col = MeterColumn(lin(-13.0), 0);
    EXPECT_EQ(col[6], 1);
    // Silence lights nothing.
    col = MeterColumn(0, 0);
    EXPECT_EQ(std::count(col.begin(), col.end(), 0), kSegments);
}

TEST(SegmentMeter, CorrectionMinimumTintsFromItsSegmentDown) {
    EXPECT_FALSE(SegmentBelowCorrectionMinimum(18, -45));  // -40
    EXPECT_TRUE(SegmentBelowCorrectionMinimum(19, -45));   // -45: at the minimum
    EXPECT_TRUE(SegmentBelowCorrectionMinimum(26, -45));
    // The last segment is 26, so index 27 has no threshold and must give false rather than read
    // past the table.
    EXPECT_FALSE(SegmentBelowCorrectionMinimum(27, -45));
}

TEST(SegmentMeter, ClipNoticeOncePerExcursion) {
    ClipNotice n;
    // The notice fires when the level enters the clip range and is armed again only after it has
    // left. 0.96 is about -0.35 dBFS, still above the -0.5 threshold, so it counts as a new
    // excursion after the 0.5.
    EXPECT_FALSE(n.update(0.5));
    EXPECT_TRUE(n.update(0.99));
    EXPECT_FALSE(n.update(1.0));
    EXPECT_FALSE(n.update(0.5));
    EXPECT_TRUE(n.update(0.96));
}

TEST(Layout, TopFieldsAtWindowSizes) {
    Box f1, f2;
    // The 40 px are a margin of 16 above, a gap of 16 and 8 below: the fields run from 16 to 196
    // and from 212 to 392. All of these grow with the scale, so at 1.5 they take 60 px.
    TopFields(800, 400, 1.0, f1, f2);  // a = (400 - 40) / 2 = 180
    EXPECT_EQ(f1, (Box{16, 16, 784, 196}));
    EXPECT_EQ(f2, (Box{16, 212, 784, 392}));
    TopFields(1200, 600, 1.5, f1, f2);  // m = 24, a = 270
    EXPECT_EQ(f1, (Box{24, 24, 1176, 294}));
    EXPECT_EQ(f2, (Box{24, 318, 1176, 588}));
    // (10 - 40) / 2 is negative, so the height has to be limited for the box not to turn upside
    // down.
    TopFields(30, 10, 1.0, f1, f2);  // too small: empty, never inverted
    EXPECT_GE(f1.bottom, f1.top);
}

TEST(Layout, AreasStayInsideTheWindowAndApart) {
    struct Size {
        int w, h;
        double scale;
    };
    for (const Size z : {Size{1024, 700, 1.0}, Size{1920, 1080, 1.5}, Size{640, 400, 1.0}}) {
        SCOPED_TRACE(z.w);
        const DisplayLayout d = ComputeLayout(z.w, z.h, z.scale);
        const Box window{0, 0, z.w, z.h};
        for (const Box& b :
             {d.top, d.mid, d.soundInfo, d.graph, d.vu, d.peak, d.limits, d.status}) {
            EXPECT_GE(b.left, 0);
            EXPECT_GE(b.top, 0);
            EXPECT_LE(b.right, window.right);
            EXPECT_LE(b.bottom, window.bottom);
            EXPECT_GE(b.width(), 0);
            EXPECT_GE(b.height(), 0);
        }
        // Neighbouring areas must share an edge or leave a gap: an overlap would send a click or a
        // repaint to the wrong one.
        EXPECT_EQ(d.top.bottom, d.mid.top);
        EXPECT_LE(d.top.right, d.vu.left);
        EXPECT_LE(d.vu.right, d.peak.left);
        EXPECT_EQ(d.status.bottom, z.h);
        EXPECT_EQ(d.clock.bottom, d.status.top);
        EXPECT_LE(d.events.bottom, d.blocks.top);
        EXPECT_LE(d.blocks.bottom, d.limits.top);
        EXPECT_GT(d.top.height(), d.mid.height());  // the rating level gets the most room
        // Field boxes are relative to pbTop or pbMitte, so they are compared with the size of that
        // area and not with its edges in the window.
        EXPECT_LE(d.field[1].bottom, d.top.height());
        EXPECT_LE(d.field[3].right, d.mid.width());
        EXPECT_LT(d.field[2].right, d.field[3].left);
    }
}

TEST(Layout, ClickZones) {
    // The zones follow the height given: in 400 px they match the fields of the layout test, so
    // 200 falls into the gap and 390 just inside the lower edge's margin or gap gives -1.
    EXPECT_EQ(TopFieldAt(20, 400), 0);
    EXPECT_EQ(TopFieldAt(180, 400), 0);
    EXPECT_EQ(TopFieldAt(200, 400), -1);  // between the fields
    EXPECT_EQ(TopFieldAt(300, 400), 1);
    EXPECT_EQ(TopFieldAt(390, 400), -1);
    EXPECT_EQ(MidFieldAt(10, 70, 600, 144), 2);
    EXPECT_EQ(MidFieldAt(400, 70, 600, 144), 3);
    EXPECT_EQ(MidFieldAt(400, 2, 600, 144), -1);
    // With the flag set, the field's position decides the mode and the configured one, 2 here, is
    // ignored; without it the configured mode is returned unchanged.
    EXPECT_EQ(EffectiveMode(0, 2, true), dmode::kRmsSlow);
    EXPECT_EQ(EffectiveMode(3, 2, true), dmode::kDeltaRmsPeakFilter);
    EXPECT_EQ(EffectiveMode(0, 2, false), 2);
}

TEST(Fonts, LargestSizeThatFitsAndMoreDecimalsFitSmaller) {
    // A stand-in typeface: every character 0.6 x size wide, 1.2 x size high.
    auto measureOf = [](const QString& t) {
        // The text is captured by value because the returned function outlives the temporary
        // string it was made from.
        return [t](int size) { return QSizeF(t.size() * 0.6 * size, 1.2 * size); };
    };
    // Height-bound: 1.2 x 126 = 151.2 <= 152 for either sample.
    EXPECT_EQ(FitFontSize(measureOf(ValueSampleText(0, '.')), 720, 152), 126);
    EXPECT_EQ(FitFontSize(measureOf(ValueSampleText(3, '.')), 720, 152), 126);
    // Width-bound: 3 x 0.6 x 166 = 298.8 and 7 x 0.6 x 71 = 298.2 <= 300.
    EXPECT_EQ(FitFontSize(measureOf(ValueSampleText(0, '.')), 300, 1000), 166);
    EXPECT_EQ(FitFontSize(measureOf(ValueSampleText(3, '.')), 300, 1000), 71);
    EXPECT_EQ(FitFontSize(measureOf("199"), 1, 1), 4);  // nothing fits: the smallest size
}

TEST(FieldCache, RepaintsOnlyWhatChanged) {
    FieldChangeCache cache;
    TMainInfo a{"96", "dB(A)", 2, 96};
    // changed() compares and stores in one call, so asking twice about the same content gives true
    // and then false. It should be called once per field and update, or a repaint is lost.
    EXPECT_TRUE(cache.changed(0, a, "L"));
    EXPECT_FALSE(cache.changed(0, a, "L"));
    EXPECT_TRUE(cache.changed(0, a, "L2"));
    a.brushId = 0;  // blink phase
    EXPECT_TRUE(cache.changed(0, a, "L2"));
    EXPECT_TRUE(cache.changed(1, a, "L2"));  // fields are independent
    // The last argument forces a repaint of unchanged content; clear() has the same effect on the
    // next call by forgetting what was stored.
    EXPECT_TRUE(cache.changed(0, a, "L2", true));
    cache.clear();
    EXPECT_TRUE(cache.changed(0, a, "L2"));
}

TEST(Publisher, ArraysCountChangesAndReadSafelyFromAnotherThread) {
    DisplayPublisher pub;
    TMainInfo a{"96", "dB(A)", 2, 96};
    EXPECT_TRUE(pub.publish(0, a, "LAeq"));
    EXPECT_FALSE(pub.publish(0, a, "LAeq"));
    DisplayArrays s = pub.snapshot();
    EXPECT_EQ(s.aFeldWert[0], "96;dB(A)");
    EXPECT_EQ(s.aStatusColor[0], 2);
    // Value and label have separate counters, which rise only on a change: the second, identical
    // publish leaves both at 1.
    EXPECT_EQ(s.aStatusWert[0], 1);
    EXPECT_EQ(s.aStatusLabel[0], 1);
    // Index 9 lies outside the arrays and must be refused without writing.
    EXPECT_FALSE(pub.publish(9, a, "x"));

    // The reader checks every snapshot while the writer publishes (the two
    // are sure to overlap: see RunReaderAgainstWriter).
    std::atomic<int> torn{0};
    const test::OverlapRun run = test::RunReaderAgainstWriter(
        [&] {
            const DisplayArrays r = pub.snapshot();
            // A count of 0 means nothing has been published yet and is skipped. The first write is
            // "98", the second "97" and so on, so text and counter agree in parity unless they
            // come from two different writes.
            const int n = r.aStatusWert[1];
            // value and counter are written together: an even counter means "97".
            if (n > 0 && (r.aFeldWert[1] == "97;dB(A)") != (n % 2 == 0)) ++torn;
            return n;
        },
        [&](int i) {
            pub.publish(1, TMainInfo{i % 2 ? "97" : "98", "dB(A)", 1, 0}, "L");
        });
    EXPECT_EQ(torn.load(), 0);
    // The texts alternate, so no publish is dropped as unchanged and the counter ends at the
    // number of writes.
    EXPECT_EQ(pub.snapshot().aStatusWert[1], run.written);
    // The reader saw the arrays while they changed: a counter between none and all.
    EXPECT_GE(run.countsSeen, 2);
    EXPECT_GT(run.firstSeen, 0);
    EXPECT_LT(run.firstSeen, run.written);
}

TEST(StartModes, RatedQuantitiesGetAField) {
    using M = std::array<int, 4>;
    // Only the first two places may change. A missing rated mode takes the first of them that
    // doesn't already hold a rated one: {1, 6, ...} keeps the 1 and replaces the 6 with 2.
    EXPECT_EQ(ModesForStart({1, 6, 3, 4}, true, true), (M{1, 2, 3, 4}));  // Leq beside LeqK
    EXPECT_EQ(ModesForStart({7, 6, 3, 4}, true, true), (M{2, 1, 3, 4}));  // both missing
    EXPECT_EQ(ModesForStart({3, 4, 2, 1}, true, true), (M{3, 4, 2, 1}));  // both shown already
    // The two flags stand for the Leq and the short-period level: with the second alone, just mode
    // 1 is added and the 6 stays.
    EXPECT_EQ(ModesForStart({16, 6, 3, 4}, false, true), (M{1, 6, 3, 4}));
    EXPECT_EQ(ModesForStart({16, 6, 3, 4}, false, false), (M{16, 6, 3, 4}));
}

TEST(ClockLine, ModesAndAddresses) {
    ClockInput in;
    in.now = EncodeDateTime({2026, 12, 14, 21, 5, 9, 0});
    EXPECT_EQ(ClockText(in), "21:05:09");
    in.timeShowMode = 2;
    EXPECT_EQ(ClockText(in), "00:00:00");  // idle
    in.measuring = true;
    in.elapsedSeconds = 100 * 3600 + 61;  // hours are not wrapped
    EXPECT_EQ(ClockText(in), "100:01:01");
    in.timeShowMode = 3;
    EXPECT_EQ(ClockText(in), "---");  // no duration set
    // Mode 3 counts down: 90 minutes are 5400 s, less 3600 s leaves 30 minutes. At 6000 s the
    // difference is -600 and is held at zero.
    in.durationMinutes = 90;
    in.elapsedSeconds = 3600;
    EXPECT_EQ(ClockText(in), "00:30:00");
    in.elapsedSeconds = 6000;  // past the end: never negative
    EXPECT_EQ(ClockText(in), "00:00:00");

    const std::vector<ServerAddress> a = {{"192.168.1.20", 80}, {"10.0.0.5", 8080}};
    // Port 80 is left out as the default for HTTP, while 8080 is written after the address.
    EXPECT_EQ(AddressText(a, true, false, kLangEnglish), "192.168.1.20 \u2022 10.0.0.5:8080");
    EXPECT_EQ(AddressText(a, false, false, kLangEnglish), "TCP/IP Server");
    EXPECT_EQ(AddressText(a, false, true, kLangEnglish), "");
}

TEST(EventList, NewestFirstAndScrolling) {
    std::vector<EventLine> ev;
    for (int i = 0; i < 5; ++i)
        ev.push_back({EncodeDateTime({2026, 12, 14, 20, i, 0, 0}), QStringLiteral("e%1").arg(i)});
    // Events are kept oldest first and shown in reverse. The second argument counts the lines
    // scrolled away from the newest, so 0 puts e4 on top.
    EventListView v = BuildEventList(ev, 0, 3);
    ASSERT_EQ(v.lines.size(), 3u);
    EXPECT_EQ(v.lines[0], "20:04:00: e4");
    EXPECT_FALSE(v.showUp);
    EXPECT_TRUE(v.showDown);
    // The top line is held between 0 and count - visible: a step of 5 from 0 is cut to 5 - 3 = 2,
    // and a step of -1 stays at 0.
    const int top = ScrollEventList(0, 5, 5, 3);
    EXPECT_EQ(top, 2);  // stops when the oldest line is at the bottom
    v = BuildEventList(ev, top, 3);
    EXPECT_EQ(v.lines.back(), "20:00:00: e0");
    EXPECT_TRUE(v.showUp);
    EXPECT_FALSE(v.showDown);
    EXPECT_EQ(ScrollEventList(0, -1, 5, 3), 0);
    EXPECT_TRUE(BuildEventList({}, 0, 3).lines.empty());
}

TEST(BlockTable, RowsFromTheFirstShownBlock) {
    auto c = dinConfig();
    std::vector<TBlockDaten7> blocks(3);
    for (int i = 0; i < 3; ++i) {
        // 30 * (i + 1) % 60 gives the minutes 30, 0 and 30, all within the hour of 20, so the
        // block at index 1 ends at 20:00:00.
        blocks[i].ende = EncodeDateTime({2026, 12, 14, 20, 30 * (i + 1) % 60, 0, 0});
        blocks[i].leq = 95 + i;
        blocks[i].leqK = 99;
        blocks[i].dBCMax = i == 2 ? 0 : 130;
    }
    // Starting at index 1 leaves two of the three blocks, fewer than the five rows asked for.
    // Block 0 is hidden above, hence showUp, and a peak of 0 is written as "---".
    BlockTableView v = BuildBlockTable(blocks, 1, 5, c);
    ASSERT_EQ(v.rows.size(), 2u);
    EXPECT_EQ(v.header[1], "LAeq30min");
    EXPECT_EQ(v.rows[0], (QStringList{"20:00:00", "96.0", "99.0", "130.0"}));
    EXPECT_EQ(v.rows[1][3], "---");
    EXPECT_TRUE(v.showUp);
    EXPECT_FALSE(v.showDown);
    EXPECT_TRUE(BuildBlockTable({}, 0, 5, c).rows.empty());
}

TEST(Config, FromTheBuiltInPreset) {
    const LevelDisplayConfig c =
        ConfigFromPreset(DinPreset(), {94, 98, 129, 134}, 3, true, true, kLangEnglish);
    EXPECT_EQ(c.leqFilter, 1);
    EXPECT_EQ(c.leqPeriod, DinPreset().messungen[0].Dauer);
    EXPECT_EQ(c.peakFilter, DinPreset().messungen[2].Filter);
    EXPECT_EQ(c.leqLimit, 98);  // the effective limit, not the preset's
    EXPECT_EQ(c.peakWarn, 129);
    EXPECT_EQ(c.blinkMode, 3);
    EXPECT_EQ(c.status[0], DinPreset().messungen[0].Status);
}

TEST(SearchControls, GeometryAndHits) {
    const SearchControls c = SearchControlsLayout({0, 100, 100, 250});
    // The switch keeps a shape of 33 to 17 whatever width the box allows, so its height is derived
    // from the width and rounded to whole pixels.
    EXPECT_EQ(c.switchArea.height(), RoundPx(c.switchArea.width() * 17.0 / 33.0));
    EXPECT_LE(c.switchArea.bottom, c.down.top);
    EXPECT_LT(c.down.right, c.up.left);
    EXPECT_LE(c.up.bottom, c.bar.top);
    EXPECT_LE(c.bar.bottom, 250);
    const int cy = (c.switchArea.top + c.switchArea.bottom) / 2;
    // The switch answers as two halves, 1 on the left and 2 on the right; the buttons give 3 and
    // 4. The bar only displays, so a click on it gives 0.
    EXPECT_EQ(SearchControlAt(c, c.switchArea.left + 2, cy), 1);
    EXPECT_EQ(SearchControlAt(c, c.switchArea.right - 2, cy), 2);
    EXPECT_EQ(SearchControlAt(c, c.down.left + 1, c.down.top + 1), 3);
    EXPECT_EQ(SearchControlAt(c, c.up.right - 1, c.up.bottom - 1), 4);
    EXPECT_EQ(SearchControlAt(c, c.bar.left + 1, c.bar.top + 1), 0);
    EXPECT_EQ(TestLevelFraction(-80), 0.0);
    // The bar spans -80 to 0 dB: (-20 + 80) / 80 is 0.75. Levels beyond either end are held at 0
    // and 1.
    EXPECT_EQ(TestLevelFraction(-20), 0.75);
    EXPECT_EQ(TestLevelFraction(6), 1.0);
    EXPECT_EQ(TestLevelFraction(-120), 0.0);
}
