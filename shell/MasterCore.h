#pragma once
// The headless half of the main window: every long-lived object of the
// program, created in the start-up order and freed in the close order
// (StartupSequence), and the decisions that need no window. The window part
// (TSVProMaster) supplies the questions and the visible steps through
// MasterUi.

#include <QStringList>
#include <atomic>
#include <memory>

#include "calibration/CalLog.h"
#include "calibration/CalibrationResult.h"
#include "calibration/KorrLocation.h"
#include "engine/Clock.h"
#include "engine/EngineConfig.h"
#include "engine/EngineResults.h"
#include "engine/NotifySink.h"
#include "network/DMXVal.h"
#include "network/WebServer.h"
#include "shell/AppPaths.h"
#include "shell/AudioIO.h"
#include "shell/MeasurementSession.h"
#include "shell/ProcessState.h"
#include "shell/ProgramSettings.h"
#include "shell/StartupSequence.h"
#include "shell/WebRemote.h"

namespace sonvera {

class AudioIO;
class GrundeinstellungModel;
class SvpOptionenModel;
class TIpHandling;
class OutputSignal;
struct KorrSetup;
class GetKorrModel;
class SampleRing;
class TWasAudio;
class TCalcer;
class TDaten;
class TSVPresetHandler;
class TVuThread;
class TWertCreate;
class ArtNetOutput;
class TWebTime;
class SystemTickTimer;
class TUpdateTime;

// What the window does at the visible steps. Every call is on the GUI thread.
class MasterUi {
  public:
    virtual ~MasterUi() = default;
    virtual bool askImportPrevious() = 0;
    virtual bool askClearCorrections() = 0;
    virtual void showWelcome(const QString& versionString) = 0;
    virtual void releaseSplash() = 0;
    virtual void applyLayout(int layout) = 0;
    virtual void setCaption() = 0;
    virtual void applyWindowPlacement() = 0;
    virtual void enableDisplayTimer(bool on) = 0;
    virtual void closeInfoWindow() = 0;
    virtual void showCorrections() = 0;
    virtual void readWindowPlacement() = 0;
    // The calibration reminder (titled "Reminder", one button).
    virtual void showReminder(const QString& text) = 0;
    // The offer to restore the interrupted measurement whose backup was moved
    // into `folder`. Without a window nothing is offered; the backup stays.
    virtual void offerRestore(const QString& folder) { (void)folder; }
    // The basic settings dialog at start-up (until it was confirmed once).
    // Without a window nothing is asked and the flag stays as it is.
    virtual void openBasicSettings() {}
    // The operator answered the question after the audio device stopped
    // responding: open the audio configuration, or close the program.
    // Without a window there is nothing to open.
    virtual void afterAudioLost(NotRespondingAnswer answer) { (void)answer; }
    // A notice of the audio drivers (a device that could not be opened, a
    // driver that fell back, a wrong rate), titled by a text id, with one
    // "Okay" button. Without a window it is only logged.
    virtual void showAudioNotice(const QString& text, int titleId) {
        (void)text;
        (void)titleId;
    }
};

// The web server's clients changed: rebuild the server information lines.
// (Its number among the notification codes; joins NotifyCode when that
// header is next touched.)
inline constexpr auto kNotifyServerLines = static_cast<NotifyCode>(53);

class MasterCore final : public StartupHost {
  public:
    MasterCore(std::unique_ptr<ProgramSettings> settings, const AppPaths& paths,
               const QStringList& arguments, NotifySink& sink, MasterUi& ui);
    ~MasterCore() override;
    MasterCore(const MasterCore&) = delete;
    MasterCore& operator=(const MasterCore&) = delete;

    // The previous version's store, when the caller has one (tests pass an
    // INI file; the program the native store of the previous version).
    void setPreviousSettings(std::unique_ptr<QSettings> previous);

    // Runs the start-up order; false when the program must end.
    bool start();
    // The program is to end as soon as start-up has unwound: the rest of
    // start-up starts no measurement.
    void setClosing() { closing_ = true; }
    void close();
    bool closed() const { return closed_; }

