#pragma once
// What the commands that listen live (measure, calibrate) share: the stop
// signals, the queue of the engine's and the driver's notifications, and the
// live inputs (the demo, a capture stream of the sound server or the
// multichannel driver's input channels).

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/WasAudio.h"
#include "engine/NotifySink.h"

namespace sonvera {
class SampleRing;
}

namespace sonvera::cli {

// The stop signal that arrived (0: none).
extern volatile std::sig_atomic_t gStopSignal;

// For the lifetime of the object: SIGINT, SIGTERM and SIGHUP (the terminal
// closed, the connection dropped) set gStopSignal; SIGPIPE is ignored, so a
// reader that goes away (`| head`) ends the printing, never the command. The
// previous dispositions are restored at the end.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
    struct sigaction old_[std::size(kSignals)]{};
};

// Collects the codes of the engine and the driver for the main thread.
class EventQueue final : public NotifySink {
  public:
    void post(int code, int64_t arg) noexcept override;
    uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
    // Waits up to waitMs for the first event; returns every event queued.
    std::vector<std::pair<NotifyCode, int64_t>> take(int waitMs);

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::pair<NotifyCode, int64_t>> events_;
    std::atomic<uint64_t> dropped_{0};
};

// A running source of samples: the demo or a sound-server capture stream.
class LiveInput {
  public:
    virtual ~LiveInput() = default;
    virtual std::string name() const = 0;
    virtual int sampleRate() const = 0;
    virtual int64_t frames() const = 0;
    virtual void stop() = 0;
};

std::unique_ptr<LiveInput> openDemo(SampleRing& ring, bool twoMics);

// Which capture device and channels (0-based; refChannel -1: none).
struct CaptureChoice {
    std::optional<std::string> device;  // empty: the server's default input
    int channel = 0;
    int refChannel = -1;
};
// Opens a capture stream of the sound server into the ring; throws CliError
// with a message for the operator when the server or the device is unusable.
std::unique_ptr<LiveInput> openPulse(TWasAudio& audio, EventQueue& sink, SampleRing& ring,
                                     const CaptureChoice& choice);

// Opens the multichannel driver (a JACK server: choice.device names it, by
// default JACK_DEFAULT_SERVER's or "default") on the input channels chosen
// (0-based into its list of sources, see --list-devices); throws CliError.
std::unique_ptr<LiveInput> openJack(EventQueue& sink, SampleRing& ring,
                                    const CaptureChoice& choice);

// Opens the wave driver (an ALSA PCM device: choice.device, default
// "default") on its two channels; throws CliError.
std::unique_ptr<LiveInput> openAlsa(EventQueue& sink, SampleRing& ring,
                                    const CaptureChoice& choice);

// Prints the capture devices (or the demo) with their ids; returns the exit code.
int listDevices(const std::string& driver);

// Stops the input once, also when the command ends on an error.
class InputGuard {
  public:
    explicit InputGuard(LiveInput& input) : input_(input) {}
    ~InputGuard() { stop(); }
    InputGuard(const InputGuard&) = delete;
    InputGuard& operator=(const InputGuard&) = delete;
    void stop() {
        if (!stopped_) input_.stop();
        stopped_ = true;
    }

  private:
    LiveInput& input_;
    bool stopped_ = false;
};

}  // namespace sonvera::cli
