// The scene editor's keys, scrolling and Cancel, on the model.

#include <gtest/gtest.h>

#include "network/DMXSetModel.h"

namespace sonvera {
namespace {

TEST(DmxEditorTest, KeysMoveTheSelectionAndChangeTheValueWithinLimits) {
    struct Case {
        int channel, value;  // before
        DmxKey key;
        bool shift, ctrl;
        int channelAfter, valueAfter;
    };
    const Case cases[] = {
        {5, 0, DmxKey::Right, false, false, 6, 0},
        {5, 0, DmxKey::Left, false, false, 4, 0},
        {0, 0, DmxKey::Left, false, false, 0, 0},       // no channel before the first
        {511, 0, DmxKey::Right, false, false, 511, 0},  // none after the last
        {15, 0, DmxKey::Right, true, false, 20, 0},     // next multiple of 10
        {15, 0, DmxKey::Left, true, false, 10, 0},
        {20, 0, DmxKey::Left, true, false, 10, 0},
        {150, 0, DmxKey::Right, false, true, 200, 0},  // next multiple of 100
        {150, 0, DmxKey::Left, false, true, 100, 0},
        {505, 0, DmxKey::Right, true, false, 510, 0},
        {3, 250, DmxKey::Up, false, false, 3, 251},
        {3, 250, DmxKey::Up, true, false, 3, 255},  // limited to 255
        {3, 50, DmxKey::Down, false, true, 3, 0},   // limited to 0
        {3, 50, DmxKey::Down, true, false, 3, 40},
        {3, 50, DmxKey::Zero, false, false, 3, 0},
        {3, 50, DmxKey::Full, false, false, 3, 255},
    };
    for (const Case& c : cases) {
        TDMXData d(QStringLiteral("127.0.0.1"));
        DMXSetModel m(d, dmx::kModeEditWarn);
        m.select(c.channel);
        m.setValue(c.value);
        m.key(c.key, c.shift, c.ctrl);
        EXPECT_EQ(m.selected(), c.channelAfter) << c.channel << " key " << int(c.key);
        EXPECT_EQ(m.value(m.selected()), c.valueAfter) << c.channel << " key " << int(c.key);
        EXPECT_EQ(d.GetData(dmx::kModeEditWarn)[c.channel], m.value(c.channel));
    }
}

TEST(DmxEditorTest, ScrollRangeCoversExactlyTheChannelsAndFollowsTheSelection) {
    TDMXData d(QStringLiteral("127.0.0.1"));
    DMXSetModel m(d, dmx::kModeEditNormal);
    EXPECT_EQ(DMXSetModel::kScrollMax, 44);
    m.setScroll(1000);
    EXPECT_EQ(m.scroll(), 44);
    EXPECT_EQ(m.channelAt(0, 0), 440);
    EXPECT_EQ(m.channelAt(1, 7), 511);  // channel 512 on the last row
    EXPECT_EQ(m.channelAt(2, 7), -1);
    m.select(5);
    EXPECT_EQ(m.scroll(), 0);
    m.select(95);  // row 9: the grid scrolls so that it is the last row shown
    EXPECT_EQ(m.scroll(), 2);
    EXPECT_EQ(m.channelAt(5, 7), 95);
}

TEST(DmxEditorTest, CancelRestoresTheScenesAndTheOutputGoesLiveAgain) {
    TDMXData d(QStringLiteral("127.0.0.1"));
    d.GetData(dmx::kModeEditOver)[7] = 33;
    for (const bool ok : {false, true}) {
        DMXSetModel m(d, dmx::kModeEditOver);
        EXPECT_EQ(d.GetMode(), dmx::kModeEditOver);  // the node shows the scene being edited
        m.select(7);
        m.setValue(200);
        m.finish(ok);
        EXPECT_EQ(d.GetData(dmx::kModeEditOver)[7], ok ? 200 : 33);
        EXPECT_EQ(d.GetMode(), dmx::kModeLive);
    }
}

}  // namespace
}  // namespace sonvera
