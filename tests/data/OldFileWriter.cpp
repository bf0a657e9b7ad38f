/*
 * Builds measurement files of format versions 2 to 5 and 7 to 11 in memory from an OldSample. Up
 * to version 9 the header is a zeroed buffer into which a table places each named field at its
 * offset; from version 10 the writers of the current format produce it. Blocks, values and events
 * are then appended in that order, in the record layout that belongs to the version, and versions
 * 10 and 11 end with a mark. The counts in the header come from the sample's header data and not
 * from its lists, so a changed list needs its count changed too.
 */
#include "OldFileWriter.h"

#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "DataTestSupport.h"
#include "data/ByteIO.h"
#include "data/MeasurementFile.h"
#include "data/ProgramClock.h"
#include "data/RecordLayout.h"

namespace sonvera::test {
namespace {

// Columns: versions 2, 3, 4, 5, 7, 8, 9.
constexpr int N = -1;
using Cols = std::array<int, 7>;

// Turns a version into its column of the tables. There is no column for 6, so version 7 is column
// 4 and not 5. Versions 6, 10 and 11 throw here, which keeps a wrong index from reaching the
// arrays.
int col(int version) {
    switch (version) {
        case 2:
            return 0;
        case 3:
            return 1;
        case 4:
            return 2;
        case 5:
            return 3;
        case 7:
            return 4;
        case 8:
            return 5;
        case 9:
            return 6;
    }
    throw std::invalid_argument("no fixed header for this version");
}

// The kind fixes both the bytes written and the alternative that the sample's variant must hold:
// int32_t, int64_t, double or QStringList. With another alternative std::get throws
// std::bad_variant_access.
enum class Kind { I32, I64, F64, Text };
// One header field with its offset in each version, N where the version has none. A text takes
// lines * (cap + 1) bytes, because each line has its own length byte: calText in version 2 starts
// at 884 and takes 2 * 61 = 122 bytes, so calValue follows at 1006.
struct Row {
    const char* name;
    Kind kind;
    Cols off;
    Cols cap = {};    // texts: characters per line
    Cols lines = {};  // texts: lines stored
};

// Gives the same number to each version's column, for capacities and line counts that never
// changed between versions.
constexpr Cols all(int v) {
    return {v, v, v, v, v, v, v};
}

// clang-format off
const Row kRows[] = {
    //                                   2     3     4     5     7     8     9
    {"version",        Kind::I32,  {    0,    0,    0,    0,    0,    0,    0}},
    {"venue1",         Kind::Text, {    4,    4,    4,   12,   12,   12,   12}, all(100), all(1)},
    {"start",          Kind::F64,  {  105,  105,  108,  116,  116,  116,  116}},
    {"soundcard",      Kind::Text, {  113,  113,  116,  124,  124,  124,  124},
                                   {   60,   60,   60,   60,   60,  100,  100}, all(1)},
    {"town",           Kind::Text, {  174,  174,  177,  185,  185,  225,  225}, all(60), all(1)},
    {"postcode",       Kind::Text, {  235,  235,  238,  246,  246,  286,  286}, all(6), all(1)},
    {"venue2",         Kind::Text, {  242,  242,  245,  253,  253,  293,  293}, all(100), all(1)},
    {"address",        Kind::Text, {  343,  343,  346,  354,  354,  394,  394}, all(100), all(1)},
    {"event",          Kind::Text, {  444,  444,  447,  455,  455,  495,  495}, all(100), all(1)},
    {"organiser",      Kind::Text, {  545,  545,  548,  556,  556,  596,  596}, all(100), all(1)},
    {"company",        Kind::Text, {  646,  646,  649,  657,  657,  697,  697}, all(100), all(1)},
    {"period",         Kind::Text, {  747,  747,  750,  758,  758,  798,  798}, all(100), all(1)},
    {"regulation",     Kind::Text, {    N,    N,    N,    N,  859,  899,  899}, all(100), all(1)},
    {"peakWeighting",  Kind::I32,  {  848,  848,    N,    N,    N,    N,    N}},
    {"limitLeq",       Kind::I32,  {  852,  852,  856,  864,  964, 1004, 1004}},
    {"limitPeak",      Kind::I32,  {  856,  856,  860,  868,  968, 1008, 1008}},
    {"end",            Kind::F64,  {  860,  860,  864,  872,  972, 1012, 1012}},
    {"calTime",        Kind::F64,  {  868,  868,  872,  880,  980, 1020, 1020}},
    {"calText",        Kind::Text, {  884,  884,  888,  896,  996, 1036, 1036}, all(60), all(2)},
    {"calValue",       Kind::F64,  { 1006, 1006, 1012, 1020, 1120, 1160, 1160}},
    {"corrTime",       Kind::F64,  { 1026, 1026, 1032, 1040, 1140, 1180, 1180}},
    {"corrC",          Kind::F64,  { 1034, 1034, 1040, 1048, 1148, 1188, 1188}},
    {"corrA",          Kind::F64,  { 1042, 1042, 1048, 1056, 1156, 1196, 1196}},
    {"corrKind",       Kind::I32,  { 1050, 1050, 1056, 1064, 1164, 1204, 1204}},
    {"corrLocation",   Kind::Text, { 1054, 1054, 1060, 1068, 1168, 1208, 1208}, all(80), all(4)},
    {"corrMeasurement",Kind::Text, { 1378, 1378, 1384, 1392, 1492, 1532, 1532}, all(80), all(4)},
    {"corrCalc",       Kind::Text, { 1702, 1702, 1708, 1716, 1816, 1856, 1856}, all(80), all(4)},
    {"limitText",      Kind::Text, { 2026, 2026, 2032, 2040, 2140, 2180, 2180}, all(60), all(3)},
    {"maxCalc",        Kind::F64,  { 2209, 2209, 2216, 2224, 2324, 2364, 2364}},
    {"soundCompany",   Kind::Text, { 2217, 2217, 2224, 2232, 2332, 2372, 2372}, all(100), all(1)},
    {"signatory",      Kind::Text, { 2318, 2318, 2325, 2333, 2433, 2473, 2473}, all(100), all(1)},
    {"soundContact",   Kind::Text, { 2419, 2419, 2426, 2434, 2534, 2574, 2574}, all(100), all(1)},
    {"notes",          Kind::Text, { 2520, 2520, 2527, 2535, 2635, 2675, 2675}, all(100),
                                   {    8,   25,   25,   25,   25,   25,   25}},
    {"soundSystem",    Kind::Text, { 3328, 5045, 5052, 5060, 5160, 5200, 5200}, all(100), all(6)},
    {"loudestPos",     Kind::Text, { 4136, 5853, 5860, 5868, 5968, 6008, 6008}, all(100), all(4)},
    {"measurePos",     Kind::Text, { 4540, 6257, 6264, 6272, 6372, 6412, 6412}, all(100), all(4)},
    {"warnPeak",       Kind::I32,  { 4944, 6661, 6668, 6676, 6776, 6816, 6816}},
    {"warnLeq",        Kind::I32,  { 4948, 6665, 6672, 6680, 6780, 6820, 6820}},
    {"interval",       Kind::I32,  { 4952, 6669, 6676, 6684, 6784, 6824, 6824}},
    {"mode",           Kind::I32,  { 4956, 6673, 6680, 6688, 6788, 6828, 6828}},
    {"ownName",        Kind::Text, { 4960, 6677, 6684, 6692, 6792, 6832, 6832}, all(255), all(1)},
    {"leqMax",         Kind::F64,  { 5216, 6933, 6940, 6948, 7048, 7088, 7088}},
    {"leqMaxTime",     Kind::F64,  { 5224, 6941, 6948, 6956, 7056, 7096, 7096}},
    {"peakMax",        Kind::F64,  { 5232, 6949, 6956, 6964, 7064, 7104, 7104}},
    {"peakMaxTime",    Kind::F64,  { 5240, 6957, 6964, 6972, 7072, 7112, 7112}},
    {"leqKMax",        Kind::F64,  { 5248, 6965, 6972, 6980, 7080, 7120, 7120}},
    {"leqKMaxTime",    Kind::F64,  { 5256, 6973, 6980, 6988, 7088, 7128, 7128}},
    {"graphRange",     Kind::I32,  { 5264, 6981, 6988, 6996, 7096, 7136, 7136}},
    {"graphTop",       Kind::I32,  { 5268, 6985, 6992, 7000, 7100, 7140, 7140}},
    {"ratingPeriod",   Kind::I32,  { 5272, 6989, 6996, 7004, 7104, 7144, 7144}},
    {"shortPeriod",    Kind::I32,  { 5276, 6993, 7000, 7008, 7108, 7148, 7148}},
    {"peakConstant",   Kind::I32,  { 5280, 6997, 7004, 7012, 7112, 7152, 7152}},
    {"numBlocks",      Kind::I32,  { 5284, 7001, 7008, 7016, 7116, 7156, 7156}},
    {"numValues",      Kind::I32,  { 5288, 7005, 7012, 7020, 7120, 7160, 7160}},
    {"calFrom",        Kind::Text, {    N,    N, 7016, 7024, 7124, 7164, 7164},
                                   {    N,    N,  100,  255,  255,  255,  255}, all(1)},
    {"corrFrom",       Kind::Text, {    N,    N, 7117, 7280, 7380, 7420, 7420},
                                   {    N,    N,  100,  255,  255,  255,  255}, all(1)},
    {"dataFrom",       Kind::Text, {    N,    N, 7218, 7536, 7636, 7676, 7676},
                                   {    N,    N,  100,  255,  255,  255,  255}, all(1)},
    {"copyMode",       Kind::I32,  {    N,    N, 7320,    N, 7892, 7932, 7932}},
    {"programVersion", Kind::I64,  {    N,    N,    N, 7796, 7896, 7936, 7936}},
    {"vmicTime",       Kind::F64,  {    N,    N, 7332, 7804, 7904, 7944, 7944}},
    {"vmicValue",      Kind::F64,  {    N,    N, 7340, 7812, 7912, 7952, 7952}},
    {"decimals",       Kind::I32,  {    N,    N,    N,    N, 7928, 7968, 7968}},
    {"plannedDuration",Kind::I32,  {    N,    N,    N,    N, 7932, 7972, 7972}},
    {"leqFull",        Kind::F64,  {    N,    N,    N,    N, 7936, 7976, 7976}},
    {"reportFlags",    Kind::I32,  {    N,    N,    N,    N,    N, 8000, 8000}},
    {"numEvents",      Kind::I32,  {    N,    N,    N,    N,    N, 8004, 8004}},
};
// clang-format on
constexpr Cols kHeaderSizes = {5292, 7009, 7356, 7852, 7968, 8012, 8016};

// Writes the low n bytes of v, the least significant first, whatever the byte order of the
// machine: 0x3FFF with n = 2 becomes FF 3F. A position past the end of the buffer throws, because
// at() checks it.
void putLE(std::vector<uint8_t>& b, size_t off, uint64_t v, size_t n) {
    for (size_t i = 0; i < n; ++i)
        b.at(off + i) = static_cast<uint8_t>(v >> (8 * i));
}
// The double is stored as its bit pattern, without any rounding or text form: 1.0 is
// 0x3FF0000000000000 and ends in the bytes F0 3F.
void putF64(std::vector<uint8_t>& b, size_t off, double v) {
    putLE(b, off, std::bit_cast<uint64_t>(v), 8);
}
// Ten bytes in the order the x87 format has in memory: the 64-bit significand first, then sign and
// exponent together in two bytes.
void putExt(std::vector<uint8_t>& b, size_t off, Extended e) {
    putLE(b, off, e.significand, 8);
    putLE(b, off + 8, e.signExponent, 2);
}
// A short text of capacity `cap` (length byte and `cap` bytes).
void putShort(std::vector<uint8_t>& b, size_t off, size_t cap, const std::string& bytes) {
    // The check comes before the length is narrowed to one byte. The largest capacity in use is
    // 255, so a length that passes fits that byte.
    if (bytes.size() > cap) throw std::invalid_argument("text longer than its field");
    // Only the length and the text are written; the rest of the field keeps the zeros of the
    // buffer. The caller's offset and capacity must lie inside the buffer, as the copy does not
    // check them.
    b.at(off) = static_cast<uint8_t>(bytes.size());
    std::memcpy(b.data() + off + 1, bytes.data(), bytes.size());
}

// Walks the table and looks each row up in the sample, not the other way round. A sample field
// that this version lacks is therefore skipped without an error, and a table field the sample
// lacks stays zero, which reads as 0 or as an empty text.
std::vector<uint8_t> fixedHeader(int version, const OldSample& s) {
    const int c = col(version);
    // The zeros matter: they fill the gaps between fields, the unused ends of texts and the lines
    // that are not given.
    std::vector<uint8_t> b(static_cast<size_t>(kHeaderSizes[c]), 0);
    for (const Row& r : kRows) {
        // This has to come before the cast below, which would turn -1 into a huge offset.
        if (r.off[c] == N) continue;
        const size_t off = static_cast<size_t>(r.off[c]);
        // The version number comes from the argument, so a sample can't contradict the layout it
        // is written in.
        if (std::string_view(r.name) == "version") {
            putLE(b, off, static_cast<uint32_t>(version), 4);
            continue;
        }
        const auto it = s.fields.find(r.name);
        if (it == s.fields.end()) continue;
        switch (r.kind) {
            case Kind::I32:
                putLE(b, off, static_cast<uint32_t>(std::get<int32_t>(it->second)), 4);
                break;
            case Kind::I64:
                putLE(b, off, static_cast<uint64_t>(std::get<int64_t>(it->second)), 8);
                break;
            case Kind::F64:
                putF64(b, off, std::get<double>(it->second));
                break;
            case Kind::Text: {
                // Line i starts at off + i * (cap + 1): corrLocation in version 2 has its lines at
                // 1054, 1135, 1216 and 1297. Lines beyond what the layout stores are dropped, such
                // as a ninth line of notes in version 2, which stores 8 where later versions store
                // 25.
                const QStringList& lines = std::get<QStringList>(it->second);
                const size_t cap = static_cast<size_t>(r.cap[c]);
                for (int i = 0; i < lines.size() && i < r.lines[c]; ++i)
                    putShort(b, off + static_cast<size_t>(i) * (cap + 1), cap,
                             ToWindows1252(lines[i]));
                break;
            }
        }
    }
    return b;
}

// Block layouts: size, whether id and valDif lead, the field offsets and
// whether leq is extended.
struct BlockLayout {
    size_t size, dBCMax, count, peakTime, leq, start, ende, next, leqTime, clip, remark;
    bool hasId, extended;
};
// The extended leq takes the ten bytes 20 to 29. Here start follows directly at 30, whereas kB
// leaves two bytes unused and puts it at 32. The remark takes 101 bytes with its length, so this
// record ends at 66 + 101 = 167 without padding.
const BlockLayout kA = {167, 0, 8, 12, 20, 30, 38, 46, 54, 62, 66, false, true};
const BlockLayout kB = {172, 0, 8, 12, 20, 32, 40, 48, 56, 64, 68, false, true};
// The same as kB, moved up by the 8 bytes of id and valDif: leq goes from 20 to 28, the remark
// from 68 to 76 and the size from 172 to 180.
const BlockLayout kC = {180, 8, 16, 20, 28, 40, 48, 56, 64, 72, 76, true, true};
// With leq as an ordinary double, start follows at 28 + 8 = 36 with no gap. The remark ends at 72
// + 101 = 173, and three zero bytes fill the record to 176.
const BlockLayout kD = {176, 8, 16, 20, 28, 36, 44, 52, 60, 68, 72, true, false};

// Fills a zeroed record of the layout's full size and appends it whole, so padding and the unused
// part of the remark are zero and the next block starts exactly l.size bytes later.
void appendBlock(std::vector<uint8_t>& out, const BlockLayout& l, const OldBlock& b) {
    std::vector<uint8_t> r(l.size, 0);
    if (l.hasId) {
        putLE(r, 0, static_cast<uint32_t>(b.id), 4);
        putLE(r, 4, static_cast<uint32_t>(b.valDif), 4);
    }
    putF64(r, l.dBCMax, b.dBCMax);
    putLE(r, l.count, static_cast<uint32_t>(b.currentCount), 4);
    putF64(r, l.peakTime, b.peakHighTime);
    // Both forms of leq are in the block, and the layout decides which one is written. A test that
    // changes the level must change the one its version uses.
    if (l.extended)
        putExt(r, l.leq, b.leqExtended);
    else
        putF64(r, l.leq, b.leq);
    putF64(r, l.start, b.start);
    putF64(r, l.ende, b.ende);
    putF64(r, l.next, b.next);
    putF64(r, l.leqTime, b.leqHighTime);
    putLE(r, l.clip, static_cast<uint32_t>(b.clipCount), 4);
    putShort(r, l.remark, 100, b.remark);
    out.insert(out.end(), r.begin(), r.end());
}

// The packed 36-byte value of versions 2 to 5, which has no place for id and valDif. Tests that
// cut off one value rely on this size.
void appendOldValue(std::vector<uint8_t>& out, const TSaveIT6& v) {
    std::vector<uint8_t> r(36, 0);
    putF64(r, 0, v.TimeStamp);
    putLE(r, 8, static_cast<uint32_t>(v.clipCount), 4);
    putF64(r, 12, v.Peak);
    putF64(r, 20, v.LeqK);
    putF64(r, 28, v.leq);
    out.insert(out.end(), r.begin(), r.end());
}

// A fixed record of 112 bytes: 8 for the time, one length byte and up to 103 characters. A longer
// text throws in putShort.
void appendOldEvent(std::vector<uint8_t>& out, const OldEvent& e) {
    std::vector<uint8_t> r(112, 0);
    putF64(r, 0, e.time);
    putShort(r, 8, 103, ToWindows1252(e.text));
    out.insert(out.end(), r.begin(), r.end());
}

}  // namespace

// The fields name this number from version 5 on. It is const and still visible to the tests
// because the header declares it extern.
const int64_t kFileProgramVersion = PackVersion(3, 1, 4, 1);

static QStringList lines(std::initializer_list<const char*> l) {
    QStringList out;
    for (const char* s : l)
        out << QString::fromUtf8(s);
    return out;
}

// The fields every version writes that its layout has; texts with characters
// outside ASCII, blanks to trim, empty lines to skip.
OldSample sample(int version) {
    OldSample s;
    auto& f = s.fields;
    const bool ratio = version <= 5;  // the peak maximum as an amplitude ratio
    // One map serves versions 2 to 9, since the writer skips what a layout lacks; only peakMax
    // depends on the version. Each value must have the type its table row asks for, and numBlocks,
    // numValues and numEvents must agree with the lists filled below.
    f = {
        {"venue1", lines({"Festhalle Köln"})},
        {"venue2", lines({"Halle 2"})},
        {"start", kDay + 0.25},
        {"soundcard", lines({"Fireface – USB"})},
        {"town", lines({"  Köln "})},
        {"postcode", lines({"50667"})},
        {"address", lines({"Straße 1"})},
        {"event", lines({"„Open Air“"})},
        {"organiser", lines({"Kultur € GmbH"})},
        {"company", lines({"Mess & Co"})},
        {"period", lines({"20:00—23:00"})},
        {"regulation", lines({"Eigene Vorgabe"})},
        {"peakWeighting", int32_t{1}},
        {"limitLeq", int32_t{97}},
        {"limitPeak", int32_t{133}},
        {"end", kDay + 0.75},
        {"calTime", kDay - 0.5},
        {"calText", lines({"Kalibrator 94 dB", "Nr. 7"})},
        {"calValue", 93.75},
        {"corrTime", kDay - 0.4},
        {"corrC", 1.25},
        {"corrA", -0.5},
        {"corrKind", int32_t{3}},
        {"corrLocation", lines({"Bühne links", "Reihe 3", "", "hinten"})},
        {"corrMeasurement", lines({"Rosa Rauschen", "", "zweite Messung", ""})},
        {"corrCalc", lines({"Mittelwert"})},
        {"limitText", lines({"Grenzwert 99 dB", "Spitze 135 dB"})},
        {"maxCalc", 101.5},
        {"soundCompany", lines({"PA-Verleih"})},
        {"signatory", lines({"Jürgen Maß"})},
        {"soundContact", lines({"0221 123"})},
        // An empty first line: the notes after it are dropped.
        {"notes", lines({"", "verloren", "auch verloren"})},
        {"soundSystem", lines({"Line Array", "Subwoofer ×4"})},
        {"loudestPos", lines({"Reihe 1 Mitte"})},
        {"measurePos", lines({"FOH", "Höhe 2 m"})},
        {"warnPeak", int32_t{130}},
        {"warnLeq", int32_t{95}},
        {"interval", int32_t{30}},
        {"mode", int32_t{1}},
        {"ownName", lines({"C:\\Messungen\\alt.svm"})},
        {"leqMax", 98.25},
        {"leqMaxTime", kDay + 0.5},
        {"peakMax", ratio ? 2.0 : 131.5},
        {"peakMaxTime", kDay + 0.51},
        {"leqKMax", 101.125},
        {"leqKMaxTime", kDay + 0.52},
        {"graphRange", int32_t{80 | 0x300}},
        {"graphTop", int32_t{130}},
        {"ratingPeriod", int32_t{1800}},
        {"shortPeriod", int32_t{10}},
        {"peakConstant", int32_t{2}},
        {"numBlocks", int32_t{2}},
        {"numValues", int32_t{3}},
        {"calFrom", lines({"kal.svm"})},
        {"corrFrom", lines({"korr.svm"})},
        {"dataFrom", lines({""})},
        {"copyMode", int32_t{2}},
        {"programVersion", kFileProgramVersion},
        {"vmicTime", kDay - 10},
        {"vmicValue", 114.0},
        {"decimals", int32_t{1}},
        {"plannedDuration", int32_t{120}},
        {"leqFull", 96.5},
        {"reportFlags", int32_t{3}},
        {"numEvents", int32_t{2}},
    };
    for (int i = 0; i < 2; ++i) {
        OldBlock b;
        b.id = 20 + i;
        b.valDif = -1;
        b.dBCMax = 128.5 + i;
        b.currentCount = i + 1;
        b.peakHighTime = kDay + 0.3 + i * 0.1;
        // Not exactly doubles: below and above the halfway point.
        b.leqExtended = test::WidenWithExtraBits(i == 0 ? 93.4 : 88.7, i == 0 ? 0x3FF : 0x401);
        b.leq = i == 0 ? 93.4 : 88.7;
        // 1/48 of a day is half an hour, so the second block starts exactly where the first one
        // ends.
        b.start = kDay + 0.25 + i / 48.0;
        b.ende = b.start + 1 / 48.0;
        b.next = b.ende;
        b.leqHighTime = b.start + 0.001;
        b.clipCount = 3 + i;
        // The remark is written without conversion, so this is the single byte E4 in the file. The
        // empty second remark covers a length of zero.
        b.remark = i == 0 ? "Block \xE4" : "";
        s.blocks.push_back(b);
    }
    for (int i = 0; i < 3; ++i)
        s.values.push_back(test::makeValue(10 + i, kDay + 0.25 + i / 1440.0, 120 + i, 95.5, 90.25));
    s.events = {{kDay + 0.3, QStringLiteral("Grenzwert überschritten")},
                {kDay + 0.4, QStringLiteral("Audio gestoppt …")}};
    // Versions 10 and 11: the current header, as a record of today would have it.
    TDaten d;
    d.SetORT(QStringLiteral("Düsseldorf"));
    d.SetHinweisText(QStringLiteral("Zeile 1\r\nZeile 2"));
    d.SetMaxLEQ(98);
    d.SetStartTime(kDay + 0.25);
    d.SetCalTime(kDay - 0.5);
    d.SetCalVal(93.5);
    s.current = d.GetHeader();
    // The record d has no blocks, values or events of its own, so its counts are set by hand to
    // the sizes of the lists above.
    s.current.theData.NumBlock = 2;
    s.current.theData.NumWerte = 3;
    s.current.theData.NumSMS = 2;
    return s;
}

// A double leaves out its leading 1 bit, while the extended format stores it. The bit is added,
// the 53 bits are moved to the top and the 11 bits below are free for extraBits. Half a unit of
// the double's last place is 0x400 there: 0x3FF rounds down and 0x401 rounds up. Zero, subnormals,
// infinity and NaN would come out wrong, as the leading 1 is added regardless.
Extended WidenWithExtraBits(double d, uint16_t extraBits) {
    const uint64_t bits = std::bit_cast<uint64_t>(d);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    Extended e;
    e.significand = (((uint64_t{1} << 52) | fraction) << 11) | (extraBits & 0x7FF);
    // Changes the exponent bias from 1023 to 16383, so that 1.0 gets 0x3FFF, and moves the sign
    // from bit 63 to bit 15.
    e.signExponent = static_cast<uint16_t>(((bits >> 63) << 15) | (biased - 1023 + 16383));
    return e;
}

// Throws for versions 6, 10 and 11, which have no fixed header size in the table.
size_t OldHeaderSize(int version) {
    return static_cast<size_t>(kHeaderSizes[col(version)]);
}

// A name that is in the table but not in this version gives -1, while a name that is not in the
// table at all throws, so a misspelt name does not pass for a missing field.
int OldFieldOffset(int version, const std::string& name) {
    for (const Row& r : kRows)
        if (name == r.name) return r.off[col(version)];
    throw std::invalid_argument("no such field: " + name);
}

std::string ToWindows1252(const QString& s) {
    static const std::map<char16_t, uint8_t> own = {
        {u'€', 0x80}, {u'„', 0x84}, {u'…', 0x85}, {u'“', 0x93},
        {u'”', 0x94}, {u'–', 0x96}, {u'—', 0x97}, {u'™', 0x99},
    };
    std::string out;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        // Code points 0x80 to 0x9F are left out because Windows-1252 uses those bytes for other
        // characters. These are looked up in the map, as the euro sign U+20AC becoming 0x80.
        // Anything else throws, so a fixture can't lose a character unnoticed.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
            out += static_cast<char>(u);
        else if (const auto it = own.find(u); it != own.end())
            out += static_cast<char>(it->second);
        else
            throw std::invalid_argument("character not in the fixture code page");
    }
    return out;
}

