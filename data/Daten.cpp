/*
 * Holds one measurement in memory: a header with settings, calibration data, maxima and texts,
 * plus lists of values, blocks and messages. The header and the lists share one reader/writer
 * lock, DataSync; a method whose name ends in Locked takes no lock and relies on its caller to
 * hold it. Appending an entry also raises the matching count in the header, and entries are handed
 * out as copies, so no reference into a list outlives the lock. Several header integers pack more
 * than one setting into their bits, so they are read and changed through masks. Times are
 * fractional days and are turned into whole milliseconds before they are tested for equality.
 */
#include "data/Daten.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "data/ProgramClock.h"
#include "engine/EngineConfig.h"
#include "presets/SVPreset.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {
namespace {

// GRANGE holds the graph range in its low 8 bits and these three switches above it. A range of 100
// with all curves shown is 0x700 | 100 = 1892. No switch set at all counts as all three set, see
// flagsLocked.
constexpr int32_t kShowLeqBit = 1 << 8;
constexpr int32_t kShowLeqKBit = 1 << 9;
constexpr int32_t kShowPeakBit = 1 << 10;
constexpr int32_t kShowAllBits = kShowLeqBit | kShowLeqKBit | kShowPeakBit;
constexpr int32_t kFillGapsBit = 1 << 1;  // statusInfo: fill gaps from the previous value
constexpr uint32_t kMusicKorrBit = 1;     // options

// Nibble positions of the three filter codes in GEWICHTUNG.
constexpr int kPeakShift = 0;
// Each code takes four bits, so 0x112 means peak code 2, LEQ code 1 and LEQK code 1.
constexpr int kLeqShift = 4;
constexpr int kLeqKShift = 8;

// A span of days as whole milliseconds; false for spans no clock can hold
// (not finite, or beyond about 280,000 years), so that no corrupt number is
// ever converted to an integer.
bool spanMs(double days, int64_t& ms) {
    const double v = days * kMsPerDay;
    // The bound lies just under 2^53, about 9.007e15, where a double still holds each whole number
    // exactly, and far inside int64_t, so llround cannot overflow. On failure ms is left as it
    // was.
    if (!std::isfinite(v) || std::fabs(v) > 9.0e15) return false;
    ms = std::llround(v);
    return true;
}

// Milliseconds since midnight, or -1 for a time that is not a plausible date.
int64_t msOfDay(TDateTime t) {
    int64_t ms = 0;
    if (!spanMs(t, ms)) return -1;
    const int64_t day = int64_t{86400000};
    // The remainder of a negative number is negative or zero in C++, hence the added day: -0.25
    // days is -21600000 ms and becomes 64800000, that is 18:00.
    return ((ms % day) + day) % day;
}

// The instant in whole milliseconds, date included. INT64_MIN stands for an unusable time and
// cannot clash with a real one, since spanMs stays within 9.0e15; two unusable times compare as
// equal.
int64_t instantMs(TDateTime t) {
    int64_t ms = 0;
    return spanMs(t, ms) ? ms : INT64_MIN;
}

// The date is ignored: 10:00 on two different days counts as the same. Two unusable times also
// match, because both give -1.
bool sameTimeOfDay(TDateTime a, TDateTime b) {
    return msOfDay(a) == msOfDay(b);
}

// NaN and infinity are refused along with zero and negative numbers, so a corrupt field counts as
// not set.
bool positive(double v) {
    return std::isfinite(v) && v > 0.0;
}

// A level that carries no information and is filled from the previous value.
bool isGap(double level) {
    return std::isnan(level) || level < 2.0;
}

// One permitted range, both ends included, for an integer setting named by a pointer to member, so
// that validateLocked can check all of these settings in one loop. A value outside is replaced,
// not moved to the nearest end.
struct RangeRule {
    int32_t TSaveData::*field;
    int32_t lo, hi, replacement;
};
// Settings replaced by their defaults when a record holds an implausible value.
constexpr RangeRule kRangeRules[] = {
    {&TSaveData::WARNPEAK, 50, 160, 130},    {&TSaveData::WARNLEQ, 60, 150, 95},
    {&TSaveData::LIMITLEQ, 60, 150, 100},    {&TSaveData::LIMITPEAK, 60, 150, 135},
    {&TSaveData::GTOP, 80, 160, 120},        {&TSaveData::PEAKWERTE, 2, 48000, 1680},
    {&TSaveData::DAUERLEQKURZ, 2, 1800, 10},
};

// Ties a time to the level measured at that time, so that the two are chosen or discarded
// together.
struct CalPair {
    TDateTime TSaveData::*time;
    double TSaveData::*value;
};
// The order matters to GetPreviousValue, where the first entry wins a tie: with equal times for
// the two checks it returns offValNach, whereas lastOffValue returns offValVor.
constexpr CalPair kCalPairs[] = {
    {&TSaveData::KALTIME, &TSaveData::kalVal},
    {&TSaveData::offTimeNach, &TSaveData::offValNach},
    {&TSaveData::offTimeVor, &TSaveData::offValVor},
};

// "Not done": what the calibration texts say before any calibration. Until
// start-up has chosen a language the English text stands.
QString notDoneText() {
    // Only German has a text of its own here; with another language selected the English one is
    // used.
    const int lang = CurrentLanguage();
    return GetText(textid::label::kNotDone, lang == kLangGerman ? kLangGerman : kLangEnglish);
}

// Half a unit of the last shown decimal place, by the number of decimals.
constexpr double kHalfUnit[] = {0.5, 0.05, 0.005};

// Replaces one filter code and keeps the other three nibbles of the low 16 bits; whatever stood
// above them is cleared. With 0x112, shift 4 and code 2 the result is 0x122. The code is cut to
// four bits so that it cannot spill into its neighbour.
void setFilterNibble(TSaveData& d, int shift, int code) {
    int32_t& g = d.GEWICHTUNG;
    g = (g & 0xFFFF & ~(0xF << shift)) | ((code & 0xF) << shift);
}

// The correction fields by id (a filter code, or kKorrMeasurementId for the
// correction measurement); null for another id. H is TsaveItHeader10 or const TsaveItHeader10.
template <class H>
auto* korrTextField(H& h, int id) {
    // The pointer leads into the header passed in, so it may be used only while the caller still
    // holds the lock on that header.
    switch (id) {
        case kFilterA:
            return &h.textKorrIA;
        case kFilterC:
            return &h.textKorrIC;
        case kFilterZ:
            return &h.textKorrIF;
        case kKorrMeasurementId:
            return &h.KORRE;
        default:
            // The cast gives the null the same type as the other returns, const or not; a bare
            // nullptr would break the deduction of the return type.
            return static_cast<decltype(&h.KORRE)>(nullptr);
    }
}
template <class H>
auto* korrTimeField(H& h, int id) {
    switch (id) {
        case kFilterA:
            return &h.theData.korrTimeA;
        case kFilterC:
            return &h.theData.korrTimeC;
        case kFilterZ:
            return &h.theData.korrTimeZ;
        case kKorrMeasurementId:
            return &h.theData.korrEMess;
        default:
            return static_cast<decltype(&h.theData.korrEMess)>(nullptr);
    }
}
// Unlike the text and the time, the value has no field for kKorrMeasurementId, which therefore
// ends in the null branch.
template <class H>
auto* korrValField(H& h, int id) {
    switch (id) {
        case kFilterA:
            return &h.theData.korrA;
        case kFilterC:
            return &h.theData.korrC;
        case kFilterZ:
            return &h.theData.KORRF;
        default:
            return static_cast<decltype(&h.theData.KORRF)>(nullptr);
    }
}

// -333.0 is the answer both for an id without a value field and for a stored value that is NaN or
// infinite.
double korrOrSubstitute(const double* f) {
    return (f && std::isfinite(*f)) ? *f : -333.0;
}

// The later of the verifications before and after, with its level.
TDateTime lastOffTime(const TSaveData& d) {
    return d.offTimeNach > d.offTimeVor ? d.offTimeNach : d.offTimeVor;
}
// Makes the same comparison as lastOffTime, so the level belongs to the time returned there; on
// equal times both take the check before. Change the two together.
double lastOffValue(const TSaveData& d) {
    return d.offTimeNach > d.offTimeVor ? d.offValNach : d.offValVor;
}

}  // namespace

