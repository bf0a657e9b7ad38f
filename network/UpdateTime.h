#pragma once
// The one-second tick: a thread that wakes at every full second of the
// program clock and calls `tick` (the desktop posts it to the main window).
// Due times are absolute, so the seconds never drift; a wait that overruns
// (the machine slept, the clock jumped) re-aligns to the next full second
// instead of catching up, and SyncNew re-aligns on request (a new network
// time offset).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <thread>

#include "engine/Clock.h"
#include "engine/ThreadSafety.h"

namespace sonvera {

// What the tick waits on; tests replace it with a clock of their own.
class TickTimer {
  public:
    virtual ~TickTimer() = default;
    // The program clock in ms since 1970 (UTC advanced by the offset).
    virtual int64_t nowMs() const = 0;
    // Waits until nowMs() reaches `dueMs`, at most `maxWaitMs` of real time;
    // true when the due time came, false on the limit or after wake().
    virtual bool waitUntil(int64_t dueMs, int maxWaitMs) = 0;
    // Ends a running wait at once.
    virtual void wake() = 0;
};

// The system clock through a Clock (with its network offset), waiting on
// absolute due times of the realtime clock.
class SystemTickTimer final : public TickTimer {
  public:
    explicit SystemTickTimer(const Clock& clock) : clock_(clock) {}
    int64_t nowMs() const override { return clock_.CorrectedUtcMs(); }
    bool waitUntil(int64_t dueMs, int maxWaitMs) override EXCLUDES(mutex_);
    void wake() override EXCLUDES(mutex_);

  private:
    const Clock& clock_;
    // Guarded by mutex_ (the waiting tick thread and whoever wakes it):
    Mutex mutex_;
    std::condition_variable_any cv_;
    bool woken_ GUARDED_BY(mutex_) = false;
};

class TUpdateTime {
  public:
    static constexpr int kMaxWaitMs = 1010;

    TUpdateTime(TickTimer& timer, std::function<void()> tick);
    ~TUpdateTime();  // stops and joins

    void start();
    void stop();
    // Re-align to the next full second (from any thread), after the wait
    // that runs now.
    void SyncNew() { resync_.store(true); }
    uint64_t ticks() const { return ticks_.load(); }

  private:
    void run();
    int64_t nextFullSecond() const;

    TickTimer& timer_;
    std::function<void()> tick_;
    std::thread thread_;
    // Atomic (any thread):
    std::atomic<bool> stop_{false};
    std::atomic<bool> resync_{false};
    std::atomic<uint64_t> ticks_{0};
    // Own thread only:
    int64_t zeitLatch_ = 0;  // the next due time, ms of the program clock
};

}  // namespace sonvera
