#pragma once
// The control of one measurement from the start command to the saved,
// read-only file, without a window: readiness, the set-up check, the start
// with its refusals, the hand-over of values, blocks, maxima and alarm states
// from the level engine into the measurement record, and the three ways a
// measurement stops. It is also the engine's configuration (EngineConfig).
//
// Everything except the EngineConfig getters runs on one thread (the main
// window's, or the command line's loop). The getters are called by the
// engine threads at their resets and read a snapshot under their own lock
// (snapMutex_).
// Questions to the operator go through SessionUi; without one every question
// takes its safe answer (a stop is carried out, a save dialog is cancelled,
// a start goes only into a writable file with a calibrated instrument).

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "calibration/StartCheck.h"
#include "data/DatenBackup.h"
#include "engine/Clock.h"
#include "engine/EngineConfig.h"
#include "engine/NotifySink.h"
#include "engine/Records.h"
#include "engine/ThreadSafety.h"
#include "presets/SVPreset.h"
#include "presets/TextIds.h"
#include "shell/ProcessState.h"

namespace sonvera {

class ProgramSettings;
class SampleRing;
class TCalcer;
class TRecordIt;
class TDaten;
class TVuThread;
class TWertCreate;
struct EngineShared;

// --- decisions without state

// StatusID values.
namespace readiness {
inline constexpr int kReady = 1;
inline constexpr int kReadyTwoMicsNoRef = 5;
inline constexpr int kNeedsCalibration = 2;
inline constexpr int kNoCorrections = 3;     // from kReady
inline constexpr int kNoCorrectionsOf2 = 6;  // from kNeedsCalibration or kReadyTwoMicsNoRef
inline constexpr int kNoAudio = 4;
}  // namespace readiness

struct ReadinessInput {
    bool audioRunning = false;
    bool validCalibration = false;   // the set-up record's calibration is younger than 360 days
    bool correctionTimeSet = false;  // correction time 1 is a positive date
    // Two microphones on the multichannel driver without a reference input
    // of their own (none, or the measurement input): ready, on one microphone.
    bool twoMicsWithoutReference = false;
};
struct Readiness {
    int statusId = readiness::kNoAudio;
    int hintTextId = textid::readiness::kAudioNotRunning;  // the start actions' hint (StatusHint)
    bool startEnabled = false;  // the preset start; the free start is always enabled
    bool correctionEnabled = false;
};
Readiness EvaluateReadiness(const ReadinessInput& in);

// The set-up check of a record. Repairs what is not plausible (a calibration
// value outside 40..200 dB becomes 120 dB with no time; verification
// deviations beyond 30 dB are cleared) and computes K_A and K_C.
struct SetupCheck {
    bool calValid = false;
    bool corrValid = false;
    double kA = 120.0;  // calibration value + correction 1 (dB)
    double kC = 120.0;  // calibration value + correction 2 (dB)
};
SetupCheck CheckSetupRecord(TDaten& record);

// "<dir>/YYYY-MM-DD_hh-mm-ss.svm"; while that file exists the date-time part
// is appended to itself again.
QString AutoFileName(const QString& dir, TDateTime now);
// The k-th automatic name (k = 0: the date-time part once, k = 1: twice, ...).
QString AutoFileCandidate(const QString& dir, TDateTime now, int k);

// A file name held for one measurement from its start to its end: a new file
// is created empty and exclusively, so that no other measurement can take the
// name; a file that is to be replaced is kept as it is until the new one is
// saved over it. Either is locked (flock) while held: a second measurement
// never writes into a file that a running one will save. On release a file
// that was created here and is still empty (the measurement never started
// or was never saved) is removed: an empty .svm is no measurement.
class FileReservation {
  public:
    enum class Result { Held, Exists, InUse, Failed };
    FileReservation() = default;
    ~FileReservation() { release(); }
    FileReservation(const FileReservation&) = delete;
    FileReservation& operator=(const FileReservation&) = delete;

    // Creates `name` exclusively; with `replaceExisting` an existing regular
    // file is taken as it is. `error` gets the system's reason on Failed.
    Result reserve(const QString& name, bool replaceExisting, QString* error = nullptr);
    void release();
    bool held() const { return fd_ >= 0; }
    const QString& name() const { return name_; }

