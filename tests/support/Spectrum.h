#pragma once
// Spectra of captured signals at 48 kHz: how far a signal is from pink (its
// density falling 3 dB per octave, equal energy in every octave).

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <utility>
#include <vector>

namespace sonvera::test {

// In-place radix-2 FFT (size a power of two).
inline void FFT(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const auto w = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1;
            for (size_t k = 0; k < len / 2; ++k, wk *= w) {
                const auto u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Power spectral density of x (length a power of two) in octave bands
// centred on 125 Hz ... 8 kHz, dB per Hz (arbitrary reference).
inline std::vector<double> OctaveDensities(const std::vector<double>& x) {
    const size_t n = x.size();
    std::vector<std::complex<double>> a(x.begin(), x.end());
    FFT(a);
    std::vector<double> out;
    const double binHz = 48000.0 / static_cast<double>(n);
    for (double fc = 125; fc <= 8000; fc *= 2) {
        const auto lo = static_cast<size_t>(fc / std::sqrt(2.0) / binHz);
        const auto hi = static_cast<size_t>(fc * std::sqrt(2.0) / binHz);
        double p = 0;
        for (size_t k = lo; k < hi; ++k)
            p += std::norm(a[k]);
        out.push_back(10 * std::log10(p / static_cast<double>(hi - lo)));
    }
    return out;
}

// The largest deviation (dB) of one octave's density step from pink's
// -3.01 dB over 125 Hz ... 8 kHz.
inline double PinkDeviation(const std::vector<double>& x) {
    const std::vector<double> d = OctaveDensities(x);
    double worst = 0;
    for (size_t i = 1; i < d.size(); ++i)
        worst = std::max(worst, std::fabs(d[i] - d[i - 1] + 10 * std::log10(2.0)));
    return worst;
}

}  // namespace sonvera::test
