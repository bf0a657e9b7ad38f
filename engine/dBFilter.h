#pragma once
// TdBFilter: the A and C frequency weightings of one channel, as fixed
// recursive filters designed for 48 kHz (used unchanged at 44.1 kHz), and the
// analogue reference responses they approximate.
//
// The A state and the C state are independent: the caller may run both on
// separate copies of the same input, in either order. Splitting a signal into
// several calls gives the same output as one call over the whole.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sonvera {

namespace weighting {

// A weighting: eleven feed-forward and six feedback coefficients of one
// direct-form recursive filter; y[n] = sum b[k]*x[n-k] + sum a[k]*y[n-k].
inline constexpr double kAB[11] = {0.01147155239724,    -0.0248548824653166, 0.0323052801494283,
                                   -0.0555571372813964, 0.233784933167266,   0.392882400411297,
                                   -0.633249911806281,  -0.479494344932334,  0.322061493940389,
                                   0.197659563091056,   0.00299879461389451};
inline constexpr double kAA[6] = {0.925699454182466, 0.992471193943543, -0.837650096562845,
                                  -0.22307303912603, 0.158404327757755, -0.0184103295763937};

// Output history values at or below this magnitude are stored as exact zeros,
// so that silence leads to a silent state instead of denormals.
inline constexpr double kHistoryFloor = 1e-10;

inline void keepBranch() {
#if defined(__GNUC__)
    asm volatile("");
#endif
}

struct AState {
    double x[11] = {};  // x[n] ... x[n-10]
    double y[6] = {};   // y[n-1] ... y[n-6]
};

// Runs the A filter over n samples in place (with the output gain). Acc is
// the type the terms are summed in; the history is kept in double.
//
// The feed-forward sums depend on inputs only, so they are computed for a
// block of samples first (a loop the compiler vectorises); the recursion then
// adds the feedback terms, the y[n-1] term last because it alone lies on the
// sample-to-sample dependency chain. Every sample's sums are the same
// expression wherever a block or a call begins, so splitting a signal into
// calls does not change a bit of the output.
template <typename Acc>
inline void runA(AState& s, double* p, int32_t n, double gain) {
    constexpr int kBlock = 256;
    constexpr int kHist = 11;   // the last eleven inputs, as kept in the state
    double xs[kHist + kBlock];  // the previous inputs oldest first, then the block's
    Acc ff[kBlock];
    for (int k = 0; k < kHist; ++k)
        xs[k] = s.x[kHist - 1 - k];
    double y1 = s.y[0], y2 = s.y[1], y3 = s.y[2], y4 = s.y[3], y5 = s.y[4], y6 = s.y[5];

    for (int32_t done = 0; done < n; done += kBlock) {
        const int m = static_cast<int>(std::min<int32_t>(kBlock, n - done));
        double* const out = p + done;
        for (int j = 0; j < m; ++j)
            xs[kHist + j] = out[j];
        for (int j = 0; j < m; ++j) {
            const double* x = xs + kHist + j;  // x[0] is x[n], x[-k] is x[n-k]
            const Acc even = Acc(kAB[0]) * x[0] + Acc(kAB[2]) * x[-2] + Acc(kAB[4]) * x[-4] +
                             Acc(kAB[6]) * x[-6] + Acc(kAB[8]) * x[-8] + Acc(kAB[10]) * x[-10];
            const Acc odd = Acc(kAB[1]) * x[-1] + Acc(kAB[3]) * x[-3] + Acc(kAB[5]) * x[-5] +
                            Acc(kAB[7]) * x[-7] + Acc(kAB[9]) * x[-9];
            ff[j] = even + odd;
        }
        for (int j = 0; j < m; ++j) {
            const Acc back = Acc(kAA[1]) * y2 + Acc(kAA[2]) * y3 + Acc(kAA[3]) * y4 +
                             Acc(kAA[4]) * y5 + Acc(kAA[5]) * y6;
            const double y = static_cast<double>(ff[j] + back + Acc(kAA[0]) * y1);
            y6 = y5, y5 = y4, y4 = y3, y3 = y2, y2 = y1;
            y1 = y;
            // A branch, not a select: it is almost never taken and so stays off
            // the recursion's dependency chain (the barrier keeps the compiler
            // from turning it into a select).
            if (std::fabs(y) <= kHistoryFloor) [[unlikely]] {
                y1 = 0.0;
                keepBranch();
            }
            out[j] = y * gain;
        }
        for (int k = 0; k < kHist; ++k)
            xs[k] = xs[m + k];
    }
    for (int k = 0; k < kHist; ++k)
        s.x[k] = xs[kHist - 1 - k];
    s.y[0] = y1, s.y[1] = y2, s.y[2] = y3, s.y[3] = y4, s.y[4] = y5, s.y[5] = y6;
}

// C weighting: two second-order sections, each with a pole on the unit circle
// cancelled by one of its zeros (so each acts as a first-order filter).
// Section 1 is a high-pass with its corner at 30 Hz, section 2 a low-pass at
// 8 kHz (both at 48 kHz).
inline constexpr double kG1 = 0.998040349847309;
inline constexpr double kC1 = -1.99608069969462;
inline constexpr double kC2 = 0.996080699694618;
inline constexpr double kG2 = 0.366025407949341;
inline constexpr double kC3 = 0.732050815898682;
inline constexpr double kC4 = -0.267949184101318;

struct CState {
    // s1b integrates any DC offset of the input (the section's pole at z = 1);
    // it grows while the output stays correct, so it stays in double and is
    // never cleared during a measurement.
    double s1a = 0, s1b = 0, s2a = 0, s2b = 0;
};

}  // namespace weighting

class TdBFilter {
  public:
    TdBFilter();

    // Clears the state of both weightings.
    void clearFilter();

    // A- or C-weights Points samples in place; a count of 0 or less does nothing.
    void DoAFilterDouble(double* pIn, int32_t Points);
    void DoCFilterDouble(double* pIn, int32_t Points);

    // Linear gain of the analogue A and C weightings at FQ Hz (0 where undefined).
    double getAValue(double FQ) const;
    double getCValue(double FQ) const;

    const double aCon;         // output gain of the A filter: 10^0.0625
    const double aConRichtig;  // normalisation of the analogue A response: 10^0.1
    const double cCon;         // C output gain and analogue C normalisation: 10^0.0095

    const weighting::AState& aState() const { return a_; }
    const weighting::CState& cState() const { return c_; }

  private:
    weighting::AState a_;
    weighting::CState c_;
};

}  // namespace sonvera
