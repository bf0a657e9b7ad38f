#pragma once
// TVuThread: the input level meters. Every 50 ms it reads the new raw samples
// from the SampleRing, keeps a 6000-sample RMS and a peak latch with an
// exponential release per channel, counts clipped samples, and asks the
// program to repaint its meters. Independent of the level calculation.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/EngineConfig.h"
#include "engine/ErrorRecord.h"
#include "engine/NotifySink.h"
#include "engine/SampleRing.h"
#include "engine/ThreadSafety.h"

namespace sonvera {

class TVuThread {
  public:
    static constexpr int32_t kRmsWindow = 6000;
    static constexpr int kPassMs = 50;
    static constexpr int32_t kChunk = 4800;  // samples read and metered at a time

    TVuThread(const SampleRing& ring, const EngineConfig& config, NotifySink& sink,
              const NotifyGate& gate);
    ~TVuThread();
    TVuThread(const TVuThread&) = delete;
    TVuThread& operator=(const TVuThread&) = delete;

    void startThread();
    void stopThread();
    // One pass; public for tests (never while the thread runs).
    void runPass();

    void getLevels(double& peak1, double& peak2, double& rms1, double& rms2) const
        EXCLUDES(levelLock_);
    void resetLevelCalc() { resetRequest_.store(true); }
    void resetPeakLatch() { peakResetRequest_.store(true); }

    // Clipped samples (x^2 > 0.98) since the last reconfiguration.
    int32_t ClipCount() const { return clipCount_.load(); }

    // Errors that ended the thread (each also posted as EngineError), and the last one's text.
    const ErrorRecord& errors() const { return errors_; }

  private:
    void threadMain();
    void reconfigure() EXCLUDES(levelLock_);
    void meterChunk(int32_t n, int32_t& clipped);

    // Collaborators, fixed at construction.
    const EngineConfig& config_;
    NotifySink& sink_;
    const NotifyGate& gate_;

    // Owner thread only (startThread, stopThread).
    std::thread thread_;

    // Atomic: requests from other threads and what they may read.
    std::atomic<bool> terminate_{false};
    std::atomic<bool> resetRequest_{true};
    std::atomic<bool> peakResetRequest_{false};
    std::atomic<int32_t> clipCount_{0};
    ErrorRecord errors_;

    // Guarded by levelLock_: the levels getLevels() hands out (linear, full scale).
    mutable Mutex levelLock_;
    double shownPeak1_ GUARDED_BY(levelLock_) = 0;
    double shownPeak2_ GUARDED_BY(levelLock_) = 0;
    double shownRms1_ GUARDED_BY(levelLock_) = 0;
    double shownRms2_ GUARDED_BY(levelLock_) = 0;

    // Meter thread only (or the caller of runPass while no thread runs).
    SampleRingReader reader_;
    bool twoMicrophones_ = false;
    bool fromReference_ = false;                   // one microphone, on the second input
    double releaseTimeSec_ = 0;                    // peak release; <= 0: hold until reset
    std::vector<double> rmsWindow1_, rmsWindow2_;  // the last kRmsWindow squares, circular
    int32_t rmsIndex_ = 0;
    double rmsSum1_ = 0, rmsSum2_ = 0;
    double peakLatch1_ = 0, peakLatch2_ = 0;  // squares
    std::vector<double> chunk1_, chunk2_;
};

}  // namespace sonvera
