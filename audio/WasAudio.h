#pragma once
// TWasAudio: the audio session driver. Lists the capture and render endpoints
// of the sound server with their ids, friendly names and what they can open,
// opens one capture stream for the measurement and one render stream for the
// test signal, and reports session events (input volume changes, a stream
// state change, a lost capture device) through a NotifySink.
//
// The Linux implementation talks to a PulseAudio server (also PipeWire's
// pulse server) over libpulse's threaded main loop. Every wait on the server
// is bounded: a missing server or device is an error result, never a hang.
//
// The sound server has no exclusive mode and converts any integer format and
// rate in its shared mode, so the capability probe reports shared 48 kHz
// support in every width; only the channel count is the device's own (a
// one-channel source is mono and is never opened as two channels, which
// would only duplicate the one microphone).
//
// All public operations are for one owner thread; the capture and render
// threads (TwasIn, TwasOut) use only the stream access at the end. The owner
// ends those threads before it destroys the TWasAudio they use.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/NotifySink.h"

namespace sonvera {

// Argument of the session code (the messSub given to Init, NotifyCode::SessionEvent
// in the programs): which session event happened.
enum class SessionEventArg : int64_t {
    VolumeChanged = 1,  // the capture stream's own volume or mute
    ChannelVolume = 2,  // the capture device's volume or mute
    StateChanged = 3,   // the capture stream stopped, failed or resumed
};
// Argument of NotifyCode::AudioNotResponding posted by the drivers.
enum class AudioNotRespondingArg : int64_t {
    // A driver (the multichannel server) went away or cannot be reset: its
    // rate can no longer be read.
    DriverUnavailable = 2,
    LostCaptureStream = 3,
};
// The number an argument travels as through NotifySink::post.
constexpr int64_t toArg(SessionEventArg a) {
    return static_cast<int64_t>(a);
}
constexpr int64_t toArg(AudioNotRespondingArg a) {
    return static_cast<int64_t>(a);
}

// Result of opening or starting a stream: Ok, or why it failed (every failure
// is negative, so readCapture and writeRender return them beside frame counts).
enum class WasResult : int {
    Ok = 0,
    NotConnected = -1,   // no sound server (see LastError)
    NoEndpoint = -2200,  // the endpoint id is not (or no longer) listed
    StreamFailed = -3,   // the server refused or dropped the stream
    Timeout = -4,        // the server did not answer in time
    BadArgument = -5,    // a width or rate the driver does not offer
};
constexpr int toInt(WasResult r) {
    return static_cast<int>(r);
}

// Session volume substitute: no volume known, or a volume of 0.
inline constexpr int32_t kNoSessionVolume = 65551;

// One enumerated endpoint.
struct TDeviceInfo {
    std::string DeviceName;  // friendly name; "Unknow Device" when the server gives none
    std::string DeviceId;    // the server's name of the endpoint
    bool isExtensible = false;
    bool can16 = false, can24 = false, can32 = false;
    bool can3224 = false;
    bool can48 = false, can441 = false;
    bool IsMono = false;  // only one channel exists
    bool canExclusive = false;
    int32_t BufferNorm = -1, BufferMin = -1;
};

// The opened stream.
struct TDevInfo {
    int32_t minPerMs = 0, defPerMs = 0;  // device periods, ms
    uint32_t buffer = 0;                 // frames per delivery (capture) or buffered (render)
    uint32_t latenz = 0;                 // ms
    bool isEx = false;
    int32_t id = -1;  // index in the endpoint list
    int32_t bits = 0;
    std::string Guid;
    std::string Name;
    bool isMono = false;
    uint32_t sr = 0;
};

class TWasAudio {
  public:
    // How long any one request to the server may take.
    static constexpr int kServerTimeoutMs = 5000;

    TWasAudio();
    ~TWasAudio();
    TWasAudio(const TWasAudio&) = delete;
    TWasAudio& operator=(const TWasAudio&) = delete;

    // Connects, enumerates and remembers where events go (sink may be null:
    // no events). True when at least one capture and one render endpoint were
    // found; otherwise LastError says why.
    bool Init(NotifySink* sink, NotifyCode messSub, bool preferExclusive);
    // Enumerates again (reconnecting when the server went away). The probes
    // run at 48 kHz only, so can441 stays false.
    bool Rescan(bool preferExclusive, bool fix48k = true);

    int Num_in() const;
    int Num_out() const;
    std::string Name_in(int id) const;
    std::string Name_out(int id) const;
    std::string Guid_in(int id) const;  // empty for a bad id
    std::string Guid_out(int id) const;
    TDeviceInfo Get_Info_In(int id) const;
    TDeviceInfo Get_Info_Out(int id) const;
    int GetInId(const std::string& guid) const;  // case-insensitive, the last match; -1
    int GetOutId(const std::string& guid) const;
    std::string GetInDefault() const;   // the server's default source
    std::string GetOutDefault() const;  // the server's default sink
    int defaultInId() const { return defaultInId_; }
    int defaultOutId() const { return defaultOutId_; }

    // Opens the capture stream of a listed endpoint (48 kHz, the widest
    // width, two channels unless mono). The stream runs from here on; its
    // data waits in the server's buffer until TwasIn takes it.
    WasResult Init_Capture(const std::string& devGuid);
    void StopIn();
    // Opens the render stream (two channels) corked; Start_Render plays.
    WasResult Init_Render(const std::string& devGuid, int sr, bool exclusiv, int bits);
    WasResult Start_Render();
    void Stop_Render();
    uint32_t Get_Out_Buffer_Size() const;
    TDevInfo GetInInfo() const;
    TDevInfo GetOutInfo() const;

    // Volume as round(200*log10(linear gain)), tenths of a dB: the capture
    // device's volume times the capture stream's; 0 when muted;
    // kNoSessionVolume without a capture stream or at volume 0.
    int32_t GetInVol() const;
    // The same for the render stream; 0 when capture or render is muted.
    int32_t GetOutVol() const;

    // Text of the last failure (server message or our own reason).
    std::string LastError() const;
    bool initialized() const { return initialized_.load(); }

    // --- stream access for the capture and render threads

    // One delivered packet: frames of the opened capture format; data is null
    // for a hole in the stream (frames of silence).
    using PacketFn = void (*)(void* ctx, const void* data, int frames);
    // Frames to fill at out (the opened render format, two channels).
    using FillFn = void (*)(void* ctx, void* out, int frames);

    // Waits for the capture or render stream's signal; false on time-out.
    bool waitCaptureEvent(int timeoutMs);
    bool waitRenderEvent(int timeoutMs);
    // Hands every packet the server holds to fn. Returns the frames taken, or
    // a negative WasResult when there is no working capture stream.
    int readCapture(PacketFn fn, void* ctx);
    // Fills and queues what the render stream can take. Frames written, or a
    // negative WasResult without a working render stream.
    int writeRender(FillFn fn, void* ctx);
    // The capture stream was lost (device removed, server gone) since Init_Capture.
    bool captureLost() const { return captureLost_.load(); }
    // Times the render stream ran dry (the listener heard a gap).
    int64_t renderUnderflows() const { return renderUnderflows_.load(); }

  private:
    // The server state; Impl guards it with the main loop's lock.
    struct Impl;
    std::unique_ptr<Impl> d_;
    // Atomic (written by the loop's callbacks or the owner, read by any thread):
    std::atomic<bool> initialized_{false};
    std::atomic<bool> captureLost_{false};
    std::atomic<int64_t> renderUnderflows_{0};
    // The owner thread only:
    int defaultInId_ = -1;
    int defaultOutId_ = -1;
};

}  // namespace sonvera
