/*
 * Holds the basic settings as a set of marks plus a few plain numbers, and keeps the two
 * consistent. Fill() and the setters write a value and its marks together, while click() finds the
 * group of the pressed mark and goes through the same setters, so the rules exist once.
 * updateEnabled() derives which marks can be used from the microphone count and the password mark,
 * and has to run after either of them changes. Getters for exclusive groups return the stored
 * number; the others read the mark itself.
 */
#include "shell/GrundeinstellungModel.h"

#include <algorithm>

#include "presets/OptionTextIds.h"
#include "presets/TextIds.h"
#include "shell/ProgramSettings.h"

namespace sonvera {

namespace t = textid::basicsettings;

namespace {
using B = BasicBox;
constexpr B kMicGroup[] = {B::One, B::Two};
constexpr B kVuGroup[] = {B::Vu0, B::Vu1, B::Vu2};
// Paired by index with kVuGroup: choosing Vu0 stores 2, Vu1 stores 1 and Vu2 stores 3. Reordering
// one array means reordering the other.
constexpr int kVuValue[] = {2, 1, 3};
constexpr B kClassGroup[] = {B::ClassOff, B::Class1, B::Class2};  // by precision 0, 1, 2

template <size_t N>
bool inGroup(const B (&group)[N], B b) {
    return std::find(std::begin(group), std::end(group), b) != std::end(group);
}
}  // namespace

// Gives a usable state before Fill(): one microphone, assignment 2, passwords allowed, no class.
// The meter marks end up disabled because there is one microphone.
GrundeinstellungModel::GrundeinstellungModel() {
    SetMikroanzahl(1);
    SetVuAssign(2);
    SetUsePw(true);
    SetPrecision(0);
    updateEnabled();
}

void GrundeinstellungModel::Fill(const ProgramSettings& s) {
    // The meters first: they are enabled while two microphones are chosen
    // only, and a disabled mark keeps what it is given.
    mAnzahl = 2;
    updateEnabled();
    SetVuAssign(s.getInt(QStringLiteral("vuAssign")));
    // Sets the real count after the meters and thereby corrects the temporary two microphones,
    // including the meters' enabled state.
    SetMikroanzahl(s.getBool(QStringLiteral("useTwoMics")) ? 2 : 1);
    // The mark is enabled before it gets its stored value, for the same reason as the meters.
    // SetUsePw() follows and disables it again when passwords are not allowed.
    mark(B::PwForce).SetEnable(true);
    SetForcePw(s.getBool(QStringLiteral("forcePW")));
    SetUsePw(s.getBool(QStringLiteral("allowPW")));
    SetPrecision(s.getInt(QStringLiteral("Precision")));
    SetEKal(s.getBool(QStringLiteral("kalErinnern")));
    SetEOff(s.getBool(QStringLiteral("offErinnern")));
    SetIntervallO(s.getInt(QStringLiteral("offIntervall")));
    SetIntervallK(s.getInt(QStringLiteral("kalIntervall")));
    SetSKal(s.getBool(QStringLiteral("kalOnStart")));
    SetSOff(s.getBool(QStringLiteral("offOnStart")));
}

void GrundeinstellungModel::SetMikroanzahl(int neue_micro_anzahl) {
    if (neue_micro_anzahl != 1 && neue_micro_anzahl != 2) return;
    mAnzahl = neue_micro_anzahl;
    mark(B::One).SetSelected(mAnzahl == 1);
    mark(B::Two).SetSelected(mAnzahl == 2);
    updateEnabled();
}

// A number not found in kVuValue matches no turn of the loop and leaves mode and marks as they
// were.
void GrundeinstellungModel::SetVuAssign(int neues_vu_assign) {
    for (size_t i = 0; i < std::size(kVuGroup); ++i) {
        if (kVuValue[i] != neues_vu_assign) continue;
        vuMode = neues_vu_assign;
        // SetStatus() takes both flags, so the present enabled state is read and passed back. Vu0
        // can speak for the group because updateEnabled() treats its three marks alike.
        const bool enabled = box(B::Vu0).GetIsEnabled();
        for (size_t k = 0; k < std::size(kVuGroup); ++k)
            mark(kVuGroup[k]).SetStatus(k == i, enabled);
    }
}

void GrundeinstellungModel::SetUsePw(bool useIt) {
    set(B::Pw, useIt);
    updateEnabled();
}

bool GrundeinstellungModel::GetUsePw() const {
    return selected(B::Pw);
}

void GrundeinstellungModel::SetForcePw(bool forceIt) {
    const bool enabled = box(B::PwForce).GetIsEnabled();
    mark(B::PwForce).SetStatus(forceIt, enabled);
}

// Asks both marks, so a force mark that stays selected counts for nothing once passwords are not
// allowed.
bool GrundeinstellungModel::GetForcePw() const {
    return selected(B::PwForce) && selected(B::Pw);
}

// The number is also the index in kClassGroup: 2 selects Class2. Numbers outside 0 to 2, for
// example 5 from a stored setting, become 0.
void GrundeinstellungModel::SetPrecision(int thePrecision) {
    if (thePrecision < 0 || thePrecision > 2) thePrecision = 0;
    myPrecisionLatch = thePrecision;
    for (int i = 0; i < 3; ++i)
        set(kClassGroup[i], i == thePrecision);
}

void GrundeinstellungModel::SetIntervallK(int newIntervall) {
    // A stored 0 becomes 1 and 500 becomes 360.
    kalIntervall_ = std::clamp(newIntervall, kKalIntervalMin, kKalIntervalMax);
}

void GrundeinstellungModel::SetIntervallO(int newIntervall) {
    offIntervall_ = std::clamp(newIntervall, kOffIntervalMin, kOffIntervalMax);
}

// The result compares the value before and after, so pressing the mark already chosen in a group
// returns false.
bool GrundeinstellungModel::click(BasicBox b) {
    if (!box(b).GetIsEnabled()) return false;
    if (inGroup(kMicGroup, b)) {
        const int before = mAnzahl;
        SetMikroanzahl(b == B::One ? 1 : 2);
        return before != mAnzahl;
    }
    if (inGroup(kVuGroup, b)) {
        const int before = vuMode;
        for (size_t i = 0; i < std::size(kVuGroup); ++i)
            if (kVuGroup[i] == b) SetVuAssign(kVuValue[i]);
        return before != vuMode;
    }
    if (inGroup(kClassGroup, b)) {
        const int before = myPrecisionLatch;
        for (int i = 0; i < 3; ++i)
            if (kClassGroup[i] == b) SetPrecision(i);
        return before != myPrecisionLatch;
    }
    // What remains are the two-state marks. The enabled states are worked out again because the
    // mark may have been Pw, on which PwForce depends.
    const bool changed = mark(b).DoClick();
    updateEnabled();
    return changed;
}

void GrundeinstellungModel::updateEnabled() {
    for (B b : kVuGroup)
        mark(b).SetEnable(mAnzahl == 2);
    mark(B::PwForce).SetEnable(selected(B::Pw));
}

// The table is indexed by the enumeration value, so its order must follow BasicBox exactly. Both
// reminder marks share one caption. Count is no mark and must not be passed.
int GrundeinstellungModel::textOf(BasicBox b) {
    static constexpr int kText[] = {t::kOneMic,    t::kTwoMics,   t::kVuMeasLeft, t::kVuRefLeft,
                                    t::kVuByInput, t::kCalBefore, t::kNotify,     t::kAllowPw,
                                    t::kForcePw,   t::kClass2,    t::kClass1,     t::kClassNone,
                                    t::kOffBefore, t::kNotify};
    return kText[static_cast<size_t>(b)];
}

}  // namespace sonvera