  private:
    QString name_;
    int fd_ = -1;
    bool created_ = false;
};

// Stop modes.
// How a measurement is stopped. The numbers are historical: the level
// calculation posts EndTime as the argument of NotifyCode::DurationReached.
enum class StopMode : int {
    User = 1,     // asks first
    Forced = 2,   // device failure or session end: no question, emergency copy
    EndTime = 3,  // the measurement's duration is over: no question
};

// True when a stop ends the measurement at once; false when the
// end-of-measurement window (verification after, file password) must run.
bool EndsAtOnce(StopMode stopMode, bool endDirect, bool offCheck, int pwLength);

// --- the operator's side

// The operator's answer to "the audio device is not responding".
enum class NotRespondingAnswer {
    Acknowledged,  // closed: nothing more
    ExitProgram,   // "Exit": the program closes
    AudioSetup,    // "Audio Setup": the audio configuration opens
};

class SessionUi {
  public:
    virtual ~SessionUi() = default;
    // A message with one button (text 1126).
    virtual void showMessage(const QString& text, int titleId) = 0;
    // "Sure to stop the Measurement?": true for "Exit".
    virtual bool confirmStop() = 0;
    // "The file ... still exists. Replace?": true for "Replace".
    virtual bool confirmReplace(const QString& fileName) = 0;
    // The save dialog; an empty name means cancelled.
    virtual QString askSaveName(const QString& folder, const QString& suggestion) = 0;
    // An event of the measurement (event list, tray balloon when asked).
    virtual void specialEvent(const QString& text, bool balloon) = 0;
    // Idle and measuring show different menu items.
    virtual void measuringChanged(bool measuring) = 0;
    // The start check before a measurement that is not started
    // automatically: how the operator closed it.
    virtual StartCheckResult confirmStart(const StartCheckContent& content) = 0;
    // The peak headroom warning after it: the answer and the record's limit
    // text as the operator left it.
    virtual HeadroomAnswer confirmHeadroom(const HeadroomContent& content) = 0;
    // The end-of-measurement window (check after the measurement, file
    // password, notes), not modal: true when it was opened, and the session
    // then waits for FinishMessung. Without a window (false) the measurement
    // ends at once, without a password.
    virtual bool openEndWindow(bool checkRequired) {
        (void)checkRequired;
        return false;
    }
    // An emergency end while that window waits: closes it and returns the
    // password it holds, empty unless the operator entered a valid one.
    virtual QString closeEndWindow() { return QString(); }
    // "The audio device is not responding": asked with "Exit" and "Audio
    // Setup" where there is an operator; without one it is only shown.
    virtual NotRespondingAnswer askNotResponding(const QString& text, int titleId) {
        showMessage(text, titleId);
        return NotRespondingAnswer::Acknowledged;
    }
};

// What the session works on; owned by the program (or the command line).
struct SessionParts {
    TDaten* settingsRecord = nullptr;
    TDaten* measurementRecord = nullptr;
    TDaten* anzeigeDaten = nullptr;
    TWertCreate* wert = nullptr;
    TCalcer* calcer = nullptr;
    EngineShared* shared = nullptr;
    TVuThread* vu = nullptr;  // optional: clip counts stay 0 without it
    TSVPresetHandler* presets = nullptr;
    // Optional: samples it replaced by silence become events of the measurement.
    const SampleRing* ring = nullptr;
};

enum class StartRefusal {
    None,
    AlreadyMeasuring,
    NoEngine,
    Headroom,          // the Leq limit is above what the input can show (K_A)
    NoCorrectionType,  // no kind of correction chosen
    FileNameRefused,   // the save dialog was cancelled or the name not accepted
    FileNotCreatable,
    DiskFull,   // less than 300 MB free
    FileInUse,  // another running measurement saves into the named file
    // The start check and the headroom warning:
    NoCalibration,    // never calibrated, and no operator to show it to
    Cancelled,        // the operator cancelled the start
    CalibrateFirst,   // the operator asked to calibrate first
    OptionsFirst,     // ... to change the preset's settings first
    ReportDataFirst,  // ... to enter the report data (event, venue) first
};

class MeasurementSession final : public EngineConfig {
  public:
    static constexpr int kStopWaitMs = 2500;
    static constexpr int64_t kMinFreeBytes = 300LL * 1024 * 1024;

    MeasurementSession(ProgramSettings& settings, QString userPfad, ProcessState& state,
                       const Clock& clock, NotifySink& sink);
    ~MeasurementSession() override;
    MeasurementSession(const MeasurementSession&) = delete;
    MeasurementSession& operator=(const MeasurementSession&) = delete;

