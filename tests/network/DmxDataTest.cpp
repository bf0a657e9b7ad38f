// The Art-Net packet and the settings of the output, without a network.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "network/DMXVal.h"
#include "presets/SettingsStore.h"

namespace sonvera {
namespace {

// A data set with three distinguishable scenes (channel 1 holds 10, 20, 30).
TDMXData ThreeScenes() {
    TDMXData d(QStringLiteral("127.0.0.1"));
    d.SetUseIt(true);
    for (int s = 0; s < 3; ++s) {
        d.GetData(s)[0] = static_cast<uint8_t>(10 * (s + 1));
        d.GetData(s)[511] = static_cast<uint8_t>(s + 1);
    }
    return d;
}

int ChannelOne(const TDMXData::Packet& p) {
    return p[dmx::kHeaderSize];
}

TEST(DmxDataTest, HeaderCarriesOpcodeVersionAddressAndLength) {
    TDMXData d = ThreeScenes();
    d.SetSubUni(0x23);
    d.SetNode(200);  // only the low 7 bits count
    EXPECT_EQ(d.GetNode(), 72);
    const auto& p = d.GetSendData(0, 0, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data())), "Art-Net");
    EXPECT_EQ(p[7], 0);
    EXPECT_EQ(p[8] | (p[9] << 8), 0x5000);  // low byte first
    EXPECT_EQ((p[10] << 8) | p[11], 14);    // high byte first
    EXPECT_EQ(p[12], 1);                    // first sequence number
    EXPECT_EQ(p[13], 0);
    EXPECT_EQ(p[14], 0x23);
    EXPECT_EQ(p[15], 72);
    EXPECT_EQ((p[16] << 8) | p[17], 512);
    EXPECT_EQ(p[dmx::kPacketSize - 1], 1);  // channel 512 of the normal scene
}

TEST(DmxDataTest, WorstSelectedStateChoosesTheScene) {
    struct Case {
        int peak, leq, leqK;
        bool showPeak, showLeq, showLeqK, use;
        int channelOne;
    };
    const Case cases[] = {
        {2, 0, 0, true, true, true, true, 30},    // a peak over its limit wins
        {2, 0, 0, false, true, true, true, 10},   // unless the peak is not shown
        {0, 1, 0, true, true, true, true, 20},    // warning
        {0, 0, 1, true, true, false, true, 10},   // short Leq not shown
        {-1, -1, -1, true, true, true, true, 0},  // nothing known: zeros
        {2, 2, 2, false, false, false, true, 0},  // nothing shown: zeros
        {2, 0, 0, true, true, true, false, 0},    // output disabled: zeros
    };
    for (const Case& c : cases) {
        TDMXData d = ThreeScenes();
        d.SetUseIt(c.use);
        d.SetDMXShow(c.showPeak, c.showLeq, c.showLeqK);
        EXPECT_EQ(ChannelOne(d.GetSendData(c.peak, c.leq, c.leqK)), c.channelOne)
            << c.peak << c.leq << c.leqK << c.showPeak << c.showLeq << c.showLeqK << c.use;
    }
}

TEST(DmxDataTest, SceneIsRewrittenOnlyWhenTheStateChangesUnlessEditing) {
    TDMXData d = ThreeScenes();
    EXPECT_EQ(ChannelOne(d.GetSendData(1, 0, 0)), 20);
    d.GetData(1)[0] = 99;  // a change of the scene alone is not sent live
    EXPECT_EQ(ChannelOne(d.GetSendData(1, 0, 0)), 20);
    d.Reset();
    EXPECT_EQ(ChannelOne(d.GetSendData(1, 0, 0)), 99);
    d.Setmode(dmx::kModeEditOver);  // the editor's scene regardless of states
    EXPECT_EQ(ChannelOne(d.GetSendData(0, 0, 0)), 30);
    d.GetData()[0] = 77;
    EXPECT_EQ(ChannelOne(d.GetSendData(0, 0, 0)), 77);
    EXPECT_EQ(d.oldMode(), -1);
}

TEST(DmxDataTest, SequenceRunsFromOneTo255AndNeverSendsZero) {
    TDMXData d = ThreeScenes();
    int last = 0;
    for (int i = 1; i <= 256; ++i) {
        last = d.GetSendData(0, 0, 0)[12];
        if (i <= 255) {
            ASSERT_EQ(last, i);
        }
    }
    EXPECT_EQ(last, 1);  // the 256th packet
}

TEST(DmxDataTest, BackupRestoresSettingsAndScenes) {
    TDMXData d = ThreeScenes();
    d.SetIp(QStringLiteral("127.0.0.2"));
    d.BackItUp(1);
    d.GetData(dmx::kModeEditWarn)[5] = 200;
    d.SetIp(QStringLiteral("127.0.0.3"));
    d.SetSubUni(7);
    d.RestoreBackUp(1);
    EXPECT_EQ(d.GetData(dmx::kModeEditWarn)[5], 0);
    EXPECT_EQ(d.GetIp(), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(d.GetSendData(0, 0, 0)[14], 0);  // the header follows the restored universe
    d.RestoreBackUp(2);                        // not a backup slot: nothing happens
    EXPECT_EQ(d.GetIp(), QStringLiteral("127.0.0.2"));
}

TEST(DmxDataTest, SettingsRoundTripAndDamagedValuesKeepDefaults) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("s.ini"));
    {
        TDMXData d = ThreeScenes();
        d.SetPort(16454);
        d.SetIp(QStringLiteral("127.0.0.1"));
        d.SetSubUni(3);
        d.SetNode(5);
        d.SetDMXShow(true, false, true);
        QSettingsStore store(ini);
        d.SaveToReg(&store);
        store.setValue(QStringLiteral("DMX Warn"), QByteArray(100, '\x05'));  // damaged
        store.setValue(QStringLiteral("DMX_NODE"), 200);
        ASSERT_TRUE(store.sync());
    }
    QSettingsStore store(ini);
    TDMXData d(QStringLiteral("10.0.0.1"));
    d.LoadFromReg(&store);
    EXPECT_EQ(d.GetPort(), 16454);
    EXPECT_EQ(d.GetIp(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(d.GetSubUni(), 3);
    EXPECT_EQ(d.GetNode(), 72);
    EXPECT_EQ(d.GetDMXShow(), dmx::kShowPeak | dmx::kShowLeqK);
    EXPECT_TRUE(d.GetUseIt());
    EXPECT_EQ(d.GetData(0)[0], 10);
    EXPECT_EQ(d.GetData(1)[0], 0);  // the damaged scene stays at its default
    EXPECT_EQ(d.GetData(2)[511], 3);

    TDMXData fresh(QStringLiteral("10.0.0.1"));
    QSettingsStore empty(dir.filePath(QStringLiteral("empty.ini")));
    fresh.LoadFromReg(&empty);
    EXPECT_EQ(fresh.GetIp(), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(fresh.GetPort(), dmx::kArtNetPort);
    EXPECT_FALSE(fresh.GetUseIt());
    EXPECT_EQ(fresh.GetDMXShow(), 7);
}

}  // namespace
}  // namespace sonvera
