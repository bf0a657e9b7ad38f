#pragma once
// A private sound server for the audio tests: a PulseAudio daemon of its own
// in a temporary folder (runtime, state and home), listening on its own
// socket, with
//   meas_sink    null sink the tests play their signals into,
//   meas_in      two-channel capture endpoint fed by meas_sink (the "microphones"),
//   render_sink  null sink that is the server's default render endpoint,
//   render_loop  capture endpoint fed by render_sink (render round trips),
//   mono_in      a one-channel capture endpoint (silence),
// and keeper streams of silence into both sinks so that capture delivers at
// once. PULSE_SERVER is pointed at it for this process. The daemon is ended by
// its process id; it also ends if the test process dies.
//
// Works as root without a session bus or any user set-up. A daemon that does
// not come up is a test failure with its log, never a skip.

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/TempFolder.h"

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace sonvera::test {

class PulseServer {
  public:
    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Starts the daemon and waits (bounded) until it accepts clients. On
    // failure returns false with the reason and the daemon's log in `why`.
    bool start(std::string& why);
    // Ends the daemon (SIGTERM, then SIGKILL after 5 s) and waits for it.
    void stop();
    bool running() const { return pid_ > 0; }

    std::string server() const { return "unix:" + socket_; }
    const std::string& folder() const { return folder_.path(); }

    // Runs pactl against this server; returns its exit code (-1 if it could
    // not run or took longer than 10 s) and its output in `out`.
    int pactl(const std::string& args, std::string* out = nullptr) const;

  private:
    std::string log() const;
    void startKeeper();
    void stopKeeper();

    TempFolder folder_{"pulse"};  // removed after the daemon has ended
    std::string socket_;
    pid_t pid_ = -1;
    std::unique_ptr<class SignalPlayer> keeper_, renderKeeper_;
};

// Plays an endless generated signal into a sink of the test server (float32,
// two channels, 48 kHz), paced by the server from its own thread. A test
// signal is queued `bufferMs` ahead, so that a busy machine does not starve
// it; a starved stream still plays silence for a moment, which the server
// reports and underflows() counts: a measurement over such a gap says nothing
// about the level and is taken again.
class SignalPlayer {
  public:
    // gen(frameIndex, left, right) gives the samples of one frame.
    using Generator = std::function<void(int64_t, float&, float&)>;
    static constexpr int kDeepBufferMs = 1000;

    SignalPlayer(std::string server, std::string sink, Generator gen, int bufferMs = kDeepBufferMs);
    ~SignalPlayer();  // stops the stream and the loop's thread
    SignalPlayer(const SignalPlayer&) = delete;
    SignalPlayer& operator=(const SignalPlayer&) = delete;

    // False when the stream could not be opened or has failed.
    bool ok() const { return ok_.load(); }
    int64_t framesPlayed() const { return frames_.load(); }
    int64_t underflows() const { return underflows_.load(); }
    void stop();

  private:
    static void onContextState(pa_context* c, void* self);
    static void onStreamState(pa_stream* s, void* self);
    static void onWrite(pa_stream* s, size_t bytes, void* self);
    static void onUnderflow(pa_stream* s, void* self);

    Generator gen_;
    int64_t next_ = 0;  // frame index of the next sample (the loop's thread only)
    std::atomic<bool> ok_{false};
    std::atomic<bool> failed_{false};
    std::atomic<int64_t> frames_{0};
    std::atomic<int64_t> underflows_{0};
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
};

// A tone: amplitude aL on the left channel, aR on the right, at `hz`.
SignalPlayer::Generator Tone(double hz, double aL, double aR);

}  // namespace sonvera::test
