/*
 * Runs a PulseAudio daemon with virtual sinks and sources in a folder of its own, and plays
 * generated signals into it. start() writes the daemon's script, forks it, waits until its socket
 * accepts a connection and then opens a silent stream on each sink; stop() ends the daemon first
 * and those streams after it. SignalPlayer owns a PulseAudio thread that pulls samples from a
 * generator, and hands its progress and failures to other threads through atomics. The PulseAudio
 * objects themselves are touched only under the loop's lock once that thread runs.
 */
#include "tests/support/PulseServer.h"

#include <fcntl.h>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/Signals.h"

namespace sonvera::test {

namespace fs = std::filesystem;

namespace {

constexpr int kStartTimeoutMs = 20000;
constexpr int kStopTimeoutMs = 5000;

bool canConnect(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path has to fit into sun_path, 108 bytes on Linux with the closing zero; snprintf cuts a
    // longer one.
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// What is played into meas_sink comes back at meas_in, and render_sink at render_loop, each
// through the sink's monitor. The sinks are loaded first because the remapped sources name those
// monitors as masters. The defaults belong to different pairs, so a program that uses both does
// not hear its own output.
std::string serverScript(const std::string& socket) {
    // Descriptions without blanks keep the module arguments free of quoting.
    return "load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket +
           "\n"
           "load-module module-null-sink sink_name=meas_sink format=float32le rate=48000 "
           "channels=2 sink_properties=device.description=Test-signal-sink\n"
           "load-module module-null-sink sink_name=render_sink format=float32le rate=48000 "
           "channels=2 sink_properties=device.description=Render-sink\n"
           "load-module module-remap-source source_name=meas_in master=meas_sink.monitor "
           "source_properties=device.description=Measurement-input\n"
           "load-module module-remap-source source_name=render_loop master=render_sink.monitor "
           "source_properties=device.description=Render-loopback\n"
           "load-module module-null-source source_name=mono_in channels=1 rate=48000 "
           "description=Mono-input\n"
           "set-default-source meas_in\n"
           "set-default-sink render_sink\n";
}

}  // namespace

// folder_ has to be declared before socket_ in the class: members are initialised in declaration
// order, and the path comes from the folder.
PulseServer::PulseServer() : socket_(folder_.file("native")) {}

PulseServer::~PulseServer() {
    stop();
}

std::string PulseServer::log() const {
    std::ifstream f(folder_.path() + "/daemon.log");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool PulseServer::start(std::string& why) {
    if (!folder_.valid()) {
        why = "cannot create a temporary folder";
        return false;
    }
    if (pid_ > 0) return true;
    for (const char* sub : {"/rt", "/state", "/home", "/config"})
        fs::create_directories(folder_.path() + sub);
    fs::remove(socket_);
    {
        // The inner block closes the stream, so the script is completely on disk before the daemon
        // reads it.
        std::ofstream pa(folder_.path() + "/server.pa");
        pa << serverScript(socket_);
    }
    // Without daemonizing, the forked child stays the daemon, so pid_ is the right process to
    // signal and reap. An idle time of -1 keeps it alive while no client is connected, and -n with
    // -F loads our script instead of the default one.
    std::vector<std::string> args = {"pulseaudio",
                                     "--system=false",
                                     "-n",
                                     "--daemonize=no",
                                     "--exit-idle-time=-1",
                                     "--disallow-exit",
                                     "--use-pid-file=false",
                                     "--log-target=stderr",
                                     "--log-level=notice",
                                     "-F",
                                     folder_.path() + "/server.pa"};
    // Its own folders for everything the daemon keeps; no session bus.
    std::vector<std::string> env = {
        "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
        "HOME=" + folder_.path() + "/home",
        "XDG_RUNTIME_DIR=" + folder_.path() + "/rt",
        "XDG_CONFIG_HOME=" + folder_.path() + "/config",
        "PULSE_RUNTIME_PATH=" + folder_.path() + "/rt",
        "PULSE_STATE_PATH=" + folder_.path() + "/state",
        "DBUS_SESSION_BUS_ADDRESS=disabled:",
    };
    std::vector<char*> argp, envp;
    for (auto& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string logPath = folder_.path() + "/daemon.log";

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        why = "fork failed";
        return false;
    }
    if (pid == 0) {
        // Only async-signal-safe calls until exec. The daemon dies with us.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Covers a parent that died before the death signal was set up: the parent id has then
        // changed and no signal would follow.
        if (getppid() != parent) _exit(127);
        const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        // The program is looked up in the PATH of this process, not in the one passed in `envp`.
        // Status 127 tells start() that exec failed.
        execvpe("pulseaudio", argp.data(), envp.data());
        _exit(127);
    }
    pid_ = pid;

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (!canConnect(socket_)) {
        int status = 0;
        // A daemon that has exited is noticed at once instead of after the full time limit. It is
        // reaped by this call, so pid_ is cleared to keep stop() from signalling an old id.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            why = WIFEXITED(status) && WEXITSTATUS(status) == 127
                      ? "pulseaudio could not be run (is it installed?)"
                      : "the PulseAudio daemon exited during start-up:\n" + log();
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            stop();
            why = "the PulseAudio daemon did not accept clients within 20 s:\n" + log();
            return false;
        }
        usleep(20000);
    }
    // Set only once the daemon accepts connections, so that PulseAudio clients started from this
    // process find it without being given an address.
    setenv("PULSE_SERVER", server().c_str(), 1);
    startKeeper();
    if (!keeper_->ok() || !renderKeeper_->ok()) {
        why = "the keeper stream could not be opened:\n" + log();
        stop();
        return false;
    }
    return true;
}

void PulseServer::startKeeper() {
    const auto silence = [](int64_t, float& l, float& r) { l = r = 0.0f; };
    // Short buffers: the sinks run at the keepers' latency (a gap of silence
    // in silence changes nothing).
    keeper_ = std::make_unique<SignalPlayer>(server(), "meas_sink", silence, 50);
    renderKeeper_ = std::make_unique<SignalPlayer>(server(), "render_sink", silence, 50);
    // A null sink runs in blocks of up to 2 s until a stream asks for less,
    // and a new request takes effect only after the current block. Restart
    // both sinks so that they run at the keepers' short latency at once.
    for (const char* sink : {"meas_sink", "render_sink"}) {
        pactl(std::string("suspend-sink ") + sink + " 1");
        pactl(std::string("suspend-sink ") + sink + " 0");
    }
}

void PulseServer::stopKeeper() {
    keeper_.reset();
    renderKeeper_.reset();
}

// Does nothing without a running child, so a second call or the destructor after stop() is
// harmless. A daemon that ignores SIGTERM for 5 s is killed and then waited for, which leaves no
// zombie.
void PulseServer::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopTimeoutMs);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        usleep(10000);
    }
    pid_ = -1;
    // The keeper's stream is gone with the server; its thread ends on the error.
    stopKeeper();
}

