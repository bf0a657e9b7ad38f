#pragma once
// Writes measurement files of the older format versions 2 to 11 for the
// tests, byte by byte from a table of fields per version of its own (the
// reader's tables are not used). Only what the tests need: no sample files
// of these versions exist.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "data/Daten.h"

namespace sonvera::test {

// An 80-bit extended float as its bits.
struct Extended {
    uint64_t significand = 0;
    uint16_t signExponent = 0;
};
// `d` (a normal double) widened to extended, with `extraBits` (0 to 2047)
// in the 11 bits below the double's precision.
Extended WidenWithExtraBits(double d, uint16_t extraBits);

struct OldBlock {
    int32_t id = 0, valDif = 0;  // written by the layouts that have them
    double dBCMax = 0;
    int32_t currentCount = 0;
    double peakHighTime = 0;
    Extended leqExtended;  // layouts A, B, C
    double leq = 0;        // layout D
    double start = 0, ende = 0, next = 0, leqHighTime = 0;
    int32_t clipCount = 0;
    std::string remark;  // raw single bytes
};

struct OldEvent {
    double time = 0;
    QString text;
};

// The header of versions 2 to 9 by field name (see the table in the .cpp):
// numbers as int32_t, int64_t or double, texts as their lines.
using OldField = std::variant<int32_t, int64_t, double, QStringList>;

struct OldSample {
    std::map<std::string, OldField> fields;  // versions 2 to 9
    TsaveItHeader10 current;                 // versions 10 and 11: header and texts
    std::vector<OldBlock> blocks;
    std::vector<TSaveIT6> values;  // layout V writes no id and no valDif
    std::vector<OldEvent> events;
};

// The fixture content of each version: every field its layout has, texts
// with characters outside ASCII, blanks to trim and empty lines to skip,
// two blocks whose extended leq is not exactly a double, three values, two
// events. Times count from kDay.
inline constexpr TDateTime kDay = 45000.0;
extern const int64_t kFileProgramVersion;  // the program version the files name
OldSample sample(int version);

// The file of `version` (2 to 5, 7 to 11) holding `s`. Versions 10 and 11 end
// with the end mark of the current format; the others end after their last
// record.
std::vector<uint8_t> WriteOldFile(int version, const OldSample& s);

// The fixed header size of versions 2 to 9.
size_t OldHeaderSize(int version);
// Where the writer put a field of the fixed header (-1 when the version has
// none), for tests that damage one.
int OldFieldOffset(int version, const std::string& name);

// Windows-1252 bytes of the characters the fixtures use (Latin-1 and a few
// of the code page's own: euro sign, quotation marks, dashes, ellipsis).
std::string ToWindows1252(const QString& s);

}  // namespace sonvera::test
