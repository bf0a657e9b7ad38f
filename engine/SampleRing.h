#pragma once
// The shared sample stream: two circular buffers of full-scale doubles (the
// measurement microphone and, in two-microphone operation, the reference
// microphone) with one shared write position.
//
// Exactly one writer (the active driver) appends; any number of readers poll
// with their own read positions. Publication order is the only
// synchronisation: samples are stored before the new write position is
// published, and readers load the write position before they read samples. A
// reader that falls more than kRingLength samples behind silently loses data.
//
// Only valid samples enter the stream: a value that is not a number, infinite,
// or larger in magnitude than the largest 32-bit float is stored as silence
// (0.0) and counted. One such value would otherwise poison every running sum
// and filter state of the readers for the rest of a measurement. The bound
// keeps every square, sum and filter state of the readers finite; integer
// formats and 32-bit float devices never exceed it.

#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/SampleFormat.h"

namespace sonvera {

class SampleRing {
  public:
    static constexpr int32_t kRingLength = 720000;  // 15 s at 48 kHz

    SampleRing();
    SampleRing(const SampleRing&) = delete;
    SampleRing& operator=(const SampleRing&) = delete;

    // Read-only views of the two rings; only a SampleRingWriter writes them.
    const double* MeasRing() const { return meas_.get(); }
    const double* RefRing() const { return ref_.get(); }

    int32_t SampleWritePos() const { return writePos_.load(std::memory_order_seq_cst); }

    // Restarts the stream at index 0 (input (re)started). Readers re-synchronise
    // on their own reset.
    void resetWritePos() { writePos_.exchange(0, std::memory_order_seq_cst); }

    // Samples replaced by silence since the ring was created (never reset;
    // pollers compare it with the count they saw last). Counted per published
    // buffer, so it grows together with SampleWritePos.
    uint64_t InvalidSampleCount() const { return invalidSamples_.load(std::memory_order_relaxed); }

    // The largest sample magnitude the stream accepts.
    static constexpr double kMaxSampleMagnitude = FLT_MAX;

  private:
    friend class SampleRingWriter;
    // Written by the one writer (through SampleRingWriter) before it publishes
    // the write position; readers read only slots behind that position.
    // Zeroed by the system page by page as they are first touched (calloc), so
    // that a ring that is never written (the reference ring with one
    // microphone) costs no memory.
    struct Free {
        void operator()(double* p) const { std::free(p); }
    };
    using Samples = std::unique_ptr<double[], Free>;
    static Samples allocateRing();
    Samples meas_;
    Samples ref_;
    // Atomic: the published write position and the count of replaced samples.
    std::atomic<int32_t> writePos_{0};
    std::atomic<uint64_t> invalidSamples_{0};
};

// The driver side. Usage per delivered device buffer:
//   SampleRingWriter w(ring);  w.put(m) or w.put(m, r) per frame;  w.commit();
// Nothing here locks or allocates.
class SampleRingWriter {
  public:
    explicit SampleRingWriter(SampleRing& ring)
        : ring_(ring), pos_(ring.writePos_.load(std::memory_order_seq_cst)) {}

    void put(double meas) {
        ring_.meas_[pos_] = admit(meas);
        advance();
    }
    void put(double meas, double ref) {
        ring_.meas_[pos_] = admit(meas);
        ring_.ref_[pos_] = admit(ref);
        advance();
    }
    // n frames at once: the same as put(meas[k]) or put(meas[k], ref[k]) for each k, in runs
    // up to the end of the ring (ref may be null).
    void put(const double* meas, const double* ref, int64_t n);
    // Converts n frames of an interleaved device buffer, stride bytes apart, and appends them:
    // the sample at byte measAt of each frame and, when refAt >= 0, the one at refAt.
    template <SampleFormat F>
    void putFrames(const unsigned char* frames, int64_t n, int stride, int measAt, int refAt);

    // Publishes everything put so far, and the count of replaced samples.
    void commit() {
        if (invalid_ > 0) {
            ring_.invalidSamples_.fetch_add(invalid_, std::memory_order_relaxed);
            invalid_ = 0;
        }
        ring_.writePos_.exchange(pos_, std::memory_order_seq_cst);
    }

