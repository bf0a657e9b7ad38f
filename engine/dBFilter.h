#pragma once
// TdBFilter: the A and C frequency weightings of one channel, as fixed
// recursive filters with one set of coefficients for 48 kHz and one for
// 44.1 kHz, and the analogue reference responses they approximate.
//
// The A state and the C state are independent: the caller may run both on
// separate copies of the same input, in either order. Splitting a signal into
// several calls gives the same output as one call over the whole.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/VectorPath.h"

namespace sonvera {

namespace weighting {

// A weighting: eleven feed-forward and six feedback coefficients of one
// direct-form recursive filter; y[n] = sum b[k]*x[n-k] + sum a[k]*y[n-k].
struct ACoefficients {
    double b[11];
    double a[6];
};

// Designed for 48 kHz; with the output gain 10^0.0625 it follows the analogue
// A weighting within 0.15 dB from 63 Hz to 16 kHz (+0.13 dB at 1 kHz).
inline constexpr ACoefficients kA48k = {
    {0.01147155239724, -0.0248548824653166, 0.0323052801494283, -0.0555571372813964,
     0.233784933167266, 0.392882400411297, -0.633249911806281, -0.479494344932334,
     0.322061493940389, 0.197659563091056, 0.00299879461389451},
    {0.925699454182466, 0.992471193943543, -0.837650096562845, -0.22307303912603, 0.158404327757755,
     -0.0184103295763937}};

// Designed for 44.1 kHz by scripts/design-weighting-44k1.py (output gain 1):
// within 0.01 dB of the analogue A weighting from 16 Hz to 1 kHz, 0.1 dB up to
// 10 kHz, -0.3 dB at 12.5 kHz and -0.8 dB at 16 kHz.
inline constexpr ACoefficients kA44k1 = {
    {0.19800457664492316, -0.17950635314926211, -1.0460740493235796, 2.0192684621357189,
     -0.88064117529601527, -0.57727026431075978, 0.77901463039502872, -0.50679731803469863,
     0.26608288484376347, -0.088409392300927925, 0.016327998395808372},
    {4.0411893224904425, -6.3556269414437185, 4.8946366061973627, -1.9640989063396823,
     0.46083996087542028, -0.076940053865812458}};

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
inline void runA(const ACoefficients& k, AState& s, double* p, int32_t n, double gain) {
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
            const Acc even = Acc(k.b[0]) * x[0] + Acc(k.b[2]) * x[-2] + Acc(k.b[4]) * x[-4] +
                             Acc(k.b[6]) * x[-6] + Acc(k.b[8]) * x[-8] + Acc(k.b[10]) * x[-10];
            const Acc odd = Acc(k.b[1]) * x[-1] + Acc(k.b[3]) * x[-3] + Acc(k.b[5]) * x[-5] +
                            Acc(k.b[7]) * x[-7] + Acc(k.b[9]) * x[-9];
            ff[j] = even + odd;
        }
        for (int j = 0; j < m; ++j) {
            const Acc back = Acc(k.a[1]) * y2 + Acc(k.a[2]) * y3 + Acc(k.a[3]) * y4 +
                             Acc(k.a[4]) * y5 + Acc(k.a[5]) * y6;
            const double y = static_cast<double>(ff[j] + back + Acc(k.a[0]) * y1);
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

// C weighting: two second-order sections in series, a high-pass
// g1*(1 - z^-1)^2 / (1 + c1*z^-1 + c2*z^-2) and a low-pass
// g2*(1 + d1*z^-1 + d2*z^-2) / (1 + c3*z^-1 + c4*z^-2).
struct CCoefficients {
    double g1, c1, c2;
    double g2, d1, d2, c3, c4;
};

// Designed for 48 kHz: each section has a pole on the unit circle cancelled by
// one of its zeros, so each acts as a first-order filter (a high-pass with its
// corner at 30 Hz and a low-pass at 8 kHz). d1 = 2 and d2 = 1 multiply exactly.
inline constexpr CCoefficients kC48k = {
    0.998040349847309, -1.99608069969462, 0.996080699694618, 0.366025407949341, 2.0, 1.0,
    0.732050815898682, -0.267949184101318};

// Designed for 44.1 kHz by scripts/design-weighting-44k1.py: the double pole
// at 20.6 Hz (bilinear transform) and a low-pass fitted to the double pole at
// 12.2 kHz; within 0.03 dB of the analogue C weighting from 16 Hz to 12.5 kHz.
inline constexpr CCoefficients kC44k1 = {
    0.997071445401705,  -1.9941385962967384, 0.9941471853100815,  0.22579094735938485,
    2.7918804768451149, 1.0000010891319371,  0.20560387967212912, -0.12402310105169162};

struct CState {
    // s1b integrates any DC offset of the input (the section's pole at z = 1);
    // it grows while the output stays correct, so it stays in double and is
    // never cleared during a measurement.
    double s1a = 0, s1b = 0, s2a = 0, s2b = 0;
};

// One step of the C weighting, the sample x in, the weighted sample out, on a state whose
// variables trade roles instead of being copied: before, p = s1a, q = s1b, r = s2a, s = s2b;
// after, p holds the new s1b (q, unchanged, is the new s1a), r the new s2b and s the new s2a.
// So the next step takes (q, p, s, r), and every second step the names are back.
SONVERA_HOT_BODY double stepCRenamed(const CCoefficients& k, double& p, double q, double& r,
                                     double& s, double x, double gain) {
    const double gx = k.g1 * x;
    const double h1 = gx - 2.0 * q + p;
    const double k1 = k.c1 * q + k.c2 * p;
    const double w = h1 - k1;
    p = gx - k1;

    const double gw = k.g2 * w;
    const double h2 = gw + k.d1 * s + k.d2 * r;
    const double k2 = k.c3 * s + k.c4 * r;
    r = gw - k2;
    s = std::fabs(s) > kHistoryFloor ? s : 0.0;
    return (h2 - k2) * gain;
}

// One step of the C weighting: the sample x in, the weighted sample out.
// The state lives in the caller's registers; see TdBFilter::DoCFilterDouble.
SONVERA_HOT_BODY double stepC(const CCoefficients& k, double& s1a, double& s1b, double& s2a,
                              double& s2b, double x, double gain) {
    const double out = stepCRenamed(k, s1a, s1b, s2a, s2b, x, gain);
    std::swap(s1a, s1b);
    std::swap(s2a, s2b);
    return out;
}

// One step of the A recursion on the output history a = y[n-1] ... f = y[n-6] (again trading
// roles): returns y[n] and stores its history value in f, which so becomes the new y[n-1].
// ff is the feed-forward sum; the y[n-1] term comes last, since it alone lies on the
// sample-to-sample dependency chain.
SONVERA_HOT_BODY double stepA(const ACoefficients& k, double ff, double a, double b, double c,
                              double d, double e, double& f) {
    const double back = k.a[1] * b + k.a[2] * c + k.a[3] * d + k.a[4] * e + k.a[5] * f;
    const double y = ff + back + k.a[0] * a;
    f = y;
    // A branch, not a select: it is almost never taken and so stays off the recursion's
    // dependency chain (the barrier keeps the compiler from turning it into a select).
    if (std::fabs(y) <= kHistoryFloor) [[unlikely]] {
        f = 0.0;
        keepBranch();
    }
    return y;
}

// The A and the C weighting of the same n input samples in one loop, into
// outA and outC (either may be the input). Each output is bit for bit what
// runA and the C loop give on their own; the two recursions are independent
// chains, and run together their latencies overlap. Six samples at a time the
// state variables only trade roles (see stepA, stepCRenamed), so that no value
// is copied from register to register on the dependency chains.
SONVERA_HOT_BODY void runAC(const ACoefficients& ka, AState& sa, double aGain,
                            const CCoefficients& kc, CState& sc, double cGain, const double* in,
                            double* outA, double* outC, int32_t n) {
    constexpr int kBlock = 256;
    constexpr int kHist = 11;
    double xs[kHist + kBlock];
    double ff[kBlock];
    for (int k = 0; k < kHist; ++k)
        xs[k] = sa.x[kHist - 1 - k];
    double a = sa.y[0], b = sa.y[1], c = sa.y[2], d = sa.y[3], e = sa.y[4], f = sa.y[5];
    double p = sc.s1a, q = sc.s1b, r = sc.s2a, s = sc.s2b;

    for (int32_t done = 0; done < n; done += kBlock) {
        const int m = static_cast<int>(std::min<int32_t>(kBlock, n - done));
        for (int j = 0; j < m; ++j)
            xs[kHist + j] = in[done + j];
        for (int j = 0; j < m; ++j) {
            const double* x = xs + kHist + j;
            const double even = ka.b[0] * x[0] + ka.b[2] * x[-2] + ka.b[4] * x[-4] +
                                ka.b[6] * x[-6] + ka.b[8] * x[-8] + ka.b[10] * x[-10];
            const double odd = ka.b[1] * x[-1] + ka.b[3] * x[-3] + ka.b[5] * x[-5] +
                               ka.b[7] * x[-7] + ka.b[9] * x[-9];
            ff[j] = even + odd;
        }
        const double* const x = xs + kHist;
        double* const oa = outA + done;
        double* const oc = outC + done;
        int j = 0;
        for (; j + 6 <= m; j += 6) {
            oc[j] = stepCRenamed(kc, p, q, r, s, x[j], cGain);
            oa[j] = stepA(ka, ff[j], a, b, c, d, e, f) * aGain;
            oc[j + 1] = stepCRenamed(kc, q, p, s, r, x[j + 1], cGain);
            oa[j + 1] = stepA(ka, ff[j + 1], f, a, b, c, d, e) * aGain;
            oc[j + 2] = stepCRenamed(kc, p, q, r, s, x[j + 2], cGain);
            oa[j + 2] = stepA(ka, ff[j + 2], e, f, a, b, c, d) * aGain;
            oc[j + 3] = stepCRenamed(kc, q, p, s, r, x[j + 3], cGain);
            oa[j + 3] = stepA(ka, ff[j + 3], d, e, f, a, b, c) * aGain;
            oc[j + 4] = stepCRenamed(kc, p, q, r, s, x[j + 4], cGain);
            oa[j + 4] = stepA(ka, ff[j + 4], c, d, e, f, a, b) * aGain;
            oc[j + 5] = stepCRenamed(kc, q, p, s, r, x[j + 5], cGain);
            oa[j + 5] = stepA(ka, ff[j + 5], b, c, d, e, f, a) * aGain;
        }
        for (; j < m; ++j) {
            oc[j] = stepC(kc, p, q, r, s, x[j], cGain);
            oa[j] = stepA(ka, ff[j], a, b, c, d, e, f) * aGain;
            const double newest = f;
            f = e, e = d, d = c, c = b, b = a, a = newest;
        }
        for (int k = 0; k < kHist; ++k)
            xs[k] = xs[m + k];
    }
    for (int k = 0; k < kHist; ++k)
        sa.x[k] = xs[kHist - 1 - k];
    sa.y[0] = a, sa.y[1] = b, sa.y[2] = c, sa.y[3] = d, sa.y[4] = e, sa.y[5] = f;
    sc.s1a = p, sc.s1b = q, sc.s2a = r, sc.s2b = s;
}

}  // namespace weighting

class TdBFilter {
  public:
    // The coefficients for sampleRate: 44100 Hz has its own, every other rate
    // uses those designed for 48000 Hz.
    explicit TdBFilter(int32_t sampleRate = 48000);

