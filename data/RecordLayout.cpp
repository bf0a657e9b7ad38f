/*
 * Holds the hand-written tables that place the measurement records in a file and hands them out as
 * read-only views. writeFields, readFields and fieldValue walk these views, so one entry here
 * decides what is written, read and listed. The offsets are positions in the file, not in memory:
 * eight-byte fields stand at offsets such as 12 and 20, where a compiler would normally not put
 * them. The header texts have no offsets; they follow one another, so for them the order of the
 * table is the layout.
 */
#include "data/RecordLayout.h"

namespace sonvera {
namespace {

using H = TSaveData;
// clang-format off
constexpr RecordField<H> kHeader[] = {
    {"Version", 0, &H::Version},
    {"DataSize", 4, &H::DataSize},
    {"start", 12, &H::start, true},
    {"GEWICHTUNG", 20, &H::GEWICHTUNG},
    {"LIMITLEQ", 24, &H::LIMITLEQ},
    {"LIMITPEAK", 28, &H::LIMITPEAK},
    {"STOP", 32, &H::STOP, true},
    {"KALTIME", 40, &H::KALTIME, true},
    {"kalVal", 48, &H::kalVal},
    {"offValNach", 56, &H::offValNach},
    {"offValVor", 64, &H::offValVor},
    {"KALART", 72, &H::KALART},
    {"korrTimeA", 76, &H::korrTimeA, true},
    {"korrTimeC", 84, &H::korrTimeC, true},
    {"korrTimeZ", 92, &H::korrTimeZ, true},
    {"offTimeVor", 100, &H::offTimeVor, true},
    {"offTimeNach", 108, &H::offTimeNach, true},
    {"korrEMess", 116, &H::korrEMess, true},
    {"korrA", 124, &H::korrA},
    {"korrC", 132, &H::korrC},
    {"KORRF", 140, &H::KORRF},
    {"KORRTYP", 148, &H::KORRTYP},
    {"MAXVAL", 152, &H::MAXVAL},
    {"WARNPEAK", 160, &H::WARNPEAK},
    {"WARNLEQ", 164, &H::WARNLEQ},
    {"INTERVAL", 168, &H::INTERVAL},
    {"MODUSID", 172, &H::MODUSID},
    {"PRECISION", 176, &H::PRECISION},
    {"LEQMaxVal", 180, &H::LEQMaxVal},
    {"LEQMaxTime", 188, &H::LEQMaxTime, true},
    {"PEAKMaxVal", 196, &H::PEAKMaxVal},
    {"PEAKMaxTime", 204, &H::PEAKMaxTime, true},
    {"LEQKMaxVal", 212, &H::LEQKMaxVal},
    {"LEQKMaxTime", 220, &H::LEQKMaxTime, true},
    {"GRANGE", 228, &H::GRANGE},
    {"GTOP", 232, &H::GTOP},
    {"DAUERLEQ", 236, &H::DAUERLEQ},
    {"DAUERLEQKURZ", 240, &H::DAUERLEQKURZ},
    {"PEAKWERTE", 244, &H::PEAKWERTE},
    {"NumBlock", 248, &H::NumBlock},
    {"NumWerte", 252, &H::NumWerte},
    {"COPYSTATE", 256, &H::COPYSTATE},
    {"SVVERSION", 260, &H::SVVERSION},
    {"CalTimeVMic", 268, &H::CalTimeVMic, true},
    {"CalValVMic", 276, &H::CalValVMic},
    {"LEQ120", 284, &H::LEQ120},
    {"NachKomma", 292, &H::NachKomma},
    {"MessDauerFree", 296, &H::MessDauerFree},
    {"LEQFull", 300, &H::LEQFull},
    {"RD2", 308, &H::RD2},
    {"ForceProtId", 316, &H::ForceProtId},
    {"NumSMS", 320, &H::NumSMS},
    {"KalGain", 324, &H::KalGain},
    {"statusInfo", 328, &H::statusInfo},
    {"minSPLKorr", 332, &H::minSPLKorr},
    {"options", 336, &H::options},
    {"i1", 340, &H::i1},
};

using V = TSaveIT6;
// The fields adjoin without gaps: TimeStamp takes bytes 8 to 15, clipCount 16 to 19, and leq at 36
// takes the last eight of the 44 bytes in kValueSize. Changing an offset changes what is read from
// files already written.
constexpr RecordField<V> kValue[] = {
    {"id", 0, &V::id},
    {"valDif", 4, &V::valDif},
    {"TimeStamp", 8, &V::TimeStamp, true},
    {"clipCount", 16, &V::clipCount},
    {"Peak", 20, &V::Peak},
    {"LeqK", 28, &V::LeqK},
    {"leq", 36, &V::leq},
};

using B = TBlockDaten7;
// clipCount ends at 84 + 4 = 88, which is kRemarkOffset. The remark's length byte and 100 bytes
// reach 189, and three further bytes complete the 192 of kBlockSize.
constexpr RecordField<B> kBlock[] = {
    {"id", 0, &B::id},
    {"valDif", 4, &B::valDif},
    {"dBCMax", 8, &B::dBCMax},
    {"currentCount", 16, &B::currentCount},
    {"PeakHighTime", 20, &B::PeakHighTime, true},
    {"leq", 28, &B::leq},
    {"leqK", 36, &B::leqK},
    {"start", 44, &B::start, true},
    {"ende", 52, &B::ende, true},
    {"next", 60, &B::next, true},
    {"LeqHighTime", 68, &B::LeqHighTime, true},
    {"LeqKHighTime", 76, &B::LeqKHighTime, true},
    {"clipCount", 84, &B::clipCount},
};

using T = TsaveItHeader10;
// An entry too few would still compile and leave a null name and member at the end for the text
// loops to use, so kHeaderTextCount has to change together with this list.
const std::array<TextField, kHeaderTextCount> kTextsRecord = {{
    {"Soundkarte", &T::Soundkarte}, {"Ort", &T::Ort}, {"Plz", &T::Plz},
    {"LocationText", &T::LocationText}, {"Adresse", &T::Adresse},
    {"Veranstaltung", &T::Veranstaltung}, {"Veranstalter", &T::Veranstalter},
    {"Verantwortlicher", &T::Verantwortlicher}, {"ZEITRAUM", &T::ZEITRAUM},
    {"Verordnung", &T::Verordnung}, {"KALTEXT", &T::KALTEXT}, {"KALOFF", &T::KALOFF},
    {"textKorrIA", &T::textKorrIA}, {"textKorrIC", &T::textKorrIC},
    {"textKorrIF", &T::textKorrIF}, {"KORRE", &T::KORRE}, {"KORRCALC", &T::KORRCALC},
    {"LimitText", &T::LimitText}, {"PAFIRMA", &T::PAFIRMA},
    {"UNTERSCHREIB", &T::UNTERSCHREIB}, {"PAKONTAKT", &T::PAKONTAKT},
    {"HINWEIS", &T::HINWEIS}, {"PA", &T::PA}, {"KORMAXPos", &T::KORMAXPos},
    {"KORMESSPos", &T::KORMESSPos}, {"myOwnName", &T::myOwnName},
    {"COPYKALFROM", &T::COPYKALFROM}, {"COPYKORFROM", &T::COPYKORFROM},
    {"COPYDATAFROM", &T::COPYDATAFROM},
}};
// clang-format on

std::array<TextField, kHeaderTextCount> fileOrder() {
    // The file keeps the record order except that KALOFF moves to the end.
    std::array<TextField, kHeaderTextCount> out{};
    // KALOFF stands at index 11 of the record order, so textKorrIA moves from 12 to 11 and
    // COPYDATAFROM from 28 to 27.
    size_t n = 0;
    for (const TextField& t : kTextsRecord)
        if (t.member != &T::KALOFF) out[n++] = t;
    // This relies on KALOFF occurring exactly once in the table: the other 28 entries leave n at
    // 28, the last valid index.
    out[n] = {"KALOFF", &T::KALOFF};
    return out;
}

}  // namespace

// The view points at a table that lasts as long as the program, so a caller may keep it. The last
// entry starts at 340 and its four bytes end at kHeaderSize, 344.
std::span<const RecordField<TSaveData>> headerFields() {
    return kHeader;
}
std::span<const RecordField<TSaveIT6>> valueFields() {
    return kValue;
}
std::span<const RecordField<TBlockDaten7>> blockFields() {
    return kBlock;
}
const std::array<TextField, kHeaderTextCount>& textsInRecordOrder() {
    return kTextsRecord;
}
const std::array<TextField, kHeaderTextCount>& textsInFileOrder() {
    // Built on the first call and shared afterwards; the language runs this initialisation once
    // even when several threads arrive together.
    static const std::array<TextField, kHeaderTextCount> order = fileOrder();
    return order;
}

}  // namespace sonvera
