#include "audio/WasAudio.h"

#include <pulse/pulseaudio.h>

#include <strings.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <semaphore>

#include "engine/ThreadSafety.h"

namespace sonvera {

namespace {

// The server delivers capture data in fragments of this length: shorter
// than the level calculation's 25 ms pass, so that every pass finds fresh
// samples, and long enough that capture wakes only 50 times a second.
constexpr uint32_t kCaptureFragmentMs = 20;
// Render buffering: long enough to ride out a busy machine without gaps in
// the test signal (a gap would lower the level being measured), short enough
// that switching it on and off still feels immediate.
constexpr uint32_t kRenderTargetMs = 300;
constexpr uint32_t kRenderRequestMs = 20;
// Rate of the tick that wakes bounded waits even when the server is silent.
constexpr int kTickUs = 50000;

const char* const kNotInitialized = "WSA not initialized";
const char* const kUnknownDevice = "Unknow Device";

struct VolumeState {
    bool known = false;
    bool hasVolume = false;
    pa_cvolume volume{};
    bool muted = false;

    // Takes a new reading; true when a known reading changed.
    bool update(bool has, const pa_cvolume& v, bool mute) {
        const bool changed =
            known && (has != hasVolume || mute != muted || (has && !pa_cvolume_equal(&v, &volume)));
        known = true;
        hasVolume = has;
        volume = v;
        muted = mute;
        return changed;
    }
    double linear() const {
        return hasVolume ? pa_sw_volume_to_linear(pa_cvolume_avg(&volume)) : 1.0;
    }
};

int32_t tenthsOfDb(double linear) {
    if (!(linear > 0) || !std::isfinite(linear)) return kNoSessionVolume;
    return static_cast<int32_t>(std::lround(200.0 * std::log10(linear)));
}

pa_sample_format_t formatOfBits(int bits) {
    switch (bits) {
        case 16:
            return PA_SAMPLE_S16LE;
        case 24:
            return PA_SAMPLE_S24LE;
        case 32:
            return PA_SAMPLE_S32LE;
        default:
            return PA_SAMPLE_INVALID;
    }
}

int bitsOfFormat(pa_sample_format_t f) {
    switch (f) {
        case PA_SAMPLE_S16LE:
            return 16;
        case PA_SAMPLE_S24LE:
            return 24;
        case PA_SAMPLE_S32LE:
            return 32;
        default:
            return 0;
    }
}

uint32_t bytesFor(uint32_t ms, const pa_sample_spec& spec) {
    return static_cast<uint32_t>(pa_usec_to_bytes(uint64_t{ms} * 1000, &spec));
}

struct Endpoint {
    TDeviceInfo info;
    uint32_t index = PA_INVALID_INDEX;
    pa_channel_map map{};
};

// What the server offers for an endpoint of this many channels: every integer
// width and 48 kHz in shared mode (the server converts), 44.1 kHz only when
// probing beyond 48 kHz, never exclusive.
TDeviceInfo probeEndpoint(const char* name, const char* description, int channels, bool fix48k) {
    TDeviceInfo d;
    d.DeviceName = (description && *description) ? description : kUnknownDevice;
    d.DeviceId = name ? name : "";
    d.isExtensible = true;
    d.can16 = d.can24 = d.can32 = d.can3224 = true;
    d.can48 = true;
    d.can441 = !fix48k;
    d.IsMono = channels == 1;
    d.canExclusive = false;
    return d;
}

std::string indexed(const char* text, int id) {
    return std::string(text) + std::to_string(id);
}

int findId(const std::vector<Endpoint>& list, const std::string& guid) {
    int found = -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (strcasecmp(list[i].info.DeviceId.c_str(), guid.c_str()) == 0)
            found = static_cast<int>(i);
    return found;
}

// The threaded main loop's lock as a capability. libpulse calls every
// callback of ours on its loop thread with this lock held; the owner thread
// and the capture and render threads take it through TWasAudio's operations.
class CAPABILITY("mutex") LoopLock {
  public:
    explicit LoopLock(pa_threaded_mainloop* const& ml) : ml_(ml) {}
    void lock() ACQUIRE() { pa_threaded_mainloop_lock(ml_); }
    void unlock() RELEASE() { pa_threaded_mainloop_unlock(ml_); }

  private:
    pa_threaded_mainloop* const& ml_;
};

}  // namespace

// The callbacks (static on*) run on the loop thread with the loop lock held,
// which the analysis cannot see through libpulse's C interface: they are
// marked NO_THREAD_SAFETY_ANALYSIS and only read and write what the members
// below say is guarded by loop.
struct TWasAudio::Impl {
    explicit Impl(TWasAudio& o) : owner(o) {}

