#pragma once
// The options dialog's model: copies of every program-wide setting the
// dialog edits, on eight pages, with the dialog's rules (file name rule, the
// lists and their fall-backs, the address choice). Fill() takes the values
// from the settings, the settings record and the address list; TakeBack()
// hands them back on OK, in the order the window confirms them. Nothing
// reaches the program before TakeBack().

#include <QPoint>
#include <QString>
#include <array>
#include <span>
#include <vector>

namespace sonvera {

struct Box;
class ProgramSettings;
class TDaten;
class TDMXData;
class TIpHandling;

enum class OptionPage : int {
    Layout = 0,
    Save = 1,
    Ip = 2,
    Info = 3,
    Recording = 4,
    Dmx = 5,
    CalLog = 6,
    Sonstiges = 7,
};
inline constexpr int kOptionPageCount = 8;

// An entry of a list: its caption's text id and the value it stands for.
struct OptionEntry {
    int textId;
    double value;
};

// The lists of the dialog, each with its entries in display order.
enum class OptionsList { SaveInterval, Blink, Front, Threshold, Release, ClMode, MinKorr };
std::span<const OptionEntry> Entries(OptionsList list);
// The display modes of the four field lists, in list order.
std::span<const int> FieldModeEntries();
// The web port's bounds (the port edit accepts nothing outside them).
inline constexpr int kMinPort = 1;
inline constexpr int kMaxPort = 65535;
// The port presets of the port edit's context menu: {value, caption}.
struct PortPreset {
    int port;
    const char* caption;
};
std::span<const PortPreset> PortPresets();

// A folder or file label: caption + ": " + the path, or caption + ": ..." +
// the last 64 characters of a longer path.
QString PathLabel(int captionTextId, const QString& path);
inline constexpr int kPathLabelChars = 64;

// Where the options dialog of size w x h opens (its top-left corner): with
// x = 0 centred on the main window's client area `client` (screen
// coordinates), with x > 0 its left edge at x, with x < 0 its right edge at
// |x|; likewise y for the top and bottom. Then moved into `workArea`, the
// work area of the monitor nearest that corner.
QPoint PlaceOptionsDialog(int w, int h, const Box& client, int x, int y, const Box& workArea);

// An Art-Net node address: exactly four dot-separated decimal numbers, each
// below 256.
bool ValidArtNetAddress(const QString& text);
// The Art-Net defaults.
inline constexpr const char* kDmxDefaultIp = "192.168.0.91";
inline constexpr int kDmxDefaultPort = 6454;
inline constexpr int kDmxNodeMax = 127, kDmxUniverseMax = 255;
// The DMX show bits: which quantities control the output.
inline constexpr int kDmxShowPeak = 1, kDmxShowLeq = 2, kDmxShowLeqK = 4;

// The clModePreset bits.
inline constexpr int kClAutoFill = 4096;
inline constexpr int kClFillEvent = 1;
inline constexpr int kClFillLocation = 2;
inline constexpr int kClFillSignatory = 4;

// The print colours of page 7 (0x00BBGGRR) by their settings.
inline constexpr std::array<const char*, 4> kPrintColourSettings = {"DruckLeq", "DruckLeqK",
                                                                    "DruckPeak", "DruckGitter"};

class SvpOptionenModel {
  public:
    // Values from the settings, the settings record (storage interval,
    // minimum correction level, music correction) and the address list.
    void Fill(const ProgramSettings& s, const TDaten& record, const TIpHandling& ips);
    // Hands the values back. Addresses reach the address list only here.
    void TakeBack(ProgramSettings& s, TDaten& record, TIpHandling& ips) const;

    // Pages: an index outside 0..7 shows the first page.
    void Select_Window(int windowId);
    int GetSelectedWindowID() const { return page_; }

    // --- page 0: display
    // The list index of level field 0..3 (a stored mode not in the list
    // selects index `field`).
    int fieldIndex(int field) const { return fieldIndex_[clampField(field)]; }
    void setFieldIndex(int field, int index);
    int fieldMode(int field) const;
    bool SetShowInfoOnClick(bool showInfo);  // true when it changed
    bool GetShowInfoOnClick() const { return showInfo_; }

    // --- page 1: logging and file names
    bool autoFileName() const { return autoFileName_; }
    bool fixedFileName() const { return fixedFileName_; }
    // Checking one rule unchecks the other; with neither, no auto start.
    void setAutoFileName(bool on);
    void setFixedFileName(bool on);
    bool autoStart() const { return autoStart_; }
    void setAutoStart(bool on);
    // The auto-start box is offered only while a file name rule is checked;
    // with none it is cleared.
    bool checkAutoStart();
    bool autoStartEnabled() const { return autoFileName_ || fixedFileName_; }
    bool makeReadOnly() const { return makeReadOnly_; }
    void setMakeReadOnly(bool on) { makeReadOnly_ = on; }
    const QString& fnl() const { return fnl_; }
    const QString& dnl() const { return dnl_; }
    void setFnl(const QString& f) { fnl_ = f; }
    void setDnl(const QString& d) { dnl_ = d; }
    QString showFNL() const;
    QString showDNL() const;
    // Storage interval in seconds; an unknown interval selects 60 s.
    void SetSaveInterval(int newInterval);
    int GetSaveInterval() const;

