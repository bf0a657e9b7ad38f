#pragma once
// TwasOut: the render thread of the audio session driver. Whenever the render
// stream asks for data (or 500 ms have passed) it reads the output gain once
// and fills what the stream can take with the test signal, the same value on
// both channels, in the integer format the stream was opened with.

#include <atomic>
#include <thread>

#include "audio/OutputSignal.h"
#include "audio/WasAudio.h"

namespace sonvera {

// Writes `frames` two-channel frames of gain * signal at out, `bits` wide
// (16, 24 packed or 32, little-endian), rounding to the nearest code.
void writeRenderFrames(void* out, int frames, int bits, double gain, OutputSignal& signal);

class TwasOut {
  public:
    TwasOut(TWasAudio& audio, OutputSignal& signal);
    ~TwasOut();  // terminates and joins
    TwasOut(const TwasOut&) = delete;
    TwasOut& operator=(const TwasOut&) = delete;

    void Terminate() { terminated_.store(true); }
    void WaitFor();
    int64_t framesRendered() const { return frames_.load(); }

  private:
    void Execute();
    static void onFill(void* self, void* out, int frames);

    // Fixed at construction:
    TWasAudio& audio_;
    OutputSignal& signal_;  // shared; it guards its own gain
    // Set before the render thread starts, then read by it only:
    int bits_ = 0;
    // The render thread only:
    double gain_ = 0;  // read from signal_ once per fill
    // Atomic (the owner asks, the render thread counts):
    std::atomic<bool> terminated_{false};
    std::atomic<int64_t> frames_{0};
    // The owner only:
    std::thread thread_;
};

}  // namespace sonvera