// For version 6 this throws, because fixedHeader finds no column for it.
std::vector<uint8_t> WriteOldFile(int version, const OldSample& s) {
    std::vector<uint8_t> out;
    if (version >= 10) {
        // The current header and texts, as the current format writes them.
        ByteWriter w;
        w.zeros(kHeaderSize);
        // A copy, because the sample is const and carries the version number of the current
        // format.
        TSaveData d = s.current.theData;
        d.Version = version;
        writeFields(w, 0, d, headerFields());
        for (const TextField& t : textsInFileOrder())
            WriteTextField(w, s.current.*(t.member));
        out = w.release();
    } else {
        out = fixedHeader(version, s);
    }
    // Versions 2 and 3 use kA, 4 and 5 kB, 7 to 10 kC and 11 kD. Version 10 thus joins the current
    // header with the older block that has an extended leq.
    const BlockLayout& bl = version <= 3 ? kA : version <= 5 ? kB : version <= 10 ? kC : kD;
    for (const OldBlock& b : s.blocks)
        appendBlock(out, bl, b);
    for (const TSaveIT6& v : s.values) {
        if (version <= 5) {
            appendOldValue(out, v);
        } else {
            ByteWriter w;
            WriteValueRecord(w, v);
            out.insert(out.end(), w.data().begin(), w.data().end());
        }
    }
    // The sample has events for every version, but the format stores them from 8 on. Up to 10 they
    // are fixed records in the single-byte code page; version 11 writes the time and then a text
    // field as in the header.
    if (version >= 8) {
        for (const OldEvent& e : s.events) {
            if (version <= 10) {
                appendOldEvent(out, e);
            } else {
                ByteWriter w;
                w.f64(e.time);
                WriteTextField(w, e.text);
                out.insert(out.end(), w.data().begin(), w.data().end());
            }
        }
    }
    if (version >= 10) {
        ByteWriter w;
        w.i64(kEndMark);
        out.insert(out.end(), w.data().begin(), w.data().end());
    }
    return out;
}

}  // namespace sonvera::test
