#include "audio/WaveIO.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "audio/OutputSignal.h"
#include "audio/ThreadName.h"
#include "audio/WasAudio.h"
#include "audio/WasOut.h"

namespace sonvera {

namespace {

// The longest a thread waits on its device before it looks at its stop flag.
constexpr int kPollTimeoutMs = 400;
// 2 s without a sample make a capture device lost.
constexpr auto kSilenceLost = std::chrono::seconds(2);
// About 21 ms per period, four periods of buffer: fresh samples for the
// level calculation every 25 ms, slack for a busy machine. Playback: 85 ms
// periods.
constexpr snd_pcm_uframes_t kPeriodFrames = 1024;
constexpr snd_pcm_uframes_t kPlaybackPeriodFrames = 4096;
constexpr int kChannels = 2;

// The library's own messages go to stderr; the driver reports through its
// results and LastError instead. Set once, before the first call.
void quiet(const char*, int, const char*, int, const char*, ...) {}
void silenceLibrary() {
    static const bool set = [] {
        snd_lib_error_set_handler(quiet);
        return true;
    }();
    (void)set;
}

snd_pcm_format_t formatOf(bool hiRes) {
    return hiRes ? SND_PCM_FORMAT_S32_LE : SND_PCM_FORMAT_S16_LE;
}

struct HwParams {
    snd_pcm_hw_params_t* p = nullptr;
    HwParams() { snd_pcm_hw_params_malloc(&p); }
    ~HwParams() { snd_pcm_hw_params_free(p); }
};

// Whether an opened device takes two channels at 48 kHz in `format`.
bool accepts(snd_pcm_t* pcm, snd_pcm_format_t format) {
    HwParams hw;
    if (!hw.p || snd_pcm_hw_params_any(pcm, hw.p) < 0) return false;
    return snd_pcm_hw_params_test_access(pcm, hw.p, SND_PCM_ACCESS_RW_INTERLEAVED) == 0 &&
           snd_pcm_hw_params_test_format(pcm, hw.p, format) == 0 &&
           snd_pcm_hw_params_test_channels(pcm, hw.p, kChannels) == 0 &&
           snd_pcm_hw_params_test_rate(pcm, hw.p, kWaveSampleRate, 0) == 0;
}

// Opens and configures a device; on failure closes it and says why.
WaveResult openPcm(const std::string& device, snd_pcm_stream_t dir, bool hiRes, snd_pcm_t*& pcm,
                   int& periodFrames, std::string& why) {
    // Playback keeps more queued: a gap in the test signal lowers the level
    // being measured, while its latency does not matter.
    const snd_pcm_uframes_t want =
        dir == SND_PCM_STREAM_PLAYBACK ? kPlaybackPeriodFrames : kPeriodFrames;
    silenceLibrary();
    pcm = nullptr;
    if (const int e = snd_pcm_open(&pcm, device.c_str(), dir, SND_PCM_NONBLOCK); e < 0) {
        why = "cannot open '" + device + "': " + snd_strerror(e);
        pcm = nullptr;
        return WaveResult::OpenFailed;
    }
    HwParams hw;
    unsigned rate = kWaveSampleRate;
    snd_pcm_uframes_t period = want, buffer = 4 * want;
    const bool ok = hw.p && snd_pcm_hw_params_any(pcm, hw.p) >= 0 &&
                    snd_pcm_hw_params_set_access(pcm, hw.p, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
                    snd_pcm_hw_params_set_format(pcm, hw.p, formatOf(hiRes)) >= 0 &&
                    snd_pcm_hw_params_set_channels(pcm, hw.p, kChannels) >= 0 &&
                    snd_pcm_hw_params_set_rate(pcm, hw.p, rate, 0) >= 0 &&
                    snd_pcm_hw_params_set_period_size_near(pcm, hw.p, &period, nullptr) >= 0 &&
                    snd_pcm_hw_params_set_buffer_size_near(pcm, hw.p, &buffer) >= 0 &&
                    snd_pcm_hw_params(pcm, hw.p) >= 0;
    if (!ok) {
        why = "'" + device + "' does not run two channels at 48000 samples/s in " +
              (hiRes ? "32" : "16") + " bits";
        snd_pcm_close(pcm);
        pcm = nullptr;
        return WaveResult::FormatRefused;
    }
    periodFrames = static_cast<int>(period);
    return WaveResult::Ok;
}

// Waits up to kPollTimeoutMs for the device; true when it is ready.
bool waitReady(snd_pcm_t* pcm) {
    std::array<pollfd, 8> fds{};
    const int n = snd_pcm_poll_descriptors(pcm, fds.data(), fds.size());
    if (n <= 0) return true;  // nothing to wait on: let the read or write decide
    if (poll(fds.data(), static_cast<nfds_t>(n), kPollTimeoutMs) <= 0) return false;
    unsigned short revents = 0;
    snd_pcm_poll_descriptors_revents(pcm, fds.data(), static_cast<unsigned>(n), &revents);
    return revents != 0;
}

bool isJackBridge(const std::string& name) {
    return name == "jack" || name.rfind("jack:", 0) == 0;
}

std::string firstLine(const char* s) {
    std::string t = s ? s : "";
    return t.substr(0, t.find('\n'));
}

}  // namespace

std::vector<TWaveDeviceInfo> WaveDevices(bool capture, bool hiRes) {
    std::vector<TWaveDeviceInfo> list;
    silenceLibrary();
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0) return list;
    const char* const wanted = capture ? "Input" : "Output";
    const snd_pcm_stream_t dir = capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
    for (void** h = hints; *h; ++h) {
        const std::unique_ptr<char, decltype(&std::free)> name(snd_device_name_get_hint(*h, "NAME"),
                                                               &std::free);
        const std::unique_ptr<char, decltype(&std::free)> desc(snd_device_name_get_hint(*h, "DESC"),
                                                               &std::free);
        const std::unique_ptr<char, decltype(&std::free)> io(snd_device_name_get_hint(*h, "IOID"),
                                                             &std::free);
        if (!name || (io && std::string(io.get()) != wanted)) continue;
        // ALSA's bridge to a JACK server: JACK is a driver of its own here,
        // and opening the bridge waits for the server without a bound.
        if (isJackBridge(name.get())) continue;
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, name.get(), dir, SND_PCM_NONBLOCK) < 0) continue;
        TWaveDeviceInfo d{name.get(), firstLine(desc.get()), accepts(pcm, SND_PCM_FORMAT_S16_LE),
                          accepts(pcm, SND_PCM_FORMAT_S32_LE)};
        snd_pcm_close(pcm);
        // A device that cannot take the format at 48 kHz is not offered at all.
        if (hiRes ? d.can32 : d.can16) list.push_back(std::move(d));
    }
    snd_device_name_free_hint(hints);
    return list;
}

