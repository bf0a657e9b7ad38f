#include "engine/SampleRing.h"

#include <algorithm>
#include <cstring>

namespace sonvera {

SampleRing::SampleRing()
    : meas_(std::make_unique<double[]>(kRingLength)),
      ref_(std::make_unique<double[]>(kRingLength)) {}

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
void writeFrames(SampleRing& ring, const unsigned char* data, int frames, int channels,
                 int measChannel, int refChannel) {
    constexpr int bps = bytesPerSample(F);
    const int stride = bps * channels;
    SampleRingWriter w(ring);
    const unsigned char* frame = data;
    if (refChannel >= 0) {
        for (int i = 0; i < frames; ++i, frame += stride)
            w.put(convertSample<F>(frame + measChannel * bps),
                  convertSample<F>(frame + refChannel * bps));
    } else {
        for (int i = 0; i < frames; ++i, frame += stride)
            w.put(convertSample<F>(frame + measChannel * bps));
    }
    w.commit();
}

}  // namespace

void writeInterleaved(SampleRing& ring, const void* data, int frames, int channels,
                      SampleFormat format, int measChannel, int refChannel) {
    if (frames <= 0 || channels <= 0 || measChannel < 0 || measChannel >= channels ||
        refChannel >= channels)
        return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    switch (format) {
        case SampleFormat::Int16:
            return writeFrames<SampleFormat::Int16>(ring, bytes, frames, channels, measChannel,
                                                    refChannel);
        case SampleFormat::Int24Packed:
            return writeFrames<SampleFormat::Int24Packed>(ring, bytes, frames, channels,
                                                          measChannel, refChannel);
        case SampleFormat::Int32:
            return writeFrames<SampleFormat::Int32>(ring, bytes, frames, channels, measChannel,
                                                    refChannel);
        case SampleFormat::Float32:
            return writeFrames<SampleFormat::Float32>(ring, bytes, frames, channels, measChannel,
                                                      refChannel);
        case SampleFormat::Float64:
            return writeFrames<SampleFormat::Float64>(ring, bytes, frames, channels, measChannel,
                                                      refChannel);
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