    // Clears the state of both weightings.
    void clearFilter();

    // Switches to the coefficients for another rate; a change of coefficients
    // clears the state (it belongs to the other filter).
    void setSampleRate(int32_t sampleRate);
    int32_t sampleRate() const { return rate_; }

    // A- or C-weights Points samples in place; a count of 0 or less does nothing.
    void DoAFilterDouble(double* pIn, int32_t Points);
    void DoCFilterDouble(double* pIn, int32_t Points);
    // Both weightings of the same Points input samples at once, into outA and
    // outC: the same output as the two calls above, in less time.
    void DoACFilterDouble(const double* pIn, double* outA, double* outC, int32_t Points);

    // Linear gain of the analogue A and C weightings at FQ Hz (0 where undefined).
    double getAValue(double FQ) const;
    double getCValue(double FQ) const;

    const double aCon;         // output gain of the A filter: 10^0.0625
    const double aConRichtig;  // normalisation of the analogue A response: 10^0.1
    const double cCon;         // C output gain and analogue C normalisation: 10^0.0095

    const weighting::AState& aState() const { return a_; }
    const weighting::CState& cState() const { return c_; }

  private:
    int32_t rate_ = 48000;
    const weighting::ACoefficients* aK_ = &weighting::kA48k;
    const weighting::CCoefficients* cK_ = &weighting::kC48k;
    double aGain_;  // aCon at 48 kHz; the 44.1 kHz coefficients hold their gain
    weighting::AState a_;
    weighting::CState c_;
};

}  // namespace sonvera
