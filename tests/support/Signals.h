#pragma once
// Test signals as functions of the sample index, full scale 1.0. Each
// generator evaluates its formula the same way wherever it is used, so a
// level computed from it in one test is the level of the samples in another.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace sonvera::test {

using Signal = std::function<double(int64_t)>;

// A sine of `freq` Hz and peak `amplitude`, starting at phase 0.
inline Signal tone(double freq, double amplitude, int rate = 48000) {
    return [=](int64_t i) { return amplitude * std::sin(2 * std::numbers::pi * freq * i / rate); };
}

inline Signal silence() {
    return [](int64_t) { return 0.0; };
}

// +amplitude and -amplitude in turn, starting low: a square of constant
// magnitude, so its unweighted level is exactly its amplitude's.
inline Signal alternating(double amplitude) {
    return [=](int64_t i) { return i % 2 ? amplitude : -amplitude; };
}

// The sum of two signals.
inline Signal mix(Signal a, Signal b) {
    return [=](int64_t i) { return a(i) + b(i); };
}

// Signals played one after another, each for its count of samples; silence after the last.
inline Signal sequence(std::vector<std::pair<int64_t, Signal>> parts) {
    return [=](int64_t i) {
        for (const auto& [count, part] : parts) {
            if (i < count) return part(i);
            i -= count;
        }
        return 0.0;
    };
}

// The first n samples of a signal.
inline std::vector<double> samples(const Signal& signal, size_t n) {
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = signal(static_cast<int64_t>(i));
    return v;
}

// n samples of white Gaussian noise (standard deviation 0.2, about -14 dBFS);
// the same seed gives the same samples.
inline std::vector<double> gaussianNoise(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> dist(0.0, 0.2);
    std::vector<double> v(n);
    for (auto& x : v)
        x = dist(gen);
    return v;
}

}  // namespace sonvera::test
