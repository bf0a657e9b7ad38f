#pragma once
// Measures a recording as the instrument would have measured it live: the
// samples are written into a SampleRing 25 ms at a time and each write is
// followed by one pass of the same level calculation that runs live, with a
// clock that follows the samples. The end of the recording stops the engine
// with its stop protocol: the last, partial rating block is closed, a last
// value is handed over stamped with the time of the last sample, and samples
// after the last whole 125 ms SubBlock count in the levels by their length.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/Calcer.h"
#include "engine/Clock.h"
#include "engine/EngineConfig.h"
#include "engine/EngineResults.h"
#include "engine/ErrorRecord.h"
#include "engine/NotifySink.h"
#include "engine/SampleRing.h"
#include "engine/ValueCollector.h"
#include "engine/WertCreate.h"

namespace sonvera {

struct EngineEvent {
    NotifyCode code{};
    int64_t arg = 0;
    TDateTime time = 0;  // program clock when it was posted
};

class OfflineRun {
  public:
    // startUtcMs: the instant of the first sample. zoneOffsetMinutes: the local
    // zone of time stamps (ManualClock::kSystemZone for the system's rules).
    OfflineRun(const EngineConfig& config, int64_t startUtcMs,
               int32_t zoneOffsetMinutes = ManualClock::kSystemZone);

    // False when the engine refused the set-up (unsupported rate, periods
    // outside what it can hold, ...); nothing is measured then.
    bool valid() const { return calcer_.validSetup(); }

    // Feeds n frames; ref (the reference microphone) may be null.
    void feed(const double* meas, const double* ref, int64_t n);
    // Feeds n frames of an interleaved buffer of a device format, converted as the live
    // drivers convert them: channel measChannel and, when refChannel >= 0, refChannel.
    void feedInterleaved(const void* frames, int64_t n, int channels, SampleFormat format,
                         int measChannel, int refChannel);
    // Ends the measurement with the stop protocol. Call once, after the last feed.
    void finish();

    int64_t framesFed() const { return fed_; }
    // Samples that were not numbers (NaN, infinite or out of range) and were
    // measured as silence.
    uint64_t invalidSamples() const { return ring_.InvalidSampleCount(); }
    const std::vector<TSaveIT6>& values() const { return collected_.values(); }
    const std::vector<TBlockDaten7>& blocks() const { return collected_.blocks(); }
    const std::vector<EngineEvent>& events() const { return events_; }
    TWertCreate& wert() { return wert_; }
    TCalcer& calcer() { return calcer_; }
    const ManualClock& clock() const { return clock_; }
    // Engine events that could not be queued (and so are missing from events()).
    const ErrorRecord& lostEvents() const { return sink_.lost; }

  private:
    class QueueSink : public NotifySink {
      public:
        void post(int code, int64_t arg) noexcept override;
        std::vector<std::pair<NotifyCode, int64_t>> queue;
        ErrorRecord lost;  // events that could not be queued
    };

    void pass(int64_t atUtcMs);
    // Feeds n frames in pieces that end where a pass is due; write(first, count) puts the
    // frames first .. first + count - 1 into the writer.
    template <typename Write>
    void feedInPieces(int64_t n, Write write);
    void drain();
    int64_t framesDueAt(int64_t passIndex) const;

    int32_t rate_;
    int64_t startUtcMs_;
    ManualClock clock_;
    SampleRing ring_;
    EngineShared shared_;
    NotifyGate gate_;
    QueueSink sink_;
    TWertCreate wert_;
    TCalcer calcer_;
    int64_t fed_ = 0;
    int64_t passes_ = 0;
    bool finished_ = false;
    ValueCollector collected_{wert_};
    std::vector<EngineEvent> events_;
};

}  // namespace sonvera
