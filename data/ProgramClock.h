#pragma once
// Process-wide facts the measurement record takes from its surroundings: the
// corrected clock that stamps events and the version of the running program.
// Both are replaceable so that tests and offline runs decide them.

#include <cstdint>
#include <functional>

#include "engine/TDateTime.h"

namespace sonvera {

// The corrected local time (PC clock advanced by the network-time offset).
TDateTime ProgramNow();
// Replaces the clock; an empty function restores the system clock.
void SetProgramClock(std::function<TDateTime()> clock);

// A four-part version number packed into 16-bit fields, major in the top 16 bits.
constexpr int64_t PackVersion(int major, int minor, int release, int build) {
    return static_cast<int64_t>((static_cast<uint64_t>(major & 0xFFFF) << 48) |
                                (static_cast<uint64_t>(minor & 0xFFFF) << 32) |
                                (static_cast<uint64_t>(release & 0xFFFF) << 16) |
                                static_cast<uint64_t>(build & 0xFFFF));
}
inline constexpr int64_t kDefaultProgramVersion = PackVersion(0, 1, 0, 0);

// The version written into new records; the executable sets its own.
int64_t ProgramVersion();
void SetProgramVersion(int64_t packed);

}  // namespace sonvera
