#pragma once
// TnetInfo and TIPHelper: the PC's local IPv4 addresses as the operating
// system reports them (getifaddrs, details from /sys/class/net).

#include <QString>
#include <cstdint>
#include <vector>

namespace sonvera {

// The operational states of an adapter that are listed.
inline constexpr int32_t kIfStatusUp = 1;
inline constexpr int32_t kIfStatusDown = 2;
inline constexpr int32_t kIfStatusUnknown = 4;
inline constexpr int32_t kIfStatusDormant = 5;

// One local IPv4 address.
struct TnetInfo {
    QString ipV4;           // dotted notation
    QString info;           // adapter name + ": " + its description
    QString adapter;        // the adapter's name, e.g. "eth0"
    bool selected = false;  // enabled for the web server; false when the list is built
    bool isWifi = false;    // a wireless LAN adapter
    int32_t port = 0;       // not used
    int32_t status = 0;     // kIfStatus*
    uint64_t speedK = 0;    // transmit link speed in Mbit/s (0 when unknown)
};

// An adapter's address as read from the system, before it is listed.
struct AdapterAddress {
    QString adapter;  // interface name, e.g. "eth0"
    QString ipV4;
    int32_t status = 0;
    bool isWifi = false;
    bool isLoopback = false;
    uint64_t speedMbit = 0;
};

class TIPHelper {
  public:
    // Empties `list` and fills it with the addresses of every adapter that is
    // up, dormant or in an unknown state, in the system's order. False when
    // the system could not be asked.
    static bool SetNetInfo(std::vector<TnetInfo>& list);
    // The listing rule on given adapter addresses (what SetNetInfo applies
    // to the system's answer).
    static std::vector<TnetInfo> ListAddresses(const std::vector<AdapterAddress>& adapters);
};

}  // namespace sonvera
