#pragma once
// TwasIn: the capture thread of the audio session driver. It waits for the
// capture stream's signal (400 ms at most, then it simply waits again), takes
// every packet the server holds and appends it to the SampleRing with the
// writer contract: the measurement channel into the measurement ring and, in
// two-microphone operation, the other channel into the reference ring.
//
// The thread never ends on its own: a lost stream just leaves it waiting
// until its owner stops capture (TWasAudio::StopIn) and then the thread.

#include <atomic>
#include <cstdint>
#include <thread>

#include "audio/WasAudio.h"
#include "engine/SampleRing.h"

namespace sonvera {

// Which channel of a two-channel capture stream is which microphone.
struct CaptureRouting {
    bool measurementLeft = false;  // otherwise the right (second) channel is measured
    bool twoMics = false;          // the other channel feeds the reference ring
};

// Appends one delivered packet of `frames` frames of `bits`-wide integer
// samples (16, 24 packed, 32) with 1 or 2 channels. A mono stream always
// measures its one channel and never feeds the reference ring. data == null
// is a hole in the stream: it becomes that many frames of silence.
void writeCapturePacket(SampleRing& ring, const void* data, int frames, int bits, bool mono,
                        const CaptureRouting& routing);

class TwasIn {
  public:
    // Starts the thread on the capture stream that `audio` has open.
    TwasIn(TWasAudio& audio, SampleRing& ring, CaptureRouting routing);
    ~TwasIn();  // terminates and joins
    TwasIn(const TwasIn&) = delete;
    TwasIn& operator=(const TwasIn&) = delete;

    void Terminate() { terminated_.store(true); }
    void WaitFor();

    // Frames appended so far (holes included) and frames that were holes.
    int64_t framesCaptured() const { return frames_.load(); }
    int64_t holeFrames() const { return holes_.load(); }

  private:
    void Execute();
    static void onPacket(void* self, const void* data, int frames);

    // Fixed at construction:
    TWasAudio& audio_;
    SampleRing& ring_;  // written by this thread only (the ring's writer side)
    const CaptureRouting routing_;
    // Set before the capture thread starts, then read by it only:
    int bits_ = 0;
    bool mono_ = false;
    // Atomic (the owner asks, the capture thread counts):
    std::atomic<bool> terminated_{false};
    std::atomic<int64_t> frames_{0};
    std::atomic<int64_t> holes_{0};
    // The owner only:
    std::thread thread_;
};

}  // namespace sonvera
