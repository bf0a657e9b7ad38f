#pragma once
// The headless half of the report window (TProtokoll): the window's own
// record (a loaded file or a copy of the running measurement), its three
// views, the marks of the values above a limit, the overview strip, the rows
// of the single-values list and every way of moving through it.
//
// Indices are those of the stored values (0 .. values - 1); the list shows
// `listSize` rows from `listStartID` on, a date row before the first value
// and before each value of a new day.

#include <QString>
#include <QStringList>
#include <vector>

#include "data/Daten.h"

namespace sonvera {

class PasswordProvider;

// One pixel column of the overview strip.
struct TInfo {
    double leq = 0;
    double peak = 0;
    bool mark = false;
};

// One row of the single-values list.
struct ProtokollListRow {
    bool dateRow = false;
    QString date;    // date rows
    int index = -1;  // value rows: the value's index
    QString id, time, leq, leqK, peak, clipping;
    bool leqOver = false, peakOver = false, clipped = false;
    bool marked = false;
    bool shaded = false;  // every second row
};

class ProtokollModel {
  public:
    enum Mode { Graph = 1, Values = 2, Text = 3 };
    enum class Nav {
        Home,
        End,
        PageUp,
        PageDown,
        Up,
        Down,
        PreviousMarked,
        NextMarked,
        ThisHour,
        NextHour,
        HourEarlier,
        HourLater,
    };

    ProtokollModel();

    // Loads a measurement file. A missing file fails with NotFound; an
    // encrypted one asks `prompts` for its password.
    enum class Load { Ok, NotFound, Failed, Cancelled };
    Load LoadProt(const QString& fn, PasswordProvider* prompts);
    // Takes a copy of a record (the running measurement); true when it has
    // values. The report text is then not offered.
    bool LoadProt(const TDaten& daten);

    TDaten& record() { return pdaten_; }
    const TDaten& record() const { return pdaten_; }
    bool loaded() const { return loaded_; }
    bool isCopy() const { return copy_; }
    QString fileName() const { return proName_; }
    // Start date, " " and the event.
    QString title(int langId) const;

    // --- views
    // 1 graph, 2 single values, anything else the report text (or, for a
    // copy of the running measurement, the graph).
    void SetMode(int anzeigeMode);
    int getMode() const { return lastMode_; }
    bool textOffered() const { return !copy_; }
    bool printable() const;  // a loaded record with at least one block

    // --- the list
    int valueCount() const { return static_cast<int>(values_.size()); }
    void setListSize(int rows);
    int listSize() const { return listSize_; }
    int listStartID() const { return listStartID_; }
    // Clamped to the values; false when it did not change.
    bool setListStart(int first);
    // The first index a navigation step leads to (not yet clamped).
    int target(Nav n) const;
    int wheelTarget(int wheelDelta) const { return listStartID_ - wheelDelta / 120; }
    // The index of the value for `when` (whole seconds since the start over
    // the storage interval), clamped to the values.
    int indexForTime(TDateTime when) const;
    bool positionArrowShown() const { return valueCount() > listSize_; }
    // The rows shown: listSize rows at most.
    std::vector<ProtokollListRow> rows(int langId) const;
    // The columns shown in the list and their titles.
    bool bwLeq = true, bwLeqK = true, bwPeak = true;
    QStringList columnTitles(int langId) const;

    bool marked(int index) const;
    const std::vector<bool>& markList() const { return markList_; }
    std::vector<TInfo> overview(int columns) const;

    // The graph's curves.
    bool bkLeq = true, bkLeqK = true, bkPeak = true;
    bool bShowAll = false;

    double rMaxLeq() const { return rMaxLeq_; }
    double rMaxPeak() const { return rMaxPeak_; }

    // "---" below one clipped sample; else the duration in red: below 0.01 s
    // in milliseconds with one decimal, from 0.1 s in seconds with two,
    // between as whole milliseconds.
    static QString ClipText(int32_t clipCount, int langId);

  private:
    void afterLoad();
    int storageSeconds() const;

    TDaten pdaten_;
    std::vector<TSaveIT6> values_;
    std::vector<bool> markList_;
    QString proName_;
    bool loaded_ = false;
    bool copy_ = false;
    int lastMode_ = Text;
    int listStartID_ = 0;
    int listSize_ = 20;
    double rMaxLeq_ = 0, rMaxPeak_ = 0;
};

}  // namespace sonvera