    // Set up by TWasAudio's constructor before the loop starts, then fixed:
    TWasAudio& owner;
    pa_threaded_mainloop* ml = nullptr;
    pa_mainloop_api* api = nullptr;
    pa_time_event* tick = nullptr;
    LoopLock loop{ml};
    using Lock = BasicLock<LoopLock>;

    // The connection: replaced only by the owner thread with the lock held.
    pa_context* ctx = nullptr;

    // Guarded by loop:
    std::vector<Endpoint> inputs GUARDED_BY(loop), outputs GUARDED_BY(loop);
    std::vector<Endpoint>* filling GUARDED_BY(loop) = nullptr;
    bool fillFix48k GUARDED_BY(loop) = true;
    std::string defaultSource GUARDED_BY(loop), defaultSink GUARDED_BY(loop);
    std::string lastError GUARDED_BY(loop);
    NotifySink* sink GUARDED_BY(loop) = nullptr;
    NotifyCode messSub GUARDED_BY(loop) = NotifyCode::SessionEvent;
    bool preferExclusive GUARDED_BY(loop) = false;

    pa_stream* cap GUARDED_BY(loop) = nullptr;
    TDevInfo inInfo GUARDED_BY(loop);
    size_t capFrameBytes GUARDED_BY(loop) = 0;
    uint32_t capSourceIndex GUARDED_BY(loop) = PA_INVALID_INDEX;
    VolumeState sourceVol GUARDED_BY(loop), sourceOutputVol GUARDED_BY(loop);
    bool capReported GUARDED_BY(loop) = false;
    bool capRunning GUARDED_BY(loop) = false;  // opened; a failure from now on is a lost device
    bool capSuspended GUARDED_BY(loop) = false;

    pa_stream* ren GUARDED_BY(loop) = nullptr;
    TDevInfo outInfo GUARDED_BY(loop);
    size_t renFrameBytes GUARDED_BY(loop) = 0;
    uint32_t renSinkIndex GUARDED_BY(loop) = PA_INVALID_INDEX;
    VolumeState sinkVol GUARDED_BY(loop), sinkInputVol GUARDED_BY(loop);

    // Thread-safe by themselves (released by callbacks, taken by the threads):
    std::counting_semaphore<> capEvent{0};
    std::counting_semaphore<> renEvent{0};

    void signal() { pa_threaded_mainloop_signal(ml, 0); }

    void post(NotifyCode code, int64_t arg) REQUIRES(loop) {
        if (sink) sink->post(code, arg);
    }

