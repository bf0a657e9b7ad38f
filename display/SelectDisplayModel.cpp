/*
 * Decides what the mode list shows and returns, without any window. The fixed table kRows gives
 * each row its text and mode, and lookup, hit test and stepping all read it. The selection is kept
 * as a mode in currentId_ and its row is searched on demand, so an id that the table lacks counts
 * as no selection. SetCurrentId() sets field and mode, press() and step() change the mode, and
 * okayResult() packs both into one number, which DecodeSelectDisplayResult() splits and checks.
 */
#include "display/SelectDisplayModel.h"

#include <algorithm>

#include "display/LevelDisplayModel.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace {

// Rows and the list's own margins (pixels).
constexpr int kListMargin = 10;
constexpr int kBottomRows = 8;
constexpr int kBottomExtra = 20;
// Button area, measured from the bottom part's right and bottom edges.
constexpr int kButtonLeftFromRight = 156;
constexpr int kButtonRightFromRight = 6;

constexpr SelectRow heading(int textId) {
    return {textId, kSelectHeading, false};
}
constexpr SelectRow row(int textId, int mode, bool peakUnit = false) {
    return {textId, mode, peakUnit};
}

namespace t = textid;
// Each mode may occur only once, because rowOfMode() returns the first match. The two RMS texts do
// appear twice, but with different modes and with the unit of a different filter. If entries are
// removed without lowering kSelectRowCount, the rest of the array fills with empty heading rows.
const std::array<SelectRow, kSelectRowCount> kRows = {{
    heading(t::selectdisplay::kHeadingLeq),
    row(t::modetitle::kLeq, dmode::kLeq),
    row(t::modetitle::kLeqPercent, dmode::kLeqPercent),
    row(t::modetitle::kLeq120, dmode::kLeq120),
    row(t::modetitle::kLeqFull, dmode::kLeqFull),
    heading(t::selectdisplay::kHeadingLeqShort),
    row(t::modetitle::kLeqShortTerm, dmode::kLeqK),
    heading(t::modetitle::kPeak),
    row(t::selectdisplay::kCurrentPeak, dmode::kPeak),
    row(t::display::kHighestPeakPeriod, dmode::kBlockPeak),
    row(t::display::kHighestPeakMeasurement, dmode::kMaxPeak),
    heading(t::selectdisplay::kHeadingPreview),
    row(t::modetitle::kPreviewLeq, dmode::kPreviewLeq),
    row(t::modetitle::kPreviewBoth, dmode::kPreviewBoth),
    heading(t::selectdisplay::kHeadingMaximum),
    row(t::modetitle::kMaxLeq, dmode::kMaxLeq),
    row(t::modetitle::kMaxLeqShortTerm, dmode::kMaxLeqK),
    heading(t::selectdisplay::kHeadingToGive),
    row(t::modetitle::kLeqToLimit, dmode::kLeqToLimit),
    row(t::modetitle::kLeqShortTermToLimit, dmode::kLeqKToLimit),
    row(t::modetitle::kPreviewToLimit, dmode::kPreviewToLimit),
    row(t::modetitle::kPreviewBothToLimit, dmode::kPreviewBothToLimit),
    heading(t::selectdisplay::kHeadingSpl),
    row(t::modetitle::kRmsFast, dmode::kRmsFast),
    row(t::modetitle::kRmsSlow, dmode::kRmsSlow),
    row(t::modetitle::kRmsFast, dmode::kRmsFastPeakFilter, true),
    row(t::modetitle::kRmsSlow, dmode::kRmsSlowPeakFilter, true),
}};

// Captions per field 1..4.
constexpr int kFieldCaption[4] = {t::display::kTopValue, t::display::kMiddleValue,
                                  t::display::kLowerLeftValue, t::display::kLowerRightValue};

// Also guards the index into kFieldCaption, which is the field less one.
bool isField(int target) {
    return target >= 1 && target <= 4;
}

}  // namespace

const std::array<SelectRow, kSelectRowCount>& SelectDisplayRows() {
    return kRows;
}

bool IsSelectableMode(int mode) {
    return mode != kSelectHeading && SelectDisplayModel::rowOfMode(mode) >= 0;
}

int64_t SelectDisplayResult(int field, int mode) {
    // Field 2 with mode 5 gives 2 * 65536 + 5 = 131077. Decoding reads back eight bits of the
    // mode, so listed modes must stay within 0..255.
    return (static_cast<int64_t>(field & 0xF) << 16) + mode;
}

std::optional<SelectDisplayChoice> DecodeSelectDisplayResult(int64_t result) {
    // Cancel is -1 and must stop here, as its bits would otherwise read as field 15 and mode 255.
    if (result <= 0) return std::nullopt;
    const SelectDisplayChoice c{static_cast<int>((result >> 16) & 0xF),
                                static_cast<int>(result & 0xFF)};
    if (!isField(c.field) || !IsSelectableMode(c.mode)) return std::nullopt;
    return c;
}

