/*
 * Holds the local addresses in netInfoList and answers every question about the choice from the
 * selected flags, so no second copy has to be kept in step. A new list starts with all flags off,
 * so a stored choice must be restored after the list is built. ChosenAddresses and RestoreChoice
 * both use entryOf, which gives them the same entry text.
 */
#include "network/IpHandling.h"

#include <algorithm>

namespace sonvera {

namespace {
constexpr QChar kEntrySeparator = QLatin1Char(';');
constexpr QChar kAdapterSeparator = QLatin1Char('/');

QString entryOf(const TnetInfo& n) {
    return n.ipV4 + kAdapterSeparator + n.adapter;
}
}  // namespace

TIpHandling::TIpHandling() {
    FillNetList();
}

TIpHandling::TIpHandling(std::vector<TnetInfo> list) : netInfoList(std::move(list)) {
    for (TnetInfo& n : netInfoList)
        n.selected = false;
}

bool TIpHandling::FillNetList() {
    const bool ok = TIPHelper::SetNetInfo(netInfoList);
    return ok && !netInfoList.empty();
}

QString TIpHandling::GetIp(int id) const {
    return id >= 0 && id < GetNumIps() ? netInfoList[static_cast<size_t>(id)].ipV4 : QString();
}

QString TIpHandling::GetInfo(int id) const {
    if (id >= 0 && id < GetNumIps()) return netInfoList[static_cast<size_t>(id)].info;
    return QStringLiteral("Invalid Id: ") + QString::number(id);
}

bool TIpHandling::SetIpState(int id, bool useIt) {
    if (id < 0 || id >= GetNumIps()) return false;
    netInfoList[static_cast<size_t>(id)].selected = useIt;
    return true;
}

bool TIpHandling::GetIpState(int id) const {
    return id >= 0 && id < GetNumIps() && netInfoList[static_cast<size_t>(id)].selected;
}

int TIpHandling::GetUseState() const {
    int mask = 0;
    // The shift goes no further than bit 30, so the mask is never negative. Addresses 0 and 2
    // enabled give 1 + 4 = 5.
    for (int i = 0; i < std::min(GetNumIps(), kMaskPositions); ++i) {
        if (netInfoList[static_cast<size_t>(i)].selected) mask |= 1 << i;
    }
    return mask;
}

bool TIpHandling::SetUseState(int newState) {
    // Every flag is rewritten, so nothing of the earlier choice survives. Testing the position
    // first keeps the shift in range; addresses from position 31 on go off.
    for (int i = 0; i < GetNumIps(); ++i)
        netInfoList[static_cast<size_t>(i)].selected =
            i < kMaskPositions && (newState & (1 << i)) != 0;
    return !netInfoList.empty();
}

int TIpHandling::GetNumActive() const {
    return static_cast<int>(std::count_if(netInfoList.begin(), netInfoList.end(),
                                          [](const TnetInfo& n) { return n.selected; }));
}

QString TIpHandling::ChosenAddresses() const {
    QStringList entries;
    for (const TnetInfo& n : netInfoList) {
        if (n.selected) entries << entryOf(n);
    }
    return entries.join(kEntrySeparator);
}

void TIpHandling::RestoreChoice(const QString& chosen, int mask) {
    const QStringList entries = chosen.split(kEntrySeparator, Qt::SkipEmptyParts);
    if (entries.isEmpty()) {
        SetUseState(mask);
        return;
    }
    // Address and adapter must both match, so an address that moved to another adapter goes off.
    for (TnetInfo& n : netInfoList)
        n.selected = entries.contains(entryOf(n));
}

QStringList TIpHandling::BindAddresses() const {
    QStringList out;
    for (const TnetInfo& n : netInfoList) {
        if (n.selected) out << n.ipV4;
    }
    return out;
}

}  // namespace sonvera