    ProgramSettings& settings() { return *settings_; }
    const AppPaths& paths() const { return paths_; }
    NotifyGate& gate() { return gate_; }
    ProcessState& state() { return state_; }
    const QString& restorePfad() const { return restorePfad_; }
    const CommandLineFile& commandLine() const { return commandLine_; }
    bool wasRunning() const { return wasRunning_; }
    bool threadsRunning() const { return threadsRunning_; }
    TSVPresetHandler* presets() { return presets_.get(); }
    TDaten* settingsRecord() { return settingsRecord_.get(); }
    TDaten* measurementRecord() { return measurementRecord_.get(); }
    TDaten* anzeigeDaten() { return anzeigeDaten_.get(); }
    TWertCreate* wertCreate() { return wert_.get(); }
    TCalcer* calcer() { return calcer_.get(); }
    TVuThread* vuThread() { return vu_.get(); }
    SampleRing* sampleRing() { return ring_.get(); }
    const Clock& clock() const { return clock_; }
    TWasAudio* audioSession() { return wasAudio_.get(); }
    // The measurement session: start, stop, hand-over; the engine's set-up.
    MeasurementSession& session() { return *session_; }
    // The calibration log, one for the program's lifetime: the calibration
    // dialog and the list window change it, the web status reads it. Every
    // application of the settings writes it to calLogFile() and reads the
    // file back; the close writes it once more. Entries reach the file only
    // through these saves.
    TCalLog& calLog() { return calLog_; }
    QString calLogFile() const;
    // Writes the log to calLogFile() now: a remark edited or an entry removed
    // must not wait for the next application of the settings. Before the
    // file was first read nothing is written (the empty log would delete it).
    // On failure the entries live on in memory and the next save tries again.
    SaveResult saveCalLog();
    // A run of the calibration wizard. beginCalibration puts the engine into
    // the calibration's set-up and gives the wizard's set-up from the
    // settings record; endCalibration restores the engine, stores what the
    // run accepted into the settings record and the log and writes both to
    // disk at once (a calibration must not wait for the program's end to be
    // safe), then checks the set-up and the readiness anew.
    CalSetup beginCalibration(KalPos pos);
    struct CalibrationSaved {
        StoredCalibration stored;
        SaveResult record;  // the settings record's file
        SaveResult log;     // the log's file
    };
    CalibrationSaved endCalibration(const KalibrierungModel& run, KalPos pos, bool dialogOk);
    // The measurement options closed. With `ok` the chosen preset becomes
    // the current one and the settings are applied anew: the settings record
    // takes its limits, warning levels, periods and weightings, and is saved
    // (the result). The choice and the presets reach the store either way.
    SaveResult takeMeasurementOptions(bool ok, int presetId);
    // The local IPv4 addresses with the operator's choice (built with the
    // settings record, the choice restored with the options group).
    TIpHandling* ipHandling() { return ipHandling_.get(); }
    // The options dialog confirmed: its values are taken back, the options
    // group and the Art-Net settings written, the settings record saved (the
    // result), the meter's level calculation reset and the settings applied
    // (which connects the Art-Net output anew).
    SaveResult takeOptions(const SvpOptionenModel& model);
    // The basic settings confirmed: the password policy, the reminders and
    // the precision are taken over and the dialog counts as confirmed. The
    // meter assignment and the number of microphones are the caller's
    // (changeMicCount), since they ask and repaint.
    void takeBasicSettings(const GrundeinstellungModel& model);
    // One or two microphones: the stored choice and the routing (code 8);
    // going to one microphone clears the corrections.
    void changeMicCount(int count);
    // Clears the correction values and their texts (a new calibration makes
    // them meaningless when the operator says so), and the candidate
    // immission locations measured for them.
    void clearCorrections();
    // A run of the correction procedure. beginCorrection puts the engine
    // into the procedure's set-up, starts the test-signal output and gives
    // the procedure's set-up; endCorrection stores what an accepted run
    // determined into the settings record, checks it and writes the record
    // to disk at once, and in every case stops the signal and restores the
    // engine's set-up. `stored` is false when nothing was accepted.
    KorrSetup beginCorrection();
    struct CorrectionSaved {
        bool stored = false;
        SaveResult record;  // the settings record's file
    };
    CorrectionSaved endCorrection(const GetKorrModel& run, bool dialogOk);
    // The test signal (pink noise) on the output of the stored driver: the
    // wave driver's playback device ("WaveOutName"), the multichannel
    // driver's output channel ("ASIOOutputID"), the sound server's render
    // endpoint ("wasOut"). Started by the correction procedure, off until it
    // asks. Null while no output runs.
    OutputSignal* testSignal();
    bool testSignalRunning() const;
    // False when no output runs afterwards (none chosen, or it failed: the
    // failure is an event). The multichannel driver restarts its input with
    // the output channel for it, which never happens during a measurement.
    bool StartPinkNoise();
    // The multichannel driver then restarts its input without the output
    // channel, except during a measurement (the output plays silence then).
    void StopPinkNoise();
    // Stops the audio input and the test signal, and starts the input again
    // with the stored choice of driver and devices (the audio configuration
    // was confirmed, or the device came back); the demo input when the
    // stored device cannot be opened, which the operator is told. False when
    // it fell back to the demo.
    bool restartAudio();
    // The drivers (input, test signal) as they run now.
    AudioIO& audio() { return *audio_; }
    // The name of the input started last (the demo's text for the demo).
    const QString& inputName() const { return inputName_; }
    // The last notice of the drivers the operator was told; empty once a
    // device started again.
    const QString& lastAudioNotice() const { return lastAudioNotice_; }
    // The microphone routing (NotifyCode::MicMode): two microphones only
    // where the running input feeds both rings and no measurement runs; the
    // input starts anew with both when it feeds one and the driver can
    // deliver two. One microphone never restarts the input.
    void applyMicMode(int mode);
    // The multichannel driver asks for a reset (NotifyCode::ResetASIODriver,
    // the reason of AsioResetReason): a changed buffer size restarts the
    // input (with its output) and becomes an event; a driver that cannot be
    // read any more is a lost device.
    void onResetAsioDriver(int64_t reason);
    // A driver reported its device not responding (NotifyCode::
    // AudioNotResponding): when the running device confirms the loss, the
    // input stops, a running measurement ends forced (saved, emergency copy)
    // and the operator is asked what to do (MasterUi::afterAudioLost). A
    // notice of a driver stopped since is dropped.
    void onAudioNotResponding();
    // The multichannel server runs at another rate (NotifyCode::SampleRateWarning).
    void onRateWarning(int rate);
    // The correction procedure's candidate immission locations, kept in the
    // data folder; read when the folder is made at start-up. A file found
    // damaged is logged and leaves the store empty.
    TKorrLocation& korrLocation() { return korrLocation_; }