    // Waits (lock held) until pred holds or the time is up. The tick wakes the
    // wait at least every 50 ms, so the deadline holds even if the server
    // never answers.
    template <class Pred>
    bool waitUntil(Pred pred, int timeoutMs = kServerTimeoutMs) REQUIRES(loop) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!pred()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            pa_threaded_mainloop_wait(ml);
        }
        return true;
    }

    bool waitOp(pa_operation* op) REQUIRES(loop) {
        if (!op) {
            lastError = ctx ? pa_strerror(pa_context_errno(ctx)) : "no connection";
            return false;
        }
        const bool done =
            waitUntil([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
        const bool ok = done && pa_operation_get_state(op) == PA_OPERATION_DONE;
        if (!done) {
            pa_operation_cancel(op);
            lastError = "the sound server did not answer in time";
        }
        pa_operation_unref(op);
        return ok;
    }

    // --- tick

    static void armTick(pa_mainloop_api* a, pa_time_event* e) {
        timeval tv;
        pa_gettimeofday(&tv);
        pa_timeval_add(&tv, kTickUs);
        a->time_restart(e, &tv);
    }
    static void onTick(pa_mainloop_api* a, pa_time_event* e, const timeval*, void* ud) {
        static_cast<Impl*>(ud)->signal();
        armTick(a, e);
    }

    // --- connection

    static void onContextState(pa_context* c, void* ud) NO_THREAD_SAFETY_ANALYSIS {
        auto* self = static_cast<Impl*>(ud);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c))) self->captureLost();
        self->signal();
    }

    WasResult connect() REQUIRES(loop) {
        if (ctx && pa_context_get_state(ctx) == PA_CONTEXT_READY) return WasResult::Ok;
        dropContext();
        ctx = pa_context_new(api, "Sonvera");
        if (!ctx) {
            lastError = "cannot create a sound server connection";
            return WasResult::NotConnected;
        }
        pa_context_set_state_callback(ctx, &Impl::onContextState, this);
        if (pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            lastError = std::string("no sound server: ") + pa_strerror(pa_context_errno(ctx));
            dropContext();
            return WasResult::NotConnected;
        }
        const bool answered = waitUntil([&] {
            const auto s = pa_context_get_state(ctx);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        });
        if (!answered || pa_context_get_state(ctx) != PA_CONTEXT_READY) {
            lastError = answered
                            ? std::string("no sound server: ") + pa_strerror(pa_context_errno(ctx))
                            : "the sound server did not answer within 5 s";
            dropContext();
            return answered ? WasResult::NotConnected : WasResult::Timeout;
        }
        pa_context_set_subscribe_callback(ctx, &Impl::onSubscription, this);
        const auto mask = static_cast<pa_subscription_mask_t>(
            PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT |
            PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SINK_INPUT);
        waitOp(pa_context_subscribe(ctx, mask, &Impl::onSuccess, this));
        return WasResult::Ok;
    }

    // Drops the connection and the streams on it (lock held).
    void dropContext() REQUIRES(loop) {
        closeCapture();
        closeRender();
        if (!ctx) return;
        pa_context_set_state_callback(ctx, nullptr, nullptr);
        pa_context_set_subscribe_callback(ctx, nullptr, nullptr);
        pa_context_disconnect(ctx);
        pa_context_unref(ctx);
        ctx = nullptr;
    }

    static void onSuccess(pa_context*, int, void* ud) { static_cast<Impl*>(ud)->signal(); }
    static void onStreamSuccess(pa_stream*, int, void* ud) { static_cast<Impl*>(ud)->signal(); }

    // --- enumeration

    static void onServerInfo(pa_context*, const pa_server_info* i,
                             void* ud) NO_THREAD_SAFETY_ANALYSIS {
        auto* self = static_cast<Impl*>(ud);
        if (i) {
            self->defaultSource = i->default_source_name ? i->default_source_name : "";
            self->defaultSink = i->default_sink_name ? i->default_sink_name : "";
        }
        self->signal();
    }

    static void onSource(pa_context*, const pa_source_info* i, int eol,
                         void* ud) NO_THREAD_SAFETY_ANALYSIS {
        auto* self = static_cast<Impl*>(ud);
        // A monitor replays what a sink plays; it is no input to measure.
        if (!eol && i && i->monitor_of_sink == PA_INVALID_INDEX) {
            Endpoint e{
                probeEndpoint(i->name, i->description, i->sample_spec.channels, self->fillFix48k),
                i->index, i->channel_map};
            self->filling->push_back(std::move(e));
        }
        if (eol) self->signal();
    }

    static void onSink(pa_context*, const pa_sink_info* i, int eol,
                       void* ud) NO_THREAD_SAFETY_ANALYSIS {
        auto* self = static_cast<Impl*>(ud);
        if (!eol && i) {
            Endpoint e{
                probeEndpoint(i->name, i->description, i->sample_spec.channels, self->fillFix48k),
                i->index, i->channel_map};
            self->filling->push_back(std::move(e));
        }
        if (eol) self->signal();
    }

    bool enumerate(bool fix48k) REQUIRES(loop) {
        inputs.clear();
        outputs.clear();
        defaultSource.clear();
        defaultSink.clear();
        if (connect() != WasResult::Ok) return false;
        fillFix48k = fix48k;
        bool ok = waitOp(pa_context_get_server_info(ctx, &Impl::onServerInfo, this));
        filling = &inputs;
        ok = ok && waitOp(pa_context_get_source_info_list(ctx, &Impl::onSource, this));
        filling = &outputs;
        ok = ok && waitOp(pa_context_get_sink_info_list(ctx, &Impl::onSink, this));
        filling = nullptr;
        if (!ok) {
            inputs.clear();
            outputs.clear();
        }
        return ok;
    }

    // --- session events

    static void onSubscription(pa_context* c, pa_subscription_event_type_t t, uint32_t idx,
                               void* ud) NO_THREAD_SAFETY_ANALYSIS {
        auto* self = static_cast<Impl*>(ud);
        if ((t & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_CHANGE) return;
        const auto facility = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        pa_operation* op = nullptr;
        if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && self->cap && idx == self->capSourceIndex)
            op = pa_context_get_source_info_by_index(c, idx, &Impl::onSourceVolume, self);
        else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT && self->cap &&
                 idx == pa_stream_get_index(self->cap))
            op = pa_context_get_source_output_info(c, idx, &Impl::onSourceOutputVolume, self);
        else if (facility == PA_SUBSCRIPTION_EVENT_SINK && self->ren && idx == self->renSinkIndex)
            op = pa_context_get_sink_info_by_index(c, idx, &Impl::onSinkVolume, self);
        else if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT && self->ren &&
                 idx == pa_stream_get_index(self->ren))
            op = pa_context_get_sink_input_info(c, idx, &Impl::onSinkInputVolume, self);
        if (op) pa_operation_unref(op);
    }

    // A change of the capture device's or the capture stream's volume or mute
    // invalidates a calibration: tell the owner.
    static void onSourceVolume(pa_context*, const pa_source_info* i, int eol,
                               void* ud) NO_THREAD_SAFETY_ANALYSIS {
        auto* self = static_cast<Impl*>(ud);
        if (!eol && i && self->sourceVol.update(true, i->volume, i->mute))
            self->post(self->messSub, toArg(SessionEventArg::ChannelVolume));
        if (eol) self->signal();
    }
    static void onSourceOutputVolume(pa_context*, const pa_source_output_info* i, int eol,
                                     void* ud) NO_THREAD_SAFETY_ANALYSIS {
        auto* self = static_cast<Impl*>(ud);
        if (!eol && i && self->sourceOutputVol.update(i->has_volume, i->volume, i->mute))
            self->post(self->messSub, toArg(SessionEventArg::VolumeChanged));
        if (eol) self->signal();
    }
    static void onSinkVolume(pa_context*, const pa_sink_info* i, int eol,
                             void* ud) NO_THREAD_SAFETY_ANALYSIS {
        auto* self = static_cast<Impl*>(ud);
        if (!eol && i) self->sinkVol.update(true, i->volume, i->mute);
        if (eol) self->signal();
    }
    static void onSinkInputVolume(pa_context*, const pa_sink_input_info* i, int eol,
                                  void* ud) NO_THREAD_SAFETY_ANALYSIS {
        auto* self = static_cast<Impl*>(ud);
        if (!eol && i) self->sinkInputVol.update(i->has_volume, i->volume, i->mute);
        if (eol) self->signal();
    }

    // --- capture

    // Reports the loss of a running capture stream once (lock held).
    void captureLost() REQUIRES(loop) {
        if (!cap || !capRunning || capReported) return;
        capReported = true;
        owner.captureLost_.store(true);
        post(messSub, toArg(SessionEventArg::StateChanged));
        post(NotifyCode::AudioNotResponding, toArg(AudioNotRespondingArg::LostCaptureStream));
        capEvent.release();
    }

    static void onCaptureState(pa_stream* s, void* ud) NO_THREAD_SAFETY_ANALYSIS {
        auto* self = static_cast<Impl*>(ud);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s))) self->captureLost();
        self->signal();
    }
    static void onCaptureRead(pa_stream*, size_t, void* ud) {
        static_cast<Impl*>(ud)->capEvent.release();
    }
    static void onCaptureSuspended(pa_stream* s, void* ud) NO_THREAD_SAFETY_ANALYSIS {
        auto* self = static_cast<Impl*>(ud);
        const bool suspended = pa_stream_is_suspended(s) == 1;
        if (suspended != self->capSuspended) {
            self->capSuspended = suspended;
            self->post(self->messSub, toArg(SessionEventArg::StateChanged));
        }
    }

    WasResult openCapture(const std::string& guid) REQUIRES(loop) {
        closeCapture();
        owner.captureLost_.store(false);
        capReported = false;
        const WasResult r = connect();
        if (r != WasResult::Ok) return r;
        const int id = findId(inputs, guid);
        if (id < 0) {
            lastError = "no capture endpoint '" + guid + "'";
            return WasResult::NoEndpoint;
        }
        const Endpoint& e = inputs[id];
        TDevInfo info;
        info.Name = e.info.DeviceName;
        info.Guid = e.info.DeviceId;
        info.id = id;
        info.isMono = e.info.IsMono;
        info.isEx = e.info.canExclusive;
        // The widest supported width wins; 48 kHz wins over 44.1 kHz.
        info.bits = e.info.can32 ? 32 : e.info.can24 ? 24 : 16;
        info.sr = e.info.can48 ? 48000 : 44100;

        pa_sample_spec spec{formatOfBits(info.bits), info.sr, uint8_t(info.isMono ? 1 : 2)};
        // The device's own first channels, so that the server never mixes
        // channels together (a mixed channel is no microphone).
        pa_channel_map map;
        pa_channel_map_init(&map);
        map.channels = spec.channels;
        for (int c = 0; c < spec.channels; ++c)
            map.map[c] = c < e.map.channels ? e.map.map[c] : PA_CHANNEL_POSITION_MONO;
        if (!pa_channel_map_valid(&map))
            pa_channel_map_init_auto(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);

        cap = pa_stream_new(ctx, "Sonvera measurement input", &spec, &map);
        if (!cap) {
            lastError = pa_strerror(pa_context_errno(ctx));
            return WasResult::StreamFailed;
        }
        pa_stream_set_state_callback(cap, &Impl::onCaptureState, this);
        pa_stream_set_read_callback(cap, &Impl::onCaptureRead, this);
        pa_stream_set_suspended_callback(cap, &Impl::onCaptureSuspended, this);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = bytesFor(kCaptureFragmentMs, spec);
        // A stream never follows its device elsewhere: measuring another
        // microphone than the chosen one would be a wrong measurement.
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE | PA_STREAM_NO_REMIX_CHANNELS);
        if (pa_stream_connect_record(cap, e.info.DeviceId.c_str(), &attr, flags) < 0)
            return failCapture();
        pa_stream* const stream = cap;  // only the owner thread replaces it
        const bool answered = waitUntil([stream] {
            const auto s = pa_stream_get_state(stream);
            return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
        });
        if (!answered || pa_stream_get_state(cap) != PA_STREAM_READY) return failCapture(answered);

        const pa_sample_spec* actual = pa_stream_get_sample_spec(cap);
        info.bits = bitsOfFormat(actual->format);
        info.sr = actual->rate;
        info.isMono = actual->channels == 1;
        capFrameBytes = pa_frame_size(actual);
        const pa_buffer_attr* got = pa_stream_get_buffer_attr(cap);
        info.buffer = got ? static_cast<uint32_t>(got->fragsize / capFrameBytes) : 0;
        info.latenz = info.sr ? info.buffer * 1000 / info.sr : 0;
        info.defPerMs = info.minPerMs = static_cast<int32_t>(info.latenz);
        inInfo = info;
        capRunning = true;
        capSourceIndex = pa_stream_get_device_index(cap);
        capSuspended = pa_stream_is_suspended(cap) == 1;

        sourceVol = {};
        sourceOutputVol = {};
        waitOp(
            pa_context_get_source_info_by_index(ctx, capSourceIndex, &Impl::onSourceVolume, this));
        waitOp(pa_context_get_source_output_info(ctx, pa_stream_get_index(cap),
                                                 &Impl::onSourceOutputVolume, this));
        return WasResult::Ok;
    }

    WasResult failCapture(bool answered = true) REQUIRES(loop) {
        lastError = answered ? std::string("the capture stream failed: ") +
                                   pa_strerror(pa_context_errno(ctx))
                             : "the sound server did not open the capture stream within 5 s";
        closeCapture();
        return answered ? WasResult::StreamFailed : WasResult::Timeout;
    }

    void closeCapture() REQUIRES(loop) {
        if (!cap) return;
        pa_stream_set_state_callback(cap, nullptr, nullptr);
        pa_stream_set_read_callback(cap, nullptr, nullptr);
        pa_stream_set_suspended_callback(cap, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(cap))) pa_stream_disconnect(cap);
        pa_stream_unref(cap);
        cap = nullptr;
        capRunning = false;
        capSourceIndex = PA_INVALID_INDEX;
        capFrameBytes = 0;
        inInfo = TDevInfo{};
        sourceVol = {};
        sourceOutputVol = {};
    }

    // --- render

    static void onRenderState(pa_stream*, void* ud) { static_cast<Impl*>(ud)->signal(); }
    static void onRenderUnderflow(pa_stream*, void* ud) {
        static_cast<Impl*>(ud)->owner.renderUnderflows_.fetch_add(1);
    }
    static void onRenderWrite(pa_stream*, size_t, void* ud) {
        static_cast<Impl*>(ud)->renEvent.release();
    }

    WasResult openRender(const std::string& guid, int sr, int bits) REQUIRES(loop) {
        closeRender();
        if (formatOfBits(bits) == PA_SAMPLE_INVALID || (sr != 48000 && sr != 44100)) {
            lastError = "unsupported render format";
            return WasResult::BadArgument;
        }
        const WasResult r = connect();
        if (r != WasResult::Ok) return r;
        const int id = findId(outputs, guid);
        if (id < 0) {
            lastError = "no render endpoint '" + guid + "'";
            return WasResult::NoEndpoint;
        }
        const Endpoint& e = outputs[id];
        pa_sample_spec spec{formatOfBits(bits), static_cast<uint32_t>(sr), 2};
        pa_channel_map map;
        pa_channel_map_init_stereo(&map);
        ren = pa_stream_new(ctx, "Sonvera test signal", &spec, &map);
        if (!ren) {
            lastError = pa_strerror(pa_context_errno(ctx));
            return WasResult::StreamFailed;
        }
        pa_stream_set_state_callback(ren, &Impl::onRenderState, this);
        pa_stream_set_write_callback(ren, &Impl::onRenderWrite, this);
        pa_stream_set_underflow_callback(ren, &Impl::onRenderUnderflow, this);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = bytesFor(kRenderTargetMs, spec);
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = bytesFor(kRenderRequestMs, spec);
        attr.fragsize = static_cast<uint32_t>(-1);
        // Without latency adjustment the server keeps the whole target
        // buffered for this stream: slack against a busy machine.
        const auto flags =
            static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_START_CORKED);
        if (pa_stream_connect_playback(ren, e.info.DeviceId.c_str(), &attr, flags, nullptr,
                                       nullptr) < 0)
            return failRender();
        pa_stream* const stream = ren;  // only the owner thread replaces it
        const bool answered = waitUntil([stream] {
            const auto s = pa_stream_get_state(stream);
            return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
        });
        if (!answered || pa_stream_get_state(ren) != PA_STREAM_READY) return failRender(answered);

        // The writer follows the format the stream actually has.
        const pa_sample_spec* actual = pa_stream_get_sample_spec(ren);
        TDevInfo info;
        info.Name = e.info.DeviceName;
        info.Guid = e.info.DeviceId;
        info.id = id;
        info.bits = bitsOfFormat(actual->format);
        info.sr = actual->rate;
        renFrameBytes = pa_frame_size(actual);
        const pa_buffer_attr* got = pa_stream_get_buffer_attr(ren);
        info.buffer = got ? static_cast<uint32_t>(got->tlength / renFrameBytes) : 0;
        info.latenz = info.sr ? info.buffer * 1000 / info.sr : 0;
        info.defPerMs = info.minPerMs = static_cast<int32_t>(kRenderRequestMs);
        outInfo = info;
        renSinkIndex = pa_stream_get_device_index(ren);
        sinkVol = {};
        sinkInputVol = {};
        waitOp(pa_context_get_sink_info_by_index(ctx, renSinkIndex, &Impl::onSinkVolume, this));
        waitOp(pa_context_get_sink_input_info(ctx, pa_stream_get_index(ren),
                                              &Impl::onSinkInputVolume, this));
        return WasResult::Ok;
    }

    WasResult failRender(bool answered = true) REQUIRES(loop) {
        lastError = answered ? std::string("the render stream failed: ") +
                                   pa_strerror(pa_context_errno(ctx))
                             : "the sound server did not open the render stream within 5 s";
        closeRender();
        return answered ? WasResult::StreamFailed : WasResult::Timeout;
    }

    void closeRender() REQUIRES(loop) {
        if (!ren) return;
        pa_stream_set_state_callback(ren, nullptr, nullptr);
        pa_stream_set_write_callback(ren, nullptr, nullptr);
        pa_stream_set_underflow_callback(ren, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(ren))) pa_stream_disconnect(ren);
        pa_stream_unref(ren);
        ren = nullptr;
        renSinkIndex = PA_INVALID_INDEX;
        renFrameBytes = 0;
        outInfo = TDevInfo{};
        sinkVol = {};
        sinkInputVol = {};
    }
};

