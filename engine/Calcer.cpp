#include "engine/Calcer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/EnergyPower.h"
#include "engine/Levels.h"

namespace sonvera {

namespace {

// e(x) = 10^((10*log10(x^2) + K_A) / Q) = (x^2)^(10/Q) * 10^(K_A/Q): the
// calibration factor is applied once per SubBlock instead of once per sample.
inline double energyPower(double square) {
    return EnergyPower::of(square);
}

int alarmState(double v, double warn, double limit) {
    if (v <= warn) return 0;
    if (v <= limit) return 1;
    return 2;
}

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

int64_t floorTo(int64_t ms, int64_t unit) {
    int64_t q = ms / unit;
    if (ms % unit < 0) --q;
    return q * unit;
}

}  // namespace

TCalcer::TCalcer(EngineShared& shared, TWertCreate& wert, const SampleRing& ring,
                 const EngineConfig* config, NotifySink& sink, const NotifyGate& gate,
                 const Clock& clock)
    : shared_(shared),
      wert_(wert),
      reader_(ring),
      config_(config),
      sink_(sink),
      gate_(gate),
      clock_(clock),
      aLeq1_(kHistoryLength),
      aLeq2_(kHistoryLength),
      PeakArray1_(kPeakArrayLength),
      PeakArray2_(kPeakArrayLength),
      raw1_(kChunk),
      raw2_(kChunk),
      a1_(kChunk),
      c1_(kChunk),
      a2_(kChunk),
      c2_(kChunk) {}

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
        sink_.post(NotifyCode::EngineError, 0);
    }
}

// ---------------------------------------------------------------------------
// Public operations

void TCalcer::ResetCalculation(int32_t timeOffsetMs) {
    timeOffsetLatch_.store(timeOffsetMs);
    resetRequest_.store(true);
}

void TCalcer::ResetMax() {
    std::lock_guard lock(shared_.EngineLock);
    resetMaxLocked();
}

void TCalcer::resetMaxLocked() {
    auto& r = shared_.results;
    const TDateTime now = clock_.ProgramClock();
    r.maxLeq = r.maxLeqK = r.maxPeak = 0;
    r.maxLeqTime = r.maxLeqKTime = r.maxPeakTime = now;
}

TDateTime TCalcer::GetLeqHighTime() const {
    std::lock_guard lock(shared_.EngineLock);
    return Saveblock_.LeqHighTime;
}

void TCalcer::StartGetKorr() {
    std::lock_guard lock(shared_.EngineLock);
    isK_ = true;
}

bool TCalcer::GetKorrVal(double& valA, double& valC, double& valZ) const {
    std::lock_guard lock(shared_.EngineLock);
    const double n = static_cast<double>(kCount_);
    valA = kCount_ >= 1 ? LinearRms(kLA_, n) : 0.0;
    valC = kCount_ >= 1 ? LinearRms(kLC_, n) : 0.0;
    valZ = kCount_ >= 1 ? LinearRms(kLF_, n) : 0.0;
    return valA > 0 && valC > 0 && valZ > 0;
}

void TCalcer::GetKorrVgl(double& valA, double& valC, double& valF) const {
    std::lock_guard lock(shared_.EngineLock);
    const double n = static_cast<double>(kCount_);
    valA = LinearRms(kLVA_, n);
    valC = LinearRms(kLVC_, n);
    valF = LinearRms(kLVF_, n);
}

void TCalcer::StopGetKorr(double& valA, double& valC, double& valF) {
    {
        std::lock_guard lock(shared_.EngineLock);
        isK_ = false;
    }
    GetKorrVal(valA, valC, valF);
}

// ---------------------------------------------------------------------------
// Reset

void TCalcer::reset() {
    std::lock_guard lock(shared_.EngineLock);
    validSetup_.store(false);
    if (!config_) return;
    const int64_t t = correctedUtcMs();
    validSetup_.store(configure(*config_, t));
}

