// The display selection decided without a window: the list of modes, which
// row a press selects, the caption per field, the result handed back and
// the window's sizes.
#include <gtest/gtest.h>

#include <set>

#include "display/LevelDisplayModel.h"
#include "display/SelectDisplayModel.h"
#include "engine/EngineConfig.h"
#include "presets/TextTable.h"

using namespace sonvera;

namespace {
constexpr int kYStep = 20;
constexpr int kListHeight = kSelectRowCount * kYStep + 20;

// The y of the middle of a row.
int rowY(int row) {
    return 10 + row * kYStep + kYStep / 2;
}
}  // namespace

TEST(SelectDisplayModel, ListsEveryFieldModeOnceUnderItsHeading) {
    // Row by row: the mode (-1 heading) and its English text.
    struct Expected {
        int mode;
        const char* text;
    };
    const Expected rows[kSelectRowCount] = {
        {-1, "LEQ"},
        {2, "Leq dB"},
        {3, "Leq percentage"},
        {12, "Leq 120 Minutes accumulated"},
        {15, "LEQ (full)"},
        {-1, "LEQ SHORT TERM"},
        {1, "Leq Short Term"},
        {-1, "Setup Peak - Measurement"},
        {16, "Current Peak Reading"},
        {17, "Highest Peak Value of the current Period"},
        {18, "Highest Peak Value of the current Measurement"},
        {-1, "Preview"},
        {4, "Preview based on Leq"},
        {5, "Preview based on both Leq values"},
        {-1, "Maximum Values"},
        {7, "Maximum Leq"},
        {6, "Maximum Leq Short Term"},
        {-1, "To Give"},
        {8, "Leq Difference to Limit"},
        {9, "Leq Short Time Difference to Limit"},
        {10, "Preview Difference based on Leq"},
        {11, "Preview Difference based on both Leq values"},
        {-1, "Sound Pressure Level"},
        {13, "RMS dB(A) Fast (Average 125 ms)"},
        {14, "RMS dB(A) Slow (Average 1 Second)"},
        {19, "RMS dB(C) Fast (Average 125 ms)"},
        {20, "RMS dB(C) Slow (Average 1 Second)"},
    };
    SelectDisplayModel m;
    m.setFilters(kFilterA, kFilterC);
    std::set<int> offered;
    for (int r = 0; r < kSelectRowCount; ++r) {
        SCOPED_TRACE(r + 1);
        EXPECT_EQ(SelectDisplayRows()[r].mode, rows[r].mode);
        EXPECT_EQ(m.isHeading(r), rows[r].mode == kSelectHeading);
        EXPECT_EQ(m.rowText(r, kLangEnglish), QString::fromUtf8(rows[r].text));
        if (rows[r].mode > 0) {
            EXPECT_TRUE(offered.insert(rows[r].mode).second);
        }
    }
    EXPECT_EQ(offered.size(), 20u);  // modes 1..20, "No Display" is not offered
    EXPECT_FALSE(IsSelectableMode(dmode::kNone));
    EXPECT_FALSE(IsSelectableMode(dmode::kRmsHold));
    EXPECT_FALSE(IsSelectableMode(kSelectHeading));

    // The RMS rows carry the units of the filters in use, in either language.
    m.setFilters(kFilterZ, kFilterA);
    EXPECT_EQ(m.rowText(23, kLangEnglish), QStringLiteral("RMS dB Fast (Average 125 ms)"));
    EXPECT_EQ(m.rowText(26, kLangEnglish), QStringLiteral("RMS dB(A) Slow (Average 1 Second)"));
    EXPECT_EQ(m.rowText(24, kLangGerman), QStringLiteral("RMS dB Slow (Mittelung 1 Sekunde)"));
    EXPECT_TRUE(m.rowText(27, kLangEnglish).isEmpty());
    // The help text names the same filters.
    m.SetCurrentId(dmode::kRmsSlowPeakFilter, 1);
    EXPECT_EQ(m.helpText(kLangEnglish), QStringLiteral("RMS A Slow (Average 1 Second)"));
}