  private:
    // The sample itself, or silence for a value the stream does not accept.
    // The comparison is false for NaN as well.
    double admit(double x) {
        if (std::fabs(x) <= SampleRing::kMaxSampleMagnitude) [[likely]]
            return x;
        ++invalid_;
        return 0.0;
    }
    void advance() {
        if (++pos_ > SampleRing::kRingLength - 1) pos_ = 0;
    }
    // Frames that fit before the end of the ring, at most n.
    int32_t run(int64_t n) const {
        const int64_t room = SampleRing::kRingLength - pos_;
        return static_cast<int32_t>(n < room ? n : room);
    }
    void advance(int32_t n) {
        if ((pos_ += n) > SampleRing::kRingLength - 1) pos_ = 0;
    }
    // n samples into dst, each admitted: without a branch, so that the loop vectorises.
    void admitAll(const double* src, double* dst, int32_t n) {
        uint64_t invalid = 0;
        for (int32_t k = 0; k < n; ++k) {
            const bool ok = std::fabs(src[k]) <= SampleRing::kMaxSampleMagnitude;
            dst[k] = ok ? src[k] : 0.0;
            invalid += ok ? 0 : 1;
        }
        invalid_ += invalid;
    }
    // Writer's thread only.
    SampleRing& ring_;
    int32_t pos_;           // the slot written next (published by commit)
    uint64_t invalid_ = 0;  // replaced since the last commit
};

template <SampleFormat F>
void SampleRingWriter::putFrames(const unsigned char* frames, int64_t n, int stride, int measAt,
                                 int refAt) {
    // Integer codes convert to at most 1.0000305 in magnitude: only floats need admitting.
    constexpr bool kFloat = F == SampleFormat::Float32 || F == SampleFormat::Float64;
    // Packed 24-bit samples on a little-endian host: one 4-byte load puts the three bytes
    // where the conversion shifts them (the fourth byte is shifted out). Not for the last frame
    // of the buffer, whose fourth byte may lie beyond it.
    constexpr bool kWideLoad =
        F == SampleFormat::Int24Packed && std::endian::native == std::endian::little;
    const auto convertInto = [&](double* dst, const unsigned char* at, int32_t m, bool last) {
        int32_t k = 0;
        if constexpr (kWideLoad) {
            for (const int32_t wide = last ? m - 1 : m; k < wide; ++k, at += stride) {
                uint32_t u;
                std::memcpy(&u, at, sizeof u);
                dst[k] = static_cast<int32_t>(u << 8) * kInt32Scale;
            }
        }
        for (; k < m; ++k, at += stride) {
            const double x = convertSample<F>(at);
            if constexpr (kFloat)
                dst[k] = admit(x);
            else
                dst[k] = x;
        }
    };
    for (int64_t done = 0; done < n;) {
        const int32_t m = run(n - done);
        const unsigned char* frame = frames + done * stride;
        const bool last = done + m == n;
        convertInto(ring_.meas_.get() + pos_, frame + measAt, m, last);
        if (refAt >= 0) convertInto(ring_.ref_.get() + pos_, frame + refAt, m, last);
        advance(m);
        done += m;
    }
}

// Converts an interleaved device buffer into the writer (published with its next commit()):
// channel measChannel and, when refChannel >= 0, refChannel, both valid channels (0-based).
void putInterleaved(SampleRingWriter& w, const void* data, int64_t frames, int channels,
                    SampleFormat format, int measChannel, int refChannel);

// Converts an interleaved device buffer and appends it: channel measChannel into
// the measurement ring and, when refChannel >= 0 (two-microphone operation),
// channel refChannel into the reference ring. Channels are 0-based. Publishes
// once at the end of the buffer.
void writeInterleaved(SampleRing& ring, const void* data, int frames, int channels,
                      SampleFormat format, int measChannel, int refChannel);

// The consumer side: one per reading thread, each with its own position.
class SampleRingReader {
  public:
    explicit SampleRingReader(const SampleRing& ring) : ring_(ring) {}

    // Skips everything written so far; the next read starts with the next sample.
    void syncToWriter() { lastReadPos_ = ring_.SampleWritePos(); }

    // Samples written since the last read, from one snapshot of the write position.
    int32_t available() const {
        int32_t n = ring_.SampleWritePos() - lastReadPos_;
        if (n < 0) n += SampleRing::kRingLength;
        return n;
    }

    // Copies the next n samples into primary (from the reference ring when
    // primaryFromRef, else from the measurement ring) and, if reference is not
    // null, the same instants of the reference ring into reference; then
    // advances the read position past them.
    void read(int32_t n, double* primary, bool primaryFromRef, double* reference);

    int32_t lastReadPos() const { return lastReadPos_; }

  private:
    // Reader's thread only.
    const SampleRing& ring_;
    int32_t lastReadPos_ = 0;
};

}  // namespace sonvera
