#pragma once
// Shared pieces of the audio tests: a recording notification sink, a bounded
// wait for a condition, levels of captured samples, and the test-server
// fixture.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "NotifySink.h"
#include "PulseServer.h"
#include "SampleRing.h"

namespace sonvera::test {

class RecordingSink final : public NotifySink {
  public:
    void post(int code, int64_t arg) noexcept override {
        std::lock_guard lock(m_);
        events_.emplace_back(code, arg);
    }
    bool has(int code, int64_t arg) const {
        std::lock_guard lock(m_);
        for (const auto& e : events_)
            if (e.first == code && e.second == arg) return true;
        return false;
    }
    void clear() {
        std::lock_guard lock(m_);
        events_.clear();
    }

  private:
    mutable std::mutex m_;
    std::vector<std::pair<int, int64_t>> events_;
};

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

// RMS of both rings over what the writer appends during `ms` milliseconds.
struct RingLevels {
    double meas = 0, ref = 0;
    int32_t frames = 0;
};
inline RingLevels measureRing(const SampleRing& ring, int ms) {
    SampleRingReader reader(ring);
    reader.syncToWriter();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    const int32_t n = reader.available();
    RingLevels l;
    l.frames = n;
    if (n <= 0) return l;
    std::vector<double> m(n), r(n);
    reader.read(n, m.data(), false, r.data());
    double sm = 0, sr = 0;
    for (int32_t i = 0; i < n; ++i) {
        sm += m[i] * m[i];
        sr += r[i] * r[i];
    }
    l.meas = std::sqrt(sm / n);
    l.ref = std::sqrt(sr / n);
    return l;
}

// Every test of this fixture has its own running test server.
class PulseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(server_.start(why)) << why;
    }
    PulseServer server_;
};

}  // namespace sonvera::test
