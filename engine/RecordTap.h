#pragma once
// RecordTap: the last 20 s of the measurement channel's raw samples, kept for
// the recorder of exceedances (audio/RecordIt.h), which takes its pre-run from
// here and then follows the write position.
//
// One writer, the level calculation thread: write() copies each weighted
// chunk's raw samples in and then publishes the new write position. It never
// blocks, never allocates and takes no lock. Readers copy only samples behind
// the published position; the writer overwrites a sample only a whole tap
// length (20 s at 48 kHz) after publishing it.
//
// The owner (the session, on its own thread) allocates the buffer when audio
// input starts while no measurement runs and releases it when audio stops
// while no measurement runs. It releases only after every reader has been
// stopped; release() itself waits for a write in progress to finish (one
// chunk, microseconds), so the writer never touches freed memory.

#include <atomic>
#include <cstdint>

namespace sonvera {

class RecordTap {
  public:
    static constexpr int32_t kLength = 960000;  // samples: 20 s at 48 kHz

    RecordTap() = default;
    ~RecordTap() { release(); }
    RecordTap(const RecordTap&) = delete;
    RecordTap& operator=(const RecordTap&) = delete;

    // --- owner
    // (Re)allocates the buffer filled with zeros and sets the position to 0;
    // false when the memory cannot be had (then no tap exists).
    bool allocate();
    // Frees the buffer. Every reader must have been stopped before.
    void release();
    bool exists() const { return buffer_.load(std::memory_order_acquire) != nullptr; }

    // --- writer (the level calculation thread)
    // Appends n samples (0 < n < kLength; other counts are skipped) and
    // publishes them; nothing happens while no tap exists.
    void write(const double* samples, int32_t n) noexcept;

    // --- readers (while the tap exists)
    // The position the next sample will be written to (0 .. kLength-1): every
    // slot before it, cyclically, holds a published sample.
    int32_t writePos() const { return writePos_.load(std::memory_order_acquire); }
    // The buffer of kLength samples; null while no tap exists.
    const double* data() const { return buffer_.load(std::memory_order_acquire); }

  private:
    // Published by the owner; loaded by the writer inside its busy section.
    std::atomic<double*> buffer_{nullptr};
    // Set by the writer while it copies: release() waits for it to clear.
    std::atomic<bool> writing_{false};
    // Written by the writer after each copy; reset by allocate().
    std::atomic<int32_t> writePos_{0};
};

}  // namespace sonvera
