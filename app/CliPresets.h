#pragma once
// The presets the command line measures with: the built-in DIN 15905-5
// preset, the preset files of the desktop program's folders, and the
// desktop program's user-defined and current presets; `sonvera-cli presets`
// lists them and --preset chooses one by name or names a preset file.

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "presets/SVPreset.h"

namespace sonvera::cli {

struct NamedPreset {
    std::string name;    // what --preset takes: "din", "user", "current", a file's base name
    std::string source;  // "built-in", "desktop", or the file
    TSVPreset preset;
};

// In the order `presets` lists them.
std::vector<NamedPreset> AvailablePresets();
// A preset file (".sup" or ".svl") or the name of an available preset (its
// name, regulation or description, without regard to case). Throws
// CliError when there is none or the file cannot be read.
NamedPreset ResolvePreset(const std::string& nameOrFile);
// The engine options' values a preset stands for (weightings, periods,
// time constant, warning levels and limits, whole dB). Throws CliError for a
// value the instrument cannot measure with.
std::map<std::string, std::string> PresetOptionValues(const TSVPreset& preset);

int runPresets(int argc, char** argv);
void printPresetsHelp(std::FILE* out);

}  // namespace sonvera::cli
