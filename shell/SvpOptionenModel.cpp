/*
 * Holds the rules behind the options dialog: it turns stored settings into list positions and
 * limited values, lets the dialog's setters change them, and turns them back into settings. Fill()
 * and FillDmx() load the state, the setters keep it within its ranges, and TakeBack() and
 * TakeBackDmx() write it out; Art-Net values travel only through the Dmx pair. List choices are
 * kept as indexes into the constant tables below, so a getter looks the value up again through
 * Entries(). A stored value that a table does not contain becomes that list's fall-back and is
 * written back as such.
 */
#include "shell/SvpOptionenModel.h"

#include <algorithm>
#include <cmath>

#include "data/Daten.h"
#include "display/DrawModel.h"
#include "network/DMXVal.h"
#include "network/IpHandling.h"
#include "presets/OptionTextIds.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"
#include "shell/ProgramSettings.h"

namespace sonvera {

namespace t = textid::svpoptions;

namespace {

// Each pair is a text id and an interval in seconds. The order is the display order, so moving an
// entry also moves what the fall-back index below points to.
constexpr OptionEntry kSaveIntervals[] = {{374, 1},  {375, 2},  {376, 5},   {377, 10}, {378, 20},
                                          {379, 30}, {380, 60}, {381, 120}, {382, 300}};
// Here and in kFront each value must equal its position, because blinkMode() and aeMode() hand out
// the list index itself instead of looking the value up.
constexpr OptionEntry kBlink[] = {{459, 0}, {460, 1}, {461, 2}, {462, 3}, {463, 4}, {464, 5}};
constexpr OptionEntry kFront[] = {{465, 0}, {466, 1}, {467, 2}, {468, 3}, {469, 4}};
// The values fall from 10 to -1, so position and value differ: index 5 stands for 0 and index 6
// for -1. aeLimit() therefore reads the table.
constexpr OptionEntry kThreshold[] = {{470, 10}, {471, 5}, {472, 3}, {473, 2},
                                      {474, 1},  {475, 0}, {476, -1}};
constexpr OptionEntry kRelease[] = {{447, 0.25}, {448, 0.5}, {449, 1}, {450, 2},
                                    {451, 3},    {452, 4},   {453, 5}, {454, 0}};
// The remark editor's modes: 1 always, 2 above 0.5 dB, 3 above 1.0 dB, 0 never.
constexpr OptionEntry kClModes[] = {{1027, 1}, {1028, 2}, {1029, 3}, {1030, 0}};
// Captions of their own ("-40 dB"): no text id.
constexpr OptionEntry kMinKorr[] = {
    {textid::kNone, -40}, {textid::kNone, -60}, {textid::kNone, -80}};

// The index an unknown stored value selects, by list.
constexpr int kSaveIntervalFallback = 6;  // 60 s
constexpr int kFrontFallback = 2;         // AEMode's default
constexpr int kThresholdFallback = 5;     // AELimit 0, the limit itself
constexpr int kReleaseFallback = 2;       // 1 s
constexpr int kClModeFallback = 3;        // "Do not show remark - edit window"
constexpr int kMinKorrFallback = 1;       // -60 dB

// Translates a list position into the stored display mode. The two part after position 3: position
// 4 is mode 12, position 6 is mode 4, and the last position, 20, is mode 18.
constexpr int kFieldModes[] = {0, 1,  2,  3,  12, 15, 4,  5,  6,  7, 8,
                               9, 10, 11, 13, 14, 19, 20, 16, 17, 18};
// Ordered by field number 0..3; Fill() and TakeBack() both index it that way.
const char* const kFieldSettings[4] = {"Oben", "Mitte", "UntenL", "UntenR"};

constexpr PortPreset kPortPresets[] = {
    {12, "12"}, {14, "14"}, {80, "80 (HTML)"}, {81, "81"}, {8080, "8080"}};

// The check boxes of page 7 by their settings.
constexpr const char* kFlagSettings[] = {"usePics",    "useMyDocuments", "CheckStart",
                                         "CheckSetup", "BlockWinExit",   "OverWritePrompt"};

// The short range serves both the time before and the time after a recording; the maximum length
// has its own range and step.
constexpr int kRecShortMin = 1, kRecShortMax = 10;
constexpr int kRecMaxMin = 10, kRecMaxMax = 120, kRecMaxStep = 10;

// Finds the position of a stored value. The comparison is made with a small tolerance because one
// table serves whole numbers and fractions such as 0.25 alike. With the release list, 0.5 gives
// index 1, while 0.75 is not listed and gives the fall-back 2, which is 1 s.
int indexOfValue(OptionsList list, double value, int fallback) {
    const auto e = Entries(list);
    for (size_t i = 0; i < e.size(); ++i)
        if (std::abs(e[i].value - value) < 1e-9) return static_cast<int>(i);
    return fallback;
}

// The enumerator's order is the position in listIndex_, so a new list needs that array to grow as
// well.
size_t slot(OptionsList list) {
    return static_cast<size_t>(list);
}

// Compares the text, not the pointers, and is case-sensitive. An unknown name gives -1, which
// callers must test before indexing flags_.
int flagSlot(const char* setting) {
    for (size_t i = 0; i < std::size(kFlagSettings); ++i)
        if (QLatin1String(kFlagSettings[i]) == QLatin1String(setting)) return static_cast<int>(i);
    return -1;
}

}  // namespace

// The spans refer to constant tables that live as long as the program. The getters index the
// result without a check, so every list needs at least one entry; only a value outside the
// enumeration yields an empty span.
std::span<const OptionEntry> Entries(OptionsList list) {
    switch (list) {
        case OptionsList::SaveInterval:
            return kSaveIntervals;
        case OptionsList::Blink:
            return kBlink;
        case OptionsList::Front:
            return kFront;
        case OptionsList::Threshold:
            return kThreshold;
        case OptionsList::Release:
            return kRelease;
        case OptionsList::ClMode:
            return kClModes;
        case OptionsList::MinKorr:
            return kMinKorr;
    }
    return {};
}

std::span<const int> FieldModeEntries() {
    return kFieldModes;
}

std::span<const PortPreset> PortPresets() {
    return kPortPresets;
}

// A path of exactly 64 characters is shown whole. One of 65 loses its first character and gains
// three dots; the end is kept because it holds the file or innermost folder name.
QString PathLabel(int captionTextId, const QString& path) {
    const QString caption = GetText(captionTextId) + QStringLiteral(": ");
    if (path.size() <= kPathLabelChars) return caption + path;
    return caption + QStringLiteral("...") + path.right(kPathLabelChars);
}

// Both axes use the same rule. With a width of 400, x = -1000 gives a left edge of 1000 - 400 =
// 600; x = 0 on a client area starting at 100 and 1000 wide gives 100 + 300 = 400. A dialog larger
// than the client area starts before it, which the final fit into the work area takes up.
QPoint PlaceOptionsDialog(int w, int h, const Box& client, int x, int y, const Box& workArea) {
    const auto place = [](int at, int size, int clientStart, int clientSize) {
        if (at == 0) return clientStart + (clientSize - size) / 2;
        return at > 0 ? at : -at - size;
    };
    const int left = place(x, w, client.left, client.width());
    const int top = place(y, h, client.top, client.height());
    return FitIntoWorkArea({left, top, left + w, top + h}, workArea);
}

bool ValidArtNetAddress(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    for (const QString& p : parts) {
        bool ok = false;
        const int n = p.toInt(&ok);
        // The digit test is needed besides toInt(), which would accept a sign as in "+5". Leading
        // zeros pass up to three characters, so "001" is valid and "0001" is not; an empty part,
        // as in "1..2.3", fails.
        if (!ok || p.isEmpty() || p.size() > 3 || n < 0 || n > 255 ||
            !std::all_of(p.begin(), p.end(), [](QChar c) { return c.isDigit(); }))
            return false;
    }
    return true;
}

// Replaces everything except the page and the Art-Net values. Where a setter exists for a limited
// value it is used, so out-of-range settings are corrected on the way in.
void SvpOptionenModel::Fill(const ProgramSettings& s, const TDaten& record,
                            const TIpHandling& ips) {
    // A mode is stored, a position is kept: mode 12 becomes index 4. An unlisted mode, say 99 in
    // field 2, becomes index 2 and so mode 2, which gives the four fields different defaults.
    for (int f = 0; f < 4; ++f) {
        const int mode = s.getInt(QLatin1String(kFieldSettings[f]));
        const auto* it = std::find(std::begin(kFieldModes), std::end(kFieldModes), mode);
        fieldIndex_[static_cast<size_t>(f)] =
            it == std::end(kFieldModes) ? f : static_cast<int>(it - std::begin(kFieldModes));
    }
    showInfo_ = s.getBool(QStringLiteral("ShowInfo"));

    autoFileName_ = s.getBool(QStringLiteral("AutoFileName"));
    fixedFileName_ = s.getBool(QStringLiteral("FileName"));
    // Both rules stored as on: the automatic name wins, as the boxes exclude
    // each other.
    if (autoFileName_) fixedFileName_ = false;
    fnl_ = s.getString(QStringLiteral("Dateiname"));
    dnl_ = s.getString(QStringLiteral("Verzeichnis"));
    autoStart_ = s.getBool(QStringLiteral("AutoStart"));
    // Must come after both file name rules are read, since it drops a stored auto start when
    // neither of them is on.
    checkAutoStart();
    makeReadOnly_ = s.getBool(QStringLiteral("MakeReadOnly"));
    SetSaveInterval(record.GetDrawInterval());

    setPort(s.getInt(QStringLiteral("IpPort")));
    // Cleared first so that a second Fill() does not append. The three vectors run in parallel,
    // and their position is the address's number in the address list.
    ipState_.clear();
    ipText_.clear();
    ipInfo_.clear();
    for (int i = 0; i < ips.GetNumIps(); ++i) {
        ipState_.push_back(ips.GetIpState(i));
        ipText_.push_back(ips.GetIp(i));
        ipInfo_.push_back(ips.GetInfo(i));
    }

    const int blink = s.getInt(QStringLiteral("BlinkMode"));
    listIndex_[slot(OptionsList::Blink)] = indexOfValue(OptionsList::Blink, blink, 0);
    listIndex_[slot(OptionsList::Front)] =
        indexOfValue(OptionsList::Front, s.getInt(QStringLiteral("AEMode")), kFrontFallback);
    listIndex_[slot(OptionsList::Threshold)] = indexOfValue(
        OptionsList::Threshold, s.getInt(QStringLiteral("AELimit")), kThresholdFallback);
    listIndex_[slot(OptionsList::Release)] =
        indexOfValue(OptionsList::Release, s.getFloat(QStringLiteral("RLZ")), kReleaseFallback);
    showProgress_ = s.getBool(QStringLiteral("showProgress"));

    recRecordP_ = s.getBool(QStringLiteral("recRecordP"));
    setRecVor(s.getInt(QStringLiteral("recVor")));
    setRecNach(s.getInt(QStringLiteral("recNach")));
    setRecMax(s.getInt(QStringLiteral("recMax")));

    SetClModes(s.getInt(QStringLiteral("clModePre")), s.getInt(QStringLiteral("clModePost")));
    SetClPreset(s.getInt(QStringLiteral("clModePreset")));

    // flags_ has the order of kFlagSettings; its size in the class must match the number of names
    // there.
    for (size_t i = 0; i < std::size(kFlagSettings); ++i)
        flags_[i] = s.getBool(QLatin1String(kFlagSettings[i]));
    for (size_t i = 0; i < kPrintColourSettings.size(); ++i)
        colours_[i] = s.getInt(QLatin1String(kPrintColourSettings[i]));
    SetMinKorrSpl(record.GetMinKorrSpl());
    musikKorr_ = record.GetMusicKorr();
    allowCalc_ = s.getBool(QStringLiteral("AllowKorrCalc"));
}

// Leaves the model unchanged. The address list must have the same addresses in the same order as
// at Fill(), because the states are handed over by position.
void SvpOptionenModel::TakeBack(ProgramSettings& s, TDaten& record, TIpHandling& ips) const {
    for (int f = 0; f < 4; ++f)
        s.set(QLatin1String(kFieldSettings[f]), fieldMode(f));
    s.set(QStringLiteral("ShowInfo"), showInfo_);

    s.set(QStringLiteral("AutoFileName"), autoFileName_);
    s.set(QStringLiteral("FileName"), fixedFileName_);
    s.set(QStringLiteral("Dateiname"), fnl_);
    s.set(QStringLiteral("Verzeichnis"), dnl_);
    s.set(QStringLiteral("AutoStart"), autoStart_ && autoStartEnabled());
    s.set(QStringLiteral("MakeReadOnly"), makeReadOnly_);
    record.SetDrawInterval(GetSaveInterval());

    s.set(QStringLiteral("IpPort"), port_);
    // The states must be set before the next two settings are written, as both are read back from
    // the address list and would otherwise hold the previous choice.
    for (int i = 0; i < addressCount(); ++i)
        ips.SetIpState(i, ipState_[static_cast<size_t>(i)]);
    s.set(QStringLiteral("UseIps"), ips.GetUseState());
    s.set(QStringLiteral("UseIpList"), ips.ChosenAddresses());

    s.set(QStringLiteral("BlinkMode"), blinkMode());
    s.set(QStringLiteral("AEMode"), aeMode());
    s.set(QStringLiteral("AELimit"), aeLimit());
    s.set(QStringLiteral("RLZ"), rlz());
    s.set(QStringLiteral("showProgress"), showProgress_);

    s.set(QStringLiteral("recRecordP"), recRecordP_);
    s.set(QStringLiteral("recVor"), recVor_);
    s.set(QStringLiteral("recNach"), recNach_);
    s.set(QStringLiteral("recMax"), recMax_);

    s.set(QStringLiteral("clModePre"), GetClModePre());
    s.set(QStringLiteral("clModePost"), GetClModePost());
    s.set(QStringLiteral("clModePreset"), clPreset_);

    for (size_t i = 0; i < std::size(kFlagSettings); ++i)
        s.set(QLatin1String(kFlagSettings[i]), flags_[i]);
    for (size_t i = 0; i < kPrintColourSettings.size(); ++i)
        s.set(QLatin1String(kPrintColourSettings[i]), colours_[i]);
    record.SetMinKorrSpl(GetMinKorrSpl());
    record.SetMusicKorr(musikKorr_);
    s.set(QStringLiteral("AllowKorrCalc"), allowCalc_);
}

// An address that fails the check is replaced by the default, so dmxIp_ is valid afterwards
// whatever it held before. Show bits other than the three known ones are dropped: 9 becomes 1.
void SvpOptionenModel::FillDmx(const TDMXData& dmx) {
    dmxUse_ = dmx.GetUseIt();
    if (!setDmxIp(dmx.GetIp())) dmxIp_ = QLatin1String(kDmxDefaultIp);
    dmxPort_ = dmx.GetPort();
    setDmxNode(dmx.GetNode());
    setDmxUniverse(dmx.GetSubUni());
    dmxShow_ = dmx.GetDMXShow() & (kDmxShowPeak | kDmxShowLeq | kDmxShowLeqK);
}

void SvpOptionenModel::TakeBackDmx(TDMXData& dmx) const {
    dmx.SetUseIt(dmxUse_);
    dmx.SetIp(dmxIp_);
    // setDmxPort() admits only 1..65535, so an entered port fits into 16 bits.
    dmx.SetPort(static_cast<uint16_t>(dmxPort_));
    dmx.SetNode(dmxNode_);
    dmx.SetSubUni(dmxUni_);
    dmx.SetDMXShow(dmxShow(kDmxShowPeak), dmxShow(kDmxShowLeq), dmxShow(kDmxShowLeqK));
}

void SvpOptionenModel::Select_Window(int windowId) {
    page_ = windowId >= 0 && windowId < kOptionPageCount ? windowId : 0;
}

// Both arguments are clamped rather than refused: index 21 selects position 20. setIndex()
// differs, as it ignores a bad index.
void SvpOptionenModel::setFieldIndex(int field, int index) {
    fieldIndex_[static_cast<size_t>(clampField(field))] =
        std::clamp(index, 0, static_cast<int>(std::size(kFieldModes)) - 1);
}

int SvpOptionenModel::fieldMode(int field) const {
    return kFieldModes[static_cast<size_t>(fieldIndex(field))];
}

// The exchange stores the new value and returns the old one, so the comparison tells whether
// anything changed.
bool SvpOptionenModel::SetShowInfoOnClick(bool showInfo) {
    return std::exchange(showInfo_, showInfo) != showInfo;
}

// Turning this rule off does not turn the other on, so both can be off. Auto start is then
// cleared, and it stays off when a rule is checked again later.
void SvpOptionenModel::setAutoFileName(bool on) {
    autoFileName_ = on;
    if (on) fixedFileName_ = false;
    checkAutoStart();
}

void SvpOptionenModel::setFixedFileName(bool on) {
    fixedFileName_ = on;
    if (on) autoFileName_ = false;
    checkAutoStart();
}

// A request to turn auto start on without a file name rule leaves it off.
void SvpOptionenModel::setAutoStart(bool on) {
    autoStart_ = on && autoStartEnabled();
}

bool SvpOptionenModel::checkAutoStart() {
    if (!autoStartEnabled()) autoStart_ = false;
    return autoStartEnabled();
}

QString SvpOptionenModel::showFNL() const {
    return PathLabel(t::kFile, fnl_);
}

QString SvpOptionenModel::showDNL() const {
    return PathLabel(t::kFolder, dnl_);
}

// Only the position is kept: 45 is not in the list, so GetSaveInterval() returns 60 afterwards.
void SvpOptionenModel::SetSaveInterval(int newInterval) {
    listIndex_[slot(OptionsList::SaveInterval)] =
        indexOfValue(OptionsList::SaveInterval, newInterval, kSaveIntervalFallback);
}

int SvpOptionenModel::GetSaveInterval() const {
    return static_cast<int>(
        Entries(OptionsList::SaveInterval)[static_cast<size_t>(index(OptionsList::SaveInterval))]
            .value);
}

void SvpOptionenModel::setPort(int port) {
    port_ = std::clamp(port, kMinPort, kMaxPort);
}

bool SvpOptionenModel::IsIpActive(int id) const {
    return id >= 0 && id < addressCount() && ipState_[static_cast<size_t>(id)];
}

// The range test must come first: IsIpActive() is false for a row outside the list, so the
// comparison alone would let a request to turn such a row on reach the write.
bool SvpOptionenModel::setIpActive(int id, bool on) {
    if (id < 0 || id >= addressCount() || IsIpActive(id) == on) return false;
    ipState_[static_cast<size_t>(id)] = on;
    return true;
}

int SvpOptionenModel::index(OptionsList list) const {
    return listIndex_[slot(list)];
}

// An index outside the list, such as the -1 a combo box reports without a selection, leaves the
// choice as it was. This keeps the unchecked lookups in the getters within their tables.
void SvpOptionenModel::setIndex(OptionsList list, int index) {
    const int n = static_cast<int>(Entries(list).size());
    if (index >= 0 && index < n) listIndex_[slot(list)] = index;
}

int SvpOptionenModel::aeLimit() const {
    return static_cast<int>(
        Entries(OptionsList::Threshold)[static_cast<size_t>(index(OptionsList::Threshold))].value);
}

double SvpOptionenModel::rlz() const {
    return Entries(OptionsList::Release)[static_cast<size_t>(index(OptionsList::Release))].value;
}

void SvpOptionenModel::setRecVor(int s) {
    recVor_ = std::clamp(s, kRecShortMin, kRecShortMax);
}

void SvpOptionenModel::setRecNach(int s) {
    recNach_ = std::clamp(s, kRecShortMin, kRecShortMax);
}

// Clamps first, then rounds to the nearest step, halves upwards: 44 gives 49 / 10 = 4 and so 40,
// 45 gives 50. As both bounds are multiples of the step, rounding cannot leave the range; 500 ends
// at 120.
void SvpOptionenModel::setRecMax(int s) {
    const int stepped = (std::clamp(s, kRecMaxMin, kRecMaxMax) + kRecMaxStep / 2) / kRecMaxStep;
    recMax_ = stepped * kRecMaxStep;
}

// The two arrays share their order: 0 before, 1 after, 2 maximum length. Other numbers take the
// nearest of these.
QString SvpOptionenModel::recLabel(int which) const {
    const int seconds[] = {recVor_, recNach_, recMax_};
    const int captions[] = {t::kBefore, t::kAfter, t::kMaxLength};
    const int i = std::clamp(which, 0, 2);
    return QString::number(seconds[i]) + QStringLiteral("s ") + GetText(captions[i]);
}

bool SvpOptionenModel::setDmxIp(const QString& text) {
    if (!ValidArtNetAddress(text)) return false;
    dmxIp_ = text;
    return true;
}

// Returns false and keeps the last port for text that is not a whole number, such as "80x", and
// for 0.
bool SvpOptionenModel::setDmxPort(const QString& text) {
    bool ok = false;
    const int port = text.toInt(&ok);
    // A port must also be one a datagram can be sent to.
    if (!ok || port < kMinPort || port > kMaxPort) return false;
    dmxPort_ = port;
    return true;
}

// The maximum 127 serves as a bit mask, so larger numbers wrap instead of stopping at the limit:
// 128 becomes 0 and 130 becomes 2.
void SvpOptionenModel::setDmxNode(int n) {
    dmxNode_ = n & kDmxNodeMax;  // the low 7 bits, as the packet carries them
}

void SvpOptionenModel::setDmxUniverse(int u) {
    dmxUni_ = std::clamp(u, 0, kDmxUniverseMax);
}

// One list serves two settings, so their positions have members of their own instead of the list's
// place in listIndex_. An unlisted mode selects index 3, whose value is 0.
void SvpOptionenModel::SetClModes(int clmPre, int clmPost) {
    clPreIndex_ = indexOfValue(OptionsList::ClMode, clmPre, kClModeFallback);
    clPostIndex_ = indexOfValue(OptionsList::ClMode, clmPost, kClModeFallback);
}

int SvpOptionenModel::GetClModePre() const {
    return static_cast<int>(Entries(OptionsList::ClMode)[static_cast<size_t>(clPreIndex_)].value);
}

int SvpOptionenModel::GetClModePost() const {
    return static_cast<int>(Entries(OptionsList::ClMode)[static_cast<size_t>(clPostIndex_)].value);
}

void SvpOptionenModel::setClModeIndex(bool post, int index) {
    if (index < 0 || index >= static_cast<int>(std::size(kClModes))) return;
    (post ? clPostIndex_ : clPreIndex_) = index;
}

// Changes only the given bit. From 4099, which is 4096 + 2 + 1, clearing kClAutoFill leaves 3, so
// the sub-box choices survive while they are not offered.
void SvpOptionenModel::setClFlag(int bit, bool on) {
    clPreset_ = on ? (clPreset_ | bit) : (clPreset_ & ~bit);
}

// A level other than -40, -60 or -80 selects index 1, so GetMinKorrSpl() then returns -60.
void SvpOptionenModel::SetMinKorrSpl(int minKorr) {
    listIndex_[slot(OptionsList::MinKorr)] =
        indexOfValue(OptionsList::MinKorr, minKorr, kMinKorrFallback);
}

int SvpOptionenModel::GetMinKorrSpl() const {
    return static_cast<int>(
        Entries(OptionsList::MinKorr)[static_cast<size_t>(index(OptionsList::MinKorr))].value);
}

// An unknown name reads as false, and setFlag() ignores it, so a misspelt setting goes unreported.
bool SvpOptionenModel::flag(const char* setting) const {
    const int i = flagSlot(setting);
    return i >= 0 && flags_[static_cast<size_t>(i)];
}

void SvpOptionenModel::setFlag(const char* setting, bool on) {
    if (const int i = flagSlot(setting); i >= 0) flags_[static_cast<size_t>(i)] = on;
}

}  // namespace sonvera
