// The scene editor window, offscreen: keys and clicks reach the scene, the
// scroll bar's range matches the channels, Cancel restores.

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSlider>
#include <QTest>

#include "network/DMXSet.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {
namespace {

TEST(DmxSetupGuiTest, KeysSliderAndScrollBarEditTheSceneAndCancelRestoresIt) {
    TDMXData d(QStringLiteral("127.0.0.1"));
    d.GetData(dmx::kModeEditNormal)[1] = 9;
    {
        TDMXSetup w(d, dmx::kModeEditNormal);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_TRUE(
            w.windowTitle().endsWith(QStringLiteral(": ") + GetText(textid::artnet::kNormalRange)));
        EXPECT_EQ(w.scrollBar()->maximum(), 44);
        QTest::keyClick(&w, Qt::Key_Right);                  // channel 2
        QTest::keyClick(&w, Qt::Key_Up, Qt::ShiftModifier);  // 9 + 10
        EXPECT_EQ(d.GetData(dmx::kModeEditNormal)[1], 19);
        EXPECT_EQ(w.slider()->value(), 19);
        w.slider()->setValue(128);
        EXPECT_EQ(d.GetData(dmx::kModeEditNormal)[1], 128);
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(&w, Qt::Key_Right, Qt::ControlModifier);  // stops at channel 501
        EXPECT_EQ(w.model().selected(), 500);
        EXPECT_EQ(w.scrollBar()->value(), 43);  // the grid followed the selection
        QTest::keyClick(&w, Qt::Key_F);
        EXPECT_EQ(d.GetData(dmx::kModeEditNormal)[500], 255);
        w.reject();
    }
    EXPECT_EQ(d.GetData(dmx::kModeEditNormal)[1], 9);
    EXPECT_EQ(d.GetData(dmx::kModeEditNormal)[500], 0);
    EXPECT_EQ(d.GetMode(), dmx::kModeLive);
}

}  // namespace
}  // namespace sonvera