    // The parts are created after the session (the level engine takes the
    // session as its EngineConfig) and freed before it: attached once they
    // exist, detached with attach({}) before they go.
    // A running recording of exceedances is stopped before its parts go.
    void attach(const SessionParts& parts);
    void setUi(SessionUi* ui) { ui_ = ui; }
    // How the stop waits for the engine's confirmation (default: the
    // engine's stop event); tests drive the engine's passes from here.
    void setEngineStopWait(std::function<bool(int timeoutMs)> wait) { stopWait_ = std::move(wait); }
    // Free bytes on the drive of a path (default: the file system's answer).
    void setFreeBytes(std::function<int64_t(const QString&)> f) { freeBytes_ = std::move(f); }
    // Called first by every ApplySettings (program start, a measurement's
    // start): the owner renews what it keeps across settings there.
    void setSettingsApplying(std::function<void()> f) { settingsApplying_ = std::move(f); }
    void setSampleRate(int32_t rate);
    // Names the input in every measurement record started from now on
    // (the demo input must never pass for a measurement).
    void setInputName(const QString& name) { inputName_ = name; }
    const QString& inputName() const { return inputName_; }

    // --- settings and readiness
    void ApplySettings();
    // The set-up check; with `report` the operator is told what is invalid.
    SetupCheck CheckSetup(bool report);
    const SetupCheck& lastSetupCheck() const { return setup_; }
    Readiness UpdateReadiness();
    int StatusID() const { return readiness_.statusId; }
    const Readiness& readiness() const { return readiness_; }
    const TSVPreset& currentPreset() const { return preset_; }

    // --- calibration
    // While the calibration dialog is open the engine measures with a peak
    // window of two samples and a 10 s short period (the calibrator's tone
    // needs both); the preset's set-up returns when it closes. Either way
    // the engine starts its calculation anew. Not while measuring.
    bool setCalibrating(bool on);
    bool calibrating() const { return calibrating_; }
    // While the correction procedure is open the engine measures the short
    // period A-weighted over 10 s and the peak C-weighted over 6000 samples
    // (steady readings to compare locations by); the preset itself is left
    // alone and its set-up returns when the procedure closes. Kept apart from
    // the procedure's own steps, so no notification can make the session
    // forget it. Not while measuring or calibrating.
    bool setCorrecting(bool on);
    bool correcting() const { return correcting_; }

    // --- start and stop
    // Unless started automatically, the start asks the operator through the
    // start check and, when the chain cannot show the peak limit, the
    // headroom warning; a refusal leaves no file behind. An automatic start
    // asks nothing and goes even without a file it can write.
    StartRefusal StartMessung(bool autoStart);
    // False when nothing was stopped (not measuring, the operator kept it
    // running, or a stop is already being carried out).
    bool StopMessung(StopMode stopMode);
    bool GetMessungLaeuft() const { return state_.MessungLaeuft.load(); }
    // True from a stop that opened the end-of-measurement window until the
    // measurement is ended from it: the record is stopped and saved, but not
    // finished (no password, not read-only), and no measurement may start.
    bool EndPending() const { return endPending_; }
    // "Done" in the end-of-measurement window: ends the waiting measurement,
    // its file encrypted with `password` when that has at least two
    // characters. False when none waits.
    bool FinishMessung(const QString& password);
    // The program or the session ends while the window waits: the window is
    // closed and the measurement ended as a forced stop (emergency copy),
    // with the password the window held; `eventText`, when given, is added
    // to the measurement's events first.
    bool FinishPendingForced(const QString& eventText = QString());
    // An event of the measurement: into the record while measuring, and to
    // the operator's event list.
    void SpecialEvent(const QString& text, bool balloon) { event(text, balloon); }
    int statusMessung() const { return statusMessung_; }
    int statusInfo() const { return statusInfo_; }
    // The information shown about the measurement changed (the report data).
    void noteInfoChanged() { ++statusInfo_; }
    // The last emergency copy ("Notstop<n>.svm"), empty when none was made.
    const QString& lastEmergencyCopy() const { return emergencyCopy_; }
    // True when the last stop wrote the measurement file (under the record's
    // save name, which a rescue after a failed save may have changed).
    bool savedAtStop() const { return saved_; }
    // Why the measurement file could not be written at the last stop, in the
    // system's words; empty when it was.
    const QString& lastSaveError() const { return saveError_; }
    // The folders an emergency copy may go to, tried in order until one takes
    // it. Default: the user folder, the program's data folder, the temporary
    // folder.
    void setEmergencyFolders(QStringList folders) { emergencyFolders_ = std::move(folders); }
    // The folder of the running measurement's backup files (the program's
    // data folder); empty: no backup.
    void setBackupFolder(QString folder) { backupFolder_ = std::move(folder); }
    // True while the backup files of the running measurement are up to date
    // as far as the last periodic save; false after a failed write until one
    // succeeds again (the operator is told both).
    bool backupHealthy() const { return backup_.active() && !backupFailing_; }

