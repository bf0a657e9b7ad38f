#pragma once
// TCalcer: the level calculation. Every 25 ms it takes all samples that have
// arrived in the SampleRing, weights them and integrates them into the rating
// level (fixed blocks or a moving window), the short-period level, the peak,
// the two-hour and whole-measurement levels, RMS values, maxima, alarm states,
// block records, one value record per save interval and the sums used for
// correction measurements.
//
// One pass (runPass) is the whole computation; the live thread calls it on a
// timer aligned to the second, an offline run calls it after feeding each
// 25 ms of a recording with a clock that follows the samples. A pass runs its
// stages in turn: ChannelWeighting, the SlidingSquareSum windows (peak, RMS),
// the SubBlockIntegrator (rating, short, two-hour and whole-measurement levels),
// the AlarmTracker, and the schedule of block ends and save instants (Schedule.h).

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "engine/AlarmTracker.h"
#include "engine/ChannelWeighting.h"
#include "engine/Clock.h"
#include "engine/EngineConfig.h"
#include "engine/EngineResults.h"
#include "engine/ErrorRecord.h"
#include "engine/NotifySink.h"
#include "engine/SampleRing.h"
#include "engine/SlidingSquareSum.h"
#include "engine/SubBlockIntegrator.h"
#include "engine/ThreadSafety.h"
#include "engine/VectorPath.h"
#include "engine/WertCreate.h"

namespace sonvera {

class TCalcer {
  public:
    static constexpr int32_t kHistoryLength = SubBlockIntegrator::kHistoryLength;
    static constexpr int32_t kMaxLeqIndex = SubBlockIntegrator::kLastHistoryIndex;
    static constexpr int32_t kPeakArrayLength = 262144;  // the longest peak window, samples
    static constexpr int32_t kPassMs = 25;

    TCalcer(EngineShared& shared, TWertCreate& wert, const SampleRing& ring,
            const EngineConfig& config, NotifySink& sink, const NotifyGate& gate,
            const Clock& clock);
    ~TCalcer();
    TCalcer(const TCalcer&) = delete;
    TCalcer& operator=(const TCalcer&) = delete;

    // The live thread: passes every 25 ms, the first at the next whole second
    // of the program clock. stopThread() ends and joins it.
    void startThread();
    void stopThread();

    // One pass; public for offline runs and tests (never while the thread runs).
    void runPass() EXCLUDES(shared_.EngineLock);

    void ResetCalculation(int32_t timeOffsetMs);
    void NewOffset(int32_t timeOffsetMs) { timeOffsetMs_.store(timeOffsetMs); }
    void ResetMax() EXCLUDES(shared_.EngineLock);
    void StopIt() { stopRequest_.store(true); }
    bool IsStopping() const { return stopRequest_.load(); }
    TDateTime GetLeqHighTime() const EXCLUDES(shared_.EngineLock);
    bool validSetup() const { return validSetup_.load(); }

    // Correction measurements: RMS of the A, C and unweighted signal since the start.
    void StartGetKorr() EXCLUDES(shared_.EngineLock);
    bool GetKorrVal(double& valA, double& valC, double& valZ) const EXCLUDES(shared_.EngineLock);
    void GetKorrVgl(double& valA, double& valC, double& valF) const EXCLUDES(shared_.EngineLock);
    void StopGetKorr(double& valA, double& valC, double& valF) EXCLUDES(shared_.EngineLock);

    // Errors that ended the live thread (each also posted as EngineError), and the last one's text.
    const ErrorRecord& errors() const { return errors_; }

  private:
    // What a pass did, for the notifications posted after it releases EngineLock.
    struct PassFlags {
        bool stopping = false;  // the pass carries out a stop request
        bool subBlockDone = false;
        bool newMax = false;
        bool newBlock = false;
        bool valueHanded = false;
        int32_t blocksCompleted = 0;  // the argument of NewBlock
    };

    // Squared-sample sums of the correction measurement, channel 1 and 2.
    struct CorrectionSums {
        double a = 0, c = 0, z = 0;     // A-weighted, C-weighted, unweighted
        double a2 = 0, c2 = 0, z2 = 0;  // the same of channel 2
        int64_t count = 0;              // samples summed
    };

