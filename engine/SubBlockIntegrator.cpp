#include "engine/SubBlockIntegrator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/EngineConfig.h"
#include "engine/Levels.h"

namespace sonvera {

SubBlockIntegrator::SubBlockIntegrator() : history1_(kHistoryLength), history2_(kHistoryLength) {}

void SubBlockIntegrator::configure(int32_t sampleRate, double calibrationA, int32_t ratingPeriod,
                                   int32_t shortPeriod, bool twoMicrophones,
                                   double ownShortCalibration) {
    sampleRate_ = sampleRate;
    calibrationA_ = calibrationA;
    varyingLength_ = sampleRate_ < kRate48k;
    length_ = firstSubBlockLength(sampleRate_);
    twoMicrophones_ = twoMicrophones;

    std::fill(history1_.begin(), history1_.end(), 0.0);
    std::fill(history2_.begin(), history2_.end(), 0.0);
    writeIndex_ = 0;
    fill_ = 0;
    ratingSum_ = sum1_ = sum2_ = 0;
    ratingPeriod_ = ratingPeriod;
    wholeMeasurement_ = ratingPeriod_ == kRatingWholeMeasurement;
    // A moving window removes the SubBlock ratingPeriod back; a fixed block never removes.
    ratingRemove_ = ratingPeriod_ < 0 ? kLastHistoryIndex + ratingPeriod_ + 1 : 0;
    ratingFilled_ = 0;

    shortSum1_ = shortSum2_ = 0;
    shortPeriod_ = shortPeriod;
    shortRemove_ = kLastHistoryIndex - shortPeriod_ + 1;
    shortFilled_ = 0;
    ownShort_ = !std::isnan(ownShortCalibration);
    ownShortCalibration_ = ownShort_ ? ownShortCalibration : 0.0;
    ownSum1_ = ownSum2_ = 0;
    if (ownShort_) {
        ownHistory1_.assign(kHistoryLength, 0.0);
        ownHistory2_.assign(kHistoryLength, 0.0);
    }

    twoHourSum_ = wholeMean_ = 0;
    wholeCount_ = 0;
    energyScale_ = std::pow(10.0, calibrationA_ / LevelFactor) / length_;
    ownScale_ = std::pow(10.0, ownShortCalibration_ / LevelFactor) / length_;
}

void SubBlockIntegrator::completeSubBlock() {
    // The per-sample sums are (x^2)^(10/Q); scale once to energy means.
    sum1_ *= energyScale_;
    sum2_ *= energyScale_;

    history1_[writeIndex_] = sum1_;
    if (ratingPeriod_ < 0) {
        ratingSum_ = ratingSum_ + sum1_ - history1_[ratingRemove_];
        if (++ratingRemove_ > kLastHistoryIndex) ratingRemove_ = 0;
    } else {
        ratingSum_ += sum1_;
    }
    if (ratingFilled_ < std::abs(ratingPeriod_)) ++ratingFilled_;
    if (twoMicrophones_) history2_[writeIndex_] = sum2_;
    double short1 = sum1_, short2 = sum2_;
    if (ownShort_) {
        short1 = ownSum1_ * ownScale_;
        short2 = ownSum2_ * ownScale_;
        ownHistory1_[writeIndex_] = short1;
        if (twoMicrophones_) ownHistory2_[writeIndex_] = short2;
    }
    ++writeIndex_;

    shortSum1_ += short1 - shortHistory1()[shortRemove_];
    if (twoMicrophones_) shortSum2_ += short2 - shortHistory2()[shortRemove_];
    if (++shortRemove_ > kLastHistoryIndex) shortRemove_ = 0;
    if (shortFilled_ < shortPeriod_) ++shortFilled_;

    if (writeIndex_ > kLastHistoryIndex) writeIndex_ = 0;
    twoHourSum_ += sum1_;

    // Running mean over the whole measurement.
    if (wholeCount_ == 0) {
        wholeMean_ = sum1_;
    } else {
        const double k = static_cast<double>(wholeCount_);
        wholeMean_ = wholeMean_ / (k + 1) * k + sum1_ / (k + 1);
    }
    ++wholeCount_;

    sum1_ = sum2_ = 0;
    ownSum1_ = ownSum2_ = 0;
    fill_ = 0;
    if (varyingLength_) {
        length_ = nextSubBlockLength(sampleRate_, length_);
        energyScale_ = std::pow(10.0, calibrationA_ / LevelFactor) / length_;
        ownScale_ = std::pow(10.0, ownShortCalibration_ / LevelFactor) / length_;
    }
}

SubBlockIntegrator::Remainder SubBlockIntegrator::remainder() const {
    Remainder rem;
    if (fill_ == 0) return rem;
    // The per-sample sums scale like those of a whole SubBlock: a share f of
    // a SubBlock at mean energy E adds f * E.
    rem.share = static_cast<double>(fill_) / length_;
    rem.energy1 = sum1_ * energyScale_;
    rem.energy2 = sum2_ * energyScale_;
    rem.short1 = ownShort_ ? ownSum1_ * ownScale_ : rem.energy1;
    rem.short2 = ownShort_ ? ownSum2_ * ownScale_ : rem.energy2;
    return rem;
}

void SubBlockIntegrator::publishTo(EngineResults& r, bool atStop) const {
    double short1 = shortSum1_, short2 = shortSum2_, twoHours = twoHourSum_;
    double whole = wholeMean_, rating = ratingSum_;
    double filled = ratingFilled_;
    const Remainder rem = atStop ? remainder() : Remainder{};
    if (rem.share > 0) {
        // A moving window advances by the remainder: it gains the
        // remainder's energy and loses the same share of its oldest
        // SubBlock (a zero entry while the window is not yet full).
        short1 += rem.short1 - rem.share * shortHistory1()[shortRemove_];
        short2 += rem.short2 - rem.share * shortHistory2()[shortRemove_];
        twoHours += rem.energy1;
        const double k = static_cast<double>(wholeCount_);
        whole = (wholeMean_ * k + rem.energy1) / (k + rem.share);
        rating += rem.energy1 - (ratingPeriod_ < 0 ? rem.share * history1_[ratingRemove_] : 0.0);
        filled = std::min<double>(filled + rem.share, std::abs(ratingPeriod_));
    }
    r.leqK1 = short1 / shortPeriod_;
    r.leqK2 = short2 / shortPeriod_;
    r.leqKCount = shortFilled_;
    r.leq120 = twoHours / 57600.0;  // 57600 SubBlocks make two hours
    if (wholeCount_ > 0 || rem.share > 0) r.leqFull = whole;
    if (wholeMeasurement_) {
        r.leq = r.leqFull;
        r.leqFactor = 1;
    } else {
        const double period = std::abs(ratingPeriod_);
        r.leq = rating / period;
        r.leqFactor = filled / period;
    }
    r.leqCount = ratingFilled_;
}

}  // namespace sonvera
