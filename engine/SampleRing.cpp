#include "engine/SampleRing.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace sonvera {

SampleRing::Samples SampleRing::allocateRing() {
    // All bits zero is 0.0 in IEEE 754.
    auto* p = static_cast<double*>(std::calloc(kRingLength, sizeof(double)));
    if (!p) throw std::bad_alloc();
    return Samples(p);
}

SampleRing::SampleRing() : meas_(allocateRing()), ref_(allocateRing()) {}

double convertSample(SampleFormat format, const unsigned char* p) {
    switch (format) {
        case SampleFormat::Int16:
            return convertSample<SampleFormat::Int16>(p);
        case SampleFormat::Int24Packed:
            return convertSample<SampleFormat::Int24Packed>(p);
        case SampleFormat::Int32:
            return convertSample<SampleFormat::Int32>(p);
        case SampleFormat::Float32:
            return convertSample<SampleFormat::Float32>(p);
        case SampleFormat::Float64:
            return convertSample<SampleFormat::Float64>(p);
    }
    return 0.0;
}

namespace {

template <SampleFormat F>
void putFramesOf(SampleRingWriter& w, const unsigned char* data, int64_t frames, int channels,
                 int measChannel, int refChannel) {
    constexpr int bps = bytesPerSample(F);
    w.putFrames<F>(data, frames, bps * channels, measChannel * bps,
                   refChannel >= 0 ? refChannel * bps : -1);
}

}  // namespace

void putInterleaved(SampleRingWriter& w, const void* data, int64_t frames, int channels,
                    SampleFormat format, int measChannel, int refChannel) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    switch (format) {
        case SampleFormat::Int16:
            return putFramesOf<SampleFormat::Int16>(w, bytes, frames, channels, measChannel,
                                                    refChannel);
        case SampleFormat::Int24Packed:
            return putFramesOf<SampleFormat::Int24Packed>(w, bytes, frames, channels, measChannel,
                                                          refChannel);
        case SampleFormat::Int32:
            return putFramesOf<SampleFormat::Int32>(w, bytes, frames, channels, measChannel,
                                                    refChannel);
        case SampleFormat::Float32:
            return putFramesOf<SampleFormat::Float32>(w, bytes, frames, channels, measChannel,
                                                      refChannel);
        case SampleFormat::Float64:
            return putFramesOf<SampleFormat::Float64>(w, bytes, frames, channels, measChannel,
                                                      refChannel);
    }
}

void writeInterleaved(SampleRing& ring, const void* data, int frames, int channels,
                      SampleFormat format, int measChannel, int refChannel) {
    if (frames <= 0 || channels <= 0 || measChannel < 0 || measChannel >= channels ||
        refChannel >= channels)
        return;
    SampleRingWriter w(ring);
    putInterleaved(w, data, frames, channels, format, measChannel, refChannel);
    w.commit();
}

void SampleRingWriter::put(const double* meas, const double* ref, int64_t n) {
    for (int64_t done = 0; done < n;) {
        const int32_t m = run(n - done);
        admitAll(meas + done, ring_.meas_.get() + pos_, m);
        if (ref) admitAll(ref + done, ring_.ref_.get() + pos_, m);
        advance(m);
        done += m;
    }
}

void SampleRingReader::read(int32_t n, double* primary, bool primaryFromRef, double* reference) {
    if (n <= 0) return;
    if (n > SampleRing::kRingLength) n = SampleRing::kRingLength;
    const double* src = primaryFromRef ? ring_.RefRing() : ring_.MeasRing();
    // The same order as a per-sample wrap, copied in at most two runs.
    const int32_t first = std::min(n, SampleRing::kRingLength - lastReadPos_);
    const int32_t second = n - first;
    std::memcpy(primary, src + lastReadPos_, sizeof(double) * first);
    std::memcpy(primary + first, src, sizeof(double) * second);
    if (reference) {
        const double* ref = ring_.RefRing();
        std::memcpy(reference, ref + lastReadPos_, sizeof(double) * first);
        std::memcpy(reference + first, ref, sizeof(double) * second);
    }
    lastReadPos_ = second > 0 ? second : lastReadPos_ + first;
    if (lastReadPos_ > SampleRing::kRingLength - 1) lastReadPos_ = 0;
}

}  // namespace sonvera
