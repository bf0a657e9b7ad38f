#pragma once
// Small helpers shared by the sonvera-cli commands: option parsing, JSON
// output and time formatting.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/TDateTime.h"

namespace sonvera::cli {

// An error for the user: the command prints the message and fails.
struct CliError {
    std::string message;
};

// "--name value" or "--name=value" options followed by positional arguments.
// Flags (options without a value) are listed in `flags`.
struct ParsedArgs {
    std::map<std::string, std::string> options;
    std::vector<std::string> positional;
    std::string error;  // empty when parsing succeeded
};
ParsedArgs parseArgs(int argc, char** argv, const std::vector<std::string>& valued,
                     const std::vector<std::string>& flags);

std::optional<double> parseNumber(const std::string& s);
std::optional<int64_t> parseInteger(const std::string& s);

// "YYYY-MM-DD hh:mm:ss" and "YYYY-MM-DDThh:mm:ss".
std::optional<CivilTime> parseCivil(const std::string& s);
std::string isoTime(TDateTime t);   // "YYYY-MM-DDThh:mm:ss"
std::string textTime(TDateTime t);  // "YYYY-MM-DD hh:mm:ss"

// Refuses (throws CliError) an output file the command line must not write:
// one of `inputs` (under any name), an existing entry that is no regular file
// (a device, a folder), a read-only file (a locked measurement is never
// replaced from the command line), or an existing file without `replace`.
// `option` names the output in the message.
void checkOutputFile(const std::string& out, const std::vector<std::string>& inputs, bool replace,
                     const std::string& option = "--out");
// A file whose owner may not write it, as a finished measurement is left.
bool readOnlyFile(const std::string& path);

std::string jsonString(std::string_view s);
std::string jsonNumber(double v);  // shortest round-trip form; non-finite numbers become null

}  // namespace sonvera::cli
