#include "audio/PinkNoise.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sonvera {

std::vector<double> MakePinkNoise(size_t frames, uint32_t seed) {
    // xorshift32 white noise in [-1, 1), shaped by six one-pole low-passes
    // spread over the audio band, whose sum approximates 1/f in power
    // (within 0.4 dB from 16 Hz to 20 kHz at 48 kHz; 1.7 dB low at 10 Hz).
    uint32_t rng = seed ? seed : 1u;
    std::array<double, 6> s{};
    auto next = [&] {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        const double w = rng * (2.0 / 4294967296.0) - 1.0;
        s[0] = 0.997 * s[0] + 0.029591 * w;
        s[1] = 0.987 * s[1] + 0.032534 * w;
        s[2] = 0.95 * s[2] + 0.048056 * w;
        s[3] = 0.85 * s[3] + 0.090579 * w;
        s[4] = 0.62 * s[4] + 0.10899 * w;
        s[5] = 0.25 * s[5] + 0.255784 * w;
        return s[0] + s[1] + s[2] + s[3] + s[4] + s[5];
    };
    // Let the slowest filter settle (time constant about 330 samples).
    for (int i = 0; i < 4000; ++i)
        next();
    std::vector<double> out(frames);
    double peak = 0;
    for (double& x : out) {
        x = next();
        peak = std::max(peak, std::abs(x));
    }
    if (peak > 0)
        for (double& x : out)
            x /= peak;
    return out;
}

}  // namespace sonvera