namespace {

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

bool TCalcer::configure(const EngineConfig& cfg, int64_t t) {
    auto& r = shared_.results;
    if (!isUsableSetup(cfg)) return false;

    samplesPerSecond_ = cfg.GetSampleRate();
    is441_ = samplesPerSecond_ < kRate48k;
    leqBuffer_ = firstSubBlockLength(samplesPerSecond_);
    useSecond_ = cfg.UseSecondIn();
    doTwo_ = !useSecond_ && cfg.GetMicMode() == kMicModeTwo;

    // Peak window.
    std::fill(PeakArray1_.begin(), PeakArray1_.end(), 0.0);
    std::fill(PeakArray2_.begin(), PeakArray2_.end(), 0.0);
    oldPeakVal_ = 0;
    blockCount_ = 0;
    kA_ = cfg.GetAKorrA();
    peakWindow_ = cfg.GetPeakSamples();
    peakIndex_ = 0;
    peakVal1_ = peakVal2_ = 0;
    peakRemove_ = kPeakArrayLength - peakWindow_;
    peakMax1_ = peakMax2_ = 0;
    r.peakHold1 = r.peakHold2 = 0;
    r.blockPeak = 0;
    r.blockPeakTime = -1;
    filterIdPeak_ = cfg.GetPeakFilter();
    filterIdLeq_ = cfg.GetLEQFilter();
    kC_ = cfg.GetCRef();
    r.peakWindow = peakWindow_;
    r.kA = kA_;
    r.kC = kC_;

    // One second (and its last eighth) of squared samples for the RMS values.
    rmsDaten_.assign(samplesPerSecond_, 0.0);
    rmsDatenV_.assign(samplesPerSecond_, 0.0);
    rmsDatenP_.assign(samplesPerSecond_, 0.0);
    maxRMSDatenIndex_ = samplesPerSecond_ - 1;
    rmsAdd_ = 0;
    rmsOffset_ = samplesPerSecond_ / 8;
    rmsRemove_ = maxRMSDatenIndex_ - rmsOffset_ + 1;
    rmsSlow_ = rmsSlowV_ = rmsFast_ = rmsPFast_ = rmsPSlow_ = 0;
    r.rmsSlow = r.rmsFast = r.rmsSlow2 = r.rmsPSlow = r.rmsPFast = 0;

    // SubBlock history.
    std::fill(aLeq1_.begin(), aLeq1_.end(), 0.0);
    std::fill(aLeq2_.begin(), aLeq2_.end(), 0.0);
    leqIndex_ = 0;
    leqWrap_ = false;
    leq125Index_ = 0;
    leqLatch_ = leqLatch1_ = leqLatch2_ = 0;
    leqSamples_ = cfg.GetLeqSamples();
    IsLeqFull_ = leqSamples_ == kRatingWholeMeasurement;
    r.ratingSubBlocks = std::abs(leqSamples_);

    Saveblock_ = TBlockDaten7{};
    Saveblock_.start = clock_.localOfUtcMs(t);
    if (leqSamples_ < 0) {
        leqRemove_ = kMaxLeqIndex + leqSamples_ + 1;
        const int32_t minutes = cfg.GetMessDauerMin();
        stopZeitUtcMs_ = minutes > 0 ? t + int64_t{minutes} * 60000 : 0;
        isLeqBlock_ = false;
    } else {
        stopZeitUtcMs_ = 0;
        Saveblock_.id = 1;
        leqRemove_ = 0;
        blockStepMin_ = (leqSamples_ / kSubBlocksPerSecond) / 60;
        // Blocks end at multiples of the block length counted from the full hour.
        const int64_t minuteStart = floorTo(t, 60000);
        const int minute = civilOfUnixMs(t).minute;
        nextBlockUtcMs_ =
            minuteStart + int64_t{blockStepMin_ * (minute / blockStepMin_ + 1) - minute} * 60000;
        Saveblock_.next = clock_.localOfUtcMs(nextBlockUtcMs_);
        r.nextBlockUtcMs = nextBlockUtcMs_;
        isLeqBlock_ = true;
        postGated(NotifyCode::NewBlock, 0);
    }
    saveCount_ = 0;
    leqSamplesAktuell_ = leqSamplesTotal_ = 0;
    r.leq = r.leqFactor = 0;
    r.leqCount = 0;

    if (!hDBFilter1_) {
        hDBFilter1_ = std::make_unique<TdBFilter>();
        hDBFilter1_->clearFilter();
    }
    if (doTwo_ && !hDBFilter2_) {
        hDBFilter2_ = std::make_unique<TdBFilter>();
        hDBFilter2_->clearFilter();
    }

    leqKLatch1_ = leqKLatch2_ = 0;
    leqKSamples_ = cfg.GetSamplesLeqKurz();
    leqKRemove_ = kMaxLeqIndex - leqKSamples_ + 1;
    leqKSamplesAktuell_ = 0;
    r.leqK1 = r.leqK2 = 0;
    r.leqKCount = 0;

    // Thresholds on the internal scales: energies for Leq, sums of N squared
    // samples for the peak.
    const double leqLimitDb = cfg.GetLeqLimitCorrected();
    const double leqWarnDb = cfg.GetLeqWarnCorrected();
    leqLimit_ = leqLimitDb > 0 ? std::pow(10.0, leqLimitDb / LevelFactor) : 0.0;
    leqWarn_ = leqWarnDb > 0 ? std::pow(10.0, leqWarnDb / LevelFactor) : 0.0;
    peakLimit_ = std::pow(10.0, cfg.GetPeakLimitCorrected() / 10.0) * peakWindow_;
    peakWarn_ = std::pow(10.0, cfg.GetPeakWarnCorrected() / 10.0) * peakWindow_;

    saveData_ = TSaveIT6{};
    r.handoff = TSaveIT6{};
    leq120Latch_ = leqFullLatch_ = 0;
    leqFullSamples_ = 0;
    r.leq120 = r.leqFull = 0;
    saveIntervalSec_ = std::max(1, cfg.GetSaveIntervalSec());

    // Save instants fall on multiples of the interval within the minute (short
    // intervals) or within the hour.
    const int64_t secondStart = floorTo(t, 1000);
    const CivilTime ct = civilOfUnixMs(t);
    if (saveIntervalSec_ < 60) {
        const int s = ct.second;
        nextSaveUtcMs_ =
            secondStart + int64_t{saveIntervalSec_ * (s / saveIntervalSec_ + 1) - s} * 1000;
    } else {
        const int m = saveIntervalSec_ / 60;
        nextSaveUtcMs_ = floorTo(t, 60000) + int64_t{m * (ct.minute / m + 1) - ct.minute} * 60000;
    }

    reader_.syncToWriter();
    peakFaktorImpulse_ = std::exp(-1.0 / 12.0);
    isK_ = isKorr_ = false;
    energyScale_ = std::pow(10.0, kA_ / LevelFactor) / leqBuffer_;

    wert_.resetIt();
    resetMaxLocked();
    return true;
}

// ---------------------------------------------------------------------------
// A pass

void TCalcer::runPass() {
    if (resetRequest_.exchange(false)) {
        reset();
        leqState_ = leqKState_ = peakState_ = -1;
        return;
    }
    if (!validSetup_.load()) return;
    const int32_t n = reader_.available();
    // A stop is carried out even when no samples arrive (a lost device):
    // otherwise the last block and the last value would be lost. The request
    // is read once, so that a stop requested during the pass is carried out
    // whole by the next one.
    const bool stopping = stopRec_.load();
    if (n == 0 && !stopping) return;

    PassFlags flags;
    flags.stopping = stopping;
    peakMax1_ = peakMax2_ = 0;
    for (int32_t done = 0; done < n;) {
        const int32_t m = std::min(kChunk, n - done);
        integrateChunk(m, flags);
        done += m;
    }
    publish(flags);
}

void TCalcer::integrateChunk(int32_t n, PassFlags& flags) {
    double* raw1 = raw1_.data();
    double* raw2 = raw2_.data();
    reader_.read(n, raw1, useSecond_, doTwo_ ? raw2 : nullptr);

    double* A1 = a1_.data();
    double* C1 = c1_.data();
    std::memcpy(A1, raw1, sizeof(double) * n);
    std::memcpy(C1, raw1, sizeof(double) * n);
    hDBFilter1_->DoAFilterDouble(A1, n);
    hDBFilter1_->DoCFilterDouble(C1, n);
    double* A2 = a2_.data();
    double* C2 = c2_.data();
    if (doTwo_) {
        std::memcpy(A2, raw2, sizeof(double) * n);
        std::memcpy(C2, raw2, sizeof(double) * n);
        hDBFilter2_->DoAFilterDouble(A2, n);
        hDBFilter2_->DoCFilterDouble(C2, n);
    }
    const auto pick = [](uint32_t id, double* a, double* c, double* raw) {
        return id == kFilterA ? a : id == kFilterC ? c : raw;
    };
    const double* P1 = pick(filterIdPeak_, A1, C1, raw1);
    const double* L1 = pick(filterIdLeq_, A1, C1, raw1);
    const double* P2 = pick(filterIdPeak_, A2, C2, raw2);
    const double* L2 = pick(filterIdLeq_, A2, C2, raw2);

    double* pa1 = PeakArray1_.data();
    double* pa2 = PeakArray2_.data();
    double* rd = rmsDaten_.data();
    double* rdV = rmsDatenV_.data();
    double* rdP = rmsDatenP_.data();

    // The running sums live in locals during the loop: stores through the
    // array pointers could otherwise alias them and force a reload per sample.
    const bool korr = isKorr_, two = doTwo_;
    double peakVal1 = peakVal1_, peakVal2 = peakVal2_, peakMax1 = peakMax1_, peakMax2 = peakMax2_;
    double rmsPSlow = rmsPSlow_, rmsPFast = rmsPFast_, rmsSlow = rmsSlow_, rmsFast = rmsFast_;
    double rmsSlowV = rmsSlowV_;
    int32_t peakIndex = peakIndex_, peakRemove = peakRemove_, rmsAdd = rmsAdd_,
            rmsRemove = rmsRemove_;
    const int32_t rmsLast = maxRMSDatenIndex_;

    for (int32_t j = 0; j < n; ++j) {
        if (korr) {
            korrLA_ += A1[j] * A1[j];
            korrLC_ += C1[j] * C1[j];
            korrLF_ += raw1[j] * raw1[j];
            if (two) {
                korrLVA_ += A2[j] * A2[j];
                korrLVC_ += C2[j] * C2[j];
                korrLVF_ += raw2[j] * raw2[j];
            }
            ++korrCount_;
        }

        // Peak window sums: add the new square, drop the one N samples back.
        const double p = P1[j] * P1[j];
        peakVal1 += p - pa1[peakRemove];
        pa1[peakIndex] = p;
        double q = 0;
        if (two) {
            q = P2[j] * P2[j];
            peakVal2 += q - pa2[peakRemove];
            pa2[peakIndex] = q;
            peakMax2 = std::max(peakMax2, peakVal2);
        }
        rmsPSlow += p - rdP[rmsAdd];
        rmsPFast += p - rdP[rmsRemove];
        rdP[rmsAdd] = p;
        if (++peakIndex > kPeakArrayLength - 1) peakIndex = 0;
        if (++peakRemove > kPeakArrayLength - 1) peakRemove = 0;
        peakMax1 = std::max(peakMax1, peakVal1);

        const double e = L1[j] * L1[j];
        if (e > 0) leqLatch1_ += energyPower(e);
        rmsSlow += e - rd[rmsAdd];
        rmsFast += e - rd[rmsRemove];
        rd[rmsAdd] = e;
        if (two) {  // with one microphone the channel-2 window stays all zeros
            rmsSlowV += q - rdV[rmsAdd];
            rdV[rmsAdd] = q;
        }
        if (++rmsAdd > rmsLast) rmsAdd = 0;
        if (++rmsRemove > rmsLast) rmsRemove = 0;

        if (two && L2[j] != 0) leqLatch2_ += energyPower(L2[j] * L2[j]);

        if (++leq125Index_ >= leqBuffer_) {
            completeSubBlock();
            flags.subBlockDone = true;
        }
    }
    peakVal1_ = peakVal1, peakVal2_ = peakVal2, peakMax1_ = peakMax1, peakMax2_ = peakMax2;
    rmsPSlow_ = rmsPSlow, rmsPFast_ = rmsPFast, rmsSlow_ = rmsSlow, rmsFast_ = rmsFast;
    rmsSlowV_ = rmsSlowV;
    peakIndex_ = peakIndex, peakRemove_ = peakRemove, rmsAdd_ = rmsAdd, rmsRemove_ = rmsRemove;
}

void TCalcer::completeSubBlock() {
    // The per-sample sums are (x^2)^(10/Q); scale once to energy means.
    leqLatch1_ *= energyScale_;
    leqLatch2_ *= energyScale_;

    aLeq1_[leqIndex_] = leqLatch1_;
    if (leqSamples_ < 0) {
        leqLatch_ = leqLatch_ + leqLatch1_ - aLeq1_[leqRemove_];
        if (++leqRemove_ > kMaxLeqIndex) leqRemove_ = 0;
    } else {
        leqLatch_ += leqLatch1_;
    }
    if (leqSamplesAktuell_ < std::abs(leqSamples_)) ++leqSamplesAktuell_;
    ++leqSamplesTotal_;
    if (doTwo_) aLeq2_[leqIndex_] = leqLatch2_;
    ++leqIndex_;

    leqKLatch1_ += leqLatch1_ - aLeq1_[leqKRemove_];
    if (doTwo_) leqKLatch2_ += leqLatch2_ - aLeq2_[leqKRemove_];
    if (++leqKRemove_ > kMaxLeqIndex) leqKRemove_ = 0;
    if (leqKSamplesAktuell_ < leqKSamples_) ++leqKSamplesAktuell_;

    if (leqIndex_ > kMaxLeqIndex) {
        leqIndex_ = 0;
        leqWrap_ = true;
    }
    leq120Latch_ += leqLatch1_;

    // Running mean over the whole measurement.
    if (leqFullSamples_ == 0) {
        leqFullLatch_ = leqLatch1_;
    } else {
        const double k = static_cast<double>(leqFullSamples_);
        leqFullLatch_ = leqFullLatch_ / (k + 1) * k + leqLatch1_ / (k + 1);
    }
    ++leqFullSamples_;

    leqLatch1_ = leqLatch2_ = 0;
    leq125Index_ = 0;
    if (is441_) {
        leqBuffer_ = nextSubBlockLength(samplesPerSecond_, leqBuffer_);
        energyScale_ = std::pow(10.0, kA_ / LevelFactor) / leqBuffer_;
    }
}

void TCalcer::updateAlarm(NotifyCode code, double value, double warn, double limit,
                          int& remembered) {
    const int state = alarmState(value, warn, limit);
    if (state != remembered) {
        sink_.post(code, state);
        remembered = state;
    }
}

void TCalcer::publish(PassFlags& flags) {
    {
        std::lock_guard lock(shared_.EngineLock);
        auto& r = shared_.results;
        const int64_t nowUtc = correctedUtcMs();

        // Correction sums: cleared when a request starts, snapshot every pass.
        if (isK_ && !isKorr_) {
            korrLA_ = korrLC_ = korrLF_ = korrLVA_ = korrLVC_ = korrLVF_ = 0;
            korrCount_ = 0;
        }
        isKorr_ = isK_;
        if (isKorr_) {
            kLA_ = korrLA_, kLC_ = korrLC_, kLF_ = korrLF_;
            kLVA_ = korrLVA_, kLVC_ = korrLVC_, kLVF_ = korrLVF_;
            kCount_ = korrCount_;
        }

        // RMS (linear).
        r.rmsSlow2 = LinearRms(rmsSlowV_, samplesPerSecond_);
        r.rmsSlow = LinearRms(rmsSlow_, samplesPerSecond_);
        r.rmsFast = LinearRms(rmsFast_, rmsOffset_);
        r.rmsPFast = LinearRms(rmsPFast_, rmsOffset_);
        // A silent peak source reads 0 like every other RMS value.
        r.rmsPSlow = LinearRms(rmsPSlow_, samplesPerSecond_);
        r.rmsMax = std::max(r.rmsMax, r.rmsSlow);
        r.rmsPMax = std::max(r.rmsPMax, r.rmsPSlow);

        // Peak holds; impulse and peak windows decay by 0.362 dB per pass.
        r.peakHold1 = std::max(r.peakHold1, peakMax1_);
        r.peakHold2 = std::max(r.peakHold2, peakMax2_);
        if (peakWindow_ == kPeakWindowImpulse || peakWindow_ == kPeakWindowPeak) {
            oldPeakVal_ *= peakFaktorImpulse_;
            if (r.peakHold1 >= oldPeakVal_)
                oldPeakVal_ = r.peakHold1;
            else
                r.peakHold1 = oldPeakVal_;
        }

        // Short period, two hours, whole measurement, rating period. Between
        // stops they cover whole SubBlocks; at a stop the unfinished SubBlock
        // counts by its length, so that the levels cover every sample
        // measured (the counts stay whole SubBlocks).
        double leqK1 = leqKLatch1_, leqK2 = leqKLatch2_, leq120 = leq120Latch_;
        double leqFull = leqFullLatch_, leqSum = leqLatch_;
        double filled = leqSamplesAktuell_;
        const Remainder rem = flags.stopping ? stopRemainder() : Remainder{};
        if (rem.share > 0) {
            // A moving window advances by the remainder: it gains the
            // remainder's energy and loses the same share of its oldest
            // SubBlock (a zero entry while the window is not yet full).
            leqK1 += rem.energy1 - rem.share * aLeq1_[leqKRemove_];
            leqK2 += rem.energy2 - rem.share * aLeq2_[leqKRemove_];
            leq120 += rem.energy1;
            const double k = static_cast<double>(leqFullSamples_);
            leqFull = (leqFullLatch_ * k + rem.energy1) / (k + rem.share);
            leqSum += rem.energy1 - (leqSamples_ < 0 ? rem.share * aLeq1_[leqRemove_] : 0.0);
            filled = std::min<double>(filled + rem.share, std::abs(leqSamples_));
        }
        r.leqK1 = leqK1 / leqKSamples_;
        r.leqK2 = leqK2 / leqKSamples_;
        r.leqKCount = leqKSamplesAktuell_;
        r.leq120 = leq120 / 57600.0;
        if (leqFullSamples_ > 0 || rem.share > 0) r.leqFull = leqFull;
        if (IsLeqFull_) {
            r.leq = r.leqFull;
            r.leqFactor = 1;
        } else {
            const double period = std::abs(leqSamples_);
            r.leq = leqSum / period;
            r.leqFactor = filled / period;
        }
        r.leqCount = leqSamplesAktuell_;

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
        if (r.leq > Saveblock_.leq) {
            Saveblock_.leq = r.leq;
            if (Saveblock_.LeqHighTime < kUnsetTimeBelow && r.leq > leqLimit_) {
                Saveblock_.LeqHighTime = localNow;
                sink_.post(NotifyCode::BlockOverLimit, 2);
            }
        }
        if (r.leqK1 > Saveblock_.leqK) {
            Saveblock_.leqK = r.leqK1;
            Saveblock_.LeqKHighTime = localNow;
        }
        if (peakMax1_ > Saveblock_.dBCMax) {
            Saveblock_.dBCMax = peakMax1_;
            Saveblock_.PeakHighTime = localNow;
            r.blockPeak = peakMax1_;
            r.blockPeakTime = localNow;
        }

        updateAlarm(NotifyCode::LeqAlarm, r.leq, leqWarn_, leqLimit_, leqState_);
        updateAlarm(NotifyCode::LeqKAlarm, r.leqK1, leqWarn_, leqLimit_, leqKState_);
        updateAlarm(NotifyCode::PeakAlarm, r.peakHold1, peakWarn_, peakLimit_, peakState_);

        if (isLeqBlock_ && (nextBlockUtcMs_ < nowUtc || flags.stopping)) completeBlock(flags);

        saveData_.LeqK = std::max(saveData_.LeqK, r.leqK1);
        saveData_.leq = std::max(saveData_.leq, r.leq);
        saveData_.Peak = std::max(saveData_.Peak, peakMax1_);
        if (nowUtc >= nextSaveUtcMs_ || flags.stopping) handOverValue(flags, nowUtc);
    }
    if (flags.stopping) {
        stopRec_.store(false);
        shared_.CalcStopEvent.set();
    }

    if (flags.newBlock) postGated(NotifyCode::NewBlock, Saveblock_.currentCount);
    if (flags.valueHanded) postGated(NotifyCode::NewValue, saveCount_);
    if (flags.subBlockDone) {
        if (flags.newMax) postGated(NotifyCode::NewMaxLeq, 0);
        postGated(NotifyCode::LiveValues, 15);
    }
}

void TCalcer::completeBlock(PassFlags& flags) {
    auto& r = shared_.results;
    const TDateTime now = clock_.ProgramClock();
    ++blockCount_;
    TBlockDaten7 b = Saveblock_;
    b.ende = now;
    b.clipCount = 0;
    const double expected = std::round((b.ende - b.start) * kMsPerDay / 125.0);
    const int32_t BlockCountSoll = static_cast<int32_t>(expected);
    b.valDif = BlockCountSoll - leqSamplesAktuell_;
    b.id = blockCount_;
    const double share = BlockCountSoll > 0 ? double(b.valDif) / BlockCountSoll : 0.0;
    b.remark =
        (BlockCountSoll <= 0 || std::fabs(share) <= 0.025) ? "---" : deltaRemark(share * 100);
    r.block = b;

    if (flags.stopping) return;
    ++Saveblock_.currentCount;
    Saveblock_.start = now;
    Saveblock_.dBCMax = 1e-9;
    Saveblock_.leqK = Saveblock_.leq = 0;
    Saveblock_.LeqHighTime = Saveblock_.LeqKHighTime = 0;
    nextBlockUtcMs_ += int64_t{blockStepMin_} * 60000;
    // The record names the start of its following block.
    Saveblock_.next = clock_.localOfUtcMs(nextBlockUtcMs_);
    r.nextBlockUtcMs = nextBlockUtcMs_;
    leqSamplesAktuell_ = 0;
    r.leq = r.leqFactor = 0;
    r.leqCount = 0;
    leqLatch_ = 0;
    r.blockPeak = 0;
    r.blockPeakTime = -1;
    flags.newBlock = true;
}

TCalcer::Remainder TCalcer::stopRemainder() const {
    Remainder rem;
    if (leq125Index_ == 0) return rem;
    // The per-sample sums scale like those of a whole SubBlock: a share f of
    // a SubBlock at mean energy E adds f * E.
    rem.share = static_cast<double>(leq125Index_) / leqBuffer_;
    rem.energy1 = leqLatch1_ * energyScale_;
    rem.energy2 = leqLatch2_ * energyScale_;
    return rem;
}

void TCalcer::handOverValue(PassFlags& flags, int64_t nowUtc) {
    auto& r = shared_.results;
    r.handoff = saveData_;
    // A value handed over at a stop before its save instant covers the time
    // up to the stop and carries the stop's time.
    const int64_t stamp = flags.stopping ? std::min(nextSaveUtcMs_, nowUtc) : nextSaveUtcMs_;
    r.handoff.TimeStamp = clock_.localOfUtcMs(stamp);
    nextSaveUtcMs_ = floorTo(nextSaveUtcMs_ + int64_t{saveIntervalSec_} * 1000, 1000);
    saveData_.Peak = saveData_.LeqK = saveData_.leq = 0;
    ++saveCount_;
    r.handoff.id = saveCount_;
    wert_.AddValue();
    flags.valueHanded = true;
    if (stopZeitUtcMs_ > 0 && nowUtc >= stopZeitUtcMs_) sink_.post(NotifyCode::DurationReached, 3);
}

}  // namespace sonvera