// --- capture

TWaveIn::TWaveIn(SampleRing& ring, NotifySink* sink) : ring_(ring), sink_(sink) {}

TWaveIn::~TWaveIn() {
    Stop();
}

WaveResult TWaveIn::Open(const std::string& device, bool hiRes, CaptureRouting routing) {
    if (running()) return WaveResult::InvalidMode;
    const WaveResult r =
        openPcm(device, SND_PCM_STREAM_CAPTURE, hiRes, pcm_, periodFrames_, lastError_);
    if (r != WaveResult::Ok) return r;
    bits_ = hiRes ? 32 : 16;
    routing_ = routing;
    buffer_.assign(static_cast<size_t>(periodFrames_) * kChannels * (bits_ / 8), 0);
    terminated_.store(false);
    lost_.store(false);
    if (const int e = snd_pcm_start(pcm_); e < 0) {
        lastError_ = "cannot start '" + device + "': " + snd_strerror(e);
        snd_pcm_close(pcm_);
        pcm_ = nullptr;
        return WaveResult::OpenFailed;
    }
    thread_ = std::thread([this] { Execute(); });
    return WaveResult::Ok;
}

void TWaveIn::Stop() {
    terminated_.store(true);
    if (thread_.joinable()) thread_.join();  // within one poll time-out
    if (pcm_) {
        snd_pcm_drop(pcm_);
        snd_pcm_close(pcm_);
        pcm_ = nullptr;
    }
}

