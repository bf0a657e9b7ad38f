/*
 * Holds the selection and scroll position of the scene editor and writes edits straight into the
 * current slot of TDMXData. The constructor takes the backup and switches to the editor's mode;
 * finish() must follow to keep or undo the edits and return to live mode. Selecting a channel
 * scrolls it into view, while scrolling leaves the selection alone.
 */
#include "network/DMXSetModel.h"

#include <algorithm>

#include "presets/TextIds.h"

namespace sonvera {

DMXSetModel::DMXSetModel(TDMXData& data, int mode) : data_(data), mode_(mode) {
    // Slot 1 holds a single copy, so only one editor at a time may use it.
    data_.BackItUp(dmx::kEditorBackup);
    data_.Setmode(mode_);
}

void DMXSetModel::finish(bool ok) {
    if (finished_) return;
    finished_ = true;
    if (!ok) data_.RestoreBackUp(dmx::kEditorBackup);
    data_.Setmode(dmx::kModeLive);
    // The edits may have changed the very scene the packet holds, which live mode would not
    // notice.
    data_.Reset();
}

int DMXSetModel::sceneTextId() const {
    switch (mode_) {
        case dmx::kModeEditNormal:
            return textid::artnet::kNormalRange;
        case dmx::kModeEditWarn:
            return textid::artnet::kWarning;
        default:
            return textid::artnet::kExceeding;
    }
}

void DMXSetModel::select(int channel) {
    if (channel < 0 || channel >= dmx::kChannels) return;
    selected_ = channel;
    follow();
}

int DMXSetModel::value(int channel) const {
    if (channel < 0 || channel >= dmx::kChannels) return 0;
    return data_.GetData(mode_)[channel];
}

void DMXSetModel::setValue(int value) {
    if (selected_ < 0) return;
    data_.GetData(mode_)[selected_] = static_cast<uint8_t>(std::clamp(value, 0, kMaxValue));
}

void DMXSetModel::resetAll() {
    data_.GetData(mode_).fill(0);
}

void DMXSetModel::setScroll(int position) {
    scroll_ = std::clamp(position, 0, kScrollMax);
}

int DMXSetModel::channelAt(int column, int row) const {
    if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return -1;
    // With scroll_ 44, row 7 and column 1 give 51 * 10 + 1 = 511, the last channel; column 2 gives
    // -1.
    const int channel = (scroll_ + row) * kColumns + column;
    return channel < dmx::kChannels ? channel : -1;
}

void DMXSetModel::follow() {
    // Scroll by rows of ten so that the selected channel stays visible.
    const int row = selected_ / kColumns;
    if (row < scroll_) setScroll(row);
    // Channel index 95 is in row 9: from scroll 0 the grid moves to 9 - 8 + 1 = 2 and shows rows 2
    // to 9.
    if (row >= scroll_ + kRows) setScroll(row - kRows + 1);
}

bool DMXSetModel::key(DmxKey k, bool shift, bool ctrl) {
    const int step = ctrl ? 100 : shift ? 10 : 1;
    const int before = value(selected_);
    switch (k) {
        case DmxKey::Up:
            setValue(before + step);
            return value(selected_) != before;
        case DmxKey::Down:
            setValue(before - step);
            return value(selected_) != before;
        case DmxKey::Zero:
            setValue(0);
            return before != 0;
        case DmxKey::Full:
            setValue(kMaxValue);
            return before != kMaxValue;
        case DmxKey::Left:
        case DmxKey::Right: {
            const int c = selected_;
            int to;
            // Steps of 10 or 100 land on multiples: from 23, Right goes to 30 and Left to 20; from
            // 30, Left also goes to 20.
            if (step == 1) {
                to = k == DmxKey::Left ? c - 1 : c + 1;
            } else if (k == DmxKey::Right) {
                to = (c / step + 1) * step;  // the next multiple
            } else {
                to = c % step ? c - c % step : c - step;  // the previous multiple
            }
            // A jump past either end is refused, not shortened: from 511, Right with Shift would
            // be 520, so nothing moves.
            if (to < 0 || to >= dmx::kChannels) return false;
            select(to);
            return true;
        }
    }
    return false;
}

}  // namespace sonvera
