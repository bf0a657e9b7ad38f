#include "app/LiveInput.h"

#include <chrono>
#include <cstdio>

#include "app/CliCommon.h"
#include "audio/AsioIn.h"
#include "audio/DemoInput.h"
#include "audio/OpenASIO.h"
#include "audio/WasIn.h"
#include "audio/WaveIO.h"
#include "presets/TextTable.h"

namespace sonvera::cli {

volatile std::sig_atomic_t gStopSignal = 0;

namespace {

// A handler may interrupt the program anywhere, even inside malloc or printf, so it does nothing
// but store the number. A second signal overwrites the first.
extern "C" void onStopSignal(int sig) {
    gStopSignal = sig;
}

std::string text(int id) {
    // The command line speaks English.
    return GetText(id, kLangEnglish).toStdString();
}

class DemoLive final : public LiveInput {
  public:
    // The demo starts in the constructor, so openDemo returns a running input as the other open
    // functions do.
    DemoLive(SampleRing& ring, bool twoMics) : demo_(ring, twoMics) { demo_.start(); }
    std::string name() const override { return text(kDemoDeviceTextId); }
    int sampleRate() const override { return DemoInput::kSampleRate; }
    int64_t frames() const override { return demo_.framesWritten(); }
    void stop() override { demo_.stop(); }

  private:
    DemoInput demo_;
};

class PulseLive final : public LiveInput {
  public:
    // Init_Capture must have succeeded before this runs, because GetInInfo is read here once for
    // the name and the rate. The members are initialised in the order they are declared, so info_
    // is filled before in_ begins to use the audio.
    PulseLive(TWasAudio& audio, SampleRing& ring, CaptureRouting routing)
        : audio_(audio), info_(audio.GetInInfo()), in_(audio, ring, routing) {}
    std::string name() const override { return info_.Name; }
    int sampleRate() const override { return static_cast<int>(info_.sr); }
    int64_t frames() const override { return in_.framesCaptured(); }
    void stop() override {
        // The stream first, so the thread's wait ends at once; then the thread.
        audio_.StopIn();
        in_.Terminate();
        in_.WaitFor();
    }

  private:
    TWasAudio& audio_;
    TDevInfo info_;
    TwasIn in_;
};

// The multichannel driver's client and its notice thread.
class JackLive final : public LiveInput {
  public:
    explicit JackLive(EventQueue& sink) : driver_(std::make_unique<TOpenASIO>(&sink)) {}
    std::string name() const override { return name_; }
    int sampleRate() const override { return kAsioSampleRate; }
    int64_t frames() const override { return driver_ ? driver_->framesCaptured() : frames_; }
    void stop() override {
        if (!driver_) return;
        driver_->Stop();
        notices_.reset();  // terminates and joins
        frames_ = driver_->framesCaptured();
        // A server that stopped answering is not waited for.
        ReleaseAsioDriver(std::move(driver_));
    }
    void open(SampleRing& ring, const CaptureChoice& choice) {
        TOpenASIO& d = *driver_;
        if (d.Init(choice.device.value_or("")) != AsioResult::Ok)
            throw CliError{d.LastError() + " (start one, or name it with --device)"};
        const AsioChannels channels{choice.channel, choice.refChannel, -1};
        const auto failed = [&](AsioResult r) {
            return CliError{AsioErrorText(toInt(r)) + " " + d.LastError() +
                            " (see --list-devices --driver jack)"};
        };
        if (const AsioResult r = d.CreateBuffers(channels, ring, nullptr); r != AsioResult::Ok)
            throw failed(r);
        name_ = d.GetDriverName() + ": " + d.kanalLabel() +
                (d.twoInputs() ? " + " + d.refKanalLabel() : "");
        notices_ = std::make_unique<TAsioIn>(d);
        if (const AsioResult r = d.Start(); r != AsioResult::Ok) throw failed(r);
    }

  private:
    std::unique_ptr<TOpenASIO> driver_;  // null once stopped
    std::unique_ptr<TAsioIn> notices_;   // joined before the driver goes
    std::string name_;
    int64_t frames_ = 0;  // captured when it stopped
};

// The wave driver's capture thread on an ALSA device.
class AlsaLive final : public LiveInput {
  public:
    // Only stores the device name; openAlsa opens the device afterwards through in(), so that it
    // can turn a failure into a CliError.
    AlsaLive(SampleRing& ring, EventQueue& sink, std::string device)
        : device_(std::move(device)), in_(ring, &sink) {}
    std::string name() const override { return device_; }
    int sampleRate() const override { return kWaveSampleRate; }
    int64_t frames() const override { return in_.framesCaptured(); }
    void stop() override { in_.Stop(); }
    TWaveIn& in() { return in_; }

