#pragma once
// The stored choice of audio driver, devices and channels: the one place
// that knows the settings' names for them. The audio configuration edits it
// and writes it back after OK; the drivers read it at every audio start.

#include <QString>

namespace sonvera {

class ProgramSettings;

// The driver a stored choice names ("IOMode"): the wave devices (ALSA PCM),
// the multichannel driver (a JACK server), the sound server.
enum class IoMode : int { Wave = 0, Asio = 1, Session = 2 };
// The same as the numbers the settings store.
inline constexpr int kIoModeWave = static_cast<int>(IoMode::Wave);
inline constexpr int kIoModeAsio = static_cast<int>(IoMode::Asio);
inline constexpr int kIoModeSoundServer = static_cast<int>(IoMode::Session);

// The stored audio choice, as the settings hold it (see the settings table).
struct AudioChoice {
    int ioMode = 0;  // IOMode
    QString waveInName;
    int waveId = -1;  // the older form, used only when waveInName is empty
    QString waveOutName;
    int waveOutId = -1;
    bool highRes = true;
    bool soundExt = true;  // kept as it is: the ALSA devices have no extensible format
    bool kanal = false;    // wave: the measurement microphone on the left channel
    QString asioDeviceName;
    int asioInputId = 0;   // 0-based into the server's input channels
    int asioInputIdV = 0;  // the reference (two microphones)
    int asioOutputId = 0;  // -1: none
    int amb = 1024;        // the largest buffer size
    bool arar = false;     // report any reset
    bool cbm1 = false;     // callback mode 1
    QString wasIn;
    QString wasOut;
    bool wasKanal = true;  // sound server: the measurement microphone on the left channel
    bool wasExclusive = true;
    bool useTwoMics = false;  // read only: the dialog lists for one or two microphones

    static AudioChoice Read(const ProgramSettings& s);
    // Every value but useTwoMics into the settings (in memory).
    void Write(ProgramSettings& s) const;
    bool operator==(const AudioChoice&) const = default;
};

}  // namespace sonvera
