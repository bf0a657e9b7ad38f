#pragma once
// The measurement options without their window: the list of presets to
// measure with, the editor of the user-defined preset (id -2) with its
// choices, and what the dialog hands back.
//
// The editor works on uPreLa, a working copy of the user preset. Every edit
// writes into it and at once stores it as the handler's user preset, so the
// preset list's information and a later start see the edit; Cancel puts the
// user preset back as it was when the dialog opened. The window, the main
// window and the tests drive it alike. GUI thread only; nothing here throws.

#include <QString>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "presets/SVPreset.h"

namespace sonvera {

// One choice of a list: its caption (text id) and the value stored for it.
struct OptionChoice {
    int textId;
    int32_t value;
};

// The editor's lists.
enum class OptionList {
    PeakFilter,     // entry 3 Filter
    PeakAveraging,  // entry 3 Dauer (samples at 48 kHz)
    ShortPeriod,    // entry 2 Dauer (seconds)
    LeqPeriod,      // entry 1 Dauer (seconds: fixed > 0, moving < 0, -2 whole measurement)
    LeqFilter,      // entries 1 and 2 Filter
    Decimals,       // naKoS
};
inline constexpr OptionList kOptionLists[] = {OptionList::PeakFilter,  OptionList::PeakAveraging,
                                              OptionList::ShortPeriod, OptionList::LeqPeriod,
                                              OptionList::LeqFilter,   OptionList::Decimals};

std::span<const OptionChoice> Choices(OptionList list);
// The value shown when the stored one is not among the choices.
int32_t FallbackValue(OptionList list);
// The position in Choices(list) of the choice that shows a stored value:
// its own, else that of the older list position it stands for (Leq period
// only), else the fall-back's.
int ChoiceIndex(OptionList list, int32_t stored);
// A stored Leq period as the current list reads it. Before the list held
// seconds, the period was stored as a position of a shorter list; a value
// from -30 to 30 that is no item of the current list (-2, the whole
// measurement, is one) is such a position.
int32_t LeqPeriodFromStored(int32_t stored);

// The four level fields, whole dB.
enum class OptionLevel { WarnPeak, MaxPeak, WarnLeq, MaxLeq };
struct LevelRange {
    int lo, hi;
};
// The levels a measurement record keeps: outside these it would replace
// the value with its own default when it is checked.
LevelRange LevelRangeOf(OptionLevel level);

// The procedure switches.
enum class OptionCheck { KalStart, Headroom, KalEnd, EndDirect };

// One line of the preset information beside the list.
struct PresetInfoLine {
    enum class Kind { Heading, Regulation, Quantity, Limit, Note };
    Kind kind;
    QString text;
};

class OptionenMessungModel {
  public:
    explicit OptionenMessungModel(TSVPresetHandler& presets);

    // Opening: fills the preset list, selects the entry with lastPresetId
    // (else the first) and sets the editor from the user preset.
    void Open(int lastPresetId);
    // Takes the procedure switches and the three monitoring states of
    // newPreset into the editor (the caller's view of the user preset).
    void InitUserPreset(const TSVPreset& newPreset);

    // --- the preset list
    struct PresetItem {
        QString text;
        int id;  // the handler's id: -3 built-in, 0.. file presets, -2 user-defined
    };
    const std::vector<PresetItem>& presetItems() const { return items_; }
    int selectedRow() const { return selected_; }
    void selectRow(int row);
    // The id of the preset chosen in the list.
    int GetPresetId() const;
    // The information about the selected preset.
    std::vector<PresetInfoLine> presetInfo() const;

    // --- the editor
    int choiceIndex(OptionList list) const;
    void setChoice(OptionList list, int index);
    int level(OptionLevel l) const;
    void setLevel(OptionLevel l, int db);
    // The description in the current language.
    QString description() const;
    // The one description: regulation and both languages' names.
    void setDescription(const QString& text);
    bool check(OptionCheck c) const;
    void setCheck(OptionCheck c, bool on);
    bool checkEnabled(OptionCheck c) const;
    // Monitoring of entry 0..2: on = its limit is watched.
    bool monitored(int entry) const;
    // Toggles the entry between watched and informative; at least one limit
    // stays watched (the rating level's, when the last one is switched off).
    void toggleMonitored(int entry);
    // The monitoring boxes' captions: the rating level with its mode, the
    // short-term level, the peak.
    QString monitorLabel(int entry) const;
    const TSVPreset& uPreLa() const { return uPreLa_; }

    // --- files
    // Loads a ".sup" or ".svl" file into the user preset and the editor.
    bool LoadPreset(const QString& fileName);
    // Writes the user preset to a ".sup" file and scans the folders again;
    // the list keeps the chosen preset when it is still there.
    bool SavePreset(const QString& fileName);
    QString presetDir() const { return presets_.GetPresetDir(); }

    // --- closing
    // The user preset as it was when the dialog opened.
    void Cancel();
    bool IsKalStart() const { return uPreLa_.kalAb; }
    bool IsMaxHeadroom() const { return uPreLa_.checkH; }
    bool IsKalEnde() const { return uPreLa_.offCheck; }
    int32_t GetNaKoS() const { return uPreLa_.naKoS; }

  private:
    void fillList(int keepId);
    void takeUserPreset();
    void store();
    int32_t& fieldOf(OptionList list);
    int32_t valueOf(OptionList list) const;

    TSVPresetHandler& presets_;
    TSVPreset uPreLa_;
    TSVPreset opened_;  // the user preset when the dialog opened
    std::vector<PresetItem> items_;
    int selected_ = 0;
};

}  // namespace sonvera
