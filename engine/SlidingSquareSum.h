#pragma once
// SlidingSquareSum: running sums of the last `window` squares of one to three signals (lanes)
// and, optionally, of a shorter trailing window over the same squares, kept in circular stores
// that share one write position. The level calculation uses it for the peak windows (N squares,
// one lane per microphone), for the one-second RMS values and for their last eighth (125 ms).
//
// Each sample adds its square and subtracts the square that leaves the window, in this order:
// sum += square - leaving. The sums are therefore exact only up to rounding, and that rounding is
// part of what the instrument reads, so the expression must not be regrouped.
//
// The per-sample work runs on a Cursor, a copy of the positions and sums that lives in the
// caller's loop: the stores into the circular stores could otherwise alias members and force a
// reload of every sum per sample. Sample by sample the caller pushes a square into each lane it
// uses, then advances the cursor once; the level calculation takes runs of samples at once
// (differences()) with the same result to the bit. Nothing here allocates or locks after
// configure().

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/VectorPath.h"

namespace sonvera {

class SlidingSquareSum {
  public:
    static constexpr int kMaxLanes = 3;  // cursor() and commit() name each lane

    // Stores of storeLength squares, all zero, for `lanes` signals; window and shortWindow count
    // samples, with 1 <= window <= storeLength and 0 <= shortWindow <= storeLength (0: no short
    // window). Allocates only when a store grows.
    void configure(int32_t storeLength, int32_t window, int32_t shortWindow = 0, int lanes = 1) {
        for (int k = 0; k < kMaxLanes; ++k) {
            if (k < lanes)
                store_[k].assign(storeLength, 0.0);
            else
                store_[k].clear();
            sum_[k] = shortSum_[k] = 0;
        }
        last_ = storeLength - 1;
        add_ = 0;
        remove_ = storeLength - window;
        shortRemove_ = storeLength - shortWindow;
        if (shortRemove_ > last_) shortRemove_ = 0;
    }

    double sum(int lane = 0) const { return sum_[lane]; }
    double shortSum(int lane = 0) const { return shortSum_[lane]; }

    class Cursor {
      public:
        // The sample's square into the lane's window (its short window is left as it is).
        void push(int lane, double square) {
            sum_[lane] += square - store_[lane][remove_];
            store_[lane][add_] = square;
        }
        // The sample's square into both windows of the lane.
        void pushBoth(int lane, double square) {
            sum_[lane] += square - store_[lane][remove_];
            shortSum_[lane] += square - store_[lane][shortRemove_];
            store_[lane][add_] = square;
        }
        // On to the next sample, once every lane has its square.
        void advance() {
            if (++add_ > last_) add_ = 0;
            if (++remove_ > last_) remove_ = 0;
            if (++shortRemove_ > last_) shortRemove_ = 0;
        }
        double sum(int lane) const { return sum_[lane]; }

        // A run of samples at once. For the next contiguous() samples no position wraps.
        // differences() stores a lane's squares of a run and gives each sample's term of the
        // sums, square - leaving, with every leaving square the one that push() would read at
        // that sample, also where a window is shorter than the run. The caller adds the terms
        // to sum(lane) and shortSum(lane) in sample order, then moves on with advance(n).
        int32_t contiguous() const {
            const int32_t furthest = add_ > remove_ ? add_ : remove_;
            return last_ - (furthest > shortRemove_ ? furthest : shortRemove_) + 1;
        }
        // n <= contiguous() and n <= half the store. shortTerms: null for a lane whose short
        // window is not used (push() leaves it alone).
        SONVERA_HOT_BODY void differences(int lane, const double* __restrict squares, int32_t n,
                                          double* __restrict terms,
                                          double* __restrict shortTerms) const {
            double* const store = store_[lane];
            const double* const out = store + remove_;
            const double* const shortOut = store + shortRemove_;
            // A window at least n long leaves only squares stored before this run: read them
            // before they are overwritten. A shorter one leaves squares of this run: store
            // them first (the store is at least 2n long, so nothing else is overwritten).
            const bool before = window(remove_) >= n;
            const bool shortBefore = window(shortRemove_) >= n;
            if (before) subtract(squares, out, terms, n);
            if (shortTerms && shortBefore) subtract(squares, shortOut, shortTerms, n);
            std::copy(squares, squares + n, store + add_);
            if (!before) subtract(squares, out, terms, n);
            if (shortTerms && !shortBefore) subtract(squares, shortOut, shortTerms, n);
        }
        double& sum(int lane) { return sum_[lane]; }
        double& shortSum(int lane) { return shortSum_[lane]; }
        // On by n <= contiguous() samples.
        void advance(int32_t n) {
            if ((add_ += n) > last_) add_ = 0;
            if ((remove_ += n) > last_) remove_ = 0;
            if ((shortRemove_ += n) > last_) shortRemove_ = 0;
        }

      private:
        friend class SlidingSquareSum;
        // Samples between a leaving position and the adding one (a whole store when equal).
        int32_t window(int32_t leaving) const {
            const int32_t w = add_ - leaving;
            return w > 0 ? w : w + last_ + 1;
        }
        SONVERA_HOT_BODY static void subtract(const double* __restrict squares,
                                              const double* __restrict leaving,
                                              double* __restrict terms, int32_t n) {
            for (int32_t k = 0; k < n; ++k)
                terms[k] = squares[k] - leaving[k];
        }
        double* store_[kMaxLanes];
        int32_t last_, add_, remove_, shortRemove_;
        double sum_[kMaxLanes], shortSum_[kMaxLanes];
    };

    // Take the cursor for a run of samples, then hand it back with commit().
    // Written lane by lane, without a loop: a loop index into the cursor's arrays would keep
    // them in memory instead of registers.
    Cursor cursor() {
        Cursor c;
        c.store_[0] = store_[0].data(), c.store_[1] = store_[1].data();
        c.store_[2] = store_[2].data();
        c.sum_[0] = sum_[0], c.sum_[1] = sum_[1], c.sum_[2] = sum_[2];
        c.shortSum_[0] = shortSum_[0], c.shortSum_[1] = shortSum_[1];
        c.shortSum_[2] = shortSum_[2];
        c.last_ = last_;
        c.add_ = add_;
        c.remove_ = remove_;
        c.shortRemove_ = shortRemove_;
        return c;
    }
    void commit(const Cursor& c) {
        sum_[0] = c.sum_[0], sum_[1] = c.sum_[1], sum_[2] = c.sum_[2];
        shortSum_[0] = c.shortSum_[0], shortSum_[1] = c.shortSum_[1];
        shortSum_[2] = c.shortSum_[2];
        add_ = c.add_;
        remove_ = c.remove_;
        shortRemove_ = c.shortRemove_;
    }

  private:
    std::vector<double> store_[kMaxLanes];
    int32_t last_ = -1;        // index of the last slot
    int32_t add_ = 0;          // the slot the next squares go into
    int32_t remove_ = 0;       // the slot of the squares that leave the window next
    int32_t shortRemove_ = 0;  // the same for the short window
    double sum_[kMaxLanes] = {}, shortSum_[kMaxLanes] = {};
};

}  // namespace sonvera
