#pragma once
// The value and block records that the level engine hands over and the
// measurement record stores. These are in-memory value types; the measurement
// file writes them field by field at fixed offsets (see the data layer).

#include <cstdint>
#include <string>

#include "engine/TDateTime.h"

namespace sonvera {

// A time stamp of a record below this (days since 1899-12-30) is unset.
inline constexpr TDateTime kUnsetTimeBelow = 10.0;

// One stored value: the levels of one storage interval.
struct TSaveIT6 {
    int32_t id = 0;             // running number; a negative id is never stored
    int32_t valDif = 0;         // reserved, kept as read
    TDateTime TimeStamp = 0.0;  // end of the storage interval (local time)
    int32_t clipCount = 0;      // overloads in the interval
    double Peak = 0.0;          // peak level of the interval (dB)
    double LeqK = 0.0;          // short-period Leq (dB)
    double leq = 0.0;           // rating Leq (dB)
    friend bool operator==(const TSaveIT6&, const TSaveIT6&) = default;
};

// One rating block.
struct TBlockDaten7 {
    static constexpr size_t kRemarkMax = 100;  // single-byte characters

    int32_t id = 0;                // running number; a negative id is never stored
    int32_t valDif = 0;            // SubBlocks expected minus SubBlocks counted
    double dBCMax = 0.0;           // highest peak level in the block (dB)
    int32_t currentCount = 0;      // block counter
    TDateTime PeakHighTime = 0.0;  // time of dBCMax
    double leq = 0.0;              // rating Leq of the block (dB)
    double leqK = 0.0;             // highest short-period Leq in the block (dB)
    TDateTime start = 0.0;
    TDateTime ende = 0.0;
    TDateTime next = 0.0;          // start of the following block
    TDateTime LeqHighTime = 0.0;   // when the block's Leq first exceeded the limit
    TDateTime LeqKHighTime = 0.0;  // time of leqK
    int32_t clipCount = 0;
    std::string remark;  // at most kRemarkMax characters
    friend bool operator==(const TBlockDaten7&, const TBlockDaten7&) = default;
};

}  // namespace sonvera
