/*
 * Holds the program's long-lived parts together and carries out its start-up and close one step at
 * a time. RunStartup and RunClose receive the core itself and drive it through its step, question
 * and yes/no methods; the steps create the engine objects, start the threads and open the audio.
 * The measurement session works on raw pointers to these objects, so it is attached anew after
 * each start step and detached before anything is freed. Audio starts, dialog results and driver
 * notices arrive between start and close and share the settings, the settings record and the
 * session. Threads must be joined before the objects they read are released.
 */
#include "shell/MasterCore.h"

#include <QDir>
#include <QFileInfo>

#include "audio/DemoInput.h"
#include "audio/OpenASIO.h"
#include "audio/OutputSignal.h"
#include "audio/WasAudio.h"
#include "calibration/GetKorrModel.h"
#include "data/Daten.h"
#include "data/ProgramClock.h"
#include "engine/Calcer.h"
#include "engine/SampleRing.h"
#include "engine/VuThread.h"
#include "engine/WertCreate.h"
#include "network/ArtNetOutput.h"
#include "network/IpHandling.h"
#include "network/UTCTime.h"
#include "network/UpdateTime.h"
#include "presets/Crypto.h"
#include "presets/SVPreset.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"
#include "shell/GrundeinstellungModel.h"
#include "shell/ShellLog.h"
#include "shell/StartupReminder.h"
#include "shell/SvpOptionenModel.h"

