#pragma once
// SubBlockIntegrator: turns the Leq source of one or two channels into SubBlock energies (125 ms,
// 6000 samples at 48 kHz; 5512 and 5513 alternating at 44.1 kHz) and keeps the levels built from
// them: the rating period (fixed blocks or a moving window), the short period (a moving window),
// the two-hour level and the mean over the whole measurement.
//
// The short period normally integrates the same SubBlocks as the rating level. When it has a
// weighting of its own (configure's ownShortCalibration), a third energy sum per channel feeds
// it from that weighting's stream, with its own SubBlock history and calibration factor.
//
// Energies are on the equivalent-level scale (level = Q*log10(E)). Per sample only (x^2)^(10/Q) is
// summed; the calibration factor 10^(K_A/Q) and the division by the SubBlock length are applied
// once per SubBlock. The per-sample path neither allocates nor locks.

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/EngineResults.h"

namespace sonvera {

class SubBlockIntegrator {
  public:
    static constexpr int32_t kHistoryLength = 30001;  // SubBlock energies kept (3750 s)
    static constexpr int32_t kLastHistoryIndex = kHistoryLength - 1;

    SubBlockIntegrator();

    // ratingPeriod: SubBlocks of a fixed block (> 0), of a moving window (< 0), or
    // kRatingWholeMeasurement. shortPeriod: SubBlocks of the short period.
    // ownShortCalibration: the short period has its own weighting, calibrated by this (dB);
    // NaN: it integrates the rating level's SubBlocks.
    void configure(int32_t sampleRate, double calibrationA, int32_t ratingPeriod,
                   int32_t shortPeriod, bool twoMicrophones, double ownShortCalibration = NAN);
    bool ownShort() const { return ownShort_; }

    // The per-sample sums of the unfinished SubBlock, taken into the caller's
    // loop as a local (stores elsewhere in the loop could otherwise alias them
    // and force a reload per sample) and handed back with commit() before
    // completeSubBlock() and at the end of the run.
    //
    // The caller adds, in sample order, each sample's energy power
    // EnergyPower::of(x^2) of channel 1's Leq source to sum1(), of channel 2's
    // to sum2() (two microphones), and those of the short period's own sources
    // to ownSum1() and ownSum2() (ownShort()); a zero sample adds nothing (or
    // +0, the same). A run of at most remaining() samples is then counted with
    // added(n), which is true when the run completed the SubBlock.
    class Cursor {
      public:
        int32_t remaining() const { return length_ - fill_; }
        double& sum1() { return sum1_; }
        double& sum2() { return sum2_; }
        double& ownSum1() { return own1_; }
        double& ownSum2() { return own2_; }
        bool added(int32_t n) { return (fill_ += n) >= length_; }

      private:
        friend class SubBlockIntegrator;
        double sum1_, sum2_;
        double own1_, own2_;  // the short period's own sums
        int32_t fill_, length_;
    };
    Cursor cursor() const {
        Cursor c;
        c.sum1_ = sum1_, c.sum2_ = sum2_, c.fill_ = fill_, c.length_ = length_;
        c.own1_ = ownSum1_, c.own2_ = ownSum2_;
        return c;
    }
    void commit(const Cursor& c) {
        sum1_ = c.sum1_, sum2_ = c.sum2_, fill_ = c.fill_;
        ownSum1_ = c.own1_, ownSum2_ = c.own2_;
    }

    // Closes the SubBlock the last sample completed (commit the cursor first).
    void completeSubBlock();

    // Writes the short-period, two-hour, whole-measurement and rating levels and their counts.
    // Between stops they cover whole SubBlocks; at a stop (atStop) the unfinished SubBlock counts
    // by its length, so that the levels cover every sample measured (the counts stay whole
    // SubBlocks).
    void publishTo(EngineResults& r, bool atStop) const;

    // A new rating block starts: its sum and count restart.
    void startBlock() {
        ratingFilled_ = 0;
        ratingSum_ = 0;
    }
    // SubBlocks in the current block or moving window (capped at its length).
    int32_t ratingFilled() const { return ratingFilled_; }

  private:
    // The samples of the unfinished SubBlock, as a share of a SubBlock and the SubBlock energies
    // they add (channel 1, 2).
    struct Remainder {
        double share = 0;  // 0 <= share < 1
        double energy1 = 0, energy2 = 0;
        double short1 = 0, short2 = 0;  // the short period's (its own SubBlocks' or the above)
    };
    Remainder remainder() const;

    // The channel's SubBlock energies, circular; history1_[writeIndex_] is written next.
    std::vector<double> history1_, history2_;
    int32_t writeIndex_ = 0;

    // The unfinished SubBlock: per-sample power sums, samples so far, its length and the factor
    // that turns the sums into an energy mean.
    double sum1_ = 0, sum2_ = 0;
    int32_t fill_ = 0;
    int32_t length_ = 6000;
    double energyScale_ = 0;  // 10^(K_A/Q) / length_
    int32_t sampleRate_ = 0;
    double calibrationA_ = 0;     // K_A, dB
    bool varyingLength_ = false;  // 44.1 kHz: lengths alternate
    bool twoMicrophones_ = false;

    // Rating period: the sum of the block so far, or of the moving window.
    int32_t ratingPeriod_ = 0;  // as configured (sign: fixed or moving)
    bool wholeMeasurement_ = false;
    double ratingSum_ = 0;
    int32_t ratingRemove_ = 0;  // history slot leaving the moving window next
    int32_t ratingFilled_ = 0;

    // Short period (a moving window over the history, or over its own history).
    double shortSum1_ = 0, shortSum2_ = 0;
    int32_t shortRemove_ = 0, shortPeriod_ = 0, shortFilled_ = 0;
    bool ownShort_ = false;
    double ownShortCalibration_ = 0;    // dB
    double ownSum1_ = 0, ownSum2_ = 0;  // its per-sample sums of the unfinished SubBlock
    double ownScale_ = 0;               // 10^(calibration/Q) / length_
    std::vector<double> ownHistory1_, ownHistory2_;  // allocated only when ownShort_
    // The short period's SubBlock histories.
    const std::vector<double>& shortHistory1() const {
        return ownShort_ ? ownHistory1_ : history1_;
    }
    const std::vector<double>& shortHistory2() const {
        return ownShort_ ? ownHistory2_ : history2_;
    }

    // Two hours and the whole measurement.
    double twoHourSum_ = 0;
    double wholeMean_ = 0;    // running mean of the SubBlock energies
    int64_t wholeCount_ = 0;  // SubBlocks in wholeMean_
};

}  // namespace sonvera
