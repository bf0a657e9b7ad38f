#include "audio/OpenASIO.h"

#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "audio/OutputSignal.h"
#include "audio/ThreadName.h"
#include "audio/WasAudio.h"
#include "engine/SampleRing.h"

namespace sonvera {

namespace {

const char* const kClientName = "Sonvera";

// The library's own messages go to stderr; the driver reports through its
// results and LastError instead, so the command line's output stays clean.
void quiet(const char*) {}

struct QuietLibrary {
    QuietLibrary() {
        jack_set_error_function(quiet);
        jack_set_info_function(quiet);
    }
};

// How long a server may take to admit a client. A running server answers
// in milliseconds; a frozen one (stopped, hung) never does, and waiting for
// it would hang whoever asked: the user-interface thread in the end.
constexpr auto kOpenTimeout = std::chrono::seconds(2);

// jack_client_open that gives up after kOpenTimeout (null: no server, or
// none that answers in time). The open runs on a thread of its own; when it
// answers late, that thread closes the client it got, so nothing is left
// behind but a thread waiting on the frozen server.
jack_client_t* openClient(const char* clientName, const std::string& server) {
    struct Pending {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;       // guarded by m
        bool abandoned = false;  // guarded by m
        jack_client_t* client = nullptr;
    };
    auto p = std::make_shared<Pending>();
    std::thread([p, name = std::string(clientName), server] {
        jack_status_t status{};
        jack_client_t* c = jack_client_open(
            name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
            server.c_str());
        std::unique_lock lock(p->m);
        if (p->abandoned) {
            lock.unlock();
            if (c) jack_client_close(c);
            return;
        }
        p->client = c;
        p->done = true;
        p->cv.notify_all();
    }).detach();
    std::unique_lock lock(p->m);
    if (!p->cv.wait_for(lock, kOpenTimeout, [&] { return p->done; })) {
        p->abandoned = true;
        return nullptr;
    }
    return p->client;
}

std::string defaultServerName() {
    const char* env = std::getenv("JACK_DEFAULT_SERVER");
    return env && *env ? env : "default";
}

// The audio ports with `flags`, physical ones first, without our own.
std::vector<std::string> portList(jack_client_t* c, unsigned long flags) {
    std::vector<std::string> physical, others;
    if (!c) return physical;
    const char** names = jack_get_ports(c, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags);
    for (const char** p = names; p && *p; ++p) {
        jack_port_t* port = jack_port_by_name(c, *p);
        if (!port || jack_port_is_mine(c, port)) continue;
        (jack_port_flags(port) & JackPortIsPhysical ? physical : others).emplace_back(*p);
    }
    if (names) jack_free(names);
    physical.insert(physical.end(), others.begin(), others.end());
    return physical;
}

std::string entry(const std::vector<std::string>& list, int i) {
    return i >= 0 && i < static_cast<int>(list.size()) ? list[i] : std::string();
}

}  // namespace

std::string AsioErrorText(int code) {
    switch (code) {
        case toInt(AsioResult::NotPresent):
            return "Hardware input or output is not present or available.";
        case toInt(AsioResult::HWMalfunction):
            return "Hardware is malfunctioning.";
        case toInt(AsioResult::InvalidParameter):
            return "Input parameter invalid.";
        case toInt(AsioResult::InvalidMode):
            return "Hardware is in a bad mode or used in a bad mode.";
        case toInt(AsioResult::SPNotAdvancing):
            return "Hardware is not running when sample position is inquired.";
        case toInt(AsioResult::NoClock):
            return "Sample clock or rate cannot be determined or is not present.";
        case toInt(AsioResult::NoMemory):
            return "Not enough memory for completing the request.";
        default:
            return "Unknow ASIO Error, ID: " + std::to_string(code);
    }
}

TAsioDriverList BuildAsioDriverList() {
    static QuietLibrary quietLibrary;
    TAsioDriverList list;
    const std::string name = defaultServerName();
    jack_client_t* c = openClient("Sonvera list", name);
    if (!c) return list;
    jack_client_close(c);
    list.push_back({name, std::getenv("JACK_DEFAULT_SERVER") ? "JACK_DEFAULT_SERVER" : "default"});
    return list;
}

TOpenASIO::TOpenASIO(NotifySink* sink) : sink_(sink) {
    static QuietLibrary quietLibrary;
}

TOpenASIO::~TOpenASIO() {
    Stop();
    DisposeBuffers();
    if (client_) jack_client_close(client_);
}

AsioResult TOpenASIO::Init(const std::string& server) {
    if (client_) return AsioResult::InvalidMode;
    server_ = server.empty() ? defaultServerName() : server;
    client_ = openClient(kClientName, server_);
    if (!client_) {
        lastError_ = "no JACK server '" + server_ + "' is running or answering";
        return AsioResult::NotPresent;
    }
    openRate_ = static_cast<int>(jack_get_sample_rate(client_));
    bufferSize_.store(static_cast<int>(jack_get_buffer_size(client_)));
    jack_set_process_callback(client_, &TOpenASIO::onProcess, this);
    // Once, as the server's thread for this client starts (not per period).
    jack_set_thread_init_callback(
        client_, [](void*) { NameThisThread("sv-jack-process"); }, nullptr);
    jack_set_buffer_size_callback(client_, &TOpenASIO::onBufferSize, this);
    jack_set_sample_rate_callback(client_, &TOpenASIO::onSampleRate, this);
    jack_on_info_shutdown(
        client_,
        [](jack_status_t code, const char* reason, void* self) {
            TOpenASIO::onShutdown(static_cast<int>(code), reason, self);
        },
        this);
    return AsioResult::Ok;
}

void TOpenASIO::GetChannels(int& inputs, int& outputs) const {
    inputs = static_cast<int>(GetChannelNames(true).size());
    outputs = static_cast<int>(GetChannelNames(false).size());
}

std::vector<std::string> TOpenASIO::GetChannelNames(bool input) const {
    // An input channel of ours is a source of the graph, and the reverse.
    if (notResponding()) return {};
    return portList(client_, input ? JackPortIsOutput : JackPortIsInput);
}

std::string TOpenASIO::GetChannelInfo(bool input, int channel) const {
    return entry(GetChannelNames(input), channel);
}

int TOpenASIO::GetBufferSize() const {
    return client_ ? bufferSize_.load() : 0;
}

int TOpenASIO::GetSampleRate() const {
    return client_ && !notResponding() ? static_cast<int>(jack_get_sample_rate(client_)) : 0;
}

AsioResult TOpenASIO::CreateBuffers(const AsioChannels& channels, SampleRing& ring,
                                    OutputSignal* signal) {
    if (!client_ || running() || measPort_) return AsioResult::InvalidMode;
    const std::vector<std::string> ins = GetChannelNames(true);
    const std::vector<std::string> outs = GetChannelNames(false);
    measSource_ = entry(ins, channels.input);
    if (measSource_.empty()) {
        lastError_ = "input channel " + std::to_string(channels.input + 1) + " is not there (" +
                     std::to_string(ins.size()) + " input channels)";
        return AsioResult::InvalidParameter;
    }
    const bool two = channels.inputV >= 0 && channels.inputV != channels.input;
    refSource_ = two ? entry(ins, channels.inputV) : std::string();
    if (two && refSource_.empty()) {
        lastError_ = "reference channel " + std::to_string(channels.inputV + 1) +
                     " is not there (" + std::to_string(ins.size()) + " input channels)";
        return AsioResult::InvalidParameter;
    }
    outDestination_ = signal ? entry(outs, channels.output) : std::string();
    measPort_ =
        jack_port_register(client_, "measurement", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (two)
        refPort_ =
            jack_port_register(client_, "reference", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (!outDestination_.empty())
        outPort_ = jack_port_register(client_, "test signal", JACK_DEFAULT_AUDIO_TYPE,
                                      JackPortIsOutput, 0);
    if (!measPort_ || (two && !refPort_) || (!outDestination_.empty() && !outPort_)) {
        lastError_ = "the JACK server refused a port";
        DisposeBuffers();
        return AsioResult::NoMemory;
    }
    kanalLabel_ = measSource_;
    refKanalLabel_ = refSource_;
    ring_ = &ring;
    signal_ = outPort_ ? signal : nullptr;
    return AsioResult::Ok;
}

AsioResult TOpenASIO::Start() {
    if (!client_ || !measPort_ || running()) return AsioResult::InvalidMode;
    const int rate = GetSampleRate();
    if (rate != kAsioSampleRate) {
        lastError_ = "the JACK server runs at " + std::to_string(rate) +
                     " samples/s; Sonvera measures at 48000 samples/s only";
        return AsioResult::NoClock;
    }
    running_.store(true);
    if (jack_activate(client_) != 0) {
        running_.store(false);
        lastError_ = "the JACK server did not activate the client";
        return AsioResult::HWMalfunction;
    }
    const auto connect = [&](const std::string& from, _jack_port* to) {
        return jack_connect(client_, from.c_str(), jack_port_name(to)) == 0;
    };
    bool ok = connect(measSource_, measPort_);
    if (refPort_) ok = ok && connect(refSource_, refPort_);
    if (outPort_)
        ok = ok && jack_connect(client_, jack_port_name(outPort_), outDestination_.c_str()) == 0;
    if (!ok) {
        lastError_ = "the JACK server did not connect the chosen channels";
        Stop();
        return AsioResult::HWMalfunction;
    }
    return AsioResult::Ok;
}

void TOpenASIO::Stop() {
    if (!client_ || !running_.exchange(false)) return;
    // A server that is gone or does not answer would only be waited for.
    if (!notResponding()) jack_deactivate(client_);
}

void TOpenASIO::DisposeBuffers() {
    if (running()) return;
    for (_jack_port** p : {&measPort_, &refPort_, &outPort_}) {
        if (*p && client_ && !notResponding()) jack_port_unregister(client_, *p);
        *p = nullptr;
    }
    ring_ = nullptr;
    signal_ = nullptr;
}

void ReleaseAsioDriver(std::unique_ptr<TOpenASIO> driver) {
    if (!driver) return;
    driver->Stop();
    if (!driver->stalled()) {
        driver->DisposeBuffers();
        driver.reset();
        return;
    }
    std::thread([d = driver.release()] { delete d; }).detach();
}

// --- callbacks (the server's threads)

void processAsioPeriod(SampleRing& ring, const float* meas, const float* ref, uint32_t frames,
                       float* out, OutputSignal* signal) {
    if (out && signal) {
        const double gain = signal->gainForCallback();
        // A level above full scale saturates, as the integer writers do.
        for (uint32_t i = 0; i < frames; ++i)
            out[i] = static_cast<float>(std::clamp(gain * signal->next(), -1.0, 1.0));
    }
    SampleRingWriter w(ring);
    if (ref) {
        for (uint32_t i = 0; i < frames; ++i)
            w.put(meas[i], ref[i]);
    } else {
        for (uint32_t i = 0; i < frames; ++i)
            w.put(meas[i]);
    }
    w.commit();
}

int TOpenASIO::onProcess(uint32_t frames, void* self) {
    auto* t = static_cast<TOpenASIO*>(self);
    if (!t->running_.load(std::memory_order_acquire)) return 0;
    const auto n = static_cast<jack_nframes_t>(frames);
    const auto buffer = [n](_jack_port* p) {
        return p ? static_cast<float*>(jack_port_get_buffer(p, n)) : nullptr;
    };
    processAsioPeriod(*t->ring_, buffer(t->measPort_), buffer(t->refPort_), frames,
                      buffer(t->outPort_), t->signal_);
    t->frames_.fetch_add(frames, std::memory_order_relaxed);
    return 0;
}

void TOpenASIO::flag() {
    noticeEvent_.release();
}

int TOpenASIO::onBufferSize(uint32_t frames, void* self) {
    auto* t = static_cast<TOpenASIO*>(self);
    // The server announces the size once at activation: only a change counts.
    if (t->bufferSize_.exchange(static_cast<int>(frames)) != static_cast<int>(frames)) {
        t->bufferNotice_.store(static_cast<int>(frames));
        t->flag();
    }
    return 0;
}

int TOpenASIO::onSampleRate(uint32_t rate, void* self) {
    auto* t = static_cast<TOpenASIO*>(self);
    if (static_cast<int>(rate) != kAsioSampleRate) {
        t->rateNotice_.store(static_cast<int>(rate));
        t->flag();
    }
    return 0;
}

void TOpenASIO::onShutdown(int, const char*, void* self) {
    auto* t = static_cast<TOpenASIO*>(self);
    t->serverLost_.store(true);
    t->shutdownNotice_.store(true);
    t->flag();
}

bool TOpenASIO::waitNotice(int timeoutMs) {
    return noticeEvent_.try_acquire_for(std::chrono::milliseconds(timeoutMs));
}

void TOpenASIO::checkPeriods() {
    const auto now = std::chrono::steady_clock::now();
    const int64_t frames = frames_.load(std::memory_order_relaxed);
    if (!running() || serverLost() || stalled() || frames != lastFrames_) {
        lastFrames_ = frames;
        lastPeriod_ = now;
        return;
    }
    if (now - lastPeriod_ > std::chrono::milliseconds(kStallMs)) {
        stalled_.store(true);
        stallNotice_.store(true);
    }
}

void TOpenASIO::postNotices() {
    if (!sink_) return;
    if (const int rate = rateNotice_.exchange(0); rate != 0 && rate != warnedRate_) {
        warnedRate_ = rate;
        sink_->post(NotifyCode::SampleRateWarning, rate);
    }
    if (bufferNotice_.exchange(0) != 0)
        sink_->post(NotifyCode::ResetASIODriver,
                    static_cast<int64_t>(AsioResetReason::BufferSizeChange));
    // The server is gone or does not answer: its rate cannot be read, so
    // no reset can help.
    const bool gone = shutdownNotice_.exchange(false);
    const bool frozen = stallNotice_.exchange(false);
    if (gone || frozen)
        sink_->post(NotifyCode::AudioNotResponding,
                    toArg(AudioNotRespondingArg::DriverUnavailable));
}

}  // namespace sonvera
