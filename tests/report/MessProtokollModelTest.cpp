// The report data entry without its window: the field groups, the reset of
// a page, the take-over from plain, protected and damaged measurement files,
// and the values reaching the record and the saved file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "data/Daten.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"
#include "report/MessProtokollModel.h"
#include "tests/support/ScriptedOperator.h"

using namespace sonvera;
using F = ReportField;

namespace {

// Every field a distinct text, multi-line ones with CR LF.
ReportData Sample(const QString& tag) {
    ReportData d;
    // The number in each text is the field's index, so Sample("file") holds "file3" in field 3. A
    // value that lands in the wrong field, or comes from the wrong source, therefore shows up in a
    // comparison.
    for (int i = 0; i < kReportFieldCount; ++i) {
        const auto f = static_cast<F>(i);
        d[f] = tag + QString::number(i);
        if (MultiLineField(f)) d[f] += QStringLiteral("\r\nline two ") + tag;
    }
    return d;
}

class ReportDataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The tests compare whole English sentences, so the language is fixed before anything is
        // read.
        SetCurrentLanguage(kLangEnglish);
        TDaten file;
        WriteReportData(Sample(QStringLiteral("file")), file);
        plain_ = dir_.filePath(QStringLiteral("plain.svm"));
        locked_ = dir_.filePath(QStringLiteral("locked.SVM"));
        damaged_ = dir_.filePath(QStringLiteral("damaged.svm"));
        // One record goes into both files, so they differ only in the password; the empty one
        // leaves plain.svm open without a prompt.
        ASSERT_TRUE(file.SaveToFile(plain_, QString()).ok);
        ASSERT_TRUE(file.SaveToFile(locked_, QStringLiteral("Gig-2026")).ok);
        QFile bad(damaged_);
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        // The length is given because the bytes contain zeros: without it the array would end
        // after the first byte. 4 bytes plus 18 characters make 22. The file is closed, and so
        // flushed, when bad goes out of scope.
        bad.write(QByteArray("\x0c\x00\x00\x00 not a measurement", 22));
    }
    // The model filled from a record holding the "own" data.
    MessProtokollModel own() {
        // The record dies on return, so the model has to keep the texts itself.
        TDaten rec;
        WriteReportData(Sample(QStringLiteral("own")), rec);
        MessProtokollModel m;
        m.SetData(rec);
        return m;
    }

    // The folder and its files are removed with the fixture, so each test works on fresh ones.
    QTemporaryDir dir_;
    QString plain_, locked_, damaged_;
};

}  // namespace

TEST(ReportData, EveryFieldLandsInItsOwnRecordField) {
    const ReportData d = Sample(QStringLiteral("x"));
    TDaten rec;
    WriteReportData(d, rec);
    // Reading back alone would also pass if writing and reading swapped the same two fields; the
    // getters below pin single fields to their place in the record.
    EXPECT_EQ(ReadReportData(rec), d);
    EXPECT_EQ(rec.GetVeranstalter(), d[F::Veranstalter]);
    EXPECT_EQ(rec.GetORT(), d[F::Ort]);
    EXPECT_EQ(rec.GetPLZ(), d[F::PLZ]);
    EXPECT_EQ(rec.GetUnterzeichner(), d[F::Unterzeichner]);
    EXPECT_EQ(rec.GetHinweisText(), d[F::HinweisText]);
    EXPECT_EQ(rec.GetPAText(), d[F::PAText]);
    // Memo lines as an editor has them, and back.
    EXPECT_EQ(EditorText(QStringLiteral("a\r\nb")), QStringLiteral("a\nb"));
    // A lone LF gains a CR, while a CR LF already there must not become CR CR LF.
    EXPECT_EQ(RecordText(QStringLiteral("a\nb\r\nc")), QStringLiteral("a\r\nb\r\nc"));
}

TEST_F(ReportDataTest, ResetEmptiesOnlyThePagesGroup) {
    MessProtokollModel m = own();
    m.reset(ReportPage::Event);
    for (int i = 0; i < kReportFieldCount; ++i) {
        const auto f = static_cast<F>(i);
        // Works in both directions because no sample text is empty: fields of the page must be
        // cleared, all others must still hold their text.
        EXPECT_EQ(m.field(f).isEmpty(), PageOf(f) == ReportPage::Event) << i;
    }
    // After the second reset nothing is left, so the two pages together cover every field.
    m.reset(ReportPage::Pa);
    EXPECT_EQ(m.data(), ReportData{});
}

