// The correction text editor's model: captions per mode, when a text may be
// applied, the main menu's items, and what is read from and stored into the
// settings record.

#include <gtest/gtest.h>

#include "calibration/EditKorrModel.h"
#include "data/Daten.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {
namespace {

namespace t = textid::korredit;

// Captions come from a text table selected by one global language, so each test starts in English.
// The captions test switches to German at its end, and without this reset its choice would leak
// into tests that compare English wording.
class EditKorrModelTest : public ::testing::Test {
  protected:
    void SetUp() override { SetCurrentLanguage(kLangEnglish); }
};

TEST_F(EditKorrModelTest, CaptionsNameTheWeightingsOfTheMode) {
    const QString place = GetText(t::kImmissionCaption);
    // The mode is a sum of bits: 1 for A, 2 for C, 4 for Flat. Mode 5 is 1 + 4 and must read "A +
    // Flat", the parts in ascending bit order.
    const struct {
        int mode;
        const char* weightings;
    } cases[] = {{1, "A"},        {2, "C"},        {3, "A + C"},       {4, "Flat"},
                 {5, "A + Flat"}, {6, "C + Flat"}, {7, "A + C + Flat"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.mode);
        EditKorrModel m;
        EXPECT_TRUE(m.SetMode(k.mode));
        EXPECT_EQ(m.Getmode(), k.mode);
        EXPECT_EQ(m.caption(), place + QStringLiteral(" (") + QString::fromLatin1(k.weightings) +
                                   QLatin1Char(')'));
        EXPECT_EQ(m.lines(), QStringList({GetText(t::kImmissionLine1), GetText(t::kImmissionLine2),
                                          GetText(t::kImmissionLine3)}));
    }
    EditKorrModel m;
    ASSERT_TRUE(m.SetMode(5));
    EXPECT_EQ(m.caption(), QStringLiteral("Place of relevant immission (A + Flat)"));
    // SetMode reports a change, not validity: a valid mode that is already set also answers false.
    EXPECT_FALSE(m.SetMode(5));  // unchanged
    EXPECT_TRUE(m.SetMode(8));
    EXPECT_EQ(m.caption(), QStringLiteral("Location of measurement"));
    EXPECT_EQ(m.lines().value(0), QStringLiteral("Describe the position of the measurement-mic"));
    EXPECT_EQ(m.lines().value(1), QStringLiteral("used during the show."));
    // A rejected mode leaves the previous one in force. 9 is 8 + 1, so the measurement position
    // cannot be combined with a weighting.
    for (int bad : {0, 9, -1, 16}) {
        EXPECT_FALSE(m.SetMode(bad));
        EXPECT_EQ(m.Getmode(), 8);
    }
    SetCurrentLanguage(kLangGerman);
    EditKorrModel de;
    ASSERT_TRUE(de.SetMode(3));
    EXPECT_EQ(de.caption(), QStringLiteral("Daten Immissionsort (A + C)"));
}

TEST_F(EditKorrModelTest, ApplyNeedsSixCharactersInTheFirstLine) {
    // Only the part before the first newline counts, with outer blanks trimmed but inner ones
    // kept: "Row 12" reaches six only through its blank, while "Row 1" padded to eleven characters
    // still counts as five.
    const struct {
        const char* text;
        bool applicable;
    } cases[] = {
        {"", false},
        {"Row 1", false},
        {"Row 12", true},
        {"   Row 1   ", false},  // blanks do not count
        {"Row\nlong second line", false},
        {"Row 12\n", true},
        {"Tower left", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        EditKorrModel m;
        // The text is kept exactly as given, padding and newline included, even when it may not be
        // applied. The return value and applyAvailable() must agree.
        EXPECT_EQ(m.SetIt(QString::fromUtf8(k.text)), k.applicable);
        EXPECT_EQ(m.applyAvailable(), k.applicable);
        EXPECT_EQ(m.GetIt(), QString::fromUtf8(k.text));
    }
    EXPECT_EQ(EditKorrModel::hint(),
              QStringLiteral("Hint: The first line must contain at least six characters."));
}

TEST_F(EditKorrModelTest, MenuItemsFollowTheDistinctCorrectionTimes) {
    // Times are in days, so these instants lie six hours apart.
    const double a = 45400.5, b = 45400.75, c = 45401.0;
    const QString item = GetText(t::kMenuItem);
    // Weightings with the same time share one item whose mode is the sum of their bits. The group
    // holding the earlier weighting in the order A, C, Z comes first: for a, b, a that is 5 (A +
    // Z) before 2 (C).
    const struct {
        double ta, tc, tz;
        std::vector<std::pair<int, const char*>> items;
    } cases[] = {
        {a, a, a, {{7, ""}}},
        {a, a, b, {{3, " (A + C)"}, {4, " (Z)"}}},
        {a, b, a, {{5, " (A + Z)"}, {2, " (C)"}}},
        {a, b, b, {{1, " (A)"}, {6, " (C + Z)"}}},
        {a, b, c, {{1, " (A)"}, {2, " (C)"}, {4, " (Z)"}}},
    };
    for (const auto& k : cases) {
        const std::vector<KorrTextItem> got = KorrTextItems(k.ta, k.tc, k.tz);
        ASSERT_EQ(got.size(), k.items.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].mode, k.items[i].first);
            EXPECT_EQ(got[i].caption, item + QString::fromLatin1(k.items[i].second));
        }
    }
    // Times a fraction of a millisecond apart are the same instant.
    EXPECT_EQ(KorrTextItems(a, a + 1e-9, a).size(), 1u);
}

