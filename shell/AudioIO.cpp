/*
 * Starts and stops the audio input that fills the sample ring, and the output that plays the test
 * signal. Each start reads the stored choice afresh, tries the driver it names and falls back to
 * the demo input when no device opens, so a caller gets a source either way. An ASIO client
 * carries input and output together and has to be started with its output, while the wave and
 * sound server outputs are opened and closed apart from the input. The status bits in the process
 * state, runningMode_ and twoInputs_ follow what really runs, so each path that starts or stops
 * something must update them.
 */
#include "shell/AudioIO.h"

#include <algorithm>

#include "audio/AsioIn.h"
#include "audio/DemoInput.h"
#include "audio/OpenASIO.h"
#include "audio/OutputSignal.h"
#include "audio/PinkNoise.h"
#include "audio/WasAudio.h"
#include "audio/WasIn.h"
#include "audio/WasOut.h"
#include "audio/WaveIO.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"
#include "shell/AudioChoice.h"
#include "shell/ProgramSettings.h"

namespace sonvera {

namespace {

// Used both for computing the noise buffer and for opening the sound server's output. The two must
// agree, or the noise would play at the wrong speed with its spectrum shifted.
constexpr int kOutputRate = 48000;
const QString kCrLf = QStringLiteral("\r\n");

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// The wave device of one direction: the stored name, else the entry of the
// stored index in the list of devices that run that width. `missing` tells
// an index beyond the list (a device that went) from no choice at all.
struct WaveTarget {
    std::string name;
    bool missing = false;
};
// A stored name is returned without looking it up, so a removed device is noticed when it is
// opened. An index depends on hiRes, because the list is built for that width. With two devices
// listed, index 1 gives the second one, index 2 gives missing, and -1 gives an empty target that
// is not missing.
WaveTarget waveTarget(const std::string& name, int index, bool capture, bool hiRes) {
    if (!name.empty()) return {name, false};
    if (index < 0) return {};
    const std::vector<TWaveDeviceInfo> list = WaveDevices(capture, hiRes);
    if (index < static_cast<int>(list.size())) return {list[static_cast<size_t>(index)].name};
    return {std::string(), true};
}

QString demoNotice(const QString& why) {
    return GetText(textid::audio::kCannotOpen) + kCrLf + why + kCrLf + kCrLf +
           GetText(textid::audio::kRunsOnDemo);
}

}  // namespace

// Narrows the stored choice to what the starts below use. The buffer size, the reset and callback
// flags, soundExt and wasExclusive are not carried over, so changing them has no effect through
// this struct.
DriverChoice DriverChoice::FromSettings(const ProgramSettings& s) {
    const AudioChoice a = AudioChoice::Read(s);
    DriverChoice c;
    c.mode = a.ioMode;
    c.twoMics = a.useTwoMics;
    c.waveIn = a.waveInName.toStdString();
    c.waveOut = a.waveOutName.toStdString();
    c.waveId = a.waveId;
    c.waveOutId = a.waveOutId;
    c.highRes = a.highRes;
    c.waveLeft = a.kanal;
    c.asioDevice = a.asioDeviceName.toStdString();
    c.asioIn = a.asioInputId;
    c.asioInV = a.asioInputIdV;
    c.asioOut = a.asioOutputId;
    c.wasIn = a.wasIn.toStdString();
    c.wasOut = a.wasOut.toStdString();
    c.wasLeft = a.wasKanal;
    return c;
}

// No space is inserted before the number, unlike after it, so the first text has to bring its own.
QString RateWarningText(int rate) {
    return GetText(textid::audio::kAsioRateIs) + QString::number(rate) + QLatin1Char(' ') +
           GetText(textid::audio::kSamplesPerSec) + kCrLf +
           GetText(textid::audio::kAsioRateOnly48k);
}

// The settings, state, ring and sink are held by reference and must outlive this object, whose
// drivers and threads use them until stop() has run.
AudioIO::AudioIO(ProgramSettings& settings, ProcessState& state, SampleRing& ring, NotifySink& sink)
    : settings_(settings), state_(state), ring_(ring), sink_(sink) {}

AudioIO::~AudioIO() {
    stop();
}

// The bit may be a mask of several, as in stopInput. The atomic or/and changes just those bits, so
// a change made to the others at the same moment is not lost.
void AudioIO::setStatus(int bit, bool on) {
    if (on)
        state_.AudioStatus.fetch_or(bit);
    else
        state_.AudioStatus.fetch_and(~bit);
}

// Answers for the input without starting a stream. ASIO needs a short client of its own to count
// the server's inputs: with two inputs, the numbers 0 and 1 pass and 2 fails. The sound server is
// asked through the existing session object, and without one the answer is false.
bool AudioIO::storedDeviceAvailable() const {
    const DriverChoice c = DriverChoice::FromSettings(settings_);
    switch (c.mode) {
        case kIoModeAsio: {
            TOpenASIO probe(nullptr);
            if (c.asioIn < 0 || probe.Init(c.asioDevice) != AsioResult::Ok) return false;
            return c.asioIn < static_cast<int>(probe.GetChannelNames(true).size());
        }
        case kIoModeSoundServer:
            return wasAudio_ && !c.wasIn.empty() && wasAudio_->GetInId(c.wasIn) >= 0;
        default: {
            const std::vector<TWaveDeviceInfo> list = WaveDevices(true, c.highRes);
            if (c.waveIn.empty()) return c.waveId >= 0 && c.waveId < static_cast<int>(list.size());
            return std::any_of(list.begin(), list.end(),
                               [&](const TWaveDeviceInfo& d) { return d.name == c.waveIn; });
        }
    }
}

// --- input

AudioStarted AudioIO::start(bool measuring, bool withOutput) {
    // The old source goes first, even when the same device is opened again, so that two sources do
    // not write the ring at once. This also ends the output of an ASIO client, but leaves a wave
    // or sound server output playing.
    stopInput();
    const DriverChoice c = DriverChoice::FromSettings(settings_);
    AudioStarted r = startDevice(c, measuring, withOutput);
    // The demo replaces the input name, rate and channel count in the result but leaves mode and
    // notice. The mode therefore still names the driver that was tried, and device == false is
    // what tells that the demo runs.
    if (!r.device) startDemo(c.twoMics && !measuring, r);
    return r;
}

AudioStarted AudioIO::startDevice(const DriverChoice& c, bool measuring, bool withOutput) {
    AudioStarted r;
    r.mode = c.mode;
    QString why;
    switch (c.mode) {
        case kIoModeAsio:
            r.device = startAsio(c, measuring, withOutput, r, why);
            if (!r.device) {
                // Back to the wave driver's first device, for this start and
                // the next ones: the operator chooses anew in the configuration.
                const std::vector<TWaveDeviceInfo> list = WaveDevices(true, c.highRes);
                // These markers replace the operator's stored driver and wave input. They must be
                // written before the settings are read again below, since c still holds the ASIO
                // choice.
                settings_.writeMarker(QStringLiteral("IOMode"), kIoModeWave);
                settings_.writeMarker(QStringLiteral("WaveID"), 0);
                settings_.writeMarker(QStringLiteral("WaveInName"),
                                      list.empty() ? QString() : q(list.front().name));
                r.fellBack = true;
                r.mode = kIoModeWave;
                // The ASIO reason is moved into the notice and cleared, so that the wave start
                // reports its own reason and both can be shown, one after the other.
                r.notice = why;
                why.clear();
                r.device = startWave(DriverChoice::FromSettings(settings_), r, why);
                if (!r.device) {
                    if (why.isEmpty()) why = GetText(textid::audio::kNoDeviceSelected);
                    r.notice += kCrLf + kCrLf + demoNotice(why);
                }
                // Returns here because the common ending below would overwrite the notice, and
                // with it the ASIO reason, as well as its title.
                return r;
            }
            break;
        case kIoModeSoundServer:
            r.device = startSoundServer(c, r, why);
            break;
        default:
            r.device = startWave(c, r, why);
            break;
    }
    // Nothing chosen yet is no failure: the demo runs and says so everywhere.
    if (!r.device && !why.isEmpty()) {
        r.notice = demoNotice(why);
        r.noticeTitleId = textid::audio::kSetupTitle;
    }
    return r;
}

bool AudioIO::startWave(const DriverChoice& c, AudioStarted& r, QString& why) {
    const WaveTarget t = waveTarget(c.waveIn, c.waveId, true, c.highRes);
    // An empty why means that nothing was ever chosen, and startDevice then gives no notice. Just
    // the index beyond the list gets a text.
    if (t.name.empty()) {
        if (t.missing) why = GetText(textid::audio::kNoDeviceSelected);
        return false;
    }
    // Both channels always arrive; the second microphone is the other one.
    const CaptureRouting routing{c.waveLeft, c.twoMics};
    auto in = std::make_unique<TWaveIn>(ring_, &sink_);
    if (in->Open(t.name, c.highRes, routing) != WaveResult::Ok) {
        why = q(in->LastError());
        return false;
    }
    // The members, the status bits and the result are set after Open has succeeded, so a failed
    // start leaves deviceRunning() false and nothing to undo.
    waveIn_ = std::move(in);
    runningMode_ = kIoModeWave;
    twoInputs_ = routing.twoMics;
    r.inputName = q(t.name);
    r.sampleRate = kWaveSampleRate;
    r.twoInputs = twoInputs_;
    setStatus(audiostatus::kInput, true);
    setStatus(audiostatus::kTwoInputs, twoInputs_);
    return true;
}

// Init connects to the server, CreateBuffers sets up the channels, the notice object is attached,
// and Start comes last. The driver stays in a local pointer until all of this has worked, so each
// early return closes it again.
bool AudioIO::startAsio(const DriverChoice& c, bool measuring, bool withOutput, AudioStarted& r,
                        QString& why) {
    auto driver = std::make_unique<TOpenASIO>(&sink_);
    const QString server = q(c.asioDevice.empty() ? "default" : c.asioDevice);
    if (driver->Init(c.asioDevice) != AsioResult::Ok) {
        why = GetText(textid::audio::kAsioNoAccess) + kCrLf + server + kCrLf +
              GetText(textid::audio::kAsioNoAccessEnd) + kCrLf + kCrLf +
              GetText(textid::audio::kAsioResetToWave);
        r.noticeTitleId = textid::audio::kAsioStartTitle;
        return false;
    }
    // Reads the driver's last error, so it has to be called before the driver is moved into asio_.
    const auto failed = [&](AsioResult res) {
        why = GetText(textid::audio::kAsioStartFailed) + kCrLf + kCrLf +
              GetText(textid::audio::kAsioResetToWave) + kCrLf + kCrLf + server +
              QStringLiteral(": ") + q(AsioErrorText(toInt(res))) + kCrLf + q(driver->LastError());
        r.noticeTitleId = textid::audio::kAsioStartFailedTitle;
        return false;
    };
    // A restart during a measurement opens the measurement input alone.
    const bool two = c.twoMics && !measuring && c.asioReferenceUsable();
    // A channel number of -1 leaves that channel out. Inputs 0 and 1 with output 0, restarted
    // during a measurement and without output, become 0, -1, -1.
    const AsioChannels channels{c.asioIn, two ? c.asioInV : -1, withOutput ? c.asioOut : -1};
    if (const AsioResult res =
            driver->CreateBuffers(channels, ring_, withOutput ? &ensureSignal() : nullptr);
        res != AsioResult::Ok)
        return failed(res);
    auto notices = std::make_unique<TAsioIn>(*driver);
    if (const AsioResult res = driver->Start(); res != AsioResult::Ok) {
        notices.reset();  // joined before the driver goes
        return failed(res);
    }
    asio_ = std::move(driver);
    asioNotices_ = std::move(notices);
    asioBufferSize_ = asio_->GetBufferSize();
    runningMode_ = kIoModeAsio;
    twoInputs_ = asio_->twoInputs();
    r.inputName = q(asio_->GetDriverName() + ": " + asio_->kanalLabel());
    r.sampleRate = kAsioSampleRate;
    r.twoInputs = twoInputs_;
    setStatus(audiostatus::kInput, true);
    setStatus(audiostatus::kTwoInputs, twoInputs_);
    setStatus(audiostatus::kOutput, asio_->outputUsed());
    return true;
}

// The endpoint is stored by its id and looked up at each start, because its position in the list
// may change. An empty id returns without a reason, so the demo then runs without a notice.
bool AudioIO::startSoundServer(const DriverChoice& c, AudioStarted& r, QString& why) {
    if (c.wasIn.empty()) return false;
    const int id = wasAudio_ ? wasAudio_->GetInId(c.wasIn) : -1;
    if (id < 0) {
        why = q(c.wasIn);
        if (wasAudio_ && !wasAudio_->LastError().empty())
            why += QStringLiteral(": ") + q(wasAudio_->LastError());
        return false;
    }
    const TDeviceInfo device = wasAudio_->Get_Info_In(id);
    if (wasAudio_->Init_Capture(wasAudio_->Guid_in(id)) != WasResult::Ok) {
        why = q(device.DeviceName) + QStringLiteral(": ") + q(wasAudio_->LastError());
        return false;
    }
    // A mono endpoint has no other channel for a second microphone, so the two-microphone choice
    // is dropped for it.
    const CaptureRouting routing{c.wasLeft, c.twoMics && !device.IsMono};
    capture_ = std::make_unique<TwasIn>(*wasAudio_, ring_, routing);
    runningMode_ = kIoModeSoundServer;
    twoInputs_ = routing.twoMics;
    r.inputName = q(device.DeviceName);
    // The rate is the one the open stream reports, where the wave and ASIO starts report a fixed
    // constant. Callers must take it from the result.
    r.sampleRate = static_cast<int32_t>(wasAudio_->GetInInfo().sr);
    r.twoInputs = twoInputs_;
    setStatus(audiostatus::kInput, true);
    setStatus(audiostatus::kTwoInputs, twoInputs_);
    return true;
}

void AudioIO::startDemo(bool twoMics, AudioStarted& r) {
    // The channel count is fixed when the demo is built, so a change needs a new object; otherwise
    // the stopped one is started again. runningMode_ stays -1, which keeps inputLost() false for
    // the demo.
    if (demo_ && demoTwoMics_ != twoMics) demo_.reset();
    if (!demo_) demo_ = std::make_unique<DemoInput>(ring_, twoMics);
    demoTwoMics_ = twoMics;
    if (!demo_->running()) demo_->start();
    r.inputName = GetText(kDemoDeviceTextId);
    r.sampleRate = DemoInput::kSampleRate;
    r.twoInputs = twoMics;
    setStatus(audiostatus::kInput, true);
    setStatus(audiostatus::kTwoInputs, twoMics);
}

// Can be called with nothing running, since each source is checked first. The demo is stopped but
// kept for the next start, while device objects are given up.
void AudioIO::stopInput() {
    if (demo_) demo_->stop();
    if (waveIn_) {
        waveIn_->Stop();  // within one poll time-out
        waveIn_.reset();
    }
    if (asio_) {
        asio_->Stop();         // from here no period writes the ring
        asioNotices_.reset();  // terminates and joins
        // A server that stopped answering is not waited for.
        ReleaseAsioDriver(std::move(asio_));
        // The ASIO client took its output with it, so the output bit now depends on a separate
        // wave or sound server output. By this point asio_ has been moved from and is empty.
        setStatus(audiostatus::kOutput, waveOut_ || render_);
    }
    if (capture_) {
        // The stream first, so the thread's wait ends at once; then the thread.
        wasAudio_->StopIn();
        capture_->Terminate();
        capture_->WaitFor();
        capture_.reset();
    }
    runningMode_ = -1;
    twoInputs_ = false;
    setStatus(audiostatus::kInput | audiostatus::kTwoInputs, false);
}

// Output goes first so that the test signal is switched off before an ASIO client that plays it is
// taken down.
void AudioIO::stop() {
    stopOutput();
    stopInput();
}

bool AudioIO::deviceRunning() const {
    return waveIn_ || asio_ || capture_;
}

bool AudioIO::demoRunning() const {
    return demo_ && demo_->running();
}

bool AudioIO::inputLost() const {
    switch (runningMode_) {
        case kIoModeWave:
            return waveIn_ && waveIn_->lost();
        case kIoModeAsio:
            return asio_ && asio_->notResponding();
        case kIoModeSoundServer:
            return wasAudio_ && wasAudio_->captureLost();
        default:
            return false;
    }
}

// The flag describes an open device; for the demo the answer comes from how it was built.
bool AudioIO::twoInputs() const {
    if (deviceRunning()) return twoInputs_;
    return demoRunning() && demoTwoMics_;
}

bool AudioIO::asioOutput() const {
    return asio_ && asio_->outputUsed() && asio_->running();
}

// --- the test signal

OutputSignal& AudioIO::ensureSignal() {
    // Built at the first need and then kept, so the noise is computed once. Wave output, render
    // thread and ASIO driver all receive this same object by reference, so it must not be replaced
    // while one of them runs.
    if (!signal_) signal_ = std::make_unique<OutputSignal>(MakePinkNoiseBuffer(kOutputRate));
    return *signal_;
}

bool AudioIO::outputRunning() const {
    return waveOut_ || render_ || asioOutput();
}

bool AudioIO::startOutput() {
    outputError_.clear();
    // A running output counts as success whatever the settings now say. To move to a newly chosen
    // device, call stopOutput() first.
    if (outputRunning()) return true;
    const DriverChoice c = DriverChoice::FromSettings(settings_);
    switch (c.mode) {
        case kIoModeAsio:
            return false;  // only a client started with its output channel plays
        case kIoModeSoundServer: {
            // A chosen endpoint that is not found leaves its id in outputError_, while no choice
            // at all leaves the error empty, so the caller can tell the two apart.
            const int id = wasAudio_ && !c.wasOut.empty() ? wasAudio_->GetOutId(c.wasOut) : -1;
            if (id < 0) {
                if (!c.wasOut.empty()) outputError_ = q(c.wasOut);
                return false;
            }
            // The widest format the endpoint opens.
            bool opened = false;
            // Tried from wide to narrow, stopping at the first success: an endpoint that refuses
            // 32 bits but takes 24 is never asked for 16.
            for (const int bits : {32, 24, 16}) {
                opened = wasAudio_->Init_Render(wasAudio_->Guid_out(id), kOutputRate, false,
                                                bits) == WasResult::Ok;
                if (opened) break;
            }
            if (!opened) {
                outputError_ = q(c.wasOut) + QStringLiteral(": ") + q(wasAudio_->LastError());
                return false;
            }
            render_ = std::make_unique<TwasOut>(*wasAudio_, ensureSignal());
            if (wasAudio_->Start_Render() != WasResult::Ok) {
                // The error is read before stopOutput(), whose calls into the same session object
                // could replace it. stopOutput() then ends the render thread that was already
                // created.
                outputError_ = q(c.wasOut) + QStringLiteral(": ") + q(wasAudio_->LastError());
                stopOutput();
                return false;
            }
            break;
        }
        default: {
            const WaveTarget t = waveTarget(c.waveOut, c.waveOutId, false, c.highRes);
            if (t.name.empty()) return false;
            auto out = std::make_unique<TWaveOut>(ensureSignal());
            if (out->Open(t.name, c.highRes) != WaveResult::Ok) {
                outputError_ = q(t.name) + QStringLiteral(": ") + q(out->LastError());
                return false;
            }
            waveOut_ = std::move(out);
            break;
        }
    }
    setStatus(audiostatus::kOutput, true);
    return true;
}

void AudioIO::stopOutput() {
    // For an ASIO output this is all that happens, as the client goes on running for the input.
    // The signal object is kept, and startOutput() does not enable it again.
    if (signal_) signal_->SetEnabled(false);
    if (waveOut_) {
        waveOut_->Stop();  // within one poll time-out
        waveOut_.reset();
    }
    if (render_) {
        // The stream first, so the render thread's wait ends; then the thread.
        wasAudio_->Stop_Render();
        render_.reset();
    }
    // The bit stays set while an ASIO client with an output channel runs, even though its signal
    // has just been switched off.
    setStatus(audiostatus::kOutput, asioOutput());
}

}  // namespace sonvera
