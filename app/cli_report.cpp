// sonvera-cli report: the report of a measurement file as text or as a PDF
// printout, and the export of its stored values as delimited text.
#include <QGuiApplication>
#include <QLocale>
#include <QString>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/CliCommands.h"
#include "app/CliCommon.h"
#include "app/CliMeasurementFile.h"
#include "data/Daten.h"
#include "presets/TextTable.h"
#include "report/CsvExport.h"
#include "report/LEQAuswertung.h"
#include "report/ReportPrint.h"

namespace sonvera::cli {

// The caller picks the stream: runReport passes stdout when help was asked for and stderr after a
// usage error, so standard output then carries no help text that a script could take for a report.
// The option names here have to agree with those parseReportArgs hands to parseArgs.
void printReportHelp(std::FILE* out) {
    std::fprintf(out,
                 "Usage: sonvera-cli report FILE.svm [--password-file F] [--lang de|en] [--text]\n"
                 "                          [--pdf OUT.pdf [--pdf-values] [--pdf-no-graph]]\n"
                 "                          [--csv OUT.csv [--csv-separator S] [--csv-decimal D]\n"
                 "                           [--csv-no-header] [--csv-values LIST]] [--replace]\n"
                 "\n"
                 "Evaluates a measurement file into its report and prints the report's text;\n"
                 "with --pdf or --csv, writes the printed report or exports the stored values\n"
                 "instead (and the text too with --text).\n"
                 "\n"
                 "  --password-file F  read the password of an encrypted file from F\n"
                 "                     (a final line break is not part of it)\n"
                 "  --lang de|en       language of the report and the export\n"
                 "                     (default: the system's, German or else English)\n"
                 "  --text             print the report's text\n"
                 "  --pdf OUT.pdf      write the printed report (A4) with the graph to OUT.pdf\n"
                 "  --pdf-values       add the list of single values to the PDF\n"
                 "  --pdf-no-graph     leave the graph out of the PDF\n"
                 "  --csv OUT.csv      write the stored values to OUT.csv\n"
                 "  --csv-separator S  comma, semicolon, tab or space (default comma)\n"
                 "  --csv-decimal D    dot or comma (default dot; the comma separator\n"
                 "                     always takes the dot)\n"
                 "  --csv-no-header    no first line of labels\n"
                 "  --csv-values LIST  the levels to export, comma-separated from leq, leqk\n"
                 "                     and peak (default: those the measurement displays)\n"
                 "  --replace          replace an existing OUT.csv or OUT.pdf (never a read-only\n"
                 "                     file)\n");
}

namespace {

// What parseReportArgs hands to the rest of the command. An unset csv or pdf means that output was
// not asked for; when both are unset, runReport prints the text even if text is false.
struct ReportArgs {
    QString file;
    std::optional<QString> passwordFile;
    int lang = kLangEnglish;
    bool text = false;
    std::optional<std::string> csv;
    std::optional<std::string> pdf;
    bool pdfValues = false;
    bool pdfGraph = true;
    CsvExportOptions csvOptions;
    // Tells an explicit --csv-values from none at all, which the three flags inside csvOptions
    // cannot do on their own. While it is false, writeCsv takes the flags from the measurement.
    bool valuesGiven = false;
    bool replace = false;
};

// The parsed arguments, or a usage error (thrown as CliError).
ReportArgs parseReportArgs(int argc, char** argv) {
    // The first list holds the options that take a value, the second the plain switches. A name
    // looked up through opt below has to stand in one of them.
    const ParsedArgs p = parseArgs(
        argc, argv,
        {"password-file", "lang", "csv", "csv-separator", "csv-decimal", "csv-values", "pdf"},
        {"text", "csv-no-header", "replace", "help", "pdf-values", "pdf-no-graph"});
    if (!p.error.empty()) throw CliError{p.error};
    if (p.positional.size() != 1) throw CliError{"one measurement file is needed"};
    // Gives the option's value, or nullopt when it was not on the command line. For a switch only
    // its presence counts, so those callers ask has_value and ignore the string.
    const auto opt = [&](const char* name) -> std::optional<std::string> {
        const auto it = p.options.find(name);
        return it == p.options.end() ? std::nullopt : std::optional(it->second);
    };
    ReportArgs a;
    a.file = QString::fromLocal8Bit(p.positional.front().c_str());
    if (auto f = opt("password-file")) a.passwordFile = QString::fromLocal8Bit(f->c_str());
    // The system's language is set first and then overwritten by a valid --lang.
    a.lang = LanguageFromLocale(QLocale::system());
    if (auto l = opt("lang")) {
        if (*l != "de" && *l != "en") throw CliError{"--lang: de or en expected"};
        a.lang = *l == "de" ? kLangGerman : kLangEnglish;
    }
    a.text = opt("text").has_value();
    a.csv = opt("csv");
    a.pdf = opt("pdf");
    a.pdfValues = opt("pdf-values").has_value();
    a.pdfGraph = !opt("pdf-no-graph").has_value();
    a.replace = opt("replace").has_value();
    // An option that would have no effect without its output file is refused instead of silently
    // ignored. "--csv-decimal comma" without --csv therefore stops here, before its value is
    // looked at.
    for (const char* csvOnly : {"csv-separator", "csv-decimal", "csv-values", "csv-no-header"})
        if (opt(csvOnly) && !a.csv) throw CliError{std::string("--") + csvOnly + " needs --csv"};
    for (const char* pdfOnly : {"pdf-values", "pdf-no-graph"})
        if (opt(pdfOnly) && !a.pdf) throw CliError{std::string("--") + pdfOnly + " needs --pdf"};
    if (a.replace && !a.csv && !a.pdf) throw CliError{"--replace needs --csv or --pdf"};
    // Both writers run in one call, so a shared name would aim the PDF at the file the CSV export
    // has just written.
    if (a.csv && a.pdf && *a.csv == *a.pdf) throw CliError{"--csv and --pdf name the same file"};

    static const std::map<std::string, char> kSeparators = {
        {"comma", ','}, {"semicolon", ';'}, {"tab", '\t'}, {"space", ' '}};
    // The separator has to be settled before the decimal sign, because the check below compares
    // against Trenner. With "--csv-separator semicolon --csv-decimal comma" Trenner is already ';'
    // and the comma passes; without a separator option the check sees the default of
    // CsvExportOptions.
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
        // All three levels are cleared first, so the list alone decides: "leq,peak" ends with wLeq
        // and wPeak true and wLeqK false. A repeated name does no harm. The split keeps empty
        // parts and the names are compared exactly, so "leq," or "leq, peak" ends in the error.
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

// Looks at the raw arguments, so help is shown even when the rest of the command line would not
// parse. The scan starts at 1 because argv[0] is not an argument.
bool hasHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") return true;
    return false;
}

// Writes the export; false after the reason went to standard error.
bool writeCsv(const ReportArgs& a, const TDaten& d) {
    // Works on a copy, since the arguments are const and the level flags may still have to be
    // filled in from the measurement.
    CsvExportOptions o = a.csvOptions;
    if (!a.valuesGiven) d.GetFlags(o.wLeq, o.wLeqK, o.wPeak);
    const QString out = QString::fromLocal8Bit(a.csv->c_str());
    const CsvExportResult r =
        SaveAsCSV(d, out, o, a.lang, a.replace ? ExistingFile::Replace : ExistingFile::Keep);
    // A measurement without values gets its own message, as that is no file error. Failed leaves
    // the switch for the message below, which adds the reason from r.error.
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

// Writes the printout; false after the reason went to standard error.
bool writePdf(const ReportArgs& a, TDaten& d) {
    // Fonts and painting need a GUI application; without a display it draws
    // off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps referring to argc and argv for its whole life, so they are named
    // locals declared before it and outlive it.
    int argc = 1;
    char name[] = "sonvera-cli";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    // Starts from the defaults for this measurement and language, then overrides what the command
    // line decides.
    ReportPrintOptions o = DefaultPrintOptions(d, a.lang);
    o.singleValues = a.pdfValues;
    o.graph = a.pdfGraph;
    o.fileName = a.file;
    const QString out = QString::fromLocal8Bit(a.pdf->c_str());
    // Stays 0 unless WriteReportPdf reports pages. A failure with 0 pages is told as a measurement
    // with nothing to print, one with pages as a file that could not be written.
    int pages = 0;
    const SaveResult r =
        WriteReportPdf(d, o, out, a.replace ? ExistingFile::Replace : ExistingFile::Keep, &pages);
    if (r) return true;
    if (pages == 0) {
        std::fprintf(stderr,
                     "sonvera-cli report: the measurement holds nothing to print; %s was not "
                     "written\n",
                     a.pdf->c_str());
        return false;
    }
    std::fprintf(stderr, "sonvera-cli report: cannot write %s: %s\n", a.pdf->c_str(),
                 r.error.toLocal8Bit().constData());
    return false;
}

}  // namespace

// Runs the steps in order: help, arguments, loading, output checks, text, then the files. Returns
// 0 on success, 2 for a usage error and 1 when an output is refused or fails; a nonzero code from
// LoadMeasurementFile is passed on unchanged.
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
    try {
        // Both output names are checked before the text is printed or a file is written, so a
        // refused PDF name does not leave a finished CSV behind.
        const std::vector<std::string> inputs{a.file.toLocal8Bit().toStdString()};
        if (a.csv) checkOutputFile(*a.csv, inputs, a.replace, "--csv");
        if (a.pdf) checkOutputFile(*a.pdf, inputs, a.replace, "--pdf");
    } catch (const CliError& e) {
        std::fprintf(stderr, "sonvera-cli report: %s\n", e.message.c_str());
        return 1;
    }
    // The text is the default output and becomes optional once a file is asked for. It goes out as
    // UTF-8 bytes with an explicit length, and the flush puts it ahead of messages the writers may
    // send to standard error.
    if (a.text || (!a.csv && !a.pdf)) {
        const QByteArray text = ReportText(TAuswertung(a.lang).MemoProtokoll(d)).toUtf8();
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
        std::fflush(stdout);
    }
    // A failed CSV export does not stop the PDF; either failure alone makes the exit code 1.
    bool ok = true;
    if (a.csv && !writeCsv(a, d)) ok = false;
    if (a.pdf && !writePdf(a, d)) ok = false;
    return ok ? 0 : 1;
}

}  // namespace sonvera::cli
