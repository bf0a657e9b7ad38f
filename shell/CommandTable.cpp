/*
 * Lays out the main menu as one compile-time table and answers questions about it. MainMenu()
 * exposes the rows for building the menu, EntryVisible() decides from a row and the measuring
 * state whether it shows, and FindEntry() leads from a command back to its row. SessionRoutes()
 * stands apart from the table: it pairs notification codes with closures that call a measurement
 * session. Nothing here keeps mutable state, so the calls need no particular order.
 */
#include "shell/CommandTable.h"

#include <algorithm>

#include "engine/NotifySink.h"
#include "presets/TextIds.h"
#include "shell/MeasurementSession.h"

namespace sonvera {

namespace {

using C = Command;
using S = Shown;
namespace M = textid::menu;

// Menus: product, Settings, Data and Hints, Measure, Report, Info, "Layout",
// and the top-level meter reset.
constexpr MenuEntry kMenu[] = {
    {M::kProduct, nullptr, M::kExit, nullptr, C::Exit, "miExit", S::Always, true},
    {M::kSettings, nullptr, M::kConfiguration, nullptr, C::Configuration, "miConfiguration",
     S::Idle, true},
    {M::kSettings, nullptr, M::kAudioSetup, nullptr, C::AudioSetup, "miAudioSetup", S::Idle, true},
    {M::kSettings, nullptr, M::kVerification, nullptr, C::Verification, "miVerify", S::Idle, true},
    {M::kSettings, nullptr, M::kCalibrate, nullptr, C::Calibrate, "aPegel", S::Idle, true},
    {M::kSettings, nullptr, M::kFindLoudestMic, nullptr, C::FindLoudestMic, "lsMic", S::Idle,
     false},
    {M::kSettings, nullptr, M::kFindLoudestRef, nullptr, C::FindLoudestRef, "lsRef", S::Idle,
     false},
    {M::kSettings, nullptr, M::kGetCorrection, nullptr, C::GetCorrection, "aGetKorr", S::Idle,
     true},
    {M::kSettings, nullptr, M::kOptions, nullptr, C::Options, "miOptions", S::Idle, true},
    {M::kSettings, nullptr, M::kLanguageGerman, nullptr, C::LanguageGerman, "miGerman", S::Idle,
     true},
    {M::kSettings, nullptr, M::kLanguageEnglish, nullptr, C::LanguageEnglish, "miEnglish", S::Idle,
     true},
    {M::kSettings, nullptr, M::kResetAll, nullptr, C::ResetAll, "miResetAll", S::Idle, true},
    {M::kDataAndHints, nullptr, M::kEditDescription, nullptr, C::EditDescription, "miDescription",
     S::Idle, true},
    {M::kDataAndHints, nullptr, M::kEditHints, nullptr, C::EditHints, "miHints", S::Always, true},
    {M::kDataAndHints, nullptr, textid::korredit::kMenuItem, nullptr, C::ImmissionText1,
     "miImmission1", S::Idle, true},
    {M::kDataAndHints, nullptr, textid::korredit::kMenuItem, nullptr, C::ImmissionText2,
     "miImmission2", S::Idle, true},
    {M::kDataAndHints, nullptr, textid::korredit::kMenuItem, nullptr, C::ImmissionText3,
     "miImmission3", S::Idle, true},
    {M::kDataAndHints, nullptr, M::kMeasurementLocation, nullptr, C::MeasurementLocation,
     "miErsatz", S::Idle, true},
    {M::kMeasure, nullptr, M::kSelectLimits, nullptr, C::SelectLimits, "miSelectLimits", S::Idle,
     true},
    {M::kMeasure, nullptr, M::kStartMeasurement, nullptr, C::StartMeasurement, "aMessungStarten",
     S::Idle, true},
    {M::kMeasure, nullptr, M::kStartMeasurement, nullptr, C::FreeStart, "aFreeStart", S::Idle,
     true},
    {M::kMeasure, nullptr, M::kEndMeasurement, nullptr, C::EndMeasurement, "aStopMessung",
     S::Measuring, true},
    {M::kReport, nullptr, M::kShowReport, nullptr, C::ShowReport, "aShowProt", S::Always, true},
    {M::kReport, nullptr, M::kPrintLastReport, nullptr, C::PrintLastReport, "miPrintLast", S::Idle,
     true},
    {M::kReport, nullptr, M::kPrintReportFromFile, nullptr, C::PrintReportFromFile, "miPrintFile",
     S::Idle, true},
    {M::kReport, nullptr, M::kRestoreReport, nullptr, C::RestoreReport, "miRestore", S::Idle, true},
    {M::kReport, nullptr, M::kCalibrationTable, nullptr, C::CalibrationTable, "miCalTable",
     S::Always, true},
    {M::kInfo, nullptr, M::kCurrentSettings, nullptr, C::CurrentSettings, "miCurrentSettings",
     S::Always, true},
    {M::kInfo, nullptr, textid::program::kCaption, nullptr, C::About, "miAbout", S::Always, true},
    {M::kInfo, nullptr, M::kAudioInput, nullptr, C::AudioInput, "miAudioInput", S::Always, false},
    {textid::kNone, "Layout", textid::kNone, "Sunny", C::LayoutSunny, "miSunny", S::Always, true},
    {textid::kNone, "Layout", textid::kNone, "Dark", C::LayoutDark, "miDark", S::Always, true},
    // A command of the menu bar itself, shown only while the meter holds its
    // peaks until reset (RLZ 0).
    {M::kResetVuPeak, nullptr, textid::kNone, nullptr, C::ResetVuPeak, "miResetVu", S::Always,
     true},
};

}  // namespace

// The span views the static table without copying it, so it and pointers to its rows stay valid
// for the whole run. Rows of one menu stand next to each other, and their order is the display
// order. A new row therefore belongs inside its menu's group, not simply at the end.
std::span<const MenuEntry> MainMenu() {
    return kMenu;
}

// Decides by the `shown` column alone. It looks neither at `built` nor at conditions beyond
// measuring: the ResetVuPeak row is marked Always and yields true here whatever the meter's mode
// is. Example: with measuring true, StartMeasurement (Idle) gives false and EndMeasurement
// (Measuring) gives true; with measuring false the two swap.
bool EntryVisible(const MenuEntry& e, bool measuring) {
    // The switch has no default label, so a compiler that warns about unhandled enumerators can
    // point here when Shown grows.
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

// Linear search that returns the first row with the command. Each command has one row at present;
// a second row for the same command would never be found here. The result points into the static
// table and must not be freed.
const MenuEntry* FindEntry(Command c) {
    // The search goes by command because captions are not unique: StartMeasurement and FreeStart
    // share one text id, and so do the three immission items.
    const auto it = std::find_if(std::begin(kMenu), std::end(kMenu),
                                 [c](const MenuEntry& e) { return e.command == c; });
    // A Command without a row gives null, so a caller that passes an enumerator not yet in the
    // table has to check before dereferencing.
    return it == std::end(kMenu) ? nullptr : &*it;
}

// Builds a new list on each call. The closures hold the session by reference and do not own it, so
// the session must outlive the returned list and all copies of its handlers.
std::vector<NotifyRoute> SessionRoutes(MeasurementSession& s) {
    // Every handler has the same signature, so codes whose session method needs no value
    // (MaxLines, NewMaxPeak, NewMaxLeq, PeriodicSave) drop the argument. The three alarms share
    // OnAlarm and pass their own code along, since the argument alone would not tell which alarm
    // it was.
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
        {NotifyCode::RecorderEnded, [&s](int64_t a) { s.OnRecorderEnded(a); }},
    };
}

}  // namespace sonvera
