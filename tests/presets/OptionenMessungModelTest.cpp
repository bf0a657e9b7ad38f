/*
 * Exercises the editor model of the measurement options against a live preset handler and reads
 * both sides: what the controls show and what the handler holds under kUserId. Open fills the
 * editor from the chosen preset and must come before a control is read. From then on an edit
 * reaches the user preset at once, with no separate step to apply it, and Cancel puts back what
 * was there at opening. Model and fixture work on the same handler, so a preset stored before Open
 * decides what a test sees. The period conversion is checked apart, with neither model nor
 * handler.
 */
#include "presets/OptionenMessungModel.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "presets/TextTable.h"

namespace sonvera {
namespace {

// GoogleTest builds a new fixture for each test, so edits to the user preset and saved files do
// not carry over from one test to the next.
class OptionsModel : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        ASSERT_TRUE(QDir().mkpath(user()));
        SetCurrentLanguage(kLangEnglish);
    }
    QString user() const { return tmp_.filePath(QStringLiteral("SV_PRESETS")); }

    // Must stay ahead of presets_: members are built in the order they are declared, and user()
    // reads tmp_ to form the folder path the handler is given.
    QTemporaryDir tmp_;
    TSVPresetHandler presets_{QString(), user()};
};

// Lets the tests name a stored value instead of a row number, so they hold when a list is
// reordered. A value the list lacks gives -1.
int indexOf(OptionList list, int32_t value) {
    const auto c = Choices(list);
    for (size_t i = 0; i < c.size(); ++i)
        if (c[i].value == value) return static_cast<int>(i);
    return -1;
}

// A user preset whose every value is one the editor can show, none of them
// the built-in preset's.
TSVPreset editable() {
    TSVPreset p = DinPreset();
    // The third figure is the averaging period in seconds, and its sign picks the kind: -900 is a
    // moving window of 15 minutes, 1800 would be a fixed one of 30.
    p.messungen[0] = {1, 2, -900, 97.0, 100.0, 2};
    // Weighting and both levels repeat those of entry 0, because one control serves both entries:
    // a change of LeqFilter, WarnLeq or MaxLeq is written to the two alike.
    p.messungen[1] = {1, 2, 60, 97.0, 100.0, 1};
    p.messungen[2] = {2, 4, 6000, 128.0, 137.0, 1};
    // The editor has one description field for these three texts, so they hold the same words
    // here.
    p.vor = p.InfoD = p.InfoE = QStringLiteral("Open air 2027");
    p.kalAb = false;
    p.checkH = false;
    p.offCheck = false;
    // Allowed together with offCheck = false; with the check at the end switched on, the model
    // clears this switch.
    p.endDirect = true;
    p.naKoS = 1;
    p.isUser = true;
    return p;
}

