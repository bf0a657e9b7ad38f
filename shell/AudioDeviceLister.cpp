#include "shell/AudioDeviceLister.h"

namespace sonvera {

SystemAudioDevices::SystemAudioDevices(TWasAudio* session) : session_(session) {}

SystemAudioDevices::~SystemAudioDevices() = default;

std::vector<TWaveDeviceInfo> SystemAudioDevices::waveDevices(bool capture, bool hiRes) {
    return WaveDevices(capture, hiRes);
}

TAsioDriverList SystemAudioDevices::asioDrivers() {
    return BuildAsioDriverList();
}

AsioChannelNames SystemAudioDevices::asioChannels(const std::string& server) {
    // A client of its own, closed again at once: a running input on the same
    // server keeps its client and its connections.
    AsioChannelNames names;
    TOpenASIO probe(nullptr);
    if (probe.Init(server) != AsioResult::Ok) return names;
    names.opened = true;
    names.inputs = probe.GetChannelNames(true);
    names.outputs = probe.GetChannelNames(false);
    return names;
}

SessionEndpoints SystemAudioDevices::sessionEndpoints(bool rescan, bool preferExclusive) {
    if (!session_) {
        own_ = std::make_unique<TWasAudio>();
        own_->Init(nullptr, NotifyCode::SessionEvent, preferExclusive);
        session_ = own_.get();
        rescan = false;
    }
    // A rescan of the program's session object only reads the lists; a
    // capture stream that runs on it keeps running.
    if (rescan) session_->Rescan(preferExclusive, true);
    SessionEndpoints e;
    e.available = session_->initialized();
    if (!e.available) return e;
    for (int i = 0; i < session_->Num_in(); ++i)
        e.inputs.push_back(session_->Get_Info_In(i));
    for (int i = 0; i < session_->Num_out(); ++i)
        e.outputs.push_back(session_->Get_Info_Out(i));
    e.defaultInput = session_->GetInDefault();
    return e;
}

}  // namespace sonvera
