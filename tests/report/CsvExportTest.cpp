// The CSV export, read back by a real CSV reader (Python's csv module).
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "data/Daten.h"
#include "presets/TextTable.h"
#include "report/CsvExport.h"
#include "tests/support/PythonCsv.h"

namespace sonvera {
namespace {

using Rows = std::vector<QStringList>;
using test::ReadCsvWithPython;

// A file that cannot be opened reads as empty, so callers compare with content that is not empty.
QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds a record with one value per minute from 20:00 on. The index serves as the minute, so the
// count must stay at 60 or below. The levels are the same in every value and chosen to show
// rounding: 127.44 becomes 127.4 and 96.06 becomes 96.1. The clip count of 7 per index tells the
// rows apart.
std::unique_ptr<TDaten> measurement(int values) {
    auto d = std::make_unique<TDaten>();
    d->SetPeakWerte(2);  // "LCpeak"
    for (int i = 0; i < values; ++i) {
        TSaveIT6 v;
        v.id = i;
        v.TimeStamp = EncodeDateTime({2026, 6, 13, 20, i, 0, 0});
        v.Peak = 127.44;
        v.LeqK = 96.06;
        v.leq = 95.2;
        v.clipCount = i * 7;
        d->AddWert(v);
    }
    return d;
}

// Gives each test a fresh directory that is deleted with the fixture, so file names can repeat
// between tests.
class CsvExport : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running without a directory.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir dir;
};

TEST_F(CsvExport, EverySeparatorReadsBackAsTheFieldsThatWereMeant) {
    const auto d = measurement(2);
    struct Case {
        char separator, decimal;
        int lang;
        // An empty header means that the header row is not compared in that case. The other list
        // is the second value, index 1: 20:01 with 7 clips.
        QStringList header, second;
    };
    const Case cases[] = {
        {',',
         '.',
         kLangEnglish,
         {"Date", "Time", "LCpeak", "LAeq10s", "LAeq30min (Fixed)", "Clipping"},
         {"2026-06-13", "20:01:00", "127.4", "96.1", "95.2", "7"}},
        // A comma separator keeps the dot whatever was asked.
        {',', ',', kLangEnglish, {}, {"2026-06-13", "20:01:00", "127.4", "96.1", "95.2", "7"}},
        {';',
         ',',
         kLangGerman,
         {"Datum", "Zeit", "LCpeak", "LAeq10s", "LAeq30min (Raster)", "Übersteuerungen"},
         {"13.06.2026", "20:01:00", "127,4", "96,1", "95,2", "7"}},
        {'\t', '.', kLangEnglish, {}, {"2026-06-13", "20:01:00", "127.4", "96.1", "95.2", "7"}},
        // A blank separator: the labels with blanks stay one field each.
        {' ',
         ',',
         kLangEnglish,
         {"Date", "Time", "LCpeak", "LAeq10s", "LAeq30min (Fixed)", "Clipping"},
         {"2026-06-13", "20:01:00", "127,4", "96,1", "95,2", "7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("separator '") + c.separator + "' decimal " + c.decimal);
        CsvExportOptions o;
        o.Trenner = QLatin1Char(c.separator);
        o.DezimalPunkt = QLatin1Char(c.decimal);
        const QString file = path("out.csv");
        // Replace is needed because each case writes to the same out.csv.
        const CsvExportResult r = SaveAsCSV(*d, file, o, c.lang, ExistingFile::Replace);
        ASSERT_EQ(r.status, CsvExportResult::Status::Written) << r.error.toStdString();
        EXPECT_TRUE(contentOf(file).endsWith("\r\n"));
        // The reader splits at the separator under test, so a label with a blank, such as
        // "LAeq30min (Fixed)", comes back as one field only if it was quoted.
        const Rows rows = ReadCsvWithPython(file, QLatin1Char(c.separator));
        // One header row and two values; fatal because the rows are indexed below.
        ASSERT_EQ(rows.size(), 3u);
        if (!c.header.isEmpty()) {
            EXPECT_EQ(rows[0], c.header);
        }
        EXPECT_EQ(rows[2], c.second);
    }
}

TEST_F(CsvExport, ChosenValuesAndHeader) {
    const auto d = measurement(3);
    CsvExportOptions o;
    // Without a header, row 0 is already the first value. Date, time and clipping stay although
    // both Leq columns are switched off, which leaves four fields.
    o.UseHeader = false;
    o.wLeq = o.wLeqK = false;
    // Keep protects an existing file and does not hinder writing a new one.
    ASSERT_EQ(SaveAsCSV(*d, path("peak.csv"), o, kLangEnglish, ExistingFile::Keep).status,
              CsvExportResult::Status::Written);
    const Rows rows = ReadCsvWithPython(path("peak.csv"), QLatin1Char(','));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (QStringList{"2026-06-13", "20:00:00", "127.4", "0"}));
    EXPECT_EQ(rows[2], (QStringList{"2026-06-13", "20:02:00", "127.4", "14"}));
}

// Writes a line from CsvField alone, without the exporter, and expects the reader to return the
// same texts. With a blank as separator even "two words" depends on quoting.
TEST_F(CsvExport, TextsHoldingTheSeparatorOrQuotesStayWhole) {
    const QStringList texts{"a,b",       "say \"hi\"", "x;y",          "tab\there",
                            "two words", "plain",      "line\r\nbreak"};
    for (const char sep : {',', ';', '\t', ' '}) {
        QString line;
        for (const QString& t : texts)
            line += (line.isEmpty() ? QString() : QString(QLatin1Char(sep))) +
                    CsvField(t, QLatin1Char(sep));
        QFile f(path("texts.csv"));
        // Opened without the Text flag, so that the CR LF inside and after the fields is written
        // unchanged on every platform.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write((line + QStringLiteral("\r\n")).toUtf8());
        // Closing flushes the buffer before the Python reader opens the file.
        f.close();
        const Rows rows = ReadCsvWithPython(path("texts.csv"), QLatin1Char(sep));
        // The break inside the last text must not start a second row.
        ASSERT_EQ(rows.size(), 1u) << sep;
        EXPECT_EQ(rows[0], texts) << "separator '" << sep << "'";
    }
}

// An empty record is reported before the target file is created, even with Replace. With Keep an
// existing file is a failure with a message, and its content stays as it was.
TEST_F(CsvExport, NothingIsWrittenWithoutValuesOrOverAFileNotToBeReplaced) {
    const auto empty = measurement(0);
    EXPECT_EQ(SaveAsCSV(*empty, path("none.csv"), {}, kLangEnglish, ExistingFile::Replace).status,
              CsvExportResult::Status::NoValues);
    EXPECT_FALSE(QFile::exists(path("none.csv")));

    QFile old(path("old.csv"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("keep me");
    old.close();
    const CsvExportResult r =
        SaveAsCSV(*measurement(1), path("old.csv"), {}, kLangEnglish, ExistingFile::Keep);
    EXPECT_EQ(r.status, CsvExportResult::Status::Failed);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(contentOf(path("old.csv")), QByteArray("keep me"));
}

// The record's display flags preset the chosen columns. OK needs both a file name and at least one
// chosen value, so the test takes away first the one and then the other.
TEST(CsvExportSettings, TheModelFollowsTheDialogsRules) {
    TDaten d;
    d.SetShowLeq(true);
    d.SetShowLeqK(false);
    d.SetShowPeak(true);
    CsvExportSettingsModel m(d, kLangEnglish);
    EXPECT_EQ(m.caption(), QStringLiteral("Settings CSV Export"));
    EXPECT_EQ(m.leqCaption(), QStringLiteral("LAeq30min (Fixed)"));
    EXPECT_TRUE(m.options().wLeq);
    EXPECT_FALSE(m.options().wLeqK);
    EXPECT_TRUE(m.options().wPeak);
    EXPECT_FALSE(m.okVisible()) << "no file yet";
    EXPECT_EQ(m.fileLinkText(), QStringLiteral("Set file name for export"));
    m.setFile(QStringLiteral("/tmp/a/levels.csv"));
    // The link shows the name without its directory.
    EXPECT_EQ(m.fileLinkText(), QStringLiteral("levels.csv"));
    EXPECT_TRUE(m.okVisible());
    m.setLeq(false);
    m.setPeak(false);
    EXPECT_FALSE(m.okVisible()) << "no value chosen";

    // The model starts with the comma as separator, which rules out a decimal comma: the choice is
    // locked and setting it has no effect on the options.
    EXPECT_FALSE(m.decimalEnabled());
    m.setDecimal(CsvExportSettingsModel::Decimal::Comma);
    EXPECT_EQ(m.options().DezimalPunkt, QLatin1Char('.')) << "the comma separates values";
    m.setSeparator(CsvExportSettingsModel::Separator::Semicolon);
    EXPECT_TRUE(m.decimalEnabled());
    m.setDecimal(CsvExportSettingsModel::Decimal::Comma);
    EXPECT_EQ(m.options().DezimalPunkt, QLatin1Char(','));
    EXPECT_EQ(m.options().Trenner, QLatin1Char(';'));
    // Going back to the comma separator forces the decimal comma just chosen back to a dot.
    m.setSeparator(CsvExportSettingsModel::Separator::Comma);
    EXPECT_EQ(m.options().DezimalPunkt, QLatin1Char('.'));
    EXPECT_EQ(m.separatorChoices().size(), 4);
}

}  // namespace
}  // namespace sonvera
