#pragma once
// The sonvera-cli commands. Each takes the arguments after "sonvera-cli"
// (argv[0] is the command's name) and returns the process exit code.

#include <cstdio>

namespace sonvera::cli {

int runAnalyze(int argc, char** argv);
void printAnalyzeHelp(std::FILE* out);

// Calibrates the measuring chain with a calibrator and stores the result
// where the desktop program keeps it.
int runCalibrate(int argc, char** argv);
void printCalibrateHelp(std::FILE* out);

// Lists the calibration log; reads only.
int runCalLog(int argc, char** argv);
void printCalLogHelp(std::FILE* out);

// Writes a measurement file of any readable version as the current version.
int runConvert(int argc, char** argv);

// Rebuilds an interrupted measurement from its backup files.
int runRestore(int argc, char** argv);

// The report of a measurement file as text, and the CSV export of its values;
// writes only the file --csv names.
int runReport(int argc, char** argv);
void printReportHelp(std::FILE* out);

// Measures the weightings and the C peak against the class-1 limits.
int runConformance(int argc, char** argv);

// Lists the presets --preset chooses from.
int runPresets(int argc, char** argv);

}  // namespace sonvera::cli
