#pragma once
// ErrorRecord: what a catch-all in the engine swallowed. The engine has no log of its own (it is
// plain C++ without I/O), so each catch counts the error here and keeps the text of the last one
// for its owner to read and log. Noting an error takes a lock but never allocates.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

#include "engine/ThreadSafety.h"

namespace sonvera {

class ErrorRecord {
  public:
    // Call inside a catch block: counts the exception being handled and keeps its what() text
    // (cut to kTextLength - 1 bytes), or "unknown exception" for one that is no std::exception.
    void noteCurrentException() noexcept EXCLUDES(lock_) {
        const char* text = "unknown exception";
        try {
            throw;
        } catch (const std::exception& e) {
            text = e.what();
        } catch (...) {
        }
        {
            MutexLock hold(lock_);
            std::strncpy(text_, text, kTextLength - 1);
            text_[kTextLength - 1] = '\0';
        }
        count_.fetch_add(1, std::memory_order_release);
    }

    // Errors noted so far.
    uint64_t count() const { return count_.load(std::memory_order_acquire); }
    // The text of the last error noted (empty when none).
    std::string lastText() const EXCLUDES(lock_) {
        MutexLock hold(lock_);
        return text_;
    }

    static constexpr size_t kTextLength = 160;

  private:
    // Atomic:
    std::atomic<uint64_t> count_{0};
    // Guarded by lock_:
    mutable Mutex lock_;
    char text_[kTextLength] GUARDED_BY(lock_) = {};
};

}  // namespace sonvera
