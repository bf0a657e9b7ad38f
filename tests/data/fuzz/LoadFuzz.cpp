// Fuzz target: a measurement file of any content, loaded in every mode. A
// load must never crash, hang or leak; a complete load that succeeds must
// write back a file that reads again to the same bytes. The same bytes are
// also read as each kind of backup file of a running measurement, and what
// the reader takes from them is rebuilt into a measurement file that must
// read back. The replay also
// compares each seed's results with the ones it is known to give.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "LoadFuzz.h"
#include "data/MeasurementFile.h"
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

}  // namespace

LoadResults LoadInEveryMode(const uint8_t* data, size_t size) {
    using sonvera::TDaten;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    readAsBackup(data, size);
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
