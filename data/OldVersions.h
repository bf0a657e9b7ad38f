#pragma once
// Measurement files of the older format versions 2 to 11, read into the
// current record. Versions 2 to 9 have one fixed binary header whose texts are
// short single-byte strings in the Windows-1252 code page; versions 10 and 11
// have the current header and texts and differ in their block and event
// records. Version 6 never existed as a file format and is refused.
//
// Every count and length is checked against the bytes that remain before
// anything is read or allocated for it; a damaged file is refused with the
// reason.

#include <QString>
#include <cstdint>
#include <span>

#include "data/MeasurementFile.h"

namespace sonvera {

// 2, 3, 4, 5, 7, 8, 9, 10, 11.
bool IsOldFormatVersion(int32_t version);

// Single-byte text of the Windows-1252 code page, every byte mapped: the
// five bytes the code page leaves undefined (81, 8D, 8F, 90, 9D) become the
// control characters of the same number, as Windows converts them.
QString FromWindows1252(std::span<const uint8_t> bytes);

// Reads a plain file of an older version (its first Int32). `initial` is the
// header that fields the version does not carry keep (the initial values of
// a new record). `complete` also reads blocks, values and events; without it
// versions 2 to 9 give the counts 0. Versions 2 to 9 come out as version 12;
// 10 and 11 keep their number until saved. On failure returns false with the
// reason in `why`.
bool ParseOldMeasurement(std::span<const uint8_t> file, bool complete,
                         const TsaveItHeader10& initial, MeasurementContent& out,
                         QString* why = nullptr);

// How many bytes of a file of an older version a load can use, given the
// start of the file (at least its fixed header, where the version has one):
// the header, the texts at their longest, the records its counts announce and
// an end mark. -1 when `head` is not the start of an older version's file.
int64_t OldFileReadBound(std::span<const uint8_t> head);

// The most bytes OldFileReadBound needs to see.
inline constexpr size_t kOldHeaderMaxBytes = 8016;

}  // namespace sonvera