TEST_F(OptionsModel, EveryControlShowsTheStoredPresetAndWritesItBack) {
    const TSVPreset stored = editable();
    presets_.SetPreset(TSVPresetHandler::kUserId, stored);
    OptionenMessungModel m(presets_);
    m.Open(TSVPresetHandler::kUserId);

    EXPECT_EQ(m.choiceIndex(OptionList::LeqPeriod), indexOf(OptionList::LeqPeriod, -900));
    EXPECT_EQ(m.choiceIndex(OptionList::ShortPeriod), indexOf(OptionList::ShortPeriod, 60));
    EXPECT_EQ(m.choiceIndex(OptionList::LeqFilter), indexOf(OptionList::LeqFilter, 2));
    EXPECT_EQ(m.choiceIndex(OptionList::PeakFilter), indexOf(OptionList::PeakFilter, 4));
    EXPECT_EQ(m.choiceIndex(OptionList::PeakAveraging), indexOf(OptionList::PeakAveraging, 6000));
    EXPECT_EQ(m.choiceIndex(OptionList::Decimals), indexOf(OptionList::Decimals, 1));
    EXPECT_EQ(m.level(OptionLevel::WarnLeq), 97);
    EXPECT_EQ(m.level(OptionLevel::MaxLeq), 100);
    EXPECT_EQ(m.level(OptionLevel::WarnPeak), 128);
    EXPECT_EQ(m.level(OptionLevel::MaxPeak), 137);
    EXPECT_EQ(m.description(), QStringLiteral("Open air 2027"));
    EXPECT_FALSE(m.check(OptionCheck::KalStart));
    EXPECT_FALSE(m.check(OptionCheck::Headroom));
    EXPECT_FALSE(m.check(OptionCheck::KalEnd));
    EXPECT_TRUE(m.check(OptionCheck::EndDirect));
    // Status 2 in entry 0 counts as monitored, status 1 in the other two does not.
    EXPECT_TRUE(m.monitored(0));
    EXPECT_FALSE(m.monitored(1));
    EXPECT_FALSE(m.monitored(2));
    // Opening alone changes nothing.
    EXPECT_EQ(presets_.GetPreset(TSVPresetHandler::kUserId), stored);

    // Every control, set, lands in its field and at once in the user preset.
    m.setChoice(OptionList::LeqPeriod, indexOf(OptionList::LeqPeriod, kRatingWholeMeasurement));
    // The new values differ from the stored ones (60 becomes 5, weighting 2 becomes 4, decimals 1
    // become 2), so a control that did not write would be noticed.
    m.setChoice(OptionList::ShortPeriod, indexOf(OptionList::ShortPeriod, 5));
    m.setChoice(OptionList::LeqFilter, indexOf(OptionList::LeqFilter, 4));
    m.setChoice(OptionList::PeakFilter, indexOf(OptionList::PeakFilter, 2));
    m.setChoice(OptionList::PeakAveraging, indexOf(OptionList::PeakAveraging, 2));
    m.setChoice(OptionList::Decimals, indexOf(OptionList::Decimals, 2));
    m.setLevel(OptionLevel::WarnLeq, 96);
    m.setLevel(OptionLevel::MaxLeq, 101);
    m.setLevel(OptionLevel::WarnPeak, 131);
    m.setLevel(OptionLevel::MaxPeak, 138);
    m.setDescription(QStringLiteral("Hall B"));
    m.setCheck(OptionCheck::KalStart, true);
    m.setCheck(OptionCheck::Headroom, true);
    // A toggle, not a setter: entry 2 starts with status 1, so one call turns monitoring on.
    m.toggleMonitored(2);
    // Read from the handler, not from the model, to show that the edits arrived without any call
    // to apply them.
    const TSVPreset u = presets_.GetPreset(TSVPresetHandler::kUserId);
    const auto& e = u.messungen;
    EXPECT_EQ(e[0].Dauer, kRatingWholeMeasurement);
    EXPECT_EQ(e[1].Dauer, 5);
    EXPECT_EQ(e[0].Filter, 4);
    EXPECT_EQ(e[1].Filter, 4);  // the short-term level is weighted alike
    EXPECT_EQ(e[2].Filter, 2);
    EXPECT_EQ(e[2].Dauer, 2);
    EXPECT_EQ(u.naKoS, 2);
    EXPECT_EQ(e[0].Gelb, 96.0);
    EXPECT_EQ(e[1].Gelb, 96.0);
    EXPECT_EQ(e[0].Rot, 101.0);
    EXPECT_EQ(e[1].Rot, 101.0);
    EXPECT_EQ(e[2].Gelb, 131.0);
    EXPECT_EQ(e[2].Rot, 138.0);
    EXPECT_EQ(u.vor, QStringLiteral("Hall B"));
    EXPECT_EQ(u.InfoD, QStringLiteral("Hall B"));
    EXPECT_EQ(u.InfoE, QStringLiteral("Hall B"));
    EXPECT_TRUE(u.kalAb);
    EXPECT_TRUE(u.checkH);
    EXPECT_EQ(e[2].Status, protstatus::kMonitored);
    EXPECT_EQ(m.uPreLa(), u);
    // The labels follow the edited values: the period now covers the whole measurement, and the
    // peak weighting went from 4 to 2, which gives the C in LCpeak.
    EXPECT_EQ(m.monitorLabel(0), QStringLiteral("Leq of the whole measurement"));
    EXPECT_EQ(m.monitorLabel(2), QStringLiteral("LCpeak"));

    // Levels stay within what a measurement record keeps.
    m.setLevel(OptionLevel::MaxLeq, 250);
    // A level beyond the range is cut to its upper end, not refused: had 250 been ignored, the
    // level would still read 101.
    EXPECT_EQ(m.level(OptionLevel::MaxLeq), LevelRangeOf(OptionLevel::MaxLeq).hi);

    // Cancel brings back the preset the dialog opened with.
    m.Cancel();
    EXPECT_EQ(presets_.GetPreset(TSVPresetHandler::kUserId), stored);
}