    // --- recording of exceedances (settings recRecordP, recVor, recNach, recMax)
    // The owner of the drivers tells when audio input has started and when
    // it stops. While no measurement runs the start renews the recording
    // buffer (zeros) and the stop releases it, after a running recording has
    // been stopped and joined.
    void AudioInputStarted();
    void AudioInputStopping();
    // While measuring: re-triggers the running recording, or starts one into
    // the next free "<measurement>_REC_<n>.WAV" beside the measurement file.
    void RecordExceedance();
    bool recording() const;
    // The file of the running or the last recording; empty before the first.
    const QString& recordingFile() const { return recordingFile_; }

    // --- notification handlers (main thread)
    void OnNewValue(int64_t count);                // NewValue
    void OnNewBlock(int64_t blockNumber);          // NewBlock
    void OnMaxPeak();                              // NewMaxPeak
    void OnMaxLeq();                               // NewMaxLeq
    void OnAlarm(NotifyCode code, int64_t state);  // PeakAlarm, LeqKAlarm, LeqAlarm
    void OnBlockOverLimit(int64_t arg);            // BlockOverLimit
    void OnPeriodicSave();                         // PeriodicSave
    void OnLiveValues(int64_t arg);                // LiveValues
    void OnDurationReached(int64_t mode);          // DurationReached
    void OnEngineTrouble(int64_t arg);             // EngineError
    // AudioNotResponding: stops a running measurement and asks the operator.
    NotRespondingAnswer OnAudioNotResponding(const QString& deviceName);
    void OnBlockLog(int64_t blockIndex);  // BlockLog
    void OnMaxLines();                    // MaxLines
    void OnRecorderEnded(int64_t track);  // RecorderEnded

    // --- state for display
    int statusLeq() const { return statusLeq_; }
    int statusLeqK() const { return statusLeqK_; }
    int statusPeak() const { return statusPeak_; }
    int lastStoredValue() const { return lastStoredValue_; }
    bool limitPoppedUp() const { return limitPoppedUp_; }
    bool canSetForeGround() const { return canSetForeGround_; }
    const QStringList& memoLines() const { return mMemoLines_; }
    const QString& statusLine() const { return statusLine_; }

    // --- EngineConfig
    int32_t GetSampleRate() const override;
    bool UseSecondIn() const override;
    double GetAKorrA() const override;
    int32_t GetPeakSamples() const override;
    uint32_t GetPeakFilter() const override;
    uint32_t GetLEQFilter() const override;
    double GetCRef() const override;
    int32_t GetLeqSamples() const override;
    int32_t GetSamplesLeqKurz() const override;
    uint32_t GetShortFilter() const override;
    double GetShortLimitCorrected() const override;
    double GetShortWarnCorrected() const override;
    int32_t GetMessDauerMin() const override;
    int32_t GetSaveIntervalSec() const override;
    double GetLeqLimitCorrected() const override;
    double GetLeqWarnCorrected() const override;
    double GetPeakLimitCorrected() const override;
    double GetPeakWarnCorrected() const override;
    int32_t GetMicMode() const override;
    double GetRLZ() const override;

  private:
    // The engine's view of the set-up, copied when the settings are applied.
    struct Snapshot {
        int32_t sampleRate = 48000;
        double kA = 120.0, kC = 120.0;
        int32_t peakSamples = kPeakWindowImpulse;
        uint32_t peakFilter = kFilterC, leqFilter = kFilterA;
        int32_t leqSamples = 1800 * 8, leqKurzSamples = 10 * 8;
        int32_t messDauerMin = 0, saveIntervalSec = 10;
        double leqLimit = 99.5, leqWarn = 95.5, peakLimit = 135.5, peakWarn = 130.5;
        double rlz = 1.0;
        // The short-period level's own weighting and thresholds (dB, as the engine judges).
        uint32_t shortFilter = kFilterA;
        double shortLimit = 99.5, shortWarn = 95.5;
    };
    // The first critical section: the engine stop, the block hand-over and
    // the set-up check. Re-entered on the same thread by a nested event loop
    // it neither blocks nor runs a second block hand-over inside a stop.
    class Section;
    // True when this thread already held the section (a nested event loop).
    bool sectionNested() const REQUIRES(section_) { return sectionDepth_ > 1; }

