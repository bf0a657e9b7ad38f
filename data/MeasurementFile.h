#pragma once
// The measurement file (".svm", format version 12): the binary header, the 29
// texts, the blocks, the values, the events and an end mark, optionally
// wrapped in the password encryption. Everything is written and read field by
// field through ByteWriter/ByteReader; a damaged file is rejected with a
// reason, never trusted.

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "uSVType.h"

namespace sonvera {

inline constexpr int64_t kEndMark = 255;
// A text holds at most this many UTF-16 code units (2,500 bytes on disk);
// the writer truncates longer texts so that every file it writes reads back.
inline constexpr qsizetype kMaxTextUnits = 1250;

// What a measurement file holds, apart from the encryption.
struct MeasurementContent {
    TsaveItHeader10 header;
    std::vector<TBlockDaten7> blocks;
    std::vector<TSaveIT6> values;
    std::vector<TSMS> events;
};

// The plain file. Version, counts and DataSize are taken from the lists, not
// from the header as given.
std::vector<uint8_t> SerializeMeasurement(const MeasurementContent& c);

// Reads a plain version-12 file; `complete` also reads blocks, values and
// events. On failure returns false with the reason in `why`; `out` is then
// unspecified.
bool ParseMeasurement(std::span<const uint8_t> file, bool complete, MeasurementContent& out,
                      QString* why = nullptr);

// Leading and trailing blanks and control characters removed.
QString TrimBlanks(const QString& s);

// The first Int32 of a file: the format version, or the encryption marker.
bool PeekFormat(std::span<const uint8_t> file, int32_t& first);

}  // namespace sonvera
