// The recorder of exceedances on a real tap and real files: the WAV it
// writes (format, pre-run, INFO list), and numbered files that never
// overwrite each other, not even when recorders start at the same moment.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/RecordIt.h"
#include "engine/RecordTap.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WavFile.h"

namespace sonvera::test {
namespace {

namespace fs = std::filesystem;

// Writes n samples of a ramp that starts at `first` into the tap, in the
// level calculation's chunk size; sample k is k / 100000 of full scale.
void feedRamp(RecordTap& tap, int32_t first, int32_t n) {
    std::vector<double> chunk;
    for (int32_t k = first; k < first + n;) {
        chunk.clear();
        for (int32_t j = 0; j < 4800 && k < first + n; ++j, ++k)
            chunk.push_back(k / 100000.0);
        tap.write(chunk.data(), static_cast<int32_t>(chunk.size()));
    }
}

std::vector<int16_t> rampPcm(int32_t first, int32_t n) {
    std::vector<int16_t> v;
    for (int32_t k = first; k < first + n; ++k)
        v.push_back(ToPcm16(k / 100000.0));
    return v;
}

struct Recorded {
    std::string name;
    int32_t number = 0;
    bool failed = true;
};
// Records the pre-run that the tap holds before the trigger, and stops at once.
Recorded recordPreRun(const RecordTap& tap, NotifySink& sink, const std::string& base,
                      int32_t preRun, const std::string& title) {
    RecordingFile f = CreateRecordingFile(base, 1);
    Recorded r{f.name, f.number, true};
    if (f.fd < 0) return r;
    TRecordIt rec(tap, sink);
    rec.Init(std::move(f), preRun, 0, r.number, 10, 48000, title);
    if (!rec.Start()) return r;
    rec.StopRec();
    rec.WaitFor();
    r.failed = rec.failed();
    return r;
}

TEST(RecordIt, SamplesBeyondFullScaleSaturate) {
    const struct {
        double x;
        int16_t pcm;
    } cases[] = {{0.0, 0},         {0.5, 16384}, {-0.5, -16384}, {1.0, 32767},  {-1.0, -32767},
                 {1.00002, 32767}, {1.5, 32767}, {-1.5, -32768}, {1e30, 32767}, {-1e30, -32768}};
    for (const auto& c : cases)
        EXPECT_EQ(ToPcm16(c.x), c.pcm) << c.x;
}

TEST(RecordIt, WritesThePreRunAsAWavWithItsInfoList) {
    TempFolder tmp("record");
    RecordTap tap;
    ASSERT_TRUE(tap.allocate());
    feedRamp(tap, 0, 30000);
    RecordingSink sink;
    struct Case {
        const char* title;
        std::vector<std::string> entries;
    };
    const Case cases[] = {{"Open Air", {"INAM", "ITRK", "IART"}}, {"", {"ITRK", "IART"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const Recorded r = recordPreRun(tap, sink, tmp.file("gig"), 24000, c.title);
        ASSERT_FALSE(r.failed);
        const WavFile w = ReadWav(r.name);
        ASSERT_TRUE(w.ok) << w.error;
        EXPECT_EQ(w.riffSize, w.fileSize - 8);
        EXPECT_EQ(w.format, 1);
        EXPECT_EQ(w.channels, 1);
        EXPECT_EQ(w.rate, 48000u);
        EXPECT_EQ(w.bytesPerSecond, 96000u);
        EXPECT_EQ(w.blockAlign, 2);
        EXPECT_EQ(w.bits, 16);
        // The 24000 samples before the trigger, which came after 30000.
        EXPECT_EQ(w.samples, rampPcm(6000, 24000));
        EXPECT_EQ(w.infoOrder, c.entries);
        if (*c.title) {
            EXPECT_EQ(w.info.at("INAM"), std::string(c.title) + '\0');
        }
        EXPECT_EQ(w.info.at("ITRK"), std::to_string(r.number) + std::string(4, '\0'));
        EXPECT_EQ(w.info.at("IART"), std::string("Mira-Lennox") + '\0');
    }
    const auto ended = sink.events();
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0], (RecordingSink::Event{NotifyCode::RecorderEnded, 1}));
    EXPECT_EQ(ended[1], (RecordingSink::Event{NotifyCode::RecorderEnded, 2}));
}

// A pre-run reaching back across the tap's start takes the end of the tap
// first; a pre-run longer than the audio so far takes the tap's zeros.
TEST(RecordIt, PreRunWrapsAroundTheTapAndStartsWithItsZeros) {
    TempFolder tmp("record-wrap");
    RecordingSink sink;
    RecordTap tap;
    ASSERT_TRUE(tap.allocate());
    feedRamp(tap, 0, 1000);
    Recorded r = recordPreRun(tap, sink, tmp.file("early"), 3000, "");
    std::vector<int16_t> expected(2000, 0);
    for (int16_t s : rampPcm(0, 1000))
        expected.push_back(s);
    EXPECT_EQ(ReadWav(r.name).samples, expected);

    feedRamp(tap, 1000, RecordTap::kLength);  // the position is back at 1000
    ASSERT_EQ(tap.writePos(), 1000);
    r = recordPreRun(tap, sink, tmp.file("late"), 5000, "");
    EXPECT_EQ(ReadWav(r.name).samples, rampPcm(RecordTap::kLength + 1000 - 5000, 5000));
}

// Recorders that start at the same moment into the same name each get a
// number of their own, and an earlier recording keeps its bytes.
TEST(RecordIt, NumberedFilesNeverOverwriteEachOther) {
    TempFolder tmp("record-race");
    const std::string base = tmp.file("gig");
    const std::string earlier = base + "_REC_1.WAV";
    std::ofstream(earlier) << "an earlier recording";
    RecordTap tap;
    ASSERT_TRUE(tap.allocate());
    feedRamp(tap, 0, 4800);
    RecordingSink sink;

    constexpr int kRecorders = 6;
    std::atomic<bool> go{false};
    std::vector<Recorded> done(kRecorders);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRecorders; ++i) {
        threads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            done[i] = recordPreRun(tap, sink, base, 4800, "");
        });
    }
    go.store(true);
    for (auto& t : threads)
        t.join();

    std::set<std::string> names;
    for (const Recorded& r : done) {
        EXPECT_FALSE(r.failed) << r.name;
        names.insert(r.name);
        const WavFile w = ReadWav(r.name);
        EXPECT_TRUE(w.ok) << r.name << ": " << w.error;
        EXPECT_EQ(w.samples, rampPcm(0, 4800)) << r.name;
    }
    EXPECT_EQ(names.size(), size_t(kRecorders));
    EXPECT_EQ(names.count(earlier), 0u);
    std::ifstream in(earlier);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "an earlier recording");
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(tmp.path()))
        files += e.path().extension() == ".WAV";
    EXPECT_EQ(files, size_t(kRecorders) + 1);
}

}  // namespace
}  // namespace sonvera::test
