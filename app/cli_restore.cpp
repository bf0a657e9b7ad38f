// sonvera-cli restore: rebuilds an interrupted measurement (a crash, a power
// cut, a killed process) from its backup files into a measurement file,
// without the desktop program. Reads the backup and leaves it in place.

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <cstdio>
#include <string>
#include <vector>

#include "app/CliCommands.h"
#include "app/CliCommon.h"
#include "data/ProgramClock.h"
#include "data/RestoreBackup.h"
#include "presets/TextTable.h"
#include "shell/AppPaths.h"
#include "shell/MeasurementSession.h"

namespace sonvera::cli {

namespace {

// Turns a path into UTF-8 text with the platform's own separators, for messages only; the file
// calls keep the QString.
std::string str(const QString& s) {
    return QDir::toNativeSeparators(s).toStdString();
}

// Joins lines that end in CR LF, so "A\r\nB" becomes "A; B". The text is taken by value because
// replace changes it in place.
std::string oneLine(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("; "));
    return text.trimmed().toStdString();
}

// Why a folder cannot be restored, in the command line's words.
std::string refusal(const TRestoreBackup& r) {
    // The switch names the states without a default, so a compiler can warn when a new one is
    // added. Ready has no reason of its own and falls through to the general sentence at the end.
    const std::string folder = str(r.folder());
    switch (r.state()) {
        case TRestoreBackup::State::NoBackup:
            return "no backup of a measurement in " + folder +
                   " (DatenBackup1.svb and DatenBackup2.svb are missing or damaged)";
        case TRestoreBackup::State::OlderVersion:
            return "the backup in " + folder +
                   " was made by an older version and cannot be "
                   "restored";
        case TRestoreBackup::State::InUse:
            return "the measurement that writes the backup in " + folder +
                   " is still running; stop it (its file is saved at the end)";
        case TRestoreBackup::State::NoValues:
            return "the backup in " + folder + " holds no valid stored value";
        case TRestoreBackup::State::Ready:
            break;
    }
    return "cannot restore";
}

// Where to save, together with what may happen to a file already there. The default is Keep;
// targetOf changes it in one case, for the name suggested by the backup.
struct Target {
    QString file;
    ExistingFile existing = ExistingFile::Keep;
};

// --out, else the file the measurement was to be saved as while it is free
// (missing, or the empty file reserved at its start), else an automatic name
// from the measurement's start in the user's measurements folder. Never the
// current folder unless --out says so; never an existing measurement.
Target targetOf(const ParsedArgs& args, const TRestoreBackup& r) {
    Target t;
    if (args.options.count("out")) {
        // Checked with replacing switched off, and t.existing stays Keep, so a name given with
        // --out is not allowed to overwrite. A relative name is resolved against the current
        // folder.
        checkOutputFile(args.options.at("out"), {}, false);
        t.file = QFileInfo(QString::fromStdString(args.options.at("out"))).absoluteFilePath();
        return t;
    }
    // An empty suggestion means the backup offers no usable name, and the automatic one below is
    // used.
    t.file = r.SuggestedFile();
    if (!t.file.isEmpty()) {
        t.existing = ExistingFile::Replace;  // only ever the empty reserved file
        return t;
    }
    const QString folder = StandardAppPaths(QString()).userPfad;
    // mkpath also succeeds when the folder is already there, so the error means it could not be
    // made.
    if (!QDir().mkpath(folder))
        throw CliError{"cannot create the measurements folder " + str(folder)};
    t.file = AutoFileName(folder, r.content().header.theData.start);
    return t;
}

// Selects the backup, tells what was left out, refuses or restores, then prints the result.
// Failures leave as exceptions, which runRestore turns into a message and exit code 1; a normal
// return is always 0.
int restore(const ParsedArgs& args) {
    if (!args.positional.empty())
        throw CliError{"unexpected argument '" + args.positional[0] + "'"};
    const QString folder =
        args.options.count("dir")
            ? QFileInfo(QString::fromStdString(args.options.at("dir"))).absoluteFilePath()
            : StandardAppPathsUncreated(QString()).basisPfad;
    // A path that names a file fails here as well, since isDir is true for existing folders only.
    if (!QFileInfo(folder).isDir()) throw CliError{"no such folder: " + str(folder)};

    TRestoreBackup r;
    // Has to come first: content, state, canRestore and the suggested name are all read from r
    // afterwards.
    r.SelectFolder(folder);
    // Printed before the refusal check, so the damage is also told when the backup cannot be
    // restored. It goes to standard error, apart from the result on standard output.
    for (const QString& d : r.content().damage)
        std::fprintf(stderr, "sonvera-cli restore: left out: %s\n", d.toStdString().c_str());
    if (!r.canRestore()) throw CliError{refusal(r)};
    std::printf("%s\n", oneLine(r.InfoText(kLangEnglish)).c_str());

    const Target t = targetOf(args, r);
    const SaveResult saved = r.Restore(t.file, kLangEnglish, t.existing);
    if (!saved)
        throw CliError{"the measurement could not be saved as " + str(t.file) + ": " +
                       saved.error.toStdString()};
    const BackupContent& c = r.content();
    // The name comes from r after the save, not from the target that was asked for.
    std::printf("Restored: %s\n", str(r.restoredFile()).c_str());
    std::printf("Values: %zu (from %s), finished rating blocks: %zu, events of the run: %zu\n",
                c.values.size(), str(c.valueFile).c_str(), c.blocks.size(), c.events.size());
    return 0;
}

void printHelp(std::FILE* out) {
    std::fprintf(
        out,
        "Usage: sonvera-cli restore [--dir FOLDER] [--out FILE.svm]\n\n"
        "Rebuilds a measurement that was interrupted (a crash, a power cut, a killed process) "
        "from the backup files its run kept, with its settings, stored values, rating blocks "
        "and events; at most the values of the last save interval are missing. The backup is "
        "read and left in place. A backup that is damaged is restored as far as it is valid "
        "(what was left out is told); one that a running measurement still writes is "
        "refused.\n\nOptions:\n"
        "  --dir FOLDER   the backup folder (default: the program's data folder, where a "
        "running measurement keeps its backup; the desktop program moves an interrupted one "
        "into Backup_YYYY_MM_DD_NNNN in the measurements folder)\n"
        "  --out FILE     save the restored measurement under this name (never replaces a "
        "file); default: the name the measurement was to be saved as, when that file is "
        "missing or was left empty, else the date and time of its start in the measurements "
        "folder\n");
}

}  // namespace

// Help is tested before the parse error, so a recorded --help wins over a mistake elsewhere. A
// parse error returns 2 with its message alone, without the help text; whatever restore throws, an
// unexpected argument included, returns 1.
int runRestore(int argc, char** argv) {
    const ParsedArgs args = parseArgs(argc, argv, {"dir", "out"}, {"help"});
    if (args.options.count("help")) {
        printHelp(stdout);
        return 0;
    }
    if (!args.error.empty()) {
        std::fprintf(stderr, "sonvera-cli restore: %s\n", args.error.c_str());
        return 2;
    }
    // CliError carries its text in message, while exceptions from the standard library are read
    // through what(); both end as one line on standard error instead of ending the program
    // abruptly.
    try {
        return restore(args);
    } catch (const CliError& e) {
        std::fprintf(stderr, "sonvera-cli restore: %s\n", e.message.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sonvera-cli restore: %s\n", e.what());
        return 1;
    }
}

}  // namespace sonvera::cli
