/*
 * Turns the energies and sums published in shared_.results into levels at the moment of the call.
 * The calculation fills the record ring through resetIt() and AddValue() with EngineLock already
 * held, while the getters take the lock themselves. Converted values exist only in what is
 * returned; the shared results keep their raw form, so repeated reads do not convert twice.
 * GetPeak() and GetCalPeak() also clear what they read.
 */
#include "engine/WertCreate.h"

#include <cmath>

#include "engine/Levels.h"

namespace sonvera {

TWertCreate::TWertCreate(EngineShared& shared) : shared_(shared) {
    resetIt();
}

void TWertCreate::resetIt() {
    // Slot 0 counts as the newest although it is empty, so the first record after a reset goes
    // into slot 1. Until then a request for the newest finds id -1.
    newest_.store(0);
    for (auto& v : records_)
        v.id = -1;
}

void TWertCreate::AddValue() {
    int next = newest_.load() + 1;
    // After slot 19 the index returns to 0 and the oldest record is overwritten.
    if (next > kRingSize - 1) next = 0;
    records_[next] = shared_.results.handoff;
    newest_.store(next);
}

// The window length and kC come from the same results as the sum, so the caller must hold
// EngineLock.
double TWertCreate::peakLevelOf(double sum, const EngineResults& r) {
    return PeakLevel(sum, r.peakWindow, r.kC);
}

// The ring holds raw values, and the peak is converted with the window and kC in force now, not
// those at the time of storing. Callers must test the returned id: it is negative both when the id
// has left the ring and when the newest is asked for while the ring is empty.
TSaveIT6 TWertCreate::GetSaveData(int32_t id, TSaveIT6 into) const {
    // Taken under the lock although slots are only rewritten 20 intervals later:
    // a reader must never see a slot half-written.
    MutexLock hold(shared_.EngineLock);
    const TSaveIT6* found = nullptr;
    if (id < 0) {
        found = &records_[newest_.load()];
    } else {
        for (const auto& v : records_)
            if (v.id == id) found = &v;
    }
    if (!found) {
        into.id = -1;
        into.LeqK = -1.0;
        into.leq = -1.0;
        return into;
    }
    // A found record is built afresh, so nothing of `into` reaches the result.
    TSaveIT6 out;
    out.id = found->id;
    out.valDif = found->valDif;
    out.TimeStamp = found->TimeStamp;
    out.clipCount = 0;
    out.Peak = peakLevelOf(found->Peak, shared_.results);
    out.LeqK = EquivalentLevel(found->LeqK);
    out.leq = EquivalentLevel(found->leq);
    return out;
}

void TWertCreate::GetLeq(double& leqValue, double& leqFactor, bool) const {
    MutexLock hold(shared_.EngineLock);
    leqValue = EquivalentLevel(shared_.results.leq);
    // The factor is handed out as it stands, without conversion to a level.
    leqFactor = shared_.results.leqFactor;
}

double TWertCreate::GetErwartungLeq() const {
    MutexLock hold(shared_.EngineLock);
    const EngineResults& r = shared_.readLocked();
    // Dividing by leqFactor scales the energy up before the logarithm: 0.5 with a factor of 0.25
    // gives the level of energy 2. The lower bounds keep log10 away from zero and the quotient
    // from a vanishing divisor; below them the result is 0.
    if (r.leq > 1e-6 && r.leqFactor > 1e-10) return LevelFactor * std::log10(r.leq / r.leqFactor);
    return 0.0;
}

double TWertCreate::GetErwartungLeqK() const {
    MutexLock hold(shared_.EngineLock);
    const EngineResults& r = shared_.readLocked();
    const double n = r.leqCount;
    const double total = r.ratingSubBlocks;
    // A short-period level of another weighting cannot continue the rating level.
    if (r.shortOwnWeighting) return 0.0;
    if (!(r.leq > 0 && n > 0 && r.leqK1 > 0 && total > 0)) return 0.0;
    // Assumes that the sub-blocks still to come carry the present short-period energy. With leq 1,
    // leqK1 4 and 25 of 100 sub-blocks done, the sum is 1 + 4 * 75 / 100 = 4.
    return EquivalentLevel(r.leq + r.leqK1 * (total - n) / total);
}

void TWertCreate::GetLeqk(double& leqk, int32_t& leqkCount) const {
    MutexLock hold(shared_.EngineLock);
    const EngineResults& r = shared_.readLocked();
    // A count of 0 tells the caller that there is no short-period level yet, which the level 0
    // alone would not.
    if (r.leqKCount >= 1 && r.leqK1 > 0) {
        leqk = EquivalentLevel(r.leqK1);
        leqkCount = r.leqKCount;
    } else {
        leqk = 0;
        leqkCount = 0;
    }
}

// Returns the energy itself, not a level as GetLeqk() does.
double TWertCreate::GetCalLeqK1() const {
    MutexLock hold(shared_.EngineLock);
    return shared_.results.leqK1;
}

double TWertCreate::GetCalLeqK2() const {
    MutexLock hold(shared_.EngineLock);
    return shared_.results.leqKCount >= 1 ? shared_.results.leqK2 : 0.0;
}

double TWertCreate::GetCalLeqFullScale(bool isSecondChannel) const {
    MutexLock hold(shared_.EngineLock);
    const EngineResults& r = shared_.readLocked();
    if (r.leqKCount < 1) return 0.0;
    // With K_A equal to LevelFactor the energy is divided by 10, with K_A 0 it stays as it is, and
    // with K_A equal to -LevelFactor it is multiplied by 10.
    const double e = isSecondChannel ? r.leqK2 : r.leqK1;
    // Energies carry 10^(K_A/Q) (see SubBlockIntegrator); K_A may be 0 or negative.
    return e / std::pow(10.0, r.kA / LevelFactor);
}

double TWertCreate::GetLeq120() const {
    MutexLock hold(shared_.EngineLock);
    return EquivalentLevel(shared_.results.leq120);
}

double TWertCreate::GetLeqFull() const {
    MutexLock hold(shared_.EngineLock);
    return EquivalentLevel(shared_.results.leqFull);
}

double TWertCreate::GetMaxLeq() const {
    MutexLock hold(shared_.EngineLock);
    return EquivalentLevel(shared_.results.maxLeq);
}

double TWertCreate::GetMaxLeqK() const {
    MutexLock hold(shared_.EngineLock);
    return EquivalentLevel(shared_.results.maxLeqK);
}

TDateTime TWertCreate::GetMaxLeqTime() const {
    MutexLock hold(shared_.EngineLock);
    return shared_.results.maxLeqTime;
}

TDateTime TWertCreate::GetMaxLeqKTime() const {
    MutexLock hold(shared_.EngineLock);
    return shared_.results.maxLeqKTime;
}

double TWertCreate::GetMaxPeak() const {
    MutexLock hold(shared_.EngineLock);
    return peakLevelOf(shared_.results.maxPeak, shared_.results);
}

TDateTime TWertCreate::GetMaxPeakTime() const {
    MutexLock hold(shared_.EngineLock);
    return shared_.results.maxPeakTime;
}

// Reading and clearing share one lock, so a peak that arrives between two calls is not lost.
// Because each call empties the holds, a second reader would take peaks away from the first.
void TWertCreate::GetPeak(double& peak1, double& peak2) {
    MutexLock hold(shared_.EngineLock);
    auto& r = shared_.results;
    peak1 = LinearRms(r.peakHold1, r.peakWindow);
    peak2 = LinearRms(r.peakHold2, r.peakWindow);
    r.peakHold1 = 0;
    r.peakHold2 = 0;
}

// Uses separate holds, so that GetPeak() calls during a calibration do not clear its peaks.
void TWertCreate::GetCalPeak(double& peak1, double& peak2) {
    MutexLock hold(shared_.EngineLock);
    auto& r = shared_.results;
    peak1 = LinearRms(r.calPeakHold1, r.peakWindow);
    peak2 = LinearRms(r.calPeakHold2, r.peakWindow);
    r.calPeakHold1 = 0;
    r.calPeakHold2 = 0;
}

double TWertCreate::GetCurrentBlockPeak() const {
    MutexLock hold(shared_.EngineLock);
    return peakLevelOf(shared_.results.blockPeak, shared_.results);
}

TDateTime TWertCreate::GetCurrentBlockPeakTime() const {
    MutexLock hold(shared_.EngineLock);
    return shared_.results.blockPeakTime;
}

TBlockDaten7 TWertCreate::GetBlockData() const {
    MutexLock hold(shared_.EngineLock);
    // Works on a copy, so the block in the shared results keeps its sums and energies for the next
    // call.
    TBlockDaten7 b = shared_.results.block;
    b.dBCMax = peakLevelOf(b.dBCMax, shared_.results);
    b.leq = EquivalentLevel(b.leq);
    b.leqK = EquivalentLevel(b.leqK);
    b.clipCount = 0;
    return b;
}

TDateTime TWertCreate::GetBlockStart() const {
    MutexLock hold(shared_.EngineLock);
    return shared_.results.block.start;
}

int64_t TWertCreate::GetNextBlockTimeUTC() const {
    MutexLock hold(shared_.EngineLock);
    return shared_.results.nextBlockUtcMs;
}

TDateTime TWertCreate::GetNextBlockTimeLocal() const {
    // Takes no lock here: the called getter holds it for the read alone, and the conversion to
    // local time runs outside it.
    return LocalDateTimeFromUtcMs(GetNextBlockTimeUTC());
}

void TWertCreate::GetRMS(double& rmsS, double& rmsF) const {
    // One lock covers both reads, so the slow and the fast value belong to the same moment.
    MutexLock hold(shared_.EngineLock);
    rmsS = shared_.results.rmsSlow;
    rmsF = shared_.results.rmsFast;
}

void TWertCreate::GetRMSP(double& rmsS, double& rmsF) const {
    MutexLock hold(shared_.EngineLock);
    rmsS = shared_.results.rmsPSlow;
    rmsF = shared_.results.rmsPFast;
}

double TWertCreate::GetRmsSlow(bool isSecondChannel) const {
    MutexLock hold(shared_.EngineLock);
    return isSecondChannel ? shared_.results.rmsSlow2 : shared_.results.rmsSlow;
}

// Reading leaves the maximum in place; it starts again only through a reset such as
// ResetRMSPeak().
double TWertCreate::GetRMSPeak() const {
    MutexLock hold(shared_.EngineLock);
    return shared_.results.rmsMax;
}

double TWertCreate::GetRMSPeakP() const {
    MutexLock hold(shared_.EngineLock);
    return shared_.results.rmsPMax;
}

void TWertCreate::ResetRMSPeak() {
    MutexLock hold(shared_.EngineLock);
    shared_.results.rmsMax = 0;
}

void TWertCreate::ResetRMSPeakP() {
    MutexLock hold(shared_.EngineLock);
    shared_.results.rmsPMax = 0;
}

}  // namespace sonvera
