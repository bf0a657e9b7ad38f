// sonvera-cli report: the report of a measurement file as text, and the
// export of its stored values as delimited text.
#include <QLocale>
#include <QString>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "app/CliCommands.h"
#include "app/CliCommon.h"
#include "app/CliMeasurementFile.h"
#include "data/Daten.h"
#include "presets/TextTable.h"
#include "report/CsvExport.h"
#include "report/LEQAuswertung.h"

namespace sonvera::cli {

void printReportHelp(std::FILE* out) {
    std::fprintf(out,
                 "Usage: sonvera-cli report FILE.svm [--password-file F] [--lang de|en] [--text]\n"
                 "                          [--csv OUT.csv [--csv-separator S] [--csv-decimal D]\n"
                 "                           [--csv-no-header] [--csv-values LIST] [--replace]]\n"
                 "\n"
                 "Evaluates a measurement file into its report and prints the report's text;\n"
                 "with --csv, exports the stored values instead (and the text too with --text).\n"
                 "\n"
                 "  --password-file F  read the password of an encrypted file from F\n"
                 "                     (a final line break is not part of it)\n"
                 "  --lang de|en       language of the report and the export\n"
                 "                     (default: the system's, German or else English)\n"
                 "  --text             print the report's text\n"
                 "  --csv OUT.csv      write the stored values to OUT.csv\n"
                 "  --csv-separator S  comma, semicolon, tab or space (default comma)\n"
                 "  --csv-decimal D    dot or comma (default dot; the comma separator\n"
                 "                     always takes the dot)\n"
                 "  --csv-no-header    no first line of labels\n"
                 "  --csv-values LIST  the levels to export, comma-separated from leq, leqk\n"
                 "                     and peak (default: those the measurement displays)\n"
                 "  --replace          replace an existing OUT.csv (never a read-only file)\n");
}

namespace {

struct ReportArgs {
    QString file;
    std::optional<QString> passwordFile;
    int lang = kLangEnglish;
    bool text = false;
    std::optional<std::string> csv;
    CsvExportOptions csvOptions;
    bool valuesGiven = false;
    bool replace = false;
};

// The parsed arguments, or a usage error (thrown as CliError).
ReportArgs parseReportArgs(int argc, char** argv) {
    const ParsedArgs p = parseArgs(
        argc, argv, {"password-file", "lang", "csv", "csv-separator", "csv-decimal", "csv-values"},
        {"text", "csv-no-header", "replace", "help"});
    if (!p.error.empty()) throw CliError{p.error};
    if (p.positional.size() != 1) throw CliError{"one measurement file is needed"};
    const auto opt = [&](const char* name) -> std::optional<std::string> {
        const auto it = p.options.find(name);
        return it == p.options.end() ? std::nullopt : std::optional(it->second);
    };
    ReportArgs a;
    a.file = QString::fromLocal8Bit(p.positional.front().c_str());
    if (auto f = opt("password-file")) a.passwordFile = QString::fromLocal8Bit(f->c_str());
    a.lang = LanguageFromLocale(QLocale::system());
    if (auto l = opt("lang")) {
        if (*l != "de" && *l != "en") throw CliError{"--lang: de or en expected"};
        a.lang = *l == "de" ? kLangGerman : kLangEnglish;
    }
    a.text = opt("text").has_value();
    a.csv = opt("csv");
    a.replace = opt("replace").has_value();
    for (const char* csvOnly :
         {"csv-separator", "csv-decimal", "csv-values", "csv-no-header", "replace"})
        if (opt(csvOnly) && !a.csv) throw CliError{std::string("--") + csvOnly + " needs --csv"};

    static const std::map<std::string, char> kSeparators = {
        {"comma", ','}, {"semicolon", ';'}, {"tab", '\t'}, {"space", ' '}};
    if (auto s = opt("csv-separator")) {
        const auto it = kSeparators.find(*s);
        if (it == kSeparators.end())
            throw CliError{"--csv-separator: comma, semicolon, tab or space expected"};
        a.csvOptions.Trenner = QLatin1Char(it->second);
    }
    if (auto d = opt("csv-decimal")) {
        if (*d != "dot" && *d != "comma") throw CliError{"--csv-decimal: dot or comma expected"};
        if (*d == "comma" && a.csvOptions.Trenner == QLatin1Char(','))
            throw CliError{
                "--csv-decimal comma: the comma already separates the values; choose another "
                "--csv-separator"};
        a.csvOptions.DezimalPunkt = QLatin1Char(*d == "dot" ? '.' : ',');
    }
    a.csvOptions.UseHeader = !opt("csv-no-header");
    if (auto v = opt("csv-values")) {
        a.valuesGiven = true;
        a.csvOptions.wLeq = a.csvOptions.wLeqK = a.csvOptions.wPeak = false;
        for (const QString& name : QString::fromStdString(*v).split(QLatin1Char(','))) {
            if (name == QLatin1String("leq"))
                a.csvOptions.wLeq = true;
            else if (name == QLatin1String("leqk"))
                a.csvOptions.wLeqK = true;
            else if (name == QLatin1String("peak"))
                a.csvOptions.wPeak = true;
            else
                throw CliError{"--csv-values: a list of leq, leqk and peak expected"};
        }
    }
    return a;
}

bool hasHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") return true;
    return false;
}

// Writes the export; false after the reason went to standard error.
bool writeCsv(const ReportArgs& a, const TDaten& d) {
    CsvExportOptions o = a.csvOptions;
    if (!a.valuesGiven) d.GetFlags(o.wLeq, o.wLeqK, o.wPeak);
    const QString out = QString::fromLocal8Bit(a.csv->c_str());
    const CsvExportResult r =
        SaveAsCSV(d, out, o, a.lang, a.replace ? ExistingFile::Replace : ExistingFile::Keep);
    switch (r.status) {
        case CsvExportResult::Status::Written:
            return true;
        case CsvExportResult::Status::NoValues:
            std::fprintf(stderr,
                         "sonvera-cli report: the measurement holds no values; %s was not "
                         "written\n",
                         a.csv->c_str());
            return false;
        case CsvExportResult::Status::Failed:
            break;
    }
    std::fprintf(stderr, "sonvera-cli report: cannot write %s: %s\n", a.csv->c_str(),
                 r.error.toLocal8Bit().constData());
    return false;
}

}  // namespace

int runReport(int argc, char** argv) {
    if (hasHelp(argc, argv)) {
        printReportHelp(stdout);
        return 0;
    }
    ReportArgs a;
    try {
        a = parseReportArgs(argc, argv);
    } catch (const CliError& e) {
        std::fprintf(stderr, "sonvera-cli report: %s\n", e.message.c_str());
        printReportHelp(stderr);
        return 2;
    }

    TDaten d;
    if (const int failed = LoadMeasurementFile("report", a.file, a.passwordFile, d)) return failed;
    if (a.csv) {
        try {
            checkOutputFile(*a.csv, {a.file.toLocal8Bit().toStdString()}, a.replace, "--csv");
        } catch (const CliError& e) {
            std::fprintf(stderr, "sonvera-cli report: %s\n", e.message.c_str());
            return 1;
        }
    }
    if (a.text || !a.csv) {
        const QByteArray text = ReportText(TAuswertung(a.lang).MemoProtokoll(d)).toUtf8();
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
        std::fflush(stdout);
    }
    if (a.csv && !writeCsv(a, d)) return 1;
    return 0;
}

}  // namespace sonvera::cli
