/*
 * Maps each control of an options editor to one field of a working preset and back, and builds the
 * rows and information text for choosing a preset. Constant tables pair captions with stored
 * values; ChoiceIndex turns a value into a row, and fieldOf turns a list into the member it edits.
 * Setters change uPreLa_ and end in store(), which copies it into the handler's user slot, where
 * presetInfo and saving read it. Opening and loading go the other way through takeUserPreset,
 * which also replaces values that no list offers. Open should come before any editing, because its
 * snapshot is what Cancel restores.
 */
#include "presets/OptionenMessungModel.h"

#include <algorithm>
#include <cmath>

#include "engine/EngineConfig.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace {

namespace t = textid::options;

constexpr int32_t kA = static_cast<int32_t>(kFilterA);
constexpr int32_t kC = static_cast<int32_t>(kFilterC);
constexpr int32_t kZ = static_cast<int32_t>(kFilterZ);

constexpr OptionChoice kWeightings[] = {
    {t::kWeightingA, kA}, {t::kWeightingC, kC}, {t::kWeightingZ, kZ}};
constexpr OptionChoice kPeakAveraging[] = {{t::kAvgPeak, kPeakWindowPeak},
                                           {t::kAvgImpulse, kPeakWindowImpulse},
                                           {t::kAvgFast, kPeakWindowFast},
                                           {t::kAvgSlow, kPeakWindowSlow}};
// Values are seconds. Captions are offsets from the first text id, so these eight ids must stay
// consecutive and in this order.
constexpr OptionChoice kShortPeriods[] = {
    {t::kShort2s, 2},      {t::kShort2s + 1, 5},  {t::kShort2s + 2, 10},  {t::kShort2s + 3, 20},
    {t::kShort2s + 4, 30}, {t::kShort2s + 5, 60}, {t::kShort2s + 6, 120}, {t::kShort2s + 7, 300}};
// Minutes of the fixed and the moving periods, in list order.
constexpr int32_t kLeqMinutes[] = {1, 5, 10, 15, 30, 60, 120};
// Builds 15 rows: seven fixed periods, the same seven as moving periods with a negative sign, then
// the whole measurement. For i = 4 (30 minutes), row 4 holds 1800 and row 11 holds -1800. Both
// groups of text ids must run in the order of kLeqMinutes.
constexpr auto makeLeqPeriods() {
    std::array<OptionChoice, 2 * std::size(kLeqMinutes) + 1> a{};
    for (size_t i = 0; i < std::size(kLeqMinutes); ++i) {
        a[i] = {t::kLeqFixed1Min + static_cast<int>(i), kLeqMinutes[i] * 60};
        a[i + std::size(kLeqMinutes)] = {t::kLeqMoving1Min + static_cast<int>(i),
                                         -kLeqMinutes[i] * 60};
    }
    a.back() = {t::kLeqWhole, kRatingWholeMeasurement};
    return a;
}
constexpr auto kLeqPeriods = makeLeqPeriods();
constexpr OptionChoice kDecimals[] = {
    {t::kNoDecimals, 0}, {t::kOneDecimal, 1}, {t::kTwoDecimals, 2}};

// The older list of Leq periods, by position.
constexpr int32_t kOldLeqPeriods[] = {1800, 3600, -60, -300, -600, -1800};
constexpr int32_t kOldLeqPeriodOther = -3600;
constexpr int32_t kOldListBound = 30;  // positions were stored as -30..30

// Exact match only, without a fall-back, so LeqPeriodFromStored can tell a current value from an
// old list position.
bool isChoice(OptionList list, int32_t v) {
    const auto c = Choices(list);
    return std::any_of(c.begin(), c.end(), [v](const OptionChoice& o) { return o.value == v; });
}

// Zero-based positions in messungen; the header's entries 1 to 3 are these plus one.
constexpr int kRating = 0, kShort = 1, kPeak = 2;

}  // namespace

std::span<const OptionChoice> Choices(OptionList list) {
    switch (list) {
        case OptionList::PeakFilter:
        case OptionList::LeqFilter:
            return kWeightings;
        case OptionList::PeakAveraging:
            return kPeakAveraging;
        case OptionList::ShortPeriod:
            return kShortPeriods;
        case OptionList::LeqPeriod:
            return kLeqPeriods;
        case OptionList::Decimals:
            return kDecimals;
    }
    // Each enumerator returns above. A list added without a case would end here, and
    // takeUserPreset would then index an empty span.
    return {};
}

// Each value must also be an item of its own list, because ChoiceIndex searches for it there when
// the stored value is not found.
int32_t FallbackValue(OptionList list) {
    switch (list) {
        case OptionList::PeakFilter:
            return kC;
        case OptionList::PeakAveraging:
            return kPeakWindowImpulse;
        case OptionList::ShortPeriod:
            return 10;
        case OptionList::LeqPeriod:
            return 1800;
        case OptionList::LeqFilter:
            return kA;
        case OptionList::Decimals:
            return 0;
    }
    return 0;
}