SelectDisplaySizes SelectDisplaySizesFor(int boldTextHeight) {
    SelectDisplaySizes s;
    // A text height of 16 gives 17.6, so a step of 18, a list of 27 * 18 + 20 = 506, a bottom part
    // of 164 and a client height of 678. The minimum of 1 keeps the step usable in rowAt(), which
    // finds no row for zero.
    s.yStep = std::max(1, RoundPx(1.1 * boldTextHeight));
    s.listHeight = kSelectRowCount * s.yStep + 2 * kListMargin;
    s.bottomHeight = kBottomRows * s.yStep + kBottomExtra;
    s.clientHeight = kSelectRowCount * s.yStep + s.bottomHeight + s.separator + 2 * kListMargin;
    return s;
}

Box SelectOkRect(int width, int height) {
    // Okay spans 150 by 33 pixels and Cancel the same above it, with 6 pixels between them.
    return {width - kButtonLeftFromRight, height - 39, width - kButtonRightFromRight, height - 6};
}

Box SelectCancelRect(int width, int height) {
    return {width - kButtonLeftFromRight, height - 78, width - kButtonRightFromRight, height - 45};
}

void SelectDisplayModel::SetCurrentId(int newId, int targetId) {
    if (isField(targetId)) {
        targetId_ = targetId;
        currentId_ = newId;
    } else {
        // Clearing the field as well means that a row pressed later still yields no Okay result.
        targetId_ = 0;
        currentId_ = 0;
    }
}

int SelectDisplayModel::captionTextId() const {
    return isField(targetId_) ? kFieldCaption[targetId_ - 1] : t::selectdisplay::kCaption;
}

QString SelectDisplayModel::caption(int langId) const {
    return GetText(captionTextId(), langId);
}

void SelectDisplayModel::setFilters(int leqFilter, int peakFilter) {
    leqFilter_ = leqFilter;
    peakFilter_ = peakFilter;
}

QString SelectDisplayModel::rowText(int row, int langId) const {
    if (row < 0 || row >= kSelectRowCount) return {};
    const SelectRow& r = kRows[row];
    QString text = GetText(r.textId, langId);
    if (text.contains(QLatin1String("%s")))
        text.replace(QLatin1String("%s"),
                     UnitLabel(r.peakFilterUnit ? peakFilter_ : leqFilter_).trimmed());
    return text;
}

bool SelectDisplayModel::isHeading(int row) const {
    return row >= 0 && row < kSelectRowCount && kRows[row].mode == kSelectHeading;
}

int SelectDisplayModel::rowOfMode(int mode) {
    // Without this test -1 would match the first heading and return row 0.
    if (mode == kSelectHeading) return -1;
    for (int i = 0; i < kSelectRowCount; ++i)
        if (kRows[i].mode == mode) return i;
    return -1;
}

int SelectDisplayModel::rowAt(int y, int yStep, int listHeight) {
    if (yStep <= 0 || y < kListMargin || y > listHeight - kListMargin) return -1;
    // With a step of 18, y = 120 gives 110 / 18 = 6, a mode row, while y = 100 gives 5, a heading,
    // and so -1.
    const int r = (y - kListMargin) / yStep;
    // The bottom margin's edge still passes the test above: y = 496 in a list of 506 gives row 27,
    // one past the end.
    if (r >= kSelectRowCount || kRows[r].mode == kSelectHeading) return -1;
    return r;
}

bool SelectDisplayModel::press(int y, int yStep, int listHeight) {
    const int r = rowAt(y, yStep, listHeight);
    // Pressing the mode already selected also returns false, which spares the caller a repaint.
    if (r < 0 || kRows[r].mode == currentId_) return false;
    currentId_ = kRows[r].mode;
    return true;
}

bool SelectDisplayModel::step(int delta) {
    if (delta == 0) return false;
    const int dir = delta < 0 ? -1 : 1;
    int r = selectedRow();
    // Starts one place outside the list, so that the first move lands on row 0 or row 26.
    if (r < 0) r = dir > 0 ? -1 : kSelectRowCount;
    for (r += dir; r >= 0 && r < kSelectRowCount; r += dir) {
        if (kRows[r].mode == kSelectHeading) continue;
        currentId_ = kRows[r].mode;
        return true;
    }
    return false;
}

QString SelectDisplayModel::helpText(int langId) const {
    return hasSelection() ? ModeTitle(currentId_, langId, leqFilter_, peakFilter_) : QString();
}

std::optional<int64_t> SelectDisplayModel::okayResult() const {
    if (!hasSelection() || !isField(targetId_)) return std::nullopt;
    return SelectDisplayResult(targetId_, currentId_);
}

}  // namespace sonvera