// Adds half of the last shown place to a whole limit, which is where a level starts to round up to
// the next shown step: 99 with one decimal gives 99.05, and a level from there on is shown as
// 99.1. A decimal count outside 0 to 2 adds 0.5.
double EffectiveLimit(int32_t whole, int decimals) {
    return whole + (decimals >= 0 && decimals < 3 ? kHalfUnit[decimals] : 0.5);
}

TDaten::TDaten() {
    InitValues();
}

// Starts from the defaults and then replaces the whole header with the given one. The header is
// taken as it is, counts included and without validation, while the lists start empty.
TDaten::TDaten(const TsaveItHeader10& header) {
    InitValues();
    WriterLock l(DataSync);
    DatenLatch = header;
    aW6.clear();
    aB7.clear();
    aSms.clear();
    status_ = 1;
}

void TDaten::InitValues() {
    WriterLock l(DataSync);
    initValuesLocked();
}

// Resets the header and empties the lists. The flags and states outside the header, such as
// saveDaten, status_ and the backup state, are not touched. The caller holds DataSync for writing.
void TDaten::initValuesLocked() {
    TSaveData& d = DatenLatch.theData;
    d.Version = kCurrentVersion;
    d.start = 0.0;
    setFilterNibble(d, kPeakShift, 2);
    setFilterNibble(d, kLeqShift, 1);
    setFilterNibble(d, kLeqKShift, 1);
    d.LIMITLEQ = 99;
    d.LIMITPEAK = 134;
    d.WARNPEAK = 128;
    d.WARNLEQ = 94;
    d.KORRTYP = static_cast<int32_t>(CorrectionKind::NotChosen);
    d.MAXVAL = 100.0;
    d.INTERVAL = 60;
    d.MODUSID = 1;
    d.PRECISION = 2;
    // The switches are written out here, although a GRANGE without them would be read the same
    // way.
    d.GRANGE = 100 | kShowAllBits;
    d.GTOP = 140;
    d.DAUERLEQ = 1800;
    d.DAUERLEQKURZ = 10;
    d.PEAKWERTE = 1680;
    d.STOP = 0.0;
    d.korrTimeA = d.korrTimeC = d.korrTimeZ = d.korrEMess = 0.0;
    d.korrA = d.korrC = d.KORRF = 0.0;
    d.LEQMaxVal = d.PEAKMaxVal = d.LEQKMaxVal = 0.0;
    d.LEQMaxTime = d.PEAKMaxTime = d.LEQKMaxTime = 0.0;
    d.NumBlock = d.NumWerte = d.NumSMS = 0;
    d.COPYSTATE = 0;
    d.SVVERSION = ProgramVersion();
    d.LEQ120 = 0.0;
    d.minSPLKorr = -60;
    d.statusInfo = 0;
    d.options = 0;

    TsaveItHeader10& h = DatenLatch;
    const QString notDone = notDoneText();
    const QString none = QStringLiteral("---");
    // A new header resets all texts at once, including those not named below. The numbers are
    // copied into it first, so fields of theData that are not assigned above, such as KalGain and
    // NachKomma, keep their values through the reset.
    TsaveItHeader10 fresh;
    fresh.theData = d;
    h = std::move(fresh);
    h.KALTEXT = h.KALOFF = notDone;
    h.Soundkarte = h.Ort = h.Veranstalter = h.Verantwortlicher = h.ZEITRAUM = h.PAFIRMA = h.PA =
        none;
    // Has to follow the exchange of the header or at least the copy of d: it fills in the
    // calibration times and levels that the assignments above leave out.
    clearCalLocked();
    aW6.clear();
    aB7.clear();
    aSms.clear();
}

void TDaten::ClearCal() {
    WriterLock l(DataSync);
    clearCalLocked();
}

// A time of -1.0 means that nothing was done: GetOffDif and GetVMicCalVal accept only times above
// zero. validateLocked later turns the first three times into 0.0, which reads the same there.
void TDaten::clearCalLocked() {
    TSaveData& d = DatenLatch.theData;
    d.KALTIME = d.offTimeVor = d.offTimeNach = d.CalTimeVMic = -1.0;
    d.kalVal = d.offValVor = d.offValNach = d.CalValVMic = 0.0;
}

// ---------------------------------------------------------------- lists

int TDaten::AddWert(const TSaveIT6& Wert) {
    // A negative id is refused before anything changes: no entry, no count, no changed flag.
    if (Wert.id < 0) return -1;
    WriterLock l(DataSync);
    TSaveIT6 w = Wert;
    if ((DatenLatch.theData.statusInfo & kFillGapsBit) && !aW6.empty()) {
        // The previous value was itself filled when it was stored, so a run of gaps carries the
        // last real level forward; the first value of a list has nothing to copy from. Each level
        // is treated by itself: after 90/84/110, an entry of NaN/85/1.0 is stored as 90/85/110.
        // The reference points into aW6 and must not be used after push_back, which may move the
        // list.
        const TSaveIT6& prev = aW6.back();
        if (isGap(w.leq)) w.leq = prev.leq;
        if (isGap(w.LeqK)) w.LeqK = prev.LeqK;
        if (isGap(w.Peak)) w.Peak = prev.Peak;
    }
    aW6.push_back(w);
    ++DatenLatch.theData.NumWerte;
    saveDaten = true;
    return static_cast<int>(aW6.size()) - 1;
}

// The changed flag is raised before the id is tested, so a call with a negative id marks the data
// as changed although it stores nothing.
int TDaten::AddBlock(const TBlockDaten7& Daten) {
    WriterLock l(DataSync);
    saveDaten = true;
    if (Daten.id < 0) return -1;
    aB7.push_back(Daten);
    ++DatenLatch.theData.NumBlock;
    return static_cast<int>(aB7.size()) - 1;
}

