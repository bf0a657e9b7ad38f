/*
 * Calls tick_ at each due time zeitLatch_ and then moves it on by 1000 ms; when a wait ends
 * without reaching the due time, the next full second is picked instead. The tick runs on the
 * thread that stop joins, so stop waits for a tick in progress and must not be called from inside
 * tick_.
 */
#include "network/UpdateTime.h"

#include <algorithm>
#include <chrono>

namespace sonvera {

bool SystemTickTimer::waitUntil(int64_t dueMs, int maxWaitMs) {
    using namespace std::chrono;
    MutexLock lock(mutex_);
    const auto limit = steady_clock::now() + milliseconds(maxWaitMs);
    // woken_ stays set until a wait consumes it, so a wake that comes before the wait still ends
    // it; the loop also absorbs spurious wake-ups.
    while (!woken_) {
        const int64_t left = dueMs - nowMs();
        if (left <= 0) return true;
        if (steady_clock::now() >= limit) return false;
        // An absolute due time on the realtime clock, so that a wait never
        // drifts; bounded by the real-time limit.
        const auto due = system_clock::now() + milliseconds(left);
        const auto bound = system_clock::now() +
                           duration_cast<system_clock::duration>(limit - steady_clock::now());
        // The wait releases mutex_ and holds it again before it returns.
        cv_.wait_until(mutex_, std::min(due, bound));
    }
    woken_ = false;
    return false;
}

void SystemTickTimer::wake() {
    {
        MutexLock lock(mutex_);
        woken_ = true;
    }
    cv_.notify_all();
}

TUpdateTime::TUpdateTime(TickTimer& timer, std::function<void()> tick)
    : timer_(timer), tick_(std::move(tick)) {}

TUpdateTime::~TUpdateTime() {
    stop();
}

void TUpdateTime::start() {
    if (thread_.joinable()) return;
    stop_.store(false);
    thread_ = std::thread([this] { run(); });
}

void TUpdateTime::stop() {
    // Set before the wake, so that the woken thread finds it and leaves its loop.
    stop_.store(true);
    timer_.wake();
    if (thread_.joinable()) thread_.join();
}

int64_t TUpdateTime::nextFullSecond() const {
    const int64_t now = timer_.nowMs();
    // 12345 gives 13000, and exactly 12000 also gives 13000. Adding 1000 before the second % keeps
    // the remainder in 0..999 for negative times too.
    return now - ((now % 1000) + 1000) % 1000 + 1000;
}

void TUpdateTime::run() {
    zeitLatch_ = nextFullSecond();
    while (!stop_.load()) {
        const bool due = timer_.waitUntil(zeitLatch_, kMaxWaitMs);
        if (stop_.load()) break;
        if (due) {
            ticks_.fetch_add(1);
            if (tick_) tick_();
            zeitLatch_ += 1000;
        } else {
            zeitLatch_ = nextFullSecond();  // missed: no catching up
        }
        if (resync_.exchange(false)) zeitLatch_ = nextFullSecond();
    }
}

}  // namespace sonvera
