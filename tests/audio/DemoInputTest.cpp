// The demo input: named as no measurement, levels that wander across the
// usual warning and limit levels at the default calibration, the reference
// copy, and the real-time writer thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "audio/DemoInput.h"
#include "engine/OfflineRun.h"
#include "presets/TextTable.h"

namespace sonvera {
namespace {

TEST(DemoInputTest, IsNamedAsNoMeasurementInBothLanguages) {
    EXPECT_EQ(GetText(kDemoDeviceTextId, kLangEnglish), "Demo signal — not a measurement");
    EXPECT_EQ(GetText(kDemoDeviceTextId, kLangGerman), "Demosignal — keine Messung");
}

// 90 s of the signal through the level engine, as the instrument measures it
// by default: A-weighted 10 s level, calibration 120 dB.
TEST(DemoInputTest, ShortLevelCrossesWarningAndLimit) {
    SampleRing ring;
    DemoInput demo(ring);
    EngineSettings s;
    s.kA = s.kC = DemoInput::kDefaultCalibration;
    s.saveIntervalSec = 5;
    const SettingsEngineConfig config(s);
    OfflineRun run(config, 1700000000000LL, 0);
    ASSERT_TRUE(run.valid());
    SampleRingReader reader(ring);
    reader.syncToWriter();
    std::vector<double> chunk(4800);
    for (int i = 0; i < 90 * 10; ++i) {
        demo.write(4800);
        reader.read(4800, chunk.data(), false, nullptr);
        run.feed(chunk.data(), nullptr, 4800);
    }
    run.finish();

    std::vector<double> leqK;
    for (const auto& v : run.values())
        if (v.id >= 3) leqK.push_back(v.LeqK);  // once the 10 s period is full
    ASSERT_GE(leqK.size(), 15u);
    const auto [lo, hi] = std::minmax_element(leqK.begin(), leqK.end());
    EXPECT_LT(*lo, 95.0);  // below the warning level at times
    EXPECT_GT(*hi, 99.0);  // and above the limit at others
    EXPECT_GT(*lo, 80.0);
    EXPECT_LT(*hi, 105.0);
}

TEST(DemoInputTest, TwoMicrophonesFeedAQuieterReference) {
    SampleRing ring;
    DemoInput demo(ring, true);
    demo.write(480);
    ASSERT_EQ(ring.SampleWritePos(), 480);
    double energy = 0;
    for (int i = 0; i < 480; ++i) {
        EXPECT_DOUBLE_EQ(ring.RefRing()[i], ring.MeasRing()[i] * 0.7071);
        energy += ring.MeasRing()[i] * ring.MeasRing()[i];
    }
    EXPECT_GT(energy, 0.0);
}

TEST(DemoInputTest, ThreadWritesUntilStopped) {
    SampleRing ring;
    DemoInput demo(ring);
    demo.start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (demo.framesWritten() < 4800 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // stop() has joined the writer when it returns: from here on only this
    // thread writes, and what it writes lands right after the thread's last
    // frame.
    demo.stop();
    EXPECT_FALSE(demo.running());
    const int64_t written = demo.framesWritten();
    EXPECT_GE(written, 4800);
    EXPECT_EQ(ring.SampleWritePos(), written % SampleRing::kRingLength);
    demo.write(480);
    EXPECT_EQ(demo.framesWritten(), written + 480);
    EXPECT_EQ(ring.SampleWritePos(), (written + 480) % SampleRing::kRingLength);
}

}  // namespace
}  // namespace sonvera
