#pragma once
// The program's settings: one declarative table of every value (name, type,
// default, the group in which it is read and the groups in which it is
// written) over one per-user QSettings store in the native format. The main
// window reads and writes whole groups at the moments the table names; the
// rest of the program asks the in-memory values by name. The same object is
// the SettingsStore of the preset handler, so there is one store, not two.
//
// Stored names are matched without regard to case (a value imported from an
// older version may be spelled differently); each value has one spelling here.

#include <QSettings>
#include <QVariant>
#include <memory>
#include <vector>

#include "presets/SettingsStore.h"

namespace sonvera {

enum class SettingType { Bool, Int, Float, String, DateTime };

// Defaults that depend on the machine or the user.
enum class DynamicDefault {
    None,
    SystemLanguage,  // 1 German, 2 English from the system
    UserPath,        // the user's measurement folder
    PlaceLeft,       // the default 990 x 720 window centred in the work area
    PlaceTop,
    PlaceRight,
    PlaceBottom,
    Unset,  // no value until one is set (window positions)
};

struct SettingDef {
    const char* name;
    SettingType type;
    double number;            // default of Bool/Int/Float/DateTime
    const char* text;         // default of String
    char readGroup;           // 'A'..'E', or '-' when never read
    const char* writeGroups;  // any of "XYZM"; empty when never written
    bool resetAll;            // "reset all settings" puts it back to its default
    DynamicDefault dynamic = DynamicDefault::None;
};

// Every value, in one table.
const std::vector<SettingDef>& SettingsTable();
// The entry of a name (case-insensitive), or null.
const SettingDef* FindSetting(const QString& name);

struct SettingsContext {
    QString userPath;
    int systemLanguage = 2;
    // Work area of the screen for the default window placement.
    int workLeft = 0, workTop = 0, workWidth = 1280, workHeight = 800;
};

inline constexpr int kDefaultWindowWidth = 990;
inline constexpr int kDefaultWindowHeight = 720;

class ProgramSettings final : public SettingsStore {
  public:
    // The per-user native store of this version and of the previous version.
    static std::unique_ptr<QSettings> NativeStore();
    static std::unique_ptr<QSettings> PreviousVersionStore();

    ProgramSettings(std::unique_ptr<QSettings> backing, SettingsContext context);

    // In-memory values. An unknown name gives an invalid QVariant / false / 0.
    QVariant get(const QString& name) const;
    bool getBool(const QString& name) const { return get(name).toBool(); }
    int getInt(const QString& name) const { return get(name).toInt(); }
    double getFloat(const QString& name) const { return get(name).toDouble(); }
    QString getString(const QString& name) const { return get(name).toString(); }
    // False for an unset window position.
    bool isSet(const QString& name) const { return get(name).isValid(); }
    // Sets the in-memory value (converted to the table's type); false for an
    // unknown name.
    bool set(const QString& name, const QVariant& value);
    QVariant defaultOf(const SettingDef& def) const;

    // Reads every value of a group from the store; a missing value takes its
    // default. Writes every value of a write group (an unset position removes
    // its stored value).
    void readGroup(char group);
    bool writeGroup(char group);
    // A run marker: set and written at once.
    bool writeMarker(const QString& name, const QVariant& value);

    // Every value marked for "reset all" back to its default, in memory.
    void resetAll();
    const SettingsContext& context() const { return context_; }
    void setContext(const SettingsContext& c) { context_ = c; }

    // True when the store holds no value at all.
    bool storeIsEmpty() const;
    QString storeLocation() const { return settings_->fileName(); }

    // SettingsStore: direct access for the parts that keep their own values
    // under the same key (presets, DMX).
    bool contains(const QString& key) const override;
    QVariant value(const QString& key, const QVariant& fallback = {}) const override;
    void setValue(const QString& key, const QVariant& value) override;
    bool hasGroup(const QString& group) const override;
    bool sync() override;

  private:
    QVariant readStored(const SettingDef& def) const;
    QString storedKey(const QString& name) const;

    std::unique_ptr<QSettings> settings_;
    SettingsContext context_;
    std::vector<QVariant> values_;  // parallel to SettingsTable()
};

// The previous version's settings are offered for import when they exist and
// this version has none.
bool PreviousSettingsOffered(const QSettings& previous, const QSettings& current);
// Copies every value of the previous version's store (which stays as it is).
bool ImportPreviousSettings(const QSettings& previous, SettingsStore& current);

}  // namespace sonvera
