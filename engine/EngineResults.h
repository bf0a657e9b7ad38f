#pragma once
// What the level calculation publishes for its readers. Everything here is
// guarded by EngineLock: the calculation thread holds it while it publishes
// once per pass; the getters of TWertCreate hold it while they read.
// Energies are on the equivalent-level scale (level = Q*log10(E)); peak values
// are sums of N squared samples (N = the peak window).

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "engine/RecordTap.h"
#include "engine/Records.h"
#include "engine/TDateTime.h"
#include "engine/ThreadSafety.h"

namespace sonvera {

struct EngineResults {
    double leq = 0;                       // rating-period energy, normalised to the period
    double leqFactor = 0;                 // elapsed fraction of the rating period
    double leqK1 = 0, leqK2 = 0;          // short-period energy means
    int32_t leqKCount = 0;                // SubBlocks in the short period so far (capped)
    int32_t leqCount = 0;                 // SubBlocks in the current block or window (capped)
    double leq120 = 0;                    // energy of the measurement spread over two hours
    double leqFull = 0;                   // energy mean over the whole measurement
    double peakHold1 = 0, peakHold2 = 0;  // peak holds (read-and-reset by GetPeak)
    // The same holds without decay, for the calibration (read-and-reset by
    // GetCalPeak), so that the display's reads do not take peaks from it.
    double calPeakHold1 = 0, calPeakHold2 = 0;
    double blockPeak = 0;  // largest peak sum of the current block
    TDateTime blockPeakTime = -1;
    double maxLeq = 0, maxLeqK = 0, maxPeak = 0;
    TDateTime maxLeqTime = 0, maxLeqKTime = 0, maxPeakTime = 0;
    // Linear RMS in full-scale units.
    double rmsSlow = 0, rmsFast = 0, rmsSlow2 = 0;  // Leq source; channel 2 peak source
    double rmsPSlow = 0, rmsPFast = 0;              // peak source
    double rmsMax = 0, rmsPMax = 0;
    int64_t nextBlockUtcMs = 0;
    int32_t peakWindow = 0;  // N
    double kA = 0, kC = 0;
    int32_t ratingSubBlocks = 0;  // magnitude of the rating period in SubBlocks
    // The short-period level is weighted differently from the rating level
    // (set at reset): the two energies do not add up.
    bool shortOwnWeighting = false;
    TBlockDaten7 block;  // the last completed block, raw (energies, peak sums)
    TSaveIT6 handoff;    // the value record being handed over, raw
};

// An auto-reset event: set() wakes one wait, which consumes the signal.
class AutoResetEvent {
  public:
    void set() {
        {
            std::lock_guard lock(m_);
            signalled_ = true;
        }
        cv_.notify_one();
    }
    bool waitFor(int timeoutMs) {
        std::unique_lock lock(m_);
        const bool got =
            cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return signalled_; });
        signalled_ = false;
        return got;
    }
    void reset() {
        std::lock_guard lock(m_);
        signalled_ = false;
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

// The engine's shared state, created by the owner before the threads.
struct EngineShared {
    // Guarded by EngineLock:
    Mutex EngineLock;
    EngineResults results GUARDED_BY(EngineLock);
    // The results for a reader that holds EngineLock (the analysis loses the
    // lock of a const reference taken straight from the member).
    const EngineResults& readLocked() const REQUIRES(EngineLock) { return results; }
    // Synchronised by itself:
    AutoResetEvent CalcStopEvent;
    // The last 20 s of the measurement channel for the recorder of
    // exceedances; the calculation writes it while the session has it allocated.
    RecordTap recordTap;
};

}  // namespace sonvera
