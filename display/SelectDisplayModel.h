#pragma once
// The display selection without the window: the list of display modes a level
// field can be set to (with its headings), which row a press selects, the
// caption for the field being changed, the help text of the selected mode,
// the result handed back to the main window and the window's sizes.
//
// The result travels as NotifyCode::DisplaySelected: (field & 0xF) << 16 +
// mode for "Okay", kSelectCancelled for "Cancel".

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "display/DrawModel.h"

namespace sonvera {

inline constexpr int kSelectRowCount = 27;
inline constexpr int kSelectHeading = -1;  // mode of a heading row
inline constexpr int kSelectCancelled = -1;

struct SelectRow {
    int textId = 0;
    int mode = kSelectHeading;
    // Rows whose text holds "%s": filled with the unit of the peak filter
    // instead of the Leq filter's.
    bool peakFilterUnit = false;
};
// Top to bottom.
const std::array<SelectRow, kSelectRowCount>& SelectDisplayRows();
// True for the modes the list offers ("No Display" and the search modes are not).
bool IsSelectableMode(int mode);

// The "Okay" result for a field (1 upper, 2 middle, 3 lower left, 4 lower right).
int64_t SelectDisplayResult(int field, int mode);
struct SelectDisplayChoice {
    int field = 0;
    int mode = 0;
};
// The field and mode of a posted result; none for "Cancel", for a field
// outside 1..4 or a mode the list does not offer.
std::optional<SelectDisplayChoice> DecodeSelectDisplayResult(int64_t result);

// Sizes in pixels from the height of "Igq1" in the bold list font.
struct SelectDisplaySizes {
    int yStep = 0;         // row height: round(1.1 * text height)
    int listHeight = 0;    // 27 rows with 10 pixels above and below
    int separator = 8;     // between the list and the bottom part
    int bottomHeight = 0;  // 8 rows + 20
    int clientHeight = 0;
};
SelectDisplaySizes SelectDisplaySizesFor(int boldTextHeight);
// The buttons in the bottom part (w x h): "Okay" at the bottom right,
// "Cancel" above it.
Box SelectOkRect(int width, int height);
Box SelectCancelRect(int width, int height);

class SelectDisplayModel {
  public:
    // For a field 1..4 the caption names the field and newId is selected;
    // any other target gives the general caption and no selection.
    void SetCurrentId(int newId, int targetId);
    int GetCurrentId() const { return currentId_; }
    int targetId() const { return targetId_; }
    int captionTextId() const;
    QString caption(int langId) const;

    // Filter codes whose units fill the RMS rows (kFilterA, kFilterC, other Z).
    void setFilters(int leqFilter, int peakFilter);
    QString rowText(int row, int langId) const;
    bool isHeading(int row) const;
    // The row showing a mode, -1 when the list does not offer it.
    static int rowOfMode(int mode);
    int selectedRow() const { return rowOfMode(currentId_); }
    // Okay is shown and works only while a listed mode is selected.
    bool hasSelection() const { return selectedRow() >= 0; }

    // The mode row under a press at y in a list of that height; -1 for a
    // heading, the margins or below the last row.
    static int rowAt(int y, int yStep, int listHeight);
    // Selects the mode row under y; false (nothing changes) otherwise.
    bool press(int y, int yStep, int listHeight);
    // Moves the selection to the next mode row up (delta < 0) or down,
    // passing headings; without a selection it starts at the first or last
    // mode row. False at the end of the list.
    bool step(int delta);

    // The help text of the selected mode (empty without a selection).
    QString helpText(int langId) const;
    // The "Okay" result; none without a selection.
    std::optional<int64_t> okayResult() const;

  private:
    int currentId_ = 0;
    int targetId_ = 0;
    int leqFilter_ = 1;
    int peakFilter_ = 2;
};

}  // namespace sonvera
