// The one-second tick on a clock the test moves: ticks fall on full seconds,
// and a missed tick re-aligns to the next full second instead of catching up.

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "network/UpdateTime.h"

namespace sonvera {
namespace {

// Each wait takes the next scripted step: reach the due time (the clock then
// stands `jumpMs` past it), or overrun
// (the clock jumps by `jumpMs` and the wait times out). Without a step the
// wait blocks until wake().
class ScriptedTimer final : public TickTimer {
  public:
    struct Step {
        bool reach;
        int64_t jumpMs = 0;
    };
    explicit ScriptedTimer(int64_t now) : now_(now) {}
    int64_t nowMs() const override {
        std::lock_guard<std::mutex> l(m_);
        return now_;
    }
    bool waitUntil(int64_t dueMs, int) override {
        std::unique_lock<std::mutex> l(m_);
        dues_.push_back(dueMs);
        cv_.notify_all();
        cv_.wait(l, [&] { return woken_ || !steps_.empty(); });
        if (woken_) return false;
        const Step s = steps_.front();
        steps_.pop_front();
        now_ = s.reach ? dueMs + s.jumpMs : now_ + s.jumpMs;
        return s.reach;
    }
    void wake() override {
        std::lock_guard<std::mutex> l(m_);
        woken_ = true;
        cv_.notify_all();
    }
    void play(std::vector<Step> steps) {
        std::lock_guard<std::mutex> l(m_);
        steps_.insert(steps_.end(), steps.begin(), steps.end());
        cv_.notify_all();
    }
    // The due times asked for, once there are `n`.
    std::vector<int64_t> dues(size_t n) {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [&] { return dues_.size() >= n; });
        return dues_;
    }

  private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    int64_t now_;
    std::deque<Step> steps_;
    std::vector<int64_t> dues_;
    bool woken_ = false;
};

TEST(UpdateTimeTest, TicksOnFullSecondsAndReAlignsAfterAMissedTick) {
    ScriptedTimer timer(1'700'000'000'300);  // 300 ms past a second
    TUpdateTime tick(timer, nullptr);
    tick.start();
    // Two ticks, then a wait that overruns while the clock jumps 2.7 s, then one more tick.
    timer.play({{true}, {true}, {false, 2700}, {true}});
    const std::vector<int64_t> dues = timer.dues(5);
    tick.stop();
    const int64_t s = 1'700'000'001'000;
    EXPECT_EQ(dues[0], s);
    EXPECT_EQ(dues[1], s + 1000);
    EXPECT_EQ(dues[2], s + 2000);
    // The clock stood at s + 1000 + 2700 when the wait gave up: the next full
    // second, not the missed one.
    EXPECT_EQ(dues[3], s + 4000);
    EXPECT_EQ(dues[4], s + 5000);
    EXPECT_EQ(tick.ticks(), 3u);
}

TEST(UpdateTimeTest, SyncNewReAlignsToTheShiftedClock) {
    ScriptedTimer timer(5'000'250);
    TUpdateTime tick(timer, nullptr);
    tick.start();
    EXPECT_EQ(timer.dues(1)[0], 5'001'000);
    // A new offset moves the program clock 1.4 s on as the tick comes: the
    // next due time is the next full second of the moved clock (5'002'400
    // -> 5'003'000), not the one already past.
    tick.SyncNew();
    timer.play({{true, 1400}});
    EXPECT_EQ(timer.dues(2)[1], 5'003'000);
    tick.stop();
}

TEST(UpdateTimeTest, SystemTimerReachesAnAbsoluteDueTime) {
    SystemClock system;
    SystemTickTimer timer(system);
    const int64_t due = timer.nowMs() + 30;
    EXPECT_TRUE(timer.waitUntil(due, TUpdateTime::kMaxWaitMs));
    EXPECT_GE(timer.nowMs(), due);
    timer.wake();  // a wake ends the next wait at once
    EXPECT_FALSE(timer.waitUntil(timer.nowMs() + 100000, TUpdateTime::kMaxWaitMs));
}

}  // namespace
}  // namespace sonvera
