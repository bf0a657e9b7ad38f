#pragma once
// What the audio configuration lists, behind one small interface: the wave
// (ALSA PCM) devices, the reachable JACK servers with their channels, and the
// sound server's endpoints. SystemAudioDevices asks the drivers themselves;
// tests of the configuration's rules put a fake in its place.
//
// Every call is for the GUI thread and returns a snapshot: the lists are
// asked anew each time, so a device plugged in or removed shows at the next
// call. No call starts a server or opens a stream.

#include <memory>
#include <string>
#include <vector>

#include "audio/OpenASIO.h"
#include "audio/WasAudio.h"
#include "audio/WaveIO.h"

namespace sonvera {

// The channels of one JACK server (0-based numbers are the indices).
struct AsioChannelNames {
    bool opened = false;  // the server answered
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
};

// The sound server's endpoints.
struct SessionEndpoints {
    bool available = false;  // the server answered (the driver initialised)
    std::vector<TDeviceInfo> inputs;
    std::vector<TDeviceInfo> outputs;
    std::string defaultInput;  // id of the default capture endpoint, empty when none
};

class AudioDeviceLister {
  public:
    virtual ~AudioDeviceLister() = default;
    // The wave devices that take two channels at 48 kHz in 16 bits (32 with hiRes).
    virtual std::vector<TWaveDeviceInfo> waveDevices(bool capture, bool hiRes) = 0;
    // The JACK servers that answer.
    virtual TAsioDriverList asioDrivers() = 0;
    // A server's input and output channels, as TOpenASIO numbers them.
    virtual AsioChannelNames asioChannels(const std::string& server) = 0;
    // The endpoints; with rescan they are enumerated anew first.
    virtual SessionEndpoints sessionEndpoints(bool rescan, bool preferExclusive) = 0;
};

// The drivers' own listing calls: WaveDevices, BuildAsioDriverList, a short
// TOpenASIO client per server, and the program's TWasAudio (when `session` is
// null, one of its own is made at the first call; it lives as long as this).
class SystemAudioDevices final : public AudioDeviceLister {
  public:
    explicit SystemAudioDevices(TWasAudio* session);
    ~SystemAudioDevices() override;

    std::vector<TWaveDeviceInfo> waveDevices(bool capture, bool hiRes) override;
    TAsioDriverList asioDrivers() override;
    AsioChannelNames asioChannels(const std::string& server) override;
    SessionEndpoints sessionEndpoints(bool rescan, bool preferExclusive) override;

  private:
    TWasAudio* session_;
    std::unique_ptr<TWasAudio> own_;
};

}  // namespace sonvera
