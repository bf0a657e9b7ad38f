/*
 * Turns correction times into menu items and decides which description a mode edits and whether
 * its text may be stored, all without a widget. KorrTextItems gives each distinct location a mode,
 * a set of weighting bits. The same mode picks the caption and lines in SetMode, the record's text
 * in KorrTextOfMode and the places StoreKorrText writes to. SetIt and StoreKorrText share the test
 * in Applicable, so a text for which Apply is not offered is not stored either.
 */
#include "calibration/EditKorrModel.h"

#include <array>

#include "data/Daten.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace t = textid::korredit;

namespace {

// Equal correction times to the millisecond mark the same location.
int64_t instantMs(TDateTime t) {
    return UnixMsFromDateTime(t);
}

// " (A + C)" and so on: the weightings of the mode, the first without " + ".
QString weightingList(int mode) {
    // The order of this table is the order in the caption: mode 5 has bits 1 and 4 and gives "A +
    // Flat".
    static constexpr std::array<std::pair<int, const char*>, 3> kNames = {
        {{KorrTextMode::A, "A"}, {KorrTextMode::C, "C"}, {KorrTextMode::Z, "Flat"}}};
    QString s;
    for (const auto& [bit, name] : kNames) {
        if (!(mode & bit)) continue;
        if (!s.isEmpty()) s += QStringLiteral(" + ");
        s += QString::fromLatin1(name);
    }
    return s;
}

// The menu's suffix names Z as "Z".
QString menuSuffix(int mode) {
    // With all three bits set there is a single location, so the item needs nothing to tell it
    // apart. Mode 3 gives " (A + C)".
    if (mode == KorrTextMode::AllWeightings) return QString();
    static constexpr std::array<std::pair<int, const char*>, 3> kNames = {
        {{KorrTextMode::A, "A"}, {KorrTextMode::C, "C"}, {KorrTextMode::Z, "Z"}}};
    QStringList names;
    for (const auto& [bit, name] : kNames)
        if (mode & bit) names << QString::fromLatin1(name);
    return QStringLiteral(" (") + names.join(QStringLiteral(" + ")) + QLatin1Char(')');
}

}  // namespace

bool EditKorrModel::SetMode(int newMode) {
    // Refusing 0 matters because mode_ starts at 0: the caption stays empty until a first valid
    // mode has been set.
    if (newMode < 1 || newMode > KorrTextMode::MeasurementPosition) return false;
    if (newMode == mode_) return false;
    mode_ = newMode;
    caption(newMode);
    return true;
}

void EditKorrModel::caption(int mode) {
    if (mode == KorrTextMode::MeasurementPosition) {
        caption_ = GetText(t::kMeasurementCaption);
        lines_ = {GetText(t::kMeasurementLine1), GetText(t::kMeasurementLine2),
                  GetText(t::kMeasurementLine3)};
        return;
    }
    caption_ = GetText(t::kImmissionCaption) + QStringLiteral(" (") + weightingList(mode) +
               QLatin1Char(')');
    lines_ = {GetText(t::kImmissionLine1), GetText(t::kImmissionLine2),
              GetText(t::kImmissionLine3)};
}

bool EditKorrModel::SetIt(const QString& theText) {
    // The text is kept even when it is too short, so GetIt returns what was last passed in.
    text_ = theText;
    applyAvailable_ = Applicable(theText);
    return applyAvailable_;
}

QString EditKorrModel::hint() {
    return GetText(t::kFirstLineHint);
}

bool EditKorrModel::Applicable(const QString& text) {
    // Without a line break the whole text is the first line. A text that starts with a line break
    // has an empty first line and fails, however long the rest is.
    qsizetype end = text.indexOf(QLatin1Char('\n'));
    const QString first = (end < 0 ? text : text.left(end)).trimmed();
    return first.size() >= kMinFirstLine;
}

std::vector<KorrTextItem> KorrTextItems(TDateTime timeA, TDateTime timeC, TDateTime timeZ) {
    const std::array<std::pair<int, int64_t>, 3> times = {{{KorrTextMode::A, instantMs(timeA)},
                                                           {KorrTextMode::C, instantMs(timeC)},
                                                           {KorrTextMode::Z, instantMs(timeZ)}}};
    std::vector<int> modes;
    std::vector<int64_t> seen;
    // seen and modes grow together, so modes[i] belongs to the time seen[i]. If A and C share a
    // time and Z differs, A opens entry 0, C adds its bit there and Z opens entry 1: the modes are
    // 3 and 4.
    for (const auto& [bit, ms] : times) {
        size_t i = 0;
        while (i < seen.size() && seen[i] != ms)
            ++i;
        if (i == seen.size()) {
            seen.push_back(ms);
            modes.push_back(0);
        }
        modes[i] |= bit;
    }
    std::vector<KorrTextItem> items;
    for (int mode : modes)
        items.push_back({mode, GetText(t::kMenuItem) + menuSuffix(mode)});
    return items;
}

std::vector<KorrTextItem> KorrTextItems(const TDaten& record) {
    return KorrTextItems(record.GetKorrTime(KorrTextMode::A), record.GetKorrTime(KorrTextMode::C),
                         record.GetKorrTime(KorrTextMode::Z));
}

bool MeasurementPositionItemShown(const TDaten& record) {
    return record.GetKorrArt() != CorrectionKind::NoCorrection;
}

QString KorrTextOfMode(const TDaten& record, int mode) {
    if (mode == KorrTextMode::MeasurementPosition) return record.GetKorrText(kKorrMeasurementId);
    // Bits are tried from the highest down, so mode 5 reads Z's text even if A's differs.
    for (int bit : {KorrTextMode::Z, KorrTextMode::C, KorrTextMode::A})
        if (mode & bit) return record.GetKorrText(bit);
    return QStringLiteral("---");
}

bool StoreKorrText(TDaten& record, int mode, const QString& text) {
    if (!EditKorrModel::Applicable(text)) return false;
    // Trimming comes after the test and cannot change its outcome, as the first line already has
    // enough characters without its outer blanks.
    const QString stored = text.trimmed();
    if (mode == KorrTextMode::MeasurementPosition) {
        record.SetKorrText(kKorrMeasurementId, stored);
        return true;
    }
    // Stays false for a mode without a weighting bit, such as 0, which then leaves the record as
    // it was.
    bool any = false;
    for (int bit : {KorrTextMode::A, KorrTextMode::C, KorrTextMode::Z}) {
        if (!(mode & bit)) continue;
        record.SetKorrText(bit, stored);
        any = true;
    }
    return any;
}

}  // namespace sonvera
