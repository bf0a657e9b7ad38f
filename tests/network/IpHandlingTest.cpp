// The local address list and the operator's choice of the addresses the web
// server binds: the listing rule, the older position mask, and the choice
// kept by address so that a changed adapter order enables nothing else.
#include <gtest/gtest.h>

#include "network/IpHandling.h"

using namespace sonvera;

namespace {

TnetInfo address(const char* ip, const char* adapter, bool wifi = false) {
    TnetInfo n;
    n.ipV4 = QLatin1String(ip);
    n.adapter = QLatin1String(adapter);
    n.info = n.adapter + QStringLiteral(": test");
    n.isWifi = wifi;
    n.status = kIfStatusUp;
    return n;
}

}  // namespace

TEST(IpHelper, ListsAdaptersThatAreUpUnknownOrDormantInSystemOrder) {
    std::vector<AdapterAddress> raw = {
        {QStringLiteral("eth0"), QStringLiteral("192.168.1.5"), kIfStatusUp, false, false, 1000},
        {QStringLiteral("eth1"), QStringLiteral("10.1.1.1"), kIfStatusDown, false, false, 0},
        {QStringLiteral("wlan0"), QStringLiteral("10.0.0.7"), kIfStatusDormant, true, false, 0},
        {QStringLiteral("lo"), QStringLiteral("127.0.0.1"), kIfStatusUnknown, false, true, 0},
    };
    const std::vector<TnetInfo> list = TIPHelper::ListAddresses(raw);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].ipV4, QStringLiteral("192.168.1.5"));
    EXPECT_FALSE(list[0].isWifi);
    EXPECT_EQ(list[0].speedK, 1000u);
    EXPECT_TRUE(list[0].info.startsWith(QStringLiteral("eth0: ")));
    // The wired and the wireless adapter: the second is marked as such.
    EXPECT_EQ(list[1].ipV4, QStringLiteral("10.0.0.7"));
    EXPECT_TRUE(list[1].isWifi);
    EXPECT_EQ(list[2].ipV4, QStringLiteral("127.0.0.1"));
    for (const TnetInfo& n : list)
        EXPECT_FALSE(n.selected);
}

TEST(IpHelper, TheSystemListHoldsOnlyDottedIpv4Addresses) {
    std::vector<TnetInfo> list;
    ASSERT_TRUE(TIPHelper::SetNetInfo(list));
    for (const TnetInfo& n : list) {
        EXPECT_EQ(n.ipV4.split(QLatin1Char('.')).size(), 4) << n.ipV4.toStdString();
        EXPECT_FALSE(n.adapter.isEmpty());
    }
}

TEST(IpHandling, IndexAccessAndMask) {
    TIpHandling ips({address("192.168.1.5", "eth0"), address("10.0.0.7", "wlan0", true),
                     address("127.0.0.1", "lo")});
    EXPECT_EQ(ips.GetInfo(9), QStringLiteral("Invalid Id: 9"));
    EXPECT_EQ(ips.GetIp(-1), QString());
    EXPECT_FALSE(ips.SetIpState(3, true));
    EXPECT_FALSE(ips.GetIpState(3));
    EXPECT_FALSE(ips.IsUseIp());
    // Mask 5 enables addresses 0 and 2.
    EXPECT_TRUE(ips.SetUseState(5));
    EXPECT_TRUE(ips.GetIpState(0));
    EXPECT_FALSE(ips.GetIpState(1));
    EXPECT_TRUE(ips.GetIpState(2));
    EXPECT_EQ(ips.GetNumActive(), 2);
    EXPECT_EQ(ips.GetUseState(), 5);
    EXPECT_EQ(ips.BindAddresses(),
              (QStringList{QStringLiteral("192.168.1.5"), QStringLiteral("127.0.0.1")}));
    EXPECT_FALSE(TIpHandling(std::vector<TnetInfo>{}).SetUseState(1));
}

TEST(IpHandling, AnAddressBeyondThePositionsOfTheMaskIsNeverRestoredByIt) {
    std::vector<TnetInfo> many;
    for (int i = 0; i < 33; ++i)
        many.push_back(address(qPrintable(QStringLiteral("10.0.0.%1").arg(i)), "eth0"));
    TIpHandling ips(many);
    ips.SetUseState(-1);  // every bit
    EXPECT_TRUE(ips.GetIpState(30));
    EXPECT_FALSE(ips.GetIpState(31));
    EXPECT_FALSE(ips.GetIpState(32));
}

TEST(IpHandling, TheChoiceFollowsTheAddressWhenTheAdapterOrderChanges) {
    // Last run: the wired venue network (position 0) was chosen.
    TIpHandling before({address("192.168.1.5", "eth0"), address("10.0.0.7", "wlan0", true)});
    ASSERT_TRUE(before.SetIpState(0, true));
    const QString stored = before.ChosenAddresses();
    const int mask = before.GetUseState();
    ASSERT_EQ(mask, 1);

    // This run the system lists the wireless adapter first.
    TIpHandling after({address("10.0.0.7", "wlan0", true), address("192.168.1.5", "eth0")});
    after.RestoreChoice(stored, mask);
    EXPECT_FALSE(after.GetIpState(0)) << "the wireless network was never chosen";
    EXPECT_TRUE(after.GetIpState(1));
    EXPECT_EQ(after.BindAddresses(), QStringList{QStringLiteral("192.168.1.5")});

    // The same address on another adapter is another network: not enabled.
    TIpHandling moved({address("192.168.1.5", "wlan0", true)});
    moved.RestoreChoice(stored, mask);
    EXPECT_FALSE(moved.IsUseIp());
}

TEST(IpHandling, WithoutAStoredAddressListTheOlderMaskIsRead) {
    TIpHandling ips({address("192.168.1.5", "eth0"), address("10.0.0.7", "wlan0", true)});
    ips.RestoreChoice(QString(), 2);
    EXPECT_FALSE(ips.GetIpState(0));
    EXPECT_TRUE(ips.GetIpState(1));
    // Nothing chosen is stored as nothing, and restores as nothing.
    ips.SetUseState(0);
    EXPECT_EQ(ips.ChosenAddresses(), QString());
    ips.RestoreChoice(ips.ChosenAddresses(), ips.GetUseState());
    EXPECT_FALSE(ips.IsUseIp());
}
