#pragma once
// The notification sink of the tests: records every post with its argument,
// from any thread, and lets a test wait for a count of a code instead of a
// time. Plain C++: the engine tests use it without Qt.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/NotifySink.h"

namespace sonvera::test {

class RecordingSink final : public NotifySink {
  public:
    using Event = std::pair<NotifyCode, int64_t>;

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
            return static_cast<size_t>(
                       std::count_if(events_.begin(), events_.end(),
                                     [&](const Event& e) { return e.first == code; })) >= n;
        });
    }

    // Everything posted so far, in order.
    std::vector<Event> events() const {
        std::lock_guard lock(m_);
        return events_;
    }
    // Everything posted so far; the record starts empty again.
    std::vector<Event> take() {
        std::lock_guard lock(m_);
        return std::exchange(events_, {});
    }
    void clear() {
        std::lock_guard lock(m_);
        events_.clear();
    }

    // The codes posted so far, in order.
    std::vector<NotifyCode> codes() const {
        std::lock_guard lock(m_);
        std::vector<NotifyCode> out;
        for (const auto& e : events_)
            out.push_back(e.first);
        return out;
    }
    // The arguments `code` was posted with, in order.
    std::vector<int64_t> argsOf(NotifyCode code) const {
        std::lock_guard lock(m_);
        std::vector<int64_t> out;
        for (const auto& [c, a] : events_)
            if (c == code) out.push_back(a);
        return out;
    }
    bool has(NotifyCode code) const {
        std::lock_guard lock(m_);
        return std::any_of(events_.begin(), events_.end(),
                           [&](const Event& e) { return e.first == code; });
    }
    bool has(NotifyCode code, int64_t arg) const {
        std::lock_guard lock(m_);
        return std::find(events_.begin(), events_.end(), Event{code, arg}) != events_.end();
    }

  private:
    mutable std::mutex m_;
    std::condition_variable posted_;
    std::vector<Event> events_;
};

}  // namespace sonvera::test
