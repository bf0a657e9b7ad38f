#pragma once
// TOpenASIO: the multichannel low-latency driver (audio mode 1). On Linux it
// is a client of a JACK server: the "drivers" are the servers a client can
// reach, the input channels are the graph's audio sources (the server's
// physical capture ports first, then the ports of other clients), the output
// channels its audio destinations (physical playback ports first).
//
// The client registers one input port for the measurement microphone, one
// for the reference microphone in two-microphone operation and, when the test
// signal is wanted, one output port; each is connected to the chosen channel.
// The server's process callback converts every period straight into the
// SampleRing (JACK delivers 32-bit floats, copied unchanged) and fills the
// output from the test signal. That callback takes no lock, allocates nothing
// and never posts: what it or the server's other callbacks notice (a rate
// other than 48 kHz, a new buffer size, the server shutting down) is flagged
// in atomics and posted once by the notice thread TAsioIn, which also notices
// a server that stops calling (no period for 2 s: frozen, or hung).
//
// All public operations are for one owner thread, which stops the client
// (Stop, or the destructor) before it frees the ring or the test signal. A
// server that stopped answering would hold every further call on it:
// ReleaseAsioDriver frees a client without waiting for one.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <semaphore>
#include <string>
#include <vector>

#include "engine/NotifySink.h"

struct _jack_client;
struct _jack_port;

namespace sonvera {

class SampleRing;
class OutputSignal;

// The rate the program measures at; a server at another rate is refused.
inline constexpr int kAsioSampleRate = 48000;

// Results of the driver calls: 0 is success, the failures keep the numbers
// of the multichannel driver interface, so that AsioErrorText describes them.
enum class AsioResult : int {
    Ok = 0,
    NotPresent = -1000,       // no server, or a channel that is not there
    HWMalfunction = -999,     // the server refused a request
    InvalidParameter = -998,  // a channel number outside the lists
    InvalidMode = -997,       // called in the wrong state (not opened, already running)
    SPNotAdvancing = -996,    // the server stopped
    NoClock = -995,           // the server's rate is not the one we measure at
    NoMemory = -994,          // a port could not be registered
};
constexpr int toInt(AsioResult r) {
    return static_cast<int>(r);
}
// The operator's description of a result ("Unknow ASIO Error, ID: n" for others).
std::string AsioErrorText(int code);

// Why the driver asks for a reset (the argument of NotifyCode::ResetASIODriver).
enum class AsioResetReason : int64_t {
    ResetRequest = 3,      // the server restarted its processing
    BufferSizeChange = 4,  // the period length changed (GetBufferSize has the new one)
    ResyncRequest = 5,
    LatenciesChanged = 6,
};

// One reachable server.
struct TAsioDriverDesc {
    std::string name;  // the server's name ("default" for the default server)
    std::string path;  // where it was found (the environment or the default)
};
using TAsioDriverList = std::vector<TAsioDriverDesc>;

// The servers a client can reach: the one named by JACK_DEFAULT_SERVER, else
// "default", listed only when it answers (within 2 s: a frozen server is
// not listed).
TAsioDriverList BuildAsioDriverList();

// What CreateBuffers connects: 0-based channel numbers into the lists of
// GetChannelNames; -1 for none.
struct AsioChannels {
    int input = 0;    // the measurement microphone
    int inputV = -1;  // the reference microphone (two-microphone operation)
    int output = -1;  // the test signal's output
};

// The work of one period, as the process callback does it: appends `frames`
// samples of meas (and of ref when it is not null, two-microphone operation)
// to the ring, and fills out (when not null) with the test signal at the gain
// the signal publishes for callbacks. No lock, no allocation.
void processAsioPeriod(SampleRing& ring, const float* meas, const float* ref, uint32_t frames,
                       float* out, OutputSignal* signal);

class TOpenASIO {
  public:
    // sink receives the notices (may be null: none are posted).
    explicit TOpenASIO(NotifySink* sink);
    ~TOpenASIO();  // Stop, DisposeBuffers, close
    TOpenASIO(const TOpenASIO&) = delete;
    TOpenASIO& operator=(const TOpenASIO&) = delete;

    // Opens a client on the named server (empty: the default). Never starts a
    // server; fails with NotPresent when none answers within 2 s (a frozen
    // server never holds the caller longer).
    AsioResult Init(const std::string& server);
    bool opened() const { return client_ != nullptr; }
    std::string GetDriverName() const { return server_; }

