// The capture converters and channel routing, and the render writers, on
// hand-made device buffers (no sound server needed).

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/OutputSignal.h"
#include "audio/WasIn.h"
#include "audio/WasOut.h"
#include "engine/SampleRing.h"

namespace sonvera {
namespace {

constexpr double kUntouched = 7.0;

struct Captured {
    std::vector<double> meas, ref;
};

// Runs one packet through a ring whose slots hold a sentinel and returns the
// slots it wrote (by the write position).
Captured capture(const std::vector<uint8_t>& bytes, int frames, int bits, bool mono,
                 CaptureRouting routing) {
    SampleRing ring;
    SampleRingWriter fill(ring);
    for (int i = 0; i < 16; ++i)
        fill.put(kUntouched, kUntouched);
    fill.commit();
    ring.resetWritePos();
    writeCapturePacket(ring, bytes.empty() ? nullptr : bytes.data(), frames, bits, mono, routing);
    Captured c;
    for (int i = 0; i < ring.SampleWritePos(); ++i) {
        c.meas.push_back(ring.MeasRing()[i]);
        c.ref.push_back(ring.RefRing()[i]);
    }
    return c;
}

std::vector<uint8_t> le16(std::initializer_list<int> v) {
    std::vector<uint8_t> b;
    for (int x : v) {
        b.push_back(static_cast<uint8_t>(x & 0xff));
        b.push_back(static_cast<uint8_t>((x >> 8) & 0xff));
    }
    return b;
}

TEST(CaptureRoutingTest, ChannelsFormatsAndHoles) {
    const double k16 = 1.0 / 32767.0, k32 = 1.0 / 2147483647.0;
    const double u = kUntouched;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;  // empty: a hole
        int frames, bits;
        bool mono;
        CaptureRouting routing;
        std::vector<double> meas, ref;
    };
    const Case cases[] = {
        {"16-bit stereo, right channel measured",
         le16({32767, -32768, 100, 200}),
         2,
         16,
         false,
         {false, false},
         {-32768 * k16, 200 * k16},
         {u, u}},
        {"16-bit stereo, left flag",
         le16({32767, -32768, 100, 200}),
         2,
         16,
         false,
         {true, false},
         {1.0, 100 * k16},
         {u, u}},
        {"16-bit stereo, two microphones, measurement left",
         le16({32767, -32768, 100, 200}),
         2,
         16,
         false,
         {true, true},
         {1.0, 100 * k16},
         {-32768 * k16, 200 * k16}},
        {"24-bit mono advances 3 bytes per sample",
         {255, 255, 127, 0, 0, 128, 0, 1, 0},
         3,
         24,
         true,
         {false, false},
         {2147483392 * k32, -2147483648.0 * k32, 65536 * k32},
         {u, u, u}},
        {"24-bit stereo advances 6 bytes per frame",
         {1, 0, 0, 255, 255, 127, 2, 0, 0, 0, 0, 128},
         2,
         24,
         false,
         {false, false},
         {2147483392 * k32, -2147483648.0 * k32},
         {u, u}},
        {"32-bit stereo, two microphones, measurement right",
         {255, 255, 255, 127, 1, 0, 0, 0, 0, 0, 0, 128, 2, 0, 0, 0},
         2,
         32,
         false,
         {false, true},
         {1 * k32, 2 * k32},
         {1.0, -2147483648.0 * k32}},
        {"a mono device never feeds the reference ring",
         le16({1000, 2000}),
         2,
         16,
         true,
         {false, true},
         {1000 * k16, 2000 * k16},
         {u, u}},
        {"a hole is silence", {}, 3, 16, false, {false, false}, {0, 0, 0}, {u, u, u}},
        {"a hole in two-microphone operation is silence on both",
         {},
         2,
         32,
         false,
         {true, true},
         {0, 0},
         {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Captured got = capture(c.bytes, c.frames, c.bits, c.mono, c.routing);
        EXPECT_EQ(got.meas, c.meas);
        EXPECT_EQ(got.ref, c.ref);
    }
}

TEST(CaptureRoutingTest, UnknownWidthWritesNothing) {
    EXPECT_TRUE(capture({1, 2, 3, 4, 5, 6, 7, 8}, 1, 64, false, {}).meas.empty());
}

TEST(RenderWriterTest, FormatsBothChannelsAndLoops) {
    struct Case {
        int bits;
        std::vector<uint8_t> frame0, frame1;  // one channel's bytes of the first two frames
    };
    const Case cases[] = {
        {16, {0xff, 0x7f}, {0x01, 0x80}},
        {24, {0xff, 0xff, 0x7f}, {0x01, 0x00, 0x80}},
        {32, {0xff, 0xff, 0xff, 0x7f}, {0x01, 0x00, 0x00, 0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        OutputSignal signal({1.0, -1.0, 0.25});
        const int bytes = c.bits / 8;
        std::vector<uint8_t> out(4 * 2 * bytes, 0xAA);
        writeRenderFrames(out.data(), 4, c.bits, 1.0, signal);
        const auto at = [&](int frame, int channel) {
            const auto p = out.begin() + (frame * 2 + channel) * bytes;
            return std::vector<uint8_t>(p, p + bytes);
        };
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_EQ(at(0, ch), c.frame0);
            EXPECT_EQ(at(1, ch), c.frame1);
            EXPECT_EQ(at(3, ch), c.frame0);  // the buffer loops
        }
        EXPECT_EQ(signal.readPos(), 1);
    }
}

TEST(RenderWriterTest, GainRoundsToTheNearestCode) {
    OutputSignal signal({0.25, -0.25});
    std::vector<uint8_t> out(2 * 2 * 2);
    writeRenderFrames(out.data(), 2, 16, 0.5, signal);
    // 0.5 * 0.25 * 32767 = 4095.875 -> 4096
    EXPECT_EQ(out[0] | (out[1] << 8), 4096);
    EXPECT_EQ(static_cast<int16_t>(out[4] | (out[5] << 8)), -4096);
}

TEST(OutputSignalTest, LevelAndSwitch) {
    OutputSignal signal({1.0});
    signal.SetLevel(-6);
    EXPECT_EQ(signal.gain(), 0.0);  // off: silence, whatever the level
    signal.SetEnabled(true);
    EXPECT_NEAR(signal.gain(), 0.501187, 1e-6);
    EXPECT_EQ(signal.OutLevelDB(), -6);
    signal.SetLevel(0);
    EXPECT_EQ(signal.gain(), 1.0);
}

}  // namespace
}  // namespace sonvera
