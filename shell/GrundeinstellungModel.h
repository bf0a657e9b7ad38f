#pragma once
// The basic settings dialog's model: number of microphones, meter
// assignment, password policy, precision class and the calibration and
// verification reminders, as option marks (TSelBox) with the dialog's
// rules. Fill() takes the stored values; the main window takes the values
// back on OK (MasterCore::takeBasicSettings).

#include <array>

#include "display/SelBox.h"

namespace sonvera {

class ProgramSettings;

// The marks of the dialog, in the order the window lays them out.
enum class BasicBox : int {
    One,       // one microphone
    Two,       // two microphones
    Vu0,       // meter assignment 2: measurement left, reference right
    Vu1,       // 1: reference left, measurement right
    Vu2,       // 3: by input assignment
    CalStart,  // calibration before measurement (kalOnStart)
    EKal,      // notify on start (kalErinnern)
    Pw,        // allow a password
    PwForce,   // force a password (min 5 characters)
    Class2,    // precision class 2
    Class1,    // class 1
    ClassOff,  // not specified
    OffStart,  // verification before measurement (offOnStart)
    EOff,      // notify on start (offErinnern)
    Count
};

inline constexpr int kKalIntervalMin = 1, kKalIntervalMax = 360;
inline constexpr int kOffIntervalMin = 1, kOffIntervalMax = 133;

class GrundeinstellungModel {
  public:
    GrundeinstellungModel();

    void Fill(const ProgramSettings& s);

    // Values other than 1 and 2 are ignored.
    void SetMikroanzahl(int neue_micro_anzahl);
    int GetMikroanzahl() const { return mAnzahl; }
    // 2 measurement left, 1 reference left, 3 by input; others ignored.
    void SetVuAssign(int neues_vu_assign);
    int GetVuAssign() const { return vuMode; }
    void SetUsePw(bool useIt);
    bool GetUsePw() const;
    void SetForcePw(bool forceIt);
    // True only when "force" and "allow" are both selected.
    bool GetForcePw() const;
    // 0 not specified, 1 class 1, 2 class 2.
    void SetPrecision(int thePrecision);
    int GetPrecision() const { return myPrecisionLatch; }
    // Days, clamped to 1..360 and 1..133.
    void SetIntervallK(int newIntervall);
    int GetIntervallK() const { return kalIntervall_; }
    void SetIntervallO(int newIntervall);
    int GetIntervallO() const { return offIntervall_; }
    void SetEKal(bool erinnern) { set(BasicBox::EKal, erinnern); }
    bool GetEKal() const { return selected(BasicBox::EKal); }
    void SetEOff(bool erinnern) { set(BasicBox::EOff, erinnern); }
    bool GetEOff() const { return selected(BasicBox::EOff); }
    void SetSKal(bool onStart) { set(BasicBox::CalStart, onStart); }
    bool GetSKal() const { return selected(BasicBox::CalStart); }
    void SetSOff(bool onStart) { set(BasicBox::OffStart, onStart); }
    bool GetSOff() const { return selected(BasicBox::OffStart); }

    // A click on a mark: a two-state mark toggles, an exclusive one selects
    // itself and deselects the others of its group. Disabled marks ignore
    // it. True when something changed.
    bool click(BasicBox box);
    const TSelBox& box(BasicBox b) const { return boxes_[static_cast<size_t>(b)]; }
    // The caption's text id of a mark.
    static int textOf(BasicBox b);

  private:
    TSelBox& mark(BasicBox b) { return boxes_[static_cast<size_t>(b)]; }
    bool selected(BasicBox b) const { return box(b).GetIsSelected(); }
    void set(BasicBox b, bool on) { mark(b).SetSelected(on); }
    // Enables the meter marks only with two microphones, "force" only with
    // "allow".
    void updateEnabled();

    int mAnzahl = 1;
    int vuMode = 2;
    int myPrecisionLatch = 0;
    int kalIntervall_ = 30;
    int offIntervall_ = 7;
    std::array<TSelBox, static_cast<size_t>(BasicBox::Count)> boxes_;
};

}  // namespace sonvera
