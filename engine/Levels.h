#pragma once
// Level conventions shared by every part of the program that computes, shows
// or stores a level.
//
// Samples are full-scale doubles (1.0 = digital full scale). Equivalent levels
// use the level factor Q = 3 / log10(2) in place of 10, so that doubling the
// energy adds exactly 3 dB. A level of 0 dB means "no data": non-positive
// energies and sums are reported as 0, never as minus infinity.

#include <cmath>
#include <cstdint>

namespace sonvera {

// Q = 3 / log10(2)
inline constexpr double LevelFactor = 9.965784284662087;

// Supported sample rates; any other rate makes the engine idle.
inline constexpr int kRate48k = 48000;
inline constexpr int kRate44k1 = 44100;
inline constexpr bool isSupportedSampleRate(int rate) {
    return rate == kRate48k || rate == kRate44k1;
}

// Energy of one sample x with calibration offset kA (dB):
// e(x) = 10^((10*log10(x^2) + kA) / Q). A sample of exactly 0 contributes 0.
inline double EnergyValue(double x, double kA) {
    const double sq = x * x;
    if (!(sq > 0.0)) return 0.0;
    return std::pow(10.0, (10.0 * std::log10(sq) + kA) / LevelFactor);
}

// Equivalent level of an energy mean E: Q*log10(E), or 0 where E <= 0.
inline double EquivalentLevel(double energy) {
    return energy > 0.0 ? LevelFactor * std::log10(energy) : 0.0;
}

// Peak level of a window of n squared samples with sum s, plus offset kC (dB):
// 20*log10(sqrt(s/n)) + kC, or 0 where s <= 0 or n <= 0.
inline double PeakLevel(double sumOfSquares, double n, double kC) {
    if (!(sumOfSquares > 0.0) || !(n > 0.0)) return 0.0;
    return 20.0 * std::log10(std::sqrt(sumOfSquares / n)) + kC;
}

// Linear RMS in full-scale units: sqrt(sum / n), or 0 where sum <= 0 or n <= 0.
inline double LinearRms(double sumOfSquares, double n) {
    if (!(sumOfSquares > 0.0) || !(n > 0.0)) return 0.0;
    return std::sqrt(sumOfSquares / n);
}

// Energy threshold of a level (the inverse of EquivalentLevel); 0 for levels <= 0.
inline double EnergyOfLevel(double level) {
    return level > 0.0 ? std::pow(10.0, level / LevelFactor) : 0.0;
}

// The integration unit of the engine: 125 ms of samples. At 48 kHz always 6000
// samples; at 44.1 kHz alternately 5512 and 5513 (starting with 5512), so that
// eight SubBlocks hold 44100 samples.
inline constexpr int kSubBlocksPerSecond = 8;

inline constexpr int firstSubBlockLength(int rate) {
    return rate >= kRate48k ? 6000 : 5512;
}

inline constexpr int nextSubBlockLength(int rate, int current) {
    if (rate >= kRate48k) return 6000;
    return current == 5512 ? 5513 : 5512;
}

// A period in seconds as a count of SubBlocks, the unit the engine takes periods in.
inline constexpr int32_t subBlocksOfSeconds(int32_t seconds) {
    return seconds * kSubBlocksPerSecond;
}

}  // namespace sonvera
