// sonvera-cli convert: a measurement file of any version this program reads,
// written as the current version.
#include <QString>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/CliCommands.h"
#include "app/CliMeasurementFile.h"
#include "data/Daten.h"

namespace sonvera::cli {
namespace {

void printConvertHelp(std::FILE* out) {
    std::fprintf(out,
                 "Usage: sonvera-cli convert OLD.svm NEW.svm [--password-file F] [--force]\n"
                 "\n"
                 "Reads a measurement file of any format version (2 to 12) and writes it as\n"
                 "version 12, unencrypted. OLD.svm is not changed.\n"
                 "\n"
                 "  --password-file F  read the password of an encrypted file from F\n"
                 "  --force            replace NEW.svm when it exists\n");
}

}  // namespace

int runConvert(int argc, char** argv) {
    QString from, to, passwordFile;
    bool havePasswordFile = false, force = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            printConvertHelp(stdout);
            return 0;
        } else if (a == "--force") {
            force = true;
        } else if (a == "--password-file" && i + 1 < argc) {
            passwordFile = QString::fromLocal8Bit(argv[++i]);
            havePasswordFile = true;
        } else if (a.rfind("--", 0) != 0 && from.isEmpty()) {
            from = QString::fromLocal8Bit(argv[i]);
        } else if (a.rfind("--", 0) != 0 && to.isEmpty()) {
            to = QString::fromLocal8Bit(argv[i]);
        } else {
            std::fprintf(stderr, "sonvera-cli convert: unexpected argument '%s'\n", argv[i]);
            printConvertHelp(stderr);
            return 2;
        }
    }
    if (from.isEmpty() || to.isEmpty()) {
        printConvertHelp(stderr);
        return 2;
    }
    TDaten d;
    if (const int failed = LoadMeasurementFile(
            "convert", from, havePasswordFile ? std::optional(passwordFile) : std::nullopt, d))
        return failed;
    const SaveResult saved =
        d.SaveToFile(to, QString(), force ? ExistingFile::Replace : ExistingFile::Keep);
    if (!saved) {
        std::fprintf(stderr, "sonvera-cli convert: could not write '%s': %s\n",
                     to.toLocal8Bit().constData(), saved.error.toLocal8Bit().constData());
        return 1;
    }
    std::printf("%s: %d values, %d blocks, %d events written as version %d\n",
                to.toLocal8Bit().constData(), d.GetWerteAnzahl(), d.GetNumBlocks(), d.GetSmsCount(),
                TDaten::kCurrentVersion);
    return 0;
}

}  // namespace sonvera::cli
