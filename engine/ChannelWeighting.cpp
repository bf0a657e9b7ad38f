/*
 * Turns the next samples of the stream into weighted signals: each weigh() call reads into member
 * buffers, runs one filter per channel in use, and hands out pointers chosen by the codes
 * configure() stored. Those pointers refer to the same buffers every time, so a chunk must be used
 * up before the next call overwrites it.
 */
#include "engine/ChannelWeighting.h"

namespace sonvera {

ChannelWeighting::ChannelWeighting()
    : raw1_(kChunk), raw2_(kChunk), a1_(kChunk), c1_(kChunk), a2_(kChunk), c2_(kChunk) {}

void ChannelWeighting::configure(int32_t sampleRate, bool fromReference, bool twoMicrophones,
                                 uint32_t peakFilter, uint32_t leqFilter, uint32_t shortFilter) {
    filter1_.setSampleRate(sampleRate);
    filter2_.setSampleRate(sampleRate);
    fromReference_ = fromReference;
    twoMicrophones_ = twoMicrophones;
    peakFilter_ = peakFilter;
    leqFilter_ = leqFilter;
    shortFilter_ = shortFilter;
}

// n is not checked here; above kChunk it would run past the buffers.
ChannelWeighting::Chunk ChannelWeighting::weigh(SampleRingReader& reader, int32_t n) {
    double* raw1 = raw1_.data();
    double* raw2 = raw2_.data();
    reader.read(n, raw1, fromReference_, twoMicrophones_ ? raw2 : nullptr);

    double* a1 = a1_.data();
    double* c1 = c1_.data();
    filter1_.DoACFilterDouble(raw1, a1, c1, n);
    double* a2 = a2_.data();
    double* c2 = c2_.data();
    // With one microphone a2 and c2 keep their old contents, and filter2_ does not advance.
    if (twoMicrophones_) {
        filter2_.DoACFilterDouble(raw2, a2, c2, n);
    }
    // Codes other than 1 (A) and 2 (C) select the unweighted samples, so kFilterZ (4) yields raw.
    const auto pick = [](uint32_t id, const double* a, const double* c, const double* raw) {
        return id == kFilterA ? a : id == kFilterC ? c : raw;
    };
    Chunk chunk;
    chunk.raw1 = raw1, chunk.a1 = a1, chunk.c1 = c1;
    chunk.raw2 = raw2, chunk.a2 = a2, chunk.c2 = c2;
    chunk.peak1 = pick(peakFilter_, a1, c1, raw1);
    chunk.leq1 = pick(leqFilter_, a1, c1, raw1);
    chunk.peak2 = pick(peakFilter_, a2, c2, raw2);
    chunk.leq2 = pick(leqFilter_, a2, c2, raw2);
    chunk.short1 = pick(shortFilter_, a1, c1, raw1);
    chunk.short2 = pick(shortFilter_, a2, c2, raw2);
    return chunk;
}

}  // namespace sonvera