TEST_F(EditKorrModelTest, TextsAreReadFromAndStoredIntoTheRecord) {
    TDaten rec;
    rec.InitValues();
    rec.SetKorrText(1, QStringLiteral("text A"));
    rec.SetKorrText(2, QStringLiteral("text C"));
    rec.SetKorrText(4, QStringLiteral("text Z"));
    rec.SetKorrText(8, QStringLiteral("desk"));
    // The highest weighting of the mode gives the text.
    EXPECT_EQ(KorrTextOfMode(rec, 3), QStringLiteral("text C"));
    EXPECT_EQ(KorrTextOfMode(rec, 5), QStringLiteral("text Z"));
    EXPECT_EQ(KorrTextOfMode(rec, 1), QStringLiteral("text A"));
    EXPECT_EQ(KorrTextOfMode(rec, 8), QStringLiteral("desk"));
    // A mode without any weighting bit yields a placeholder, not an empty text.
    EXPECT_EQ(KorrTextOfMode(rec, 0), QStringLiteral("---"));

    // Storing trims the text and writes it to each slot whose bit is in the mode: 5 fills slots 1
    // and 4 and leaves 2 and 8 alone.
    EXPECT_TRUE(StoreKorrText(rec, 5, QStringLiteral(" Row 12 left \n")));
    EXPECT_EQ(rec.GetKorrText(1), QStringLiteral("Row 12 left"));
    EXPECT_EQ(rec.GetKorrText(2), QStringLiteral("text C"));
    EXPECT_EQ(rec.GetKorrText(4), QStringLiteral("Row 12 left"));
    EXPECT_EQ(rec.GetKorrText(8), QStringLiteral("desk"));
    EXPECT_TRUE(StoreKorrText(rec, 8, QStringLiteral("Mixing desk")));
    EXPECT_EQ(rec.GetKorrText(8), QStringLiteral("Mixing desk"));
    EXPECT_EQ(rec.GetKorrText(1), QStringLiteral("Row 12 left"));
    // Too short, or no weighting: nothing is stored.
    EXPECT_FALSE(StoreKorrText(rec, 2, QStringLiteral("short")));
    EXPECT_FALSE(StoreKorrText(rec, 0, QStringLiteral("long enough")));
    EXPECT_EQ(rec.GetKorrText(2), QStringLiteral("text C"));

    rec.SetKorrArt(CorrectionKind::NoCorrection);
    EXPECT_FALSE(MeasurementPositionItemShown(rec));
    rec.SetKorrArt(CorrectionKind::Serial);
    EXPECT_TRUE(MeasurementPositionItemShown(rec));
}

}  // namespace
}  // namespace sonvera