TEST(SelectDisplayModel, APressSelectsOnlyModeRowsInsideTheList) {
    SelectDisplayModel m;
    m.SetCurrentId(dmode::kLeqK, 2);
    ASSERT_EQ(m.selectedRow(), 6);

    struct Case {
        int y;
        int row;  // -1: nothing selectable there
    };
    const Case cases[] = {
        {9, -1},                 // above the first row
        {rowY(0), -1},           // heading "LEQ"
        {10, -1},                // the heading's first pixel
        {30, 1},                 // first pixel of "Leq dB"
        {29, -1},                // last pixel of the heading
        {rowY(7), -1},           // heading of the peaks
        {rowY(8), 8},            // current peak
        {rowY(26), 26},          // last row
        {kListHeight - 10, -1},  // below the last row (the bottom margin)
        {kListHeight + 5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(SelectDisplayModel::rowAt(c.y, kYStep, kListHeight), c.row);
    }

    // A heading changes nothing; a mode row selects its mode.
    EXPECT_FALSE(m.press(rowY(5), kYStep, kListHeight));
    EXPECT_EQ(m.GetCurrentId(), dmode::kLeqK);
    EXPECT_FALSE(m.press(rowY(6), kYStep, kListHeight));  // already selected
    EXPECT_TRUE(m.press(rowY(26), kYStep, kListHeight));
    EXPECT_EQ(m.GetCurrentId(), dmode::kRmsSlowPeakFilter);
    EXPECT_EQ(m.selectedRow(), 26);
    EXPECT_EQ(m.helpText(kLangEnglish), ModeTitle(dmode::kRmsSlowPeakFilter, kLangEnglish));

    // The arrow keys pass the headings and stop at the ends of the list.
    EXPECT_FALSE(m.step(1));
    EXPECT_TRUE(m.step(-1));
    EXPECT_EQ(m.selectedRow(), 25);
    m.SetCurrentId(dmode::kLeqK, 2);  // row 6, below a heading
    EXPECT_TRUE(m.step(-1));
    EXPECT_EQ(m.selectedRow(), 4);
    EXPECT_TRUE(m.step(1));
    EXPECT_TRUE(m.step(1));
    EXPECT_EQ(m.selectedRow(), 8);
    m.SetCurrentId(dmode::kNone, 2);
    EXPECT_TRUE(m.step(1));
    EXPECT_EQ(m.selectedRow(), 1);
    EXPECT_FALSE(m.step(-1));
}

TEST(SelectDisplayModel, CaptionAndSelectionFollowTheField) {
    struct Case {
        int target;
        int captionId;
        int current;  // after SetCurrentId(4, target)
    };
    const Case cases[] = {{1, 94, 4}, {2, 93, 4}, {3, 90, 4}, {4, 91, 4},
                          {0, 92, 0}, {5, 92, 0}, {-1, 92, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        SelectDisplayModel m;
        m.SetCurrentId(dmode::kPreviewLeq, c.target);
        EXPECT_EQ(m.captionTextId(), c.captionId);
        EXPECT_EQ(m.caption(kLangEnglish), GetText(c.captionId, kLangEnglish));
        EXPECT_EQ(m.GetCurrentId(), c.current);
        EXPECT_EQ(m.hasSelection(), c.current != 0);
    }
}

TEST(SelectDisplayModel, OkayGivesFieldAndModeAndNothingWithoutASelection) {
    struct Case {
        int field, mode;
        int64_t result;
    };
    const Case cases[] = {{3, 20, 0x30014}, {1, 2, 0x10002}, {2, 1, 0x20001}, {4, 16, 0x40010}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        SelectDisplayModel m;
        m.SetCurrentId(c.mode, c.field);
        ASSERT_TRUE(m.okayResult().has_value());
        EXPECT_EQ(*m.okayResult(), c.result);
        const std::optional<SelectDisplayChoice> back = DecodeSelectDisplayResult(c.result);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->field, c.field);
        EXPECT_EQ(back->mode, c.mode);
    }

    // A field showing "No Display" (or a mode the list lacks) starts without
    // a selection: "Okay" gives nothing until a row is chosen.
    SelectDisplayModel m;
    m.SetCurrentId(dmode::kNone, 3);
    EXPECT_FALSE(m.hasSelection());
    EXPECT_FALSE(m.okayResult().has_value());
    EXPECT_TRUE(m.helpText(kLangEnglish).isEmpty());
    m.SetCurrentId(dmode::kDeltaRms, 3);
    EXPECT_FALSE(m.okayResult().has_value());
    ASSERT_TRUE(m.press(rowY(1), kYStep, kListHeight));
    EXPECT_EQ(m.okayResult().value_or(0), 0x30002);

    // Without a field to change there is nothing to hand back.
    SelectDisplayModel none;
    none.SetCurrentId(dmode::kLeq, 9);
    ASSERT_TRUE(none.press(rowY(1), kYStep, kListHeight));
    EXPECT_FALSE(none.okayResult().has_value());

    // What the main window refuses: "Cancel", other fields, modes not offered.
    for (int64_t r : {int64_t{kSelectCancelled}, int64_t{0}, int64_t{0x50002}, int64_t{0x00002},
                      int64_t{0x10000}, int64_t{0x10065}, int64_t{0x10015}})
        EXPECT_FALSE(DecodeSelectDisplayResult(r).has_value()) << r;
}

TEST(SelectDisplayModel, SizesFollowTheRowHeight) {
    const SelectDisplaySizes s = SelectDisplaySizesFor(14);
    EXPECT_EQ(s.yStep, 15);  // round(1.1 * 14)
    EXPECT_EQ(s.listHeight, 27 * 15 + 20);
    EXPECT_EQ(s.bottomHeight, 8 * 15 + 20);
    EXPECT_EQ(s.clientHeight, 27 * 15 + s.bottomHeight + 8 + 20);
    EXPECT_EQ(SelectOkRect(540, 140), (Box{384, 101, 534, 134}));
    EXPECT_EQ(SelectCancelRect(540, 140), (Box{384, 62, 534, 95}));
}
