#pragma once
// The instrument's own conformance check: sine tones at every third-octave
// frequency of the sound level meter standard's weighting table (IEC 61672-1,
// Table 3) and the C-weighted peak test bursts of its Table 5, measured by the
// real level engine at a given sample rate, each next to the design goal and
// the class-1 acceptance limits. Nothing here is a stored result: every figure
// is measured when asked for.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace sonvera {

// One row of the standard's weighting table: the nominal frequency, the goal
// of each weighting in dB (rounded to 0.1 dB as the table gives them) and the
// class-1 acceptance limits around the goal. A lower limit of -infinity means
// "no lower limit".
struct WeightingGoal {
    double nominal;  // Hz
    double a, c;     // dB
    double upper, lower;
};
extern const std::vector<WeightingGoal> kWeightingGoals;

// The C-weighted peak test signals: one cycle, or a positive or negative half
// cycle, of a sine at the nominal frequency, starting and ending at zero
// crossings. `reference` is the goal of LCpeak minus the C-weighted level of the
// steady sine the burst is cut from; `limit` the class-1 acceptance limit (+/-).
struct PeakBurstGoal {
    const char* signal;  // "one cycle", "positive half cycle", "negative half cycle"
    double frequency;    // Hz
    double halfCycles;   // 2 = one cycle; +1 / -1 = positive / negative half cycle
    double reference, limit;
};
extern const std::vector<PeakBurstGoal> kPeakBurstGoals;

struct ConformanceRow {
    std::string test;      // "A", "C" (weighting) or "C peak"
    std::string signal;    // "sine" or the burst's description
    double frequency = 0;  // nominal, Hz
    double goal = 0;       // dB: the table's goal (weighting) or reference difference (peak)
    double measured = 0;   // dB, the same quantity as measured by the engine
    double deviation = 0;  // measured - goal
    double upper = 0;      // class-1 limits of the deviation, dB
    double lower = 0;      // -infinity: none
    double vsAnalogue =
        std::numeric_limits<double>::quiet_NaN();  // weighting rows only:
                                                   // measured minus the analogue weighting at the
                                                   // exact frequency
    bool within() const { return deviation <= upper + 1e-9 && deviation >= lower - 1e-9; }
};

// Measures every row at sampleRate (48000 or 44100). The tones are played at
// the exact base-ten third-octave frequencies (1000 * 10^(n/10) Hz) the table's
// goals are computed at, and reported under their nominal frequencies.
std::vector<ConformanceRow> MeasureConformance(int32_t sampleRate);

}  // namespace sonvera
