/*
 * Lists the IPv4 addresses of this Linux machine with a description of their adapters.
 * SetNetInfo() walks the system's interface addresses, adds state, kind and speed from
 * /sys/class/net and hands the result to ListAddresses(), which filters by state and writes the
 * texts. ListAddresses() reads nothing from the system, so it depends on its argument alone. An
 * adapter with two IPv4 addresses yields two entries.
 */
#include "network/IPHelper.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

namespace sonvera {

namespace {

QString sysNet(const QString& adapter, const char* entry) {
    return QStringLiteral("/sys/class/net/") + adapter + QLatin1Char('/') + QLatin1String(entry);
}

// An entry that cannot be opened gives an empty string. Trimming removes the newline the kernel
// adds, with which "up" would not match.
QString readSys(const QString& adapter, const char* entry) {
    QFile f(sysNet(adapter, entry));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(f.readAll()).trimmed();
}

// The kernel's operstate words as the adapter states of the list.
int32_t statusOf(const QString& adapter, unsigned flags) {
    const QString s = readSys(adapter, "operstate");
    if (s == QLatin1String("up")) return kIfStatusUp;
    if (s == QLatin1String("dormant")) return kIfStatusDormant;
    if (s == QLatin1String("down") || s == QLatin1String("lowerlayerdown")) return kIfStatusDown;
    // Without a readable operstate the interface's own up flag decides.
    if (s.isEmpty()) return (flags & IFF_UP) ? kIfStatusUp : kIfStatusDown;
    return kIfStatusUnknown;  // "unknown" (loopback, some tunnels), "testing", "notpresent"
}

bool wireless(const QString& adapter) {
    return QFileInfo::exists(sysNet(adapter, "wireless")) ||
           QFileInfo::exists(sysNet(adapter, "phy80211"));
}

// Speed in Mbit/s, or 0 when unknown: a failed read does not parse as a number, and a reported -1
// is not positive.
uint64_t speedOf(const QString& adapter) {
    bool ok = false;
    const long long mbit = readSys(adapter, "speed").toLongLong(&ok);
    return ok && mbit > 0 ? static_cast<uint64_t>(mbit) : 0;
}

QString describe(const AdapterAddress& a) {
    QString kind = a.isLoopback ? QStringLiteral("Loopback")
                   : a.isWifi   ? QStringLiteral("Wireless LAN")
                                : QStringLiteral("Network adapter");
    if (a.speedMbit > 0) kind += QStringLiteral(", %1 Mbit/s").arg(a.speedMbit);
    return a.adapter + QStringLiteral(": ") + kind;
}

}  // namespace

std::vector<TnetInfo> TIPHelper::ListAddresses(const std::vector<AdapterAddress>& adapters) {
    std::vector<TnetInfo> list;
    for (const AdapterAddress& a : adapters) {
        if (a.status != kIfStatusUp && a.status != kIfStatusUnknown && a.status != kIfStatusDormant)
            continue;
        TnetInfo n;
        n.ipV4 = a.ipV4;
        n.info = describe(a);
        n.adapter = a.adapter;
        n.isWifi = a.isWifi;
        n.status = a.status;
        n.speedK = a.speedMbit;
        list.push_back(std::move(n));
    }
    return list;
}

bool TIPHelper::SetNetInfo(std::vector<TnetInfo>& list) {
    // Cleared first, so that a failure leaves the caller an empty list and not an old one.
    list.clear();
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) return false;
    // Frees the system's list on each way out; the names and addresses are copied into strings
    // before that.
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> all(raw, &freeifaddrs);
    std::vector<AdapterAddress> adapters;
    for (const ifaddrs* i = raw; i; i = i->ifa_next) {
        // An interface without an address has a null ifa_addr, so this is tested before the family
        // is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_name) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
        AdapterAddress a;
        a.adapter = QString::fromLocal8Bit(i->ifa_name);
        a.ipV4 = QString::fromLatin1(text);
        a.status = statusOf(a.adapter, i->ifa_flags);
        a.isLoopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
        a.isWifi = wireless(a.adapter);
        a.speedMbit = speedOf(a.adapter);
        adapters.push_back(std::move(a));
    }
    list = ListAddresses(adapters);
    return true;
}

}  // namespace sonvera
