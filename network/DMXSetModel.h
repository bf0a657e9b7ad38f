#pragma once
// The scene editor's logic: one scene of TDMXData edited in place, so that a
// running output shows the edit at once. Opening keeps the settings in backup
// slot 1 and puts the output into the editor's mode; Cancel restores them.
//
// The grid shows 80 channels (10 columns x 8 rows) from a first row chosen
// with the scroll bar: position p shows channels 10p+1 .. 10p+80. The last
// position, 44, shows channels 441..512 and leaves the rest of the grid empty.

#include "network/DMXVal.h"

namespace sonvera {

enum class DmxKey { Left, Right, Up, Down, Zero, Full };

class DMXSetModel {
  public:
    static constexpr int kColumns = 10;
    static constexpr int kRows = 8;
    static constexpr int kScrollMax = (dmx::kChannels - 1) / kColumns - kRows + 1;  // 44
    static constexpr int kMaxValue = 255;
    static constexpr int kPageStep = 25;  // the value slider's page
    // The context menu's values (0%, 25%, 50%, 75%, 100%).
    static constexpr int kMenuValues[5] = {0, 64, 128, 192, 255};

    // `mode` is dmx::kModeEditNormal, kModeEditWarn or kModeEditOver.
    DMXSetModel(TDMXData& data, int mode);
    // OK keeps the edits, Cancel restores what was there at opening; either
    // way the output goes live again. A second call does nothing.
    void finish(bool ok);

    int mode() const { return mode_; }
    // The caption's scene name (text id).
    int sceneTextId() const;

    // Channels are indices 0..511 (shown as 1..512); -1: none selected.
    int selected() const { return selected_; }
    void select(int channel);
    int value(int channel) const;
    // Sets the selected channel's value, limited to 0..255.
    void setValue(int value);
    void resetAll();

    int scroll() const { return scroll_; }
    void setScroll(int position);
    // The channel in a grid cell, or -1 beyond the last channel.
    int channelAt(int column, int row) const;

    // The editor's keys; false when the key changed nothing.
    bool key(DmxKey k, bool shift, bool ctrl);

  private:
    void follow();

    TDMXData& data_;
    int mode_;
    int selected_ = 0;
    int scroll_ = 0;
    bool finished_ = false;
};

}  // namespace sonvera
