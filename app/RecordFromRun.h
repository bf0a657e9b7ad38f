#pragma once
// Fills a measurement record from what a measuring command measured, as the
// measurement session would: the header from the settings used, the values,
// the blocks and the maxima.

#include <QString>

#include "app/EngineOptions.h"
#include "app/MeasurementReport.h"
#include "data/Daten.h"
#include "presets/SVPreset.h"

namespace sonvera::cli {

// The header a set-up gives a record: weightings, periods, storage interval,
// limits, decimal places, calibration and corrections.
void fillSetup(TDaten& record, const EngineSetup& setup);

// The preset a set-up stands for: the chosen one (the built-in one without
// --preset) with the weightings, periods, levels and decimal places of the
// options.
TSVPreset presetOf(const EngineSetup& setup);

// deviceText names where the audio came from (a recording, a device).
void fillRecord(TDaten& record, const EngineSetup& setup, const MeasurementResult& run,
                TDateTime start, TDateTime stop, const QString& deviceText);

}  // namespace sonvera::cli
