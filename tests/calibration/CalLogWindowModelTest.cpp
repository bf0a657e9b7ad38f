// The calibration log's windows without windows: the list's rows per filter
// and their texts, the bottom area, removing an entry, the remark editor's
// entry and texts, when the editor opens after a run, and the printout's
// pages.

#include <gtest/gtest.h>

#include "calibration/CalLog.h"
#include "calibration/CalLogEditModel.h"
#include "calibration/CalLogPrintLayout.h"
#include "calibration/ShowCalTableModel.h"
#include "presets/TextTable.h"

namespace sonvera {
namespace {

TDateTime at(int day, int hour, int minute) {
    return EncodeDateTime({2024, 5, day, hour, minute, 0, 0});
}

class CalLogWindowModel : public ::testing::Test {
  protected:
    void SetUp() override { SetCurrentLanguage(kLangEnglish); }
    void TearDown() override { SetCurrentLanguage(kLangEnglish); }

    // Oldest first: calibration 120.0, check before -0.2, check after 0.3,
    // calibration 120.25.
    void fillFour() {
        log.AddKal(120.0, QStringLiteral("CAL A"), QStringLiteral("first"), CalMode::Calibration,
                   at(1, 9, 5));
        log.AddOff(-0.2, QStringLiteral("CAL A"), {}, CalMode::CheckBefore, at(1, 14, 30));
        log.AddOff(0.3, QStringLiteral("CAL B"), QStringLiteral("windy"), CalMode::CheckAfter,
                   at(1, 23, 59));
        log.AddKal(120.25, QStringLiteral("CAL B"), {}, CalMode::Calibration, at(2, 8, 0));
    }

