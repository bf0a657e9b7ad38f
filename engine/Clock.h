#pragma once
// The program's time sources, replaceable so that tests and offline analysis
// drive time themselves (an offline run derives time from the sample count).
//
// ProgramClock: local time advanced by the network-time offset; every time
// stamp of values, blocks, events and file names comes from it.
// CorrectedUtc: UTC advanced by the same offset; the engine schedules save
// instants and block ends on it.

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <mutex>

#include "engine/TDateTime.h"

namespace sonvera {

class Clock {
  public:
    virtual ~Clock() = default;

    // The uncorrected system time in milliseconds since 1970-01-01 UTC.
    virtual int64_t utcNowMs() const = 0;
    // Local TDateTime of a UTC instant.
    virtual TDateTime localOfUtcMs(int64_t utcMs) const = 0;

    // Network-time correction in milliseconds (0 until network time sets it).
    void setNetworkOffsetMs(int32_t ms) { offsetMs_.store(ms); }
    int32_t networkOffsetMs() const { return offsetMs_.load(); }

    int64_t CorrectedUtcMs() const { return utcNowMs() + networkOffsetMs(); }
    TDateTime ProgramClock() const { return localOfUtcMs(CorrectedUtcMs()); }
    // Local time without the network correction.
    TDateTime SystemLocalNow() const { return localOfUtcMs(utcNowMs()); }

  private:
    std::atomic<int32_t> offsetMs_{0};
};

// The operating system's clock and time zone.
class SystemClock final : public Clock {
  public:
    int64_t utcNowMs() const override { return unixMs(std::chrono::system_clock::now()); }
    TDateTime localOfUtcMs(int64_t utcMs) const override { return LocalDateTimeFromUtcMs(utcMs); }
};

// A clock that moves only when told to (tests, and offline analysis, which
// advances it with the samples it feeds). Local time uses a fixed zone offset,
// or the operating system's zone rules when constructed with kSystemZone.
class ManualClock final : public Clock {
  public:
    static constexpr int32_t kSystemZone = INT32_MIN;

    explicit ManualClock(int64_t utcMs = 0, int32_t zoneOffsetMinutes = 0)
        : now_(utcMs),
          systemZone_(zoneOffsetMinutes == kSystemZone),
          zoneMs_(systemZone_ ? 0 : int64_t{zoneOffsetMinutes} * 60000) {}

    void set(int64_t utcMs) { now_.store(utcMs); }
    void advance(int64_t ms) { now_.fetch_add(ms); }

    int64_t utcNowMs() const override { return now_.load(); }
    TDateTime localOfUtcMs(int64_t utcMs) const override {
        return systemZone_ ? LocalDateTimeFromUtcMs(utcMs) : DateTimeFromUnixMs(utcMs + zoneMs_);
    }

  private:
    std::atomic<int64_t> now_;
    bool systemZone_;
    int64_t zoneMs_;
};

}  // namespace sonvera