// ---------------------------------------------------------------------------

TWasAudio::TWasAudio() : d_(std::make_unique<Impl>(*this)) {
    d_->ml = pa_threaded_mainloop_new();
    if (!d_->ml) return;
    pa_threaded_mainloop_set_name(d_->ml, "sv-pulse");
    d_->api = pa_threaded_mainloop_get_api(d_->ml);
    timeval tv;
    pa_gettimeofday(&tv);
    pa_timeval_add(&tv, kTickUs);
    d_->tick = d_->api->time_new(d_->api, &tv, &Impl::onTick, d_.get());
    if (pa_threaded_mainloop_start(d_->ml) < 0) {
        d_->api->time_free(d_->tick);
        pa_threaded_mainloop_free(d_->ml);
        d_->ml = nullptr;
    }
}

TWasAudio::~TWasAudio() {
    if (!d_->ml) return;
    {
        Impl::Lock l(d_->loop);
        d_->dropContext();
        d_->api->time_free(d_->tick);
    }
    pa_threaded_mainloop_stop(d_->ml);
    pa_threaded_mainloop_free(d_->ml);
}

bool TWasAudio::Init(NotifySink* sink, NotifyCode messSub, bool preferExclusive) {
    if (!d_->ml) return false;
    {
        Impl::Lock l(d_->loop);
        d_->sink = sink;
        d_->messSub = messSub;
    }
    return Rescan(preferExclusive, true);
}

