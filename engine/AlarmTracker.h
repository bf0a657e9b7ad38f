#pragma once
// AlarmTracker: the alarm states of the rating level (Leq), the short-period level (LeqK, against
// its own thresholds, which are the rating level's unless the set-up gives others) and the peak,
// each 0 (at or below the warning threshold), 1 (at or below the limit) or 2 (above it). A state is
// posted when it differs from the one posted last; forget() makes the next update post all three.

#include "engine/EngineConfig.h"
#include "engine/NotifySink.h"

namespace sonvera {

class AlarmTracker {
  public:
    // Thresholds on the internal scales: energies for the levels, sums of peakWindow squared
    // samples for the peak. A level threshold of 0 dB or less is 0 (every level is above it).
    void configure(const EngineConfig& cfg, int32_t peakWindow);
    void forget() { leqState_ = shortState_ = peakState_ = -1; }
    // Posts LeqAlarm, LeqKAlarm and PeakAlarm, in this order, for the states that changed.
    void update(NotifySink& sink, double leq, double shortLeq, double peak);

    double leqLimit() const { return leqLimit_; }

  private:
    static int stateOf(double value, double warn, double limit) {
        if (value <= warn) return 0;
        if (value <= limit) return 1;
        return 2;
    }
    static void post(NotifySink& sink, NotifyCode code, int state, int& posted) {
        if (state != posted) {
            sink.post(code, state);
            posted = state;
        }
    }

    double leqLimit_ = 0, leqWarn_ = 0, peakLimit_ = 0, peakWarn_ = 0;
    double shortLimit_ = 0, shortWarn_ = 0;  // the short-period level's own (energies)
    int leqState_ = -1, shortState_ = -1, peakState_ = -1;  // last posted; -1: none yet
};

}  // namespace sonvera