namespace sonvera {

namespace {
// The group of the store under which the preset handler keeps its presets.
const QString kPresetKey = QStringLiteral("Presets");
}  // namespace

// Builds only the parts that live as long as the core. The ring, the records, the meter and the
// calculation come later, in the start steps, so until then those pointers are null and many
// methods test them first. The web server is created here but opens nothing before
// startWebServer().
MasterCore::MasterCore(std::unique_ptr<ProgramSettings> settings, const AppPaths& paths,
                       const QStringList& arguments, NotifySink& sink, MasterUi& ui)
    : settings_(std::move(settings)),
      paths_(paths),
      arguments_(arguments),
      sink_(sink),
      ui_(ui),
      clock_(ProcessClock()),
      korrLocation_(paths.basisPfad),
      restorePfad_(paths.userPfad),
      webServer_(std::make_unique<TWebServer>(clock_, webState_, webCommands_)) {
    // Admissions and ends of web sessions come from the server's threads.
    webServer_->sessions().setOnChange([this] { sink_.post(kNotifyServerLines, 0); });
    session_ =
        std::make_unique<MeasurementSession>(*settings_, paths_.userPfad, state_, clock_, sink_);
    // Every application of the settings (program start, a measurement's
    // start, the settings dialogs) renews the log from its file.
    session_->setSettingsApplying([this] { renewCalLog(); });
    session_->setBackupFolder(paths_.basisPfad);
    // The rating Leq has a state only while a measurement runs.
    artNet_ = std::make_unique<ArtNetOutput>(dmx_, [this] {
        const MeasurementSession& s = *session_;
        return AlarmStates{s.statusPeak(),
                           s.GetMessungLaeuft() ? s.statusLeq() : dmx::kStateUnknown,
                           s.statusLeqK()};
    });
    webTime_ = std::make_unique<TWebTime>(clock_);
    // A new offset restarts the level calculation on the corrected clock,
    // but never under a running measurement (it would lose its sums).
    QObject::connect(webTime_.get(), &TWebTime::synced, webTime_.get(),
                     [this](int32_t offset, bool changed) {
                         // An answer with the offset already in use ends here, so repeated
                         // synchronisations do not restart the level calculation each time.
                         if (!changed) return;
                         if (updateTime_) updateTime_->SyncNew();
                         if (calcer_ && !GetMessungLaeuft()) calcer_->ResetCalculation(offset);
                     });
    // The sender is also the context object, so the connection ends with it; the destructor still
    // cuts it by hand before it stops the output.
    QObject::connect(artNet_.get(), &ArtNetOutput::statusMessage, artNet_.get(),
                     [this](const QString& line) { addEventLine(line); });
}

bool MasterCore::applyArtNet() {
    return artNet_->apply();
}

// With synchronisation switched off, the clock source is dropped and the second tick is told
// directly. With it switched on, this only sends the request: the answer arrives later through the
// synced signal, whose handler in the constructor does the rest.
void MasterCore::requestNetworkTime() {
    if (!settings_->getBool(QStringLiteral("SyncWebTime"))) {
        webTime_->switchOff();
        if (updateTime_) updateTime_->SyncNew();
        return;
    }
    // The range is checked before the cast to 16 bits, which would turn 70000 into 4464. A port of
    // 0, a negative one or 70000 becomes 123, the standard NTP port, while 1 to 65535 are taken as
    // stored.
    const int port = settings_->getInt(QStringLiteral("NtpPort"));
    webTime_->request({settings_->getString(QStringLiteral("NtpServer")).toStdString(),
                       static_cast<uint16_t>(port > 0 && port <= 0xFFFF ? port : 123), 1000});
}

// After a regular close() this is a second pass: stopAudio() and stopThreads() find null pointers,
// and freeObjects() resets empty ones. The session itself is still there, because it is not among
// the objects that freeObjects() releases.
MasterCore::~MasterCore() {
    // The output's last status line must not reach the event list, which
    // goes before it.
    QObject::disconnect(artNet_.get(), nullptr, nullptr, nullptr);
    artNet_->stop();
    // A core that was never closed (an early end) still joins its threads
    // before anything they read is freed.
    gate_.setEnabled(false);
    webServer_->stop();
    stopAudio();
    stopThreads();
    freeObjects();
}

// Takes over the earlier program's settings. It has to be called before start(), since both the
// offer to import them and the import step look at this pointer and do nothing while it is null.
void MasterCore::setPreviousSettings(std::unique_ptr<QSettings> previous) {
    previous_ = std::move(previous);
}

// The result is kept because close() depends on it: after a start-up that ended early, close()
// only stops and frees, and writes neither settings nor records.
bool MasterCore::start() {
    started_ = RunStartup(*this);
    return started_;
}

void MasterCore::close() {
    if (closed_) return;
    // The end of the program (or of the session) ends a running measurement
    // without a question, while the engine still runs to confirm its stop.
    if (session_->GetMessungLaeuft()) {
        // The event is entered before the stop, while the measurement is still running, so that
        // the reason for the end belongs to that measurement.
        session_->SpecialEvent(GetText(textid::program::kShutdownEndsMeasurement), false);
        session_->StopMessung(StopMode::Forced);
    }
    // A stopped measurement still waiting in its end window is finished now;
    // when the system ends the program, the file says so.
    session_->FinishPendingForced(closing_ ? GetText(textid::program::kShutdownEndsMeasurement)
                                           : QString());
    closed_ = true;
    if (!started_) {
        // An ended start-up saves and marks nothing: only the threads go.
        gate_.setEnabled(false);
        stopAudio();
        stopThreads();
        freeObjects();
        return;
    }
    // RunClose calls back into perform(CloseStep), which does the saving and freeing.
    RunClose(*this);
}

QString MasterCore::calLogFile() const {
    return CalLogFile(paths_);
}

// Reports success without writing while the log has not been read yet. The log in memory is still
// empty then, and saving it would replace the entries in the file with nothing.
SaveResult MasterCore::saveCalLog() {
    if (!calLogLoaded_) return SaveResult::success();
    const QString file = calLogFile();
    const SaveResult saved = calLog_.SaveData(file);
    if (!saved) {
        qCWarning(lcShell).noquote()
            << "calibration log not saved to" << file << "-" << saved.error;
    }
    return saved;
}

// Saves first and reads afterwards, so entries added since the last save survive the reload. On
// the first call the save does nothing, because calLogLoaded_ is still false, and the file is
// simply read.
void MasterCore::renewCalLog() {
    // Reading the file back after a failed save would drop the entries not
    // yet in it: the log in memory stays as it is then.
    if (!saveCalLog()) return;
    const QString file = calLogFile();
    // Set before the outcome is known, so a missing file also counts as read. Without that,
    // saveCalLog() would keep skipping and the first entries of a new log would never be written.
    calLogLoaded_ = true;
    switch (calLog_.LoadData(file)) {
        case LoadOutcome::Loaded:
        case LoadOutcome::Missing:
            break;
        case LoadOutcome::Damaged:
            // The whole entries before the damage are kept; the next save
            // puts the file's bytes aside before replacing it.
            qCWarning(lcShell).noquote()
                << "calibration log" << file << "is damaged:" << calLog_.NumEntries()
                << "entries read; its bytes are kept aside (.damaged) when the log is next saved";
            break;
        case LoadOutcome::Unreadable:
            qCWarning(lcShell).noquote()
                << "calibration log" << file << "cannot be read: the log starts empty and"
                << "the file is left as it is";
            break;
    }
}

void MasterCore::loadKorrLocation() {
    // Losing the candidate locations only means measuring them again.
    if (korrLocation_.LoadValues() == KorrLocLoad::Damaged)
        qCWarning(lcShell).noquote() << "correction locations" << korrLocation_.savePath()
                                     << "are damaged or unreadable: the store starts empty";
}

QString MasterCore::GetBasisPath() const {
    return UsableBasisPath(paths_.basisPfad);
}

// Puts the newest line first and stamps it with the program clock, not the plain system time. Five
// past nine gives "09:05:00: " followed by the text.
void MasterCore::addEventLine(const QString& text) {
    const CivilTime now = DecodeDateTime(clock_.ProgramClock());
    const QString time = QString::asprintf("%02d:%02d:%02d", now.hour, now.minute, now.second);
    mEventLines_.prepend(time + QStringLiteral(": ") + text);
}

// The shared state and the ring come first, because the audio object and the value creation are
// built on references to them. The event, server and memo lines start empty with each new set.
void MasterCore::createShared() {
    shared_ = std::make_unique<EngineShared>();
    ring_ = std::make_unique<SampleRing>();
    audio_ = std::make_unique<AudioIO>(*settings_, state_, *ring_, sink_);
    // The sound server object may not exist yet at this point. The CreateAudioSession step hands
    // it over again once it has been created.
    audio_->setSoundServer(wasAudio_.get());
    wert_ = std::make_unique<TWertCreate>(*shared_);
    anzeigeDaten_ = std::make_unique<TDaten>();
    mMemoLines_.clear();
    mServerLines_.clear();
    mEventLines_.clear();
}

// Needs the ring from createShared(), which is dereferenced without a test. The same holds for the
// calculation below, which also needs the shared state and the value creation.
void MasterCore::startVu() {
    vu_ = std::make_unique<TVuThread>(*ring_, engineConfig_, sink_, gate_);
    vu_->startThread();
    threadsRunning_ = true;
}

void MasterCore::startCalcer() {
    // The session is the engine's set-up: the current preset, K_A and K_C,
    // the limits of the set-up record.
    calcer_ = std::make_unique<TCalcer>(*shared_, *wert_, *ring_, *session_, sink_, gate_, clock_);
    calcer_->startThread();
    threadsRunning_ = true;
}

// The tick timer is created first and passed by reference, so it must outlive the object using it.
// For that reason freeObjects() releases updateTime_ before tickTimer_.
void MasterCore::startUpdateTime() {
    tickTimer_ = std::make_unique<SystemTickTimer>(clock_);
    // Only while the window takes notifications: none before start-up opened
    // the gate, none once the close has shut it.
    updateTime_ = std::make_unique<TUpdateTime>(*tickTimer_, [this] {
        if (gate_.enabled()) sink_.post(NotifyCode::SecondTick, 0);
    });
    updateTime_->start();
}

// Afterwards there is a settings record in any case, either the one from the file or one with
// initial values. Any result other than Ok resets the values, so nothing half read stays in use,
// and the notification tells the window that the stored record was not available.
void MasterCore::loadSettingsRecord() {
    settingsRecord_ = std::make_unique<TDaten>();
    if (settingsRecord_->LoadFromFile(paths_.defaultDatenDatei, TDaten::LoadMode::Header) !=
        TDaten::LoadResult::Ok) {
        // A damaged settings record counts as a missing one.
        settingsRecord_->InitValues();
        sink_.post(NotifyCode::SettingsRecordMissing, 0);
    }
}

// Needs an existing settings record. The value and text of ids 1, 2 and 4 are cleared, but for id
// 8 only the text. The change is made in memory here; the record reaches its file with the next
// save, for example at the close.
void MasterCore::clearCorrections() {
    for (int id : {1, 2, 4})
        settingsRecord_->SetKorrVal(id, 0.0);
    for (int id : {1, 2, 4, 8})
        settingsRecord_->SetKorrText(id, QString());
    korrLocation_.Clear();
    sink_.post(NotifyCode::Readiness, 0);
}

// Collects the calibration and correction times with their intervals and lets StartupReminderText
// decide. An empty text means that nothing is due, and no window is opened.
void MasterCore::remind() {
    if (!settingsRecord_) return;
    ReminderInput in;
    in.calTime = settingsRecord_->GetCalTime();
    in.offBefore = settingsRecord_->GetOffTimeVor();
    in.offAfter = settingsRecord_->GetOffTimeNach();
    in.now = clock_.ProgramClock();
    in.kalErinnern = settings_->getBool(QStringLiteral("kalErinnern"));
    in.kalIntervall = settings_->getInt(QStringLiteral("kalIntervall"));
    in.offErinnern = settings_->getBool(QStringLiteral("offErinnern"));
    in.offIntervall = settings_->getInt(QStringLiteral("offIntervall"));
    // There are only two reminder languages: German stays German, and any other program language
    // gets the English text.
    in.langId = CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
    const QString text = StartupReminderText(in);
    if (!text.isEmpty()) ui_.showReminder(text);
}

// Starts the input with the stored choice and brings everything that depends on it into line:
// session, microphone mode, meter and calculation. It returns true only when a real device runs,
// so false can also mean that the demo input has taken over.
bool MasterCore::startAudioInput(bool withOutput) {
    if (!audio_) return false;
    const bool measuring = GetMessungLaeuft();
    // A start that never returns (a driver that takes the process down)
    // leaves the marker set: the next program start discards the device.
    settings_->writeMarker(QStringLiteral("IOStart"), true);
    const AudioStarted r = audio_->start(measuring, withOutput);
    // Cleared as soon as the start returns, whether it worked or failed. Only a process that ended
    // inside the driver leaves the marker set, and audioCanStart() looks for exactly that at the
    // next program start.
    settings_->writeMarker(QStringLiteral("IOStart"), false);
    inputName_ = r.inputName;
    session_->setSampleRate(r.sampleRate);
    session_->setInputName(r.inputName);
    // A measurement runs on one microphone.
    setMicMode(r.twoInputs && !measuring ? kMicModeTwo : 1);
    // A restart in the middle of a measurement leaves the meter and the calculation alone, so the
    // measurement keeps the sums it has gathered so far.
    if (!measuring) {
        if (vu_) vu_->resetLevelCalc();
        if (calcer_) calcer_->ResetCalculation(clock_.networkOffsetMs());
    }
    session_->AudioInputStarted();
    sink_.post(NotifyCode::ReadinessAudio, 0);
    if (r.device) {
        qCInfo(lcShell).noquote() << "audio input:" << r.inputName << r.sampleRate << "Hz"
                                  << (r.twoInputs ? "(two microphones)" : "");
        // A device that runs again makes the remembered failure obsolete: should the same failure
        // return later, it is shown again. This comes before the notice below, so a notice that
        // accompanies a successful start is shown as well.
        lastAudioNotice_.clear();
    }
    if (!r.notice.isEmpty()) tellAudio(r.notice, r.noticeTitleId);
    return r.device;
}

// Compares only with the notice shown last. The sequence A, A shows one window, while A, B, A
// shows three.
void MasterCore::tellAudio(const QString& text, int titleId) {
    // The same failure again (a restart the program made itself) is not
    // shown twice; the operator's own restart clears it first.
    if (text == lastAudioNotice_) return;
    lastAudioNotice_ = text;
    qCWarning(lcShell).noquote() << QString(text).replace(QStringLiteral("\r\n"),
                                                          QStringLiteral(" "));
    ui_.showAudioNotice(text, titleId);
}

// Keeps both copies of the mode equal: the one in state_, which beginCorrection() reads, and the
// one in the engine settings. The meter is reset last, since it takes over the routing at that
// moment; before the meter thread exists there is nothing to reset.
void MasterCore::setMicMode(int mode) {
    state_.MicMode.store(mode);
    // The meter reads its routing from the engine's settings at its reset.
    engineConfig_.settings().micMode = mode;
    if (vu_) vu_->resetLevelCalc();
}

// Treats the mode as a request. Two microphones may need a restart of the input, while a request
// that cannot be met ends with one microphone, for example during a measurement or when the input
// feeds only one ring.
void MasterCore::applyMicMode(int mode) {
    if (!audio_) return;
    const bool measuring = GetMessungLaeuft();
    const bool inputRuns = audio_->deviceRunning() || audio_->demoRunning();
    if (mode == kMicModeTwo && !measuring && inputRuns && !audio_->twoInputs()) {
        // The input feeds one ring; it starts anew with both when the driver
        // can deliver them (the multichannel one only with a reference
        // channel of its own). An input that was lost stays stopped.
        const DriverChoice c = DriverChoice::FromSettings(*settings_);
        if (c.twoMics && (c.mode != kIoModeAsio || c.asioReferenceUsable())) {
            // An output on the multichannel driver is carried through the restart.
            // startAudioInput() sets the microphone mode from what the driver really delivered, so
            // the assignment at the end must not run as well.
            startAudioInput(audio_->asioOutput());
            return;
        }
    }
    setMicMode(mode == kMicModeTwo && !measuring && audio_->twoInputs() ? kMicModeTwo : 1);
}

// Clearing the status also silences the driver's late messages: onResetAsioDriver() returns when
// the input flag is missing. The session is told even if no audio object exists.
void MasterCore::stopAudio() {
    if (audio_) audio_->stop();
    state_.AudioStatus.store(0);
    session_->AudioInputStopping();
}

// The restart asked for by the operator. The test signal is stopped and not brought back, and the
// remembered notice is forgotten, so a failure that was shown before is shown again.
bool MasterCore::restartAudio() {
    if (!audio_) return false;
    audio_->stopOutput();
    lastAudioNotice_.clear();
    return startAudioInput(false);
}

// Null while no output stream runs, which KorrTestSignal accepts by doing nothing. The pointer
// belongs to the audio object, so fetch it anew after a restart instead of keeping it.
OutputSignal* MasterCore::testSignal() {
    return testSignalRunning() ? audio_->signal() : nullptr;
}

bool MasterCore::testSignalRunning() const {
    return audio_ && audio_->outputRunning();
}

// Gets the output running in one of two ways: the multichannel driver restarts input and output
// together, the other drivers open the output beside the running input. An output that already
// runs is kept with its present level and counts as success.
bool MasterCore::StartPinkNoise() {
    if (!audio_) return false;
    if (audio_->outputRunning()) return true;
    if (settings_->getInt(QStringLiteral("IOMode")) == kIoModeAsio) {
        // The output channel comes with a client of its own: the input
        // restarts, which a measurement must never suffer.
        if (GetMessungLaeuft()) {
            qCWarning(lcShell) << "the test signal does not start on the multichannel driver"
                               << "during a measurement";
            return false;
        }
        // The return value speaks only about the input device. Whether the output runs is decided
        // below by testSignal(), for both kinds of driver.
        startAudioInput(true);
    } else if (!audio_->startOutput() && !audio_->outputError().isEmpty()) {
        qCWarning(lcShell).noquote() << "cannot start the test signal:" << audio_->outputError();
        session_->SpecialEvent(GetText(textid::audio::kOutputStartFailed), false);
    }
    OutputSignal* signal = testSignal();
    if (!signal) return false;
    // Silent until the procedure switches it on.
    signal->SetEnabled(false);
    signal->SetLevel(GetKorrModel::kMinLevel);
    return true;
}

void MasterCore::StopPinkNoise() {
    if (!audio_) return;
    // Read before the stop, so the decision below rests on the state in which the output was
    // running. On the multichannel driver the input then restarts without an output channel, but
    // not under a measurement.
    const bool asioOutput = audio_->asioOutput();
    audio_->stopOutput();
    if (asioOutput && !GetMessungLaeuft()) startAudioInput(false);
}

// Handles the driver's reset messages with the mildest step that is enough: a restart in place
// when the buffers are unchanged, otherwise a full start. The counter also counts messages that
// are then ignored because no input is running.
void MasterCore::onResetAsioDriver(int64_t reason) {
    ++asioResets_;
    TOpenASIO* asio = audio_ ? audio_->asio() : nullptr;
    if (!asio || !(state_.AudioStatus.load() & audiostatus::kInput)) return;
    // Below that the server runs at no rate we can measure at, or not at all.
    constexpr int kLowestRate = 42000;
    // A rate of 44100 passes; 42000 itself, 32000 or a stopped server's 0 count as a lost input.
    if (!(asio->GetSampleRate() > kLowestRate)) {
        audioLost();
        return;
    }
    const bool measuring = GetMessungLaeuft();
    const int size = asio->GetBufferSize();
    switch (static_cast<AsioResetReason>(reason)) {
        case AsioResetReason::ResetRequest:
            if (size == audio_->asioOpenedBufferSize()) {
                // The same buffers: the stream restarts in place.
                asio->Stop();
                // Only a successful restart in place ends here. The event is entered only when the
                // setting arar is on, since the stream continues with unchanged buffers.
                if (asio->Start() == AsioResult::Ok) {
                    if (settings_->getBool(QStringLiteral("arar")))
                        session_->SpecialEvent(
                            QString::fromStdString(asio->GetDriverName()) + QStringLiteral("\r\n") +
                                GetText(textid::audio::kAsioResetRequest) + QString::number(reason),
                            false);
                    return;
                }
            }
            // Reached when the buffer size differs or the restart in place failed. Both need the
            // full start, which opens the driver anew.
            [[fallthrough]];
        case AsioResetReason::BufferSizeChange:
            startAudioInput(audio_->asioOutput());
            session_->SpecialEvent(
                GetText(textid::audio::kAsioBufferSizeChanged) + QString::number(size), false);
            return;
        default:
            // Other reasons restart the input without the test signal's output, and leave an event
            // only if a measurement was running.
            if (measuring)
                session_->SpecialEvent(
                    GetText(textid::audio::kAsioResetByDriver) + QString::number(reason), false);
            startAudioInput(false);
            return;
    }
}

void MasterCore::onAudioNotResponding() {
    // A notice of a driver stopped since, or of a device still delivering, is old news.
    if (!audio_ || !audio_->deviceRunning() || !audio_->inputLost()) return;
    audioLost();
}

void MasterCore::audioLost() {
    const QString name = inputName_;
    // The audio is stopped before the operator is asked, so nothing arrives from the lost device
    // while the question waits. The window acts on the answer at the very end.
    stopAudio();
    // Ends a running measurement forced (saved, emergency copy) and asks the
    // operator whether to choose another device or to close the program.
    const NotRespondingAnswer answer = session_->OnAudioNotResponding(name);
    sink_.post(NotifyCode::ReadinessAudio, 0);
    ui_.afterAudioLost(answer);
}

void MasterCore::onRateWarning(int rate) {
    tellAudio(RateWarningText(rate), textid::program::kCaption);
}

// Marks the session as correcting, starts the test signal and collects what the procedure needs to
// know. Each call needs its endCorrection(), also after a cancelled dialog, because that clears
// the mark and stops the signal. The settings record must exist.
KorrSetup MasterCore::beginCorrection() {
    session_->setCorrecting(true);
    const bool output = StartPinkNoise();
    const TDaten& rec = *settingsRecord_;
    KorrSetup s;
    const int status = session_->StatusID();
    // Read after StartPinkNoise(), which may restart the input and thereby set the microphone mode
    // anew.
    s.canDual = state_.MicMode.load() == kMicModeTwo && (status == 1 || status == 3);
    s.minSpl = rec.GetMinKorrSpl();
    s.music = rec.GetMusicKorr();
    s.allowDirect = settings_->getBool(QStringLiteral("AllowKorrCalc"));
    s.outputRunning = output;
    s.ipAvailable = webServer_->active();
    s.calVal = rec.GetCalVal();
    s.vMicCalVal = rec.GetVMicCalVal();
    // The difference between the two microphones' calibration values: with 5 for the reference
    // microphone and 3 for the measurement microphone it is 2. With one microphone it stays 0.
    s.kalDiv = s.canDual ? s.vMicCalVal - s.calVal : 0;
    return s;
}

MasterCore::CorrectionSaved MasterCore::endCorrection(const GetKorrModel& run, bool dialogOk) {
    CorrectionSaved r;
    if (dialogOk && run.result() == KorrResult::Ok) {
        // The results go into the record in memory, the set-up check runs on them, and only then
        // is the file written. If writing fails, the new corrections stay in force for this run
        // and the caller learns of it through r.record.
        r.stored = run.SetKorrResults(*settingsRecord_);
        session_->CheckSetup(false);
        r.record = settingsRecord_->SaveToFile(paths_.defaultDatenDatei, QString());
        if (!r.record.ok)
            qCWarning(lcShell) << "the settings record with the new corrections was not saved:"
                               << r.record.error;
    }
    session_->setCorrecting(false);
    StopPinkNoise();
    // Comes last because StopPinkNoise() may have restarted the input, which readiness has to
    // reflect.
    session_->UpdateReadiness();
    return r;
}

CalSetup MasterCore::beginCalibration(KalPos pos) {
    session_->setCalibrating(true);
    double refVal = settings_->getFloat(QString::fromLatin1(kRefValSetting));
    // Written as a negation so that a stored value which is not a number also falls back to the
    // default, just like 0 or a negative value.
    if (!(refVal > 0)) refVal = kDefaultRefVal;
    return CalSetupFor(*settingsRecord_, pos, settings_->getBool(QStringLiteral("useTwoMics")),
                       refVal);
}

// Switches to the chosen preset only after OK and with a valid id. The internal presets are saved
// in either case, so changes to the presets themselves do not depend on the choice.
SaveResult MasterCore::takeMeasurementOptions(bool ok, int presetId) {
    SaveResult saved = SaveResult::success();
    if (ok && presets_ && presets_->IsValidId(presetId)) {
        settings_->set(QStringLiteral("LastPresetId"), presetId);
        // The preset has to be current before ApplySettings(), because the engine is set up from
        // the current preset. The record is saved after that and so holds the applied state.
        presets_->SetCurrent(presetId);
        session_->ApplySettings();
        if (settingsRecord_)
            saved = settingsRecord_->SaveToFile(paths_.defaultDatenDatei, QString());
        if (!saved.ok)
            qCWarning(lcShell) << "the settings record with the new preset was not saved:"
                               << saved.error;
        settings_->writeGroup('Y');
    }
    if (presets_) presets_->SavePresetIntern(*settings_, kPresetKey);
    return saved;
}

// Needs both the record and the address list, and returns success without touching anything if one
// is missing. The dialog's values are stored first and applied afterwards.
SaveResult MasterCore::takeOptions(const SvpOptionenModel& model) {
    SaveResult saved = SaveResult::success();
    if (!settingsRecord_ || !ipHandling_) return saved;
    model.TakeBack(*settings_, *settingsRecord_, *ipHandling_);
    model.TakeBackDmx(dmx_);
    dmx_.SaveToReg(settings_.get());
    settings_->writeGroup('Y');
    saved = settingsRecord_->SaveToFile(paths_.defaultDatenDatei, QString());
    if (!saved.ok)
        qCWarning(lcShell) << "the settings record with the new options was not saved:"
                           << saved.error;
    if (vu_) vu_->resetLevelCalc();
    // Applies the options exactly as the start-up does, including the light output and the network
    // time. performStep() is enough, since this step attaches the session itself.
    performStep(StartStep::ApplySettings);
    return saved;
}

void MasterCore::takeBasicSettings(const GrundeinstellungModel& model) {
    ProgramSettings& s = *settings_;
    s.set(QStringLiteral("forcePW"), model.GetForcePw());
    s.set(QStringLiteral("allowPW"), model.GetUsePw());
    s.set(QStringLiteral("kalErinnern"), model.GetEKal());
    s.set(QStringLiteral("offErinnern"), model.GetEOff());
    s.set(QStringLiteral("offIntervall"), model.GetIntervallO());
    s.set(QStringLiteral("kalIntervall"), model.GetIntervallK());
    s.set(QStringLiteral("kalOnStart"), model.GetSKal());
    s.set(QStringLiteral("offOnStart"), model.GetSOff());
    s.set(QStringLiteral("Precision"), model.GetPrecision());
    // Marks the basic settings as confirmed; basicSettingsConfirmed() reads this at the next
    // start.
    s.set(QStringLiteral("GrundEinstellung"), true);
}

// Any count other than 2 means one microphone, and this clears the corrections, even if there was
// only one before. The mode itself is not switched here but posted as a notification, after the
// setting has been stored.
void MasterCore::changeMicCount(int count) {
    const bool two = count == 2;
    if (!two && settingsRecord_) clearCorrections();
    settings_->set(QStringLiteral("useTwoMics"), two);
    sink_.post(NotifyCode::MicMode, two ? kMicModeTwo : 1);
    sink_.post(NotifyCode::Readiness, 0);
}

// Ends the calibration in the session first, whatever the result. StoreCalibrationResult then
// updates the record and the log in memory, and both are written only if it stored something;
// otherwise the two save results keep their initial state.
MasterCore::CalibrationSaved MasterCore::endCalibration(const KalibrierungModel& run, KalPos pos,
                                                        bool dialogOk) {
    session_->setCalibrating(false);
    CalibrationSaved r;
    r.stored = StoreCalibrationResult(*settingsRecord_, calLog_, run, pos, dialogOk,
                                      settings_->getInt(QStringLiteral("clModePreset")),
                                      clock_.ProgramClock());
    if (!r.stored.stored) return r;
    // Written at once: the value has no group that the program writes at its end.
    if (dialogOk) settings_->writeMarker(QString::fromLatin1(kRefValSetting), run.GetRefVal());
    r.record = settingsRecord_->SaveToFile(paths_.defaultDatenDatei, QString());
    if (!r.record.ok)
        qCWarning(lcShell) << "the settings record with the new calibration was not saved:"
                           << r.record.error;
    // A log that was never read is not written, because that would replace its file with the new
    // entry alone. Unlike saveCalLog(), this reports a failure, since a new entry really remains
    // unsaved.
    r.log = calLogLoaded_ ? calLog_.SaveData(calLogFile())
                          : SaveResult::failure(QStringLiteral("the log file was not read yet"));
    if (!r.log.ok) qCWarning(lcShell) << "the calibration log was not saved:" << r.log.error;
    session_->CheckSetup(false);
    session_->UpdateReadiness();
    return r;
}

bool MasterCore::demoInputRunning() const {
    return audio_ && audio_->demoRunning();
}

// Stops in the reverse order of the start: ticks, calculation, meter. The objects stay alive until
// freeObjects(), so the pointers held by the session remain valid in between.
void MasterCore::stopThreads() {
    if (updateTime_) updateTime_->stop();
    if (calcer_) calcer_->stopThread();
    if (vu_) vu_->stopThread();
    threadsRunning_ = false;
}

// Hands over plain pointers without ownership, with null for what does not exist yet. It must run
// again whenever one of these objects is created or replaced, or the session would work with the
// old pointer.
void MasterCore::attachSession() {
    SessionParts p;
    p.settingsRecord = settingsRecord_.get();
    p.measurementRecord = measurementRecord_.get();
    p.anzeigeDaten = anzeigeDaten_.get();
    p.wert = wert_.get();
    p.calcer = calcer_.get();
    p.shared = shared_.get();
    p.vu = vu_.get();
    p.presets = presets_.get();
    p.ring = ring_.get();
    session_->attach(p);
}

void MasterCore::freeObjects() {
    // Reverse order of creation; the threads are already joined.
    session_->attach({});
    // Goes first, because the audio object refers to the ring and to the sound server object,
    // which are both released further down.
    audio_.reset();
    updateTime_.reset();
    tickTimer_.reset();
    calcer_.reset();
    vu_.reset();
    measurementRecord_.reset();
    settingsRecord_.reset();
    presets_.reset();
    wasAudio_.reset();
    anzeigeDaten_.reset();
    wert_.reset();
    ring_.reset();
    shared_.reset();
}

// Every start step may have created or replaced objects, so the session gets the current pointers
// after each one.
void MasterCore::perform(StartStep step) {
    performStep(step);
    attachSession();
}

void MasterCore::performStep(StartStep step) {
    switch (step) {
        case StartStep::OpenNotifyGate:
            gate_.setEnabled(true);
            break;
        case StartStep::ImportPrevious:
            // Layout and language were read before the window existed; the
            // imported ones apply from here on.
            if (previous_ && ImportPreviousSettings(*previous_, *settings_))
                settings_->readGroup('A');
            break;
        case StartStep::CreateSharedObjects:
            createShared();
            break;
        case StartStep::MakeFolders:
            for (const QString& d : {paths_.userPfad, paths_.userPresetDir})
                QDir().mkpath(d);
            break;
        case StartStep::CreatePresetHandler:
            presets_ =
                std::make_unique<TSVPresetHandler>(paths_.progPresetDir, paths_.userPresetDir);
            presets_->ScanForData();
            presets_->GetPresetIntern(*settings_, kPresetKey);
            break;
        case StartStep::MakeBasisFolder:
            QDir().mkpath(paths_.basisPfad);
            loadKorrLocation();
            break;
        case StartStep::CopyPreviousSettingsRecord:
            CopyPreviousSettingsRecord(paths_);
            break;
        case StartStep::ReadGroupB:
            settings_->readGroup('B');
            // Kept aside before the MarkRunning step sets the marker for this run. A true value
            // here means the last run did not reach its regular end, and audioCanStart() then
            // refuses the automatic start.
            wasRunning_ = settings_->getBool(QStringLiteral("IamRunning"));
            break;
        case StartStep::StartVuThread:
            startVu();
            break;
        case StartStep::StartCalcer:
            startCalcer();
            startUpdateTime();
            break;
        case StartStep::ReadCommandLine:
            commandLine_ = ClassifyCommandLine(arguments_);
            break;
        case StartStep::MarkRunning:
            settings_->writeMarker(QStringLiteral("IamRunning"), true);
            break;
        case StartStep::LoadSettingsRecord:
            ipHandling_ = std::make_unique<TIpHandling>();
            loadSettingsRecord();
            break;
        case StartStep::InitSettingsRecord:
            // Replaces whatever record there was with a fresh one. The session follows as soon as
            // perform() attaches it after the step.
            settingsRecord_ = std::make_unique<TDaten>();
            sink_.post(NotifyCode::SettingsRecordMissing, 0);
            break;
        case StartStep::ApplyLayout:
            ui_.applyLayout(settings_->getInt(QStringLiteral("DisplayLayout")));
            break;
        case StartStep::CreateMeasurementRecord:
            measurementRecord_ = std::make_unique<TDaten>();
            sink_.post(NotifyCode::SecondTick, 0);
            break;
        case StartStep::ShowWelcome:
            ui_.showWelcome(GetVersionString());
            break;
        case StartStep::ReleaseSplash:
            ui_.releaseSplash();
            break;
        case StartStep::MoveBackupFiles: {
            const QString folder =
                MoveBackupFiles(paths_.basisPfad, paths_.userPfad, QDate::currentDate());
            // A folder name means files were moved. The restore offer then points to the new
            // folder, and the marker of the interrupted measurement is cleared so that the next
            // start does not find it again.
            if (!folder.isEmpty()) {
                restorePfad_ = folder;
                settings_->writeMarker(QStringLiteral("Messung"), 0);
            }
            break;
        }
        case StartStep::SetCaption:
            ui_.setCaption();
            break;
        case StartStep::ReadGroupC:
            settings_->readGroup('C');
            break;
        case StartStep::ApplyWindowPlacement:
            ui_.applyWindowPlacement();
            break;
        case StartStep::ReadGroupD:
            settings_->readGroup('D');
            if (ipHandling_)
                ipHandling_->RestoreChoice(settings_->getString(QStringLiteral("UseIpList")),
                                           settings_->getInt(QStringLiteral("UseIps")));
            dmx_.LoadFromReg(settings_.get());
            break;
        case StartStep::ApplySettings: {
            EngineSettings& e = engineConfig_.settings();
            // Set before setMicMode(), whose meter reset then comes after both new values.
            e.releaseSeconds = settings_->getFloat(QStringLiteral("RLZ"));
            // Two microphones only where the running input feeds both rings.
            setMicMode(settings_->getBool(QStringLiteral("useTwoMics")) && audio_ &&
                               audio_->twoInputs() && !GetMessungLaeuft()
                           ? kMicModeTwo
                           : 1);
            attachSession();
            session_->ApplySettings();
            applyArtNet();
            requestNetworkTime();
            break;
        }
        case StartStep::ClearCorrections:
            clearCorrections();
            break;
        case StartStep::ShowCorrections:
            ui_.showCorrections();
            break;
        case StartStep::EnableDisplayTimer:
            ui_.enableDisplayTimer(true);
            break;
        case StartStep::CreateAudioSession:
            // Without a sound server the session object lists no endpoints;
            // the program still runs (on the demo input).
            wasAudio_ = std::make_unique<TWasAudio>();
            wasAudio_->Init(&sink_, NotifyCode::SessionEvent,
                            settings_->getBool(QStringLiteral("wasExclusive")));
            if (audio_) audio_->setSoundServer(wasAudio_.get());
            break;
        case StartStep::StartAudio:
        case StartStep::OpenAudioConfiguration:
            // The stored choice of driver and device; the demo input, which
            // names itself everywhere as no measurement, while none is
            // chosen or the chosen one cannot run (the operator is told).
            startAudioInput(false);
            break;
        case StartStep::OpenFileFromCommandLine:
            sink_.post(NotifyCode::OpenFile, 0);
            break;
        case StartStep::LoadPresetFromCommandLine:
            sink_.post(NotifyCode::LoadPreset, 0);
            break;
        // Steps of the dialogs and the session control that later work adds:
        // the audio start and configuration, the set-up
        // check, the basic settings, the automatic measurement start and the
        // calibration reminder.
        case StartStep::OpenRestore:
            ui_.offerRestore(restorePfad_);
            break;
        case StartStep::OpenBasicSettings:
            if (!closing_) ui_.openBasicSettings();
            break;
        // Nothing to perform: the two questions are answered by ask() and the self-test by
        // cipherSelfTestPassed().
        case StartStep::AskImportPrevious:
        case StartStep::CipherSelfTest:
        case StartStep::AskClearCorrections:
            break;
        case StartStep::CheckSetup:
            // perform() attaches only after a step, so a step in which the session itself works
            // has to attach beforehand. The check's result is read later by validCalibration().
            attachSession();
            session_->CheckSetup(true);
            break;
        case StartStep::StartMeasurement:
            // If the program is already being closed, no new measurement is begun.
            if (closing_) break;
            attachSession();
            session_->StartMessung(true);
            break;
        case StartStep::StartupReminder:
            remind();
            break;
    }
}

// The order comes from RunClose. The saving steps need objects that FreeObjects releases, and skip
// what is null, so they have to come before it; audio and threads have to stop before it too.
void MasterCore::perform(CloseStep step) {
    switch (step) {
        case CloseStep::CloseNotifyGate:
            gate_.setEnabled(false);
            stopWebServer();
            break;
        case CloseStep::CloseInfoWindow:
            ui_.closeInfoWindow();
            break;
        case CloseStep::StopTimers:
            ui_.enableDisplayTimer(false);
            artNet_->stop();
            break;
        case CloseStep::StopAudio:
            stopAudio();
            break;
        case CloseStep::StopThreads:
            stopThreads();
            break;
        case CloseStep::SaveInternalPresets:
            if (presets_) presets_->SavePresetIntern(*settings_, kPresetKey);
            break;
        case CloseStep::SaveSettingsRecord:
            if (settingsRecord_) settingsRecord_->SaveToFile(paths_.defaultDatenDatei, QString());
            saveCalLog();
            break;
        case CloseStep::WriteSettings:
            // Comes before the groups are written, so that the window's final placement can still
            // go into the store.
            ui_.readWindowPlacement();
            settings_->writeGroup('X');
            settings_->writeGroup('Y');
            dmx_.SaveToReg(settings_.get());
            break;
        case CloseStep::FreeObjects:
            freeObjects();
            break;
        case CloseStep::MarkNotRunning:
            // A run that ends before this step leaves the marker at true, and the next start
            // recognises it by that.
            settings_->writeMarker(QStringLiteral("IamRunning"), false);
            break;
    }
}

// Offers the import only while this program's own store is still empty, so an import cannot
// overwrite settings made here. An earlier store without any keys is not offered.
bool MasterCore::previousSettingsOffered() {
    return previous_ && !previous_->allKeys().isEmpty() && settings_->storeIsEmpty();
}

// Only these two steps are questions for the operator; any other step is answered with no.
bool MasterCore::ask(StartStep question) {
    switch (question) {
        case StartStep::AskImportPrevious:
            return ui_.askImportPrevious();
        case StartStep::AskClearCorrections:
            return ui_.askClearCorrections();
        default:
            return false;
    }
}

bool MasterCore::cipherSelfTestPassed() {
    return crypto::selfTest();
}

bool MasterCore::settingsRecordFileExists() {
    return QFileInfo::exists(paths_.defaultDatenDatei);
}

bool MasterCore::autoStart() {
    return settings_->getBool(QStringLiteral("AutoStart"));
}

bool MasterCore::interruptedMeasurement() {
    return InterruptedMeasurement(paths_.basisPfad, settings_->getInt(QStringLiteral("Messung")));
}

bool MasterCore::lastRunEndedMeasuring() {
    return settings_->getBool(QStringLiteral("Laeuft"));
}

bool MasterCore::correctionCheckAtStart() {
    return settings_->getBool(QStringLiteral("CheckStart"));
}

// The exact comparison with 0.0 is enough, because clearCorrections() writes exactly that value
// for the same three ids. Id 8 is left out, since only its text is cleared there.
bool MasterCore::correctionsPresent() {
    if (!settingsRecord_) return false;
    for (int id : {1, 2, 4}) {
        if (settingsRecord_->GetKorr(id) != 0.0) return true;
    }
    return false;
}

// More than a query: with the marker still set it discards the stored device and clears the
// marker. The refusal therefore happens once, and the following start judges the new choice
// normally.
bool MasterCore::audioCanStart() {
    if (settings_->getBool(QStringLiteral("IOStart"))) {
        // The last driver start never returned: the stored device is
        // discarded (the wave driver, no device) and the configuration opens.
        qCWarning(lcShell) << "the last audio start did not return; the stored device is discarded";
        settings_->writeMarker(QStringLiteral("IOMode"), kIoModeWave);
        settings_->writeMarker(QStringLiteral("WaveInName"), QString());
        settings_->writeMarker(QStringLiteral("WaveID"), -1);
        settings_->writeMarker(QStringLiteral("IOStart"), false);
        return false;
    }
    // Also refuses after a run without a regular end, but keeps the stored device in that case.
    return !wasRunning_ && audio_ && audio_->storedDeviceAvailable();
}

bool MasterCore::basicSettingsConfirmed() {
    return settings_->getBool(QStringLiteral("GrundEinstellung"));
}

bool MasterCore::fileToOpenExists() {
    return !commandLine_.fileToOpen.isEmpty() && QFileInfo::exists(commandLine_.fileToOpen);
}

bool MasterCore::presetToLoadExists() {
    return !commandLine_.presetToLoad.isEmpty() && QFileInfo::exists(commandLine_.presetToLoad);
}

// Reflects the latest set-up check, so it is meaningful only after the CheckSetup step has run.
bool MasterCore::validCalibration() {
    return session_->lastSetupCheck().calValid;
}

// --- web display server

// The local addresses the operator enabled (none: the server stays off).
std::vector<std::string> MasterCore::webAddresses() const {
    std::vector<std::string> out;
    if (!ipHandling_) return out;
    for (const QString& a : ipHandling_->BindAddresses())
        out.push_back(a.toStdString());
    return out;
}

// Collects the options from the settings and starts the server on the enabled addresses. The
// number of clients is held between 1 and the server's own maximum, so a stored 0 still admits
// one.
WebStartResult MasterCore::startWebServer() {
    WebServerOptions o;
    o.addresses = webAddresses();
    o.port = settings_->getInt(QStringLiteral("IpPort"));
    o.docRoot = QDir(paths_.progDir).filePath(QStringLiteral("htmlDocs")).toStdString();
    o.maxClients =
        std::clamp(settings_->getInt(QStringLiteral("MaxClients")), 1, TWebServer::kMaxConnections);
    o.langId = CurrentLanguage();
    const WebStartResult r = webServer_->start(o);
    if (!r.ok) {
        qCWarning(lcShell).noquote() << "web server not started:" << r.error;
        // No address stays enabled that the server could not open.
        if (ipHandling_) ipHandling_->SetUseState(0);
        settings_->set(QStringLiteral("UseIps"), 0);
        settings_->set(QStringLiteral("UseIpList"), QString());
    } else if (webServer_->active()) {
        // Logged only when the server really listens: with no address enabled the start can
        // succeed while the server stays off.
        qCInfo(lcShell).noquote() << "web server started on"
                                  << webAddressTexts().join(QStringLiteral(", "));
    }
    mServerLines_ = serverLines();
    return r;
}

void MasterCore::stopWebServer() {
    webServer_->stop();
    mServerLines_.clear();
}

QStringList MasterCore::webAddressTexts() const {
    QStringList out;
    const int port = webServer_->boundPort();
    // Port 80 is left out because browsers assume it for http; with port 8080 the text is the
    // address followed by ":8080".
    for (const QString& a : webServer_->boundAddresses())
        out << (port == 80 ? a : a + QLatin1Char(':') + QString::number(port));
    return out;
}

// Builds the lines anew from the server's present state on each call; mServerLines_ holds the copy
// taken at the last refresh.
QStringList MasterCore::serverLines() const {
    return ServerInfoLines(webServer_->active(), webServer_->boundAddresses(),
                           webServer_->boundPort(), webServer_->sessions().sessions(),
                           CurrentLanguage());
}

}  // namespace sonvera
