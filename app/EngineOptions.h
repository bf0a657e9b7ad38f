#pragma once
// The engine options shared by the commands that measure (analyze, measure):
// their names, defaults and help, and the engine set-up they make.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/CliCommon.h"
#include "engine/EngineConfig.h"
#include "presets/SVPreset.h"

namespace sonvera::cli {

struct EngineSetup {
    EngineSettings engine;  // sampleRate is set by the caller from its input
    int channel = 0;        // 0-based
    int refChannel = -1;    // 0-based, -1: none
    int64_t startUtcMs = 0;
    double calibration = 0;  // dB, the level a full-scale sine's RMS reads
    // Decimal places the levels are judged by, as in the built-in set-up:
    // a limit of whole dB counts as reached from half a unit of the last
    // place above it (the engine's limits are those effective levels).
    int decimals = 0;
    // The limits and warning levels as set, whole dB.
    int32_t warnLeqDb = 0, limitLeqDb = 0, warnPeakDb = 0, limitPeakDb = 0;
    // The short-period level's: its weighting and thresholds (the rating level's unless given).
    uint32_t shortFilter = kFilterA;
    int32_t warnShortDb = 0, limitShortDb = 0;
    // The preset measured with (--preset, else the built-in one): its
    // monitoring states, regulation and switches; the options above carry
    // its levels, weightings and periods unless one was given.
    TSVPreset preset = DinPreset();
    // Every option's effective value, in the order of --help, for reports.
    std::vector<std::pair<std::string, std::string>> effective;
};

std::vector<std::string> engineOptionNames();
// `defaults` replaces the listed defaults for a command that has its own.
void printEngineOptions(std::FILE* out, const std::map<std::string, std::string>& defaults = {});
// Throws CliError with a message for the user on a bad value.
EngineSetup buildEngineSetup(const ParsedArgs& args);

}  // namespace sonvera::cli
