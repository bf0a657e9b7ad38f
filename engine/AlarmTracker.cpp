/*
 * Converts the set-up's decibel thresholds to linear ones once, so update can compare raw energies
 * and square sums without taking logarithms.
 */
#include "engine/AlarmTracker.h"

#include <cmath>

#include "engine/Levels.h"

namespace sonvera {

namespace {
// A level threshold as an energy; 0 dB or less is 0.
double energyThreshold(double db) {
    return db > 0 ? std::pow(10.0, db / LevelFactor) : 0.0;
}
}  // namespace

// Posted states stay as they are, so unchanged alarms are not posted again unless the caller also
// calls forget().
void AlarmTracker::configure(const EngineConfig& cfg, int32_t peakWindow) {
    leqLimit_ = energyThreshold(cfg.GetLeqLimitCorrected());
    leqWarn_ = energyThreshold(cfg.GetLeqWarnCorrected());
    shortLimit_ = energyThreshold(cfg.GetShortLimitCorrected());
    shortWarn_ = energyThreshold(cfg.GetShortWarnCorrected());
    // The mean square times the window length: 20 dB over 100 samples gives 100 * 100 = 10000.
    peakLimit_ = std::pow(10.0, cfg.GetPeakLimitCorrected() / 10.0) * peakWindow;
    peakWarn_ = std::pow(10.0, cfg.GetPeakWarnCorrected() / 10.0) * peakWindow;
}

void AlarmTracker::update(NotifySink& sink, double leq, double shortLeq, double peak) {
    post(sink, NotifyCode::LeqAlarm, stateOf(leq, leqWarn_, leqLimit_), leqState_);
    post(sink, NotifyCode::LeqKAlarm, stateOf(shortLeq, shortWarn_, shortLimit_), shortState_);
    post(sink, NotifyCode::PeakAlarm, stateOf(peak, peakWarn_, peakLimit_), peakState_);
}

}  // namespace sonvera
