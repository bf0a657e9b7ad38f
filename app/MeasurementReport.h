#pragma once
// What a measuring command prints at the end: the stored values, the rating
// blocks and a summary, as tables or as one JSON object.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/EngineOptions.h"
#include "engine/Records.h"
#include "engine/WertCreate.h"

namespace sonvera::cli {

struct MeasurementResult {
    int sampleRate = 0;
    double seconds = 0;  // audio measured
    const std::vector<TSaveIT6>& values;
    const std::vector<TBlockDaten7>& blocks;
    const TWertCreate& wert;
    int32_t shortPeriodSubBlocks = 0;  // the short period; its level needs it filled
    std::string start;                 // the first sample's local time, "" when not shown
    std::string startSource;           // where the start was taken from
};

// Whether the summary had data for every quantity it reports; a command's exit
// status tells the caller when it had not.
bool summaryComplete(const MeasurementResult& run);

// What a command found wrong with its input, reported where it looked.
struct InputFindings {
    struct Shortfall {
        int64_t announcedFrames = 0;  // as the file's header says
        int64_t presentFrames = 0;    // as the file holds
    };
    std::optional<uint64_t> invalidSamples;  // values measured as silence
    std::optional<Shortfall> cutShort;       // the recording ends before its header says
};

void printReportJson(const EngineSetup& setup, const MeasurementResult& run,
                     const InputFindings& findings = {});
void printReportTables(const MeasurementResult& run);
std::string reportJson(const EngineSetup& setup, const MeasurementResult& run,
                       const InputFindings& findings = {});
// One line of a table of several recordings, and its heading.
std::string summaryHeader();
std::string summaryRow(const MeasurementResult& run);

}  // namespace sonvera::cli
