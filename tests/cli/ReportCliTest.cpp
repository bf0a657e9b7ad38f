// sonvera-cli report on measurements that analyze made from synthesised
// recordings, and on files it must refuse.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "data/Daten.h"
#include "tests/support/Process.h"
#include "tests/support/PythonCsv.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using sonvera::test::ProcessResult;
using sonvera::test::RunProcess;

// Takes the arguments by value so that the program's path can go in front without touching the
// caller's list. The result carries the exit code and both output streams, which the tests check
// separately.
ProcessResult cli(std::vector<std::string> args) {
    args.insert(args.begin(), SONVERA_CLI);
    return RunProcess(args);
}

// Empty parts are kept, so output that ends in a newline yields one empty string at the end of the
// list.
QStringList linesOf(const std::string& out) {
    return QString::fromStdString(out).split(QLatin1Char('\n'));
}

// The first line that starts with `start`, or "" when there is none.
QString lineStarting(const QStringList& lines, const QString& start) {
    for (const QString& l : lines)
        if (l.startsWith(start)) return l;
    // A null QString compares equal to an empty one, so callers test for QString() to learn that
    // no line matched. This tells a match from a miss only while `start` is not empty.
    return {};
}

class ReportCli : public ::testing::Test {
  protected:
    static constexpr double kLoud = 0.5;                 // full scale: 101 dB with kCalibration
    static constexpr double kCalibration = 107.0205999;  // 101 - 20 log10(0.5)

    void SetUp() override { ASSERT_TRUE(tmp_.valid()); }
    std::string file(const std::string& name) const { return (dir_ / name).string(); }

    // 150 s of a square wave, unweighted exactly its level: 60 s at 101 dB,
    // then 90 s at 97 dB (between warning 95 and limit 99). With one-minute
    // rating periods: a block above the limit, one between warning and limit,
    // and an incomplete last one of 30 s.
    std::string recording() {
        // The name is fixed, so a second call within one test writes the same file again.
        const std::string path = file("rec.wav");
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(f, nullptr);
        // Four decibels down is a factor of 10^(-0.2), about 0.631, so the amplitude drops from
        // 0.5 to about 0.3155 and the level from 101 to 97 dB.
        const double quiet = kLoud * std::pow(10.0, -4.0 / 20);
        std::vector<double> data(48000 * 150);
        // The sign flips with each sample, so every sample has the same magnitude and the RMS
        // equals the amplitude; that makes the level exact. The step down comes at sample
        // 2,880,000, which is 60 s at 48 kHz and so falls on the border of the first rating
        // period.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = (i % 2 ? 1 : -1) * (i < 48000 * 60 ? kLoud : quiet);
        // The count is in frames, not samples; with one channel the two are the same number.
        sf_writef_double(f, data.data(), static_cast<sf_count_t>(data.size()));
        // Closing completes the WAV file, so it has to happen before the path is handed to
        // analyze.
        sf_close(f);
        return path;
    }

    // The measurement file of the recording, and analyze's JSON of it.
    QJsonObject analyze(const std::string& svm) {
        // The Z filters leave the square wave unweighted, so the levels chosen in recording() come
        // out unchanged. A rating period of 60 s cuts the 150 s into blocks of 60, 60 and 30 s,
        // and a save interval of 10 s gives 15 stored values. The fixed start makes the dates and
        // times in the reports predictable. std::to_string keeps six decimals, so the calibration
        // is passed as 107.020600.
        const auto r =
            cli({"analyze", "--json", "--leq-filter", "Z", "--short-filter", "Z", "--rating-period",
                 "60", "--save-interval", "10", "--start", "2026-12-14 10:00:00", "--calibration",
                 std::to_string(kCalibration), "--out", svm, recording()});
        // An EXPECT, because the ASSERT macros cannot be used in a function that returns a value.
        // If the run fails and prints no JSON, the returned object is empty and the callers' size
        // checks stop the test.
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    }

    // Must be declared before dir_: members are initialised in the order of declaration, and dir_
    // is built from this folder's path.
    sonvera::test::TempFolder tmp_{"report-cli"};
    const fs::path dir_ = tmp_.path();
};

