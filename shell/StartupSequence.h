#pragma once
// The order in which the main window builds and tears down the program, and
// the decisions taken on the way, apart from the objects themselves. The
// main window is the host: it performs each step and answers the questions;
// tests use a host that records what it is asked to do.

#include <vector>

namespace sonvera {

enum class StartStep {
    OpenNotifyGate,
    AskImportPrevious,  // a question; ImportPrevious follows on "Apply"
    ImportPrevious,
    CreateSharedObjects,  // locks, events, sample stream, text lists
    CipherSelfTest,       // a check; start-up ends when it fails
    MakeFolders,
    CreatePresetHandler,
    MakeBasisFolder,
    CopyPreviousSettingsRecord,
    ReadGroupB,
    CreateAudioSession,
    StartVuThread,
    StartCalcer,
    ReadCommandLine,
    MarkRunning,
    LoadSettingsRecord,
    InitSettingsRecord,  // no settings record file: defaults
    ApplyLayout,
    CreateMeasurementRecord,
    ShowWelcome,
    ReleaseSplash,
    MoveBackupFiles,
    OpenRestore,
    SetCaption,
    ReadGroupC,
    ApplyWindowPlacement,
    ReadGroupD,
    ApplySettings,
    AskClearCorrections,
    ClearCorrections,
    ShowCorrections,
    StartAudio,
    OpenAudioConfiguration,
    CheckSetup,
    OpenBasicSettings,
    EnableDisplayTimer,
    StartMeasurement,
    OpenFileFromCommandLine,
    LoadPresetFromCommandLine,
    StartupReminder,
};

enum class CloseStep {
    CloseNotifyGate,
    CloseInfoWindow,
    StopTimers,
    StopAudio,
    StopThreads,  // joins the engine and meter threads
    SaveInternalPresets,
    SaveSettingsRecord,
    WriteSettings,  // window placement and the close groups
    FreeObjects,
    MarkNotRunning,
};

class StartupHost {
  public:
    virtual ~StartupHost() = default;
    virtual void perform(StartStep step) = 0;
    virtual void perform(CloseStep step) = 0;

    // Questions asked at the moment the sequence needs the answer.
    virtual bool previousSettingsOffered() = 0;
    virtual bool ask(StartStep question) = 0;  // true for "Apply"/"Clear"
    virtual bool cipherSelfTestPassed() = 0;
    virtual bool settingsRecordFileExists() = 0;
    virtual bool autoStart() = 0;
    virtual bool interruptedMeasurement() = 0;
    virtual bool lastRunEndedMeasuring() = 0;   // after group C
    virtual bool correctionCheckAtStart() = 0;  // option, after group D
    virtual bool correctionsPresent() = 0;
    virtual bool audioCanStart() = 0;  // stored device valid and last run ended normally
    virtual bool basicSettingsConfirmed() = 0;
    virtual bool fileToOpenExists() = 0;
    virtual bool presetToLoadExists() = 0;
    virtual bool validCalibration() = 0;  // result of CheckSetup
    // Objects of later work are left out of the order until they exist.
    virtual bool hasAudioSession() = 0;
};

// Runs start-up; false when it ended early (cipher self-test failed).
bool RunStartup(StartupHost& host);
// Runs the close: threads are joined before anything they use is freed.
void RunClose(StartupHost& host);

}  // namespace sonvera