bool TWasAudio::Rescan(bool preferExclusive, bool fix48k) {
    if (!d_->ml) return false;
    Impl::Lock l(d_->loop);
    d_->preferExclusive = preferExclusive;
    // A running stream keeps its connection: re-enumerating only reads lists.
    const bool ok = d_->enumerate(fix48k);
    initialized_.store(ok);
    defaultInId_ = findId(d_->inputs, d_->defaultSource);
    defaultOutId_ = findId(d_->outputs, d_->defaultSink);
    if (ok && (d_->inputs.empty() || d_->outputs.empty()))
        d_->lastError = d_->inputs.empty() ? "the sound server has no capture endpoint"
                                           : "the sound server has no render endpoint";
    return ok && !d_->inputs.empty() && !d_->outputs.empty();
}

int TWasAudio::Num_in() const {
    if (!initialized()) return 0;
    Impl::Lock l(d_->loop);
    return static_cast<int>(d_->inputs.size());
}

int TWasAudio::Num_out() const {
    if (!initialized()) return 0;
    Impl::Lock l(d_->loop);
    return static_cast<int>(d_->outputs.size());
}

namespace {

// Entry id of a list, or null for a bad id.
const Endpoint* entry(const std::vector<Endpoint>& list, int id) {
    return id >= 0 && id < static_cast<int>(list.size()) ? &list[id] : nullptr;
}

}  // namespace