// Here Open itself writes to the user preset: a stored value with no item in its list is replaced
// by the list's fall-back, so that the preset and the screen agree. A period of 1234 becomes 1800,
// one of 7 becomes 10, and decimals 5 become 0.
TEST_F(OptionsModel, ValuesNoControlShowsFallBackAndThePresetHoldsWhatIsShown) {
    TSVPreset p = DinPreset();
    p.messungen[0].Filter = 8;
    p.messungen[0].Dauer = 1234;
    p.messungen[1].Dauer = 7;
    p.messungen[2].Filter = 3;
    p.messungen[2].Dauer = 100;
    p.naKoS = 5;
    presets_.SetPreset(TSVPresetHandler::kUserId, p);
    OptionenMessungModel m(presets_);
    m.Open(TSVPresetHandler::kUserId);
    const TSVPreset u = presets_.GetPreset(TSVPresetHandler::kUserId);
    EXPECT_EQ(u.messungen[0].Dauer, 1800);
    EXPECT_EQ(u.messungen[0].Filter, 1);
    EXPECT_EQ(u.messungen[1].Filter, 1);
    EXPECT_EQ(u.messungen[1].Dauer, 10);
    EXPECT_EQ(u.messungen[2].Filter, 2);
    EXPECT_EQ(u.messungen[2].Dauer, kPeakWindowImpulse);
    EXPECT_EQ(u.naKoS, 0);
    // Each list got a stored value it cannot show, so each must now stand on its fall-back item.
    for (OptionList list : kOptionLists)
        EXPECT_EQ(Choices(list)[m.choiceIndex(list)].value, FallbackValue(list));
    // Cancel keeps the stored values as they were.
    m.Cancel();
    // The preset kept for Cancel is the one from before the fall-backs were put in, so 1234 and
    // the other odd values return unchanged.
    EXPECT_EQ(presets_.GetPreset(TSVPresetHandler::kUserId), p);
}

// A stored period may be a row number of an older list instead of seconds. A value that is an item
// of the present list is taken as it is, and the row reading applies to the rest.
TEST(LeqPeriodPositions, OlderListPositionsOnlyWhereNoItemOfTheListIsMeant) {
    struct Case {
        int32_t stored, shown;
    };
    // Left is the stored figure, right the period shown. 1 is read as a row and gives 3600, while
    // -2 stays -2 although its neighbour -1 turns into -3600. The row reading ends at 30 in both
    // directions; 31 already falls back.
    const Case cases[] =
        {
            {0, 1800},   {1, 3600},    {2, -60},     {3, -300},
            {4, -600},   {5, -1800},   {6, -3600},   {30, -3600},
            {-1, -3600}, {-30, -3600}, {-2, -2},  // the whole measurement is an item of the list
            {60, 60},    {-60, -60},   {7200, 7200}, {-7200, -7200},
            {31, 1800},  {-31, 1800},  // no position, no item: the fall-back
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Goes from the row back to its value, so the check does not depend on where the item
        // stands in the list.
        EXPECT_EQ(
            Choices(OptionList::LeqPeriod)[ChoiceIndex(OptionList::LeqPeriod, c.stored)].value,
            c.shown);
    }
}

TEST_F(OptionsModel, MonitoringAndEndSwitchesKeepTheirRules) {
    OptionenMessungModel m(presets_);
    m.Open(TSVPresetHandler::kUserId);
    // The built-in set-up watches the rating level and the peak.
    m.toggleMonitored(2);
    EXPECT_FALSE(m.monitored(2));
    m.toggleMonitored(0);  // the last watched limit: the rating level's comes back
    EXPECT_TRUE(m.monitored(0));
    EXPECT_EQ(presets_.GetPreset(TSVPresetHandler::kUserId).messungen[0].Status,
              protstatus::kMonitored);
    // Entry 0 is the one limit watched at this point. Entry 1 has to be switched on first, or the
    // next toggle would bring entry 0 back again.
    m.toggleMonitored(1);
    m.toggleMonitored(0);  // another stays watched: this one may go
    EXPECT_FALSE(m.monitored(0));
    EXPECT_TRUE(m.monitored(1));

    // KalEnd has to go off first, since EndDirect can be set only while it is off. Switching
    // KalEnd on again both clears and disables EndDirect.
    m.setCheck(OptionCheck::KalEnd, false);
    ASSERT_TRUE(m.checkEnabled(OptionCheck::EndDirect));
    m.setCheck(OptionCheck::EndDirect, true);
    EXPECT_TRUE(m.check(OptionCheck::EndDirect));
    m.setCheck(OptionCheck::KalEnd, true);
    EXPECT_FALSE(m.check(OptionCheck::EndDirect));
    EXPECT_FALSE(m.checkEnabled(OptionCheck::EndDirect));
    m.setCheck(OptionCheck::EndDirect, true);  // disabled: no effect
    EXPECT_FALSE(presets_.GetPreset(TSVPresetHandler::kUserId).endDirect);

    // The caller's switches and monitoring states reach the editor.
    TSVPreset given = DinPreset();
    given.kalAb = false;
    // With offCheck off, endDirect = true is a permitted pair and has to survive InitUserPreset.
    given.offCheck = false;
    given.endDirect = true;
    given.messungen[1].Status = protstatus::kMonitored;
    m.InitUserPreset(given);
    EXPECT_FALSE(m.check(OptionCheck::KalStart));
    EXPECT_TRUE(m.check(OptionCheck::EndDirect));
    EXPECT_TRUE(m.monitored(1));
}

