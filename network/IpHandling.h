#pragma once
// TIpHandling: the PC's local IPv4 addresses with the operator's choice of
// those the web display server listens on. The list is built once (at
// start-up); addresses that appear later are seen at the next start.
//
// The choice is kept as the chosen addresses with their adapter names
// (ChosenAddresses / RestoreChoice), so that a different adapter order at the
// next start never enables an address the operator did not choose. The older
// form, a bit mask over list positions (UseState), is still read when no
// address list is stored.

#include <QString>
#include <QStringList>
#include <vector>

#include "network/IPHelper.h"

namespace sonvera {

class TIpHandling {
  public:
    // Bits of the use-state mask: list positions 0..30.
    static constexpr int kMaskPositions = 31;

    // Builds the list from the system (FillNetList).
    TIpHandling();
    // A given list (every address off), e.g. of another machine.
    explicit TIpHandling(std::vector<TnetInfo> list);

    // Rebuilds the list from the system; every address is off afterwards.
    // False when the system could not be asked or lists no address.
    bool FillNetList();

    int GetNumIps() const { return static_cast<int>(netInfoList.size()); }
    // Empty for an invalid index.
    QString GetIp(int id) const;
    // "Invalid Id: " + the index for an invalid index.
    QString GetInfo(int id) const;
    // False for an invalid index.
    bool SetIpState(int id, bool useIt);
    bool GetIpState(int id) const;
    // Bit i set when address i (i < 31) is enabled.
    int GetUseState() const;
    // Enables exactly the addresses whose bit is set; false for an empty list.
    bool SetUseState(int newState);
    bool IsUseIp() const { return GetNumActive() > 0; }
    int GetNumActive() const;
    const std::vector<TnetInfo>& list() const { return netInfoList; }

    // The choice as stored: one "address/adapter" entry per enabled address,
    // separated by ';'. Empty when nothing is enabled.
    QString ChosenAddresses() const;
    // Enables exactly the listed addresses that still sit on the same
    // adapter; a stored choice without any entry falls back to the older
    // position mask `mask`.
    void RestoreChoice(const QString& chosen, int mask);

    // The addresses the web server binds: the enabled ones, in list order.
    // Empty when none is enabled (the server then stays off).
    QStringList BindAddresses() const;

  private:
    std::vector<TnetInfo> netInfoList;
};

}  // namespace sonvera
