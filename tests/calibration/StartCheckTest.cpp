// What the start check and the headroom warning show, built from the facts
// of a start: the calibration's age, the file check, the preset's lines, and
// which answers each content lets through.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "calibration/StartCheck.h"
#include "presets/TextTable.h"

namespace sonvera {
namespace {

// Fetches the expected text in English explicitly, so the comparisons match factsAt(), which sets
// langId to the same language, whatever the current language is.
QString en(int id) {
    return GetText(id, kLangEnglish);
}

// 2026-06-01 12:00, the instant of the start.
const TDateTime kNow = EncodeDateTime({2026, 6, 1, 12, 0, 0, 0});

// Facts of a start with a complete address and the DIN preset. kalAb decides whether the preset
// checks the calibration's age. The file status keeps its default, with which the file line is not
// an error.
StartCheckFacts factsAt(TDateTime calTime, bool kalAb = true) {
    StartCheckFacts f;
    f.langId = kLangEnglish;
    f.veranstaltung = QStringLiteral("Stadtfest");
    f.plz = QStringLiteral("12345");
    f.ort = QStringLiteral("Musterstadt");
    f.adresse = QStringLiteral("Hauptstr. 1");
    f.preset = DinPreset();
    f.preset.kalAb = kalAb;
    f.presetName = f.preset.InfoE;
    f.fileName = QStringLiteral("/m/2026-06-01_12-00-00.svm");
    f.calTime = calTime;
    f.now = kNow;
    return f;
}

TEST(StartCheck, CalibrationLinesFollowTheCalibrationsAge) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // startTextId is compared only where startVisible is true, so the 316 in the rows that hide
    // the button is a filler.
    struct Case {
        const char* name;
        TDateTime calTime;
        bool kalAb;
        QStringList errorLines;
        bool startVisible;
        int startTextId;
        bool calibrateVisible;
        WarnMode warn;
    };
    const QStringList none;
    // Shown when there is no calibration at all, so these lines carry no date, unlike the two
    // lists below.
    const QStringList never = {en(28), en(29)};
    // kNow is a fixed noon, so kNow - 1 prints as 2026-05-31 12:00 and the expected text does not
    // depend on the day of the run.
    const QStringList yesterday = {
        en(30) + QStringLiteral("2026-05-31") + en(31) + QStringLiteral("12:00"), en(32)};
    // A time that is not a number cannot be split into a date and a clock time; both places show
    // dashes instead.
    const QStringList notANumber = {en(30) + QStringLiteral("---") + en(31) + QStringLiteral("---"),
                                    en(32)};
    // Times are in days. Zero and -1 both count as never calibrated, and then kalAb makes no
    // difference. With the age check on, a distance of exactly 1 day already warns while 0.99 does
    // not. The distance counts in both directions: noon on 1 June plus 1.5 days is 3 June 00:00,
    // and that warns as well. NaN warns under the check too, although an ordinary comparison with
    // it is false. With the check off, an old or NaN time shows no lines and no calibration
    // button.
    const Case cases[] = {
        {"never calibrated", 0, true, never, false, 316, true, WarnMode::Error},
        {"never calibrated, no age check", 0, false, never, false, 316, true, WarnMode::Error},
        {"calibration cleared", -1, true, never, false, 316, true, WarnMode::Error},
        {"yesterday", kNow - 1, true, yesterday, true, 270, true, WarnMode::Warning},
        {"yesterday, no age check", kNow - 1, false, none, true, 316, false, WarnMode::None},
        {"today", kNow - 0.99, true, none, true, 316, false, WarnMode::None},
        {"a day and a half ahead (clock set back)",
         kNow + 1.5,
         true,
         {en(30) + QStringLiteral("2026-06-03") + en(31) + QStringLiteral("00:00"), en(32)},
         true,
         270,
         true,
         WarnMode::Warning},
        {"not a number", nan, true, notANumber, true, 270, true, WarnMode::Warning},
        {"not a number, no age check", nan, false, none, true, 316, false, WarnMode::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StartCheckContent s = BuildStartCheck(factsAt(c.calTime, c.kalAb));
        EXPECT_EQ(s.errorLines, c.errorLines);
        EXPECT_EQ(s.startVisible, c.startVisible);
        if (c.startVisible) {
            EXPECT_EQ(s.startTextId, c.startTextId);
        }
        EXPECT_EQ(s.calibrateVisible, c.calibrateVisible);
        EXPECT_EQ(s.warnMode, c.warn);
        // admit() is the last gate behind the buttons: Go passes only while the start button is
        // shown and otherwise turns into Cancel, so a measurement cannot start by another route.
        EXPECT_EQ(s.admit(StartCheckResult::Go),
                  c.startVisible ? StartCheckResult::Go : StartCheckResult::Cancel);
    }
}

TEST(StartCheck, LocationModeAndFileLines) {
    // Half a day old, so within the one-day limit. The address line is built as postcode, space,
    // town, comma, street.
    StartCheckFacts f = factsAt(kNow - 0.5);
    const StartCheckContent s = BuildStartCheck(f);
    EXPECT_EQ(s.locationLines, (QStringList{"Stadtfest", "12345 Musterstadt, Hauptstr. 1"}));
    // Only the monitored quantities: the informative 10 s level is left out.
    EXPECT_EQ(s.modeLines,
              (QStringList{en(161) + ": Germany (DIN15905-5)", "DIN 15905-5", "",
                           "LAeq30min (Fixed)", en(163) + "  99 dB(A)", en(164) + "95 dB(A)", "",
                           "LCpeak", en(163) + "  135 dB(C)", en(164) + "130 dB(C)"}));
    EXPECT_EQ(s.fileLine, en(833) + ": /m/2026-06-01_12-00-00.svm");
    EXPECT_FALSE(s.fileLineIsError);

    // Missing parts of the address leave no stray separators; no regulation, no line.
    f.plz.clear();
    // With postcode and street both empty, the space after the one and the comma before the other
    // must go too, leaving the bare town.
    f.adresse.clear();
    f.preset.vor.clear();
    const StartCheckContent t = BuildStartCheck(f);
    EXPECT_EQ(t.locationLines, (QStringList{"Stadtfest", "Musterstadt"}));
    // In the full list index 1 holds the regulation and index 2 the blank line before the first
    // quantity. A null QString equals an empty one, so this holds however the empty line came
    // about.
    EXPECT_EQ(t.modeLines.at(1), QString());
}

TEST(StartCheck, AFailedFileCheckHidesTheStartButton) {
    struct Case {
        FileStatus status;
        QString fileLine;
    };
    // Lack of space replaces the file line by a text of its own. A file that cannot be created
    // keeps the usual line with its path, and there fileLineIsError alone marks the failure.
    const Case cases[] = {
        {FileStatus::NoDiskSpace, en(916)},
        {FileStatus::NotCreatable, en(833) + ": /m/2026-06-01_12-00-00.svm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        // Under the age check a calibration from yesterday still shows the start button, so its
        // absence below is due to the file status alone.
        StartCheckFacts f = factsAt(kNow - 1);  // the calibration shows its button too
        f.fileStatus = c.status;
        const StartCheckContent s = BuildStartCheck(f);
        EXPECT_FALSE(s.startVisible);
        EXPECT_EQ(s.fileLine, c.fileLine);
        EXPECT_TRUE(s.fileLineIsError);
        // startResult() has to agree with admit(): with the button hidden, both give Cancel.
        EXPECT_EQ(s.startResult(), StartCheckResult::Cancel);
        EXPECT_EQ(s.admit(StartCheckResult::Go), StartCheckResult::Cancel);
        // The other answers do not start a measurement, so the failed file check must leave them
        // unchanged.
        for (StartCheckResult r : {StartCheckResult::Cancel, StartCheckResult::Calibrate,
                                   StartCheckResult::Options, StartCheckResult::ReportData})
            EXPECT_EQ(s.admit(r), r);
    }
}

TEST(StartCheck, HeadroomWarningIsDueOnlyUnderItsThreeConditions) {
    struct Case {
        const char* name;
        double peakLimit, kC;
        bool checkH;
        int32_t peakStatus;
        bool due;
    };
    // Due when the limit is strictly above K_C, checkH is on and the peak is evaluated, be it
    // monitored or merely informative. The first row meets all of this and the later ones vary it.
    // 135.5 is exact in binary, so the row with equal values really tests the boundary.
    const Case cases[] = {
        {"limit above K_C", 135.5, 120.0, true, protstatus::kMonitored, true},
        {"peak only informative", 135.5, 120.0, true, protstatus::kInformative, true},
        {"limit at K_C", 135.5, 135.5, true, protstatus::kMonitored, false},
        {"limit below K_C", 135.5, 140.0, true, protstatus::kMonitored, false},
        {"check off", 135.5, 120.0, false, protstatus::kMonitored, false},
        {"peak not evaluated", 135.5, 120.0, true, protstatus::kUnused, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSVPreset p = DinPreset();
        p.checkH = c.checkH;
        // The status is read from entry 2 of the preset, the peak level; a different order of the
        // entries would make this set the wrong one.
        p.messungen[2].Status = c.peakStatus;
        EXPECT_EQ(HeadroomWarningDue(c.peakLimit, c.kC, p), c.due);
    }
}

TEST(StartCheck, HeadroomWarningNamesWhatCannotBeMonitored) {
    struct Case {
        double maxLevel;
        QString heading;
        int firstBodyId;
    };
    // Below 110 dB the equivalent levels are cut too; the heading rounds.
    const Case cases[] = {
        {105.2, en(176) + "105dB.", 177},
        {109.6, en(176) + "110dB.", 177},
        {110.0, en(176) + "110dB.", 178},
        {120.0, en(176) + "120dB.", 178},
    };
    // The choice of the first body text uses the unrounded level: 109.6 reads 110dB in the heading
    // but still gets text 177, while 110.0 gets 178. The rest of the body is the same for both.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxLevel);
        const HeadroomContent h =
            BuildHeadroomWarning(c.maxLevel, QStringLiteral("Limiter"), kLangEnglish);
        EXPECT_EQ(h.heading, c.heading);
        EXPECT_EQ(h.body, (QStringList{en(c.firstBodyId), en(179), en(180), "", en(181)}));
        EXPECT_EQ(h.limitText, "Limiter");
    }
}

}  // namespace
}  // namespace sonvera
