// sonvera-cli: the instrument's engine and files without a window.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "Version.h"
#include "app/CliCommands.h"

namespace sonvera::cli {
int runShow(int argc, char** argv);
int runMeasure(int argc, char** argv);
}  // namespace sonvera::cli

namespace {

struct Command {
    const char* name;
    int (*run)(int, char**);
    const char* summary;
};

const Command kCommands[] = {
    {"analyze", sonvera::cli::runAnalyze, "measure a recording as the instrument would live"},
    {"cal-log", sonvera::cli::runCalLog, "list the calibration log"},
    {"calibrate", sonvera::cli::runCalibrate, "calibrate the measuring chain with a calibrator"},
    {"conformance", sonvera::cli::runConformance,
     "measure the weightings against the class-1 limits at 48 and 44.1 kHz"},
    {"convert", sonvera::cli::runConvert, "write a measurement file of any version as version 12"},
    {"measure", sonvera::cli::runMeasure, "measure live from the sound server or the demo"},
    {"presets", sonvera::cli::runPresets, "list the presets that --preset chooses from"},
    {"report", sonvera::cli::runReport, "print the report of a measurement file, export CSV"},
    {"restore", sonvera::cli::runRestore, "rebuild an interrupted measurement from its backup"},
    {"show", sonvera::cli::runShow, "print what a measurement file holds"},
};

void printHelp(std::FILE* out) {
    std::fprintf(out,
                 "sonvera-cli %s - sound-level measurement without a window\n\n"
                 "Usage: sonvera-cli COMMAND [options]\n\nCommands:\n",
                 SONVERA_VERSION);
    for (const auto& c : kCommands)
        std::fprintf(out, "  %-11s %s\n", c.name, c.summary);
    std::fprintf(out,
                 "\n  --help     show this help (COMMAND --help: the command's options)\n"
                 "  --version  show the version\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printHelp(stderr);
        return 2;
    }
    const std::string_view cmd = argv[1];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        printHelp(stdout);
        return 0;
    }
    if (cmd == "--version") {
        std::printf("sonvera-cli %s\n", SONVERA_VERSION);
        return 0;
    }
    for (const auto& c : kCommands)
        if (cmd == c.name) return c.run(argc - 1, argv + 1);
    std::fprintf(stderr, "sonvera-cli: unknown command '%s' (see --help)\n", argv[1]);
    return 2;
}