std::string TWasAudio::Name_in(int id) const {
    if (!initialized()) return kNotInitialized;
    Impl::Lock l(d_->loop);
    const Endpoint* e = entry(d_->inputs, id);
    return e ? e->info.DeviceName : indexed("Invalid WSA - In - Device, id: ", id);
}

std::string TWasAudio::Name_out(int id) const {
    if (!initialized()) return kNotInitialized;
    Impl::Lock l(d_->loop);
    const Endpoint* e = entry(d_->outputs, id);
    return e ? e->info.DeviceName : indexed("Invalid WSA - Out - Device, id: ", id);
}

std::string TWasAudio::Guid_in(int id) const {
    if (!initialized()) return {};
    Impl::Lock l(d_->loop);
    const Endpoint* e = entry(d_->inputs, id);
    return e ? e->info.DeviceId : std::string();
}

std::string TWasAudio::Guid_out(int id) const {
    if (!initialized()) return {};
    Impl::Lock l(d_->loop);
    const Endpoint* e = entry(d_->outputs, id);
    return e ? e->info.DeviceId : std::string();
}

TDeviceInfo TWasAudio::Get_Info_In(int id) const {
    TDeviceInfo bad;
    bad.DeviceName = indexed("Invalid Id (WASAudio In) ", id);
    if (!initialized()) return bad;
    Impl::Lock l(d_->loop);
    const Endpoint* e = entry(d_->inputs, id);
    return e ? e->info : bad;
}