// Splits `args` at white space, so an argument cannot contain a blank. `out`, if given, receives
// stdout followed by stderr; the result is -1 when pactl cannot be started or overruns its 10 s.
int PulseServer::pactl(const std::string& args, std::string* out) const {
    std::vector<std::string> argv = {"pactl", "--server=" + server()};
    std::istringstream words(args);
    for (std::string w; words >> w;)
        argv.push_back(w);
    ProcessOptions o;
    o.timeoutMs = 10000;
    const ProcessResult r = RunProcess(argv, o);
    if (out) *out = r.out + r.err;
    return r.exitCode;
}

// ---------------------------------------------------------------------------

SignalPlayer::SignalPlayer(std::string server, std::string sink, Generator gen, int bufferMs)
    : gen_(std::move(gen)) {
    // Each early return below leaves ok_ unset and whatever was created so far in the members,
    // where stop() finds and releases it.
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "sonvera-test");
    if (!context_) return;
    pa_context_set_state_callback(context_, onContextState, this);
    if (pa_context_connect(context_, server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
    if (pa_threaded_mainloop_start(loop_) < 0) return;

    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 48000, 2};
    const auto usec = static_cast<pa_usec_t>(bufferMs) * 1000;
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(usec, &spec));
    attr.prebuf = static_cast<uint32_t>(-1);
    // Asks for refills of a fifth of the buffer, at most 10 ms. For bufferMs 50, tlength is 2400
    // frames of 8 bytes, 19200 bytes, and minreq is 480 frames, 3840 bytes. The fields set to -1
    // leave the choice to the server.
    attr.minreq =
        static_cast<uint32_t>(pa_usec_to_bytes(std::min<pa_usec_t>(usec / 5, 10000), &spec));
    attr.fragsize = static_cast<uint32_t>(-1);

    // Bounded waits: the loop signals every state change.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Call with the loop locked. The lock is given up during each sleep, as the loop's thread
    // needs it to run the callbacks that make `done` true. Both waits below share one deadline of
    // 10 s, and a reported failure ends them early.
    const auto waitFor = [&](const std::function<bool()>& done) {
        while (!done() && !failed_.load() && std::chrono::steady_clock::now() < deadline) {
            pa_threaded_mainloop_unlock(loop_);
            usleep(5000);
            pa_threaded_mainloop_lock(loop_);
        }
        return done();
    };
    pa_threaded_mainloop_lock(loop_);
    if (waitFor([&] { return pa_context_get_state(context_) == PA_CONTEXT_READY; })) {
        stream_ = pa_stream_new(context_, "test signal", &spec, nullptr);
        if (stream_) {
            // The callbacks are in place before the stream connects, so that no state change or
            // request for data is missed.
            pa_stream_set_state_callback(stream_, onStreamState, this);
            pa_stream_set_write_callback(stream_, onWrite, this);
            pa_stream_set_underflow_callback(stream_, onUnderflow, this);
            if (pa_stream_connect_playback(stream_, sink.c_str(), &attr, PA_STREAM_NOFLAGS, nullptr,
                                           nullptr) == 0)
                waitFor([&] { return frames_.load() > 0; });
        }
    }
    // Success means that samples were really handed over, not just that the stream was connected.
    ok_.store(frames_.load() > 0 && !failed_.load());
    pa_threaded_mainloop_unlock(loop_);
}

