#pragma once
// The correction text editor without its window: which description it edits
// (the mode), its caption and explanation lines, and whether the text may be
// applied. Also the main menu's items that open it, and what the main window
// reads into and stores from it in the settings record.
//
// A mode is a set of correction ids: the bits 1 (A), 2 (C) and 4 (Z) name
// the weightings whose immission location the text describes; 8 is the
// measurement position.

#include <QString>
#include <QStringList>
#include <vector>

#include "engine/TDateTime.h"

namespace sonvera {

class TDaten;

struct KorrTextMode {
    static constexpr int A = 1;
    static constexpr int C = 2;
    static constexpr int Z = 4;
    static constexpr int AllWeightings = A | C | Z;
    static constexpr int MeasurementPosition = 8;
};

class EditKorrModel {
  public:
    // The first line of a description has at least this many characters
    // (blanks at its ends not counted) before it may be applied.
    static constexpr int kMinFirstLine = 6;

    // Sets the mode and the captions; true when the mode changed. A mode
    // outside 1...8 names no description: it is refused (false, nothing
    // changes).
    bool SetMode(int newMode);
    int Getmode() const { return mode_; }
    // Takes the text; returns whether it may be applied.
    bool SetIt(const QString& theText);
    const QString& GetIt() const { return text_; }

    // "Place of relevant immission (A + Flat)" / "Location of measurement".
    const QString& caption() const { return caption_; }
    // The three explanation lines above the text.
    const QStringList& lines() const { return lines_; }
    bool applyAvailable() const { return applyAvailable_; }
    // Shown in place of Apply while the text is too short.
    static QString hint();

    // Whether a text may be applied: its first line, trimmed, has at least
    // kMinFirstLine characters.
    static bool Applicable(const QString& text);

  private:
    void caption(int mode);

    int mode_ = 0;
    QString text_;
    QString caption_;
    QStringList lines_;
    bool applyAvailable_ = false;
};

// One item of the main menu that opens the editor.
struct KorrTextItem {
    int mode = 0;
    QString caption;  // "Description place of immission (A + C)"
};
// The items for the immission locations: one per distinct location, found by
// comparing the correction times of A, C and Z (equal to the millisecond =
// the same location), in the order A's location, then C's, then Z's.
std::vector<KorrTextItem> KorrTextItems(TDateTime timeA, TDateTime timeC, TDateTime timeZ);
std::vector<KorrTextItem> KorrTextItems(const TDaten& record);
// Whether the measurement position's item is offered: not when the
// measurement position is the immission location (correction kind 2).
bool MeasurementPositionItemShown(const TDaten& record);
// The text the editor opens with: correction text 8 for mode 8, otherwise
// that of the highest weighting bit of the mode; "---" when the mode has none.
QString KorrTextOfMode(const TDaten& record, int mode);
// Stores an applied text as the correction text of every weighting bit of the
// mode, or as correction text 8 for mode 8. False (nothing stored) for a mode
// that names none, or a text that may not be applied.
bool StoreKorrText(TDaten& record, int mode, const QString& text);

}  // namespace sonvera