    // The Art-Net output: its settings and scenes (read with group D and
    // written with the settings at close) and the sender, which shows the
    // worst alarm state of the session every 200 ms while it is enabled.
    // applyArtNet starts or stops it after the settings changed; true while
    // it sends.
    TDMXData& dmxData() { return dmx_; }
    ArtNetOutput& artNet() { return *artNet_; }
    bool applyArtNet();
    // Network time: with "SyncWebTime" on, asks the server of "NtpServer"
    // and "NtpPort" (a valid reply sets the clock's offset); off, the
    // offset is 0 at once. Failures are never shown.
    void requestNetworkTime();
    TWebTime& webTime() { return *webTime_; }
    // The one-second tick (NotifyCode::SecondTick) on the full seconds of
    // the program clock, from the engine's start to the threads' stop; null
    // outside that time. A new offset re-aligns it.
    TUpdateTime* updateTime() { return updateTime_.get(); }

    // True while the demo input feeds the sample stream: nothing shown is a
    // measurement then.
    bool demoInputRunning() const;

    // GetBasisPath: the backup folder when usable, else empty.
    QString GetBasisPath() const;
    bool GetMessungLaeuft() const { return state_.MessungLaeuft.load(); }
    bool NeedHighSpeed() const { return GetMessungLaeuft(); }
    QString GetBasicDir() const { return paths_.userPfad; }
    QString GetUserPath() const { return paths_.userPfad; }
    QString GetMyProgDir() const { return paths_.progDir; }
    bool GetUseMyDocuments() const { return settings_->getBool(QStringLiteral("useMyDocuments")); }
    // Asks for a redraw of the graph (from any thread).
    void UpdateIt() { sink_.post(NotifyCode::RedrawGraph, 0); }
    // The web display server, on the enabled local addresses and the port
    // "IpPort", admitting "MaxClients" browsers. A port that cannot be opened
    // disables the addresses; the result names the reason.
    WebStartResult startWebServer();
    void stopWebServer();
    bool webServerActive() const { return webServer_->active(); }
    // What the web display reads; the window sets it at its display update.
    WebStateStore& webState() { return webState_; }
    TWebServer& webServer() { return *webServer_; }
    // Remote-control commands arrive here on the GUI thread.
    QueuedWebCommands& webCommands() { return webCommands_; }
    // The server information lines (addresses, connected clients).
    QStringList serverLines() const;
    // The addresses the server binds, with ":port" unless the port is 80.
    QStringList webAddressTexts() const;

