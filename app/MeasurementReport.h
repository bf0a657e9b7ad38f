#pragma once
// What a measuring command prints at the end: the stored values, the rating
// blocks and a summary, as tables or as one JSON object.

#include <vector>

#include "EngineOptions.h"
#include "Records.h"
#include "uWertCreate.h"

namespace sonvera::cli {

struct MeasurementResult {
    int sampleRate = 0;
    double seconds = 0;  // audio measured
    const std::vector<TSaveIT6>& values;
    const std::vector<TBlockDaten7>& blocks;
    const TWertCreate& wert;
};

void printReportJson(const EngineSetup& setup, const MeasurementResult& run);
void printReportTables(const MeasurementResult& run);

}  // namespace sonvera::cli