// Stamps the message with the program's clock. Unlike a new value or block, a message does not
// raise saveDaten.
void TDaten::AddSms(const QString& newText) {
    const TDateTime now = ProgramNow();
    WriterLock l(DataSync);
    aSms.push_back(TSMS{now, newText});
    ++DatenLatch.theData.NumSMS;
}

// List and count are reset under the same lock, so a reader cannot see one without the other. The
// same holds for the two methods that follow.
void TDaten::ClearWerte() {
    WriterLock l(DataSync);
    aW6.clear();
    DatenLatch.theData.NumWerte = 0;
}

void TDaten::ClearBlock() {
    WriterLock l(DataSync);
    aB7.clear();
    DatenLatch.theData.NumBlock = 0;
}

void TDaten::ClearSms() {
    WriterLock l(DataSync);
    aSms.clear();
    DatenLatch.theData.NumSMS = 0;
}

// An index outside the list yields an entry with id -1 and time -1.0, so callers have to test the
// id before they use the levels.
TSaveIT6 TDaten::GetWert(int id) const {
    ReaderLock l(DataSync);
    if (id >= 0 && static_cast<size_t>(id) < aW6.size()) return aW6[static_cast<size_t>(id)];
    TSaveIT6 none;
    none.id = -1;
    none.TimeStamp = -1.0;
    return none;
}

// Copies the part of the requested range that exists and returns its length. With 10 values
// stored, first 8 and count 5 give the two values at 8 and 9; first -3 and count 5 give those at 0
// and 1, since the positions before the start use up part of the count.
int TDaten::CopyWerte(int first, int count, std::vector<TSaveIT6>& out) const {
    out.clear();
    ReaderLock l(DataSync);
    const int64_t stored = static_cast<int64_t>(aW6.size());
    const int64_t from = std::clamp<int64_t>(first, 0, stored);
    // The sum is formed in 64 bits because first + count can exceed an int. Using from as the
    // lower bound keeps the end from falling before the start, and a negative count copies
    // nothing.
    const int64_t to =
        std::clamp<int64_t>(static_cast<int64_t>(first) + std::max(0, count), from, stored);
    out.assign(aW6.begin() + from, aW6.begin() + to);
    return static_cast<int>(to - from);
}

// For an index outside the list out stays as the caller passed it, with no sign of the failure, so
// fill it beforehand with something recognisable.
void TDaten::GetBlock(int id, TBlockDaten7& out) const {
    ReaderLock l(DataSync);
    if (id >= 0 && static_cast<size_t>(id) < aB7.size()) out = aB7[static_cast<size_t>(id)];
}

// An unknown id does not fail but returns a message that names the id and carries the current
// time. The inner block releases the lock before that message is built.
TSMS TDaten::GetSms(int id) const {
    {
        ReaderLock l(DataSync);
        if (id >= 0 && static_cast<size_t>(id) < aSms.size()) return aSms[static_cast<size_t>(id)];
    }
    return TSMS{ProgramNow(), QStringLiteral("Invalid Id: ") + QString::number(id)};
}

int TDaten::GetWerteAnzahl() const {
    ReaderLock l(DataSync);
    return static_cast<int>(aW6.size());
}
int TDaten::GetNumBlocks() const {
    ReaderLock l(DataSync);
    return static_cast<int>(aB7.size());
}
int TDaten::GetSmsCount() const {
    ReaderLock l(DataSync);
    return static_cast<int>(aSms.size());
}

TsaveItHeader10 TDaten::GetHeader() const {
    ReaderLock l(DataSync);
    return DatenLatch;
}

// Reads the three maxima and their times under one lock, so that a level cannot be paired with the
// time of a newer one.
TMaxInfo TDaten::GetMaxData() const {
    ReaderLock l(DataSync);
    const TSaveData& d = DatenLatch.theData;
    return TMaxInfo{d.LEQMaxVal,  d.LEQKMaxVal,  d.PEAKMaxVal,
                    d.LEQMaxTime, d.LEQKMaxTime, d.PEAKMaxTime};
}

// ---------------------------------------------------------------- state

int TDaten::status() const {
    ReaderLock l(DataSync);
    return status_;
}
bool TDaten::noData() const {
    ReaderLock l(DataSync);
    return noData_;
}
QString TDaten::GetBUP() const {
    ReaderLock l(DataSync);
    return BUP;
}
void TDaten::SetBUP(const QString& folder) {
    WriterLock l(DataSync);
    BUP = folder;
}
bool TDaten::GetSaveDaten() const {
    ReaderLock l(DataSync);
    return saveDaten;
}
void TDaten::SetSaveDaten(bool changed) {
    WriterLock l(DataSync);
    saveDaten = changed;
}
TBackupState TDaten::GetBackupState() const {
    ReaderLock l(DataSync);
    return backup_;
}
void TDaten::SetBackupState(const TBackupState& s) {
    WriterLock l(DataSync);
    backup_ = s;
}

// ---------------------------------------------------------------- copying

void TDaten::CopyTo(TDaten& target) const {
    if (&target == this) return;
    TsaveItHeader10 header;
    std::vector<TSaveIT6> values;
    std::vector<TBlockDaten7> blocks;
    {
        // The source is copied into locals and released before the target is locked. This method
        // thus holds one lock at a time, and two threads copying in opposite directions cannot
        // block each other. Either object may change between the two steps.
        ReaderLock l(DataSync);
        header = DatenLatch;
        values = aW6;
        blocks = aB7;
    }
    WriterLock l(target.DataSync);
    // The target keeps its own events; the counts follow its lists.
    header.theData.NumSMS = static_cast<int32_t>(target.aSms.size());
    // Moving the locals in keeps the time under the target's write lock short, as the copying was
    // done before.
    target.DatenLatch = std::move(header);
    target.aW6 = std::move(values);
    target.aB7 = std::move(blocks);
    target.status_ = 2;
}

// Takes over the header alone; the lists of this object stay as they are. GetHeader has released
// the source before this object is locked, and validation runs under the same write lock, so no
// reader meets the unchecked header.
void TDaten::SetDaten(const TDaten& source) {
    if (&source == this) return;
    const TsaveItHeader10 header = source.GetHeader();
    WriterLock l(DataSync);
    DatenLatch = header;
    validateLocked();
}

// ---------------------------------------------------------------- header fields

