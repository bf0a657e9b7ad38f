// sonvera-cli cal-log: the calibration log as the log window lists it, newest
// first, as a table or as one JSON object. The command only reads: it creates
// no folder and never repairs or replaces a damaged log (the desktop program
// keeps a copy of a damaged log when it next saves).
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/CliCommands.h"
#include "app/CliCommon.h"
#include "app/DesktopFiles.h"
#include "calibration/CalLog.h"
#include "data/RegularFile.h"
#include "shell/AppPaths.h"

namespace sonvera::cli {

// Turns a calibration log into a table or a JSON object on stdout and an exit status. runCalLog
// parses the arguments, picks the path and loads one TCalLog; the load outcome then decides what
// is printed and what is returned. asText builds its rows through rowOf, while asJson reads the
// entries directly, and both classify an entry through the same mode helpers, so the two forms
// agree on its kind. Messages about bad arguments, damage or an unreadable file go to stderr,
// which leaves stdout to the listing. The log must be loaded before either formatter runs, since
// they take whatever entries it then holds.
void printCalLogHelp(std::FILE* out) {
    std::fprintf(out,
                 "Usage: sonvera-cli cal-log [--json] [--file PATH]\n"
                 "\n"
                 "Lists the calibration log, newest first: the kind (C calibration,\n"
                 "V verification with the calibrator before or after a measurement), the\n"
                 "date and time, the value (a calibration's calibration value, a check's\n"
                 "deviation from it), the calibrator and the remark; with more than one\n"
                 "entry also their average and sample standard deviation. The log is never\n"
                 "changed.\n"
                 "\n"
                 "  --file PATH  read this log instead of the one the desktop program keeps\n"
                 "               (%s in the user folder)\n"
                 "  --json       one JSON object with the keys file, found, complete, entries,\n"
                 "               average and sd\n"
                 "\n"
                 "Exit status: 0 listed (a missing log has nothing to list), 1 the log is\n"
                 "damaged (the entries before the damage are listed) or cannot be read,\n"
                 "2 wrong arguments.\n",
                 kCalLogFileName);
}

namespace {

// The log file the desktop program uses, found without creating any folder on
// the way.
QString defaultLogPath() {
    return CalLogFile(DesktopPaths(false));
}

// Why LoadData found the file unreadable, as the end of a sentence that
// begins with the path.
std::string unreadableReason(const QString& path) {
    // Called after LoadData has already failed, so the file is examined again here to find the
    // cause. When it passes as a regular file, its size tells the two remaining cases apart: one
    // byte above kMaxFileBytes gives TooLarge, exactly kMaxFileBytes gives Unreadable.
    FileProblem p = CheckRegularFile(path);
    if (p == FileProblem::None)
        p = QFileInfo(path).size() > TCalLog::kMaxFileBytes ? FileProblem::TooLarge
                                                            : FileProblem::Unreadable;
    // TooLarge gets its own wording so that the limit appears in the message; the other problems
    // use the shared text.
    if (p == FileProblem::TooLarge)
        return "is larger than " + std::to_string(TCalLog::kMaxFileBytes) +
               " bytes, too large for a calibration log";
    return FileProblemText(p);
}

bool isCalibration(int32_t mode) {
    return (mode & CalMode::CalibrationFamily) != 0;
}
// Calibration bits take precedence: a mode with bits of both families counts as a calibration, so
// an entry is never both kinds.
bool isCheck(int32_t mode) {
    return !isCalibration(mode) && (mode & CalMode::CheckFamily) != 0;
}

// "C" / "V" as in the log window; "?" for a kind this program never writes.
const char* kindMark(int32_t mode) {
    return isCalibration(mode) ? "C" : isCheck(mode) ? "V" : "?";
}
const char* kindName(int32_t mode) {
    if (isCalibration(mode)) return "calibration";
    // A check without the CheckBefore bit is reported as made after; checkWhen decides the same
    // way, and the two must stay in step.
    if (isCheck(mode)) return (mode & CalMode::CheckBefore) ? "check before" : "check after";
    return "unknown";
}
// When a check was made: before or after the measurement; empty for a calibration.
const char* checkWhen(int32_t mode) {
    if (!isCheck(mode)) return "";
    return (mode & CalMode::CheckBefore) ? "before" : "after";
}

// Calibrations with two decimals, checks (deviations) with one, as the log window.
QString valueText(double v, int32_t mode) {
    // For example, 93.987 is shown as "93.99 dB" for a calibration and 0.34 as "0.3 dB" for a
    // check. An entry of unknown kind also gets one decimal.
    return QString::number(v, 'f', isCalibration(mode) ? 2 : 1) + QStringLiteral(" dB");
}

// Only a plausible date is shown as one (a damaged file may hold anything).
bool plausibleTime(TDateTime t) {
    // Both bounds are exclusive. NaN fails both comparisons and so counts as implausible too.
    return t > 1.0 && t < 2958466.0;
}

struct Row {
    QString kind, when, date, time, value, calibrator, remark;
};

Row rowOf(const TCalLog& log, int i) {
    const int32_t mode = log.GetEntryMode(i);
    const TDateTime t = log.GetEntryDateTime(i);
    Row r;
    r.kind = QLatin1String(kindMark(mode));
    r.when = QLatin1String(checkWhen(mode));
    if (plausibleTime(t)) {
        // The text is split by position: ten characters of date, one separator that is dropped,
        // and the rest as the time. A change to the format of textTime has to be matched here.
        const QString text = QString::fromStdString(textTime(t));
        r.date = text.left(10);
        r.time = text.mid(11);
    } else {
        // The raw number stands in the date column instead; 17 significant digits are enough to
        // identify a double exactly, so nothing of the stored value is hidden.
        r.date = QString::number(t, 'g', 17);
        r.time = QStringLiteral("-");
    }
    r.value = valueText(log.GetEntryVal(i), mode);
    r.calibrator = log.GetEntryCalStr(i);
    r.remark = log.GetEntryRemark(i);
    return r;
}

// Line breaks in a remark would break the table's rows.
QString oneLine(QString s) {
    // Each character is replaced separately, so a CR LF pair becomes two spaces.
    s.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return s;
}

QByteArray asText(const TCalLog& log) {
    const QStringList heads{QStringLiteral("Kind"),  QStringLiteral("Check"),
                            QStringLiteral("Date"),  QStringLiteral("Time"),
                            QStringLiteral("Value"), QStringLiteral("Calibrator"),
                            QStringLiteral("Remark")};
    std::vector<QStringList> rows;
    // Index 0 is the oldest entry, so counting down puts the newest first. An empty log gives no
    // rows, and only the heading is printed.
    for (int i = log.NumEntries() - 1; i >= 0; --i) {
        const Row r = rowOf(log, i);
        // The cells must stand in the order of the headings and match them in number, because
        // widths and alignment go by column index.
        rows.push_back(
            {r.kind, r.when, r.date, r.time, r.value, oneLine(r.calibrator), oneLine(r.remark)});
    }
    // Widths can be settled only once all rows exist: each column is as wide as its longest cell,
    // heading included. With cells of 5, 8 and 6 characters the column gets 8.
    std::vector<qsizetype> width(heads.size());
    for (qsizetype c = 0; c < heads.size(); ++c) {
        width[c] = heads[c].size();
        for (const QStringList& r : rows)
            width[c] = std::max(width[c], r[c].size());
    }
    const auto line = [&](const QStringList& cells) {
        QString s;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            // The last column is not padded, so a long remark does not stretch the other rows.
            const bool last = c + 1 == cells.size();
            // The value is right-aligned so that the decimal points line up.
            const int w = static_cast<int>(width[c]);
            s += last ? cells[c] : c == 4 ? cells[c].rightJustified(w) : cells[c].leftJustified(w);
            if (!last) s += QStringLiteral("  ");
        }
        // An empty remark would otherwise leave the padding and separator of the columns before it
        // at the end of the line.
        while (s.endsWith(QLatin1Char(' ')))
            s.chop(1);
        return s + QLatin1Char('\n');
    };
    QString out = line(heads);
    for (const QStringList& r : rows)
        out += line(r);
    // A single entry has no sample standard deviation, so the summary line needs at least two.
    if (log.NumEntries() > 1)
        out += QStringLiteral("Average %1 dB, standard deviation %2 dB over %3 entries\n")
                   .arg(QString::number(log.GetAverage(), 'f', 2),
                        QString::number(log.GetSD(), 'f', 2), QString::number(log.NumEntries()));
    return out.toUtf8();
}

QJsonValue number(double v) {
    // JSON has no NaN or infinity; such a value becomes null, which is what a default QJsonValue
    // holds.
    return std::isfinite(v) ? QJsonValue(v) : QJsonValue();
}

QByteArray asJson(const TCalLog& log, const QString& path, bool found, bool complete) {
    QJsonArray entries;
    for (int i = log.NumEntries() - 1; i >= 0; --i) {
        const int32_t mode = log.GetEntryMode(i);
        const TDateTime t = log.GetEntryDateTime(i);
        // The raw mode is given beside its name, so an unknown kind can still be told apart. An
        // implausible time becomes null here, not the raw number of the table, and line breaks in
        // the texts are kept because JSON escapes them.
        entries.append(QJsonObject{
            {QStringLiteral("time"),
             plausibleTime(t) ? QJsonValue(QString::fromStdString(isoTime(t))) : QJsonValue()},
            {QStringLiteral("kind"), static_cast<int>(mode)},
            {QStringLiteral("kindName"), QLatin1String(kindName(mode))},
            {QStringLiteral("value"), number(log.GetEntryVal(i))},
            {QStringLiteral("calibrator"), log.GetEntryCalStr(i)},
            {QStringLiteral("remark"), log.GetEntryRemark(i)}});
    }
    // Average and deviation only where they say something, as in the log window.
    const int n = log.NumEntries();
    // The keys are present in every case, with null where there is no figure: no entries give null
    // for both average and sd, one entry gives an average but a null sd.
    const QJsonObject root{
        {QStringLiteral("file"), path},
        {QStringLiteral("found"), found},
        {QStringLiteral("complete"), complete},
        {QStringLiteral("entries"), entries},
        {QStringLiteral("average"), n > 0 ? number(log.GetAverage()) : QJsonValue()},
        {QStringLiteral("sd"), n > 1 ? number(log.GetSD()) : QJsonValue()}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void write(const QByteArray& out) {
    // The length is passed explicitly, so a NUL byte within a text does not cut the output short.
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
}

}  // namespace

int runCalLog(int argc, char** argv) {
    const ParsedArgs args = parseArgs(argc, argv, {"file"}, {"json", "help"});
    // Help is tested before the errors, so --help together with a wrong argument still prints the
    // help and returns 0.
    if (args.options.count("help")) {
        printCalLogHelp(stdout);
        return 0;
    }
    if (!args.error.empty() || !args.positional.empty()) {
        // A parse error is named before a stray argument. The temporary string behind c_str()
        // lives until the whole fprintf call has ended, so the pointer is valid while it is
        // printed.
        std::fprintf(stderr, "sonvera-cli cal-log: %s\n",
                     args.error.empty()
                         ? ("unexpected argument '" + args.positional[0] + "'").c_str()
                         : args.error.c_str());
        printCalLogHelp(stderr);
        return 2;
    }
    const bool json = args.options.count("json") != 0;
    // A relative --file is resolved against the current directory, so the messages and the JSON
    // "file" key carry the full path.
    const QString path =
        args.options.count("file")
            ? QFileInfo(QString::fromLocal8Bit(args.options.at("file").c_str())).absoluteFilePath()
            : defaultLogPath();
    const QByteArray name = path.toLocal8Bit();

    TCalLog log;
    switch (log.LoadData(path)) {
        case LoadOutcome::Loaded:
            write(json ? asJson(log, path, true, true) : asText(log));
            return 0;
        case LoadOutcome::Missing:
            // A missing log is no failure: the JSON says found false but complete true, with an
            // empty list, and the status is 0.
            if (json)
                write(asJson(log, path, false, true));
            else
                std::printf("no calibration log at %s\n", name.constData());
            return 0;
        case LoadOutcome::Damaged:
            write(json ? asJson(log, path, true, false) : asText(log));
            // stdout may be buffered while stderr is not; flushing first keeps the listing ahead
            // of the message when both go to the same place.
            std::fflush(stdout);
            // The log holds just the entries before the damage, so with 3 of them the message
            // names entry 4.
            std::fprintf(stderr,
                         "sonvera-cli cal-log: %s is damaged from its entry %d on (counted from "
                         "the oldest); only the entries before it are listed\n",
                         name.constData(), log.NumEntries() + 1);
            return 1;
        // Leaves the switch for the shared failure exit below; nothing goes to stdout, not even
        // with --json.
        case LoadOutcome::Unreadable:
            break;
    }
    std::fprintf(stderr, "sonvera-cli cal-log: %s %s\n", name.constData(),
                 unreadableReason(path).c_str());
    return 1;
}

}  // namespace sonvera::cli