    // --- page 2: communication
    int port() const { return port_; }
    // Clamped to 1..65535.
    void setPort(int port);
    int addressCount() const { return static_cast<int>(ipState_.size()); }
    const QString& address(int id) const { return ipText_[static_cast<size_t>(id)]; }
    const QString& addressInfo(int id) const { return ipInfo_[static_cast<size_t>(id)]; }
    // False outside the list.
    bool IsIpActive(int id) const;
    // True when it changed; nothing outside the list.
    bool setIpActive(int id, bool on);

    // --- page 3: visual indication (list indexes)
    int index(OptionsList list) const;
    void setIndex(OptionsList list, int index);
    // The stored values of the lists of pages 1, 3, 6, 7.
    int blinkMode() const { return index(OptionsList::Blink); }
    int aeMode() const { return index(OptionsList::Front); }
    int aeLimit() const;
    double rlz() const;
    bool showProgress() const { return showProgress_; }
    void setShowProgress(bool on) { showProgress_ = on; }

    // --- page 4: recording (seconds)
    bool recRecordP() const { return recRecordP_; }
    void setRecRecordP(bool on) { recRecordP_ = on; }
    int recVor() const { return recVor_; }
    int recNach() const { return recNach_; }
    int recMax() const { return recMax_; }
    void setRecVor(int s);
    void setRecNach(int s);
    // 10..120 in steps of 10.
    void setRecMax(int s);
    // position + "s " + the caption (before, after, maximum length).
    QString recLabel(int which) const;

    // --- page 5: Art-Net, from and to the Art-Net object's current slot. An
    // entry that is not valid is refused and the last valid value stays.
    void FillDmx(const TDMXData& dmx);
    void TakeBackDmx(TDMXData& dmx) const;
    bool dmxUse() const { return dmxUse_; }
    void setDmxUse(bool on) { dmxUse_ = on; }
    const QString& dmxIp() const { return dmxIp_; }
    bool setDmxIp(const QString& text);
    int dmxPort() const { return dmxPort_; }
    bool setDmxPort(const QString& text);
    int dmxNode() const { return dmxNode_; }
    void setDmxNode(int n);
    int dmxUniverse() const { return dmxUni_; }
    void setDmxUniverse(int u);
    bool dmxShow(int bit) const { return (dmxShow_ & bit) != 0; }
    void setDmxShow(int bit, bool on) { dmxShow_ = on ? (dmxShow_ | bit) : (dmxShow_ & ~bit); }

    // --- page 6: verification log
    void SetClModes(int clmPre, int clmPost);
    int GetClModePre() const;
    int GetClModePost() const;
    int clModeIndex(bool post) const { return post ? clPostIndex_ : clPreIndex_; }
    void setClModeIndex(bool post, int index);
    void SetClPreset(int clPre) { clPreset_ = clPre; }
    int GetClPreset() const { return clPreset_; }
    bool clFlag(int bit) const { return (clPreset_ & bit) != 0; }
    void setClFlag(int bit, bool on);
    // The sub-boxes are offered only while "Auto fill remark" is checked.
    bool clSubFlagsEnabled() const { return clFlag(kClAutoFill); }

    // --- page 7: miscellaneous
    void SetMinKorrSpl(int minKorr);
    int GetMinKorrSpl() const;
    void SetMusikKorr(bool on) { musikKorr_ = on; }
    bool GetMusikKorr() const { return musikKorr_; }
    void SetAllowCalc(bool on) { allowCalc_ = on; }
    bool GetAllowCalc() const { return allowCalc_; }
    // Check boxes by their setting name (usePics, useMyDocuments, CheckStart,
    // CheckSetup, BlockWinExit, OverWritePrompt).
    bool flag(const char* setting) const;
    void setFlag(const char* setting, bool on);
    // Print colours 0..3 (0x00BBGGRR).
    int printColour(int i) const { return colours_[static_cast<size_t>(i & 3)]; }
    void setPrintColour(int i, int bgr) { colours_[static_cast<size_t>(i & 3)] = bgr; }

  private:
    static int clampField(int f) { return f < 0 ? 0 : f > 3 ? 3 : f; }

    int page_ = 0;
    std::array<int, 4> fieldIndex_{0, 1, 2, 3};
    bool showInfo_ = true;
    bool autoFileName_ = true, fixedFileName_ = false, autoStart_ = false, makeReadOnly_ = true;
    QString fnl_, dnl_;
    int port_ = 80;
    std::vector<bool> ipState_;  // aLocalIpState
    std::vector<QString> ipText_, ipInfo_;
    std::array<int, 7> listIndex_{};  // by OptionsList
    bool showProgress_ = true;
    bool recRecordP_ = false;
    int recVor_ = 1, recNach_ = 4, recMax_ = 60;
    bool dmxUse_ = false;
    QString dmxIp_ = QLatin1String(kDmxDefaultIp);
    int dmxPort_ = kDmxDefaultPort, dmxNode_ = 0, dmxUni_ = 0, dmxShow_ = kDmxShowPeak;
    int clPreIndex_ = 3, clPostIndex_ = 2, clPreset_ = 4099;
    bool musikKorr_ = false, allowCalc_ = false;
    std::array<bool, 6> flags_{};  // by kFlagSettings
    std::array<int, 4> colours_{};
};

}  // namespace sonvera
