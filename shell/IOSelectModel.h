#pragma once
// IOSelectModel: the state and rules of the audio configuration (TIOSelect).
// The operator chooses the driver (the mode), the input for the measurement
// microphone (and the reference microphone with two microphones), the output
// of the test signal, the channel assignment and the JACK details. The model
// lists only what the drivers report as usable (AudioDeviceLister), refuses
// an incomplete or contradictory choice (CheckValues), prepares itself from
// the stored choice and gives back the choice to store after OK.
//
// Modes on this platform: 0 = wave devices (ALSA PCM), 1 = the multichannel
// driver (a JACK server), 2 = the sound server (PulseAudio or PipeWire's
// pulse server). A stored device that is no longer there falls back (the
// first entry, the default endpoint) and notices() names it for the operator.
//
// The GUI thread only. Headless (QtCore): the window paints and forwards.

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "shell/AudioChoice.h"
#include "shell/AudioDeviceLister.h"

namespace sonvera {

class ProgramSettings;

class IOSelectModel {
  public:
    // Pressing and holding the JACK mode for this long reveals the details.
    static constexpr int kRevealHoldMs = 3000;
    static constexpr int kMaxAsioInputs = 256;
    static constexpr int kMaxAsioOutputs = 512;
    // The buffer size limits offered (cbAsioSize).
    static constexpr int kAsioSizes[] = {128, 256, 512, 1024, 2048, 4096};

    explicit IOSelectModel(AudioDeviceLister& lister);

    // Builds every list from the drivers and preselects the stored choice
    // (rescanning the sound server, so a device plugged in since the start
    // is offered). Without a JACK server a stored JACK mode opens in wave
    // mode; without the sound server its mode is not offered.
    void Prepare(const AudioChoice& stored);

    // --- mode
    struct ModeItem {
        IoMode mode;
        int textId;
    };
    std::vector<ModeItem> modeItems() const;
    IoMode mode() const { return mode_; }
    // False (and nothing changes) for a mode that is not offered.
    bool setMode(IoMode m);
    bool dualMic() const { return stored_.useTwoMics; }
    // The entries of both channel-assignment lists (first: measurement left).
    QStringList assignmentEntries() const;

    // --- wave devices
    // "Device not connected" alone when there is none (the list is disabled).
    QStringList waveInputEntries() const;
    bool validWave() const { return !waveIns_.empty(); }
    int waveInputIndex() const { return waveIn_; }
    void setWaveInputIndex(int i);
    // "No internal pink noise" first.
    QStringList waveOutputEntries() const;
    int waveOutputIndex() const { return waveOut_; }
    void setWaveOutputIndex(int i);
    bool highRes() const { return highRes_; }
    // Lists the devices anew for the width, keeping the chosen ones by name.
    void setHighRes(bool on);
    int waveAssignment() const { return waveAssign_; }
    void setWaveAssignment(int i);
    // The wave output device (index into the output devices), -1 for none.
    int GetWaveOutId() const { return waveOut_ - 1; }

    // --- JACK
    // "No JACK server is running" alone when there is none.
    QStringList asioDeviceEntries() const;
    int asioDeviceIndex() const { return asioDevice_; }
    // Lists the chosen server's channels: the first input (and the same as
    // reference), the first output channel.
    void setAsioDeviceIndex(int i);
    // "Device not connected" alone when the server has no input channel.
    QStringList asioInputEntries() const;
    int asioInputIndex() const { return asioIn_; }
    void setAsioInputIndex(int i);
    int asioInputVIndex() const { return asioInV_; }
    void setAsioInputVIndex(int i);
    // "No internal pink noise" first, then the output channels.
    QStringList asioOutputEntries() const;
    int asioOutputIndex() const { return asioOut_; }
    void setAsioOutputIndex(int i);
    // Channel numbers: -1 for none (or no channel there).
    int GetAsioInputId() const;
    int GetAsioInputIdV() const;
    int GetAsioOutId() const;
    // Selects the entry of an output channel number (the first entry, none, if absent).
    void SetAsioOutId(int channel);
    // The details (hidden until revealed).
    void SetAsioDetails(bool useM1, bool repAll, int buSi);
    bool GetAsioModeOne() const { return modeOne_; }
    bool GetAsioReportAll() const { return reportAll_; }
    void setAsioModeOne(bool on) { modeOne_ = on; }
    void setAsioReportAll(bool on) { reportAll_ = on; }
    QStringList asioSizeEntries() const;
    int asioSizeIndex() const { return asioSize_; }
    void setAsioSizeIndex(int i);
    // 128 ... 4096 for the selected entry, -1 without selection.
    int MaxAsioSize() const;
    // Only while the details are shown are they taken over on OK.
    bool IsAsioDetails() const { return showAd_; }
    // The press and hold on the JACK mode: reveals the details in JACK mode.
    bool RevealAsioDetails();