int32_t TDaten::GetMaxLEQ() const {
    return get(&TSaveData::LIMITLEQ);
}
void TDaten::SetMaxLEQ(int32_t v) {
    UpdateHeader([&](HeaderEdit& h) { h.SetMaxLEQ(v); });
}
int32_t TDaten::GetMaxPeak() const {
    return get(&TSaveData::LIMITPEAK);
}
void TDaten::SetMaxPeak(int32_t v) {
    UpdateHeader([&](HeaderEdit& h) { h.SetMaxPeak(v); });
}
int32_t TDaten::GetWarnLEQ() const {
    return get(&TSaveData::WARNLEQ);
}
void TDaten::SetWarnLEQ(int32_t v) {
    UpdateHeader([&](HeaderEdit& h) { h.SetWarnLEQ(v); });
}
int32_t TDaten::GetWarnPeak() const {
    return get(&TSaveData::WARNPEAK);
}
void TDaten::SetWarnPeak(int32_t v) {
    UpdateHeader([&](HeaderEdit& h) { h.SetWarnPeak(v); });
}
int32_t TDaten::GetLEQDauer() const {
    return get(&TSaveData::DAUERLEQ);
}
void TDaten::SetLEQDauer(int32_t v) {
    UpdateHeader([&](HeaderEdit& h) { h.SetLEQDauer(v); });
}
int32_t TDaten::GetLEQKurzDauer() const {
    return get(&TSaveData::DAUERLEQKURZ);
}
void TDaten::SetLEQKurzDauer(int32_t v) {
    UpdateHeader([&](HeaderEdit& h) { h.SetLEQKurzDauer(v); });
}
int32_t TDaten::GetDrawInterval() const {
    return get(&TSaveData::INTERVAL);
}
void TDaten::SetDrawInterval(int32_t v) {
    set(&TSaveData::INTERVAL, v);
}
int32_t TDaten::GetPeakWerte() const {
    return get(&TSaveData::PEAKWERTE);
}
void TDaten::SetPeakWerte(int32_t v) {
    UpdateHeader([&](HeaderEdit& h) { h.SetPeakWerte(v); });
}
int32_t TDaten::GetGraGap() const {
    return get(&TSaveData::GTOP);
}
void TDaten::SetGraGap(int32_t v) {
    set(&TSaveData::GTOP, v);
}
// The mask strips the three switches that share the field with the range.
int32_t TDaten::GetGraRange() const {
    return get(&TSaveData::GRANGE) & 0xFF;
}
void TDaten::SetGraRange(int32_t newRange) {
    WriterLock l(DataSync);
    setGraRangeLocked(newRange);
}
// Writes the range and puts the switches back in the form flagsLocked reports them, so a field
// without any switch gets all three: 0x0050 with a new range of 100 becomes 0x0764. newRange must
// fit into 8 bits, since it is not masked and higher bits would land on the switches.
void TDaten::setGraRangeLocked(int32_t newRange) {
    bool leq = false, leqK = false, peak = false;
    flagsLocked(leq, leqK, peak);
    const int32_t flags = (leq ? 1 : 0) + (leqK ? 2 : 0) + (peak ? 4 : 0);
    DatenLatch.theData.GRANGE = (flags << 8) | newRange;
}
TDateTime TDaten::GetCalTime() const {
    return get(&TSaveData::KALTIME);
}
void TDaten::SetCalTime(TDateTime v) {
    UpdateHeader([&](HeaderEdit& h) { h.SetCalTime(v); });
}
double TDaten::GetCalVal() const {
    return get(&TSaveData::kalVal);
}
void TDaten::SetCalVal(double v) {
    UpdateHeader([&](HeaderEdit& h) { h.SetCalVal(v); });
}
int32_t TDaten::GetCalArt() const {
    return get(&TSaveData::KALART);
}
void TDaten::SetCalArt(int32_t v) {
    set(&TSaveData::KALART, v);
}
TDateTime TDaten::GetOffTimeVor() const {
    return get(&TSaveData::offTimeVor);
}
void TDaten::SetOffTimeVor(TDateTime v) {
    UpdateHeader([&](HeaderEdit& h) { h.SetOffTimeVor(v); });
}
double TDaten::GetOffValVor() const {
    return get(&TSaveData::offValVor);
}
void TDaten::SetOffValVor(double v) {
    UpdateHeader([&](HeaderEdit& h) { h.SetOffValVor(v); });
}
TDateTime TDaten::GetOffTimeNach() const {
    return get(&TSaveData::offTimeNach);
}
void TDaten::SetOffTimeNach(TDateTime v) {
    UpdateHeader([&](HeaderEdit& h) { h.SetOffTimeNach(v); });
}
double TDaten::GetOffValNach() const {
    return get(&TSaveData::offValNach);
}
void TDaten::SetOffValNach(double v) {
    UpdateHeader([&](HeaderEdit& h) { h.SetOffValNach(v); });
}
CorrectionKind TDaten::GetKorrArt() const {
    return static_cast<CorrectionKind>(get(&TSaveData::KORRTYP));
}
void TDaten::SetKorrArt(CorrectionKind v) {
    set(&TSaveData::KORRTYP, static_cast<int32_t>(v));
}
double TDaten::GetRechMax() const {
    return get(&TSaveData::MAXVAL);
}
void TDaten::SetRechMax(double v) {
    set(&TSaveData::MAXVAL, v);
}
int32_t TDaten::GetPrecision() const {
    return get(&TSaveData::PRECISION);
}
void TDaten::SetPrecision(int32_t v) {
    set(&TSaveData::PRECISION, v);
}
int32_t TDaten::GetTioGain() const {
    return get(&TSaveData::KalGain);
}
// Stores the gain and tells whether it differs from the old one, comparing and writing under one
// lock.
bool TDaten::SetTioGain(int32_t v) {
    WriterLock l(DataSync);
    const int32_t old = std::exchange(DatenLatch.theData.KalGain, v);
    return old != v;
}
int64_t TDaten::GetSVVersion() const {
    return get(&TSaveData::SVVERSION);
}
void TDaten::SetSVVersion(int64_t v) {
    UpdateHeader([&](HeaderEdit& h) { h.SetSVVersion(v); });
}
TDateTime TDaten::GetVMicCalDate() const {
    return get(&TSaveData::CalTimeVMic);
}
int32_t TDaten::GetCopyMode() const {
    return get(&TSaveData::COPYSTATE);
}
void TDaten::SetCopyMode(int32_t v) {
    set(&TSaveData::COPYSTATE, v);
}
int32_t TDaten::GetModusId() const {
    return get(&TSaveData::MODUSID);
}
void TDaten::SetModusId(int32_t v) {
    set(&TSaveData::MODUSID, v);
}
int32_t TDaten::GetVersion() const {
    return get(&TSaveData::Version);
}

