#include "engine/Calcer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "engine/EnergyPower.h"
#include "engine/Levels.h"
#include "engine/Schedule.h"
#include "engine/VectorPath.h"

namespace sonvera {

namespace {

// "Delta: 4.2%": the share of SubBlocks a block lacks, in fixed notation with
// one decimal and three significant digits (exponent notation beyond that).
std::string deltaRemark(double percent) {
    char buf[64];
    const double mag = std::fabs(percent);
    if (mag >= 999.5) {
        std::snprintf(buf, sizeof buf, "Delta: %.2E%%", percent);
    } else {
        // Round to three significant digits first, then show one decimal.
        const int intDigits = mag < 1.0 ? 1 : static_cast<int>(std::floor(std::log10(mag))) + 1;
        const double scale = std::pow(10.0, 3 - intDigits);
        const double rounded = std::round(percent * scale) / scale;
        std::snprintf(buf, sizeof buf, "Delta: %.1f%%", rounded);
    }
    return buf;
}

// A set-up the engine can measure: a supported rate, a peak window that fits
// its array, a rating period (blocks of whole minutes, or a moving window and a
// short period no longer than the SubBlock history).
bool isUsableSetup(const EngineConfig& cfg) {
    const int32_t n = cfg.GetPeakSamples();
    const int32_t leq = cfg.GetLeqSamples();
    const int32_t shortPeriod = cfg.GetSamplesLeqKurz();
    if (!isSupportedSampleRate(cfg.GetSampleRate())) return false;
    if (n < 1 || n > TCalcer::kPeakArrayLength) return false;
    if (leq == 0) return false;
    if (leq < 0 && -leq > TCalcer::kMaxLeqIndex) return false;
    if (leq > 0 && leq / kSubBlocksPerSecond / 60 < 1) return false;
    return shortPeriod > 0 && shortPeriod <= TCalcer::kMaxLeqIndex;
}

}  // namespace

TCalcer::TCalcer(EngineShared& shared, TWertCreate& wert, const SampleRing& ring,
                 const EngineConfig& config, NotifySink& sink, const NotifyGate& gate,
                 const Clock& clock)
    : shared_(shared),
      wert_(wert),
      config_(config),
      sink_(sink),
      gate_(gate),
      clock_(clock),
      reader_(ring) {}

TCalcer::~TCalcer() {
    stopThread();
}

void TCalcer::postGated(NotifyCode code, int64_t arg) {
    if (gate_.enabled()) sink_.post(code, arg);
}

// ---------------------------------------------------------------------------
// Thread

void TCalcer::startThread() {
    if (thread_.joinable()) return;
    terminate_.store(false);
    thread_ = std::thread([this] { threadMain(); });
}

void TCalcer::stopThread() {
    terminate_.store(true);
    if (thread_.joinable()) thread_.join();
}

void TCalcer::threadMain() {
    using namespace std::chrono;
    // First pass at the next whole second of the program clock, then every
    // 25 ms on absolute due times, so that passes never drift.
    const int64_t programMs = clock_.utcNowMs() + clock_.networkOffsetMs();
    auto due = system_clock::now() + milliseconds(1000 - ((programMs % 1000) + 1000) % 1000);
    try {
        while (!terminate_.load()) {
            while (!terminate_.load() && system_clock::now() < due) {
                const auto step = std::min(due, system_clock::now() + milliseconds(50));
                std::this_thread::sleep_until(step);
            }
            if (terminate_.load()) break;
            runPass();
            const auto now = system_clock::now();
            do
                due += milliseconds(kPassMs);
            while (due <= now);
        }
    } catch (...) {
        // The thread ends; the owner learns it from the post and reads what from errors().
        errors_.noteCurrentException();
        sink_.post(NotifyCode::EngineError, 0);
    }
}

// ---------------------------------------------------------------------------
// Public operations

void TCalcer::ResetCalculation(int32_t timeOffsetMs) {
    timeOffsetMs_.store(timeOffsetMs);
    resetRequest_.store(true);
}

void TCalcer::ResetMax() {
    MutexLock hold(shared_.EngineLock);
    resetMaxLocked();
}

void TCalcer::resetMaxLocked() {
    auto& r = shared_.results;
    const TDateTime now = clock_.ProgramClock();
    r.maxLeq = r.maxLeqK = r.maxPeak = 0;
    r.maxLeqTime = r.maxLeqKTime = r.maxPeakTime = now;
}

TDateTime TCalcer::GetLeqHighTime() const {
    MutexLock hold(shared_.EngineLock);
    return currentBlock_.LeqHighTime;
}

void TCalcer::StartGetKorr() {
    MutexLock hold(shared_.EngineLock);
    correctionRequested_ = true;
}

bool TCalcer::GetKorrVal(double& valA, double& valC, double& valZ) const {
    MutexLock hold(shared_.EngineLock);
    const CorrectionSums& k = correctionSnapshot_;
    const double n = static_cast<double>(k.count);
    valA = k.count >= 1 ? LinearRms(k.a, n) : 0.0;
    valC = k.count >= 1 ? LinearRms(k.c, n) : 0.0;
    valZ = k.count >= 1 ? LinearRms(k.z, n) : 0.0;
    return valA > 0 && valC > 0 && valZ > 0;
}

void TCalcer::GetKorrVgl(double& valA, double& valC, double& valF) const {
    MutexLock hold(shared_.EngineLock);
    const CorrectionSums& k = correctionSnapshot_;
    const double n = static_cast<double>(k.count);
    valA = LinearRms(k.a2, n);
    valC = LinearRms(k.c2, n);
    valF = LinearRms(k.z2, n);
}

void TCalcer::StopGetKorr(double& valA, double& valC, double& valF) {
    {
        MutexLock hold(shared_.EngineLock);
        correctionRequested_ = false;
    }
    GetKorrVal(valA, valC, valF);
}

// ---------------------------------------------------------------------------
// Reset

void TCalcer::reset() {
    MutexLock hold(shared_.EngineLock);
    validSetup_.store(false);
    const int64_t t = correctedUtcMs();
    validSetup_.store(configure(config_, t));
}

bool TCalcer::configure(const EngineConfig& cfg, int64_t t) {
    auto& r = shared_.results;
    if (!isUsableSetup(cfg)) return false;

    sampleRate_ = cfg.GetSampleRate();
    fromReference_ = cfg.UseSecondIn();
    twoMicrophones_ = !fromReference_ && cfg.GetMicMode() == kMicModeTwo;

    // Peak window.
    peakWindow_ = cfg.GetPeakSamples();
    // The store holds the window and two runs (see integrate()): no longer, so that a short
    // window's squares stay in the nearest cache. Channel 2's lane only with two microphones.
    peakWindows_.configure(peakWindow_ + 2 * kRun, peakWindow_, 0, twoMicrophones_ ? 2 : 1);
    decayingPeak_ = 0;
    blocksCompleted_ = 0;
    calibrationA_ = cfg.GetAKorrA();
    passPeak1_ = passPeak2_ = 0;
    r.peakHold1 = r.peakHold2 = 0;
    r.calPeakHold1 = r.calPeakHold2 = 0;
    r.blockPeak = 0;
    r.blockPeakTime = -1;
    calibrationC_ = cfg.GetCRef();
    r.peakWindow = peakWindow_;
    r.kA = calibrationA_;
    r.kC = calibrationC_;
    // The short-period level has its own stream only when its weighting differs from the rating
    // level's; it is then calibrated like that weighting's levels (C: K_C, A and Z: K_A).
    const uint32_t leqWeighting = WeightingOf(cfg.GetLEQFilter());
    const uint32_t shortWeighting = WeightingOf(cfg.GetShortFilter());
    const bool ownShort = shortWeighting != leqWeighting;
    const double ownShortCalibration = !ownShort                    ? NAN
                                       : shortWeighting == kFilterC ? calibrationC_
                                                                    : calibrationA_;
    weighting_.configure(sampleRate_, fromReference_, twoMicrophones_, cfg.GetPeakFilter(),
                         cfg.GetLEQFilter(), ownShort ? shortWeighting : cfg.GetLEQFilter());
    r.shortOwnWeighting = ownShort;

    // One second (and its last eighth) of squared samples for the RMS values.
    rms_.configure(sampleRate_, sampleRate_, sampleRate_ / 8, twoMicrophones_ ? 3 : 2);
    r.rmsSlow = r.rmsFast = r.rmsSlow2 = r.rmsPSlow = r.rmsPFast = 0;

    // SubBlocks and the levels built from them.
    const int32_t ratingPeriod = cfg.GetLeqSamples();
    levels_.configure(sampleRate_, calibrationA_, ratingPeriod, cfg.GetSamplesLeqKurz(),
                      twoMicrophones_, ownShortCalibration);
    r.ratingSubBlocks = std::abs(ratingPeriod);

    currentBlock_ = TBlockDaten7{};
    currentBlock_.start = clock_.localOfUtcMs(t);
    if (ratingPeriod < 0) {
        measurementEndUtcMs_ = schedule::measurementEnd(t, cfg.GetMessDauerMin());
        fixedBlocks_ = false;
    } else {
        measurementEndUtcMs_ = 0;
        currentBlock_.id = 1;
        blockMinutes_ = (ratingPeriod / kSubBlocksPerSecond) / 60;
        nextBlockEndUtcMs_ = schedule::firstBlockEnd(t, blockMinutes_);
        currentBlock_.next = clock_.localOfUtcMs(nextBlockEndUtcMs_);
        r.nextBlockUtcMs = nextBlockEndUtcMs_;
        fixedBlocks_ = true;
        postGated(NotifyCode::NewBlock, 0);
    }
    valuesHanded_ = 0;
    r.leq = r.leqFactor = 0;
    r.leqCount = 0;
    r.leqK1 = r.leqK2 = 0;
    r.leqKCount = 0;

    alarms_.configure(cfg, peakWindow_);

    valueMaxima_ = TSaveIT6{};
    r.handoff = TSaveIT6{};
    r.leq120 = r.leqFull = 0;
    saveIntervalSec_ = std::max(1, cfg.GetSaveIntervalSec());
    nextSaveUtcMs_ = schedule::firstSave(t, saveIntervalSec_);

    reader_.syncToWriter();
    peakDecay_ = std::exp(-1.0 / 12.0);
    correctionRequested_ = correcting_ = false;

    wert_.assertSharedWith(shared_);
    wert_.resetIt();
    resetMaxLocked();
    return true;
}

// ---------------------------------------------------------------------------
// A pass

void TCalcer::runPass() {
    if (resetRequest_.exchange(false)) {
        reset();
        alarms_.forget();
        return;
    }
    if (!validSetup_.load()) return;
    const int32_t n = reader_.available();
    // A stop is carried out even when no samples arrive (a lost device):
    // otherwise the last block and the last value would be lost. The request
    // is read once, so that a stop requested during the pass is carried out
    // whole by the next one.
    const bool stopping = stopRequest_.load();
    if (n == 0 && !stopping) return;

    PassFlags flags;
    flags.stopping = stopping;
    passPeak1_ = passPeak2_ = 0;
    for (int32_t done = 0; done < n;) {
        const int32_t m = std::min(ChannelWeighting::kChunk, n - done);
        integrateChunk(m, flags);
        done += m;
    }
    publish(flags);
}

void TCalcer::integrateChunk(int32_t n, PassFlags& flags) {
    const ChannelWeighting::Chunk w = weighting_.weigh(reader_, n);
    // The measurement channel as it arrived, for the recorder's pre-run.
    shared_.recordTap.write(w.raw1, n);
    if (correcting_) addCorrectionSums(w, n);
    // The set-up's branches taken once per chunk, not per sample: one loop for each set-up
    // and instruction set, [form][two microphones][own short-period weighting].
    using Integrate = void (TCalcer::*)(const ChannelWeighting::Chunk&, int32_t, PassFlags&);
    static constexpr Integrate kIntegrate[vectorpath::kLevels][2][2] = {
        {{&TCalcer::integrateBaseline<false, false>, &TCalcer::integrateBaseline<false, true>},
         {&TCalcer::integrateBaseline<true, false>, &TCalcer::integrateBaseline<true, true>}},
        {{&TCalcer::integrateAvx2<false, false>, &TCalcer::integrateAvx2<false, true>},
         {&TCalcer::integrateAvx2<true, false>, &TCalcer::integrateAvx2<true, true>}},
        {{&TCalcer::integrateAvx512<false, false>, &TCalcer::integrateAvx512<false, true>},
         {&TCalcer::integrateAvx512<true, false>, &TCalcer::integrateAvx512<true, true>}}};
    const int form = static_cast<int>(vectorpath::level());
    (this->*kIntegrate[form][twoMicrophones_][levels_.ownShort()])(w, n, flags);
}

template <bool kTwo, bool kOwnShort>
void TCalcer::integrateBaseline(const ChannelWeighting::Chunk& w, int32_t n, PassFlags& flags) {
    integrate<kTwo, kOwnShort>(w, n, flags);
}

template <bool kTwo, bool kOwnShort>
SONVERA_AVX2 void TCalcer::integrateAvx2(const ChannelWeighting::Chunk& w, int32_t n,
                                         PassFlags& flags) {
    integrate<kTwo, kOwnShort>(w, n, flags);
}

template <bool kTwo, bool kOwnShort>
SONVERA_AVX512 void TCalcer::integrateAvx512(const ChannelWeighting::Chunk& w, int32_t n,
                                             PassFlags& flags) {
    integrate<kTwo, kOwnShort>(w, n, flags);
}

void TCalcer::addCorrectionSums(const ChannelWeighting::Chunk& w, int32_t n) {
    CorrectionSums k = correction_;
    for (int32_t j = 0; j < n; ++j) {
        k.a += w.a1[j] * w.a1[j];
        k.c += w.c1[j] * w.c1[j];
        k.z += w.raw1[j] * w.raw1[j];
    }
    if (twoMicrophones_) {
        for (int32_t j = 0; j < n; ++j) {
            k.a2 += w.a2[j] * w.a2[j];
            k.c2 += w.c2[j] * w.c2[j];
            k.z2 += w.raw2[j] * w.raw2[j];
        }
    }
    k.count += n;
    correction_ = k;
}

namespace {

SONVERA_HOT_BODY void squaresOf(const double* x, double* out, int32_t n) {
    for (int32_t k = 0; k < n; ++k)
        out[k] = x[k] * x[k];
}

}  // namespace

template <bool kTwo, bool kOwnShort>
SONVERA_HOT_BODY void TCalcer::integrate(const ChannelWeighting::Chunk& w, int32_t n,
                                         PassFlags& flags) {
    // Positions and running sums live in cursors (locals) during the loop;
    // see SlidingSquareSum and SubBlockIntegrator.
    SlidingSquareSum::Cursor peak = peakWindows_.cursor(), rms = rms_.cursor();
    SubBlockIntegrator::Cursor subBlock = levels_.cursor();
    double passPeak1 = passPeak1_, passPeak2 = passPeak2_;
    Scratch& t = *scratch_;

    // Runs in which no circular position wraps and no SubBlock ends. The terms of a run are
    // taken first, in loops the compiler vectorises: squares, energy powers, the differences
    // of the sliding windows. Then one loop adds them to every running sum, each sum's terms in
    // sample order, so that each sum is the same as when taken sample by sample.
    for (int32_t j = 0; j < n;) {
        const int32_t m =
            std::min({n - j, kRun, peak.contiguous(), rms.contiguous(), subBlock.remaining()});
        squaresOf(w.peak1 + j, t.peak1, m);
        squaresOf(w.leq1 + j, t.leq1, m);
        EnergyPower::ofEach(t.leq1, t.power1, m);
        peak.differences(0, t.peak1, m, t.peakTerm1, nullptr);
        rms.differences(kPeakLane, t.peak1, m, t.pSlowTerm, t.pFastTerm);
        rms.differences(kLeqLane, t.leq1, m, t.eSlowTerm, t.eFastTerm);
        if constexpr (kTwo) {
            squaresOf(w.peak2 + j, t.peak2, m);
            squaresOf(w.leq2 + j, t.leq2, m);
            EnergyPower::ofEach(t.leq2, t.power2, m);
            peak.differences(1, t.peak2, m, t.peakTerm2, nullptr);
            rms.differences(kPeakLane2, t.peak2, m, t.qSlowTerm, nullptr);
        }  // with one microphone channel 2's windows stay all zeros
        if constexpr (kOwnShort) {
            squaresOf(w.short1 + j, t.short1, m);
            EnergyPower::ofEach(t.short1, t.ownPower1, m);
            if constexpr (kTwo) {
                squaresOf(w.short2 + j, t.short2, m);
                EnergyPower::ofEach(t.short2, t.ownPower2, m);
            }
        }

        double peakSum1 = peak.sum(0), peakSum2 = peak.sum(1);
        double pSlow = rms.sum(kPeakLane), pFast = rms.shortSum(kPeakLane);
        double eSlow = rms.sum(kLeqLane), eFast = rms.shortSum(kLeqLane);
        double qSlow = rms.sum(kPeakLane2);
        double energy1 = subBlock.sum1(), energy2 = subBlock.sum2();
        double own1 = subBlock.ownSum1(), own2 = subBlock.ownSum2();
        for (int32_t k = 0; k < m; ++k) {
            peakSum1 += t.peakTerm1[k];
            passPeak1 = std::max(passPeak1, peakSum1);
            pSlow += t.pSlowTerm[k];
            pFast += t.pFastTerm[k];
            eSlow += t.eSlowTerm[k];
            eFast += t.eFastTerm[k];
            energy1 += t.power1[k];  // a zero sample's power is 0: it adds nothing
            if constexpr (kTwo) {
                peakSum2 += t.peakTerm2[k];
                passPeak2 = std::max(passPeak2, peakSum2);
                qSlow += t.qSlowTerm[k];
                energy2 += t.power2[k];
            }
            if constexpr (kOwnShort) {
                own1 += t.ownPower1[k];
                if constexpr (kTwo) own2 += t.ownPower2[k];
            }
        }
        peak.sum(0) = peakSum1, peak.sum(1) = peakSum2;
        rms.sum(kPeakLane) = pSlow, rms.shortSum(kPeakLane) = pFast;
        rms.sum(kLeqLane) = eSlow, rms.shortSum(kLeqLane) = eFast;
        rms.sum(kPeakLane2) = qSlow;
        subBlock.sum1() = energy1, subBlock.sum2() = energy2;
        subBlock.ownSum1() = own1, subBlock.ownSum2() = own2;
        peak.advance(m);
        rms.advance(m);
        j += m;
        if (subBlock.added(m)) {
            levels_.commit(subBlock);
            levels_.completeSubBlock();
            subBlock = levels_.cursor();
            flags.subBlockDone = true;
        }
    }
    levels_.commit(subBlock);
    peakWindows_.commit(peak), rms_.commit(rms);
    passPeak1_ = passPeak1, passPeak2_ = passPeak2;
}

void TCalcer::publish(PassFlags& flags) {
    {
        MutexLock hold(shared_.EngineLock);
        auto& r = shared_.results;
        const int64_t nowUtc = correctedUtcMs();

        // Correction sums: cleared when a request starts, snapshot every pass.
        if (correctionRequested_ && !correcting_) correction_ = CorrectionSums{};
        correcting_ = correctionRequested_;
        if (correcting_) correctionSnapshot_ = correction_;

        // RMS (linear).
        r.rmsSlow2 = LinearRms(rms_.sum(kPeakLane2), sampleRate_);
        r.rmsSlow = LinearRms(rms_.sum(kLeqLane), sampleRate_);
        r.rmsFast = LinearRms(rms_.shortSum(kLeqLane), sampleRate_ / 8);
        r.rmsPFast = LinearRms(rms_.shortSum(kPeakLane), sampleRate_ / 8);
        // A silent peak source reads 0 like every other RMS value.
        r.rmsPSlow = LinearRms(rms_.sum(kPeakLane), sampleRate_);
        r.rmsMax = std::max(r.rmsMax, r.rmsSlow);
        r.rmsPMax = std::max(r.rmsPMax, r.rmsPSlow);

        // Peak holds; impulse and peak windows decay by 0.362 dB per pass.
        r.peakHold1 = std::max(r.peakHold1, passPeak1_);
        r.peakHold2 = std::max(r.peakHold2, passPeak2_);
        r.calPeakHold1 = std::max(r.calPeakHold1, passPeak1_);
        r.calPeakHold2 = std::max(r.calPeakHold2, passPeak2_);
        if (peakWindow_ == kPeakWindowImpulse || peakWindow_ == kPeakWindowPeak) {
            decayingPeak_ *= peakDecay_;
            if (r.peakHold1 >= decayingPeak_)
                decayingPeak_ = r.peakHold1;
            else
                r.peakHold1 = decayingPeak_;
        }

        levels_.publishTo(r, flags.stopping);

        // Maxima.
        const TDateTime now = clock_.ProgramClock();
        if (r.peakHold1 > r.maxPeak) {
            r.maxPeak = r.peakHold1;
            r.maxPeakTime = now;
            postGated(NotifyCode::NewMaxPeak, 0);
        }
        if (r.leqK1 > r.maxLeqK) {
            r.maxLeqK = r.leqK1;
            r.maxLeqKTime = now;
            flags.newMax = true;
        }
        if (r.leq > r.maxLeq) {
            r.maxLeq = r.leq;
            r.maxLeqTime = now;
            flags.newMax = true;
        }

        // Maxima of the current block.
        const TDateTime localNow = clock_.SystemLocalNow();
        if (r.leq > currentBlock_.leq) {
            currentBlock_.leq = r.leq;
            if (currentBlock_.LeqHighTime < kUnsetTimeBelow && r.leq > alarms_.leqLimit()) {
                currentBlock_.LeqHighTime = localNow;
                sink_.post(NotifyCode::BlockOverLimit, 2);
            }
        }
        if (r.leqK1 > currentBlock_.leqK) {
            currentBlock_.leqK = r.leqK1;
            currentBlock_.LeqKHighTime = localNow;
        }
        if (passPeak1_ > currentBlock_.dBCMax) {
            currentBlock_.dBCMax = passPeak1_;
            currentBlock_.PeakHighTime = localNow;
            r.blockPeak = passPeak1_;
            r.blockPeakTime = localNow;
        }

        alarms_.update(sink_, r.leq, r.leqK1, r.peakHold1);

        if (fixedBlocks_ && (schedule::blockDue(nextBlockEndUtcMs_, nowUtc) || flags.stopping))
            completeBlock(flags);

        valueMaxima_.LeqK = std::max(valueMaxima_.LeqK, r.leqK1);
        valueMaxima_.leq = std::max(valueMaxima_.leq, r.leq);
        valueMaxima_.Peak = std::max(valueMaxima_.Peak, passPeak1_);
        if (schedule::saveDue(nextSaveUtcMs_, nowUtc) || flags.stopping)
            handOverValue(flags, nowUtc);
    }
    if (flags.stopping) {
        stopRequest_.store(false);
        shared_.CalcStopEvent.set();
    }

    if (flags.newBlock) postGated(NotifyCode::NewBlock, flags.blocksCompleted);
    if (flags.valueHanded) postGated(NotifyCode::NewValue, valuesHanded_);
    if (flags.subBlockDone) {
        if (flags.newMax) postGated(NotifyCode::NewMaxLeq, 0);
        postGated(NotifyCode::LiveValues, 15);
    }
}

void TCalcer::completeBlock(PassFlags& flags) {
    auto& r = shared_.results;
    const TDateTime now = clock_.ProgramClock();
    ++blocksCompleted_;
    TBlockDaten7 b = currentBlock_;
    b.ende = now;
    b.clipCount = 0;
    const double expected = std::round((b.ende - b.start) * kMsPerDay / 125.0);
    const int32_t expectedSubBlocks = static_cast<int32_t>(expected);
    b.valDif = expectedSubBlocks - levels_.ratingFilled();
    b.id = blocksCompleted_;
    const double share = expectedSubBlocks > 0 ? double(b.valDif) / expectedSubBlocks : 0.0;
    b.remark =
        (expectedSubBlocks <= 0 || std::fabs(share) <= 0.025) ? "---" : deltaRemark(share * 100);
    r.block = b;

    if (flags.stopping) return;
    ++currentBlock_.currentCount;
    currentBlock_.start = now;
    currentBlock_.dBCMax = 1e-9;
    currentBlock_.leqK = currentBlock_.leq = 0;
    currentBlock_.LeqHighTime = currentBlock_.LeqKHighTime = 0;
    nextBlockEndUtcMs_ = schedule::nextBlockEnd(nextBlockEndUtcMs_, blockMinutes_);
    // The record names the start of its following block.
    currentBlock_.next = clock_.localOfUtcMs(nextBlockEndUtcMs_);
    r.nextBlockUtcMs = nextBlockEndUtcMs_;
    levels_.startBlock();
    r.leq = r.leqFactor = 0;
    r.leqCount = 0;
    r.blockPeak = 0;
    r.blockPeakTime = -1;
    flags.newBlock = true;
    flags.blocksCompleted = currentBlock_.currentCount;
}

void TCalcer::handOverValue(PassFlags& flags, int64_t nowUtc) {
    auto& r = shared_.results;
    r.handoff = valueMaxima_;
    // A value handed over at a stop before its save instant covers the time
    // up to the stop and carries the stop's time.
    r.handoff.TimeStamp =
        clock_.localOfUtcMs(schedule::valueStamp(nextSaveUtcMs_, nowUtc, flags.stopping));
    nextSaveUtcMs_ = schedule::nextSave(nextSaveUtcMs_, saveIntervalSec_);
    valueMaxima_.Peak = valueMaxima_.LeqK = valueMaxima_.leq = 0;
    ++valuesHanded_;
    r.handoff.id = valuesHanded_;
    wert_.assertSharedWith(shared_);
    wert_.AddValue();
    flags.valueHanded = true;
    if (measurementEndUtcMs_ > 0 && nowUtc >= measurementEndUtcMs_)
        sink_.post(NotifyCode::DurationReached, 3);
}

}  // namespace sonvera
