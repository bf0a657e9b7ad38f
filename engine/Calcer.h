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
// 25 ms of a recording with a clock that follows the samples.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "engine/Clock.h"
#include "engine/EngineConfig.h"
#include "engine/EngineResults.h"
#include "engine/NotifySink.h"
#include "engine/SampleRing.h"
#include "engine/WertCreate.h"
#include "engine/dBFilter.h"

namespace sonvera {

class TCalcer {
  public:
    static constexpr int32_t kHistoryLength = 30001;  // SubBlock energies (3750 s)
    static constexpr int32_t kMaxLeqIndex = kHistoryLength - 1;
    static constexpr int32_t kPeakArrayLength = 262144;
    static constexpr int32_t kPassMs = 25;

    // config may be null: the engine then stays idle (no set-up to measure).
    TCalcer(EngineShared& shared, TWertCreate& wert, const SampleRing& ring,
            const EngineConfig* config, NotifySink& sink, const NotifyGate& gate,
            const Clock& clock);
    ~TCalcer();
    TCalcer(const TCalcer&) = delete;
    TCalcer& operator=(const TCalcer&) = delete;

    // The live thread: passes every 25 ms, the first at the next whole second
    // of the program clock. stopThread() ends and joins it.
    void startThread();
    void stopThread();

    // One pass; public for offline runs and tests (never while the thread runs).
    void runPass();

    void ResetCalculation(int32_t timeOffsetMs);
    void NewOffset(int32_t timeOffsetMs) { timeOffsetLatch_.store(timeOffsetMs); }
    void ResetMax();
    void StopIt() { stopRec_.store(true); }
    bool IsStopping() const { return stopRec_.load(); }
    TDateTime GetLeqHighTime() const;
    bool validSetup() const { return validSetup_.load(); }

    // Correction measurements: RMS of the A, C and unweighted signal since the start.
    void StartGetKorr();
    bool GetKorrVal(double& valA, double& valC, double& valZ) const;
    void GetKorrVgl(double& valA, double& valC, double& valF) const;
    void StopGetKorr(double& valA, double& valC, double& valF);

  private:
    struct PassFlags {
        bool stopping = false;  // the pass carries out a stop request
        bool subBlockDone = false;
        bool newMax = false;
        bool newBlock = false;
        bool valueHanded = false;
    };

    // The samples of the unfinished SubBlock, as a share of a SubBlock and
    // the SubBlock energies they add (channel 1, 2); used at a stop.
    struct Remainder {
        double share = 0;  // 0 <= share < 1
        double energy1 = 0, energy2 = 0;
    };

    void threadMain();
    void reset();
    bool configure(const EngineConfig& cfg, int64_t t);
    void integrateChunk(int32_t n, PassFlags& flags);
    void completeSubBlock();
    void publish(PassFlags& flags);
    void completeBlock(PassFlags& flags);
    void handOverValue(PassFlags& flags, int64_t nowUtc);
    Remainder stopRemainder() const;
    void updateAlarm(NotifyCode code, double value, double warn, double limit, int& remembered);
    void resetMaxLocked();
    void postGated(NotifyCode code, int64_t arg);
    int64_t correctedUtcMs() const { return clock_.utcNowMs() + timeOffsetLatch_.load(); }

    EngineShared& shared_;
    TWertCreate& wert_;
    SampleRingReader reader_;
    const EngineConfig* config_;
    NotifySink& sink_;
    const NotifyGate& gate_;
    const Clock& clock_;

    std::thread thread_;
    std::atomic<bool> terminate_{false};
    std::atomic<bool> resetRequest_{true};
    std::atomic<bool> stopRec_{false};
    std::atomic<int32_t> timeOffsetLatch_{0};
    std::atomic<bool> validSetup_{false};

    // Configuration taken at reset.
    bool IsLeqFull_ = false;
    bool useSecond_ = false;
    bool doTwo_ = false;
    uint32_t filterIdPeak_ = kFilterC, filterIdLeq_ = kFilterA;
    int32_t samplesPerSecond_ = 0;
    int32_t peakWindow_ = 0;
    double kA_ = 0, kC_ = 0;
    double energyScale_ = 0;  // 10^(K_A/Q) / leqBuffer, see integrateChunk
    bool is441_ = false;

    std::unique_ptr<TdBFilter> hDBFilter1_, hDBFilter2_;

    // SubBlock energy histories (circular).
    std::vector<double> aLeq1_, aLeq2_;
    int32_t leqIndex_ = 0;
    bool leqWrap_ = false;
    int32_t leq125Index_ = 0;
    int32_t leqBuffer_ = 6000;
    double leqLatch1_ = 0, leqLatch2_ = 0;

    // Peak window: squared peak-source samples (circular).
    std::vector<double> PeakArray1_, PeakArray2_;
    int32_t peakIndex_ = 0, peakRemove_ = 0;
    double peakVal1_ = 0, peakVal2_ = 0;
    double peakMax1_ = 0, peakMax2_ = 0;
    double oldPeakVal_ = 0;
    double peakFaktorImpulse_ = 0;

    // One second of squared samples for the RMS values.
    std::vector<double> rmsDaten_, rmsDatenV_, rmsDatenP_;
    int32_t maxRMSDatenIndex_ = 0, rmsAdd_ = 0, rmsRemove_ = 0, rmsOffset_ = 0;
    double rmsSlow_ = 0, rmsSlowV_ = 0, rmsFast_ = 0, rmsPFast_ = 0, rmsPSlow_ = 0;

    // Rating period.
    int32_t leqSamples_ = 0;
    int32_t leqSamplesAktuell_ = 0;
    int32_t leqSamplesTotal_ = 0;
    int32_t leqRemove_ = 0;
    double leqLatch_ = 0;
    bool isLeqBlock_ = false;
    int32_t blockStepMin_ = 0;
    int32_t blockCount_ = 0;
    int64_t nextBlockUtcMs_ = 0;
    TBlockDaten7 Saveblock_;
    int64_t stopZeitUtcMs_ = 0;

    // Short period.
    double leqKLatch1_ = 0, leqKLatch2_ = 0;
    int32_t leqKRemove_ = 0, leqKSamples_ = 0, leqKSamplesAktuell_ = 0;

    // Two-hour and whole-measurement sums.
    double leq120Latch_ = 0;
    double leqFullLatch_ = 0;
    int64_t leqFullSamples_ = 0;

    // Save scheduling.
    int32_t saveIntervalSec_ = 60;
    int64_t nextSaveUtcMs_ = 0;
    TSaveIT6 saveData_;
    int32_t saveCount_ = 0;

    // Alarm thresholds on the internal scales, and the last posted states.
    double leqLimit_ = 0, leqWarn_ = 0, peakLimit_ = 0, peakWarn_ = 0;
    int leqState_ = -1, leqKState_ = -1, peakState_ = -1;

    // Correction sums; the k* snapshot is read by the GUI under EngineLock.
    bool isK_ = false, isKorr_ = false;
    double korrLA_ = 0, korrLC_ = 0, korrLF_ = 0, korrLVA_ = 0, korrLVC_ = 0, korrLVF_ = 0;
    int64_t korrCount_ = 0;
    double kLA_ = 0, kLC_ = 0, kLF_ = 0, kLVA_ = 0, kLVC_ = 0, kLVF_ = 0;
    int64_t kCount_ = 0;

    // Work buffers of one chunk of a pass (allocated once).
    static constexpr int32_t kChunk = 4800;
    std::vector<double> raw1_, raw2_, a1_, c1_, a2_, c2_;
};

}  // namespace sonvera
