#pragma once
// Fills a measurement record from what a measuring command measured, as the
// measurement session would: the header from the settings used, the values,
// the blocks and the maxima.

#include <QString>

#include "EngineOptions.h"
#include "MeasurementReport.h"
#include "uSVType.h"

namespace sonvera::cli {

// deviceText names where the audio came from (a recording, a device).
void fillRecord(TDaten& record, const EngineSetup& setup, const MeasurementResult& run,
                TDateTime start, TDateTime stop, const QString& deviceText);

}  // namespace sonvera::cli
