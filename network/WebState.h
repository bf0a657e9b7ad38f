#pragma once
// What the web display reads: a copy of the main window's display fields and
// of the state of the running measurement, calibration or correction, taken
// on the user-interface thread at every display update and read by the web
// server's request threads. The request threads never touch a widget, a
// record or a wizard; they only read this copy.

#include <QString>
#include <array>

#include "engine/ThreadSafety.h"

namespace sonvera {

struct WebDisplayState {
    // Per display field 0..7 (the four level fields, the three peak fields
    // and the meter's field).
    std::array<QString, 8> aFeldWert;   // value text ";" unit text
    std::array<int, 8> aStatusWert{};   // change counter of the value text
    std::array<int, 8> aStatusColor{};  // colour state: 0 none, 1 normal, 2 warning, 3 over limit
    std::array<QString, 8> aFeldLabel;
    std::array<int, 8> aStatusLabel{};  // change counter of the label
    // 0 idle, 1 loudest-location search, 2 measuring, 3 calibration window
    // open, 4 search with the test signal playing, 5 correction procedure open.
    int statusMessung = 0;
    int statusInfo = 0;  // change counter of the measurement's information
    int kalStatus = 0;   // the calibration wizard's last step code
    int blockCount = 0;  // rating blocks of the measurement record
    QString header;      // the event name of the current set-up

    struct Calibration {
        bool open = false;       // the calibration window exists
        bool ipEnabled = false;  // its remote-control box is ticked
        int crest10 = 0;         // crest factor x 10, rounded
        int maxDb = 0;           // maximum level (or deviation), truncated
        int progress = -1;       // percent; -1 while no progress bar shows
        int micId = 0;           // 1 or 2, plus 256 in check mode
        QString infoText;        // the warning page's text
    } kal;
    struct CalibrationLog {
        bool present = false;
        long long average = 0;    // rounded
        int warnPeak = 0;         // the set-up's peak warning level
        int count = 0;            // stored values
        long long offDif100 = 0;  // calibration check difference x 100, rounded
    } calLog;
    struct Correction {
        bool open = false;       // the correction procedure's window exists
        bool ipEnabled = false;  // remote commands accepted
        QString webString;       // its status (page number first)
    } korr;
};

// The copy shared between the user-interface thread (set) and the request
// threads (get).
class WebStateStore {
  public:
    void set(const WebDisplayState& s) EXCLUDES(mu_) {
        MutexLock lock(mu_);
        state_ = s;
    }
    WebDisplayState get() const EXCLUDES(mu_) {
        MutexLock lock(mu_);
        return state_;
    }

  private:
    mutable Mutex mu_;
    WebDisplayState state_ GUARDED_BY(mu_);
};

}  // namespace sonvera