TDateTime TDaten::GetStartTime() const {
    ReaderLock l(DataSync);
    return startTimeLocked();
}
// Until a start is set the answer is the current time, so two calls may then return different
// times.
TDateTime TDaten::startTimeLocked() const {
    const TDateTime s = DatenLatch.theData.start;
    return s > 0.0 ? s : ProgramNow();
}
void TDaten::SetStartTime(TDateTime v) {
    UpdateHeader([&](HeaderEdit& h) { h.SetStartTime(v); });
}
// A stored stop below 0.1 counts as not set; the time of the last value takes its place. With no
// values either, the stored number is returned unchanged.
TDateTime TDaten::GetStopTime() const {
    ReaderLock l(DataSync);
    const TDateTime stop = DatenLatch.theData.STOP;
    if (stop >= 0.1 || aW6.empty()) return stop;
    return aW6.back().TimeStamp;
}
void TDaten::SetStopTime(TDateTime v) {
    UpdateHeader([&](HeaderEdit& h) { h.SetStopTime(v); });
}
void TDaten::SetLEQmax(double v, TDateTime t) {
    UpdateHeader([&](HeaderEdit& h) { h.SetLEQmax(v, t); });
}
void TDaten::SetLEQKmax(double v, TDateTime t) {
    UpdateHeader([&](HeaderEdit& h) { h.SetLEQKmax(v, t); });
}
void TDaten::SetPeakMax(double v, TDateTime t) {
    UpdateHeader([&](HeaderEdit& h) { h.SetPeakMax(v, t); });
}
double TDaten::GetLEQ120() const {
    return get(&TSaveData::LEQ120);
}
void TDaten::SetLEQ120(double v) {
    UpdateHeader([&](HeaderEdit& h) { h.SetLEQ120(v); });
}
double TDaten::GetLeqFull() const {
    return get(&TSaveData::LEQFull);
}
void TDaten::SetLeqFull(double v) {
    UpdateHeader([&](HeaderEdit& h) { h.SetLeqFull(v); });
}

// ---------------------------------------------------------------- texts

QString TDaten::textOf(QString TsaveItHeader10::*m) const {
    ReaderLock l(DataSync);
    return DatenLatch.*m;
}
void TDaten::setTextOf(QString TsaveItHeader10::*m, const QString& s) {
    WriterLock l(DataSync);
    DatenLatch.*m = s;
}

// Generates a getter and a setter for one header text. The method name and the field name often
// differ, as with GetMessFirma, which reads Verantwortlicher, so this list is the place to look up
// which field is behind a method.
#define SONVERA_TEXT_ACCESSORS(Name, Field)     \
    QString TDaten::Get##Name() const {         \
        return textOf(&TsaveItHeader10::Field); \
    }                                           \
    void TDaten::Set##Name(const QString& s) {  \
        setTextOf(&TsaveItHeader10::Field, s);  \
    }
SONVERA_TEXT_ACCESSORS(SoundCard, Soundkarte)
SONVERA_TEXT_ACCESSORS(ORT, Ort)
SONVERA_TEXT_ACCESSORS(PLZ, Plz)
SONVERA_TEXT_ACCESSORS(LocationText, LocationText)
SONVERA_TEXT_ACCESSORS(Adresse, Adresse)
SONVERA_TEXT_ACCESSORS(Veranstaltung, Veranstaltung)
SONVERA_TEXT_ACCESSORS(Veranstalter, Veranstalter)
SONVERA_TEXT_ACCESSORS(MessFirma, Verantwortlicher)
SONVERA_TEXT_ACCESSORS(Zeitraum, ZEITRAUM)
SONVERA_TEXT_ACCESSORS(Vorschrift, Verordnung)
SONVERA_TEXT_ACCESSORS(CalText, KALTEXT)
SONVERA_TEXT_ACCESSORS(OffDeviceText, KALOFF)
SONVERA_TEXT_ACCESSORS(KorrCalcText, KORRCALC)
SONVERA_TEXT_ACCESSORS(LimitText, LimitText)
SONVERA_TEXT_ACCESSORS(PATeam, PAFIRMA)
SONVERA_TEXT_ACCESSORS(Unterzeichner, UNTERSCHREIB)
SONVERA_TEXT_ACCESSORS(PAKontakt, PAKONTAKT)
SONVERA_TEXT_ACCESSORS(HinweisText, HINWEIS)
SONVERA_TEXT_ACCESSORS(PAText, PA)
SONVERA_TEXT_ACCESSORS(KorMaxPos, KORMAXPos)
SONVERA_TEXT_ACCESSORS(KorMessPos, KORMESSPos)
SONVERA_TEXT_ACCESSORS(SaveName, myOwnName)
SONVERA_TEXT_ACCESSORS(CopyKalFrom, COPYKALFROM)
SONVERA_TEXT_ACCESSORS(CopyKorFrom, COPYKORFROM)
SONVERA_TEXT_ACCESSORS(CopyDataFrom, COPYDATAFROM)
#undef SONVERA_TEXT_ACCESSORS

// ---------------------------------------------------------------- corrections by id

QString TDaten::GetKorrText(int id) const {
    ReaderLock l(DataSync);
    const QString* f = korrTextField(DatenLatch, id);
    return f ? *f : QString();
}
void TDaten::SetKorrText(int id, const QString& s) {
    UpdateHeader([&](HeaderEdit& h) { h.SetKorrText(id, s); });
}
TDateTime TDaten::GetKorrTime(int id) const {
    ReaderLock l(DataSync);
    const TDateTime* f = korrTimeField(DatenLatch, id);
    return f ? *f : 0.0;
}
// An id without a time field is ignored, and GetKorrTime answers 0.0 for it.
void TDaten::SetKorrTime(int id, TDateTime t) {
    WriterLock l(DataSync);
    if (TDateTime* f = korrTimeField(DatenLatch, id)) *f = t;
}
double TDaten::GetKorr(int id) const {
    ReaderLock l(DataSync);
    return korrOrSubstitute(korrValField(DatenLatch, id));
}
void TDaten::SetKorrVal(int id, double v) {
    UpdateHeader([&](HeaderEdit& h) { h.SetKorrVal(id, v); });
}

// ---------------------------------------------------------------- filters and flags

int TDaten::GetPeakFilter() const {
    return (get(&TSaveData::GEWICHTUNG) >> kPeakShift) & 0xF;
}
int TDaten::GetLeqFilter() const {
    return (get(&TSaveData::GEWICHTUNG) >> kLeqShift) & 0xF;
}
int TDaten::GetLeqKFilter() const {
    return (get(&TSaveData::GEWICHTUNG) >> kLeqKShift) & 0xF;
}

void TDaten::SetPeakFilter(int code) {
    UpdateHeader([&](HeaderEdit& h) { h.SetPeakFilter(code); });
}
void TDaten::SetLeqFilter(int code) {
    UpdateHeader([&](HeaderEdit& h) { h.SetLeqFilter(code); });
}
void TDaten::SetLeqKFilter(int code) {
    UpdateHeader([&](HeaderEdit& h) { h.SetLeqKFilter(code); });
}

