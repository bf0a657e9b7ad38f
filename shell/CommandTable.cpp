#include "shell/CommandTable.h"

#include <algorithm>

#include "engine/NotifySink.h"
#include "shell/MeasurementSession.h"

namespace sonvera {

namespace {

using C = Command;
using S = Shown;

// Menus: 207 product, 209 Settings, 221 Data and Hints, 224 Measure,
// 228 Report, 233 Info, "Layout", 236 the top-level meter reset.
constexpr MenuEntry kMenu[] = {
    {207, nullptr, 208, nullptr, C::Exit, "miExit", S::Always, true},
    {209, nullptr, 210, nullptr, C::Configuration, "miConfiguration", S::Idle, false},
    {209, nullptr, 211, nullptr, C::AudioSetup, "miAudioSetup", S::Idle, false},
    {209, nullptr, 1087, nullptr, C::Verification, "miVerify", S::Idle, false},
    {209, nullptr, 212, nullptr, C::Calibrate, "aPegel", S::Idle, false},
    {209, nullptr, 213, nullptr, C::FindLoudestMic, "lsMic", S::Idle, false},
    {209, nullptr, 300, nullptr, C::FindLoudestRef, "lsRef", S::Idle, false},
    {209, nullptr, 214, nullptr, C::GetCorrection, "aGetKorr", S::Idle, false},
    {209, nullptr, 217, nullptr, C::Options, "miOptions", S::Idle, false},
    {209, nullptr, 262, nullptr, C::LanguageGerman, "miGerman", S::Idle, true},
    {209, nullptr, 263, nullptr, C::LanguageEnglish, "miEnglish", S::Idle, true},
    {209, nullptr, 852, nullptr, C::ResetAll, "miResetAll", S::Idle, true},
    {221, nullptr, 222, nullptr, C::EditDescription, "miDescription", S::Idle, false},
    {221, nullptr, 223, nullptr, C::EditHints, "miHints", S::Always, false},
    {221, nullptr, 638, nullptr, C::MeasurementLocation, "miErsatz", S::Idle, false},
    {224, nullptr, 215, nullptr, C::SelectLimits, "miSelectLimits", S::Idle, false},
    {224, nullptr, 225, nullptr, C::StartMeasurement, "aMessungStarten", S::Idle, true},
    {224, nullptr, 225, nullptr, C::FreeStart, "aFreeStart", S::Idle, true},
    {224, nullptr, 227, nullptr, C::EndMeasurement, "aStopMessung", S::Measuring, true},
    {228, nullptr, 229, nullptr, C::ShowReport, "aShowProt", S::Always, false},
    {228, nullptr, 231, nullptr, C::PrintLastReport, "miPrintLast", S::Idle, false},
    {228, nullptr, 230, nullptr, C::PrintReportFromFile, "miPrintFile", S::Idle, false},
    {228, nullptr, 232, nullptr, C::RestoreReport, "miRestore", S::Idle, false},
    {228, nullptr, 1009, nullptr, C::CalibrationTable, "miCalTable", S::Always, false},
    {233, nullptr, 234, nullptr, C::CurrentSettings, "miCurrentSettings", S::Always, true},
    {233, nullptr, 101, nullptr, C::About, "miAbout", S::Always, true},
    {233, nullptr, 235, nullptr, C::AudioInput, "miAudioInput", S::Always, false},
    {0, "Layout", 0, "Sunny", C::LayoutSunny, "miSunny", S::Always, true},
    {0, "Layout", 0, "Dark", C::LayoutDark, "miDark", S::Always, true},
    {236, nullptr, 0, nullptr, C::ResetVuPeak, "miResetVu", S::Always, false},
};

}  // namespace

std::span<const MenuEntry> MainMenu() {
    return kMenu;
}

bool EntryVisible(const MenuEntry& e, bool measuring) {
    switch (e.shown) {
        case Shown::Idle:
            return !measuring;
        case Shown::Measuring:
            return measuring;
        case Shown::Always:
            break;
    }
    return true;
}

const MenuEntry* FindEntry(Command c) {
    const auto it = std::find_if(std::begin(kMenu), std::end(kMenu),
                                 [c](const MenuEntry& e) { return e.command == c; });
    return it == std::end(kMenu) ? nullptr : &*it;
}

std::vector<NotifyRoute> SessionRoutes(MeasurementSession& s) {
    return {
        {NotifyCode::MaxLines, [&s](int64_t) { s.OnMaxLines(); }},
        {NotifyCode::BlockLog, [&s](int64_t a) { s.OnBlockLog(a); }},
        {NotifyCode::NewMaxPeak, [&s](int64_t) { s.OnMaxPeak(); }},
        {NotifyCode::NewValue, [&s](int64_t a) { s.OnNewValue(a); }},
        {NotifyCode::NewMaxLeq, [&s](int64_t) { s.OnMaxLeq(); }},
        {NotifyCode::NewBlock, [&s](int64_t a) { s.OnNewBlock(a); }},
        {NotifyCode::DurationReached, [&s](int64_t a) { s.OnDurationReached(a); }},
        {NotifyCode::BlockOverLimit, [&s](int64_t a) { s.OnBlockOverLimit(a); }},
        {NotifyCode::PeakAlarm, [&s](int64_t a) { s.OnAlarm(NotifyCode::PeakAlarm, a); }},
        {NotifyCode::LeqKAlarm, [&s](int64_t a) { s.OnAlarm(NotifyCode::LeqKAlarm, a); }},
        {NotifyCode::LeqAlarm, [&s](int64_t a) { s.OnAlarm(NotifyCode::LeqAlarm, a); }},
        {NotifyCode::EngineError, [&s](int64_t a) { s.OnEngineTrouble(a); }},
        {NotifyCode::PeriodicSave, [&s](int64_t) { s.OnPeriodicSave(); }},
        {NotifyCode::LiveValues, [&s](int64_t a) { s.OnLiveValues(a); }},
    };
}

}  // namespace sonvera
