#pragma once
// How worker threads report to the program: post(code, arg) may be called from
// any thread, never blocks and never throws. The desktop program queues the
// codes to its main window; tests record them; the command line handles the
// codes it needs. The codes are the NotifyCode values below.

#include <atomic>
#include <cstdint>

namespace sonvera {

// Every notification code of the program, in one place. The numbers are
// historical and kept as they are; each comment names who posts the code and
// what its argument means (unmentioned: the argument is 0).
enum class NotifyCode : int {
    RedrawGraph = 2,             // core, session: redraw the level graph
    LimitPopup = 4,              // session: a level passed its limit, show the pop-up
    MicMode = 8,                 // session: arg = microphone mode (1 one, kMicModeTwo two)
    MaxLines = 11,               // session: redraw the maximum lines (handled by the session)
    ClearedMaxima = 14,          // core: the measurement record was created, maxima cleared
    Readiness = 15,              // core, session, window: recheck the readiness display
    MeterRepaint = 16,           // level meter thread: arg 2, new meter levels
    AudioNotResponding = 17,     // audio driver: arg 3 (kLostCaptureStream), capture lost
    OpenFile = 20,               // core: open the measurement file named on the command line
    InfoClosed = 21,             // info window: arg = how it was closed (InfoCloseResult)
    SettingsRecordMissing = 26,  // core: the settings record was missing or damaged
    ReadinessAudio = 27,         // window: recheck the readiness display (audio input changed)
    LoadPreset = 40,             // core: load the preset named on the command line
    BlockLog = 42,               // session: arg = index of the block to log
    LiveValues = 45,             // level calculation: arg 15, a pass completed a SubBlock
    NewMaxPeak = 46,             // level calculation: a new maximum peak
    NewValue = 47,               // level calculation: arg = id of the value record handed over
    NewMaxLeq = 48,              // level calculation: a new Leq or LeqK maximum
    NewBlock = 49,         // level calculation: arg = blocks completed since reset (0 at reset)
    InfoAreaRepaint = 50,  // information text: repaint the measurement information area
    DurationReached = 52,  // level calculation: arg 3, end of a moving-window measurement
    BlockOverLimit = 54,   // level calculation: arg 2, the block's Leq passed the limit
    PeakAlarm = 55,        // level calculation: arg 0/1/2, below warning, warning, above limit
    LeqKAlarm = 56,        // level calculation: as PeakAlarm, for LeqK
    LeqAlarm = 57,         // level calculation: as PeakAlarm, for Leq
    Language = 71,         // menu: arg = language to switch to (kLangGerman, kLangEnglish)
    EngineError = 72,    // engine threads: arg 0, thread ended on an error; 1, recording tap failed
    PeriodicSave = 258,  // session: save the running measurement now (handled by the session)
    SessionEvent = 259,  // session audio driver: arg = kSession* event (see TWasAudio)
};

// The number a code travels as through NotifySink::post and the event queues.
constexpr int toInt(NotifyCode code) {
    return static_cast<int>(code);
}
// The code a posted number stands for; numbers without a name stay distinct
// values that match no enumerator.
constexpr NotifyCode notifyCode(int code) {
    return static_cast<NotifyCode>(code);
}

class NotifySink {
  public:
    virtual ~NotifySink() = default;
    virtual void post(int code, int64_t arg) noexcept = 0;
    // Sinks that override post(int, ...) bring this in with `using NotifySink::post;`.
    void post(NotifyCode code, int64_t arg) noexcept { post(toInt(code), arg); }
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
