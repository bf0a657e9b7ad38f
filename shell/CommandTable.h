#pragma once
// The main window's triggers in one place: the menu items with the state in
// which each is shown, and the routes of the notification codes that the
// measurement session handles. Items whose windows come with later work are
// listed but not yet offered (`built` false), so that adding a window is
// adding its action, not another list.

#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "engine/NotifySink.h"

namespace sonvera {

class MeasurementSession;

enum class Command {
    Exit,
    Configuration,
    AudioSetup,
    Verification,
    Calibrate,
    FindLoudestMic,
    FindLoudestRef,
    GetCorrection,
    Options,
    LanguageGerman,
    LanguageEnglish,
    ResetAll,
    EditDescription,
    EditHints,
    // The descriptions of the immission locations: one item per distinct
    // location of the settings record's corrections (up to three).
    ImmissionText1,
    ImmissionText2,
    ImmissionText3,
    MeasurementLocation,
    SelectLimits,
    StartMeasurement,
    FreeStart,
    EndMeasurement,
    ShowReport,
    PrintLastReport,
    PrintReportFromFile,
    RestoreReport,
    CalibrationTable,
    CurrentSettings,
    About,
    AudioInput,
    LayoutSunny,
    LayoutDark,
    ResetVuPeak,
};

enum class Shown { Always, Idle, Measuring };

struct MenuEntry {
    int menuTextId;         // caption of the menu (textid::kNone: fixedMenu)
    const char* fixedMenu;  // a caption that is not translated
    int itemTextId;         // caption of the item (textid::kNone: fixedItem)
    const char* fixedItem;
    Command command;
    const char* name;  // the action's object name
    Shown shown;
    bool built;
};

// The main menu in display order.
std::span<const MenuEntry> MainMenu();
bool EntryVisible(const MenuEntry& e, bool measuring);
const MenuEntry* FindEntry(Command c);

// The codes the session handles, with their handlers.
using NotifyRoute = std::pair<NotifyCode, std::function<void(int64_t)>>;
std::vector<NotifyRoute> SessionRoutes(MeasurementSession& session);

}  // namespace sonvera
