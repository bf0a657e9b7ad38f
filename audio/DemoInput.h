#pragma once
// The demo input: a driver that needs no sound hardware. Its own thread
// writes pink noise with a slowly varying level into the SampleRing in real
// time at 48 kHz, through the same writer contract as a real driver. With the
// instrument's default calibration (a full-scale signal reads 120 dB) the
// short-period level wanders between about 83 and 100 dB(A), so it now and
// then passes the usual warning (95 dB) and limit (99 dB) levels.
//
// Whatever it produces is no measurement: wherever a device name appears the
// demo is named by text kDemoDeviceTextId ("Demo signal — not a measurement").

#include <atomic>
#include <cstdint>
#include <thread>

#include "engine/SampleRing.h"

namespace sonvera {

inline constexpr int kDemoDeviceTextId = 59;
inline constexpr const char* kDemoDeviceId = "demo";

class DemoInput {
  public:
    static constexpr int32_t kSampleRate = 48000;
    // Full-scale level of the default calibration, dB.
    static constexpr double kDefaultCalibration = 120.0;

    // twoMics: also feed the reference ring (the same noise 3 dB lower).
    explicit DemoInput(SampleRing& ring, bool twoMics = false, uint32_t seed = 0x5eed1u);
    ~DemoInput();  // stops and joins
    DemoInput(const DemoInput&) = delete;
    DemoInput& operator=(const DemoInput&) = delete;

    void start();
    void stop();
    bool running() const { return thread_.joinable(); }
    int64_t framesWritten() const { return frames_.load(); }

    // The unweighted level in dB (at the default calibration) that the signal
    // has `seconds` after the start.
    static double levelAt(double seconds);

    // Appends the next n frames as the thread would (for tests that run
    // without the clock). Never while the thread runs.
    void write(int n);

  private:
    void run();
    double nextPink();

    // Fixed at construction:
    SampleRing& ring_;  // written only by the generating thread (or write())
    const bool twoMics_;
    // The generating thread only (or write() while it does not run):
    uint32_t rng_;
    double s_[6] = {};
    double pinkScale_ = 1.0;  // makes the pink noise's RMS 1.0
    int64_t position_ = 0;    // frames generated since the start
    // Atomic (the owner asks, the thread counts):
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> frames_{0};
    // The owner only:
    std::thread thread_;
};

}  // namespace sonvera
