#include "RecordFromRun.h"

#include <cmath>

namespace sonvera::cli {

namespace {

double effectiveNumber(const EngineSetup& setup, const char* name) {
    for (const auto& [k, v] : setup.effective)
        if (k == name) return parseNumber(v).value_or(0.0);
    return 0.0;
}

int32_t wholeDb(double level) {
    return static_cast<int32_t>(std::lround(level));
}

}  // namespace

void fillRecord(TDaten& record, const EngineSetup& setup, const MeasurementResult& run,
                TDateTime start, TDateTime stop, const QString& deviceText) {
    const EngineSettings& e = setup.engine;
    record.InitValues();
    record.SetStartTime(start);
    record.SetStopTime(stop);
    record.SetSoundCard(deviceText);

    record.SetLeqFilter(static_cast<int>(e.leqFilter));  // also the short-period filter
    record.SetPeakFilter(static_cast<int>(e.peakFilter));
    record.SetPeakWerte(e.peakSamples);
    record.SetLEQDauer(e.leqSamples == kRatingWholeMeasurement ? e.leqSamples : e.leqSamples / 8);
    record.SetLEQKurzDauer(e.leqKurzSamples / 8);
    record.SetDrawInterval(e.saveIntervalSec);
    // Limits and warning levels are whole dB in the record.
    record.SetMaxLEQ(wholeDb(e.leqLimit));
    record.SetWarnLEQ(wholeDb(e.leqWarn));
    record.SetMaxPeak(wholeDb(e.peakLimit));
    record.SetWarnPeak(wholeDb(e.peakWarn));

    record.SetCalVal(effectiveNumber(setup, "calibration"));
    record.SetKorrVal(1, effectiveNumber(setup, "correction-a"));
    record.SetKorrVal(2, effectiveNumber(setup, "correction-c"));

    for (const auto& v : run.values)
        record.AddWert(v);
    for (const auto& b : run.blocks)
        record.AddBlock(b);

    const TWertCreate& w = run.wert;
    record.SetLEQmax(w.GetMaxLeq(), w.GetMaxLeqTime());
    record.SetLEQKmax(w.GetMaxLeqK(), w.GetMaxLeqKTime());
    record.SetPeakMax(w.GetMaxPeak(), w.GetMaxPeakTime());
    record.SetLEQ120(w.GetLeq120());
    record.SetLeqFull(w.GetLeqFull());
}

}  // namespace sonvera::cli