void TWaveIn::Execute() {
    NameThisThread("sv-wave-in");
    auto lastData = std::chrono::steady_clock::now();
    // A device that delivers nothing for this long is not responding (a
    // server that went away often just falls silent, or keeps saying "ready"
    // with nothing to read).
    const auto silentTooLong = [&] {
        return std::chrono::steady_clock::now() - lastData > kSilenceLost;
    };
    const auto lose = [this] {
        lost_.store(true);
        if (sink_)
            sink_->post(NotifyCode::AudioNotResponding,
                        toArg(AudioNotRespondingArg::LostCaptureStream));
    };
    while (!terminated_.load()) {
        if (lost_.load()) {
            poll(nullptr, 0, kPollTimeoutMs);  // gone: wait for the owner's stop
            continue;
        }
        if (!waitReady(pcm_)) {
            const snd_pcm_sframes_t avail = snd_pcm_avail(pcm_);
            if ((avail < 0 && avail != -EPIPE && avail != -ESTRPIPE && avail != -EAGAIN) ||
                silentTooLong())
                lose();
            continue;
        }
        const snd_pcm_sframes_t n =
            snd_pcm_readi(pcm_, buffer_.data(), static_cast<snd_pcm_uframes_t>(periodFrames_));
        if (n > 0) {
            lastData = std::chrono::steady_clock::now();
            writeCapturePacket(ring_, buffer_.data(), static_cast<int>(n), bits_, false, routing_);
            frames_.fetch_add(n, std::memory_order_relaxed);
        } else if (n == -EAGAIN || n == 0) {
            if (silentTooLong()) lose();
            poll(nullptr, 0, 1);  // "ready" with nothing to read: do not spin
        } else if (n == -EPIPE || n == -ESTRPIPE) {
            // Samples were lost (the thread was late): start again at once.
            overruns_.fetch_add(1, std::memory_order_relaxed);
            if (snd_pcm_prepare(pcm_) >= 0) snd_pcm_start(pcm_);
        } else {
            lose();
        }
    }
}

// --- playback

TWaveOut::TWaveOut(OutputSignal& signal) : signal_(signal) {}

TWaveOut::~TWaveOut() {
    Stop();
}

WaveResult TWaveOut::Open(const std::string& device, bool hiRes) {
    if (running()) return WaveResult::InvalidMode;
    const WaveResult r =
        openPcm(device, SND_PCM_STREAM_PLAYBACK, hiRes, pcm_, periodFrames_, lastError_);
    if (r != WaveResult::Ok) return r;
    bits_ = hiRes ? 32 : 16;
    buffer_.assign(static_cast<size_t>(periodFrames_) * kChannels * (bits_ / 8), 0);
    terminated_.store(false);
    thread_ = std::thread([this] { Execute(); });
    return WaveResult::Ok;
}

void TWaveOut::Stop() {
    terminated_.store(true);
    if (thread_.joinable()) thread_.join();
    if (pcm_) {
        snd_pcm_drop(pcm_);
        snd_pcm_close(pcm_);
        pcm_ = nullptr;
    }
}

void TWaveOut::Execute() {
    NameThisThread("sv-wave-out");
    const int frameBytes = kChannels * (bits_ / 8);
    int done = periodFrames_;  // frames of buffer_ already written
    while (!terminated_.load()) {
        if (done == periodFrames_) {
            // The gain once per buffer, under the output lock (this is a thread).
            writeRenderFrames(buffer_.data(), periodFrames_, bits_, signal_.gain(), signal_);
            done = 0;
        }
        const snd_pcm_sframes_t n =
            snd_pcm_writei(pcm_, buffer_.data() + static_cast<size_t>(done) * frameBytes,
                           static_cast<snd_pcm_uframes_t>(periodFrames_ - done));
        if (n > 0) {
            done += static_cast<int>(n);
            frames_.fetch_add(n, std::memory_order_relaxed);
        } else if (n == -EAGAIN || n == 0) {
            waitReady(pcm_);  // full: wait until the device takes more
        } else if (n == -EPIPE || n == -ESTRPIPE) {
            underruns_.fetch_add(1, std::memory_order_relaxed);
            snd_pcm_prepare(pcm_);
        } else {
            poll(nullptr, 0, kPollTimeoutMs);  // gone: wait for the owner's stop
        }
    }
}

}  // namespace sonvera
