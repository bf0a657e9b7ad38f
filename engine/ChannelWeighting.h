#pragma once
// ChannelWeighting: takes the next chunk of samples of one or two microphones from the sample
// stream and weights each channel (A and C), into buffers allocated once. The chunk names which
// signal (A, C or unweighted) feeds the peak and which feeds the equivalent levels.
//
// The filter states run on from chunk to chunk and from measurement to measurement: a reset of
// the calculation does not clear them, so that a new measurement starts without a settling step
// (unless the sample rate changed, which changes the filters).

#include <cstdint>
#include <vector>

#include "engine/EngineConfig.h"
#include "engine/SampleRing.h"
#include "engine/dBFilter.h"

namespace sonvera {

class ChannelWeighting {
  public:
    static constexpr int32_t kChunk = 4800;  // samples weighted at a time

    ChannelWeighting();

    // sampleRate selects the filters' coefficients (44100 Hz has its own; a change of
    // rate clears the filter states). fromReference: channel 1 is the reference
    // microphone's stream (one microphone on the second input). twoMicrophones: channel 2
    // is the reference microphone. shortFilter: the source of the short-period level (the
    // Leq source's weighting unless a quantity asks for its own).
    void configure(int32_t sampleRate, bool fromReference, bool twoMicrophones, uint32_t peakFilter,
                   uint32_t leqFilter, uint32_t shortFilter);

    // One weighted chunk. Channel 2's arrays hold meaning only with two microphones.
    struct Chunk {
        const double *raw1, *a1, *c1;
        const double *raw2, *a2, *c2;
        const double *peak1, *leq1;     // the peak and Leq sources of channel 1
        const double *peak2, *leq2;     // the same of channel 2
        const double *short1, *short2;  // the short-period level's source of channel 1 and 2
    };
    // Reads n <= kChunk samples from the reader and weights them.
    Chunk weigh(SampleRingReader& reader, int32_t n);

  private:
    TdBFilter filter1_, filter2_;
    bool fromReference_ = false;
    bool twoMicrophones_ = false;
    uint32_t peakFilter_ = kFilterC, leqFilter_ = kFilterA, shortFilter_ = kFilterA;
    std::vector<double> raw1_, raw2_, a1_, c1_, a2_, c2_;
};

}  // namespace sonvera
