#pragma once
// A stand-in for the drivers' device lists (AudioDeviceLister): the tests of
// the audio configuration's rules and the renderer set up exactly the wave
// devices, JACK servers with their channels and sound-server endpoints a case
// needs. Header-only: the shell's tests link the shell anyway.

#include <map>
#include <string>
#include <vector>

#include "shell/AudioDeviceLister.h"

namespace sonvera::test {

class FakeAudioDevices : public AudioDeviceLister {
  public:
    // Wave devices with the widths they take; waveDevices filters by width
    // as the driver does.
    std::vector<TWaveDeviceInfo> waveIn, waveOut;
    TAsioDriverList servers;
    std::map<std::string, AsioChannelNames> channels;  // by server name
    SessionEndpoints session;
    int rescans = 0;

    std::vector<TWaveDeviceInfo> waveDevices(bool capture, bool hiRes) override {
        std::vector<TWaveDeviceInfo> out;
        for (const TWaveDeviceInfo& d : capture ? waveIn : waveOut)
            if (hiRes ? d.can32 : d.can16) out.push_back(d);
        return out;
    }
    TAsioDriverList asioDrivers() override { return servers; }
    AsioChannelNames asioChannels(const std::string& server) override {
        auto it = channels.find(server);
        return it == channels.end() ? AsioChannelNames{} : it->second;
    }
    SessionEndpoints sessionEndpoints(bool rescan, bool) override {
        if (rescan) ++rescans;
        return session;
    }

    // --- building blocks

    static TWaveDeviceInfo wave(const char* name, const char* description, bool can32 = true) {
        return {name, description, true, can32};
    }
    static TDeviceInfo endpoint(const char* id, const char* name, bool mono = false,
                                bool can48 = true) {
        TDeviceInfo d;
        d.DeviceId = id;
        d.DeviceName = name;
        d.can16 = d.can24 = d.can32 = true;
        d.can48 = can48;
        d.IsMono = mono;
        return d;
    }
    void addServer(const std::string& name, std::vector<std::string> ins,
                   std::vector<std::string> outs) {
        servers.push_back({name, "default"});
        channels[name] = {true, std::move(ins), std::move(outs)};
    }

    // A machine with a bit of everything: two ALSA cards, one JACK server
    // with four inputs, a sound server with a stereo, a mono input and two outputs.
    static FakeAudioDevices studio() {
        FakeAudioDevices f;
        f.waveIn = {wave("hw:CARD=USB,DEV=0", "Scarlett 2i2 USB, USB Audio"),
                    wave("hw:CARD=PCH,DEV=0", "HDA Intel PCH, ALC892 Analog", false)};
        f.waveOut = {wave("hw:CARD=USB,DEV=0", "Scarlett 2i2 USB, USB Audio"),
                     wave("hw:CARD=PCH,DEV=0", "HDA Intel PCH, ALC892 Analog", false)};
        f.addServer(
            "default",
            {"system:capture_1", "system:capture_2", "system:capture_3", "system:capture_4"},
            {"system:playback_1", "system:playback_2"});
        f.session.available = true;
        f.session.inputs = {
            endpoint("alsa_input.usb-Scarlett_2i2.analog-stereo", "Scarlett 2i2 Analog Stereo"),
            endpoint("alsa_input.pci-0000_00_1f.3.mono", "Built-in Microphone", true)};
        f.session.outputs = {
            endpoint("alsa_output.usb-Scarlett_2i2.analog-stereo", "Scarlett 2i2 Analog Stereo"),
            endpoint("alsa_output.pci-0000_00_1f.3.analog-stereo", "Built-in Audio Analog Stereo")};
        f.session.defaultInput = "alsa_input.usb-Scarlett_2i2.analog-stereo";
        return f;
    }
};

}  // namespace sonvera::test