TEST_F(OptionsModel, ListInformationAndFiles) {
    OptionenMessungModel m(presets_);
    m.Open(TSVPresetHandler::kDinId);
    ASSERT_EQ(m.presetItems().size(), 2u);
    EXPECT_EQ(m.presetItems()[0].text, QStringLiteral("Germany (DIN15905-5)"));
    EXPECT_EQ(m.presetItems()[1].text, QStringLiteral("User defined setting"));
    EXPECT_EQ(m.GetPresetId(), TSVPresetHandler::kDinId);
    std::vector<QString> info;
    for (const PresetInfoLine& l : m.presetInfo())
        info.push_back(l.text);
    // Monitored entries come first, then those for information. Statuses 2, 1, 2 put entries 0 and
    // 2 under "Limits:" and entry 1 below. The figure shown is the limit (99), not the warning
    // level (95), and the weighting sets the unit: 1 gives dB(A), 2 gives dB(C).
    const std::vector<QString> expected = {
        "Limits:",
        "DIN 15905-5",
        "LAeq30min (Fixed)",
        "99 dB(A)",
        "LCpeak",
        "135 dB(C)",
        "For Information only:",
        "LAeq10s",
        "99 dB(A)",
        "Verify the applicability of this requirements for your application."};
    EXPECT_EQ(info, expected);

    // A saved preset joins the list as a user preset; the choice stays.
    m.setLevel(OptionLevel::MaxLeq, 100);
    m.setChoice(OptionList::LeqPeriod, indexOf(OptionList::LeqPeriod, -900));
    m.setDescription(QStringLiteral("Club"));
    // Leaves one monitored entry, which is why the heading read after selectRow is "Limit:" in the
    // singular.
    m.toggleMonitored(2);  // only the rating level is watched
    // Saved into the handler's user folder, so the list can pick the file up; its row shows the
    // description "Club", not the file name.
    const QString file = user() + QStringLiteral("/club.sup");
    ASSERT_TRUE(m.SavePreset(file));
    ASSERT_EQ(m.presetItems().size(), 3u);
    EXPECT_EQ(m.presetItems()[1].text, QStringLiteral("* Club *"));
    EXPECT_EQ(m.GetPresetId(), TSVPresetHandler::kDinId);
    m.selectRow(1);
    EXPECT_EQ(presets_.GetPreset(m.GetPresetId()).messungen[0].Dauer, -900);
    EXPECT_EQ(m.presetInfo()[0].text, QStringLiteral("Limit:"));

    // Loading a file sets the editor and the user preset from it.
    OptionenMessungModel again(presets_);
    // Puts the user preset back to the built-in figures before Open, so that the 100 and -900
    // checked below can come only from the file.
    presets_.SetPreset(TSVPresetHandler::kUserId, DinPreset());
    again.Open(TSVPresetHandler::kUserId);
    ASSERT_TRUE(again.LoadPreset(file));
    EXPECT_EQ(again.level(OptionLevel::MaxLeq), 100);
    EXPECT_EQ(presets_.GetPreset(TSVPresetHandler::kUserId).messungen[0].Dauer, -900);
    EXPECT_FALSE(again.LoadPreset(user() + QStringLiteral("/missing.sup")));
}

}  // namespace
}  // namespace sonvera