    TCalLog log;
};

TEST_F(CalLogWindowModel, EachFilterShowsItsEntriesNewestFirst) {
    // 27 entries: a calibration before every eight checks, alternately
    // before and after a measurement.
    for (int i = 0; i < 27; ++i) {
        if (i % 9 == 0)
            log.AddKal(140 + i * 0.01, {}, {}, CalMode::Calibration, 45000 + i);
        else
            log.AddOff(0.1 * (i % 5) - 0.2, {}, {},
                       i % 2 ? CalMode::CheckBefore : CalMode::CheckAfter, 45000 + i);
    }
    ShowCalTableModel m(log);
    ASSERT_EQ(m.filter(), CalLogFilter::All);  // the start value
    const struct {
        int filter;
        int rows;
        int newest;
    } cases[] = {{CalLogFilter::Calibrations, 3, 18},
                 {CalLogFilter::Checks, 24, 26},
                 {CalLogFilter::All, 27, 26}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        m.DoFilter(c.filter);
        ASSERT_EQ(m.rowCount(), c.rows);
        EXPECT_EQ(m.rows().front().entry, c.newest);
        for (int i = 0; i < m.rowCount(); ++i) {
            const CalLogRow& r = m.rows()[i];
            if (i > 0) {
                EXPECT_LT(r.entry, m.rows()[i - 1].entry);
            }
            EXPECT_GT(log.GetEntryMode(r.entry) & c.filter, 0);
            EXPECT_EQ(r.mark, QString::fromLatin1(r.check ? "V" : "C"));
        }
    }
}

TEST_F(CalLogWindowModel, RowsShowValueDeltaAndWhenInTheirColumns) {
    fillFour();
    ShowCalTableModel m(log);
    ASSERT_EQ(m.rowCount(), 4);
    const struct {
        int row;
        const char *date, *time, *reference, *deviation, *when, *value, *delta;
    } cases[] = {
        // The second calibration: 0.25 dB above the first.
        {0, "2024-05-02", "08:00", "120.25 dB", "", "On Start", "120.25dB", "0.25dB"},
        // The check after: against the check before, not the calibration.
        {1, "2024-05-01", "23:59", "", "0.3 dB", "On End", "0.30dB", "0.50dB"},
        // The first of each family has nothing to compare with.
        {2, "2024-05-01", "14:30", "", "-0.2 dB", "On Start", "-0.20dB", "---"},
        {3, "2024-05-01", "09:05", "120.00 dB", "", "On Start", "120.00dB", "---"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const CalLogRow& r = m.rows()[c.row];
        EXPECT_EQ(r.date, QString::fromLatin1(c.date));
        EXPECT_EQ(r.time, QString::fromLatin1(c.time));
        EXPECT_EQ(r.reference, QString::fromLatin1(c.reference));
        EXPECT_EQ(r.deviation, QString::fromLatin1(c.deviation));
        EXPECT_EQ(r.when, QString::fromLatin1(c.when));
        EXPECT_EQ(r.value, QString::fromLatin1(c.value));
        EXPECT_EQ(r.delta, QString::fromLatin1(c.delta));
    }
    EXPECT_EQ(m.rows()[1].calibrator, QStringLiteral("CAL B"));
    EXPECT_EQ(m.rows()[1].remark, QStringLiteral("windy"));

    // German dates and the current decimal separator.
    SetCurrentLanguage(kLangGerman);
    m.setDecimalSeparator(QLatin1Char(','));
    m.refresh();
    EXPECT_EQ(m.rows()[0].date, QStringLiteral("02.05.2024"));
    EXPECT_EQ(m.rows()[0].reference, QStringLiteral("120,25 dB"));
    EXPECT_EQ(m.rows()[1].when, QStringLiteral("Am Ende"));

    // "---" at or below -200 dB only.
    EXPECT_EQ(CalLogDeltaText(TCalLog::kNoDelta, QLatin1Char('.')), QStringLiteral("---"));
    EXPECT_EQ(CalLogDeltaText(-200, QLatin1Char('.')), QStringLiteral("---"));
    EXPECT_EQ(CalLogDeltaText(-199.99, QLatin1Char('.')), QStringLiteral("-199.99dB"));
    EXPECT_EQ(CalLogDeltaText(-0.001, QLatin1Char('.')), QStringLiteral("0.00dB"));
}

TEST_F(CalLogWindowModel, BottomAreaShowsTheSelectionOrTheSpreadOfOneFamily) {
    log.AddKal(120.0, QStringLiteral("CAL A"), QStringLiteral("first"), CalMode::Calibration,
               at(1, 9, 0));
    ShowCalTableModel m(log);
    // One entry: no mean, no spread.
    EXPECT_TRUE(m.averageText().isEmpty());
    EXPECT_TRUE(m.sigmaText().isEmpty());

    log.AddKal(121.0, QStringLiteral("CAL A"), {}, CalMode::Calibration, at(2, 9, 0));
    m.refresh();
    EXPECT_EQ(m.averageText(), QStringLiteral("Ø 120.50dB"));
    EXPECT_EQ(m.sigmaText(), QStringLiteral("σ 0.71dB"));  // divisor n - 1: sqrt(0.5)

    // A check beside the calibrations: the mean of both families is no
    // figure; each filter has its own.
    log.AddOff(-0.4, QStringLiteral("CAL A"), {}, CalMode::CheckBefore, at(3, 9, 0));
    m.refresh();
    EXPECT_TRUE(m.averageText().isEmpty());
    m.DoFilter(CalLogFilter::Calibrations);
    EXPECT_EQ(m.averageText(), QStringLiteral("Ø 120.50dB"));

    m.select(1);
    EXPECT_EQ(m.selectedEntry(), 0);
    EXPECT_EQ(m.bottomKind(), QStringLiteral("Calibration"));
    EXPECT_EQ(m.bottomRemark(), QStringLiteral("first"));
    EXPECT_EQ(m.bottomCalibrator(), QStringLiteral("CAL A"));
    EXPECT_TRUE(m.averageText().isEmpty());
    m.select(7);  // out of range: nothing selected
    EXPECT_EQ(m.selectedEntry(), -1);
    EXPECT_TRUE(m.bottomKind().isEmpty());
}

TEST_F(CalLogWindowModel, RemovingAsksForTheSelectedEntryAndRemovesOnlyIt) {
    fillFour();
    ShowCalTableModel m(log);
    EXPECT_TRUE(m.deleteQuestion().isEmpty());
    EXPECT_FALSE(m.removeSelected());

    m.select(2);  // the check before, entry 1
    EXPECT_EQ(m.deleteQuestion(), QStringLiteral("Remove calibration created 2024-05-01 14:30 ?"));
    ASSERT_TRUE(m.removeSelected());
    ASSERT_EQ(log.NumEntries(), 3);
    EXPECT_DOUBLE_EQ(log.GetEntryVal(0), 120.0);
    EXPECT_DOUBLE_EQ(log.GetEntryVal(1), 0.3);
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.selectedRow(), -1);

    // The selection follows its entry through a refresh; an entry that has
    // moved meanwhile is not removed under its old index.
    m.select(1);  // the check after, entry 1
    m.refresh();
    EXPECT_EQ(m.selectedEntry(), 1);
    log.RemoveEntry(0);
    EXPECT_FALSE(m.removeSelected());
    EXPECT_EQ(log.NumEntries(), 2);

    m.clearAll();
    EXPECT_EQ(log.NumEntries(), 0);
    EXPECT_EQ(m.rowCount(), 0);
}

TEST_F(CalLogWindowModel, RemarkEditorNamesItsEntryAndStoresTrimmed) {
    fillFour();
    CalLogEditModel none(nullptr);
    EXPECT_FALSE(none.InitLog(0, CalLogEditMode::List));
    CalLogEditModel e(&log);
    EXPECT_FALSE(e.InitLog(4, CalLogEditMode::List));
    EXPECT_FALSE(e.InitLog(-1, CalLogEditMode::List));

    ASSERT_TRUE(e.InitLog(2, CalLogEditMode::After));
    EXPECT_EQ(e.caption(), QStringLiteral("Edit remark for verification"));
    EXPECT_EQ(e.header(),
              QStringLiteral("Remark related to verification from 2024-05-01 23:59, using "
                             "calibrator CAL B"));
    EXPECT_EQ(e.remark(), QStringLiteral("windy"));
    ASSERT_TRUE(e.InitLog(0, CalLogEditMode::List));
    EXPECT_EQ(e.caption(), QStringLiteral("Edit remark for calibration"));
    EXPECT_EQ(e.header(),
              QStringLiteral("Remark for calibration created 2024-05-01 09:05, using calibrator "
                             "CAL A"));

    // An older entry removed while the editor is open: the remark still
    // reaches its own entry.
    ASSERT_TRUE(e.InitLog(2, CalLogEditMode::List));
    log.RemoveEntry(0);
    ASSERT_TRUE(e.Store(QStringLiteral("  gusty \n")));
    EXPECT_EQ(log.GetEntryRemark(1), QStringLiteral("gusty"));
    EXPECT_EQ(e.entry(), 1);
    // Its entry removed: nothing is stored anywhere.
    log.RemoveEntry(1);
    EXPECT_FALSE(e.Store(QStringLiteral("lost")));
    for (int i = 0; i < log.NumEntries(); ++i)
        EXPECT_NE(log.GetEntryRemark(i), QStringLiteral("lost"));
}

TEST_F(CalLogWindowModel, EditorOpensAfterARunAsTheLogModesSay) {
    log.AddKal(120.0, {}, {}, CalMode::Calibration, at(1, 9, 0));
    const int check = log.AddOff(-0.6, {}, {}, CalMode::CheckBefore, at(1, 10, 0));
    const int after = log.AddOff(0.8, {}, {}, CalMode::CheckAfter, at(1, 23, 0));
    const int bigAfter = log.AddOff(-1.2, {}, {}, CalMode::CheckAfter, at(2, 23, 0));
    const struct {
        KalPos pos;
        int entry;
        double calLogDif;
        int pre, post;
        int openEntry;  // -1: stays shut
        int mode;
    } cases[] = {
        // Calibrations weigh the difference to the last calibration.
        {KalPos::Calibration, 0, 0.51, 2, 0, 0, CalLogEditMode::CalibrationBefore},
        {KalPos::Calibration, 0, 0.50, 2, 0, -1, 0},
        {KalPos::Calibration, 0, 0.0, 1, 0, 0, CalLogEditMode::CalibrationBefore},
        {KalPos::Calibration, 0, 5.0, 0, 1, -1, 0},
        // Checks their deviation; clModePost decides only after a measurement.
        {KalPos::CheckBefore, check, 0.0, 2, 0, check, CalLogEditMode::CheckBefore},
        {KalPos::CheckBefore, check, 0.0, 3, 1, -1, 0},
        {KalPos::CheckAfter, after, 0.0, 1, 3, -1, 0},
        {KalPos::CheckAfter, bigAfter, 0.0, 0, 3, bigAfter, CalLogEditMode::After},
        // No new entry (meter method, only R calibrated): never.
        {KalPos::Calibration, -1, 9.0, 1, 1, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.pos) << " entry " << c.entry
                                        << " pre " << c.pre << " post " << c.post);
        StoredCalibration stored;
        stored.stored = true;
        stored.logEntry = c.entry;
        const RemarkEditRequest r =
            RemarkEditAfterCalibration(log, stored, c.pos, c.calLogDif, c.pre, c.post);
        EXPECT_EQ(r.open(), c.openEntry >= 0);
        EXPECT_EQ(r.entry, c.openEntry);
        if (r.open()) {
            EXPECT_EQ(r.mode, c.mode);
        }
    }
}

// A page of 1000 x 1000 pixels, lines of 20, a title of 30: the header ends
// at 209 (title at 70, date line at 110, headings at 140, rule at 203), the
// body at 900.
CalLogPrintGeometry smallPage() {
    CalLogPrintGeometry g;
    g.pageWidth = 1000;
    g.pageHeight = 1000;
    g.lineHeight = 20;
    g.titleHeight = 30;
    return g;
}

TEST(CalLogPrintLayout, ColumnsAndHeaderStandWhereThePageSays) {
    const CalLogPrintGeometry g = smallPage();
    EXPECT_DOUBLE_EQ(g.timeX(), 100);
    EXPECT_DOUBLE_EQ(g.valueX(), 220);
    EXPECT_DOUBLE_EQ(g.calibratorX(), 340);
    EXPECT_DOUBLE_EQ(g.remarkX(), 620);
    EXPECT_DOUBLE_EQ(g.calibratorWidth(), 270);  // ends 1 % before the remark
    EXPECT_DOUBLE_EQ(g.remarkWidth(), 280);
    EXPECT_DOUBLE_EQ(g.titleTop(), 70);
    EXPECT_DOUBLE_EQ(g.bodyTop(), 209);
    EXPECT_DOUBLE_EQ(g.bottom(), 900);
    EXPECT_DOUBLE_EQ(CalLogHeaderScale(4961), 1.0);

    EXPECT_EQ(CalLogEntryLines(false, 0, 0), 3);  // time, date, start or end
    EXPECT_EQ(CalLogEntryLines(true, 1, 2), 4);   // the kind line above
    EXPECT_EQ(CalLogEntryLines(false, 5, 2), 5);
    EXPECT_EQ(CalLogEntryLines(true, 1, 7), 8);
}

TEST(CalLogPrintLayout, EntriesThatDoNotFitStartANewPageBelowTheHeader) {
    const CalLogPrintGeometry g = smallPage();
    // Entries of 3 lines take 66 pixels; the tenth ends its text at
    // 209 + 9 * 66 + 60 = 863, the eleventh would at 929.
    const std::vector<CalLogPrintPage> pages = PaginateCalLog(std::vector<int>(25, 3), g);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].entries.size(), 10u);
    EXPECT_EQ(pages[1].entries.size(), 10u);
    EXPECT_EQ(pages[2].entries.size(), 5u);
    int next = 0;
    for (const CalLogPrintPage& p : pages) {
        EXPECT_DOUBLE_EQ(p.entries.front().top, g.bodyTop());  // each page has its header
        for (const CalLogPrintEntry& e : p.entries) {
            EXPECT_EQ(e.row, next++);
            EXPECT_LE(e.top + e.lines * g.lineHeight, g.bottom());
        }
    }

    // Uneven entries: one of 30 lines does not fit below two short ones.
    const auto mixed = PaginateCalLog({3, 3, 30, 3}, g);
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[0].entries.size(), 2u);
    EXPECT_EQ(mixed[1].entries.front().row, 2);
    EXPECT_DOUBLE_EQ(mixed[1].entries.back().top, 209 + 30.3 * 20);

    // Taller than a page: a page of its own, and the next still follows.
    const auto tall = PaginateCalLog({3, 50, 3}, g);
    ASSERT_EQ(tall.size(), 3u);
    EXPECT_EQ(tall[1].entries.size(), 1u);
    EXPECT_EQ(tall[2].entries.front().row, 2);

    // Nothing to print: one page with the header.
    const auto empty = PaginateCalLog({}, g);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_TRUE(empty[0].entries.empty());
}

