#pragma once
// The desktop program's audio drivers, started from the stored choice: the
// wave driver on an ALSA device (IOMode 0), the multichannel driver on a
// JACK server (IOMode 1), the sound server's capture stream (IOMode 2), and
// the demo input whenever the chosen device cannot run (it names itself
// everywhere as no measurement). It also plays the test signal through the
// active driver.
//
// AudioIO only opens, stops and reports; what the program makes of it (the
// session's input name and rate, the operator's message, the engine's
// reset) is the caller's (MasterCore). It writes the process words that
// belong to the drivers: AudioStatus bits 0 (input), 1 (test-signal output)
// and 2 (two inputs open).
//
// All of it runs on one owner thread (the GUI thread). Every stop returns
// within a bound: the capture and playback threads look at their stop flag
// at least every 400 ms, the multichannel driver's notice thread every
// 250 ms, and a lost JACK server is not waited for.

#include <QString>
#include <memory>
#include <string>

#include "shell/AudioChoice.h"
#include "shell/ProcessState.h"

namespace sonvera {

class DemoInput;
class NotifySink;
class OutputSignal;
class ProgramSettings;
class SampleRing;
class TAsioIn;
class TOpenASIO;
class TWasAudio;
class TWaveIn;
class TWaveOut;
class TwasIn;
class TwasOut;

// AudioStatus bits.
namespace audiostatus {
inline constexpr int kInput = 1;
inline constexpr int kOutput = 2;
inline constexpr int kTwoInputs = 4;
}  // namespace audiostatus

// What the drivers take of the stored choice (AudioChoice), in the audio
// layer's strings; read anew at every start.
struct DriverChoice {
    int mode = kIoModeWave;  // IOMode
    bool twoMics = false;    // useTwoMics
    // The wave driver: the PCM names (empty: the index into the device list
    // of that direction and width), 32-bit samples, the measurement
    // microphone on the left channel.
    std::string waveIn, waveOut;      // WaveInName, WaveOutName
    int waveId = -1, waveOutId = -1;  // WaveID, WaveOutID
    bool highRes = true;              // HighRes
    bool waveLeft = false;            // Kanal
    // The multichannel driver: the server, and 0-based indices into its
    // input and output channel lists (-1: none).
    std::string asioDevice;                      // ASIODeviceName
    int asioIn = 0, asioInV = -1, asioOut = -1;  // ASIOInputID, ASIOInputIDV, ASIOOutputID
    // The sound server: endpoint ids; the measurement microphone left.
    std::string wasIn, wasOut;  // wasIn, wasOut
    bool wasLeft = true;        // WasKanal

    static DriverChoice FromSettings(const ProgramSettings& s);
    // The reference input the multichannel driver would open: valid and not
    // the measurement input.
    bool asioReferenceUsable() const { return asioInV >= 0 && asioInV != asioIn; }
};

// What a start opened, and what the operator must be told about it.
struct AudioStarted {
    bool device = false;  // a device runs; false: the demo input
    int mode =
        kIoModeWave;  // the driver that runs (the stored one, or the wave driver after a fallback)
    QString inputName;  // names the input in records and displays
    int32_t sampleRate = 48000;
    bool twoInputs = false;  // the reference ring is fed
    bool fellBack =
        false;  // the multichannel driver failed: the stored mode is now the wave driver's
    // Empty, or the one message that says which device could not be opened
    // and what runs instead, with its title (a text id).
    QString notice;
    int noticeTitleId = 0;
};

class AudioIO {
  public:
    AudioIO(ProgramSettings& settings, ProcessState& state, SampleRing& ring, NotifySink& sink);
    ~AudioIO();  // stops everything
    AudioIO(const AudioIO&) = delete;
    AudioIO& operator=(const AudioIO&) = delete;

    // The sound server's session object (null: none); it outlives the streams.
    void setSoundServer(TWasAudio* audio) { wasAudio_ = audio; }

    // Whether the stored device is there to be started (the start-up
    // decides by it between starting audio and the audio configuration).
    bool storedDeviceAvailable() const;

    // Stops what runs and starts the input of the stored choice. During a
    // measurement the multichannel driver opens the measurement input alone.
    // `withOutput`: the multichannel driver also opens the test signal's
    // output channel. A failed multichannel start falls back to the wave
    // driver (mode 0, device 0, stored); a device that cannot run leaves the
    // demo input running.
    AudioStarted start(bool measuring, bool withOutput = false);
    // Stops the input and the test signal.
    void stop();

    bool deviceRunning() const;  // a device (not the demo) feeds the ring
    bool demoRunning() const;
    int runningMode() const { return runningMode_; }  // valid while deviceRunning()
    // The running device reports itself lost (gone, not delivering).
    bool inputLost() const;
    // The running input feeds the reference ring.
    bool twoInputs() const;
    // The multichannel driver's client while it runs (else null).
    TOpenASIO* asio() { return asio_.get(); }
    int asioOpenedBufferSize() const { return asioBufferSize_; }
    // The multichannel driver's output channel is open.
    bool asioOutput() const;

    // --- the test signal
    // Starts the output of the stored driver with the signal switched off:
    // the wave driver's playback device, the sound server's render stream.
    // The multichannel driver plays only through a client started with its
    // output channel (start with withOutput): true when one runs. False
    // whenever no output runs afterwards.
    bool startOutput();
    // Stops the wave or sound-server output; the multichannel driver's
    // output stays with its client until the input restarts.
    void stopOutput();
    bool outputRunning() const;
    // Why the last startOutput failed on a chosen device; empty when no
    // output device is chosen (or it started).
    const QString& outputError() const { return outputError_; }
    // The test signal (made with the first output): null until then.
    OutputSignal* signal() { return signal_.get(); }

  private:
    AudioStarted startDevice(const DriverChoice& c, bool measuring, bool withOutput);
    bool startWave(const DriverChoice& c, AudioStarted& r, QString& why);
    bool startAsio(const DriverChoice& c, bool measuring, bool withOutput, AudioStarted& r,
                   QString& why);
    bool startSoundServer(const DriverChoice& c, AudioStarted& r, QString& why);
    void startDemo(bool twoMics, AudioStarted& r);
    void stopInput();
    OutputSignal& ensureSignal();
    void setStatus(int bit, bool on);

    // Collaborators, fixed at construction:
    ProgramSettings& settings_;
    ProcessState& state_;
    SampleRing& ring_;
    NotifySink& sink_;
    TWasAudio* wasAudio_ = nullptr;

    // The owner thread only:
    std::unique_ptr<DemoInput> demo_;
    bool demoTwoMics_ = false;
    std::unique_ptr<TWaveIn> waveIn_;
    std::unique_ptr<TOpenASIO> asio_;
    std::unique_ptr<TAsioIn> asioNotices_;  // joined before asio_ goes
    int asioBufferSize_ = 0;                // frames per period when the client started
    std::unique_ptr<TwasIn> capture_;
    int runningMode_ = -1;
    bool twoInputs_ = false;
    std::unique_ptr<OutputSignal> signal_;
    std::unique_ptr<TWaveOut> waveOut_;
    std::unique_ptr<TwasOut> render_;
    QString outputError_;
};

// The operator's notice of a multichannel server at another rate than 48 kHz.
QString RateWarningText(int rate);

}  // namespace sonvera