// Taking away the last switch does not hide everything: with only LEQ shown, switching it off
// leaves no bit set, which flagsLocked reads as all three. Likewise, from a field without
// switches, turning one on leaves that curve alone.
void TDaten::SetShowLeq(bool on) {
    WriterLock l(DataSync);
    int32_t& g = DatenLatch.theData.GRANGE;
    g = on ? (g | kShowLeqBit) : (g & ~kShowLeqBit);
}
void TDaten::SetShowLeqK(bool on) {
    WriterLock l(DataSync);
    int32_t& g = DatenLatch.theData.GRANGE;
    g = on ? (g | kShowLeqKBit) : (g & ~kShowLeqKBit);
}
void TDaten::SetShowPeak(bool on) {
    WriterLock l(DataSync);
    int32_t& g = DatenLatch.theData.GRANGE;
    g = on ? (g | kShowPeakBit) : (g & ~kShowPeakBit);
}
void TDaten::flagsLocked(bool& leq, bool& leqK, bool& peak) const {
    const int32_t g = DatenLatch.theData.GRANGE;
    const bool none = (g & kShowAllBits) == 0;
    leq = none || (g & kShowLeqBit);
    leqK = none || (g & kShowLeqKBit);
    peak = none || (g & kShowPeakBit);
}
void TDaten::GetFlags(bool& leq, bool& leqK, bool& peak) const {
    ReaderLock l(DataSync);
    flagsLocked(leq, leqK, peak);
}
// Uses the same bit order as GRANGE shifted down by 8. The result lies between 1 and 7, because no
// switch set is reported as all three.
int TDaten::FlagsToByte() const {
    bool leq = false, leqK = false, peak = false;
    GetFlags(leq, leqK, peak);
    return (leq ? 1 : 0) + (leqK ? 2 : 0) + (peak ? 4 : 0);
}

// ---------------------------------------------------------------- derived queries

bool TDaten::IsCurrentVersion() const {
    return get(&TSaveData::Version) == kCurrentVersion;
}
bool TDaten::GetIsInterval() const {
    return get(&TSaveData::DAUERLEQ) > 0;
}
bool TDaten::IsLeqFull() const {
    return get(&TSaveData::DAUERLEQ) == kRatingWholeMeasurement;
}

// A positive DAUERLEQ is a rating interval and gives 0. Otherwise the answer is MessDauerFree,
// unless that is 99, in which case the minutes come from the negative seconds in DAUERLEQ: -5400
// gives 90.
int32_t TDaten::GetMessDauer() const {
    ReaderLock l(DataSync);
    const TSaveData& d = DatenLatch.theData;
    if (d.DAUERLEQ > 0) return 0;
    if (d.MessDauerFree == 99) return d.DAUERLEQ / -60;
    return d.MessDauerFree;
}
void TDaten::SetMessDauer(int32_t v) {
    set(&TSaveData::MessDauerFree, v);
}

// Whole minutes between the stored start and stop, rounded down. It reads STOP directly, without
// the substitute GetStopTime uses, so a measurement whose stop is still 0.0 gives -1.
int TDaten::GetDauerInMinuten() const {
    ReaderLock l(DataSync);
    const TSaveData& d = DatenLatch.theData;
    int64_t ms = 0;
    // Written as a negated comparison so that a NaN in either time also leads to -1.
    if (!(d.start < d.STOP) || !spanMs(d.STOP - d.start, ms)) return -1;
    const int64_t minutes = ms / 60000;
    // The longest span spanMs accepts is about 1.5e11 minutes, which does not fit into an int,
    // hence the cap.
    return minutes > INT32_MAX ? INT32_MAX : static_cast<int>(minutes);
}

// The time that belongs to index 0 on an even grid: one INTERVAL before the second value, whatever
// time the first value carries. With fewer than two values the start time serves instead.
TDateTime TDaten::GetRefTime() const {
    ReaderLock l(DataSync);
    if (aW6.size() < 2) return startTimeLocked();
    return aW6[1].TimeStamp - DatenLatch.theData.INTERVAL / kSecondsPerDay;
}

bool TDaten::GetValueAtTime(TSaveIT6& Wert, TDateTime zeit) const {
    // GetRefTime takes and releases the lock by itself, so values may be added or cleared before
    // the next line locks again. The index is therefore checked against the list as it is then.
    const TDateTime ref = GetRefTime();
    ReaderLock l(DataSync);
    const int32_t interval = DatenLatch.theData.INTERVAL;
    int64_t ms = 0;
    // The test of interval also guards the division below. With an interval of 60, a time 150 s
    // after the reference gives 2.5 and picks index 2, while 210 s gives 3.5 and picks index 4.
    if (interval > 0 && zeit > 0.0 && zeit >= ref && spanMs(zeit - ref, ms)) {
        // Whole seconds, then the nearest value (ties to even, as the
        // display's time axis rounds).
        const double idx = std::nearbyint(static_cast<double>(ms / 1000) / interval);
        if (idx >= 0.0 && idx < static_cast<double>(aW6.size())) {
            Wert = aW6[static_cast<size_t>(idx)];
            return Wert.TimeStamp > 0.0;
        }
    }
    // Only the levels and the time are cleared; other fields of Wert, such as its id, keep what
    // the caller had in them.
    Wert.leq = Wert.LeqK = Wert.Peak = 0.0;
    Wert.TimeStamp = 0.0;
    return false;
}

int TDaten::GetNKS() const {
    ReaderLock l(DataSync);
    return nksLocked();
}
// The stored count is limited when it is read, not when it is set, so SetNKS compares and keeps
// the raw number.
int TDaten::nksLocked() const {
    return std::clamp(DatenLatch.theData.NachKomma, 0, 3);
}
bool TDaten::SetNKS(int v) {
    bool changed = false;
    UpdateHeader([&](HeaderEdit& h) { changed = h.SetNKS(v); });
    return changed;
}
// Calls nksLocked, so the caller must already hold DataSync even though the name does not say so.
double TDaten::realLimit(int32_t whole) const {
    return EffectiveLimit(whole, nksLocked());
}
double TDaten::GetRealLeqLimit() const {
    ReaderLock l(DataSync);
    return realLimit(DatenLatch.theData.LIMITLEQ);
}
double TDaten::GetRealPeakLimit() const {
    ReaderLock l(DataSync);
    return realLimit(DatenLatch.theData.LIMITPEAK);
}
double TDaten::GetRealLeqWarn() const {
    ReaderLock l(DataSync);
    return realLimit(DatenLatch.theData.WARNLEQ);
}
double TDaten::GetRealPeakWarn() const {
    ReaderLock l(DataSync);
    return realLimit(DatenLatch.theData.WARNPEAK);
}

// A calibration counts for 360 days. The distance is cut to whole days, so 359 days and 23 hours
// still pass, and it is taken without sign, so a time in the future is judged the same way.
bool TDaten::IsValidCal() const {
    const TDateTime now = ProgramNow();
    int64_t ms = 0;
    if (!spanMs(now - get(&TSaveData::KALTIME), ms)) return false;
    return std::llabs(ms) / 86400000 < 360;
}

// Level before minus level after, so a drop from 94.1 to 93.9 gives about 0.2. All four numbers
// must be present; otherwise -200.0 tells the caller that there is no difference to show.
double TDaten::GetOffDif() const {
    ReaderLock l(DataSync);
    const TSaveData& d = DatenLatch.theData;
    if (positive(d.offTimeVor) && positive(d.offTimeNach) && positive(d.offValVor) &&
        positive(d.offValNach))
        return d.offValVor - d.offValNach;
    return -200.0;
}

