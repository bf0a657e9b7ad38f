#pragma once
// Process-wide facts the measurement record takes from its surroundings: the
// corrected clock that stamps events and the version of the running program.
// Both are replaceable so that tests and offline runs decide them.
//
// The process clock carries the one network-time offset of the process: the
// desktop measures on it and network time sets its offset, so that every
// time stamp taken through ProgramNow() (events, calibration and location
// times, restored records) follows the corrected time as the engine's and
// the session's do.

#include <cstdint>
#include <functional>

#include "engine/Clock.h"
#include "engine/TDateTime.h"

namespace sonvera {

// The system clock of the process with its network-time offset (0 until
// network time sets it). Lives as long as the process.
Clock& ProcessClock();
// The corrected local time: the installed clock, or else the process clock.
TDateTime ProgramNow();
// Replaces the clock (tests, offline runs); an empty function restores the
// process clock.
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