// Current values are tested first, so -2 stays the whole measurement. Otherwise 1 becomes 3600 and
// 3 becomes -300. A value such as 45 is beyond the old positions and returns unchanged, leaving
// ChoiceIndex to fall back.
int32_t LeqPeriodFromStored(int32_t stored) {
    if (isChoice(OptionList::LeqPeriod, stored) || std::abs(stored) > kOldListBound) return stored;
    if (stored >= 0 && stored < static_cast<int32_t>(std::size(kOldLeqPeriods)))
        return kOldLeqPeriods[stored];
    // Positions past the six known ones, and negative ones that are no current item, read as the
    // moving hour: 7 and -5 both give -3600.
    return kOldLeqPeriodOther;
}

int ChoiceIndex(OptionList list, int32_t stored) {
    if (list == OptionList::LeqPeriod) stored = LeqPeriodFromStored(stored);
    const auto c = Choices(list);
    // Two passes, the stored value and then the fall-back. A short period of 15 is not listed, so
    // the second pass finds 10 at row 2. A Leq period of 3 has already become -300 and is found at
    // row 8.
    for (int32_t v : {stored, FallbackValue(list)}) {
        for (size_t i = 0; i < c.size(); ++i)
            if (c[i].value == v) return static_cast<int>(i);
    }
    return 0;
}

// Only the peak warning level has the wider range; the other three leave the switch and share the
// last return.
LevelRange LevelRangeOf(OptionLevel level) {
    switch (level) {
        case OptionLevel::WarnPeak:
            return {50, 160};
        case OptionLevel::MaxPeak:
        case OptionLevel::WarnLeq:
        case OptionLevel::MaxLeq:
            break;
    }
    return {60, 150};
}

// ---------------------------------------------------------------------------

OptionenMessungModel::OptionenMessungModel(TSVPresetHandler& presets)
    : presets_(presets), uPreLa_(presets.GetPreset(TSVPresetHandler::kUserId)), opened_(uPreLa_) {}

void OptionenMessungModel::Open(int lastPresetId) {
    // The snapshot is taken before takeUserPreset stores its adjusted values, so Cancel brings
    // back the preset exactly as it was, including values the lists cannot show.
    opened_ = presets_.GetPreset(TSVPresetHandler::kUserId);
    fillList(lastPresetId);
    takeUserPreset();
}

// Rows and ids differ: with three preset files, row 0 is the built-in preset, rows 1 to 3 are ids
// 0 to 2 and row 4 is the user preset. When keepId is not found, row 0 stays selected.
void OptionenMessungModel::fillList(int keepId) {
    items_.clear();
    const int lang = CurrentLanguage();
    // The built-in preset leads the list: without it a program that ships
    // no preset files could never go back to the regulation once left.
    items_.push_back(
        {presets_.GetPresetText(TSVPresetHandler::kDinId, lang), TSVPresetHandler::kDinId});
    for (int id = 0; id < presets_.GetPresetCount(); ++id) {
        const QString text = presets_.GetPresetText(id, lang);
        items_.push_back(
            {presets_.IsUserPreset(id) ? QStringLiteral("* ") + text + QStringLiteral(" *") : text,
             id});
    }
    // The caption is a fixed text and not the preset's description, so editing the description
    // does not make this row stale.
    items_.push_back(
        {GetText(textid::measurement::kUserDefinedSetting, lang), TSVPresetHandler::kUserId});
    selected_ = 0;
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].id == keepId) selected_ = static_cast<int>(i);
}

void OptionenMessungModel::takeUserPreset() {
    uPreLa_ = presets_.GetPreset(TSVPresetHandler::kUserId);
    // What the editor shows is what the preset holds: a value no control
    // can show becomes the one the control falls back to.
    for (OptionList list : kOptionLists)
        fieldOf(list) = Choices(list)[ChoiceIndex(list, valueOf(list))].value;
    // The short-term filter has no control of its own. It is copied after the loop because the
    // loop may just have replaced the rating filter.
    uPreLa_.messungen[kShort].Filter = uPreLa_.messungen[kRating].Filter;
    store();
}

// Copies only the switches and monitoring states; periods, filters, limits and texts stay as
// edited. endDirect is dropped when offCheck is on, the rule setCheck also keeps.
void OptionenMessungModel::InitUserPreset(const TSVPreset& p) {
    uPreLa_.kalAb = p.kalAb;
    uPreLa_.checkH = p.checkH;
    uPreLa_.offCheck = p.offCheck;
    uPreLa_.endDirect = !p.offCheck && p.endDirect;
    for (int i = 0; i < 3; ++i)
        uPreLa_.messungen[i].Status = p.messungen[i].Status;
    store();
}