TEST_F(ReportDataTest, TakeOverFromAPlainFileByChoice) {
    const ReportData file = Sample(QStringLiteral("file"));
    const ReportData mine = Sample(QStringLiteral("own"));
    struct Case {
        ImportChoice choice;
        ReportPage shown;
    };
    for (const Case c :
         {Case{ImportChoice::Pa, ReportPage::Pa}, Case{ImportChoice::Event, ReportPage::Event},
          Case{ImportChoice::All, ReportPage::Event}}) {
        SCOPED_TRACE(static_cast<int>(c.choice));
        // A fresh model for each case, or fields taken in one round would pass for taken in the
        // next.
        MessProtokollModel m = own();
        m.setImportChoice(c.choice);
        m.selectFile(plain_);
        ASSERT_TRUE(m.importAvailable());
        EXPECT_TRUE(m.importInfo().startsWith(QStringLiteral("plain.svm\r\n") +
                                              file[F::Veranstaltung] +
                                              QStringLiteral("\r\nStart: ")));
        // The preview follows the choice: the PA text is missing only for Event, the location text
        // only for Pa, and All shows both.
        EXPECT_EQ(m.importInfo().contains(file[F::PAText]), c.choice != ImportChoice::Event);
        EXPECT_EQ(m.importInfo().contains(file[F::LocationText]), c.choice != ImportChoice::Pa);
        // A plain file needs no password, so the take-over has to work without an operator.
        EXPECT_EQ(m.startImport(nullptr), c.shown);
        for (int i = 0; i < kReportFieldCount; ++i) {
            const auto f = static_cast<F>(i);
            // Both sides are compared as booleans. With choice Event, an event field gives false
            // == false and is taken, while a Pa field gives true == false and keeps its own text.
            const bool taken = c.choice == ImportChoice::All ||
                               (PageOf(f) == ReportPage::Pa) == (c.choice == ImportChoice::Pa);
            EXPECT_EQ(m.field(f), taken ? file[f] : mine[f]) << i;
        }
    }
}

TEST_F(ReportDataTest, AProtectedFileIsTakenOverOnlyWithItsPassword) {
    MessProtokollModel m = own();
    m.setImportChoice(ImportChoice::Event);
    m.selectFile(locked_);  // the extension in capitals is a measurement file too
    ASSERT_TRUE(m.importAvailable());
    EXPECT_EQ(m.importInfo(), QStringLiteral("locked.SVM\r\nThis file is password protected"));

    test::ScriptedOperator wrong;
    // Differs from the real password only in the case of the first letter, so case must count.
    wrong.passwords = {QStringLiteral("gig-2026")};
    wrong.retry = false;
    EXPECT_EQ(m.startImport(&wrong), ReportPage::Import);
    EXPECT_EQ(wrong.wrongCounts, std::vector<int>{1});
    EXPECT_EQ(m.data(), Sample(QStringLiteral("own")));  // nothing taken

    // The same model goes on without a new selectFile: a failed attempt keeps the selected file
    // and the choice.
    test::ScriptedOperator right;
    right.passwords = {QStringLiteral("Gig-2026")};
    EXPECT_EQ(m.startImport(&right), ReportPage::Event);
    EXPECT_EQ(m.field(F::Veranstalter), Sample(QStringLiteral("file"))[F::Veranstalter]);
    // This field lies outside the event group, so the model's own text stays.
    EXPECT_EQ(m.field(F::MessFirma), Sample(QStringLiteral("own"))[F::MessFirma]);
}

TEST_F(ReportDataTest, ADamagedFileOrAFolderOffersNoTakeOver) {
    MessProtokollModel m = own();
    m.selectFile(damaged_);
    EXPECT_FALSE(m.importAvailable());
    EXPECT_EQ(m.importInfo(),
              QStringLiteral("damaged.svm\r\n") + GetText(textid::reportdata::kUnreadable));
    test::ScriptedOperator op;
    EXPECT_EQ(m.startImport(&op), ReportPage::Import);
    // An unreadable file must be turned down before the operator is asked for a password.
    EXPECT_EQ(op.prompts, 0);
    // Selecting the folder also has to replace the message left by the damaged file.
    m.selectFile(dir_.path());
    EXPECT_FALSE(m.importAvailable());
    EXPECT_EQ(m.importInfo(), QStringLiteral("Please select a file"));
    EXPECT_EQ(m.data(), Sample(QStringLiteral("own")));
}

TEST_F(ReportDataTest, NotesReachTheRecordAndTheSavedFile) {
    HinweiseModel notes;
    notes.SetTheHints(QStringLiteral("doors 19:00"));
    notes.SetMessageInfo(28, 29);
    EXPECT_FALSE(notes.IsChanged());
    // Editing to the very same text is no change; the comparison is with the text set by
    // SetTheHints.
    notes.edit(QStringLiteral("doors 19:00"));
    EXPECT_FALSE(notes.IsChanged());
    notes.edit(QStringLiteral("doors 19:00\r\nencore 23:10, very loud"));
    EXPECT_TRUE(notes.IsChanged());

    TDaten measurement;
    // The notes model does not write to the record itself here; its text is handed over, and the
    // CR LF has to survive saving and loading.
    measurement.SetHinweisText(notes.GetTheHints());
    const QString name = dir_.filePath(QStringLiteral("night.svm"));
    ASSERT_TRUE(measurement.SaveToFile(name, QString()).ok);
    TDaten back;
    ASSERT_EQ(back.LoadFromFile(name, TDaten::LoadMode::Complete), TDaten::LoadResult::Ok);
    EXPECT_EQ(back.GetHinweisText(), QStringLiteral("doors 19:00\r\nencore 23:10, very loud"));
}
