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

#include "PulseServer.h"
#include "engine/NotifySink.h"
#include "engine/SampleRing.h"

namespace sonvera::test {

class RecordingSink final : public NotifySink {
  public:
    void post(int code, int64_t arg) noexcept override {
        std::lock_guard lock(m_);
        events_.emplace_back(notifyCode(code), arg);
    }
    bool has(NotifyCode code, int64_t arg) const {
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
    std::vector<std::pair<NotifyCode, int64_t>> events_;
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