TEST(CalLogPrintLayout, HeaderTextsFollowTheFilter) {
    SetCurrentLanguage(kLangEnglish);
    EXPECT_EQ(CalLogPrintTitle(CalLogFilter::Checks), QStringLiteral("Verification List"));
    EXPECT_EQ(CalLogPrintTitle(CalLogFilter::Calibrations), QStringLiteral("Calibration List"));
    EXPECT_EQ(CalLogPrintTitle(CalLogFilter::All), QStringLiteral("Calibration & Verification"));
    EXPECT_EQ(CalLogPageText(3), QStringLiteral("Page: 3"));
    const auto h = CalLogPrintHeadings();
    EXPECT_EQ(h[0], (QStringList{"Time", "Date", "Time"}));
    EXPECT_EQ(h[1], (QStringList{"Reference", "Previous"}));
    EXPECT_EQ(h[2], QStringList{"Calibrator"});
    EXPECT_EQ(h[3], QStringList{"Remark"});
    EXPECT_EQ(CalLogKindText(true), QStringLiteral("Verification"));
    EXPECT_EQ(CalLogKindText(false), QStringLiteral("Calibration"));
}

TEST(CalLogPrintLayout, WordsWrapAtBlanksAndLongWordsBreakInside) {
    // Every character 10 pixels wide.
    auto advance = [](const QString& s) { return 10.0 * static_cast<double>(s.size()); };
    const struct {
        const char* text;
        double width;
        QStringList lines;
    } cases[] = {
        {"aaa bbb ccc", 70, {"aaa bbb", "ccc"}},
        {"aaa  bbb", 30, {"aaa", "bbb"}},
        {"abcdefghij", 40, {"abcd", "efgh", "ij"}},
        {"ab abcdefgh", 50, {"ab", "abcde", "fgh"}},
        {"one\r\ntwo", 100, {"one", "two"}},
        {"", 100, {}},
        {"   ", 100, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WrapWords(QString::fromLatin1(c.text), c.width, advance), c.lines);
    }
}

}  // namespace
}  // namespace sonvera
