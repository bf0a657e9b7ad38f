#pragma once
// The per-sample energy power (x^2)^(10/Q) of the level engine, evaluated
// without a general power function.
//
// With x^2 = m * 2^e (m in [1, 2)) and k = 10/Q - 1 = 0.00343...:
//   (x^2)^(10/Q) = x^2 * 2^(k*e) * m^k
// 2^(k*e) comes from a table over the exponent; m^k = exp(k * ln m) where
// k * ln m lies in [0, 0.0024], so short series give ln m to 1e-6 and the
// exponential to 1e-12: the result is within 1e-8 (relative) of the exact
// power, far below the 2e-7 that moves a level by 1e-6 dB. Zero, subnormal,
// infinite and NaN inputs take the exact path.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/Levels.h"
#include "engine/VectorPath.h"

namespace sonvera {

class EnergyPower {
  public:
    static constexpr double kExcess = 10.0 / LevelFactor - 1.0;

    static double exact(double square) { return std::pow(square, 10.0 / LevelFactor); }

    static double of(double square) {
        const uint64_t bits = std::bit_cast<uint64_t>(square);
        if (needsExact(bits)) return exact(square);
        return fast(square, bits, table()[exponent(bits)]);
    }

    // The powers of n squares, each bit for bit of(), except that a zero square gives +0 (the
    // term of() is never asked for: a zero sample adds nothing). The table is read in a loop of
    // its own, so that the series runs in a loop without loads by index or branches, which
    // the compiler vectorises; the rare inputs of the exact path are redone after.
    SONVERA_HOT_BODY static void ofEach(const double* __restrict squares, double* __restrict powers,
                                        int32_t n) {
        const double* __restrict t = table().data();
        uint64_t special = 0;
        for (int32_t i = 0; i < n; ++i) {
            const uint64_t bits = std::bit_cast<uint64_t>(squares[i]);
            special |= needsExact(bits) & uint64_t{bits != 0};
            powers[i] = t[exponent(bits)];
        }
        // Zero takes the fast path too: m = 1 and so a power of exactly 0.
        for (int32_t i = 0; i < n; ++i)
            powers[i] = fast(squares[i], std::bit_cast<uint64_t>(squares[i]), powers[i]);
        if (special == 0) [[likely]]
            return;
        for (int32_t i = 0; i < n; ++i) {
            const uint64_t bits = std::bit_cast<uint64_t>(squares[i]);
            if (needsExact(bits) && bits != 0) powers[i] = exact(squares[i]);
        }
    }

  private:
    SONVERA_HOT_BODY static uint64_t exponent(uint64_t bits) { return (bits >> 52) & 0x7ff; }
    // 1 for zero and subnormal (biased exponent 0), infinite and NaN (0x7ff) and negative
    // inputs, else 0; an integer, not a bool, so that loops over it vectorise.
    SONVERA_HOT_BODY static uint64_t needsExact(uint64_t bits) {
        const uint64_t e = exponent(bits);
        return uint64_t{e == 0} | uint64_t{e == 0x7ff} | (bits >> 63);
    }
    // The series for a normal, positive square; twoPowK is table()[exponent(bits)].
    SONVERA_HOT_BODY static double fast(double square, uint64_t bits, double twoPowK) {
        const double m =
            std::bit_cast<double>((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
        // ln m = 2 atanh(s), s = (m - 1) / (m + 1) in [0, 1/3]
        const double s = (m - 1.0) / (m + 1.0);
        const double s2 = s * s;
        const double lnM =
            2.0 * s * (1.0 + s2 * (1.0 / 3 + s2 * (1.0 / 5 + s2 * (1.0 / 7 + s2 * (1.0 / 9)))));
        const double y = kExcess * lnM;
        const double mPow = 1.0 + y * (1.0 + y * (0.5 + y * (1.0 / 6)));
        return square * twoPowK * mPow;
    }

    // 2^(k * (e - 1023)) for every biased exponent e.
    static const std::array<double, 2048>& table() {
        static const std::array<double, 2048> t = [] {
            std::array<double, 2048> a{};
            for (int e = 0; e < 2048; ++e)
                a[e] = std::exp2(kExcess * (e - 1023));
            return a;
        }();
        return t;
    }
};

}  // namespace sonvera
