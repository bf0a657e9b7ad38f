#include "audio/DemoInput.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "audio/ThreadName.h"

namespace sonvera {

namespace {

constexpr int kStepMs = 10;          // one write every 10 ms
constexpr int kMaxBurst = 48000;     // at most 1 s at once after a stall
constexpr double kRefGain = 0.7071;  // the reference copy, 3 dB lower
constexpr int kCalibrationFrames = 1 << 18;

}  // namespace

DemoInput::DemoInput(SampleRing& ring, bool twoMics, uint32_t seed)
    : ring_(ring), twoMics_(twoMics), rng_(seed ? seed : 1u) {
    // Settle the filters, then measure the noise's RMS once so that levelAt()
    // is the level the engine will read.
    for (int i = 0; i < 200; ++i)
        nextPink();
    double sum = 0;
    for (int i = 0; i < kCalibrationFrames; ++i) {
        const double p = nextPink();
        sum += p * p;
    }
    pinkScale_ = 1.0 / std::sqrt(sum / kCalibrationFrames);
}

DemoInput::~DemoInput() {
    stop();
}

double DemoInput::levelAt(double seconds) {
    using std::numbers::pi;
    // Two slow swings of different period, so the pattern rarely repeats.
    return 95.0 + 6.0 * std::sin(2 * pi * seconds / 180.0) +
           4.0 * std::sin(2 * pi * seconds / 47.0);
}

double DemoInput::nextPink() {
    // xorshift32 white noise in [-1, 1), shaped by six one-pole filters into
    // a spectrum falling 3 dB per octave.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    const double w = rng_ * (2.0 / 4294967296.0) - 1.0;
    s_[0] = 0.997 * s_[0] + 0.029591 * w;
    s_[1] = 0.987 * s_[1] + 0.032534 * w;
    s_[2] = 0.95 * s_[2] + 0.048056 * w;
    s_[3] = 0.85 * s_[3] + 0.090579 * w;
    s_[4] = 0.62 * s_[4] + 0.10899 * w;
    s_[5] = 0.25 * s_[5] + 0.255784 * w;
    return s_[0] + s_[1] + s_[2] + s_[3] + s_[4] + s_[5];
}

void DemoInput::write(int n) {
    // The level changes slowly; one gain per write is smooth enough.
    const double seconds = static_cast<double>(position_) / kSampleRate;
    const double gain =
        pinkScale_ * std::pow(10.0, (levelAt(seconds) - kDefaultCalibration) / 20.0);
    SampleRingWriter w(ring_);
    for (int i = 0; i < n; ++i) {
        const double x = std::clamp(gain * nextPink(), -1.0, 1.0);
        if (twoMics_)
            w.put(x, x * kRefGain);
        else
            w.put(x);
    }
    w.commit();
    position_ += n;
    frames_.fetch_add(n);
}

void DemoInput::start() {
    if (thread_.joinable()) return;
    stop_.store(false);
    thread_ = std::thread([this] { run(); });
}

void DemoInput::stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
}

void DemoInput::run() {
    NameThisThread("sv-demo");
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    int64_t base = position_;
    auto due = t0;
    while (!stop_.load()) {
        due += std::chrono::milliseconds(kStepMs);
        std::this_thread::sleep_until(due);
        const auto now = clock::now();
        // Frames owed up to now, on the absolute clock so nothing drifts.
        const auto elapsedUs =
            std::chrono::duration_cast<std::chrono::microseconds>(now - t0).count();
        int64_t owed = elapsedUs * kSampleRate / 1000000 - (position_ - base);
        if (owed > kMaxBurst) {
            // After a long stall (a suspended machine) skip what was missed
            // rather than flood the ring, and take up the pace from now.
            base += owed - kMaxBurst;
            owed = kMaxBurst;
            due = now;
        }
        if (owed > 0) write(static_cast<int>(owed));
    }
}

}  // namespace sonvera
