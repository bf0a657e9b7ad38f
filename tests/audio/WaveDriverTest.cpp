// The wave driver through ALSA PCM devices that need no kernel module: the
// `pulse` PCM of alsa-plugins pointed at the private sound server, named in
// an ALSA configuration of the tests' own (tests/support/AlsaTestConfig.h). Two tones on
// two channels, the test signal played and captured back, the command line.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "audio/OutputSignal.h"
#include "audio/PinkNoise.h"
#include "audio/WasAudio.h"
#include "audio/WaveIO.h"
#include "engine/SampleRing.h"
#include "tests/support/AlsaTestConfig.h"
#include "tests/support/Process.h"
#include "tests/support/PulseTest.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/RingLevels.h"
#include "tests/support/Spectrum.h"
#include "tests/support/TempFolder.h"

namespace sonvera::test {
namespace {

using namespace std::chrono_literals;

bool listed(const std::vector<TWaveDeviceInfo>& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(), [&](const auto& d) { return d.name == name; });
}

class WaveDriverTest : public PulseTest {
  protected:
    void SetUp() override {
        PulseTest::SetUp();
        UseTestAlsaConfig();
    }
    RecordingSink sink_;
    SampleRing ring_;
};

TEST_F(WaveDriverTest, ListsTheDevicesThatRunStereoAt48kHz) {
    const auto ins = WaveDevices(true, false);
    const auto outs = WaveDevices(false, true);
    ASSERT_TRUE(listed(ins, "sonvera_in"));
    EXPECT_TRUE(listed(outs, "sonvera_play"));
    for (const auto& d : ins) {
        if (d.name == "sonvera_in") {
            EXPECT_EQ(d.description, "Sonvera test input");
        }
    }
}

TEST_F(WaveDriverTest, TwoTonesReachTheMeasurementAndReferenceRingsAtTheirLevels) {
    SignalPlayer tones(server_.server(), "meas_sink", Tone(1000, 0.5, 0.125));
    ASSERT_TRUE(tones.ok());
    for (const bool hiRes : {false, true}) {
        TWaveIn in(ring_, &sink_);
        ASSERT_EQ(in.Open("sonvera_in", hiRes, {true, true}), WaveResult::Ok) << in.LastError();
        ASSERT_GT(measureRing(ring_, 9600).frames, 0);
        const int64_t gaps = tones.underflows();
        const RingLevels l = measureRing(ring_, 48000);
        ASSERT_EQ(l.frames, 48000);
        if (tones.underflows() != gaps) GTEST_SKIP() << "the tone had a gap (busy machine)";
        EXPECT_NEAR(dB(l.meas), dB(0.5 / std::sqrt(2.0)), 0.1) << hiRes;
        EXPECT_NEAR(dB(l.ref), dB(0.125 / std::sqrt(2.0)), 0.1) << hiRes;
        in.Stop();
        EXPECT_FALSE(in.running());
    }
}

TEST_F(WaveDriverTest, TheTestSignalPlaysAtItsLevelAndIsPink) {
    // A one-second loop: two seconds captured hold it twice whatever the
    // alignment, so their level is the buffer's level exactly.
    const std::vector<double> pink = MakePinkNoise(48000);
    const double bufferDb = dB(Rms(pink));
    OutputSignal signal(pink);
    signal.SetLevel(-10);
    signal.SetEnabled(true);
    TWaveOut out(signal);
    ASSERT_EQ(out.Open("sonvera_play", true), WaveResult::Ok) << out.LastError();
    TWaveIn in(ring_, &sink_);
    ASSERT_EQ(in.Open("sonvera_in", true, {true, false}), WaveResult::Ok) << in.LastError();
    ASSERT_GT(measureRing(ring_, 24000).frames, 0);  // the output's start has passed
    const int64_t gaps = out.underruns();
    SampleRingReader reader(ring_);
    reader.syncToWriter();
    ASSERT_TRUE(eventually([&] { return reader.available() >= 131072; }, 20000));
    std::vector<double> x(131072);
    reader.read(131072, x.data(), false, nullptr);
    if (out.underruns() != gaps) GTEST_SKIP() << "the output ran dry (busy machine)";
    double s2 = 0;
    for (int i = 0; i < 96000; ++i)
        s2 += x[i] * x[i];
    EXPECT_NEAR(dB(std::sqrt(s2 / 96000)), bufferDb - 10, 0.2);
    EXPECT_LT(PinkDeviation(x), 1.0);
}

TEST_F(WaveDriverTest, AMissingDeviceIsAFailure) {
    TWaveIn in(ring_, &sink_);
    EXPECT_EQ(in.Open("sonvera_no_such_pcm", false, {}), WaveResult::OpenFailed);
    EXPECT_FALSE(in.running());
    EXPECT_FALSE(in.LastError().empty());
}

TEST_F(WaveDriverTest, TheCommandLineMeasuresThroughTheWaveDriver) {
    SignalPlayer tones(server_.server(), "meas_sink", Tone(1000, 0.5, 0.05));
    ASSERT_TRUE(tones.ok());
    const TempFolder data("alsacli");
    ProcessOptions o;
    o.env = {"XDG_DATA_HOME=" + data.file("data")};
    const ProcessResult r = RunProcess({SONVERA_CLI,
                                        "measure",
                                        "--driver",
                                        "alsa",
                                        "--device",
                                        "sonvera_in",
                                        "--channel",
                                        "2",
                                        "--seconds",
                                        "3",
                                        "--json",
                                        "--calibration",
                                        "100",
                                        "--leq-filter",
                                        "Z",
                                        "--short-filter",
                                        "Z",
                                        "--peak-filter",
                                        "Z",
                                        "--short-period",
                                        "1",
                                        "--save-interval",
                                        "1",
                                        "--out",
                                        data.file("m.svm")},
                                       o);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Measuring from: sonvera_in (48000 Hz)"), std::string::npos) << r.err;
    const auto k = r.out.find("\"leqK\":", r.out.find("\"summary\":"));
    ASSERT_NE(k, std::string::npos) << r.out;
    EXPECT_NEAR(std::stod(r.out.substr(k + 7)), 100.0 + dB(0.05 / std::numbers::sqrt2), 0.15);
}

}  // namespace
}  // namespace sonvera::test
