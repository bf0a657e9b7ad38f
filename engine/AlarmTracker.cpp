#include "engine/AlarmTracker.h"

#include <cmath>

#include "engine/Levels.h"

namespace sonvera {

void AlarmTracker::configure(const EngineConfig& cfg, int32_t peakWindow) {
    const double leqLimitDb = cfg.GetLeqLimitCorrected();
    const double leqWarnDb = cfg.GetLeqWarnCorrected();
    leqLimit_ = leqLimitDb > 0 ? std::pow(10.0, leqLimitDb / LevelFactor) : 0.0;
    leqWarn_ = leqWarnDb > 0 ? std::pow(10.0, leqWarnDb / LevelFactor) : 0.0;
    peakLimit_ = std::pow(10.0, cfg.GetPeakLimitCorrected() / 10.0) * peakWindow;
    peakWarn_ = std::pow(10.0, cfg.GetPeakWarnCorrected() / 10.0) * peakWindow;
}

void AlarmTracker::update(NotifySink& sink, double leq, double shortLeq, double peak) {
    post(sink, NotifyCode::LeqAlarm, stateOf(leq, leqWarn_, leqLimit_), leqState_);
    post(sink, NotifyCode::LeqKAlarm, stateOf(shortLeq, leqWarn_, leqLimit_), shortState_);
    post(sink, NotifyCode::PeakAlarm, stateOf(peak, peakWarn_, peakLimit_), peakState_);
}

}  // namespace sonvera