SignalPlayer::~SignalPlayer() {
    stop();
}

// The stream goes before the context it belongs to, both under the lock. The lock must be released
// before pa_threaded_mainloop_stop(), which waits for the thread and would otherwise block for
// good. For the same reason this must not be called from a callback. A null loop_ makes a repeated
// call harmless.
void SignalPlayer::stop() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    if (stream_) {
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
    ok_.store(false);
}

// Runs on the loop's thread. A terminated connection counts as failed too, so the constructor's
// waits end when the server goes away.
void SignalPlayer::onContextState(pa_context* c, void* self) {
    const pa_context_state_t st = pa_context_get_state(c);
    if (st == PA_CONTEXT_FAILED || st == PA_CONTEXT_TERMINATED) {
        auto* p = static_cast<SignalPlayer*>(self);
        p->failed_.store(true);
        p->ok_.store(false);
    }
}

void SignalPlayer::onStreamState(pa_stream* s, void* self) {
    const pa_stream_state_t st = pa_stream_get_state(s);
    if (st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED) {
        auto* p = static_cast<SignalPlayer*>(self);
        p->failed_.store(true);
        p->ok_.store(false);
    }
}

void SignalPlayer::onWrite(pa_stream* s, size_t bytes, void* self) {
    auto* p = static_cast<SignalPlayer*>(self);
    constexpr size_t kFrameBytes = 2 * sizeof(float);
    // The server's buffers may be smaller than what it asks for: fill them
    // one after the other until the request is met.
    while (bytes >= kFrameBytes) {
        void* data = nullptr;
        // `n` goes in as the size wanted and comes back as the size granted. If 3840 bytes are
        // requested and 2048 granted, 256 frames are written and the loop goes on with the
        // remaining 1792 bytes.
        size_t n = bytes;
        if (pa_stream_begin_write(s, &data, &n) < 0 || !data || n < kFrameBytes) return;
        const size_t frames = n / kFrameBytes;
        auto* buf = static_cast<float*>(data);
        // next_ runs on across buffers and requests, so the generator sees consecutive frame
        // numbers and the signal has no jump at a buffer's edge.
        for (size_t i = 0; i < frames; ++i, ++p->next_)
            p->gen_(p->next_, buf[2 * i], buf[2 * i + 1]);
        if (pa_stream_write(s, data, frames * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        // Counted only after a successful write, because the constructor takes the first count
        // above zero as proof that playing has begun.
        p->frames_.fetch_add(static_cast<int64_t>(frames));
        bytes -= frames * kFrameBytes;
    }
}

void SignalPlayer::onUnderflow(pa_stream*, void* self) {
    static_cast<SignalPlayer*>(self)->underflows_.fetch_add(1);
}

// One sine value per frame serves both channels, which keeps them in phase; aL and aR are linear
// factors. With s = 0.5, aL = 1 and aR = 0.2 the frame is 0.5 and 0.1. The captures are copies, so
// the generator can outlive this call.
SignalPlayer::Generator Tone(double hz, double aL, double aR) {
    return [sine = tone(hz, 1.0), aL, aR](int64_t k, float& l, float& r) {
        const double s = sine(k);
        l = static_cast<float>(aL * s);
        r = static_cast<float>(aR * s);
    };
}

}  // namespace sonvera::test