void OptionenMessungModel::store() {
    presets_.SetPreset(TSVPresetHandler::kUserId, uPreLa_);
}

// Rows out of range, such as the -1 a Qt list reports without a current row, leave the selection
// unchanged.
void OptionenMessungModel::selectRow(int row) {
    if (row >= 0 && row < static_cast<int>(items_.size())) selected_ = row;
}

int OptionenMessungModel::GetPresetId() const {
    // Before Open has filled the list there is no row to read, so the user preset stands in.
    return items_.empty() ? TSVPresetHandler::kUserId : items_[selected_].id;
}

// The one mapping from list to member, used for reading and writing. Decimals leaves the switch
// for the last return.
int32_t& OptionenMessungModel::fieldOf(OptionList list) {
    auto& m = uPreLa_.messungen;
    switch (list) {
        case OptionList::PeakFilter:
            return m[kPeak].Filter;
        case OptionList::PeakAveraging:
            return m[kPeak].Dauer;
        case OptionList::ShortPeriod:
            return m[kShort].Dauer;
        case OptionList::LeqPeriod:
            return m[kRating].Dauer;
        case OptionList::LeqFilter:
            return m[kRating].Filter;
        case OptionList::Decimals:
            break;
    }
    return uPreLa_.naKoS;
}

int32_t OptionenMessungModel::valueOf(OptionList list) const {
    // The cast only reuses fieldOf's mapping; nothing is written through the reference here.
    return const_cast<OptionenMessungModel*>(this)->fieldOf(list);
}

int OptionenMessungModel::choiceIndex(OptionList list) const {
    return ChoiceIndex(list, valueOf(list));
}

void OptionenMessungModel::setChoice(OptionList list, int index) {
    const auto c = Choices(list);
    // A combo box without a selection reports -1, which must not reach the table.
    if (index < 0 || index >= static_cast<int>(c.size())) return;
    fieldOf(list) = c[index].value;
    // The short-term level is weighted like the rating level.
    if (list == OptionList::LeqFilter) uPreLa_.messungen[kShort].Filter = c[index].value;
    store();
}

int OptionenMessungModel::level(OptionLevel l) const {
    const auto& m = uPreLa_.messungen;
    const double v = l == OptionLevel::WarnPeak  ? m[kPeak].Gelb
                     : l == OptionLevel::MaxPeak ? m[kPeak].Rot
                     : l == OptionLevel::WarnLeq ? m[kRating].Gelb
                                                 : m[kRating].Rot;
    // Rounds for display only: 94.5 shows as 95, while the preset keeps 94.5 until setLevel writes
    // the field.
    return static_cast<int>(std::lround(v));
}

void OptionenMessungModel::setLevel(OptionLevel l, int db) {
    const LevelRange r = LevelRangeOf(l);
    // Out-of-range input is moved to the nearest bound, so 170 for MaxPeak is stored as 150.
    const double v = std::clamp(db, r.lo, r.hi);
    auto& m = uPreLa_.messungen;
    switch (l) {
        case OptionLevel::WarnPeak:
            m[kPeak].Gelb = v;
            break;
        case OptionLevel::MaxPeak:
            m[kPeak].Rot = v;
            break;
        case OptionLevel::WarnLeq:
            // The short-term entry has no level fields of its own and takes the rating level's. A
            // loaded preset with different short-term limits keeps them until one of these fields
            // is edited.
            m[kRating].Gelb = m[kShort].Gelb = v;
            break;
        case OptionLevel::MaxLeq:
            m[kRating].Rot = m[kShort].Rot = v;
            break;
    }
    store();
}

QString OptionenMessungModel::description() const {
    return CurrentLanguage() == kLangGerman ? uPreLa_.InfoD : uPreLa_.InfoE;
}

void OptionenMessungModel::setDescription(const QString& text) {
    // One edit replaces all three texts, so separate German and English names from a loaded preset
    // are lost here.
    uPreLa_.vor = uPreLa_.InfoD = uPreLa_.InfoE = text;
    store();
}

bool OptionenMessungModel::check(OptionCheck c) const {
    switch (c) {
        case OptionCheck::KalStart:
            return uPreLa_.kalAb;
        case OptionCheck::Headroom:
            return uPreLa_.checkH;
        case OptionCheck::KalEnd:
            return uPreLa_.offCheck;
        case OptionCheck::EndDirect:
            break;
    }
    // Reads as off while offCheck is on, even if the stored preset has both flags set.
    return uPreLa_.endDirect && !uPreLa_.offCheck;
}

