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
    // core, session: redraw the level graph.
    RedrawGraph = 2,
    // audio driver: arg = the rate in Hz the device now runs at (not the
    // 48000 Hz the program measures at). Flagged in the driver's callback,
    // posted by its notice thread; the receiver shows the rate warning.
    SampleRateWarning = 3,
    // session: a level passed its limit, show the pop-up.
    LimitPopup = 4,
    // session: arg = microphone mode (1 one, kMicModeTwo two).
    MicMode = 8,
    // session: redraw the maximum lines (handled by the session).
    MaxLines = 11,
    // time update thread at every full second of the program clock, and core
    // once when the measurement record was made: remember the time for the
    // clock watch and redraw the clock.
    SecondTick = 14,
    // core, session, window: recheck the readiness display.
    Readiness = 15,
    // level meter thread: arg 2, new meter levels.
    MeterRepaint = 16,
    // audio driver: arg 3 (AudioNotRespondingArg::LostCaptureStream), the
    // capture stream was lost.
    AudioNotResponding = 17,
    // core: open the measurement file named on the command line.
    OpenFile = 20,
    // info window: arg = how it was closed (see InfoCloseResult).
    InfoClosed = 21,
    // core: the settings record was missing or damaged.
    SettingsRecordMissing = 26,
    // window: recheck the readiness display (the audio input changed).
    ReadinessAudio = 27,
    // notes editor: closed with Cancel (28) or with Apply (29).
    HintsCancel = 28,
    HintsOk = 29,
    // core: load the preset named on the command line.
    LoadPreset = 40,
    // session: arg = index of the block to log.
    BlockLog = 42,
    // level calculation: arg 15, a pass completed a SubBlock.
    LiveValues = 45,
    // level calculation: a new maximum peak.
    NewMaxPeak = 46,
    // level calculation: arg = id of the value record handed over.
    NewValue = 47,
    // level calculation: a new Leq or LeqK maximum.
    NewMaxLeq = 48,
    // level calculation: arg = blocks completed since reset (0 at reset).
    NewBlock = 49,
    // information text: repaint the measurement information area.
    InfoAreaRepaint = 50,
    // level calculation: arg 3 (StopMode::EndTime), a moving-window
    // measurement reached its end.
    DurationReached = 52,
    // level calculation: arg 2, the block's Leq passed the limit.
    BlockOverLimit = 54,
    // level calculation: arg 0/1/2, below warning, warning, above limit.
    PeakAlarm = 55,
    // level calculation: as PeakAlarm, for LeqK.
    LeqKAlarm = 56,
    // level calculation: as PeakAlarm, for Leq.
    LeqAlarm = 57,
    // menu: arg = language to switch to (kLangGerman, kLangEnglish).
    Language = 71,
    // engine threads: arg 0, a thread ended on an error; 1, the recording tap
    // failed; 2 (kRecordWriteFailed), a recording could not be written.
    EngineError = 72,
    // recorder of exceedances: arg = its track number; it has ended, join it.
    RecorderEnded = 74,
    // window: forget what the level fields showed and repaint them all.
    RepaintAll = 257,
    // session: save the running measurement now (handled by the session).
    PeriodicSave = 258,
    // session audio driver: arg = which event (SessionEventArg, see TWasAudio).
    SessionEvent = 259,
    // correction text editor: closed, arg 1 with its text applied, 0 without.
    KorrEditorClosed = 268,
    // menu, end-of-measurement window: open the notes editor, arg 0 centred
    // on the main window, 1 at its top-left corner.
    EditHints = 269,
    // end-of-measurement window: "Done", end the measurement.
    EndMeasurementDone = 270,
    // end-of-measurement window: run the check after the measurement.
    CheckAfterMeasurement = 271,
    // display selection window: arg = (field << 16) + mode for a chosen
    // mode (field 1 top, 2 middle, 3 lower left, 4 lower right), -1 cancelled.
    DisplaySelected = 297,
    // multichannel driver: arg = AsioResetReason (audio/OpenASIO.h); the
    // driver asked for a reset or its buffer size changed.
    ResetASIODriver = 0x80B2,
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
