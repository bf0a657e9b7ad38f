/*
 * Turns a finished run and the set-up it used into a measurement record, and derives a preset from
 * the same set-up. fillRecord is the outer step: it initialises the record, sets times and device,
 * lets fillSetup write the header, then copies values, blocks and maxima. fillSetup and presetOf
 * both get the rating period from ratingSeconds, so a record and a preset of one set-up agree on
 * it. No state is kept between calls.
 */
#include "app/RecordFromRun.h"

namespace sonvera::cli {

namespace {

// Looks an option up in the effective settings, where numbers are held as text. A name that is
// missing and text that is no number both give 0.0.
double effectiveNumber(const EngineSetup& setup, const char* name) {
    for (const auto& [k, v] : setup.effective)
        if (k == name) return parseNumber(v).value_or(0.0);
    return 0.0;
}

// The record's rating period: seconds, or "whole measurement" unchanged.
int32_t ratingSeconds(const EngineSettings& e) {
    // The count runs at 8 per second, so 480 gives 60 s and a remainder is dropped. The marker is
    // passed on undivided, as an eighth of it would no longer be recognised.
    return e.leqSamples == kRatingWholeMeasurement ? e.leqSamples : e.leqSamples / 8;
}

}  // namespace

void fillSetup(TDaten& record, const EngineSetup& setup) {
    const EngineSettings& e = setup.engine;
    record.SetLeqFilter(static_cast<int>(e.leqFilter));  // also the short-period filter
    record.UpdateHeader([&](TDaten::HeaderEdit& h) {
        h.SetLeqKFilter(static_cast<int>(setup.shortFilter));
        // Own thresholds only where they differ: a record of equal ones stays as it was.
        if (setup.warnShortDb != setup.warnLeqDb || setup.limitShortDb != setup.limitLeqDb)
            h.SetShortLimits(setup.warnShortDb, setup.limitShortDb);
        else
            h.ClearShortLimits();
    });
    record.SetPeakFilter(static_cast<int>(e.peakFilter));
    record.SetPeakWerte(e.peakSamples);
    record.SetLEQDauer(ratingSeconds(e));
    record.SetLEQKurzDauer(e.leqKurzSamples / 8);
    record.SetDrawInterval(e.saveIntervalSec);
    record.SetMaxLEQ(setup.limitLeqDb);
    record.SetWarnLEQ(setup.warnLeqDb);
    record.SetMaxPeak(setup.limitPeakDb);
    record.SetWarnPeak(setup.warnPeakDb);
    record.SetNKS(setup.decimals);
    const auto& m = setup.preset.messungen;
    record.SetProtStatus(m[0].Status, m[1].Status, m[2].Status);
    record.SetVorschrift(setup.preset.vor);

    record.SetCalVal(effectiveNumber(setup, "calibration"));
    const double corrA = effectiveNumber(setup, "correction-a");
    const double corrC = effectiveNumber(setup, "correction-c");
    record.SetKorrVal(kFilterA, corrA);
    record.SetKorrVal(kFilterC, corrC);
    // One correction other than zero is enough: 0.5 and 0.0 give Entered, two zeros give
    // NoCorrection.
    record.SetKorrArt(corrA == 0.0 && corrC == 0.0 ? CorrectionKind::NoCorrection
                                                   : CorrectionKind::Entered);
}

TSVPreset presetOf(const EngineSetup& setup) {
    const EngineSettings& e = setup.engine;
    TSVPreset p = setup.preset;
    // The three names are references into the copy p, so the writes below reach the returned
    // preset and leave setup.preset as it was.
    auto& [leq, leqK, peak] = p.messungen;
    leq.Filter = static_cast<int32_t>(e.leqFilter);
    leqK.Filter = static_cast<int32_t>(setup.shortFilter);
    leq.Dauer = ratingSeconds(e);
    leqK.Dauer = e.leqKurzSamples / 8;
    leq.Gelb = setup.warnLeqDb;
    leq.Rot = setup.limitLeqDb;
    leqK.Gelb = setup.warnShortDb;
    leqK.Rot = setup.limitShortDb;
    peak.Filter = static_cast<int32_t>(e.peakFilter);
    peak.Dauer = e.peakSamples;
    peak.Gelb = setup.warnPeakDb;
    peak.Rot = setup.limitPeakDb;
    p.naKoS = setup.decimals;
    // Nothing on a terminal waits for the end-of-measurement window.
    p.offCheck = false;
    p.endDirect = true;
    return p;
}

void fillRecord(TDaten& record, const EngineSetup& setup, const MeasurementResult& run,
                TDateTime start, TDateTime stop, const QString& deviceText) {
    record.InitValues();
    record.SetStartTime(start);
    record.SetStopTime(stop);
    record.SetSoundCard(deviceText);
    fillSetup(record, setup);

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
