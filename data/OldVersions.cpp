/*
 * Turns the bytes of a plain measurement file of version 2 to 5 or 7 to 11 into a
 * MeasurementContent. ParseOldMeasurement chooses the path by version: 2 to 9 have a header of
 * fixed size, decoded through offset tables with one column per layout, while 10 and 11 go through
 * the current field list and text reader. Both paths end in readRecords, which moves one
 * ByteReader through blocks, values and events, so the header with its counts has to be decoded
 * first. What a fixed header lacks comes from the caller's initial record or from the rules in
 * readFixedHeader. OldFileReadBound uses the same tables to tell from the first bytes how far a
 * file needs to be read.
 */
#include "data/OldVersions.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

#include "data/ProgramClock.h"
#include "engine/EngineConfig.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {
namespace {

// ------------------------------------------------------------ the fixed headers of 2 to 9

// One column per header layout; versions 8 and 9 share one.
enum Column : size_t { kV2, kV3, kV4, kV5, kV7, kV89, kColumns };
using Offsets = std::array<int, kColumns>;
// Compare an offset with this before casting it to size_t, since -1 would become a huge position.
// In the row tables a kNo entry means the field is skipped and keeps its initial value.
constexpr int kNo = -1;  // the layout has no such field

// The result indexes the offset arrays directly, so a caller must have ruled out versions without
// a column first; -1 cast to size_t would index far outside them.
int columnOf(int32_t version) {
    switch (version) {
        case 2:
            return kV2;
        case 3:
            return kV3;
        case 4:
            return kV4;
        case 5:
            return kV5;
        case 7:
            return kV7;
        case 8:
        case 9:
            return kV89;
        default:
            return -1;
    }
}

// Versions 8 and 9 share a column although 9 is four bytes longer, so an offset in that column has
// to lie within the 8012 bytes of version 8. The last one in use, kNumSmsAt at 8004, ends at 8008.
size_t fixedHeaderSize(int32_t version) {
    switch (version) {
        case 2:
            return 5292;
        case 3:
            return 7009;
        case 4:
            return 7356;
        case 5:
            return 7852;
        case 7:
            return 7968;
        case 8:
            return 8012;
        case 9:
            return 8016;
        default:
            return 0;
    }
}

// Numbers copied as they are into the header of the same name.
struct NumberRow {
    using Member = std::variant<int32_t TSaveData::*, int64_t TSaveData::*, double TSaveData::*>;
    // The alternative held here decides how many bytes are read: four for int32_t, eight for
    // int64_t and double. A new alternative also needs its own line in readNumber, which otherwise
    // compiles and reads nothing for it.
    Member member;
    Offsets off;
};

// The counts, which also bound how much of a file is read.
constexpr Offsets kNumBlockAt = {5284, 7001, 7008, 7016, 7116, 7156};
constexpr Offsets kNumWerteAt = {5288, 7005, 7012, 7020, 7120, 7160};
constexpr Offsets kNumSmsAt = {kNo, kNo, kNo, kNo, kNo, 8004};

using D = TSaveData;
// clang-format off
const NumberRow kNumbers[] = {
    //                        2     3     4     5     7   8/9
    {&D::start,         {  105,  105,  108,  116,  116,  116}},
    {&D::LIMITLEQ,      {  852,  852,  856,  864,  964, 1004}},
    {&D::LIMITPEAK,     {  856,  856,  860,  868,  968, 1008}},
    {&D::STOP,          {  860,  860,  864,  872,  972, 1012}},
    {&D::KALTIME,       {  868,  868,  872,  880,  980, 1020}},
    {&D::kalVal,        { 1006, 1006, 1012, 1020, 1120, 1160}},
    {&D::korrC,         { 1034, 1034, 1040, 1048, 1148, 1188}},
    {&D::korrA,         { 1042, 1042, 1048, 1056, 1156, 1196}},
    {&D::KORRTYP,       { 1050, 1050, 1056, 1064, 1164, 1204}},
    {&D::MAXVAL,        { 2209, 2209, 2216, 2224, 2324, 2364}},
    {&D::WARNPEAK,      { 4944, 6661, 6668, 6676, 6776, 6816}},
    {&D::WARNLEQ,       { 4948, 6665, 6672, 6680, 6780, 6820}},
    {&D::INTERVAL,      { 4952, 6669, 6676, 6684, 6784, 6824}},
    {&D::MODUSID,       { 4956, 6673, 6680, 6688, 6788, 6828}},
    {&D::LEQMaxVal,     { 5216, 6933, 6940, 6948, 7048, 7088}},
    // Only version 2 kept the times of the maxima where they can be read.
    {&D::LEQMaxTime,    { 5224,  kNo,  kNo,  kNo,  kNo,  kNo}},
    {&D::PEAKMaxTime,   { 5240,  kNo,  kNo,  kNo,  kNo,  kNo}},
    {&D::LEQKMaxVal,    { 5248, 6965, 6972, 6980, 7080, 7120}},
    {&D::LEQKMaxTime,   { 5256,  kNo,  kNo,  kNo,  kNo,  kNo}},
    {&D::GRANGE,        { 5264, 6981, 6988, 6996, 7096, 7136}},
    {&D::GTOP,          { 5268, 6985, 6992, 7000, 7100, 7140}},
    {&D::DAUERLEQ,      { 5272, 6989, 6996, 7004, 7104, 7144}},
    {&D::DAUERLEQKURZ,  { 5276, 6993, 7000, 7008, 7108, 7148}},
    {&D::PEAKWERTE,     { 5280, 6997, 7004, 7012, 7112, 7152}},
    {&D::NumBlock,      kNumBlockAt},
    {&D::NumWerte,      kNumWerteAt},
    {&D::COPYSTATE,     {  kNo,  kNo, 7320,  kNo, 7892, 7932}},
    {&D::SVVERSION,     {  kNo,  kNo,  kNo, 7796, 7896, 7936}},
    {&D::CalTimeVMic,   {  kNo,  kNo, 7332, 7804, 7904, 7944}},
    {&D::CalValVMic,    {  kNo,  kNo, 7340, 7812, 7912, 7952}},
    {&D::NachKomma,     {  kNo,  kNo,  kNo,  kNo, 7928, 7968}},
    {&D::MessDauerFree, {  kNo,  kNo,  kNo,  kNo, 7932, 7972}},
    {&D::LEQFull,       {  kNo,  kNo,  kNo,  kNo, 7936, 7976}},
    {&D::ForceProtId,   {  kNo,  kNo,  kNo,  kNo,  kNo, 8000}},
    {&D::NumSMS,        kNumSmsAt},
};
// clang-format on

// Fields read on their own and converted by the rules below.
constexpr Offsets kPeakWeighting = {848, 848, kNo, kNo, kNo, kNo};  // 0 C, 1 A, other none
constexpr Offsets kCorrectionTime = {1026, 1026, 1032, 1040, 1140, 1180};
constexpr Offsets kPeakMax = {5232, 6949, 6956, 6964, 7064, 7104};  // 2 to 5: amplitude ratio
// This second line of LocationText, capacity 100, does not follow the first directly (242 against
// 4 in version 2), so readLines cannot reach it; readFixedHeader appends it separately.
constexpr Offsets kVenueSecondLine = {242, 242, 245, 253, 253, 293};

// A text stored as `lines` short texts of capacity `cap` each, one after the
// other (n + 1 bytes each).
struct TextRow {
    QString TsaveItHeader10::*member;
    Offsets off;
    Offsets cap;
    Offsets lines;
};

using T = TsaveItHeader10;
// For rows whose capacity or line count is the same in all six layouts.
constexpr Offsets kAll(int v) {
    return {v, v, v, v, v, v};
}
// clang-format off
const TextRow kTexts[] = {
    //                                    2     3     4     5     7   8/9
    {&T::LocationText,     {    4,    4,    4,   12,   12,   12}, kAll(100), kAll(1)},
    {&T::Soundkarte,       {  113,  113,  116,  124,  124,  124},
                           {   60,   60,   60,   60,   60,  100}, kAll(1)},
    {&T::Ort,              {  174,  174,  177,  185,  185,  225}, kAll(60), kAll(1)},
    {&T::Plz,              {  235,  235,  238,  246,  246,  286}, kAll(6), kAll(1)},
    {&T::Adresse,          {  343,  343,  346,  354,  354,  394}, kAll(100), kAll(1)},
    {&T::Veranstaltung,    {  444,  444,  447,  455,  455,  495}, kAll(100), kAll(1)},
    {&T::Veranstalter,     {  545,  545,  548,  556,  556,  596}, kAll(100), kAll(1)},
    {&T::Verantwortlicher, {  646,  646,  649,  657,  657,  697}, kAll(100), kAll(1)},
    {&T::ZEITRAUM,         {  747,  747,  750,  758,  758,  798}, kAll(100), kAll(1)},
    {&T::Verordnung,       {  kNo,  kNo,  kNo,  kNo,  859,  899}, kAll(100), kAll(1)},
    {&T::KALTEXT,          {  884,  884,  888,  896,  996, 1036}, kAll(60), kAll(2)},
    // Version 2 stores four lines of the correction location but uses the first.
    {&T::textKorrIA,       { 1054, 1054, 1060, 1068, 1168, 1208}, kAll(80),
                           {    1,    4,    4,    4,    4,    4}},
    {&T::KORRE,            { 1378, 1378, 1384, 1392, 1492, 1532}, kAll(80), kAll(4)},
    {&T::KORRCALC,         { 1702, 1702, 1708, 1716, 1816, 1856}, kAll(80), kAll(4)},
    {&T::LimitText,        { 2026, 2026, 2032, 2040, 2140, 2180}, kAll(60), kAll(3)},
    {&T::PAFIRMA,          { 2217, 2217, 2224, 2232, 2332, 2372}, kAll(100), kAll(1)},
    {&T::UNTERSCHREIB,     { 2318, 2318, 2325, 2333, 2433, 2473}, kAll(100), kAll(1)},
    {&T::PAKONTAKT,        { 2419, 2419, 2426, 2434, 2534, 2574}, kAll(100), kAll(1)},
    {&T::HINWEIS,          { 2520, 2520, 2527, 2535, 2635, 2675}, kAll(100),
                           {    8,   25,   25,   25,   25,   25}},
    {&T::PA,               { 3328, 5045, 5052, 5060, 5160, 5200}, kAll(100), kAll(6)},
    {&T::KORMAXPos,        { 4136, 5853, 5860, 5868, 5968, 6008}, kAll(100), kAll(4)},
    {&T::KORMESSPos,       { 4540, 6257, 6264, 6272, 6372, 6412}, kAll(100), kAll(4)},
    {&T::myOwnName,        { 4960, 6677, 6684, 6692, 6792, 6832}, kAll(255), kAll(1)},
    {&T::COPYKALFROM,      {  kNo,  kNo, 7016, 7024, 7124, 7164},
                           {  kNo,  kNo,  100,  255,  255,  255}, kAll(1)},
    {&T::COPYKORFROM,      {  kNo,  kNo, 7117, 7280, 7380, 7420},
                           {  kNo,  kNo,  100,  255,  255,  255}, kAll(1)},
    {&T::COPYDATAFROM,     {  kNo,  kNo, 7218, 7536, 7636, 7676},
                           {  kNo,  kNo,  100,  255,  255,  255}, kAll(1)},
};
// clang-format on

// ------------------------------------------------------------ the records

struct BlockLayout {
    // Bytes from one block to the next, including unused bytes after the remark. In kBlockB the
    // remark's length byte is at 68 and 100 characters end at 169, yet the next block starts at
    // 172.
    size_t size;
    bool hasId;  // id at 0, valDif at 4
    size_t dBCMax, currentCount, PeakHighTime, leq;
    bool leqExtended;  // 80-bit, else a Double
    size_t start, ende, next, LeqHighTime, clipCount, remark;
};
// Here start follows the 10-byte leq at once (20 + 10 = 30).
constexpr BlockLayout kBlockA = {167, false, 0, 8, 12, 20, true, 30, 38, 46, 54, 62, 66};
// Two unused bytes after leq put start at 32, so every later field lies two bytes further on than
// in kBlockA.
constexpr BlockLayout kBlockB = {172, false, 0, 8, 12, 20, true, 32, 40, 48, 56, 64, 68};
// kBlockB moved back by the eight bytes that id and valDif take at the front.
constexpr BlockLayout kBlockC = {180, true, 8, 16, 20, 28, true, 40, 48, 56, 64, 72, 76};
// An 8-byte leq without filler ends at 36, so the fields after it lie four bytes earlier than in
// kBlockC.
constexpr BlockLayout kBlockD = {176, true, 8, 16, 20, 28, false, 36, 44, 52, 60, 68, 72};

// 8 bytes of time, 4 of clip count and three Doubles: 8 + 4 + 24 = 36.
constexpr size_t kOldValueSize = 36;   // V: no id
// 8 bytes of time, 1 length byte and 103 characters; the record has this size however short its
// text is.
constexpr size_t kOldEventSize = 112;  // E: time and a short text of 103
constexpr size_t kOldEventTextCap = 103;
// A time and the length field of an empty text. It is the smallest event possible, so a count
// checked against it can still turn out too large when the texts are read.
constexpr size_t kCurrentEventMinSize = 8 + 4;

// OldE records have a fixed size; Current ones vary with their text, so they can only be read one
// after another.
enum class Events { None, OldE, Current };

struct RecordKinds {
    const BlockLayout* blocks;
    bool oldValues;
    Events events;
};

// Gives the record layouts that belong to a version. The default branch serves version 11 and
// would accept any other number as well, so callers test the version with IsOldFormatVersion
// first.
RecordKinds recordKinds(int32_t version) {
    switch (version) {
        case 2:
        case 3:
            return {&kBlockA, true, Events::None};
        case 4:
        case 5:
            return {&kBlockB, true, Events::None};
        case 7:
            return {&kBlockC, false, Events::None};
        case 8:
        case 9:
        case 10:
            return {&kBlockC, false, Events::OldE};
        default:
            return {&kBlockD, false, Events::Current};
    }
}

// ------------------------------------------------------------ reading helpers

bool fail(QString* why, const QString& reason) {
    if (why) *why = reason;
    return false;
}

// A short text of capacity `cap` at `off`: a length byte and `cap` bytes.
bool readShortText(const ByteReader& r, size_t off, size_t cap, QString& out, QString* why) {
    // The whole slot has to be present, even when the text in it is shorter than its capacity.
    if (!r.inRange(off, cap + 1))
        return fail(why, QStringLiteral("text at byte %1 cut off").arg(off));
    const size_t len = r.u8At(off);
    // A longer length would run into the field behind the slot: with capacity 60, a length byte of
    // 61 is refused. Bytes between the length and the capacity are ignored.
    if (len > cap)
        return fail(why, QStringLiteral("text at byte %1 has length %2, more than its %3")
                             .arg(off)
                             .arg(len)
                             .arg(cap));
    out = FromWindows1252(r.bytesAt(off + 1, len));
    return true;
}

// A further line goes after a line break, but only onto a text that has
// begun: lines after an empty first line are dropped.
void appendLine(QString& text, const QString& line) {
    // An empty line in the middle leaves no blank line behind: "a", "", "c" becomes "a", a line
    // break and "c".
    if (line.isEmpty() || text.isEmpty()) return;
    text += QStringLiteral("\r\n") + line;
}

// Line i starts at off + i * (cap + 1), the extra byte being its length. KORRE in version 2 has
// four lines of capacity 80 from 1378, so they start at 1378, 1459, 1540 and 1621 and end at 1702,
// where KORRCALC begins. The offset is computed from the index, so an empty line does not shift
// the ones after it.
bool readLines(const ByteReader& r, size_t off, size_t cap, int lines, QString& out, QString* why) {
    out.clear();
    for (int i = 0; i < lines; ++i) {
        QString line;
        if (!readShortText(r, off + static_cast<size_t>(i) * (cap + 1), cap, line, why))
            return false;
        if (i == 0)
            out = line;
        else
            appendLine(out, line);
    }
    return true;
}

// Called through std::visit with the member pointer of a NumberRow; the type of the member selects
// the read at compile time. The result is not checked here, because readFixedHeader asks the
// reader once at the end.
template <class M>
void readNumber(const ByteReader& r, size_t off, TSaveData& d, M member) {
    using V = std::remove_cvref_t<decltype(d.*member)>;
    if constexpr (std::is_same_v<V, int32_t>) d.*member = r.i32At(off);
    if constexpr (std::is_same_v<V, int64_t>) d.*member = r.i64At(off);
    if constexpr (std::is_same_v<V, double>) d.*member = r.f64At(off);
}

// Any language other than German gets the English text.
QString userDefinedSettingText() {
    const int lang = CurrentLanguage();
    return GetText(textid::measurement::kUserDefinedSetting,
                   lang == kLangGerman ? kLangGerman : kLangEnglish);
}

// The three filter nibbles of GEWICHTUNG (the short Leq follows the rating
// Leq), keeping the low 16 bits as the setters do.
void setFilters(TSaveData& d, int peak, int leq) {
    // Both arguments must fit in four bits, or they would spill into the neighbouring nibble. With
    // GEWICHTUNG 0x5ABC, peak 1 and leq 2 the result is 0x5221: the top nibble of the low 16 bits
    // stays and everything above it is cleared.
    d.GEWICHTUNG = (d.GEWICHTUNG & 0xF000) | peak | (leq << 4) | (leq << 8);
}

// The header of versions 2 to 9 and the rules that fill what the version
// lacks.
bool readFixedHeader(const ByteReader& r, int32_t version, const TsaveItHeader10& initial,
                     TsaveItHeader10& h, QString* why) {
    // Valid only for versions 2 to 5 and 7 to 9; ParseOldMeasurement sends no others here.
    const size_t col = static_cast<size_t>(columnOf(version));
    // Copying the initial record comes first, so that a field marked kNo in the tables, or named
    // in neither table nor rule, keeps the value of a new record.
    h = initial;
    TSaveData& d = h.theData;
    for (const NumberRow& row : kNumbers)
        if (row.off[col] != kNo)
            std::visit([&](auto m) { readNumber(r, static_cast<size_t>(row.off[col]), d, m); },
                       row.member);
    for (const TextRow& row : kTexts) {
        if (row.off[col] == kNo) continue;
        if (!readLines(r, static_cast<size_t>(row.off[col]), static_cast<size_t>(row.cap[col]),
                       row.lines[col], h.*(row.member), why))
            return false;
    }
    QString venue2;
    if (!readShortText(r, static_cast<size_t>(kVenueSecondLine[col]), 100, venue2, why))
        return false;
    // Has to follow the kTexts loop, which sets the first line; if that one is empty, the second
    // is dropped too.
    appendLine(h.LocationText, venue2);
    h.KALOFF = h.KALTEXT;

    // The record counts as current from here on, so later steps must use the version parameter and
    // not this field to find the file's layout.
    d.Version = TDaten::kCurrentVersion;
    d.offValNach = d.offValVor = d.offTimeVor = d.offTimeNach = 0.0;
    d.KORRF = 0.0;
    d.minSPLKorr = -60;
    const TDateTime korrTime = r.f64At(static_cast<size_t>(kCorrectionTime[col]));
    d.korrTimeA = d.korrEMess = korrTime;
    d.korrTimeC = d.korrTimeZ = version >= 7 ? korrTime : 0.0;

    const double peakMax = r.f64At(static_cast<size_t>(kPeakMax[col]));
    // Needs kalVal and korrC, which the kNumbers loop has already read. A ratio of 0.1 with kalVal
    // 120 and korrC 0.5 gives -20 + 120 + 0.5 = 100.5. Zero, negative and NaN ratios fail the
    // comparison and give 0.0, so the logarithm never sees them.
    if (version <= 5)  // a linear amplitude ratio, made a level as the file's own chain gave it
        d.PEAKMaxVal = peakMax > 0.0 ? 20.0 * std::log10(peakMax) + d.kalVal + d.korrC : 0.0;
    else
        d.PEAKMaxVal = peakMax;

    // These layouts end before the fields set here, apart from the peak weighting, which has an
    // offset in versions 2 and 3 alone. The explicit values replace what the copy of the initial
    // record brought along.
    if (version <= 3) {
        const int32_t w = r.i32At(static_cast<size_t>(kPeakWeighting[col]));
        const uint32_t peak = w == 0 ? kFilterC : w == 1 ? kFilterA : kFilterZ;
        setFilters(d, static_cast<int>(peak), static_cast<int>(kFilterA));
        h.textKorrIC.clear();
        h.textKorrIF.clear();
        h.COPYKALFROM.clear();
        h.COPYKORFROM.clear();
        h.COPYDATAFROM.clear();
        d.COPYSTATE = 0;
        d.SVVERSION = ProgramVersion();
        d.CalTimeVMic = 0.0;
        d.CalValVMic = -200.0;
        d.LEQ120 = 0.0;
        d.NachKomma = d.MessDauerFree = 0;
        d.LEQFull = 0.0;
        // Sets three bits and leaves the others as read: 0x012 becomes 0x712.
        if (version == 3) d.GRANGE |= 0x700;  // all three display flags
    } else {
        // From version 4 on the file's single A location also serves the other two; version 8
        // takes the C copy back further down.
        h.textKorrIC = h.textKorrIA;
        h.textKorrIF = h.textKorrIA;
    }
    if (version == 4 || version == 5) {
        d.NachKomma = d.MessDauerFree = 0;
        d.LEQFull = 0.0;
        // Version 5 has its own SVVERSION at 7796, which the kNumbers loop has read and which must
        // not be overwritten.
        if (version == 4) d.SVVERSION = ProgramVersion();
    }
    if (version >= 5) {
        d.PRECISION = -1;
        d.RD2 = 0.0;
        d.KalGain = -200;
        // Versions 8 and 9 read ForceProtId from the file, hence the limit.
        if (version <= 7) d.ForceProtId = 5;
    }
    if (version == 5)
        h.Verordnung = d.MODUSID != 0 ? userDefinedSettingText() : QStringLiteral("DIN 15905-5");
    if (version == 8) {
        // Version 8 wrote no C location; the Z location follows the A one, as
        // in the versions before and after it.
        h.textKorrIC.clear();
    }
    if (version >= 8) d.statusInfo = 0;
    // Without this the count of the initial record would remain, although no events are read for
    // these versions.
    if (version < 8) d.NumSMS = 0;
    // The numbers above are read without single checks; this one test catches a read that went
    // past the end of the header.
    return r.ok() || fail(why, QStringLiteral("header cut off"));
}

// Texts are taken without surrounding blanks, as the current format reads
// them, so that a converted file reads back as it was converted.
void trimTexts(TsaveItHeader10& h) {
    // Runs after the lines are joined, which matters for a first line of blanks alone: it counts
    // as begun, the second line is appended after a break, and the blanks and the break are then
    // trimmed off together.
    for (const TextField& t : textsInRecordOrder())
        h.*(t.member) = TrimBlanks(h.*(t.member));
}

// Call this before resizing a list by a count from the file. It keeps a damaged count from
// requesting a huge allocation, and it keeps a negative one from turning into a huge size_t.
bool checkCount(const ByteReader& r, int32_t count, size_t itemSize, const char* what,
                QString* why) {
    if (count < 0) return fail(why, QStringLiteral("negative %1 count %2").arg(what).arg(count));
    if (!r.fits(count, itemSize))
        return fail(why, QStringLiteral("%1 %2 do not fit in the file").arg(count).arg(what));
    return true;
}

// Takes the whole record off the reader first, so r stands at the next block whatever the fields
// hold, and the offsets of the layout count from the start of the record. `number` is the position
// from 1 and becomes the id where the layout stores none.
bool readBlock(ByteReader& r, const BlockLayout& l, int32_t number, TBlockDaten7& b, QString* why) {
    const ByteReader rec = r.take(l.size);
    if (!r.ok()) return fail(why, QStringLiteral("block cut off"));
    b = TBlockDaten7{};
    if (l.hasId) {
        b.id = rec.i32At(0);
        b.valDif = rec.i32At(4);
    } else {
        b.id = number;
        b.valDif = 0;
    }
    b.dBCMax = rec.f64At(l.dBCMax);
    b.currentCount = rec.i32At(l.currentCount);
    b.PeakHighTime = rec.f64At(l.PeakHighTime);
    b.leq = l.leqExtended ? rec.f80At(l.leq) : rec.f64At(l.leq);
    // None of the four layouts stores leqK or LeqKHighTime, so both get fixed values.
    b.leqK = -1.0;
    b.start = rec.f64At(l.start);
    b.ende = rec.f64At(l.ende);
    b.next = rec.f64At(l.next);
    b.LeqHighTime = rec.f64At(l.LeqHighTime);
    b.LeqKHighTime = 0.0;
    b.clipCount = rec.i32At(l.clipCount);
    const size_t len = rec.u8At(l.remark);
    // Checked before the bytes are fetched. A length within kRemarkMax that still leaves the
    // record is caught by rec.ok() at the end.
    if (len > TBlockDaten7::kRemarkMax)
        return fail(why, QStringLiteral("invalid remark length %1").arg(len));
    const auto text = rec.bytesAt(l.remark + 1, len);
    // The remark keeps the bytes of the file as they are; unlike the header texts it does not go
    // through FromWindows1252.
    b.remark.assign(reinterpret_cast<const char*>(text.data()), text.size());
    return rec.ok() || fail(why, QStringLiteral("block cut off"));
}

bool readOldValue(ByteReader& r, int32_t number, TSaveIT6& v) {
    const ByteReader rec = r.take(kOldValueSize);
    if (!r.ok()) return false;
    v = TSaveIT6{};
    v.id = number;
    v.TimeStamp = rec.f64At(0);
    v.clipCount = rec.i32At(8);
    v.Peak = rec.f64At(12);
    v.LeqK = rec.f64At(20);
    v.leq = rec.f64At(28);
    return true;
}

// Expects r directly behind the header and the texts. The lists lie one after the other without
// markers between them, so a wrong record size in one shifts everything after it. `version` is
// passed in because the header of versions 2 to 9 already carries the current number.
bool readRecords(ByteReader& r, int32_t version, MeasurementContent& out, QString* why) {
    const TSaveData& d = out.header.theData;
    const RecordKinds kinds = recordKinds(version);
    // Each count is checked against what is left once the list before it has been consumed, so the
    // three checks cannot be moved together to the front.
    if (!checkCount(r, d.NumBlock, kinds.blocks->size, "blocks", why)) return false;
    out.blocks.resize(static_cast<size_t>(d.NumBlock));
    for (size_t i = 0; i < out.blocks.size(); ++i)
        if (!readBlock(r, *kinds.blocks, static_cast<int32_t>(i + 1), out.blocks[i], why))
            return false;

    const size_t valueSize = kinds.oldValues ? kOldValueSize : kValueSize;
    if (!checkCount(r, d.NumWerte, valueSize, "values", why)) return false;
    out.values.resize(static_cast<size_t>(d.NumWerte));
    for (size_t i = 0; i < out.values.size(); ++i) {
        const bool read = kinds.oldValues
                              ? readOldValue(r, static_cast<int32_t>(i + 1), out.values[i])
                              : ReadValueRecord(r, out.values[i], why);
        // Replaces a reason that ReadValueRecord may have set, so both layouts report the same
        // one.
        if (!read) return fail(why, QStringLiteral("value cut off"));
    }

    if (kinds.events == Events::None) return true;
    const size_t eventSize = kinds.events == Events::OldE ? kOldEventSize : kCurrentEventMinSize;
    if (!checkCount(r, d.NumSMS, eventSize, "events", why)) return false;
    out.events.resize(static_cast<size_t>(d.NumSMS));
    for (TSMS& e : out.events) {
        if (kinds.events == Events::OldE) {
            // The text offset below counts from the start of this record, and so does the byte
            // position in a failure reason.
            const ByteReader rec = r.take(kOldEventSize);
            if (!r.ok()) return fail(why, QStringLiteral("event cut off"));
            e.zeitpunkt = rec.f64At(0);
            if (!readShortText(rec, 8, kOldEventTextCap, e.meldung, why)) return false;
            e.meldung = TrimBlanks(e.meldung);
        } else {
            e.zeitpunkt = r.f64();
            if (!r.ok()) return fail(why, QStringLiteral("event cut off"));
            if (!ReadTextField(r, e.meldung, why)) return false;
        }
    }
    return true;
}

// Windows-1252 bytes 80 to 9F; the rest of the code page is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

}  // namespace

