// The table of every stored setting. Read groups: A program start, B first
// read of the main window, C devices/display/window, D options, E on demand.
// Write groups: X at close, Y at close and at every measurement start, Z when
// the audio configuration is confirmed, M run markers written at once.
// Booleans and integers are stored as numbers, Float and DateTime as doubles
// (a date-time is days since 1899-12-30).

#include "shell/ProgramSettings.h"

namespace sonvera {

namespace {

using T = SettingType;
using D = DynamicDefault;
constexpr bool R = true;   // reset by "reset all"
constexpr bool K = false;  // kept by "reset all"

// Graph and print colours are 0x00BBGGRR values.
const std::vector<SettingDef> kTable = {
    // Display and language.
    {"DisplayLayout", T::Int, 1, "", 'A', "X", K},
    {"Lang", T::Int, 0, "", 'A', "Y", K, D::SystemLanguage},
    {"Oben", T::Int, 2, "", 'D', "Y", R},
    {"Mitte", T::Int, 1, "", 'D', "Y", R},
    {"UntenL", T::Int, 3, "", 'D', "Y", R},
    {"UntenR", T::Int, 4, "", 'D', "Y", R},
    {"Zeitanzeige", T::Int, 1, "", 'D', "Y", R},
    {"ShowInfo", T::Bool, 1, "", 'C', "Y", R},
    {"showProgress", T::Bool, 1, "", 'C', "", R},
    {"BlinkMode", T::Int, 0, "", 'C', "X", R},
    {"vuAssign", T::Int, 2, "", 'C', "X", R},
    {"RLZ", T::Float, 1, "", 'D', "Y", R},
    {"Linewidth", T::Int, 2, "", 'C', "X", R},
    {"Leq", T::Int, 0x00FF00, "", 'C', "X", R},
    {"LEQKurz", T::Int, 0xFF0000, "", 'C', "X", R},
    {"Peak", T::Int, 0xFFFFFF, "", 'C', "X", R},
    {"LeqP", T::Int, 0x008000, "", 'C', "X", R},
    {"Label", T::Int, 0x808080, "", 'C', "X", R},
    {"dLeq", T::Bool, 1, "", 'C', "X", R},
    {"dLeqk", T::Bool, 1, "", 'C', "X", R},
    {"dPeak", T::Bool, 1, "", 'C', "X", R},
    {"dLeqP", T::Bool, 0, "", 'C', "X", R},
    {"DrawMark", T::Bool, 0, "", 'D', "X", R},
    {"DruckLeq", T::Int, 0x800000, "", 'C', "X", R},
    {"DruckLeqK", T::Int, 0x00FF00, "", 'C', "X", R},
    {"DruckPeak", T::Int, 0x0000FF, "", 'C', "X", R},
    {"DruckGitter", T::Int, 0x808080, "", 'C', "X", R},
    {"usePics", T::Bool, 1, "", 'D', "X", R},
    {"useMyDocuments", T::Bool, 0, "", 'C', "X", K},

    // Window placement of the main window and positions of other windows.
    {"ShowCmd", T::Int, 1, "", 'C', "X", K},
    {"Left", T::Int, 0, "", 'C', "X", K, D::PlaceLeft},
    {"Top", T::Int, 0, "", 'C', "X", K, D::PlaceTop},
    {"Right", T::Int, 0, "", 'C', "X", K, D::PlaceRight},
    {"Bottom", T::Int, 0, "", 'C', "X", K, D::PlaceBottom},
    {"protPosX", T::Int, 0, "", 'D', "Y", R, D::Unset},
    {"protPosY", T::Int, 0, "", 'D', "Y", R, D::Unset},
    {"KalPosX", T::Int, 0, "", 'D', "Y", R, D::Unset},
    {"KalPosY", T::Int, 0, "", 'D', "Y", R, D::Unset},
    {"PosEditKorrX", T::Int, 0, "", 'D', "Y", R, D::Unset},
    {"PosEditKorrY", T::Int, 0, "", 'D', "Y", R, D::Unset},
    {"ZoomWindowX", T::Int, 0, "", 'D', "Y", R, D::Unset},
    {"ZoomWindowY", T::Int, 0, "", 'D', "Y", R, D::Unset},

    // Audio devices.
    {"IOMode", T::Int, 0, "", 'C', "Z", R},
    {"WaveID", T::Int, -1, "", 'C', "Z", R},
    {"WaveInName", T::String, 0, "", 'C', "Z", R},
    {"WaveOutID", T::Int, -1, "", 'C', "Z", R},
    {"WaveOutName", T::String, 0, "", 'C', "Z", R},
    {"HighRes", T::Bool, 1, "", 'C', "Z", R},
    {"SoundEXT", T::Bool, 1, "", 'C', "Z", R},
    {"ASIODeviceName", T::String, 0, "", 'C', "Z", R},
    {"ASIOInputID", T::Int, 0, "", 'C', "Z", R},
    {"ASIOInputIDV", T::Int, 0, "", 'C', "Z", R},
    {"ASIOOutputID", T::Int, 0, "", 'C', "Z", R},
    // The channel assignments: true puts the measurement microphone on the
    // left input channel (the reference on the right). The wave driver
    // measures the right channel unless told; the sound server's streams
    // have always measured the left one.
    {"Kanal", T::Bool, 0, "", 'C', "Z", R},
    {"WasKanal", T::Bool, 1, "", 'C', "Z", R},
    {"wasIn", T::String, 0, "", 'C', "Z", R},
    {"wasOut", T::String, 0, "", 'C', "Z", R},
    {"wasExclusive", T::Bool, 1, "", 'B', "ZX", K},
    {"useTwoMics", T::Bool, 0, "", 'C', "ZX", R},
    // The JACK details: written with the audio choice as well, so that a
    // confirmed choice is on disk as a whole at once.
    {"amb", T::Int, 1024, "", 'B', "YZ", K},
    {"arar", T::Bool, 0, "", 'B', "YZ", K},
    {"cbm1", T::Bool, 0, "", 'B', "YZ", K},

    // Calibration set-up.
    {"KalIOMode", T::Int, -1, "", 'C', "X", R},
    {"KalIOID", T::Int, -1, "", 'C', "X", R},
    {"KalIOIn", T::Int, -1, "", 'C', "X", R},
    {"KalIODev", T::String, 0, "", 'C', "X", R},
    {"KalC1", T::Bool, 0, "", 'C', "X", R},
    {"KalAsioIn", T::String, 0, "", 'C', "X", R},
    {"KalWasIn", T::String, 0, "", 'C', "X", R},
    {"KalWasVol", T::Int, 0, "", 'C', "X", R},
    {"RefVal", T::Float, 94, "", 'E', "", K},

    // Measurement and files.
    {"AutoFileName", T::Bool, 1, "", 'D', "Y", R},
    {"FileName", T::Bool, 0, "", 'D', "Y", R},
    {"Dateiname", T::String, 0, "", 'D', "Y", R},
    {"Verzeichnis", T::String, 0, "", 'D', "Y", R, D::UserPath},
    {"OverWritePrompt", T::Bool, 1, "", 'D', "Y", R},
    {"AutoStart", T::Bool, 0, "", 'B', "X", R},
    {"MakeReadOnly", T::Bool, 1, "", 'B', "X", K},
    {"Precision", T::Int, 0, "", 'B', "X", K},
    {"LastProt", T::String, 0, "", 'C', "X", R},
    {"LastPresetId", T::Int, -2, "", 'D', "Y", R},
    {"CheckCal", T::Bool, 1, "", 'D', "Y", R},
    {"CheckMax", T::Bool, 1, "", 'D', "Y", R},
    {"CalStop", T::Bool, 1, "", 'D', "Y", R},
    {"CheckSetup", T::Bool, 1, "", 'D', "Y", R},
    {"CheckStart", T::Bool, 1, "", 'D', "Y", R},
    {"AllowKorrCalc", T::Bool, 0, "", 'B', "Y", R},
    {"AELimit", T::Int, 0, "", 'C', "X", R},
    {"AEMode", T::Int, 2, "", 'C', "X", R},
    {"AEMini", T::Bool, 0, "", '-', "X", K},
    {"BlockWinExit", T::Bool, 0, "", 'D', "X", R},
    {"pwLength", T::Int, 0, "", 'D', "X", R},
    {"allowPW", T::Bool, 1, "", 'B', "X", K},
    {"forcePW", T::Bool, 0, "", 'B', "X", K},
    {"recVor", T::Int, 1, "", 'D', "Y", R},
    {"recNach", T::Int, 4, "", 'D', "Y", R},
    {"recMax", T::Int, 60, "", 'D', "Y", R},
    {"recRecordP", T::Bool, 0, "", 'D', "Y", R},
    {"kalErinnern", T::Bool, 1, "", 'B', "X", K},
    {"kalIntervall", T::Int, 30, "", 'B', "X", K},
    {"kalOnStart", T::Bool, 1, "", 'B', "X", K},
    {"offErinnern", T::Bool, 1, "", 'B', "X", K},
    {"offIntervall", T::Int, 7, "", 'B', "X", K},
    {"offOnStart", T::Bool, 1, "", 'B', "X", K},
    {"clModePre", T::Int, 0, "", 'B', "X", K},
    {"clModePost", T::Int, 3, "", 'B', "X", K},
    {"clModePreset", T::Int, 4099, "", 'B', "X", K},
    {"MobileMode", T::Bool, 1, "", 'B', "X", K},
    {"RunMode", T::Int, 0, "", 'C', "X", R},
    {"GrundEinstellung", T::Bool, 0, "", 'C', "X", R},

    // Network.
    {"SyncWebTime", T::Bool, 1, "", 'D', "Y", R},
    // The time server (not shown in the options) and its UDP port.
    {"NtpServer", T::String, 0, "pool.ntp.org", 'D', "X", K},
    {"NtpPort", T::Int, 123, "", 'D', "X", K},
    {"UseIps", T::Int, 0, "", 'D', "Y", R},
    // The chosen addresses themselves ("address/adapter;..."): a changed
    // adapter order must not move the choice to another network. UseIps,
    // the older position mask, is read when this is empty.
    {"UseIpList", T::String, 0, "", 'D', "Y", R},
    {"IpPort", T::Int, 80, "", 'D', "Y", R},
    {"MaxClients", T::Int, 3, "", 'D', "X", K},
    {"TioIp", T::String, 0, "", 'D', "Y", R},
    {"TioMac", T::String, 0, "", 'D', "Y", R},
    {"TioMode", T::Int, 1, "", 'D', "Y", R},
    {"TioInfo", T::Bool, 1, "", 'D', "Y", R},
    {"TioInput", T::Int, 0, "", 'D', "Y", R},
    {"meVolOut", T::Int, -1, "", 'D', "Y", K},
    {"meVolIn", T::Int, -1, "", 'D', "Y", K},
    {"meUseTg", T::Bool, 0, "", 'D', "Y", K},
    {"meTgVol", T::Int, -20, "", 'D', "Y", K},

    // Run markers. A missing IamRunning counts as a run that did not end
    // normally; a missing Messung leaves an interrupted measurement possible.
    {"IamRunning", T::Bool, 1, "", 'B', "M", K},
    {"IOStart", T::Bool, 0, "", 'C', "M", K},
    {"Laeuft", T::Bool, 0, "", 'C', "M", K},
    {"Start", T::DateTime, 0, "", 'C', "M", K},
    {"Messung", T::Int, 1, "", 'B', "M", K},
};

}  // namespace

const std::vector<SettingDef>& SettingsTable() {
    return kTable;
}

}  // namespace sonvera
