// Fuzz target: a measurement file of any content, loaded in every mode. A
// load must never crash, hang or leak; a complete load that succeeds must
// write back a file that reads again to the same bytes. The same bytes are
// also read as each kind of backup file of a running measurement, and what
// the reader takes from them is rebuilt into a measurement file that must
// read back. The bytes are also read as a file of each older format
// version, and their first ten bytes as an 80-bit extended float, checked
// against the FPU where long double is that format. The replay also
// compares each seed's results with the ones it is known to give.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "LoadFuzz.h"
#include "data/MeasurementFile.h"
#include "data/OldVersions.h"
#include "data/RestoreBackup.h"
#include "tests/support/ScriptedOperator.h"

namespace {

void checkRoundTrip(const sonvera::TDaten& d) {
    using namespace sonvera;
    MeasurementContent c;
    c.header = d.GetHeader();
    for (int i = 0; i < d.GetNumBlocks(); ++i)
        d.GetBlock(i, c.blocks.emplace_back());
    for (int i = 0; i < d.GetWerteAnzahl(); ++i)
        c.values.push_back(d.GetWert(i));
    for (int i = 0; i < d.GetSmsCount(); ++i)
        c.events.push_back(d.GetSms(i));
    const std::vector<uint8_t> first = SerializeMeasurement(c);
    MeasurementContent back;
    if (!ParseMeasurement(first, true, back)) std::abort();
    if (SerializeMeasurement(back) != first) std::abort();
}

void readAsBackup(const uint8_t* data, size_t size) {
    using namespace sonvera;
    const std::span<const uint8_t> bytes(data, size);
    BackupContent c;
    const HeaderBackup h = ParseHeaderBackup(bytes);
    c.headerFound = h.valid;
    c.header.theData = h.data;
    ParseTextBackup(bytes, c.header);
    const TDateTime start = h.valid ? h.data.start : 0;
    c.values = ParseValueBackup(bytes, start);
    c.blocks = ParseBlockBackup(bytes, start);
    c.events = ParseEventBackup(bytes);
    const MeasurementContent m =
        BuildRestoredMeasurement(c, QStringLiteral("fuzz.svm"), QStringLiteral("Restored"), 0);
    MeasurementContent back;
    if (!ParseMeasurement(SerializeMeasurement(m), true, back)) std::abort();
}

// The same bytes behind the version number of each older format: the
// conversion must refuse or read them, and what it reads must be written
// and read back as version 12.
void readAsEveryOldVersion(const uint8_t* data, size_t size) {
    using namespace sonvera;
    if (size < 4) return;
    std::vector<uint8_t> bytes(data, data + size);
    const sonvera::TDaten fresh;
    const TsaveItHeader10 initial = fresh.GetHeader();
    for (const int32_t version : {2, 3, 4, 5, 7, 8, 9, 10, 11}) {
        for (size_t i = 0; i < 4; ++i)
            bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(version) >> (8 * i));
        (void)OldFileReadBound(bytes);
        MeasurementContent c;
        (void)ParseOldMeasurement(bytes, false, initial, c);
        if (!ParseOldMeasurement(bytes, true, initial, c)) continue;
        MeasurementContent back;
        if (!ParseMeasurement(SerializeMeasurement(c), true, back)) std::abort();
    }
}

void checkExtended(const uint8_t* data, size_t size) {
    if (size < 10) return;
    uint64_t significand = 0;
    uint16_t signExponent = 0;
    std::memcpy(&significand, data, 8);
    std::memcpy(&signExponent, data + 8, 2);
    const double sw = sonvera::ExtendedToDouble(significand, signExponent);
    if constexpr (std::numeric_limits<long double>::digits == 64) {
        long double ld = 0;
        std::memcpy(&ld, data, 10);
        const double hw = static_cast<double>(ld);
        if (hw != hw ? sw == sw : std::memcmp(&hw, &sw, sizeof hw) != 0) std::abort();
    }
}

}  // namespace

LoadResults LoadInEveryMode(const uint8_t* data, size_t size) {
    using sonvera::TDaten;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    readAsBackup(data, size);
    readAsEveryOldVersion(data, size);
    checkExtended(data, size);
    LoadResults results{};
    for (size_t i = 0; i < kLoadModes.size(); ++i) {
        const TDaten::LoadMode mode = kLoadModes[i];
        // One password ("pw", the one of the seed files), then a cancel.
        sonvera::test::ScriptedOperator prompts;
        prompts.passwords = {QStringLiteral("pw")};
        TDaten d;
        const TDaten::LoadResult result =
            d.LoadFromBytes(bytes, QStringLiteral("fuzz.svm"), mode, &prompts);
        results[i] = result;
        if (result == TDaten::LoadResult::Ok && mode == TDaten::LoadMode::Complete)
            checkRoundTrip(d);
        // The derived queries read whatever numbers the file held.
        sonvera::TSaveIT6 w;
        d.GetValueAtTime(w, d.GetStopTime());
        (void)d.GetDauerInMinuten();
        (void)d.GetKorrPattern(2);
        (void)d.GetFilterStatus();
        (void)d.GetLEQLabel(2);
        (void)d.GetPeakLabel(1);
        (void)d.IsValidCal();
    }
    return results;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LoadInEveryMode(data, size);
    return 0;
}