TDeviceInfo TWasAudio::Get_Info_Out(int id) const {
    TDeviceInfo bad;
    bad.DeviceName = indexed("Invalid Id (WASAudio Out) ", id);
    if (!initialized()) return bad;
    Impl::Lock l(d_->loop);
    const Endpoint* e = entry(d_->outputs, id);
    return e ? e->info : bad;
}

int TWasAudio::GetInId(const std::string& guid) const {
    if (!d_->ml) return -1;
    Impl::Lock l(d_->loop);
    return findId(d_->inputs, guid);
}

int TWasAudio::GetOutId(const std::string& guid) const {
    if (!d_->ml) return -1;
    Impl::Lock l(d_->loop);
    return findId(d_->outputs, guid);
}

std::string TWasAudio::GetInDefault() const {
    if (!d_->ml) return {};
    Impl::Lock l(d_->loop);
    return d_->defaultSource;
}

std::string TWasAudio::GetOutDefault() const {
    if (!d_->ml) return {};
    Impl::Lock l(d_->loop);
    return d_->defaultSink;
}

WasResult TWasAudio::Init_Capture(const std::string& devGuid) {
    if (!d_->ml) return WasResult::NotConnected;
    Impl::Lock l(d_->loop);
    return d_->openCapture(devGuid);
}

void TWasAudio::StopIn() {
    if (!d_->ml) return;
    Impl::Lock l(d_->loop);
    d_->closeCapture();
    d_->capEvent.release();  // let a waiting capture thread see the end at once
}

WasResult TWasAudio::Init_Render(const std::string& devGuid, int sr, bool /*exclusiv*/, int bits) {
    if (!d_->ml) return WasResult::NotConnected;
    Impl::Lock l(d_->loop);
    return d_->openRender(devGuid, sr, bits);
}

WasResult TWasAudio::Start_Render() {
    if (!d_->ml) return WasResult::NotConnected;
    Impl::Lock l(d_->loop);
    if (!d_->ren) return WasResult::StreamFailed;
    return d_->waitOp(pa_stream_cork(d_->ren, 0, &Impl::onStreamSuccess, d_.get()))
               ? WasResult::Ok
               : WasResult::StreamFailed;
}

