#pragma once
// TWertCreate: the read side of the level engine. Keeps the last 20 value
// records handed over by the calculation and converts the published energies
// and sums into levels in dB. Every getter reads under EngineLock.

#include <array>
#include <atomic>
#include <cstdint>

#include "engine/EngineResults.h"

namespace sonvera {

class TWertCreate {
  public:
    static constexpr int kRingSize = 20;

    explicit TWertCreate(EngineShared& shared);

    // Empties the value ring (every slot id -1).
    void resetIt();
    // Stores the hand-off record in the next slot. Called by the calculation
    // while it holds EngineLock.
    void AddValue();

    // The value record with this id (the newest for id < 0), converted to dB.
    // Not found: id -1 with LeqK and leq -1.0, the rest as passed in `into`.
    TSaveIT6 GetSaveData(int32_t id, TSaveIT6 into = {}) const;

    void GetLeq(double& leqValue, double& leqFactor, bool resetIt = false) const;
    double GetErwartungLeq() const;
    double GetErwartungLeqK() const;
    void GetLeqk(double& leqk, int32_t& leqkCount) const;
    double GetCalLeqK1() const;
    double GetCalLeqK2() const;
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
    double peakLevelOf(double sum, const EngineResults& r) const;

    EngineShared& shared_;
    std::array<TSaveIT6, kRingSize> aPegel_{};
    std::atomic<int> readId_{0};
};

}  // namespace sonvera