    // --- sound server
    bool sessionAvailable() const { return session_.available; }
    QStringList sessionInputEntries() const;
    int sessionInputIndex() const { return wasIn_; }
    void setSessionInputIndex(int i);
    // "Resolution: 16 Bits per sample, Samplerate: 48k samples/s[, mono][, exclusive]".
    QString wasDevString() const;
    // The assignment is hidden for a mono input.
    bool sessionAssignmentShown() const;
    int sessionAssignment() const { return wasAssign_; }
    void setSessionAssignment(int i);
    QStringList sessionOutputEntries() const;
    int sessionOutputIndex() const { return wasOut_; }
    void setSessionOutputIndex(int i);
    // Index into the server's render endpoints, -1 for none.
    int GetWasOutId() const;
    // Enumerates the endpoints anew, keeping the chosen ones by id.
    void Rescan();

    // --- validation: whether OK may be shown
    bool CheckValues() const;
    // Why OK is hidden when the lists alone do not show it (the same JACK
    // channel for both microphones); empty otherwise.
    QString CheckHint() const;

    // Lines for the operator: the stored devices that were not found, and
    // what was selected instead. Empty when everything was there.
    QString notices() const;

    // The choice to store after OK: the stored one with the mode, the wave
    // devices and options, both assignments, the chosen mode's devices (the
    // other driver's stay as stored) and the details when revealed. `notice`
    // is set when the JACK choice is incomplete, which puts the mode back to
    // the wave devices.
    struct Confirmed {
        AudioChoice choice;
        QString notice;
    };
    Confirmed Result() const;
    // Result() into the settings, and the audio group written to the store.
    // False when the store could not be written.
    bool Store(ProgramSettings& s, QString* notice = nullptr) const;

  private:
    // Lists the sound server's endpoints for one or two microphones and
    // selects the given ones (ids; report: name them when missing).
    void selectSession(const std::string& inId, const std::string& outId, bool report);
    void missing(const QString& what);
    static int clampIndex(int i, int count);

    AudioDeviceLister& lister_;
    AudioChoice stored_;
    IoMode mode_ = IoMode::Wave;
    QStringList missing_;

    // wave
    std::vector<TWaveDeviceInfo> waveIns_, waveOuts_;
    int waveIn_ = -1;  // into waveIns_, -1 none
    int waveOut_ = 0;  // into the entries: 0 = no pink noise
    bool highRes_ = true;
    int waveAssign_ = 1;

    // JACK
    TAsioDriverList treiberliste_;
    int asioDevice_ = -1;
    AsioChannelNames channels_;
    int asioIn_ = -1, asioInV_ = -1;  // into channels_.inputs
    int asioOut_ = 0;                 // into the entries: 0 = no pink noise
    bool showAd_ = false;
    bool modeOne_ = false, reportAll_ = false;
    int asioSize_ = 3;  // "1024 Bytes"

    // sound server
    SessionEndpoints session_;
    std::vector<int> wasInputs_;   // indices of the listed inputs into session_.inputs
    std::vector<int> wasOutputs_;  // indices of the listed outputs into session_.outputs
    int wasIn_ = -1;               // into wasInputs_
    int wasOut_ = 0;               // into the entries: 0 = no pink noise
    int wasAssign_ = 0;
};

}  // namespace sonvera
