#pragma once
// How worker threads report to the program: post(code, arg) may be called from
// any thread, never blocks and never throws. The desktop program queues the
// codes to its main window; tests record them; the command line handles the
// codes it needs. Codes keep their historical numbers.

#include <atomic>
#include <cstdint>

namespace sonvera {

namespace notify {
inline constexpr int kLiveValues = 45;       // arg 15: a pass completed a SubBlock
inline constexpr int kNewMaxPeak = 46;       // a new maximum peak
inline constexpr int kNewValue = 47;         // arg: id of the value record handed over
inline constexpr int kNewMaxLeq = 48;        // a new Leq or LeqK maximum
inline constexpr int kNewBlock = 49;         // arg: blocks completed since reset (0 at reset)
inline constexpr int kDurationReached = 52;  // arg 3: end of a moving-window measurement
inline constexpr int kBlockOverLimit = 54;   // arg 2: the block's Leq passed the limit
inline constexpr int kPeakAlarm = 55;        // arg 0/1/2: below warning, warning, above limit
inline constexpr int kLeqKAlarm = 56;
inline constexpr int kLeqAlarm = 57;
inline constexpr int kMeterRepaint = 16;  // arg 2: new meter levels
inline constexpr int kEngineError = 72;  // arg 0: thread ended on an error; 1: recording tap failed
// Codes of the audio drivers.
inline constexpr int kAudioNotResponding = 17;  // arg 3: the session capture stream was lost
inline constexpr int kSessionEvent = 259;       // the session driver's events (see TWasAudio)
}  // namespace notify

class NotifySink {
  public:
    virtual ~NotifySink() = default;
    virtual void post(int code, int64_t arg) noexcept = 0;
};

// Some codes are posted only while the program has enabled them (between the
// set-up of a measurement display and the end of the session).
class NotifyGate {
  public:
    void setEnabled(bool on) { enabled_.store(on, std::memory_order_release); }
    bool enabled() const { return enabled_.load(std::memory_order_acquire); }

  private:
    std::atomic<bool> enabled_{false};
};

}  // namespace sonvera
