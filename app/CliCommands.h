#pragma once
// The sonvera-cli commands. Each takes the arguments after "sonvera-cli"
// (argv[0] is the command's name) and returns the process exit code.

#include <cstdio>

namespace sonvera::cli {

int runAnalyze(int argc, char** argv);
void printAnalyzeHelp(std::FILE* out);

}  // namespace sonvera::cli