    void threadMain();
    void reset() EXCLUDES(shared_.EngineLock);
    bool configure(const EngineConfig& cfg, int64_t t) REQUIRES(shared_.EngineLock);
    void integrateChunk(int32_t n, PassFlags& flags);
    template <bool kTwo, bool kOwnShort>
    void integrate(const ChannelWeighting::Chunk& w, int32_t n, PassFlags& flags);
    template <bool kTwo, bool kOwnShort>
    void integrateBaseline(const ChannelWeighting::Chunk& w, int32_t n, PassFlags& flags);
    template <bool kTwo, bool kOwnShort>
    SONVERA_AVX2 void integrateAvx2(const ChannelWeighting::Chunk& w, int32_t n, PassFlags& flags);
    template <bool kTwo, bool kOwnShort>
    SONVERA_AVX512 void integrateAvx512(const ChannelWeighting::Chunk& w, int32_t n,
                                        PassFlags& flags);
    void addCorrectionSums(const ChannelWeighting::Chunk& w, int32_t n);
    void publish(PassFlags& flags) EXCLUDES(shared_.EngineLock);
    void completeBlock(PassFlags& flags) REQUIRES(shared_.EngineLock);
    void handOverValue(PassFlags& flags, int64_t nowUtc) REQUIRES(shared_.EngineLock);
    void resetMaxLocked() REQUIRES(shared_.EngineLock);
    void postGated(NotifyCode code, int64_t arg);
    int64_t correctedUtcMs() const { return clock_.utcNowMs() + timeOffsetMs_.load(); }

    // Collaborators, fixed at construction.
    EngineShared& shared_;
    TWertCreate& wert_;
    const EngineConfig& config_;
    NotifySink& sink_;
    const NotifyGate& gate_;
    const Clock& clock_;

    // Owner thread only (startThread, stopThread).
    std::thread thread_;

    // Atomic: requests from other threads and what they may read.
    std::atomic<bool> terminate_{false};
    std::atomic<bool> resetRequest_{true};
    std::atomic<bool> stopRequest_{false};
    std::atomic<int32_t> timeOffsetMs_{0};  // added to the system's UTC for the schedule
    std::atomic<bool> validSetup_{false};
    ErrorRecord errors_;

    // Guarded by shared_.EngineLock (besides shared_.results):
    TBlockDaten7 currentBlock_ GUARDED_BY(shared_.EngineLock);  // maxima and times so far
    bool correctionRequested_ GUARDED_BY(shared_.EngineLock) = false;
    CorrectionSums correctionSnapshot_ GUARDED_BY(shared_.EngineLock);  // as of the last pass

    // Calculation thread only (or the caller of runPass while no thread runs). The stages of
    // a pass, in the order a sample passes them:
    SampleRingReader reader_;
    ChannelWeighting weighting_;
    // The last N squares of the peak sources (lanes: channel 1, 2).
    SlidingSquareSum peakWindows_;
    // 1 s and 125 ms of squares (lanes: kLeqLane, kPeakLane, kPeakLane2).
    SlidingSquareSum rms_;
    static constexpr int kLeqLane = 0;    // channel 1's Leq source
    static constexpr int kPeakLane = 1;   // channel 1's peak source
    static constexpr int kPeakLane2 = 2;  // channel 2's peak source (1 s only)
    SubBlockIntegrator levels_;
    // The terms of one run of samples (see integrate()): squares, energy powers and the
    // differences of the sliding windows.
    static constexpr int32_t kRun = 256;
    struct Scratch {
        double peak1[kRun], leq1[kRun], power1[kRun];
        double peakTerm1[kRun], pSlowTerm[kRun], pFastTerm[kRun], eSlowTerm[kRun], eFastTerm[kRun];
        double peak2[kRun], leq2[kRun], power2[kRun], peakTerm2[kRun], qSlowTerm[kRun];
        double short1[kRun], ownPower1[kRun], short2[kRun], ownPower2[kRun];
    };
    std::unique_ptr<Scratch> scratch_ = std::make_unique<Scratch>();
    AlarmTracker alarms_;
    CorrectionSums correction_;
    bool correcting_ = false;  // the correction sums run (from the pass after the request)

    // The set-up taken at reset.
    bool fromReference_ = false;  // one microphone, on the second input
    bool twoMicrophones_ = false;
    int32_t sampleRate_ = 0;
    int32_t peakWindow_ = 0;                      // N, samples
    double calibrationA_ = 0, calibrationC_ = 0;  // K_A, K_C, dB

    // Peak holds of a pass and the decaying hold of the impulse and peak windows.
    double passPeak1_ = 0, passPeak2_ = 0;
    double decayingPeak_ = 0;
    double peakDecay_ = 0;  // per pass

    // Rating blocks (fixed blocks only) and the end of a moving-window measurement.
    bool fixedBlocks_ = false;
    int32_t blockMinutes_ = 0;
    int32_t blocksCompleted_ = 0;
    int64_t nextBlockEndUtcMs_ = 0;
    int64_t measurementEndUtcMs_ = 0;  // 0: none

    // Value records: maxima of the current interval, the next save instant, records handed.
    int32_t saveIntervalSec_ = 60;
    int64_t nextSaveUtcMs_ = 0;
    TSaveIT6 valueMaxima_;
    int32_t valuesHanded_ = 0;
};

}  // namespace sonvera
