#pragma once
// TWertCreate: the read side of the level engine. Keeps the last 20 value
// records handed over by the calculation and converts the published energies
// and sums into levels in dB. Every getter reads under EngineLock.

#include <array>
#include <atomic>
#include <cassert>
#include <cstdint>

#include "engine/EngineResults.h"
#include "engine/ThreadSafety.h"

namespace sonvera {

class TWertCreate {
  public:
    static constexpr int kRingSize = 20;

    explicit TWertCreate(EngineShared& shared);

    // Empties the value ring (every slot id -1). Called by the calculation
    // while it holds EngineLock.
    void resetIt() REQUIRES(shared_.EngineLock);
    // Stores the hand-off record in the next slot. Called by the calculation
    // while it holds EngineLock.
    void AddValue() REQUIRES(shared_.EngineLock);

    // For the calculation, which reaches the same EngineShared under its own
    // name: tells the analysis that holding held.EngineLock holds this
    // reader's lock (checked in debug builds).
    void assertSharedWith(const EngineShared& held) const REQUIRES(held.EngineLock)
        ASSERT_CAPABILITY(shared_.EngineLock) {
        assert(&held == &shared_);
        (void)held;
    }

    // The value record with this id (the newest for id < 0), converted to dB.
    // Not found: id -1 with LeqK and leq -1.0, the rest as passed in `into`.
    TSaveIT6 GetSaveData(int32_t id, TSaveIT6 into = {}) const;

    void GetLeq(double& leqValue, double& leqFactor, bool resetIt = false) const;
    double GetErwartungLeq() const;
    // 0 while the short-period level has a weighting of its own.
    double GetErwartungLeqK() const;
    void GetLeqk(double& leqk, int32_t& leqkCount) const;
    double GetCalLeqK1() const;
    double GetCalLeqK2() const;
    // The short-period energy mean of a channel relative to full scale: the
    // calibration offset K_A is taken out, so that a calibration measures
    // the same whatever calibration and corrections are in force.
    double GetCalLeqFullScale(bool isSecondChannel) const;
    double GetLeq120() const;
    double GetLeqFull() const;
    double GetMaxLeq() const;
    double GetMaxLeqK() const;
    TDateTime GetMaxLeqTime() const;
    TDateTime GetMaxLeqKTime() const;
    double GetMaxPeak() const;
    TDateTime GetMaxPeakTime() const;
    // Linear peaks of both channels since the last call; clears the holds.
    void GetPeak(double& peak1, double& peak2);
    // The same for the calibration, from holds of its own without decay.
    void GetCalPeak(double& peak1, double& peak2);
    double GetCurrentBlockPeak() const;
    TDateTime GetCurrentBlockPeakTime() const;
    TBlockDaten7 GetBlockData() const;
    TDateTime GetBlockStart() const;
    int64_t GetNextBlockTimeUTC() const;  // milliseconds since 1970 (CorrectedUtc)
    TDateTime GetNextBlockTimeLocal() const;
    void GetRMS(double& rmsS, double& rmsF) const;
    void GetRMSP(double& rmsS, double& rmsF) const;
    double GetRmsSlow(bool isSecondChannel) const;
    double GetRMSPeak() const;
    double GetRMSPeakP() const;
    void ResetRMSPeak();
    void ResetRMSPeakP();

  private:
    static double peakLevelOf(double sum, const EngineResults& r);

    EngineShared& shared_;
    // Guarded by shared_.EngineLock: the last kRingSize records handed over.
    std::array<TSaveIT6, kRingSize> records_ GUARDED_BY(shared_.EngineLock){};
    // Atomic: the slot of the newest record.
    std::atomic<int> newest_{0};
};

}  // namespace sonvera
