#pragma once
// Measurement records for the history graph's tests, benchmark and render
// tool: a show whose short-period level wanders around the warning and limit
// levels (as the demo input does), stored every `interval` seconds, with the
// rating Leq running over fixed rating periods and a block stored at the end
// of each. Deterministic, so pictures and figures can be compared.
// Header-only: QtCore and the data layer.

#include <cmath>
#include <cstdint>

#include "data/Daten.h"
#include "engine/TDateTime.h"

namespace sonvera::testing {

struct GraphRecordSpec {
    TDateTime start = 0;  // first value's interval starts here
    int values = 0;
    int interval = 1;   // s
    int period = 1800;  // rating period, s
    int leqLimit = 99, leqWarn = 95, peakLimit = 135, peakWarn = 130;
};

// The short-period level at `seconds` into the show: a slow swell across
// the warning level, a faster wobble, louder in the second half.
inline double ShowLevel(double seconds) {
    const double swell = 4.0 * std::sin(2 * M_PI * seconds / 2400.0);
    const double wobble = 2.0 * std::sin(2 * M_PI * seconds / 97.0);
    const double grain = 1.2 * std::sin(seconds * 12.9898) * std::sin(seconds * 78.233);
    const double later = seconds > 3 * 3600 ? 2.5 : 0.0;
    return 93.5 + swell + wobble + grain + later;
}

inline void FillGraphRecord(TDaten& d, const GraphRecordSpec& s) {
    d.UpdateHeader([&](TDaten::HeaderEdit& h) {
        h.SetMaxLEQ(s.leqLimit);
        h.SetWarnLEQ(s.leqWarn);
        h.SetMaxPeak(s.peakLimit);
        h.SetWarnPeak(s.peakWarn);
        h.SetLEQDauer(s.period);
        h.SetStartTime(s.start);
    });
    d.SetDrawInterval(s.interval);
    double energy = 0;  // sum of 10^(L/10) x seconds in the current period
    double inPeriod = 0;
    int blockId = 0;
    TDateTime blockStart = s.start;
    for (int i = 0; i < s.values; ++i) {
        const double t = (i + 1.0) * s.interval;
        const double lk = ShowLevel(t);
        energy += std::pow(10.0, lk / 10.0) * s.interval;
        inPeriod += s.interval;
        TSaveIT6 w;
        w.id = i;
        w.TimeStamp = s.start + t / kSecondsPerDay;
        w.LeqK = lk;
        w.Peak = lk + 14.0 + 6.0 * std::fabs(std::sin(t * 0.37));
        w.leq = 10.0 * std::log10(energy / inPeriod);
        d.AddWert(w);
        if (s.period > 0 && inPeriod >= s.period) {
            TBlockDaten7 b;
            b.id = blockId++;
            b.leq = w.leq;
            b.start = blockStart;
            b.ende = w.TimeStamp;
            b.next = w.TimeStamp;
            d.AddBlock(b);
            blockStart = w.TimeStamp;
            energy = 0;
            inPeriod = 0;
        }
    }
}

}  // namespace sonvera::testing