  private:
    std::string device_;
    TWaveIn in_;
};

// Connects without an event sink, just to read the names. The numbers printed count from 1, as
// --channel does, while CaptureChoice counts from 0.
int listJackChannels() {
    TOpenASIO driver(nullptr);
    if (driver.Init("") != AsioResult::Ok) throw CliError{driver.LastError()};
    std::printf("JACK server '%s' (%d samples/s, %d frames per period)\n",
                driver.GetDriverName().c_str(), driver.GetSampleRate(), driver.GetBufferSize());
    const std::vector<std::string> ins = driver.GetChannelNames(true);
    for (size_t i = 0; i < ins.size(); ++i)
        std::printf("  --channel %-3zu %s\n", i + 1, ins[i].c_str());
    return 0;
}

std::string requireServer(TWasAudio& audio, EventQueue* sink) {
    // A failed Init alone is tolerated as long as there are capture devices to offer; only a
    // failure with none is an error.
    if (!audio.Init(sink, NotifyCode::SessionEvent, false) && audio.Num_in() == 0)
        throw CliError{"no capture device available from the sound server: " + audio.LastError()};
    return audio.GetInDefault();
}

// Routing of a two-channel stream (0-based channels).
CaptureRouting routingFor(const CaptureChoice& choice, const TDeviceInfo& device) {
    // A mono device takes channel 0 and no reference. For example --channel 2 arrives as 1, and 1
    // >= 1 is refused, while a refChannel of -1 passes.
    const int channels = device.IsMono ? 1 : 2;
    if (choice.channel >= channels || choice.refChannel >= channels)
        throw CliError{"'" + device.DeviceId + "' has " + std::to_string(channels) +
                       " channel(s); choose --channel" +
                       (channels == 1 ? " 1 without --ref-channel" : " 1 or 2")};
    // The first flag tells whether channel 0 is the measured one, the second whether a reference
    // is wanted: channel 0 with refChannel 1 gives true, true.
    return CaptureRouting{choice.channel == 0, choice.refChannel >= 0};
}

}  // namespace

StopSignals::StopSignals() {
    // Cleared before the handlers are set, so a signal left from an earlier use does not stop this
    // command at once.
    gStopSignal = 0;
    // The braces zero sa_flags, so SA_RESTART is off and a blocking system call can return with
    // EINTR when a stop signal arrives.
    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // old_ has the same index order as kSignals; the destructor relies on that to restore each
    // disposition.
    for (size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], kSignals[i] == SIGPIPE ? &ignore : &stop, &old_[i]);
}

StopSignals::~StopSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &old_[i], nullptr);
}

void EventQueue::post(int code, int64_t arg) noexcept {
    try {
        {
            std::lock_guard lock(m_);
            events_.emplace_back(notifyCode(code), arg);
        }
        // Notified after the lock is released, so the woken thread need not wait for the mutex.
        cv_.notify_one();
    } catch (...) {
        // Out of memory: the event is lost and counted; the poster (an engine or driver
        // thread) carries on, and the main thread reports the count.
        dropped_.fetch_add(1, std::memory_order_relaxed);
    }
}

std::vector<std::pair<NotifyCode, int64_t>> EventQueue::take(int waitMs) {
    std::unique_lock lock(m_);
    // The predicate makes it return at once if events are already queued, and keep waiting on a
    // spurious wake-up. After waitMs without an event the result is empty.
    cv_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return !events_.empty(); });
    return std::exchange(events_, {});
}

std::unique_ptr<LiveInput> openDemo(SampleRing& ring, bool twoMics) {
    return std::make_unique<DemoLive>(ring, twoMics);
}

std::unique_ptr<LiveInput> openPulse(TWasAudio& audio, EventQueue& sink, SampleRing& ring,
                                     const CaptureChoice& choice) {
    const std::string def = requireServer(audio, &sink);
    const std::string device = choice.device.value_or(def);
    const int id = audio.GetInId(device);
    if (id < 0 && !choice.device)
        throw CliError{"the sound server's default input '" + device +
                       "' is no capture device (a monitor of an output is none); choose one with "
                       "--device (see --list-devices)"};
    if (id < 0) throw CliError{"no capture device '" + device + "' (see --list-devices)"};
    // Checked before the stream is opened, so a wrong channel opens nothing.
    const CaptureRouting routing = routingFor(choice, audio.Get_Info_In(id));
    const WasResult r = audio.Init_Capture(audio.Guid_in(id));
    if (r != WasResult::Ok) throw CliError{"cannot open '" + device + "': " + audio.LastError()};
    return std::make_unique<PulseLive>(audio, ring, routing);
}

std::unique_ptr<LiveInput> openJack(EventQueue& sink, SampleRing& ring,
                                    const CaptureChoice& choice) {
    auto live = std::make_unique<JackLive>(sink);
    try {
        live->open(ring, choice);
    } catch (...) {
        // Takes down whatever open() had set up, then passes the same error on.
        live->stop();
        throw;
    }
    return live;
}

std::unique_ptr<LiveInput> openAlsa(EventQueue& sink, SampleRing& ring,
                                    const CaptureChoice& choice) {
    if (choice.channel > 1 || choice.refChannel > 1)
        throw CliError{"the wave driver opens two channels; choose --channel 1 or 2"};
    auto live = std::make_unique<AlsaLive>(ring, sink, choice.device.value_or("default"));
    // 32-bit samples: the finer steps cost nothing at 48 kHz.
    if (live->in().Open(live->name(), true, {choice.channel == 0, choice.refChannel >= 0}) !=
        WaveResult::Ok)
        throw CliError{live->in().LastError() + " (see --list-devices --driver alsa)"};
    return live;
}

int listDevices(const std::string& driver) {
    if (driver == "jack") return listJackChannels();
    if (driver == "alsa") {
        for (const TWaveDeviceInfo& d : WaveDevices(true, true))
            std::printf("%-40s %s\n", d.name.c_str(), d.description.c_str());
        return 0;
    }
    if (driver == "demo") {
        std::printf("%-40s %s (default)\n", kDemoDeviceId, text(kDemoDeviceTextId).c_str());
        return 0;
    }
    // Any other driver name ends up here, at the sound server.
    TWasAudio audio;
    const std::string def = requireServer(audio, nullptr);
    for (int i = 0; i < audio.Num_in(); ++i) {
        const TDeviceInfo d = audio.Get_Info_In(i);
        std::printf("%-40s %s%s%s\n", d.DeviceId.c_str(), d.DeviceName.c_str(),
                    d.IsMono ? " (mono)" : "", d.DeviceId == def ? " (default)" : "");
    }
    return 0;
}

}  // namespace sonvera::cli
