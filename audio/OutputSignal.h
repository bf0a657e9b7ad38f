#pragma once
// The test signal that an output path plays: a buffer of normalised samples
// played in an endless loop, scaled by an output gain and switched on and off
// without stopping the output stream (off plays digital silence).
//
// The gain is written by the user-interface thread and read by the output
// threads once per buffer, both under the output lock. A driver's real-time
// callback takes no lock: it reads the copy that SetLevel publishes
// atomically while it holds the lock. The read position is used only by the
// one active output path.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/ThreadSafety.h"

namespace sonvera {

class OutputSignal {
  public:
    explicit OutputSignal(std::vector<double> samples) : buffer_(std::move(samples)) {}

    void SetEnabled(bool on) { enabled_.store(on); }
    bool enabled() const { return enabled_.load(); }

    // Output level in dB (0 = the buffer's full scale).
    void SetLevel(double dB) EXCLUDES(outputLock_) {
        MutexLock lock(outputLock_);
        outLevelDB_ = static_cast<int32_t>(std::lround(dB));
        gain_ = std::pow(10.0, dB / 20.0);
        callbackGain_.store(gain_, std::memory_order_release);
    }
    int32_t OutLevelDB() const EXCLUDES(outputLock_) {
        MutexLock lock(outputLock_);
        return outLevelDB_;
    }
    // The gain to play with now: 0 while the signal is off.
    double gain() const EXCLUDES(outputLock_) {
        if (!enabled()) return 0.0;
        MutexLock lock(outputLock_);
        return gain_;
    }

    // The same for a real-time callback: no lock taken.
    double gainForCallback() const {
        return enabled() ? callbackGain_.load(std::memory_order_acquire) : 0.0;
    }

    // The next sample at the output read position (0 for an empty buffer).
    double next() {
        if (buffer_.empty()) return 0.0;
        const double s = buffer_[static_cast<size_t>(readPos_)];
        if (++readPos_ > static_cast<int32_t>(buffer_.size()) - 1) readPos_ = 0;
        return s;
    }
    int32_t readPos() const { return readPos_; }
    size_t size() const { return buffer_.size(); }

  private:
    // Fixed at construction:
    const std::vector<double> buffer_;
    // The active output path only:
    int32_t readPos_ = 0;
    // Atomic (any thread):
    std::atomic<bool> enabled_{false};
    // Guarded by outputLock_ (set by the user-interface thread, read per buffer):
    mutable Mutex outputLock_;
    double gain_ GUARDED_BY(outputLock_) = 1.0;
    int32_t outLevelDB_ GUARDED_BY(outputLock_) = 0;
    // Written under outputLock_ together with gain_; read without it.
    std::atomic<double> callbackGain_{1.0};
};

}  // namespace sonvera
