#pragma once
// The wave driver (audio mode 0, also the fallback of the multichannel
// driver): ALSA PCM devices at a fixed 48000 Hz in two channels with 16- or
// 32-bit integer samples. TWaveIn's capture thread and TWaveOut's playback
// thread wait on the device with poll() for at most 400 ms at a time, so a
// stop always returns within that bound, also when the device hangs or is
// gone. Buffers are allocated when the device opens, never while it runs.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "audio/WasIn.h"
#include "engine/NotifySink.h"

struct _snd_pcm;

namespace sonvera {

class SampleRing;
class OutputSignal;

inline constexpr int kWaveSampleRate = 48000;

// One PCM device that can run two channels at 48 kHz.
struct TWaveDeviceInfo {
    std::string name;         // what snd_pcm_open takes ("default", "hw:1,0", ...)
    std::string description;  // the first line of its description
    bool can16 = false;       // 16-bit signed little-endian
    bool can32 = false;       // 32-bit signed little-endian
};

// The capture or playback devices that accept two channels at 48000 Hz in
// 16 bits (or 32 bits when hiRes); a device that cannot is not listed.
std::vector<TWaveDeviceInfo> WaveDevices(bool capture, bool hiRes);

enum class WaveResult : int {
    Ok = 0,
    OpenFailed = -1,     // no such device, or busy
    FormatRefused = -2,  // no two channels at 48000 Hz in the width asked for
    InvalidMode = -3,    // already open
};

// The capture side.
class TWaveIn {
  public:
    // sink receives NotifyCode::AudioNotResponding when the device is lost.
    TWaveIn(SampleRing& ring, NotifySink* sink);
    ~TWaveIn();  // Stop
    TWaveIn(const TWaveIn&) = delete;
    TWaveIn& operator=(const TWaveIn&) = delete;

    // Opens the device, starts it and the capture thread.
    WaveResult Open(const std::string& device, bool hiRes, CaptureRouting routing);
    // Ends the thread (within one poll time-out) and closes the device.
    void Stop();
    bool running() const { return thread_.joinable(); }
    int bits() const { return bits_; }
    int64_t framesCaptured() const { return frames_.load(std::memory_order_relaxed); }
    int64_t overruns() const { return overruns_.load(std::memory_order_relaxed); }
    bool lost() const { return lost_.load(); }
    const std::string& LastError() const { return lastError_; }

  private:
    void Execute();

    SampleRing& ring_;
    NotifySink* const sink_;
    // Set by Open before the thread starts, then used by the thread only:
    _snd_pcm* pcm_ = nullptr;
    int bits_ = 0;
    CaptureRouting routing_;
    std::vector<unsigned char> buffer_;  // one period of interleaved frames
    int periodFrames_ = 0;
    std::string lastError_;  // the owner thread only
    // Atomic (the owner asks, the thread counts):
    std::atomic<bool> terminated_{false};
    std::atomic<bool> lost_{false};
    std::atomic<int64_t> frames_{0};
    std::atomic<int64_t> overruns_{0};
    std::thread thread_;  // the owner only
};

// The playback side: plays the test signal (the same value on both channels).
class TWaveOut {
  public:
    explicit TWaveOut(OutputSignal& signal);
    ~TWaveOut();  // Stop
    TWaveOut(const TWaveOut&) = delete;
    TWaveOut& operator=(const TWaveOut&) = delete;

    WaveResult Open(const std::string& device, bool hiRes);
    void Stop();
    bool running() const { return thread_.joinable(); }
    int64_t framesPlayed() const { return frames_.load(std::memory_order_relaxed); }
    int64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
    const std::string& LastError() const { return lastError_; }

  private:
    void Execute();

    OutputSignal& signal_;
    _snd_pcm* pcm_ = nullptr;
    int bits_ = 0;
    std::vector<unsigned char> buffer_;
    int periodFrames_ = 0;
    std::string lastError_;
    std::atomic<bool> terminated_{false};
    std::atomic<int64_t> frames_{0};
    std::atomic<int64_t> underruns_{0};
    std::thread thread_;
};

}  // namespace sonvera
