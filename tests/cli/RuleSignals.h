#pragma once
// The recordings the preset tests measure, as functions of the sample index
// (48 kHz, full scale 1.0), so that a stored result stays reproducible.

#include <cmath>

#include "tests/support/Signals.h"

namespace sonvera::test {

inline constexpr int kRuleRate = 48000;

// A music-like mix at `amplitude`: a 1 kHz tone and a 63 Hz tone of half its amplitude.
inline Signal musicLike(double amplitude) {
    return mix(tone(1000, amplitude, kRuleRate), tone(63, amplitude / 2, kRuleRate));
}

// Bass-heavy: a 63 Hz tone with a 1 kHz tone 20 dB below it. Its C-weighted
// level lies about 18 dB above its A-weighted one.
inline Signal bassHeavy(double amplitude) {
    return mix(tone(63, amplitude, kRuleRate), tone(1000, amplitude / 10, kRuleRate));
}

// The fixed DIN 15905-5 run: 3.5 minutes stepping from quiet over the
// warning level to above the limit and back (with --calibration 100:
// about 80, 94, 98 and 101 dB(A)).
inline Signal dinSteps() {
    const auto s = [](double seconds) { return static_cast<int64_t>(seconds * kRuleRate); };
    return sequence({{s(30), musicLike(0.1)},
                     {s(60), musicLike(0.5)},
                     {s(60), musicLike(0.8)},
                     {s(40), musicLike(1.0)},
                     {s(20), musicLike(0.1)}});
}

}  // namespace sonvera::test
