#include "shell/StartupSequence.h"

namespace sonvera {

namespace {

void createObjects(StartupHost& h, bool migrated) {
    h.perform(StartStep::MakeFolders);
    h.perform(StartStep::CreatePresetHandler);
    h.perform(StartStep::MakeBasisFolder);
    if (migrated) h.perform(StartStep::CopyPreviousSettingsRecord);
    h.perform(StartStep::ReadGroupB);
    if (h.hasAudioSession()) h.perform(StartStep::CreateAudioSession);
    h.perform(StartStep::StartVuThread);
    h.perform(StartStep::StartCalcer);
    h.perform(StartStep::ReadCommandLine);
    h.perform(StartStep::MarkRunning);
    h.perform(h.settingsRecordFileExists() ? StartStep::LoadSettingsRecord
                                           : StartStep::InitSettingsRecord);
    h.perform(StartStep::ApplyLayout);
    h.perform(StartStep::CreateMeasurementRecord);
}

void restoreAndSettings(StartupHost& h, bool autoStart) {
    if (!autoStart) h.perform(StartStep::ShowWelcome);
    h.perform(StartStep::ReleaseSplash);
    if (h.interruptedMeasurement()) {
        h.perform(StartStep::MoveBackupFiles);
        if (!autoStart) h.perform(StartStep::OpenRestore);
    }
    h.perform(StartStep::SetCaption);
    h.perform(StartStep::ReadGroupC);
    h.perform(StartStep::ApplyWindowPlacement);
    h.perform(StartStep::ReadGroupD);
    h.perform(StartStep::ApplySettings);
}

void checksAndAudio(StartupHost& h, bool autoStart) {
    if (!h.lastRunEndedMeasuring() && h.correctionCheckAtStart() && h.correctionsPresent() &&
        h.ask(StartStep::AskClearCorrections)) {
        h.perform(StartStep::ClearCorrections);
    }
    h.perform(StartStep::ShowCorrections);
    h.perform(h.audioCanStart() ? StartStep::StartAudio : StartStep::OpenAudioConfiguration);
    h.perform(StartStep::CheckSetup);
    if (!h.basicSettingsConfirmed()) h.perform(StartStep::OpenBasicSettings);
    h.perform(StartStep::EnableDisplayTimer);
    if (autoStart) {
        h.perform(StartStep::StartMeasurement);
    } else {
        if (h.fileToOpenExists()) h.perform(StartStep::OpenFileFromCommandLine);
        if (h.presetToLoadExists()) h.perform(StartStep::LoadPresetFromCommandLine);
    }
    if (h.validCalibration()) h.perform(StartStep::StartupReminder);
}

}  // namespace

bool RunStartup(StartupHost& h) {
    h.perform(StartStep::OpenNotifyGate);
    bool migrated = false;
    if (h.previousSettingsOffered() && h.ask(StartStep::AskImportPrevious)) {
        h.perform(StartStep::ImportPrevious);
        migrated = true;
    }
    h.perform(StartStep::CreateSharedObjects);
    if (!h.cipherSelfTestPassed()) return false;
    createObjects(h, migrated);
    const bool autoStart = h.autoStart();
    restoreAndSettings(h, autoStart);
    checksAndAudio(h, autoStart);
    return true;
}

void RunClose(StartupHost& h) {
    // The gate closes first so that no worker reports to a closing window;
    // the threads are joined before the records and buffers they read go.
    for (CloseStep s :
         {CloseStep::CloseNotifyGate, CloseStep::CloseInfoWindow, CloseStep::StopTimers,
          CloseStep::StopAudio, CloseStep::StopThreads, CloseStep::SaveInternalPresets,
          CloseStep::SaveSettingsRecord, CloseStep::WriteSettings, CloseStep::FreeObjects,
          CloseStep::MarkNotRunning}) {
        h.perform(s);
    }
}

}  // namespace sonvera