void TWasAudio::Stop_Render() {
    if (!d_->ml) return;
    Impl::Lock l(d_->loop);
    d_->closeRender();
    d_->renEvent.release();
}

uint32_t TWasAudio::Get_Out_Buffer_Size() const {
    return GetOutInfo().buffer;
}

TDevInfo TWasAudio::GetInInfo() const {
    if (!d_->ml) return {};
    Impl::Lock l(d_->loop);
    return d_->inInfo;
}

TDevInfo TWasAudio::GetOutInfo() const {
    if (!d_->ml) return {};
    Impl::Lock l(d_->loop);
    return d_->outInfo;
}

int32_t TWasAudio::GetInVol() const {
    if (!d_->ml) return kNoSessionVolume;
    Impl::Lock l(d_->loop);
    const VolumeState dev = d_->sourceVol;
    const VolumeState stream = d_->sourceOutputVol;
    if (!d_->cap || !dev.known || !stream.known) return kNoSessionVolume;
    if (dev.muted || stream.muted) return 0;
    return tenthsOfDb(dev.linear() * stream.linear());
}

int32_t TWasAudio::GetOutVol() const {
    if (!d_->ml) return kNoSessionVolume;
    Impl::Lock l(d_->loop);
    const VolumeState dev = d_->sinkVol;
    const VolumeState stream = d_->sinkInputVol;
    if (!d_->ren || !dev.known || !stream.known) return kNoSessionVolume;
    if (dev.muted || stream.muted || d_->sourceVol.muted || d_->sourceOutputVol.muted) return 0;
    return tenthsOfDb(dev.linear() * stream.linear());
}

std::string TWasAudio::LastError() const {
    if (!d_->ml) return "the sound server connection could not be set up";
    Impl::Lock l(d_->loop);
    return d_->lastError;
}

bool TWasAudio::waitCaptureEvent(int timeoutMs) {
    const bool got = d_->capEvent.try_acquire_for(std::chrono::milliseconds(timeoutMs));
    // One wake takes everything; drop the signals of packets already read.
    while (got && d_->capEvent.try_acquire()) {
    }
    return got;
}

bool TWasAudio::waitRenderEvent(int timeoutMs) {
    const bool got = d_->renEvent.try_acquire_for(std::chrono::milliseconds(timeoutMs));
    while (got && d_->renEvent.try_acquire()) {
    }
    return got;
}

int TWasAudio::readCapture(PacketFn fn, void* ctx) {
    if (!d_->ml) return toInt(WasResult::NotConnected);
    Impl::Lock l(d_->loop);
    pa_stream* s = d_->cap;
    if (!s || pa_stream_get_state(s) != PA_STREAM_READY) return toInt(WasResult::StreamFailed);
    int total = 0;
    for (;;) {
        const size_t readable = pa_stream_readable_size(s);
        if (readable == static_cast<size_t>(-1)) return toInt(WasResult::StreamFailed);
        if (readable == 0) break;
        const void* data = nullptr;
        size_t nbytes = 0;
        if (pa_stream_peek(s, &data, &nbytes) < 0) return toInt(WasResult::StreamFailed);
        if (nbytes == 0) break;  // nothing to take, nothing to drop
        // data is null for a hole: fn writes silence for it.
        const int frames = static_cast<int>(nbytes / d_->capFrameBytes);
        if (frames > 0) fn(ctx, data, frames);
        pa_stream_drop(s);
        total += frames;
    }
    return total;
}

int TWasAudio::writeRender(FillFn fn, void* ctx) {
    if (!d_->ml) return toInt(WasResult::NotConnected);
    Impl::Lock l(d_->loop);
    pa_stream* s = d_->ren;
    if (!s || pa_stream_get_state(s) != PA_STREAM_READY) return toInt(WasResult::StreamFailed);
    const size_t writable = pa_stream_writable_size(s);
    if (writable == static_cast<size_t>(-1)) return toInt(WasResult::StreamFailed);
    size_t frames = writable / d_->renFrameBytes;
    if (frames == 0) return 0;
    void* buf = nullptr;
    size_t nbytes = frames * d_->renFrameBytes;
    if (pa_stream_begin_write(s, &buf, &nbytes) < 0 || !buf) return toInt(WasResult::StreamFailed);
    frames = std::min(frames, nbytes / d_->renFrameBytes);
    if (frames == 0) {
        pa_stream_cancel_write(s);
        return 0;
    }
    fn(ctx, buf, static_cast<int>(frames));
    if (pa_stream_write(s, buf, frames * d_->renFrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
        return toInt(WasResult::StreamFailed);
    return static_cast<int>(frames);
}

}  // namespace sonvera