double TDaten::GetVMicCalVal() const {
    ReaderLock l(DataSync);
    const TSaveData& d = DatenLatch.theData;
    return d.CalTimeVMic > 0.0 ? d.CalValVMic : 130.0;
}
// Stamps the value with the current time. To record another time, call SetVMicCalTime afterwards;
// in the reverse order it would be overwritten here.
void TDaten::SetVMicCal(double val) {
    const TDateTime now = ProgramNow();
    WriterLock l(DataSync);
    DatenLatch.theData.CalValVMic = val;
    DatenLatch.theData.CalTimeVMic = now;
}

void TDaten::SetVMicCalTime(TDateTime t) {
    WriterLock l(DataSync);
    DatenLatch.theData.CalTimeVMic = t;
}

TDateTime TDaten::GetLastOffTime() const {
    ReaderLock l(DataSync);
    return lastOffTime(DatenLatch.theData);
}
double TDaten::GetLastOffValue() const {
    ReaderLock l(DataSync);
    return lastOffValue(DatenLatch.theData);
}
double TDaten::GetPreviousValue() const {
    // The level of the most recent of calibration, check before and check
    // after; the earlier entry wins a tie.
    ReaderLock l(DataSync);
    const TSaveData& d = DatenLatch.theData;
    // Starting from the first entry means that with no later check, or with all times cleared, the
    // answer is kalVal.
    const CalPair* best = &kCalPairs[0];
    for (const CalPair& p : kCalPairs)
        if (d.*(p.time) > d.*(best->time)) best = &p;
    return d.*(best->value);
}

// The strict comparisons settle ties in the order A, C, Z, so with no correction recorded the
// answer is kFilterA.
int TDaten::lastKorrIdLocked() const {
    const TSaveData& d = DatenLatch.theData;
    int id = kFilterA;
    TDateTime t = d.korrTimeA;
    if (d.korrTimeC > t) id = kFilterC, t = d.korrTimeC;
    if (d.korrTimeZ > t) id = kFilterZ;
    return id;
}
int TDaten::GetLastKorrId() const {
    ReaderLock l(DataSync);
    return lastKorrIdLocked();
}
QString TDaten::GetLastKorrText() const {
    ReaderLock l(DataSync);
    // Needs no null test, because lastKorrIdLocked returns only the three filter codes and
    // korrTextField has a field for each of them.
    return *korrTextField(DatenLatch, lastKorrIdLocked());
}

// Counts the distinct instants among the three correction times, from 1 to 3. Here the date
// matters, unlike in sameTimeOfDay. With A and C equal and Z later it is 1 + 0 + 1 = 2; with C and
// Z equal but unlike A, the second test on z avoids counting them twice.
int TDaten::numDifLocLocked() const {
    const TSaveData& d = DatenLatch.theData;
    const int64_t a = instantMs(d.korrTimeA), c = instantMs(d.korrTimeC),
                  z = instantMs(d.korrTimeZ);
    return 1 + (c != a ? 1 : 0) + (z != a && z != c ? 1 : 0);
}
int TDaten::GetNumDifLoc() const {
    ReaderLock l(DataSync);
    return numDifLocLocked();
}

// Returns the filters that belong to location pID as a bit set: 1 for A, 2 for C, 4 for Z. If A
// and Z were corrected at one time and C an hour later, location 1 gives 5, location 2 gives 2 and
// location 3 gives 0.
int TDaten::GetKorrPattern(int pID) const {
    ReaderLock l(DataSync);
    const TSaveData& d = DatenLatch.theData;
    const bool cSameA = sameTimeOfDay(d.korrTimeC, d.korrTimeA);
    const bool zSameA = sameTimeOfDay(d.korrTimeZ, d.korrTimeA);
    switch (pID) {
        case 1:
            return 1 + (cSameA ? 2 : 0) + (zSameA ? 4 : 0);
        case 2:
            if (numDifLocLocked() <= 1) return 0;
            if (zSameA) return 2;
            if (cSameA) return 4;
            return 6;
        case 3:
            return numDifLocLocked() == 3 ? 4 : 0;
        default:
            return 0;
    }
}

TFilterStatus TDaten::GetFilterStatus() const {
    ReaderLock l(DataSync);
    const TSaveData& d = DatenLatch.theData;
    const int peak = (d.GEWICHTUNG >> kPeakShift) & 0xF;
    const int leq = (d.GEWICHTUNG >> kLeqShift) & 0xF;
    const int leqK = (d.GEWICHTUNG >> kLeqKShift) & 0xF;
    TFilterStatus s;
    for (int code : {peak, leq, leqK}) {
        s.useA = s.useA || code == kFilterA;
        s.useC = s.useC || code == kFilterC;
        s.useF = s.useF || code == kFilterZ;
    }
    auto force = [&s](int code) {
        if (code == kFilterA) s.forceA = true;
        if (code == kFilterC) s.forceC = true;
        if (code == kFilterZ) s.forceF = true;
    };
    // The bits of ForceProtId follow the order that HeaderEdit::SetProtStatus writes: LEQ, LEQK,
    // peak. A forced quantity marks the filter it uses at the moment.
    if (d.ForceProtId & 1) force(leq);
    if (d.ForceProtId & 2) force(leqK);
    if (d.ForceProtId & 4) force(peak);
    s.af = sameTimeOfDay(d.korrTimeZ, d.korrTimeA);
    s.ac = sameTimeOfDay(d.korrTimeC, d.korrTimeA);
    s.cf = sameTimeOfDay(d.korrTimeZ, d.korrTimeC);
    s.timeCount = 3;
    if (s.af) --s.timeCount;
    if (s.ac) --s.timeCount;
    // If all three times agree, the two lines above have already brought the count to 1, and
    // without the second condition this one would take it to 0. If only C and Z agree, it goes
    // from 3 to 2.
    if (s.cf && s.timeCount > 1) --s.timeCount;
    return s;
}

bool TDaten::ForceProtLeq() const {
    return get(&TSaveData::ForceProtId) & 1;
}
bool TDaten::ForceProtLeqK() const {
    return get(&TSaveData::ForceProtId) & 2;
}
bool TDaten::ForceProtPeak() const {
    return get(&TSaveData::ForceProtId) & 4;
}
void TDaten::SetProtStatus(int status_LEQ, int status_LEQ_K, int status_PEAK) {
    UpdateHeader([&](HeaderEdit& h) { h.SetProtStatus(status_LEQ, status_LEQ_K, status_PEAK); });
}

// ---------------------------------------------------------------- HeaderEdit

