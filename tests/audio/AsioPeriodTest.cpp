// One period of the multichannel driver's process callback, without a
// server: what it writes to the rings and the output, and that it allocates
// nothing (a replaced operator new counts the allocations of this thread
// while the period runs). The same for one period of the wave driver's
// capture and playback threads.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "audio/OpenASIO.h"
#include "audio/OutputSignal.h"
#include "audio/WasIn.h"
#include "audio/WasOut.h"
#include "engine/SampleRing.h"

// The replacement pair below is malloc/free on both sides; GCC cannot see
// that through gtest's inlined new and delete and warns of a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
thread_local bool tCounting = false;
thread_local int tAllocations = 0;
}  // namespace

void* operator new(std::size_t n) {
    if (tCounting) ++tAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace sonvera {
namespace {

TEST(AsioPeriodTest, WritesBothRingsAndTheOutputWithoutAllocating) {
    SampleRing ring;
    OutputSignal signal(std::vector<double>{0.5, -1.0, 0.25});
    signal.SetLevel(-6.0);
    signal.SetEnabled(true);
    std::vector<float> meas(256), ref(256), out(256);
    for (int i = 0; i < 256; ++i) {
        meas[i] = static_cast<float>(i) / 256.0f;
        ref[i] = -meas[i];
    }
    tCounting = true;
    processAsioPeriod(ring, meas.data(), ref.data(), 256, out.data(), &signal);
    processAsioPeriod(ring, meas.data(), nullptr, 256, nullptr, nullptr);
    tCounting = false;
    EXPECT_EQ(tAllocations, 0);
    ASSERT_EQ(ring.SampleWritePos(), 512);
    EXPECT_DOUBLE_EQ(ring.MeasRing()[255], meas[255]);
    EXPECT_DOUBLE_EQ(ring.RefRing()[255], ref[255]);
    EXPECT_DOUBLE_EQ(ring.MeasRing()[256 + 7], meas[7]);
    const float g = static_cast<float>(std::pow(10.0, -6.0 / 20.0));
    EXPECT_FLOAT_EQ(out[0], 0.5f * g);
    EXPECT_FLOAT_EQ(out[1], -1.0f * g);
    EXPECT_FLOAT_EQ(out[3], 0.5f * g);  // the buffer loops
}

TEST(AsioPeriodTest, TheWaveDriversPeriodsAllocateNothing) {
    // One capture period as TWaveIn converts it: 32-bit stereo, the
    // measurement microphone left, the reference right.
    SampleRing ring;
    std::vector<int32_t> frames(2 * 1024);
    for (int i = 0; i < 1024; ++i) {
        frames[2 * i] = i << 16;
        frames[2 * i + 1] = -(i << 16);
    }
    OutputSignal signal(std::vector<double>{0.5, -0.5});
    std::vector<int16_t> out(2 * 1024);
    tCounting = true;
    writeCapturePacket(ring, frames.data(), 1024, 32, false, {true, true});
    writeRenderFrames(out.data(), 1024, 16, 0.5, signal);
    tCounting = false;
    EXPECT_EQ(tAllocations, 0);
    ASSERT_EQ(ring.SampleWritePos(), 1024);
    EXPECT_DOUBLE_EQ(ring.MeasRing()[7], (7 << 16) / 2147483647.0);
    EXPECT_DOUBLE_EQ(ring.RefRing()[7], -(7 << 16) / 2147483647.0);
    EXPECT_EQ(out[0], 8192);  // round(0.5 * 32767 * 0.5)
    EXPECT_EQ(out[1], 8192);  // the same on both channels
    EXPECT_EQ(out[2], -8192);
}

TEST(AsioPeriodTest, ALevelAboveFullScaleSaturates) {
    SampleRing ring;
    OutputSignal signal(std::vector<double>{1.0, -0.25});
    signal.SetLevel(6.0);
    signal.SetEnabled(true);
    std::vector<float> meas(2), out(2);
    processAsioPeriod(ring, meas.data(), nullptr, 2, out.data(), &signal);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], static_cast<float>(-0.25 * std::pow(10.0, 6.0 / 20.0)));
}

TEST(AsioPeriodTest, ASwitchedOffSignalPlaysSilence) {
    SampleRing ring;
    OutputSignal signal(std::vector<double>{1.0});
    std::vector<float> meas(16), out(16, 1.0f);
    processAsioPeriod(ring, meas.data(), nullptr, 16, out.data(), &signal);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
}

TEST(AsioPeriodTest, ErrorTextsNameTheCode) {
    EXPECT_EQ(AsioErrorText(-995), "Sample clock or rate cannot be determined or is not present.");
    EXPECT_EQ(AsioErrorText(-1000), "Hardware input or output is not present or available.");
    EXPECT_EQ(AsioErrorText(-5), "Unknow ASIO Error, ID: -5");
}

}  // namespace
}  // namespace sonvera