    bool partsReady() const;
    void takeSnapshot();
    bool ratingBlocks() const;
    int32_t clipCount() const;
    QString label(int which) const;  // 0 Leq, 1 LeqK, 2 peak
    QString text(int id) const;
    void event(const QString& text, bool balloon);

    StartRefusal refuse(StartRefusal why);
    bool headroomRefused();
    void prepareSettingsRecord(bool autoStart);
    bool ensureCorrectionType();
    StartRefusal chooseFileName(bool autoStart, QString& name);
    bool reserveAutoName(const QString& dir, QString& name);
    StartRefusal reserveNamed(QString& name, bool askFirst);
    StartRefusal diskCheck(const QString& name) const;
    StartRefusal confirmStart(const QString& name, StartRefusal fileCheck);
    StartRefusal confirmHeadroom();
    void go(const QString& name);

    bool staleValue(int32_t count) const;
    void takeValues(int32_t upTo);
    void appendBlock(TBlockDaten7 b) REQUIRES(section_);
    void stopRecording();
    void endMeasurement(StopMode stopMode, const QString& password);
    void saveOrRescue();
    void saveFailure();
    QString makeEmergencyCopy();
    void writeBlockLog(const TBlockDaten7& b);
    void noteInvalidSamples(bool atStop);
    void startBackup();
    void backupNow();
    QString recordingBase() const;
    void stopRecorder();

    // Collaborators, fixed at construction:
    ProgramSettings& settings_;
    QString userPfad_;
    ProcessState& state_;  // atomics, shared with the engine
    const Clock& clock_;
    NotifySink& sink_;

    // Guarded by snapMutex_ (the engine threads read it through the getters):
    mutable Mutex snapMutex_;
    Snapshot snap_ GUARDED_BY(snapMutex_);

    // Guarded by section_ (see Section; taken only on the owner thread, and
    // again by a nested event loop):
    RecursiveMutex section_;
    int sectionDepth_ GUARDED_BY(section_) = 0;

    // Owner thread only:
    SessionUi* ui_ = nullptr;  // optional: without one every question takes its safe answer
    SessionParts p_;           // attached once start-up has created the parts
    std::function<bool(int)> stopWait_;
    std::function<int64_t(const QString&)> freeBytes_;
    std::function<void()> settingsApplying_;
    int32_t sampleRate_ = 48000;  // written under snapMutex_ too, with snap_
    TSVPreset preset_;
    SetupCheck setup_;
    Readiness readiness_;
    int statusMessung_ = 0;
    int statusInfo_ = 0;
    int statusLeq_ = -1, statusLeqK_ = -1, statusPeak_ = -1;
    int lastStoredValue_ = -1;
    int32_t lastBlockId_ = 0;
    int32_t werteClipLatch_ = 0, blockClipLatch_ = 0;
    double maxPeak_ = 0;
    TDateTime maxPeakTime_ = 0;
    double maxLeq_ = 0, maxLeqK_ = 0;
    TDateTime maxLeqTime_ = 0, maxLeqKTime_ = 0;
    TDateTime startTime_ = 0;
    TDateTime lastBackup_ = 0;
    double aeLimitIntern_ = 0;
    bool limitPoppedUp_ = false;
    bool canSetForeGround_ = true;
    bool stopping_ = false;
    bool endPending_ = false;   // waiting in the end-of-measurement window
    bool calibrating_ = false;  // statusMessung_ 3: the engine runs the calibration's set-up
    bool correcting_ = false;   // statusMessung_ 5: the correction procedure's set-up
    bool saved_ = false;
    bool rescueTried_ = false;  // the save-failure path runs once per stop
    int lastEngineTrouble_ = 0;
    uint64_t invalidSeen_ = 0;   // the ring's count of replaced samples when last polled
    uint64_t invalidBurst_ = 0;  // replaced samples of the burst not yet recorded
    QString emergencyCopy_;
    QString saveError_;
    QStringList emergencyFolders_;
    FileReservation reservation_;
    TDatenBackup backup_;
    QString backupFolder_;
    bool backupFailing_ = false;  // the last backup write failed (told once)
    // The recorder of exceedances; joined before it is freed or the tap goes.
    std::unique_ptr<TRecordIt> recorder_;
    int32_t recTrack_ = 0;  // the last track number of this measurement
    QByteArray recTitle_;   // the event name, as the recording's title
    QString recordingFile_;
    QString inputName_;
    QStringList mMemoLines_;
    int startLineIndex_ = 0;
    QString statusLine_;
};

}  // namespace sonvera