// Version 6 has neither a column nor a header size here. The other functions rely on this test,
// since recordKinds would silently give an unknown version the layout of version 11.
bool IsOldFormatVersion(int32_t version) {
    return version >= 2 && version <= 11 && version != 6;
}

// Gives exactly one UTF-16 unit per byte, so lengths carry over. Byte 0x96 takes entry 22 of the
// table, U+2013, while 0x41 and 0xE4 keep their value. The five bytes without a character in
// Windows-1252, such as 0x81, map to the control code of the same number.
QString FromWindows1252(std::span<const uint8_t> bytes) {
    QString s(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t b = bytes[i];
        s[static_cast<qsizetype>(i)] =
            QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t{b});
    }
    return s;
}

// After a failure `out` may be partly filled. For versions 10 and 11 a header-only load leaves the
// three counts as stored and does not compare them with the file size.
bool ParseOldMeasurement(std::span<const uint8_t> file, bool complete,
                         const TsaveItHeader10& initial, MeasurementContent& out, QString* why) {
    ByteReader r(file);
    const int32_t version = r.i32();
    if (!r.ok()) return fail(why, QStringLiteral("no format version"));
    if (!IsOldFormatVersion(version))
        return fail(why, QStringLiteral("unknown format version %1").arg(version));
    // Back to byte 0, because the version number is part of the header and all header offsets
    // count from it.
    r = ByteReader(file);
    // A reused `out` would otherwise keep old records after a header-only load, or old events for
    // a version that has none.
    out.blocks.clear();
    out.values.clear();
    out.events.clear();

    if (version >= 10) {
        // The current header and texts, as stored; the record keeps the
        // version number until it is saved.
        const ByteReader head = r.take(kHeaderSize);
        if (!r.ok())
            return fail(why, QStringLiteral("header of version %1 cut off (%2 bytes)")
                                 .arg(version)
                                 .arg(file.size()));
        out.header = TsaveItHeader10{};
        readFields(head, out.header.theData, headerFields());
        for (const TextField& t : textsInFileOrder())
            if (!ReadTextField(r, out.header.*(t.member), why)) return false;
        return !complete || readRecords(r, version, out, why);
    }

    const size_t size = fixedHeaderSize(version);
    const ByteReader head = r.take(size);
    if (!r.ok())
        return fail(why, QStringLiteral("header of version %1 cut off (%2 of %3 bytes)")
                             .arg(version)
                             .arg(file.size())
                             .arg(size));
    if (!readFixedHeader(head, version, initial, out.header, why)) return false;
    trimTexts(out.header);
    TSaveData& d = out.header.theData;
    if (!complete) {
        // A header-only load of version 3 still checks that the records the
        // header announces are there, as its complete load does: a header
        // whose counts the file cannot hold is refused in every mode.
        if (version == 3) {
            // With 2 blocks and 10 values the file needs at least 7009 + 2 * 167 + 10 * 36 = 7703
            // bytes.
            if (!checkCount(r, d.NumBlock, kBlockA.size, "blocks", why)) return false;
            // A copy, moved past the blocks so that the value count is measured against the space
            // behind them. The skip cannot overrun, since the block count has just been checked.
            ByteReader values = r;
            values.skip(static_cast<size_t>(d.NumBlock) * kBlockA.size);
            if (!checkCount(values, d.NumWerte, kOldValueSize, "values", why)) return false;
        }
        // Keeps the counts in step with the lists, which stay empty in a header-only load.
        d.NumBlock = d.NumWerte = d.NumSMS = 0;
        return true;
    }
    return readRecords(r, version, out, why);
}

