#include "engine/OfflineRun.h"

#include <algorithm>

namespace sonvera {

void OfflineRun::QueueSink::post(int code, int64_t arg) noexcept {
    try {
        queue.emplace_back(notifyCode(code), arg);
    } catch (...) {
        // The event is lost (no memory to queue it); counted for the owner.
        lost.noteCurrentException();
    }
}

OfflineRun::OfflineRun(const EngineConfig& config, int64_t startUtcMs, int32_t zoneOffsetMinutes)
    : rate_(config.GetSampleRate()),
      startUtcMs_(startUtcMs),
      clock_(startUtcMs, zoneOffsetMinutes),
      wert_(shared_),
      calcer_(shared_, wert_, ring_, config, sink_, gate_, clock_) {
    gate_.setEnabled(true);
    calcer_.ResetCalculation(0);
    pass(startUtcMs_);  // the reset pass
}

int64_t OfflineRun::framesDueAt(int64_t passIndex) const {
    return passIndex * rate_ * TCalcer::kPassMs / 1000;
}

void OfflineRun::pass(int64_t atUtcMs) {
    clock_.set(atUtcMs);
    calcer_.runPass();
    drain();
}

void OfflineRun::drain() {
    for (const auto& [code, arg] : sink_.queue) {
        events_.push_back({code, arg, clock_.ProgramClock()});
        collected_.take(code, arg);
    }
    sink_.queue.clear();
}

template <typename Write>
void OfflineRun::feedInPieces(int64_t n, Write write) {
    if (finished_ || !valid()) return;
    int64_t i = 0;
    while (i < n) {
        const int64_t due = framesDueAt(passes_ + 1);
        if (fed_ == due) {
            // A pass runs only once a later sample exists, so that the final
            // pass (the stop) always finds samples to act on.
            ++passes_;
            pass(startUtcMs_ + passes_ * TCalcer::kPassMs);
            continue;
        }
        const int64_t take = std::min(n - i, due - fed_);
        SampleRingWriter w(ring_);
        write(w, i, take);
        w.commit();
        i += take;
        fed_ += take;
    }
}

void OfflineRun::feed(const double* meas, const double* ref, int64_t n) {
    feedInPieces(n, [&](SampleRingWriter& w, int64_t first, int64_t count) {
        w.put(meas + first, ref ? ref + first : nullptr, count);
    });
}

void OfflineRun::feedInterleaved(const void* frames, int64_t n, int channels, SampleFormat format,
                                 int measChannel, int refChannel) {
    if (channels <= 0 || measChannel < 0 || measChannel >= channels || refChannel >= channels)
        return;
    const auto* bytes = static_cast<const unsigned char*>(frames);
    const int64_t stride = int64_t{bytesPerSample(format)} * channels;
    feedInPieces(n, [&](SampleRingWriter& w, int64_t first, int64_t count) {
        putInterleaved(w, bytes + first * stride, count, channels, format, measChannel, refChannel);
    });
}

void OfflineRun::finish() {
    if (finished_) return;
    finished_ = true;
    if (!valid() || fed_ == 0) return;
    calcer_.StopIt();
    pass(startUtcMs_ + fed_ * 1000 / rate_);
    collected_.takeFinalBlock();
}

}  // namespace sonvera