    // The event list, newest first ("time: text").
    const QStringList& eventLines() const { return mEventLines_; }
    // Records an event line; the window adds the visible parts.
    void addEventLine(const QString& text);

    // StartupHost
    void perform(StartStep step) override;
    void performStep(StartStep step);
    void perform(CloseStep step) override;
    bool previousSettingsOffered() override;
    bool ask(StartStep question) override;
    bool cipherSelfTestPassed() override;
    bool settingsRecordFileExists() override;
    bool autoStart() override;
    bool interruptedMeasurement() override;
    bool lastRunEndedMeasuring() override;
    bool correctionCheckAtStart() override;
    bool correctionsPresent() override;
    bool audioCanStart() override;
    bool basicSettingsConfirmed() override;
    bool fileToOpenExists() override;
    bool presetToLoadExists() override;
    bool validCalibration() override;
    bool hasAudioSession() override { return true; }

  private:
    void createShared();
    void startVu();
    void startCalcer();
    void startUpdateTime();
    void loadSettingsRecord();
    // The audio input start: the stored choice (the demo when it cannot
    // run), the session told the input's name and rate, the routing, the
    // engine renewed unless measuring, the operator told what failed. True
    // when a device runs.
    bool startAudioInput(bool withOutput);
    void tellAudio(const QString& text, int titleId);
    void setMicMode(int mode);
    void audioLost();
    void remind();
    void stopAudio();
    void stopThreads();
    void freeObjects();
    void attachSession();
    void renewCalLog();
    void loadKorrLocation();

    // The GUI thread only. The objects held here that worker threads share
    // (the records, the engine parts, the session's engine set-up, state_)
    // guard what they share themselves.
    std::unique_ptr<ProgramSettings> settings_;
    std::unique_ptr<QSettings> previous_;
    AppPaths paths_;
    QStringList arguments_;
    NotifySink& sink_;
    MasterUi& ui_;
    NotifyGate gate_;
    ProcessState state_;
    // The process clock (data/ProgramClock.h): network time sets its offset,
    // and every time stamp of the program follows it.
    Clock& clock_;
    SettingsEngineConfig engineConfig_;
    std::unique_ptr<MeasurementSession> session_;
    // Kept for the core's whole life (not freed and re-created with the
    // settings) so that a reference handed out stays valid.
    TCalLog calLog_;
    // Whether calLog_ holds the file's log: before the first load it is
    // empty, and saving it would delete the file.
    bool calLogLoaded_ = false;
    TKorrLocation korrLocation_;
    TDMXData dmx_;
    std::unique_ptr<ArtNetOutput> artNet_;
    std::unique_ptr<TWebTime> webTime_;

    std::unique_ptr<EngineShared> shared_;
    std::unique_ptr<SampleRing> ring_;
    std::unique_ptr<TWertCreate> wert_;
    std::unique_ptr<TCalcer> calcer_;
    std::unique_ptr<TVuThread> vu_;
    std::unique_ptr<SystemTickTimer> tickTimer_;  // outlives updateTime_, which waits on it
    std::unique_ptr<TUpdateTime> updateTime_;
    std::unique_ptr<TSVPresetHandler> presets_;
    std::unique_ptr<TWasAudio> wasAudio_;
    std::unique_ptr<AudioIO> audio_;  // the drivers; stopped before the ring and wasAudio_ go
    QString inputName_;
    QString lastAudioNotice_;
    int asioResets_ = 0;  // resets the multichannel driver asked for
    std::unique_ptr<TIpHandling> ipHandling_;
    std::unique_ptr<TDaten> settingsRecord_;
    std::unique_ptr<TDaten> measurementRecord_;
    std::unique_ptr<TDaten> anzeigeDaten_;
    QStringList mMemoLines_, mServerLines_, mEventLines_;
    std::vector<std::string> webAddresses() const;

    bool wasRunning_ = true;
    bool threadsRunning_ = false;
    bool closed_ = false;
    bool started_ = false;
    bool closing_ = false;
    CommandLineFile commandLine_;
    QString restorePfad_;

    // Last: the server's threads end before what they read goes.
    WebStateStore webState_;
    QueuedWebCommands webCommands_;
    std::unique_ptr<TWebServer> webServer_;
};

}  // namespace sonvera
