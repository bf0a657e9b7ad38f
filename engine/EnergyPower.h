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

namespace sonvera {

class EnergyPower {
  public:
    static constexpr double kExcess = 10.0 / LevelFactor - 1.0;

    static double exact(double square) { return std::pow(square, 10.0 / LevelFactor); }

    static double of(double square) {
        const uint64_t bits = std::bit_cast<uint64_t>(square);
        const unsigned e = static_cast<unsigned>(bits >> 52) & 0x7ffu;  // sign bit is 0 for squares
        if (e == 0 || e == 0x7ff || (bits >> 63)) return exact(square);
        const double m =
            std::bit_cast<double>((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
        // ln m = 2 atanh(s), s = (m - 1) / (m + 1) in [0, 1/3]
        const double s = (m - 1.0) / (m + 1.0);
        const double s2 = s * s;
        const double lnM =
            2.0 * s * (1.0 + s2 * (1.0 / 3 + s2 * (1.0 / 5 + s2 * (1.0 / 7 + s2 * (1.0 / 9)))));
        const double y = kExcess * lnM;
        const double mPow = 1.0 + y * (1.0 + y * (0.5 + y * (1.0 / 6)));
        return square * table()[e] * mPow;
    }

  private:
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