// Returns -1 when the version cannot be read or is not an old one. If `head` is shorter than the
// header, the result is the header size, which is what has to be there before the counts can be
// seen. Otherwise it is an upper bound: version 2 with 1 block and 10 values gives 5292 + 167 +
// 360 + 8 = 5827.
int64_t OldFileReadBound(std::span<const uint8_t> head) {
    const ByteReader h(head);
    const int32_t version = h.i32At(0);
    if (!h.ok() || !IsOldFormatVersion(version)) return -1;
    // A negative count must not lower the bound; it counts as zero here and is refused later by
    // checkCount.
    const auto n = [](int32_t v) { return std::max<int64_t>(v, 0); };
    const RecordKinds kinds = recordKinds(version);
    const int64_t valueSize = kinds.oldValues ? int64_t{kOldValueSize} : int64_t{kValueSize};
    // Current events vary in size, so the longest possible text is assumed, where readRecords
    // checks against the smallest.
    const int64_t eventSize = kinds.events == Events::OldE      ? int64_t{kOldEventSize}
                              : kinds.events == Events::Current ? 8 + kMaxTextFieldBytes
                                                                : 0;
    int64_t fixed = 0, blocks = 0, values = 0, events = 0;
    if (version >= 10) {
        if (!h.inRange(0, kHeaderSize)) return int64_t{kHeaderSize};
        TSaveData d;
        readFields(h, d, headerFields());
        fixed = kMaxHeaderWithTextsBytes;
        blocks = n(d.NumBlock), values = n(d.NumWerte), events = n(d.NumSMS);
    } else {
        const size_t col = static_cast<size_t>(columnOf(version));
        fixed = static_cast<int64_t>(fixedHeaderSize(version));
        if (!h.inRange(0, static_cast<size_t>(fixed))) return fixed;
        const auto at = [&](const Offsets& o) {
            return o[col] == kNo ? 0 : n(h.i32At(static_cast<size_t>(o[col])));
        };
        blocks = at(kNumBlockAt);
        values = at(kNumWerteAt);
        events = at(kNumSmsAt);
    }
    // Each product stays below 2^31 * 2^12 and their sum far inside Int64.
    return fixed + blocks * static_cast<int64_t>(kinds.blocks->size) + values * valueSize +
           events * eventSize + 8;
}

}  // namespace sonvera