TDateTime TDaten::HeaderEdit::GetLastOffTime() const {
    // The methods of HeaderEdit take no lock of their own; they work on the header inside an
    // UpdateHeader call, where several edits can be made together.
    return lastOffTime(d());
}
double TDaten::HeaderEdit::GetLastOffValue() const {
    return lastOffValue(d());
}
double TDaten::HeaderEdit::GetKorr(int id) const {
    return korrOrSubstitute(korrValField(h_, id));
}
void TDaten::HeaderEdit::SetPeakWerte(int32_t v) {
    d().PEAKWERTE = v;
    // Some setters raise changed_, among them those for start, stop and the maxima; others, such
    // as those for decimals, filters and corrections, leave it alone. Decide this deliberately for
    // a new setter.
    changed_ = true;
}
bool TDaten::HeaderEdit::SetNKS(int v) {
    return std::exchange(d().NachKomma, v) != v;
}
void TDaten::HeaderEdit::SetStartTime(TDateTime v) {
    d().start = v;
    changed_ = true;
}
void TDaten::HeaderEdit::SetStopTime(TDateTime v) {
    d().STOP = v;
    changed_ = true;
}
void TDaten::HeaderEdit::SetLEQmax(double val, TDateTime time) {
    d().LEQMaxVal = val;
    d().LEQMaxTime = time;
    changed_ = true;
}
void TDaten::HeaderEdit::SetLEQKmax(double val, TDateTime time) {
    d().LEQKMaxVal = val;
    d().LEQKMaxTime = time;
    changed_ = true;
}
void TDaten::HeaderEdit::SetPeakMax(double val, TDateTime time) {
    d().PEAKMaxVal = val;
    d().PEAKMaxTime = time;
    changed_ = true;
}
void TDaten::HeaderEdit::SetLEQ120(double v) {
    d().LEQ120 = v;
    changed_ = true;
}
void TDaten::HeaderEdit::SetLeqFull(double v) {
    d().LEQFull = v;
    changed_ = true;
}
void TDaten::HeaderEdit::SetPeakFilter(int code) {
    setFilterNibble(d(), kPeakShift, code);
}
// Sets the LEQK code as well, so 0x112 with code 2 becomes 0x222. To give LEQK a different filter,
// call SetLeqKFilter after this one.
void TDaten::HeaderEdit::SetLeqFilter(int code) {
    setFilterNibble(d(), kLeqShift, code);
    setFilterNibble(d(), kLeqKShift, code);
}
void TDaten::HeaderEdit::SetLeqKFilter(int code) {
    setFilterNibble(d(), kLeqKShift, code);
}
// Does nothing for an id without a value field, kKorrMeasurementId included.
void TDaten::HeaderEdit::SetKorrVal(int id, double v) {
    if (double* f = korrValField(h_, id)) *f = v;
}
void TDaten::HeaderEdit::SetKorrText(int id, const QString& s) {
    if (QString* f = korrTextField(h_, id)) *f = s;
}
void TDaten::HeaderEdit::SetProtStatus(int status_LEQ, int status_LEQ_K, int status_PEAK) {
    int32_t& f = d().ForceProtId;
    // The order of this array fixes the bit of each quantity, which GetFilterStatus and the
    // ForceProt queries rely on. With LEQ and peak monitored and LEQK not, a field of 0 becomes 5;
    // bits above the third are kept.
    const int statuses[] = {status_LEQ, status_LEQ_K, status_PEAK};
    for (int bit = 0; bit < 3; ++bit)
        f = IsMonitored(statuses[bit]) ? (f | (1 << bit)) : (f & ~(1 << bit));
}

// A stored value outside -80 to -40 is read as -60, not as the nearest end: -30 gives -60. The
// field itself is not corrected, and SetMinKorrSpl compares raw values.
int32_t TDaten::GetMinKorrSpl() const {
    const int32_t v = get(&TSaveData::minSPLKorr);
    return (v >= -80 && v <= -40) ? v : -60;
}
bool TDaten::SetMinKorrSpl(int32_t v) {
    WriterLock l(DataSync);
    return std::exchange(DatenLatch.theData.minSPLKorr, v) != v;
}
bool TDaten::GetMusicKorr() const {
    return get(&TSaveData::options) & kMusicKorrBit;
}
void TDaten::SetMusicKorr(bool on) {
    WriterLock l(DataSync);
    uint32_t& o = DatenLatch.theData.options;
    o = on ? (o | kMusicKorrBit) : (o & ~kMusicKorrBit);
}
bool TDaten::GetIsValCont() const {
    return get(&TSaveData::statusInfo) & kFillGapsBit;
}
// Affects only values added from now on; gaps already stored are not filled afterwards.
void TDaten::SetIsValCont(bool on) {
    WriterLock l(DataSync);
    int32_t& s = DatenLatch.theData.statusInfo;
    s = on ? (s | kFillGapsBit) : (s & ~kFillGapsBit);
}

// ---------------------------------------------------------------- labels

QString TDaten::GetLEQLabel(int langId) const {
    // Filter code and period are read under one lock, so the label cannot mix an old filter with a
    // new duration.
    ReaderLock l(DataSync);
    const TSaveData& d = DatenLatch.theData;
    return LeqLabel((d.GEWICHTUNG >> kLeqShift) & 0xF, d.DAUERLEQ, true, langId);
}
QString TDaten::GetLEQKurzLabel(int langId) const {
    ReaderLock l(DataSync);
    const TSaveData& d = DatenLatch.theData;
    return LeqLabel((d.GEWICHTUNG >> kLeqKShift) & 0xF, d.DAUERLEQKURZ, false, langId);
}
QString TDaten::GetPeakLabel(int langId) const {
    ReaderLock l(DataSync);
    const TSaveData& d = DatenLatch.theData;
    return PeakLabel((d.GEWICHTUNG >> kPeakShift) & 0xF, d.PEAKWERTE, langId);
}

// ---------------------------------------------------------------- validation

void TDaten::Validate() {
    WriterLock l(DataSync);
    validateLocked();
}

// Brings implausible header values back to usable ones, whichever way they got there. It runs with
// DataSync held for writing and changes the header only, not the lists.
void TDaten::validateLocked() {
    TSaveData& d = DatenLatch.theData;
    for (const RangeRule& r : kRangeRules)
        if (d.*(r.field) < r.lo || d.*(r.field) > r.hi) d.*(r.field) = r.replacement;
    const int32_t range = d.GRANGE & 0xFF;
    // Goes through setGraRangeLocked so that the switches in the same field survive the new range.
    if (range < 60 || range > 100) setGraRangeLocked(100);
    const int64_t period = d.DAUERLEQ;
    // A period shorter than 60 seconds is replaced whatever its sign: 30 and -30 both become 1800,
    // while -5400 stays. kRatingWholeMeasurement is a marker rather than a length, so it is left
    // out of the test.
    if (period != kRatingWholeMeasurement && std::llabs(period) < 60) d.DAUERLEQ = 1800;
    for (const CalPair& p : kCalPairs) {
        const double t = d.*(p.time), v = d.*(p.value);
        // One bad half discards the pair, so no level remains without its time. The -1.0 that
        // clearCalLocked writes is below 2.0 and ends up as 0.0 here.
        if (!std::isfinite(t) || !std::isfinite(v) || t < 2.0) {
            d.*(p.time) = 0.0;
            d.*(p.value) = 0.0;
        }
    }
}

}  // namespace sonvera
