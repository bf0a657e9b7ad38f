#pragma once
// Regulation presets: what a measurement monitors (rating Leq, short-period
// Leq, peak), with which weighting, period or time constant, warning level and
// limit, plus the regulation's name and a few procedure switches.
//
// TSVPresetHandler keeps the built-in DIN 15905-5 preset, the presets read
// from preset files (".svl" supplied and encrypted, ".sup" user-made and
// plain), the user-defined preset and the current preset. Ids: 0..count-1 the
// file presets, -1 current, -2 user-defined, -3 built-in. Used from the
// user-interface thread only; nothing here throws.

#include <array>
#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>

#include "engine/EngineConfig.h"

namespace sonvera {

class SettingsStore;

// The protocol status of a monitored quantity: whether it is measured, shown
// and reported, and whether its limit is watched. Preset files, the settings
// and TPresetMessung::Status keep these numbers; a file may hold another
// number, which counts as reported when above kUnused.
namespace protstatus {
inline constexpr int32_t kUnused = 0;
inline constexpr int32_t kInformative = 1;  // measured and reported, limit not watched
inline constexpr int32_t kMonitored = 2;    // limit monitored and reported
}  // namespace protstatus

// Measured and reported (informative, monitored or any higher number).
constexpr bool IsReported(int32_t status) {
    return status > protstatus::kUnused;
}
// Limit monitored.
constexpr bool IsMonitored(int32_t status) {
    return status == protstatus::kMonitored;
}

// One monitored quantity.
struct TPresetMessung {
    int32_t ART = 1;            // 1 equivalent level, 2 peak
    int32_t Filter = kFilterA;  // kFilterA, kFilterC or kFilterZ (none)
    // Leq: period in seconds (positive fixed, negative moving, -2 whole
    // measurement); peak: time constant in samples at 48 kHz.
    int32_t Dauer = 1800;
    double Gelb = 95.0;                       // warning level, dB
    double Rot = 99.0;                        // limit, dB
    int32_t Status = protstatus::kMonitored;  // a protstatus number

    bool operator==(const TPresetMessung&) const = default;
};

struct TSVPreset {
    std::array<TPresetMessung, 3> messungen;  // rating Leq, short Leq, peak
    QString vor;                              // regulation name
    QString InfoD;                            // description, German
    QString InfoE;                            // description, English
    QString fn;                               // reserved; empty after loading
    bool offCheck = true;                     // calibration check after the measurement
    bool kalAb = true;                        // check the calibration time stamp
    int32_t naKoS = 0;                        // decimal places shown
    bool checkH = true;                       // headroom check before the measurement
    bool isUser = false;
    bool endDirect = false;  // end directly; only meaningful while offCheck is false

    bool operator==(const TSVPreset&) const = default;
};

// The built-in DIN 15905-5 preset.
TSVPreset DinPreset();
// What a preset file yields for keys it does not contain.
TSVPreset PresetFileDefaults();

// The INI text of a preset file and back. Floats are written with a dot and
// read with a dot or a comma. Unknown, missing or unreadable values take
// PresetFileDefaults(). The bytes may carry a byte-order mark; without one
// they are read as UTF-8, or as Latin-1 when they are not valid UTF-8.
TSVPreset PresetFromIni(const QByteArray& bytes);
QByteArray PresetToIni(const TSVPreset& preset);

class TSVPresetHandler {
  public:
    static constexpr int kCurrentId = -1;
    static constexpr int kUserId = -2;
    static constexpr int kDinId = -3;

    // searchDir holds the supplied ".svl" files, userFileDir the ".sup" files.
    TSVPresetHandler(const QString& searchDir, const QString& userFileDir);

    // Rebuilds the list: every ".svl" of the supplied folder, then every
    // ".sup" of the user folder, each sorted by name so ids stay stable.
    bool ScanForData();

    int GetPresetCount() const { return static_cast<int>(aPreset_.size()); }
    bool IsValidId(int presetId) const;

    // A copy of the preset; an invalid id gives the built-in preset.
    TSVPreset GetPreset(int presetId) const;
    // Replaces the user (-2), current (-1) or a file preset; the built-in
    // preset and invalid ids are left alone.
    void SetPreset(int presetId, const TSVPreset& newData);
    // The current preset becomes a copy of a valid preset.
    void SetCurrent(int presetId);

    QString GetPresetText(int presetId, int laId) const;
    QString GetVorschrift(int presetId) const;
    // One-line summary of entry 0..2 in the current language, e.g.
    // "LAeq30min (Fixed)", "LAeq10s", "LCpeak".
    static QString GetInfo(const TSVPreset& preset, int entryId);
    QString GetInfoById(int presetId, int entryId) const;  // "---" for an invalid id
    bool IsUserPreset(int presetId) const;

    // Loads a ".sup" or ".svl" file into the user preset; false when the file
    // does not exist or has another extension.
    bool LoadUserPreset(const QString& fn);
    // Writes the preset as a plain INI file (replacing it in one step) with
    // User/Preset = 1. False when the id is invalid or the file cannot be written.
    bool SavePresetToFile(const QString& fn, int presetId) const;
    QString GetPresetDir() const { return dirLaU_; }

    // The current preset under the prefix "Current" and the user preset under
    // "User", in the group keyPath of the store.
    void SavePresetIntern(SettingsStore& store, const QString& keyPath) const;
    void GetPresetIntern(const SettingsStore& store, const QString& keyPath);

  private:
    const TSVPreset* find(int presetId) const;
    static bool loadFile(const QString& path, TSVPreset& into);

    std::vector<TSVPreset> aPreset_;
    QString dirLa_;
    QString dirLaU_;
    TSVPreset currentPreset_;
    TSVPreset userPreset_;
    TSVPreset dinPreset_;
};

}  // namespace sonvera
