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

#include "data/Daten.h"
#include "data/RecordLayout.h"
#include "data/RegularFile.h"

namespace sonvera {

inline constexpr int64_t kEndMark = 255;
// A text holds at most this many UTF-16 code units (2,500 bytes on disk);
// the writer truncates longer texts so that every file it writes reads back.
inline constexpr qsizetype kMaxTextUnits = 1250;

// Size bounds, in bytes. A file holds the header, 29 texts, 192 bytes per
// block, 44 per value, an 8-byte time and a text per event, and the 8-byte
// end mark; a text takes 4 bytes of length and at most 2 * kMaxTextUnits
// bytes. With every text at its longest this gives the largest plain file a
// header with these counts describes.
inline constexpr int64_t kMaxTextFieldBytes = 4 + 2 * int64_t{kMaxTextUnits};
inline constexpr int64_t kMaxHeaderWithTextsBytes =
    int64_t{kHeaderSize} + int64_t{kHeaderTextCount} * kMaxTextFieldBytes;
constexpr int64_t MaxPlainFileBytes(int64_t numBlock, int64_t numWerte, int64_t numSms) {
    return kMaxHeaderWithTextsBytes + numBlock * int64_t{kBlockSize} +
           numWerte * int64_t{kValueSize} + numSms * (8 + kMaxTextFieldBytes) + 8;
}
// The largest measurement the format can hold at all: the three counts are
// Int32, so each is at most 2^31 - 1, and encryption adds its two 4-byte
// markers (about 5.9 TB). An encrypted file, whose counts cannot be seen
// before the password is given, is held to this bound alone.
inline constexpr int64_t kMaxMeasurementFileBytes =
    MaxPlainFileBytes(INT32_MAX, INT32_MAX, INT32_MAX) + 8;

// Reads from a regular file what a load needs. A plain current-version file
// larger than its header's counts allow is refused as TooLarge before the
// rest is read; `complete` false reads no further than the header and its
// texts can reach. A file of an older version is read no further than its
// header's counts reach; one of an unknown version no further than its
// first bytes.
FileContent ReadMeasurementFile(const QString& path, bool complete);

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

// Reads a plain file of any version this program reads: version 12, or an
// older one converted (fields an older version lacks get the initial values of
// a new record). The reason of a failure goes to `why`.
bool ParseAnyMeasurement(std::span<const uint8_t> file, bool complete, MeasurementContent& out,
                         QString* why = nullptr);

// Single fields and records as the measurement file holds them; the backup
// files of a running measurement use the same layouts. A reader fails (with
// the reason in `why`) on a field cut off or a length out of range.
void WriteTextField(ByteWriter& w, const QString& s);
bool ReadTextField(ByteReader& r, QString& out, QString* why = nullptr);
void WriteValueRecord(ByteWriter& w, const TSaveIT6& v);
bool ReadValueRecord(ByteReader& r, TSaveIT6& v, QString* why = nullptr);
void WriteBlockRecord(ByteWriter& w, const TBlockDaten7& b);
bool ReadBlockRecord(ByteReader& r, TBlockDaten7& b, QString* why = nullptr);

// Leading and trailing blanks and control characters removed.
QString TrimBlanks(const QString& s);

// The first Int32 of a file: the format version, or the encryption marker.
bool PeekFormat(std::span<const uint8_t> file, int32_t& first);

}  // namespace sonvera
