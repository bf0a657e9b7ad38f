/*
 * Checks the conversion of device samples to double and the ring that carries them from a writer
 * to a reader. Values enter through a SampleRingWriter or, as raw device frames, through
 * writeInterleaved, and a reader sees them only once they are published. The ring tests sync the
 * reader first, write, then take what available() reports and compare it with the input. That
 * order matters: syncToWriter drops whatever was published before it, so syncing after the write
 * would leave nothing to compare. The last test runs writer and reader on two threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "engine/SampleRing.h"

using namespace sonvera;

namespace {

// Copies the values' memory unchanged, so the bytes have the machine's own byte order, as the
// conversion table's low-byte-first integer rows do on a little-endian machine.
template <typename T>
std::vector<unsigned char> bytesOf(const std::vector<T>& v) {
    std::vector<unsigned char> b(v.size() * sizeof(T));
    std::memcpy(b.data(), v.data(), b.size());
    return b;
}

// Publishes the whole vector with a single commit, so a reader sees either none of it or all of
// it.
void writeMono(SampleRing& ring, const std::vector<double>& v) {
    SampleRingWriter w(ring);
    for (double x : v)
        w.put(x);
    w.commit();
}

}  // namespace

// Integers are divided by their largest positive code, so full scale is exactly 1.0 and the most
// negative code lands just below -1. Packed 24-bit samples count as the upper three bytes of a
// 32-bit integer: code 1 becomes 256 / 2147483647, and the largest code stays slightly under 1.0.
TEST(SampleFormat, ConversionTable) {
    struct Case {
        SampleFormat format;
        std::vector<unsigned char> bytes;
        double expected;
    };
    // -0.25 has an exact float form, so widening it to double gives exactly the expected value.
    const float f32 = -0.25f;
    const double f64 = 0.123456789012345;
    std::vector<unsigned char> f32b(4), f64b(8);
    std::memcpy(f32b.data(), &f32, 4);
    std::memcpy(f64b.data(), &f64, 8);
    const Case cases[] = {
        {SampleFormat::Int16, {0xFF, 0x7F}, 1.0},
        {SampleFormat::Int16, {0x00, 0x80}, -32768.0 / 32767.0},
        {SampleFormat::Int16, {0x01, 0x00}, 3.051850947599719e-05},
        {SampleFormat::Int16, {0x00, 0x00}, 0.0},
        {SampleFormat::Int24Packed, {255, 255, 127}, 0.9999998812563717},
        {SampleFormat::Int24Packed, {0, 0, 128}, -2147483648.0 / 2147483647.0},
        {SampleFormat::Int24Packed, {1, 0, 0}, 256.0 / 2147483647.0},
        {SampleFormat::Int32, {0xFF, 0xFF, 0xFF, 0x7F}, 1.0},
        {SampleFormat::Int32, {0x00, 0x00, 0x00, 0x80}, -2147483648.0 / 2147483647.0},
        {SampleFormat::Int32, {0x01, 0x00, 0x00, 0x00}, 4.656612875245797e-10},
        {SampleFormat::Float32, f32b, -0.25},
        {SampleFormat::Float64, f64b, f64},
    };
    for (const auto& c : cases) {
        // The comparison is exact on purpose: a conversion that rounds differently in the last
        // bit, for instance by multiplying with a rounded reciprocal, can fail here.
        EXPECT_EQ(convertSample(c.format, c.bytes.data()), c.expected)
            << "format " << static_cast<int>(c.format);
    }
    EXPECT_DOUBLE_EQ(-32768.0 / 32767.0, -1.0000305185094759);
}

TEST(SampleRing, ReaderFollowsAcrossTheWrapInOrder) {
    SampleRing ring;
    SampleRingReader reader(ring);
    // Bring the write position close to the end of the ring.
    writeMono(ring, std::vector<double>(SampleRing::kRingLength - 4, 0.5));
    // Skips the filler, so only the ten fresh values count as unread.
    reader.syncToWriter();
    EXPECT_EQ(reader.available(), 0);

    std::vector<double> fresh{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    writeMono(ring, fresh);
    // Four of the ten values fill the last slots of the ring and six continue from index 0, which
    // leaves the write position at 6.
    EXPECT_EQ(ring.SampleWritePos(), 6);
    ASSERT_EQ(reader.available(), 10);

    std::vector<double> got(10);
    reader.read(10, got.data(), false, nullptr);
    EXPECT_EQ(got, fresh);
    EXPECT_EQ(reader.lastReadPos(), 6);
    EXPECT_EQ(reader.available(), 0);
}

TEST(SampleRing, ReadEndingExactlyAtTheRingEndWrapsToZero) {
    SampleRing ring;
    SampleRingReader reader(ring);
    writeMono(ring, std::vector<double>(SampleRing::kRingLength - 3, 0.0));
    reader.syncToWriter();
    writeMono(ring, {1, 2, 3});
    // Length - 3 plus 3 reaches the ring length itself, which must be reported as 0, never as an
    // index one past the end.
    EXPECT_EQ(ring.SampleWritePos(), 0);
    std::vector<double> got(3);
    reader.read(reader.available(), got.data(), false, nullptr);
    EXPECT_EQ(got, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(reader.lastReadPos(), 0);
}

TEST(SampleRing, UnpublishedSamplesAreInvisibleAndAnIdleReaderDoesNothing) {
    SampleRing ring;
    SampleRingReader reader(ring);
    reader.syncToWriter();
    SampleRingWriter w(ring);
    w.put(0.1);
    w.put(0.2);
    EXPECT_EQ(reader.available(), 0);
    // 42 is a marker: a read of zero samples must leave the caller's buffer as it was.
    double sink = 42.0;
    reader.read(reader.available(), &sink, false, nullptr);
    EXPECT_EQ(sink, 42.0);
    EXPECT_EQ(reader.lastReadPos(), 0);
    w.commit();
    EXPECT_EQ(reader.available(), 2);
}

TEST(SampleRing, InterleavedRoutingFillsBothRingsAtTheSameIndex) {
    SampleRing ring;
    SampleRingReader reader(ring);
    reader.syncToWriter();
    // Three channels of 16-bit frames; measurement on channel 2, reference on channel 0.
    const std::vector<int16_t> frames{100, -1, 32767, 200, -1, -32767, 300, -1, 0};
    const auto bytes = bytesOf(frames);
    // Channel 2 holds 32767, -32767 and 0, hence 1, -1 and 0 after conversion. Channel 1 is -1 in
    // each frame, so a wrong channel offset would show in the results.
    writeInterleaved(ring, bytes.data(), 3, 3, SampleFormat::Int16, 2, 0);

    std::vector<double> meas(3), ref(3);
    reader.read(reader.available(), meas.data(), false, ref.data());
    EXPECT_EQ(meas, (std::vector<double>{1.0, -1.0, 0.0}));
    EXPECT_EQ(ref, (std::vector<double>{100 / 32767.0, 200 / 32767.0, 300 / 32767.0}));

    // The reference channel can be read as the primary source.
    reader.syncToWriter();
    writeInterleaved(ring, bytes.data(), 1, 3, SampleFormat::Int16, 2, 0);
    double r = 0;
    reader.read(1, &r, true, nullptr);
    EXPECT_EQ(r, 100 / 32767.0);

    // A channel outside the frame is refused without touching the ring.
    const int32_t before = ring.SampleWritePos();
    writeInterleaved(ring, bytes.data(), 3, 3, SampleFormat::Int16, 3, -1);
    EXPECT_EQ(ring.SampleWritePos(), before);
}

// Whole device buffers convert every sample as the conversion of one sample does, across the
// end of the ring, whatever the channel's place in the frame; the buffer is exactly as long as
// its frames, so that a read beyond its end shows under the address sanitizer.
TEST(SampleRing, BuffersConvertEverySampleLikeTheOneSampleConversion) {
    const SampleFormat formats[] = {SampleFormat::Int16, SampleFormat::Int24Packed,
                                    SampleFormat::Int32, SampleFormat::Float32,
                                    SampleFormat::Float64};
    struct Routing {
        int channels, meas, ref;
    };
    // Mono, stereo with the reference ahead of the measurement, and the last of three channels; a
    // reference of -1 means that none is routed.
    const Routing routings[] = {{1, 0, -1}, {2, 1, 0}, {3, 2, -1}};
    // The fixed seed makes a failing sample repeatable.
    std::mt19937 gen(7);
    for (const SampleFormat format : formats) {
        for (const Routing& r : routings) {
            const int bps = bytesPerSample(format);
            const int frames = 37;
            std::vector<unsigned char> bytes(static_cast<size_t>(frames) * r.channels * bps);
            for (size_t i = 0; i < bytes.size(); i += bps) {
                // Floats of modest size (random bytes could be NaN); integers of any code.
                if (format == SampleFormat::Float32) {
                    // Gives values from -1.0 to 1.0 in steps of about 0.001: a remainder of 0
                    // becomes -1.0 and 2000 becomes 1.0.
                    const float f = static_cast<float>(gen() % 2001) / 1000.0f - 1.0f;
                    std::memcpy(&bytes[i], &f, sizeof f);
                } else if (format == SampleFormat::Float64) {
                    const double d = static_cast<double>(gen()) / gen.max() - 0.5;
                    std::memcpy(&bytes[i], &d, sizeof d);
                } else {
                    for (int b = 0; b < bps; ++b)
                        bytes[i + b] = static_cast<unsigned char>(gen());
                }
            }
            SampleRing ring;
            // Leaves 20 free slots before the end, so the 37 frames split into 20 before the wrap
            // and 17 after it.
            writeMono(ring, std::vector<double>(SampleRing::kRingLength - 20, 0.0));
            SampleRingReader reader(ring);
            reader.syncToWriter();
            writeInterleaved(ring, bytes.data(), frames, r.channels, format, r.meas, r.ref);
            std::vector<double> meas(frames), ref(frames);
            reader.read(reader.available(), meas.data(), false, r.ref >= 0 ? ref.data() : nullptr);
            const int stride = r.channels * bps;
            for (int i = 0; i < frames; ++i) {
                // The offset is whole frames plus the channel's place. With three channels of
                // packed 24-bit samples the stride is 9, so channel 2 of frame 2 starts at byte 2
                // * 9 + 2 * 3 = 24.
                ASSERT_EQ(meas[i], convertSample(format, &bytes[i * stride + r.meas * bps]))
                    << static_cast<int>(format) << " channels " << r.channels << " frame " << i;
                if (r.ref >= 0) {
                    ASSERT_EQ(ref[i], convertSample(format, &bytes[i * stride + r.ref * bps]))
                        << static_cast<int>(format) << " frame " << i;
                }
            }
        }
    }
}

TEST(SampleRing, InvalidValuesEnterAsSilenceAndAreCounted) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double in;
        double stored;
        uint64_t counted;
    };
    // The limit is the range of a 32-bit float, not full scale: 1.5 passes unchanged and -FLT_MAX
    // is still stored, while 1e300 is finite yet replaced by silence.
    const Case cases[] = {
        {"NaN", kNaN, 0.0, 1},
        {"+Inf", kInf, 0.0, 1},
        {"-Inf", -kInf, 0.0, 1},
        {"beyond any 32-bit float", 1e300, 0.0, 1},
        {"largest 32-bit float", -double{FLT_MAX}, -double{FLT_MAX}, 0},
        {"a clipped float sample", 1.5, 1.5, 0},
        {"silence", 0.0, 0.0, 0},
    };
    for (const auto& c : cases) {
        SampleRing ring;
        SampleRingReader reader(ring);
        reader.syncToWriter();
        SampleRingWriter w(ring);
        // The same value goes in as measurement and as reference, and each is counted separately,
        // which is why the expected count below is doubled.
        w.put(c.in, c.in);
        EXPECT_EQ(ring.InvalidSampleCount(), 0u) << c.what << ": counted before it is published";
        w.commit();
        // No case stores -1, so a value that was not read back cannot pass for a correct one.
        double meas = -1, ref = -1;
        reader.read(reader.available(), &meas, false, &ref);
        EXPECT_EQ(meas, c.stored) << c.what;
        EXPECT_EQ(ref, c.stored) << c.what;
        EXPECT_EQ(ring.InvalidSampleCount(), 2 * c.counted) << c.what;
    }

    // Float device buffers go through the same gate; the count keeps growing
    // over buffers.
    SampleRing ring;
    SampleRingReader reader(ring);
    reader.syncToWriter();
    const std::vector<float> frames{0.5f, std::nanf(""), -0.25f, INFINITY};
    const auto bytes = bytesOf(frames);
    writeInterleaved(ring, bytes.data(), 4, 1, SampleFormat::Float32, 0, -1);
    writeInterleaved(ring, bytes.data(), 4, 1, SampleFormat::Float32, 0, -1);
    std::vector<double> got(8);
    reader.read(reader.available(), got.data(), false, nullptr);
    EXPECT_EQ(got, (std::vector<double>{0.5, 0, -0.25, 0, 0.5, 0, -0.25, 0}));
    // Each buffer carries one NaN and one infinity, so two buffers add up to 4.
    EXPECT_EQ(ring.InvalidSampleCount(), 4u);
}

TEST(SampleRing, ConcurrentReaderSeesAnUnbrokenSequence) {
    SampleRing ring;
    SampleRingReader reader(ring);
    reader.syncToWriter();
    constexpr int kTotal = 2'000'000;  // wraps the ring more than twice
    // Progress reported by the reading thread: the last value it has taken, which the writer uses
    // to limit its lead.
    std::atomic<int> consumed{0};
    std::thread writer([&] {
        int next = 1;
        while (next <= kTotal) {
            // Stay well inside the ring: the stream has no back-pressure, and a
            // reader that lags by a whole ring loses data by design.
            if (next - consumed.load() > SampleRing::kRingLength / 2) {
                std::this_thread::yield();
                continue;
            }
            // Publishes blocks of up to 480 values, so the reader meets the sequence in pieces
            // that can straddle the end of the ring.
            SampleRingWriter w(ring);
            for (int i = 0; i < 480 && next <= kTotal; ++i)
                w.put(next++);
            w.commit();
        }
    });
    // As long as the whole ring, so that one read can take a large backlog.
    std::vector<double> buf(SampleRing::kRingLength);
    double expected = 1;
    bool ordered = true;
    while (expected <= kTotal && ordered) {
        const int32_t n = reader.available();
        reader.read(n, buf.data(), false, nullptr);
        // The values are consecutive whole numbers, which a double holds exactly, so a lost,
        // repeated or swapped sample breaks the equality.
        for (int32_t i = 0; i < n && ordered; ++i)
            ordered = buf[i] == expected++;
        // expected is already the next value wanted, so the last one consumed is one less.
        consumed.store(static_cast<int>(expected) - 1);
    }
    writer.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(expected, kTotal + 1.0);
}