TEST_F(ReportCli, TheReportStatesTheBlocksAndTheLimitInBothLanguages) {
    const std::string svm = file("rec.svm");
    const QJsonObject run = analyze(svm);
    const QJsonArray blocks = run[QStringLiteral("blocks")].toArray();
    ASSERT_EQ(blocks.size(), 3) << QJsonDocument(run).toJson().toStdString();
    // The expected text for the 30 s block is built from analyze's own JSON, so for this block the
    // test checks that both commands agree rather than a level written down here.
    const double lastLeq = blocks[2].toObject()[QStringLiteral("leq")].toDouble();

    // Levels with the record's decimals: analyze stores whole dB.
    struct Case {
        const char* lang;
        QStringList expected;  // line starts
    };
    // Each entry is only a prefix and ends where the rest of the line is not pinned down: "10:0"
    // after the date accepts any minute from 10:00 to 10:09. The tabs are part of the format being
    // checked. The block times follow from the start and the rating period, so the third block
    // runs from 10:02:00 to 10:02:30.
    const Case cases[] = {
        {"en",
         {QStringLiteral("Data of the event"),
          QStringLiteral("Benchmark (Lr Rating level):\t99 dB"),
          QStringLiteral("Peak measured: Leq60s (Fixed):\t101 dB, 2026-12-14 10:0"),
          QStringLiteral("Date\tDuration [hh:mm:ss]\tLeq60s (Fixed)\tLCpeak"),
          QStringLiteral("2026-12-14\t00:01:00\t101 dB\t"),
          QStringLiteral("10:00:00\t10:01:00\t0.00 s\t"),
          QStringLiteral("2026-12-14\t00:01:00\t97 dB\t"),
          QStringLiteral("2026-12-14\t00:00:30\t") + QString::number(lastLeq, 'f', 0) +
              QStringLiteral(" dB\t"),
          QStringLiteral("10:02:00\t10:02:30\t")}},
        {"de",
         {QStringLiteral("Angaben zu Veranstaltung"), QStringLiteral("Richtwert Lr:\t\t99 dB"),
          QStringLiteral("Gemessener Spitzenwert Leq60s (Raster):\t101 dB, 14.12.2026 10:0"),
          QStringLiteral("14.12.2026\t00:01:00\t101 dB\t"),
          QStringLiteral("14.12.2026\t00:01:00\t97 dB\t")}},
    };
    for (const Case& c : cases) {
        const auto r = cli({"report", svm, "--lang", c.lang});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const QStringList lines = linesOf(r.out);
        // Each prefix is looked up on its own in the whole output, so the order of the lines is
        // not checked.
        for (const QString& start : c.expected)
            EXPECT_NE(lineStarting(lines, start), QString())
                << c.lang << ": no line starts with '" << start.toStdString() << "'\n"
                << r.out;
    }
}

