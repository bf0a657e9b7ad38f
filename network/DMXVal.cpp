/*
 * Keeps the Art-Net settings and scenes in slots and turns alarm states into a ready packet. The
 * packet buffer persists between calls: the constructor writes the fixed header bytes,
 * buildHeader() the address bytes, writeScene() the channel values and GetSendData() the sequence
 * number. oldMode_ remembers which scene the buffer holds, so live mode copies 512 bytes only when
 * the state changes. Code that edits a scene in live mode must therefore call Reset(), and code
 * that changes subUni or node must call buildHeader().
 */
#include "network/DMXVal.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

#include "presets/SettingsStore.h"

namespace sonvera {
namespace {

// In the order of Slot::scenes. The names are storage keys, so renaming one loses the values
// stored under it.
const char* const kSceneKeys[3] = {"DMX Normal", "DMX Warn", "DMX Over"};
constexpr uint8_t kNetMask = 0x7F;
constexpr int kLastSequence = 255;

}  // namespace

TDMXData::TDMXData(const QString& defaultIp) {
    // The backups get the address too, so restoring one that was never taken yields the defaults.
    for (Slot& s : slots_)
        s.ip = defaultIp;
    std::memcpy(artNetOut_.data(), "Art-Net", 8);  // with its terminating zero
    artNetOut_[8] = dmx::kOpDmx & 0xFF;            // low byte first
    artNetOut_[9] = dmx::kOpDmx >> 8;
    artNetOut_[10] = dmx::kProtocolVersion >> 8;  // high byte first
    artNetOut_[11] = dmx::kProtocolVersion & 0xFF;
    // 512 becomes the bytes 2 and 0.
    artNetOut_[16] = dmx::kChannels >> 8;  // high byte first
    artNetOut_[17] = dmx::kChannels & 0xFF;
    buildHeader();
}

void TDMXData::buildHeader() {
    artNetOut_[13] = 0;  // Physical
    artNetOut_[14] = cur().subUni;
    artNetOut_[15] = cur().node;
}

void TDMXData::SetNode(int node) {
    // Only 7 bits are kept: 200 is stored as 72.
    cur().node = static_cast<uint8_t>(node) & kNetMask;
    buildHeader();
}

void TDMXData::SetSubUni(int subUni) {
    cur().subUni = static_cast<uint8_t>(subUni);
    buildHeader();
}

void TDMXData::SetDMXShow(bool showPeak, bool showLeq, bool showLeqK) {
    cur().show = (showPeak ? dmx::kShowPeak : 0) | (showLeq ? dmx::kShowLeq : 0) |
                 (showLeqK ? dmx::kShowLeqK : 0);
}

void TDMXData::BackItUp(int backUpId) {
    if (backUpId == 0 || backUpId == 1) slots_[backUpId] = cur();
}

void TDMXData::RestoreBackUp(int backUpId) {
    if (backUpId != 0 && backUpId != 1) return;
    cur() = slots_[backUpId];
    // The backup may differ in address and in scenes, so the header is rebuilt and the scene in
    // the packet marked stale.
    buildHeader();
    Reset();
}

int TDMXData::sceneIndex(int mode) {
    switch (mode) {
        case dmx::kStateNormal:
        case dmx::kModeEditNormal:
            return 0;
        case dmx::kStateWarning:
        case dmx::kModeEditWarn:
            return 1;
        default:
            return 2;
    }
}

TDMXData::Scene& TDMXData::GetData(int mode) {
    return cur().scenes[sceneIndex(mode == -1 ? runMode_ : mode)];
}

const TDMXData::Scene& TDMXData::GetData(int mode) const {
    return cur().scenes[sceneIndex(mode == -1 ? runMode_ : mode)];
}

void TDMXData::writeScene(int state) {
    uint8_t* out = artNetOut_.data() + dmx::kHeaderSize;
    // kStateOff (4) must take the branch with the zeros; sceneIndex() would map it to the
    // exceeding scene.
    if (state >= dmx::kStateNormal && state <= dmx::kStateOver) {
        const Scene& s = cur().scenes[sceneIndex(state)];
        std::copy(s.begin(), s.end(), out);
    } else {
        std::fill(out, out + dmx::kChannels, uint8_t{0});
    }
}

const TDMXData::Packet& TDMXData::GetSendData(int peakState, int leqState, int leqKState) {
    int wanted;
    if (runMode_ == dmx::kModeLive) {
        const int show = cur().show;
        const int peak = (show & dmx::kShowPeak) ? peakState : dmx::kStateUnknown;
        const int leq = (show & dmx::kShowLeq) ? leqState : dmx::kStateUnknown;
        const int leqK = (show & dmx::kShowLeqK) ? leqKState : dmx::kStateUnknown;
        // Unknown is -1, so a known state beats it: with peak 0, leq 2 and leqK not selected,
        // max(0, 2, -1) gives 2, the exceeding scene.
        wanted = std::max({peak, leq, leqK});
        if (!cur().use || wanted < 0) wanted = dmx::kStateOff;
        if (wanted != oldMode_) {
            writeScene(wanted);
            oldMode_ = wanted;
        }
    } else {
        // The scene editor: its scene changes under the operator's hands.
        oldMode_ = -1;
        // The editor modes 16 to 18 become the states 0 to 2; 17 % 16 = 1 is the warning scene.
        wanted = runMode_ % 16;
        writeScene(wanted);
    }
    // Goes from 255 to 1, since 0 tells an Art-Net receiver that the sequence is not in use.
    sequence_ = sequence_ >= kLastSequence ? 1 : sequence_ + 1;
    artNetOut_[12] = sequence_;
    return artNetOut_;
}

void TDMXData::SaveToReg(SettingsStore* theReg) const {
    if (!theReg) return;
    const Slot& s = cur();
    for (int i = 0; i < 3; ++i)
        theReg->setValue(
            QString::fromLatin1(kSceneKeys[i]),
            QByteArray(reinterpret_cast<const char*>(s.scenes[i].data()), dmx::kChannels));
    theReg->setValue(QStringLiteral("DMX_PORT"), int{s.port});
    theReg->setValue(QStringLiteral("DMX_IP"), s.ip);
    theReg->setValue(QStringLiteral("DMX_SHOW"), s.show);
    theReg->setValue(QStringLiteral("DMX_UNI"), int{s.subUni});
    theReg->setValue(QStringLiteral("DMX_NODE"), int{s.node});
    theReg->setValue(QStringLiteral("DMX_USE"), s.use);
}

void TDMXData::LoadFromReg(const SettingsStore* theReg) {
    if (!theReg) return;
    Slot& s = cur();
    for (int i = 0; i < 3; ++i) {
        const QByteArray b = theReg->value(QString::fromLatin1(kSceneKeys[i])).toByteArray();
        // A value of another length is not a scene of ours: the default stays.
        if (b.size() == dmx::kChannels) std::memcpy(s.scenes[i].data(), b.constData(), b.size());
    }
    bool ok = false;
    const int port = theReg->value(QStringLiteral("DMX_PORT")).toInt(&ok);
    // The range is checked before the cast, which would turn 70000 into 4464.
    if (ok && port > 0 && port <= 0xFFFF) s.port = static_cast<uint16_t>(port);
    // toString() and toBool() have no ok flag, so contains() tells a missing value from a stored
    // one.
    if (theReg->contains(QStringLiteral("DMX_IP")))
        s.ip = theReg->value(QStringLiteral("DMX_IP")).toString();
    const int show = theReg->value(QStringLiteral("DMX_SHOW")).toInt(&ok);
    if (ok) s.show = show & (dmx::kShowPeak | dmx::kShowLeq | dmx::kShowLeqK);
    const int uni = theReg->value(QStringLiteral("DMX_UNI")).toInt(&ok);
    if (ok) s.subUni = static_cast<uint8_t>(uni);
    const int node = theReg->value(QStringLiteral("DMX_NODE")).toInt(&ok);
    if (ok) s.node = static_cast<uint8_t>(node) & kNetMask;
    if (theReg->contains(QStringLiteral("DMX_USE")))
        s.use = theReg->value(QStringLiteral("DMX_USE")).toBool();
    buildHeader();
    Reset();
}

}  // namespace sonvera
