#pragma once
// SlidingSquareSum: the running sum of the last `window` squares of a signal and, optionally, of a
// shorter trailing window over the same squares, kept in a circular store. The level calculation
// uses it for the peak window (N squares), for the one-second RMS and for its last eighth (125 ms).
//
// Each sample adds its square and subtracts the square that leaves the window, in this order:
// sum += square - leaving. The sums are therefore exact only up to rounding, and that rounding is
// part of what the instrument reads, so the expression must not be regrouped.
//
// The per-sample work runs on a Cursor, a copy of the positions and sums that lives in the
// caller's loop: the stores into the circular store could otherwise alias members and force a
// reload of every sum per sample. Nothing here allocates or locks after configure().

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sonvera {

class SlidingSquareSum {
  public:
    // A store of storeLength squares, all zero; window and shortWindow count samples, with
    // 1 <= window <= storeLength and 0 <= shortWindow <= storeLength (0: no short window).
    // Allocates only when the store grows.
    void configure(int32_t storeLength, int32_t window, int32_t shortWindow = 0) {
        store_.assign(storeLength, 0.0);
        last_ = storeLength - 1;
        add_ = 0;
        remove_ = storeLength - window;
        shortRemove_ = storeLength - shortWindow;
        if (shortRemove_ > last_) shortRemove_ = 0;
        sum_ = shortSum_ = 0;
    }

    double sum() const { return sum_; }
    double shortSum() const { return shortSum_; }

    class Cursor {
      public:
        // The next square into the window (the short window, if any, is left as it is).
        void push(double square) {
            sum_ += square - store_[remove_];
            store_[add_] = square;
            advance();
        }
        // The next square into both windows.
        void pushBoth(double square) {
            sum_ += square - store_[remove_];
            shortSum_ += square - store_[shortRemove_];
            store_[add_] = square;
            if (++shortRemove_ > last_) shortRemove_ = 0;
            advance();
        }
        double sum() const { return sum_; }

      private:
        friend class SlidingSquareSum;
        void advance() {
            if (++add_ > last_) add_ = 0;
            if (++remove_ > last_) remove_ = 0;
        }
        double* store_;
        int32_t last_, add_, remove_, shortRemove_;
        double sum_, shortSum_;
    };

    // Take the cursor for a run of samples, then hand it back with commit().
    Cursor cursor() {
        Cursor c;
        c.store_ = store_.data();
        c.last_ = last_;
        c.add_ = add_;
        c.remove_ = remove_;
        c.shortRemove_ = shortRemove_;
        c.sum_ = sum_;
        c.shortSum_ = shortSum_;
        return c;
    }
    void commit(const Cursor& c) {
        add_ = c.add_;
        remove_ = c.remove_;
        shortRemove_ = c.shortRemove_;
        sum_ = c.sum_;
        shortSum_ = c.shortSum_;
    }

  private:
    std::vector<double> store_;
    int32_t last_ = -1;        // index of the last slot
    int32_t add_ = 0;          // the slot the next square goes into
    int32_t remove_ = 0;       // the slot of the square that leaves the window next
    int32_t shortRemove_ = 0;  // the same for the short window
    double sum_ = 0, shortSum_ = 0;
};

}  // namespace sonvera
