// The wave driver through ALSA PCM devices that need no kernel module: the
// `pulse` PCM of alsa-plugins pointed at the private sound server, named in
// an ALSA configuration of the tests' own (TestAlsaConfig.h). Two tones on
// two channels, the test signal played and captured back, the command line.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <numbers>

#include "AudioTestSupport.h"
#include "audio/OutputSignal.h"
#include "audio/PinkNoise.h"
#include "audio/WasAudio.h"
#include "audio/WaveIO.h"
#include "engine/SampleRing.h"
#include "tests/support/Process.h"
#include "tests/support/PulseTest.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestAlsaConfig.h"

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
        useTestAlsaConfig();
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

// Power spectral density of x (length a power of two) in octave bands
// centred on 125 Hz ... 8 kHz, dB per Hz (arbitrary reference).
std::vector<double> octaveDensities(std::vector<double> x) {
    const size_t n = x.size();
    std::vector<std::complex<double>> a(x.begin(), x.end());
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const auto w = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1;
            for (size_t k = 0; k < len / 2; ++k, wk *= w) {
                const auto u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    std::vector<double> out;
    const double binHz = 48000.0 / static_cast<double>(n);
    for (double fc = 125; fc <= 8000; fc *= 2) {
        const auto lo = static_cast<size_t>(fc / std::sqrt(2.0) / binHz);
        const auto hi = static_cast<size_t>(fc * std::sqrt(2.0) / binHz);
        double p = 0;
        for (size_t k = lo; k < hi; ++k)
            p += std::norm(a[k]);
        out.push_back(10 * std::log10(p / static_cast<double>(hi - lo)));
    }
    return out;
}

TEST_F(WaveDriverTest, TheTestSignalPlaysAtItsLevelAndIsPink) {
    // A one-second loop: two seconds captured hold it twice whatever the
    // alignment, so their level is the buffer's level exactly.
    const std::vector<double> pink = MakePinkNoise(48000);
    double sum = 0;
    for (double s : pink)
        sum += s * s;
    const double bufferDb = dB(std::sqrt(sum / static_cast<double>(pink.size())));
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
    // Pink: the density falls 3 dB per octave (equal energy in every octave).
    const std::vector<double> d = octaveDensities(x);
    for (size_t i = 1; i < d.size(); ++i)
        EXPECT_NEAR(d[i] - d[i - 1], -10 * std::log10(2.0), 1.0) << "octave " << i;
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
