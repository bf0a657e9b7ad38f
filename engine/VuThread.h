#pragma once
// TVuThread: the input level meters. Every 50 ms it reads the new raw samples
// from the SampleRing, keeps a 6000-sample RMS and a peak latch with an
// exponential release per channel, counts clipped samples, and asks the
// program to repaint its meters. Independent of the level calculation.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/EngineConfig.h"
#include "engine/NotifySink.h"
#include "engine/SampleRing.h"

namespace sonvera {

class TVuThread {
  public:
    static constexpr int32_t kRmsWindow = 6000;
    static constexpr int kPassMs = 50;
    static constexpr int32_t kChunk = 4800;  // samples read and metered at a time

    TVuThread(const SampleRing& ring, const EngineConfig* config, NotifySink& sink,
              const NotifyGate& gate);
    ~TVuThread();
    TVuThread(const TVuThread&) = delete;
    TVuThread& operator=(const TVuThread&) = delete;

    void startThread();
    void stopThread();
    // One pass; public for tests (never while the thread runs).
    void runPass();

    void getLevels(double& peak1, double& peak2, double& rms1, double& rms2) const;
    void resetLevelCalc() { resetRequest_.store(true); }
    void resetPeakLatch() { peakResetRequest_.store(true); }

    // Clipped samples (x^2 > 0.98) since the last reconfiguration.
    int32_t ClipCount() const { return clipCount_.load(); }

  private:
    void threadMain();
    void reconfigure();
    void meterChunk(int32_t n, int32_t& clipped);

    SampleRingReader reader_;
    const EngineConfig* config_;
    NotifySink& sink_;
    const NotifyGate& gate_;

    std::thread thread_;
    std::atomic<bool> terminate_{false};
    std::atomic<bool> resetRequest_{true};
    std::atomic<bool> peakResetRequest_{false};
    std::atomic<int32_t> clipCount_{0};

    mutable std::mutex csLevel_;
    bool doTwo_ = false;
    bool useSecond_ = false;
    double RuecklaufZeit_ = 0;
    std::vector<double> rmsa1_, rmsa2_;
    int32_t rmsIndex_ = 0;
    double rmsVal1_ = 0, rmsVal2_ = 0;
    double peakLatch1_ = 0, peakLatch2_ = 0;
    double outPeak1_ = 0, outPeak2_ = 0, outRms1_ = 0, outRms2_ = 0;
    std::vector<double> buf1_, buf2_;
};

}  // namespace sonvera
