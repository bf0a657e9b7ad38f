#pragma once
// A level calculation driven pass by pass with a manual clock, as the live
// thread would drive it, for tests that need control over samples and time.

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

#include "engine/Calcer.h"
#include "engine/Clock.h"
#include "engine/EngineConfig.h"
#include "engine/EngineResults.h"
#include "engine/NotifySink.h"
#include "engine/SampleRing.h"
#include "engine/WertCreate.h"

namespace sonvera::test {

class RecordingSink : public NotifySink {
  public:
    void post(int code, int64_t arg) noexcept override {
        {
            std::lock_guard lock(m_);
            events_.emplace_back(notifyCode(code), arg);
        }
        posted_.notify_all();
    }
    // Waits until `code` has been posted n times; false when `limit` passes first.
    bool waitForCount(NotifyCode code, size_t n, std::chrono::milliseconds limit) {
        std::unique_lock lock(m_);
        return posted_.wait_for(lock, limit, [&] {
            size_t seen = 0;
            for (const auto& e : events_)
                seen += e.first == code;
            return seen >= n;
        });
    }
    std::vector<std::pair<NotifyCode, int64_t>> take() {
        std::lock_guard lock(m_);
        return std::exchange(events_, {});
    }
    std::vector<int64_t> argsOf(NotifyCode code) {
        std::lock_guard lock(m_);
        std::vector<int64_t> out;
        for (const auto& [c, a] : events_)
            if (c == code) out.push_back(a);
        return out;
    }

  private:
    std::mutex m_;
    std::condition_variable posted_;
    std::vector<std::pair<NotifyCode, int64_t>> events_;
};

inline std::function<double(int64_t)> tone(double freq, double amplitude, int rate = 48000) {
    return [=](int64_t i) { return amplitude * std::sin(2 * std::numbers::pi * freq * i / rate); };
}
inline std::function<double(int64_t)> silence() {
    return [](int64_t) { return 0.0; };
}

struct EngineRig {
    explicit EngineRig(EngineSettings s, int64_t startUtcMs = 0) : clock(startUtcMs, 0), cfg(s) {
        gate.setEnabled(true);
        calc = std::make_unique<TCalcer>(shared, wert, ring, &cfg, sink, gate, clock);
        calc->ResetCalculation(0);
        calc->runPass();
    }

    // One 25 ms pass: the samples of those 25 ms (none when `write` is false),
    // then the clock moves on and the engine runs.
    void pass(const std::function<double(int64_t)>& gen, bool write = true) {
        const int rate = cfg.settings().sampleRate;
        const int64_t due = (passes + 1) * rate / 40;
        if (write) {
            SampleRingWriter w(ring);
            for (int64_t i = written; i < due; ++i)
                w.put(gen(i));
            w.commit();
        }
        written = due;
        ++passes;
        clock.advance(TCalcer::kPassMs);
        calc->runPass();
    }
    void run(double seconds, const std::function<double(int64_t)>& gen) {
        const int64_t n = std::llround(seconds * 40);
        for (int64_t k = 0; k < n; ++k)
            pass(gen);
    }

    SampleRing ring;
    EngineShared shared;
    TWertCreate wert{shared};
    NotifyGate gate;
    RecordingSink sink;
    ManualClock clock;
    SettingsEngineConfig cfg;
    std::unique_ptr<TCalcer> calc;
    int64_t passes = 0;
    int64_t written = 0;
};

}  // namespace sonvera::test