    // Channel counts and names (the ports' full names) as the graph has them now.
    void GetChannels(int& inputs, int& outputs) const;
    std::vector<std::string> GetChannelNames(bool input) const;
    // The channel's name; empty for a bad number.
    std::string GetChannelInfo(bool input, int channel) const;
    // Frames per period and the server's rate (0 when not opened).
    int GetBufferSize() const;
    int GetSampleRate() const;

    // Registers the ports for `channels` and remembers where the samples go.
    // The reference input is used only when it is >= 0 and differs from the
    // input; an output outside the list silently disables the test signal.
    // ring must outlive the client; signal may be null (no output).
    AsioResult CreateBuffers(const AsioChannels& channels, SampleRing& ring, OutputSignal* signal);
    // Activates the client and connects the ports; from here the callback
    // writes the ring. Refused (NoClock) when the server does not run at 48 kHz.
    AsioResult Start();
    // Deactivates (the callback has returned for good when this returns).
    void Stop();
    void DisposeBuffers();

    bool twoInputs() const { return refPort_ != nullptr; }
    bool outputUsed() const { return outPort_ != nullptr; }
    bool running() const { return running_.load(); }
    // The server went away (shutdown or crash) since Init.
    bool serverLost() const { return serverLost_.load(); }
    // The running client got no period for kStallMs: the server is frozen
    // or hung (it has not gone away, so calls on it would wait for it).
    bool stalled() const { return stalled_.load(); }
    bool notResponding() const { return serverLost() || stalled(); }
    static constexpr int kStallMs = 2000;
    int64_t framesCaptured() const { return frames_.load(std::memory_order_relaxed); }
    // Channel names of the opened inputs (asioKanalLabel, asioRefKanalLabel).
    const std::string& kanalLabel() const { return kanalLabel_; }
    const std::string& refKanalLabel() const { return refKanalLabel_; }
    std::string LastError() const { return lastError_; }

    // --- for the notice thread (TAsioIn)

    // Waits up to timeoutMs for a notice; true when one is flagged.
    bool waitNotice(int timeoutMs);
    // Flags a stall when the running client has had no period for kStallMs.
    void checkPeriods();
    // Takes the flagged notices (each at most once) and posts them to the sink.
    void postNotices();

  private:
    static int onProcess(uint32_t frames, void* self);
    static int onBufferSize(uint32_t frames, void* self);
    static int onSampleRate(uint32_t rate, void* self);
    static void onShutdown(int status, const char* reason, void* self);
    void flag();

    // Fixed while the client is open (the owner thread sets them before
    // Start and clears them after Stop; the callback only reads them):
    NotifySink* const sink_;
    _jack_client* client_ = nullptr;
    std::string server_;
    _jack_port* measPort_ = nullptr;
    _jack_port* refPort_ = nullptr;
    _jack_port* outPort_ = nullptr;
    std::string measSource_, refSource_, outDestination_;
    std::string kanalLabel_, refKanalLabel_;
    SampleRing* ring_ = nullptr;
    OutputSignal* signal_ = nullptr;
    std::string lastError_;
    int openRate_ = 0;
    // Written by the callbacks, read by any thread:
    std::atomic<bool> running_{false};
    std::atomic<bool> serverLost_{false};
    std::atomic<bool> stalled_{false};
    std::atomic<int64_t> frames_{0};
    std::atomic<int> bufferSize_{0};
    // Notices flagged by the callbacks, taken by postNotices (0: none):
    std::atomic<int> rateNotice_{0};    // the new rate
    std::atomic<int> bufferNotice_{0};  // the new buffer size
    std::atomic<bool> shutdownNotice_{false};
    std::atomic<bool> stallNotice_{false};
    // Each kind is posted once per occurrence; a rate is warned about once.
    // The notice thread only:
    int warnedRate_ = 0;
    int64_t lastFrames_ = -1;
    std::chrono::steady_clock::time_point lastPeriod_{};
    std::counting_semaphore<> noticeEvent_{0};
};

// Stops and frees a driver (its notice thread already joined). A client
// whose server stopped answering is closed by a thread of its own whenever
// the server answers again or goes, and stays allocated until then: the
// server may still call it. The caller never waits for it.
void ReleaseAsioDriver(std::unique_ptr<TOpenASIO> driver);

}  // namespace sonvera