TEST_F(ReportCli, CsvReadsBackAsTheStoredValues) {
    const std::string svm = file("rec.svm");
    const QJsonObject run = analyze(svm);
    const QJsonArray values = run[QStringLiteral("values")].toArray();
    // 150 s at one value per 10 s should give 15; the check also guards the access to values[0]
    // below.
    ASSERT_GT(values.size(), 10);
    const std::string csv = file("values.csv");
    // The decimal comma needs a separator other than the comma; the "comma for both" case in
    // DamagedAndProtectedFiles shows the refusal.
    const auto r = cli({"report", svm, "--lang", "de", "--csv", csv, "--csv-separator", "semicolon",
                        "--csv-decimal", "comma", "--csv-values", "leq,peak"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "") << "only the file was asked for";
    const auto rows =
        sonvera::test::ReadCsvWithPython(QString::fromStdString(csv), QLatin1Char(';'));
    // One row per stored value, plus the header.
    ASSERT_EQ(rows.size(), static_cast<size_t>(values.size()) + 1);
    // The columns keep an order of their own: LCpeak stands before the Leq although the option
    // names leq first, and the last column appears without being asked for. The indexes used below
    // depend on this order.
    EXPECT_EQ(rows[0],
              (QStringList{"Datum", "Zeit", "LCpeak", "Leq60s (Raster)", "Übersteuerungen"}));
    EXPECT_EQ(rows[1][0], QStringLiteral("14.12.2026"));
    // A value carries the time at which its interval ends: the start at 10:00:00 plus the save
    // interval of 10 s.
    EXPECT_EQ(rows[1][1], QStringLiteral("10:00:10"));
    const double leq = values[0].toObject()[QStringLiteral("leq")].toDouble();
    // The CSV writes one decimal with the chosen decimal sign, so a stored 101 is expected as
    // "101,0".
    EXPECT_EQ(rows[1][3], QString::number(leq, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')));

    // An existing file is replaced only with --replace.
    const auto again = cli({"report", svm, "--csv", csv});
    // The refusal must come before anything is written, so the file is read again afterwards and
    // must still have all its rows.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("exists; give --replace"), std::string::npos) << again.err;
    EXPECT_EQ(
        sonvera::test::ReadCsvWithPython(QString::fromStdString(csv), QLatin1Char(';')).size(),
        rows.size());
    EXPECT_EQ(cli({"report", svm, "--csv", csv, "--replace", "--text"}).exitCode, 0);
}

TEST_F(ReportCli, AnEmptyMeasurementHasAReportButNoCsv) {
    const std::string svm = file("empty.svm");
    sonvera::TDaten d;
    d.SetVeranstaltung(QStringLiteral("Soundcheck"));
    ASSERT_TRUE(d.SaveToFile(QString::fromStdString(svm), QString()));
    const auto text = cli({"report", svm, "--lang", "en"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const QStringList lines = linesOf(text.out);
    EXPECT_NE(lines.indexOf(QStringLiteral("Name of the event\t\tSoundcheck")), -1) << text.out;
    // The label follows the measurement's settings: an untouched TDaten gives LAeq30min, where
    // analyze's 60 s and Z filter give Leq60s. With no values the level is printed as dashes.
    // indexOf compares whole lines, so nothing may follow them.
    EXPECT_NE(lines.indexOf(QStringLiteral("Peak measured: LAeq30min (Fixed):\t---")), -1)
        << text.out;
    EXPECT_EQ(lineStarting(lines, QStringLiteral("Date\t")), QString()) << "no block table";

    const auto csv = cli({"report", svm, "--csv", file("empty.csv")});
    EXPECT_EQ(csv.exitCode, 1);
    EXPECT_NE(csv.err.find("holds no values"), std::string::npos) << csv.err;
    // The refusal must not leave an empty file or one with only a header behind.
    EXPECT_FALSE(fs::exists(file("empty.csv")));
}

TEST_F(ReportCli, DamagedAndProtectedFiles) {
    sonvera::TDaten d;
    d.SetVeranstaltung(QStringLiteral("Geheim"));
    ASSERT_TRUE(d.SaveToFile(QString::fromStdString(file("enc.svm")), QStringLiteral("s3cret")));
    // The newline belongs to the file, not to the password: the case that uses this file must open
    // a measurement saved with the bare word.
    std::ofstream(file("pw.txt")) << "s3cret\n";
    std::ofstream(file("wrong.txt")) << "nope\n";
    std::ofstream(file("junk.svm")) << "not a measurement at all";

    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        const char* message;  // on stderr; empty: success
    };
    // Exit code 1 means that the measurement could not be used, 2 that the command line was wrong.
    // The cases with code 2 name the encrypted file without a password and still expect the
    // message about the option, so the arguments have to be checked before the file is opened.
    // "comma for both" sets only the decimal sign, which collides with the default separator.
    const Case cases[] = {
        {"damaged", {file("junk.svm")}, 1, "not a readable measurement"},
        {"protected, no password", {file("enc.svm")}, 1, "is encrypted"},
        {"protected, wrong password",
         {file("enc.svm"), "--password-file", file("wrong.txt")},
         1,
         "wrong password"},
        {"protected, with password", {file("enc.svm"), "--password-file", file("pw.txt")}, 0, ""},
        {"missing", {file("none.svm")}, 1, "does not exist"},
        {"csv option without --csv", {file("enc.svm"), "--csv-separator", "tab"}, 2, "needs --csv"},
        {"unknown separator",
         {file("enc.svm"), "--csv", file("x.csv"), "--csv-separator", "pipe"},
         2,
         "--csv-separator"},
        {"comma for both",
         {file("enc.svm"), "--csv", file("x.csv"), "--csv-decimal", "comma"},
         2,
         "already separates"},
        {"bad language", {file("enc.svm"), "--lang", "fr"}, 2, "--lang"},
        {"no file", {}, 2, "one measurement file"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"report"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = cli(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << ": " << r.err;
        // Looks at the first character only: an empty message marks the case that must succeed and
        // print the report.
        if (*c.message) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
            EXPECT_EQ(r.out, "") << c.what;
        } else {
            EXPECT_NE(r.out.find("Name of the event\t\tGeheim"), std::string::npos) << r.out;
        }
    }
    // A file that failed to load writes no CSV.
    const auto r = cli({"report", file("enc.svm"), "--csv", file("enc.csv")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(fs::exists(file("enc.csv")));
    // The two cases with a rejected separator or decimal sign named this target; neither may have
    // created it.
    EXPECT_FALSE(fs::exists(file("x.csv")));
}

// pdftotext's text of each page of a PDF (pages end with a form feed).
QStringList pdfPages(const std::string& pdf) {
    // The layout mode keeps the cells of a table row on one line, which the comparisons of whole
    // block rows rely on. The "-" sends the text to standard output.
    const auto r = RunProcess({"pdftotext", "-layout", pdf, "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    QStringList pages = QString::fromStdString(r.out).split(QLatin1Char('\f'));
    // The form feed after the last page leaves an empty piece: "A\fB\f" splits into "A", "B" and
    // "". Only that one is removed, so a blank page elsewhere still counts and the page numbers
    // stay right.
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

int pdfPageCount(const std::string& pdf) {
    const auto r = RunProcess({"pdfinfo", pdf});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const QString& l : linesOf(r.out))
        if (l.startsWith(QStringLiteral("Pages:"))) return l.mid(6).trimmed().toInt();
    // No real page count is negative, so a missing "Pages:" line makes the callers' comparisons
    // fail.
    return -1;
}

// Blanks runs collapsed, so that a laid-out line compares as words; the
// typographic ligatures a PDF may hold ("fi") written as their letters.
QString words(const QString& s) {
    return s.normalized(QString::NormalizationForm_KC).simplified();
}

TEST_F(ReportCli, PdfPrintsTheReportItsSingleValuesAndTheGraph) {
    const std::string svm = file("rec.svm");
    // Called only for the measurement file it writes; the JSON is not needed here.
    analyze(svm);
    struct Case {
        const char* lang;
        QString title, summary, benchmarkLine, blockRow, pageCount, endOfList, pageWord;
    };
    const Case cases[] = {
        {"en", "Measurement Log", "Summary of results", "Benchmark 99 dB",
         "2026-12-14 00:01:00 101 dB",
         "This document contains %1 pages. Attachements: "
         "Single values, Graphic",
         "*** END OF LIST ***", "Page: "},
        {"de", "Messprotokoll", "Ergebniszusammenfassung", "Richtwert 99 dB",
         "14.12.2026 00:01:00 101 dB",
         "Dieses Dokument besteht aus %1 Seiten. Anhänge: "
         "Einzelwerte, Grafik",
         "*** ENDE DER AUFLISTUNG ***", "Seite: "},
    };
    for (const Case& c : cases) {
        const std::string pdf = file(std::string("report-") + c.lang + ".pdf");
        const auto r = cli({"report", svm, "--lang", c.lang, "--pdf", pdf, "--pdf-values"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "") << "only the file was asked for";
        const QStringList pages = pdfPages(pdf);
        // pdfinfo counts the pages independently, which confirms that splitting the text at form
        // feeds gave one entry per page before the entries are used as pages.
        ASSERT_EQ(pages.size(), pdfPageCount(pdf));
        // Report pages, then the single values (15 values fit one page),
        // then the graph: at least 2 + 1 + 1.
        ASSERT_GE(pages.size(), 4) << c.lang;
        const QString all = words(pages.join(QLatin1Char(' ')));
        for (const QString& key : {c.title, c.summary, c.benchmarkLine, c.blockRow})
            EXPECT_TRUE(all.contains(key)) << c.lang << ": no '" << key.toStdString() << "'\n"
                                           << all.toStdString();
        // Every page has the header with its own number.
        for (qsizetype i = 0; i < pages.size(); ++i) {
            EXPECT_TRUE(words(pages[i]).contains(c.title)) << c.lang << " page " << i + 1;
            EXPECT_TRUE(words(pages[i]).contains(c.pageWord + QString::number(i + 1)))
                << c.lang << " page " << i + 1 << ":\n"
                << pages[i].toStdString();
        }
        // The page count line counts the report's pages, those up to its own.
        qsizetype countPage = -1;
        // Each page is searched for the sentence with its own number filled in: page index 1 has
        // to say 2 pages. A sentence that counted the attachments as well would name a higher
        // number than its own page and would not be found.
        for (qsizetype i = 0; i < pages.size(); ++i)
            if (words(pages[i]).contains(c.pageCount.arg(i + 1))) countPage = i;
        ASSERT_GE(countPage, 1) << c.lang << ": no page count line stating its own page\n"
                                << all.toStdString();
        // The single values follow on the next page and end the list before
        // the graph's page, which holds nothing but its header as text.
        EXPECT_TRUE(words(pages[countPage + 1]).contains(QStringLiteral("10:00:10")));
        // The graph takes the last page, so the list has to end on the one before it; in a
        // document of four pages that is index 2.
        EXPECT_TRUE(words(pages[pages.size() - 2]).contains(c.endOfList));
        const QString graphPage = words(pages.back());
        EXPECT_FALSE(graphPage.contains(QStringLiteral("10:00:10"))) << graphPage.toStdString();
        // The graph is the one image, on the last page.
        const auto images = RunProcess({"pdfimages", "-list", pdf});
        ASSERT_EQ(images.exitCode, 0) << images.err;
        QStringList imagePages;
        // pdfimages prints two heading lines before its table, and the first column of each row is
        // the page number.
        for (const QString& l : linesOf(images.out).mid(2))
            if (!l.trimmed().isEmpty())
                imagePages << l.simplified().section(QLatin1Char(' '), 0, 0);
        // Comparing the whole list checks the number of images and their page together: with five
        // pages it must be exactly "5".
        EXPECT_EQ(imagePages, QStringList{QString::number(pages.size())}) << images.out;
    }
}

TEST_F(ReportCli, APdfThatCannotBeWrittenIsAnErrorAndLeavesNoFile) {
    const std::string svm = file("rec.svm");
    analyze(svm);
    sonvera::TDaten d;
    ASSERT_TRUE(d.SaveToFile(QString::fromStdString(file("enc.svm")), QStringLiteral("s3cret")));
    std::ofstream(file("wrong.txt")) << "nope\n";
    std::ofstream(file("junk.svm")) << "not a measurement at all";
    std::ofstream(file("old.pdf")) << "the previous printout";
    std::ofstream(file("plain")) << "a file, not a folder";

    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* message;
        // Left empty where there is no such file to check. For the missing folder it names the
        // topmost one, so creating any part of the path for the output would fail the case.
        std::string absent;  // a file that must not exist afterwards
    };
    const Case cases[] = {
        {"missing folder",
         {svm, "--pdf", file("no/such/folder/out.pdf")},
         "cannot write",
         file("no")},
        {"folder is a file", {svm, "--pdf", file("plain") + "/out.pdf"}, "cannot write", ""},
        {"damaged input",
         {file("junk.svm"), "--pdf", file("junk.pdf")},
         "not a readable measurement",
         file("junk.pdf")},
        {"wrong password",
         {file("enc.svm"), "--password-file", file("wrong.txt"), "--pdf", file("enc.pdf")},
         "wrong password",
         file("enc.pdf")},
        {"existing file", {svm, "--pdf", file("old.pdf")}, "exists; give --replace", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"report"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = cli(args);
        EXPECT_EQ(r.exitCode, 1) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        if (!c.absent.empty()) {
            EXPECT_FALSE(fs::exists(c.absent)) << c.what;
        }
    }
    // The refused case without --replace must have left the old content as it was, byte for byte.
    std::ifstream old(file("old.pdf"));
    std::string kept((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "the previous printout");
    // Nothing but the files made here: no temporary beside a failed target.
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename().string().find(".pdf."), std::string::npos)
            << e.path().string();
    // The same target is accepted once --replace is given. Counting the pages then shows that a
    // real PDF took the place of the text; without --pdf-values the minimum is one page lower than
    // in the test above.
    EXPECT_EQ(cli({"report", svm, "--pdf", file("old.pdf"), "--replace"}).exitCode, 0);
    EXPECT_EQ(pdfPageCount(file("old.pdf")) >= 3, true);
}

}  // namespace
