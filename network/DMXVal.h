#pragma once
// The Art-Net output's settings, its three scenes and the ArtDmx packet that
// carries the scene of the worst alarm state to one node.
//
// Settings live in three slots: slot 2 is the current value, slots 0 and 1
// are backups that a dialog takes before it edits and restores on Cancel.
// Everything here runs on the user-interface thread.

#include <QString>
#include <array>
#include <cstdint>

namespace sonvera {

class SettingsStore;

namespace dmx {
inline constexpr int kChannels = 512;
inline constexpr int kHeaderSize = 18;
inline constexpr int kPacketSize = kHeaderSize + kChannels;  // 530 bytes
inline constexpr uint16_t kArtNetPort = 6454;
inline constexpr uint16_t kOpDmx = 0x5000;
inline constexpr uint16_t kProtocolVersion = 14;

// runMode: live output, or the scene editor showing one scene.
inline constexpr int kModeLive = 128;
inline constexpr int kModeEditNormal = 16;
inline constexpr int kModeEditWarn = 17;
inline constexpr int kModeEditOver = 18;

// The alarm state of one quantity (the session's limit monitoring).
inline constexpr int kStateUnknown = -1;
inline constexpr int kStateNormal = 0;
inline constexpr int kStateWarning = 1;
inline constexpr int kStateOver = 2;
// The packet's scene when nothing is to be shown: 512 zeros.
inline constexpr int kStateOff = 4;

// dmxShow bits: which quantities drive the output.
inline constexpr int kShowPeak = 1;
inline constexpr int kShowLeq = 2;
inline constexpr int kShowLeqK = 4;

inline constexpr int kCurrentSlot = 2;
inline constexpr int kEditorBackup = 1;
}  // namespace dmx

class TDMXData {
  public:
    using Scene = std::array<uint8_t, dmx::kChannels>;
    using Packet = std::array<uint8_t, dmx::kPacketSize>;

    // Defaults in every slot; `defaultIp` is the node address until the
    // settings say otherwise.
    explicit TDMXData(const QString& defaultIp = QStringLiteral("192.168.0.91"));

    // The stored values ("DMX Normal", "DMX_IP", ...) of the current slot.
    // Nothing happens without a store; a missing value keeps its default.
    void SaveToReg(SettingsStore* theReg) const;
    void LoadFromReg(const SettingsStore* theReg);

    // The current slot. SetNode keeps the low 7 bits; SetNode and SetSubUni
    // rebuild the packet header.
    QString GetIp() const { return cur().ip; }
    void SetIp(const QString& ip) { cur().ip = ip; }
    uint16_t GetPort() const { return cur().port; }
    void SetPort(uint16_t port) { cur().port = port; }
    uint8_t GetNode() const { return cur().node; }
    void SetNode(int node);
    uint8_t GetSubUni() const { return cur().subUni; }
    void SetSubUni(int subUni);
    bool GetUseIt() const { return cur().use; }
    void SetUseIt(bool use) { cur().use = use; }
    int GetDMXShow() const { return cur().show; }
    void SetDMXShow(bool showPeak, bool showLeq, bool showLeqK);

    // Copies the current settings and scenes into backup slot 0 or 1, or
    // back; any other id does nothing.
    void BackItUp(int backUpId);
    void RestoreBackUp(int backUpId);

    void Setmode(int mode) { runMode_ = mode; }
    int GetMode() const { return runMode_; }
    // Forgets the scene in the packet, so that the next packet is rebuilt.
    void Reset() { oldMode_ = -1; }
    int oldMode() const { return oldMode_; }

    // The scene of a mode (0 or 16 normal, 1 or 17 warning, any other
    // exceeding; -1: runMode), editable in place.
    Scene& GetData(int mode = -1);
    const Scene& GetData(int mode = -1) const;

    // The next packet for these alarm states: the scene of the worst state
    // among the quantities selected in dmxShow (live mode), or the scene
    // being edited; the sequence number advances 1..255, never 0.
    const Packet& GetSendData(int peakState, int leqState, int leqKState);
    const Packet& packet() const { return artNetOut_; }

  private:
    struct Slot {
        std::array<Scene, 3> scenes{};  // normal, warning, exceeding
        uint16_t port = dmx::kArtNetPort;
        QString ip;
        uint8_t subUni = 0;
        uint8_t node = 0;  // Net, 0..127
        bool use = false;
        int show = dmx::kShowPeak | dmx::kShowLeq | dmx::kShowLeqK;
    };
    Slot& cur() { return slots_[dmx::kCurrentSlot]; }
    const Slot& cur() const { return slots_[dmx::kCurrentSlot]; }
    static int sceneIndex(int mode);
    void buildHeader();
    void writeScene(int state);

    std::array<Slot, 3> slots_;
    Packet artNetOut_{};
    int runMode_ = dmx::kModeLive;
    int oldMode_ = -1;      // the state whose scene is in the packet
    uint8_t sequence_ = 0;  // of the last packet handed out; 0 before the first
};

}  // namespace sonvera
