#pragma once
// What the tests of live inputs share: a bounded wait for a condition and
// the levels of the samples a driver appends to the SampleRing.

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "engine/SampleRing.h"

namespace sonvera::test {

// Polls pred every 10 ms for at most timeoutMs.
inline bool eventually(const std::function<bool()>& pred, int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline double dB(double rms) {
    return 20.0 * std::log10(rms);
}

// The RMS of samples (full scale 1.0).
inline double Rms(const std::vector<double>& x) {
    double sum = 0;
    for (double v : x)
        sum += v * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// RMS of both rings over the next `frames` frames the writer appends. Waits
// for them at most timeoutMs (frames stays 0 if they do not come), so a slow
// machine only takes longer.
struct RingLevels {
    double meas = 0, ref = 0;
    int32_t frames = 0;
};
inline RingLevels measureRing(const SampleRing& ring, int32_t frames, int timeoutMs = 10000) {
    SampleRingReader reader(ring);
    reader.syncToWriter();
    RingLevels l;
    if (!eventually([&] { return reader.available() >= frames; }, timeoutMs)) return l;
    std::vector<double> m(frames), r(frames);
    reader.read(frames, m.data(), false, r.data());
    double sm = 0, sr = 0;
    for (int32_t i = 0; i < frames; ++i) {
        sm += m[i] * m[i];
        sr += r[i] * r[i];
    }
    l.frames = frames;
    l.meas = std::sqrt(sm / frames);
    l.ref = std::sqrt(sr / frames);
    return l;
}

}  // namespace sonvera::test