void OptionenMessungModel::setCheck(OptionCheck c, bool on) {
    if (!checkEnabled(c)) return;
    switch (c) {
        case OptionCheck::KalStart:
            uPreLa_.kalAb = on;
            break;
        case OptionCheck::Headroom:
            uPreLa_.checkH = on;
            break;
        case OptionCheck::KalEnd:
            // A check after the measurement needs the end window.
            uPreLa_.offCheck = on;
            // Switching offCheck off again does not bring endDirect back; it has to be set anew.
            if (on) uPreLa_.endDirect = false;
            break;
        case OptionCheck::EndDirect:
            uPreLa_.endDirect = on;
            break;
    }
    store();
}

bool OptionenMessungModel::checkEnabled(OptionCheck c) const {
    return c != OptionCheck::EndDirect || !uPreLa_.offCheck;
}

bool OptionenMessungModel::monitored(int entry) const {
    return entry >= 0 && entry < 3 && IsMonitored(uPreLa_.messungen[entry].Status);
}

// Any status other than monitored becomes monitored. If the rating level is the last one watched,
// it turns informative and the check below turns it back, so callers must read the states again
// after a toggle.
void OptionenMessungModel::toggleMonitored(int entry) {
    if (entry < 0 || entry >= 3) return;
    auto& m = uPreLa_.messungen;
    m[entry].Status = monitored(entry) ? protstatus::kInformative : protstatus::kMonitored;
    if (std::none_of(m.begin(), m.end(),
                     [](const TPresetMessung& e) { return IsMonitored(e.Status); }))
        m[kRating].Status = protstatus::kMonitored;
    store();
}

QString OptionenMessungModel::monitorLabel(int entry) const {
    switch (entry) {
        case kRating:
            return TSVPresetHandler::GetInfo(uPreLa_, kRating);
        case kShort:
            return GetText(t::kLeqShortTerm) + QStringLiteral(": ") +
                   TSVPresetHandler::GetInfo(uPreLa_, kShort);
        default:
            return TSVPresetHandler::GetInfo(uPreLa_, kPeak);
    }
}

std::vector<PresetInfoLine> OptionenMessungModel::presetInfo() const {
    using K = PresetInfoLine::Kind;
    // Read from the handler, not from uPreLa_, so all rows share one path; user edits show because
    // each setter has stored them.
    const TSVPreset p = presets_.GetPreset(GetPresetId());
    int limits = 0;
    for (const TPresetMessung& m : p.messungen)
        limits += IsMonitored(m.Status) ? 1 : 0;
    std::vector<PresetInfoLine> out;
    out.push_back({K::Heading, GetText(limits == 1 ? t::kLimit : t::kLimitsHeading) + ':'});
    out.push_back({K::Regulation, p.vor});
    auto entries = [&](bool watched) {
        for (int i = 0; i < 3; ++i) {
            const TPresetMessung& m = p.messungen[i];
            const bool isLimit = IsMonitored(m.Status);
            // The first pass takes watched entries, the second informative ones. An entry with any
            // other status appears in neither.
            if (isLimit != watched || (!watched && m.Status != protstatus::kInformative)) continue;
            out.push_back({K::Quantity, TSVPresetHandler::GetInfo(p, i)});
            // File presets may carry any integer in naKoS, so the digits are held to 0..2: a limit
            // of 99 with naKoS 7 prints as 99.00.
            out.push_back({K::Limit, QString::number(m.Rot, 'f', std::clamp(p.naKoS, 0, 2)) +
                                         UnitLabel(m.Filter)});
        }
    };
    entries(true);
    // The built-in preset watches two entries, so its short-term level follows under this heading.
    // With all three watched, nothing is left for it.
    if (limits < 3) {
        out.push_back({K::Heading, GetText(t::kForInformation) + ':'});
        entries(false);
    }
    out.push_back({K::Note, GetText(t::kVerify)});
    return out;
}

bool OptionenMessungModel::LoadPreset(const QString& fileName) {
    if (!presets_.LoadUserPreset(fileName)) return false;
    // The handler has filled its own slot. Without this copy the next edit would store the old
    // uPreLa_ over the loaded preset.
    takeUserPreset();
    return true;
}

bool OptionenMessungModel::SavePreset(const QString& fileName) {
    uPreLa_.fn = fileName.section(QLatin1Char('/'), -1);
    // SavePresetToFile writes the handler's copy, so the working copy has to be stored first.
    store();
    const bool ok = presets_.SavePresetToFile(fileName, TSVPresetHandler::kUserId);
    // GetPresetId looks into items_, which fillList clears, so the id is fetched beforehand. The
    // rescan runs even when writing failed.
    const int keep = GetPresetId();
    presets_.ScanForData();
    fillList(keep);
    return ok;
}

// Restores both copies, since a later store() would otherwise bring the discarded edits back.
// Loading does not renew opened_, so a loaded preset is undone too.
void OptionenMessungModel::Cancel() {
    presets_.SetPreset(TSVPresetHandler::kUserId, opened_);
    uPreLa_ = opened_;
}

}  // namespace sonvera
