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
#include <string>

#include "data/Daten.h"
#include "tests/support/Process.h"
#include "tests/support/PythonCsv.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using sonvera::test::ProcessResult;
using sonvera::test::RunProcess;

ProcessResult cli(std::vector<std::string> args) {
    args.insert(args.begin(), SONVERA_CLI);
    return RunProcess(args);
}

QStringList linesOf(const std::string& out) {
    return QString::fromStdString(out).split(QLatin1Char('\n'));
}

// The first line that starts with `start`, or "" when there is none.
QString lineStarting(const QStringList& lines, const QString& start) {
    for (const QString& l : lines)
        if (l.startsWith(start)) return l;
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
        const std::string path = file("rec.wav");
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(f, nullptr);
        const double quiet = kLoud * std::pow(10.0, -4.0 / 20);
        std::vector<double> data(48000 * 150);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = (i % 2 ? 1 : -1) * (i < 48000 * 60 ? kLoud : quiet);
        sf_writef_double(f, data.data(), static_cast<sf_count_t>(data.size()));
        sf_close(f);
        return path;
    }

    // The measurement file of the recording, and analyze's JSON of it.
    QJsonObject analyze(const std::string& svm) {
        const auto r =
            cli({"analyze", "--json", "--leq-filter", "Z", "--short-filter", "Z", "--rating-period",
                 "60", "--save-interval", "10", "--start", "2026-12-14 10:00:00", "--calibration",
                 std::to_string(kCalibration), "--out", svm, recording()});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    }

    sonvera::test::TempFolder tmp_{"report-cli"};
    const fs::path dir_ = tmp_.path();
};

TEST_F(ReportCli, TheReportStatesTheBlocksAndTheLimitInBothLanguages) {
    const std::string svm = file("rec.svm");
    const QJsonObject run = analyze(svm);
    const QJsonArray blocks = run[QStringLiteral("blocks")].toArray();
    ASSERT_EQ(blocks.size(), 3) << QJsonDocument(run).toJson().toStdString();
    const double lastLeq = blocks[2].toObject()[QStringLiteral("leq")].toDouble();

    // Levels with the record's decimals: analyze stores whole dB.
    struct Case {
        const char* lang;
        QStringList expected;  // line starts
    };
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
    ASSERT_GT(values.size(), 10);
    const std::string csv = file("values.csv");
    const auto r = cli({"report", svm, "--lang", "de", "--csv", csv, "--csv-separator", "semicolon",
                        "--csv-decimal", "comma", "--csv-values", "leq,peak"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "") << "only the file was asked for";
    const auto rows =
        sonvera::test::ReadCsvWithPython(QString::fromStdString(csv), QLatin1Char(';'));
    ASSERT_EQ(rows.size(), static_cast<size_t>(values.size()) + 1);
    EXPECT_EQ(rows[0],
              (QStringList{"Datum", "Zeit", "LCpeak", "Leq60s (Raster)", "Übersteuerungen"}));
    EXPECT_EQ(rows[1][0], QStringLiteral("14.12.2026"));
    EXPECT_EQ(rows[1][1], QStringLiteral("10:00:10"));
    const double leq = values[0].toObject()[QStringLiteral("leq")].toDouble();
    EXPECT_EQ(rows[1][3], QString::number(leq, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')));

    // An existing file is replaced only with --replace.
    const auto again = cli({"report", svm, "--csv", csv});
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
    EXPECT_NE(lines.indexOf(QStringLiteral("Peak measured: LAeq30min (Fixed):\t---")), -1)
        << text.out;
    EXPECT_EQ(lineStarting(lines, QStringLiteral("Date\t")), QString()) << "no block table";

    const auto csv = cli({"report", svm, "--csv", file("empty.csv")});
    EXPECT_EQ(csv.exitCode, 1);
    EXPECT_NE(csv.err.find("holds no values"), std::string::npos) << csv.err;
    EXPECT_FALSE(fs::exists(file("empty.csv")));
}

TEST_F(ReportCli, DamagedAndProtectedFiles) {
    sonvera::TDaten d;
    d.SetVeranstaltung(QStringLiteral("Geheim"));
    ASSERT_TRUE(d.SaveToFile(QString::fromStdString(file("enc.svm")), QStringLiteral("s3cret")));
    std::ofstream(file("pw.txt")) << "s3cret\n";
    std::ofstream(file("wrong.txt")) << "nope\n";
    std::ofstream(file("junk.svm")) << "not a measurement at all";

    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        const char* message;  // on stderr; empty: success
    };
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
    EXPECT_FALSE(fs::exists(file("x.csv")));
}

}  // namespace
