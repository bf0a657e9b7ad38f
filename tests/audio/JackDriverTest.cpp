// The multichannel driver against a real JACK server on its dummy backend:
// the channel lists, two tones on two channels read at their levels in the
// measurement and reference rings, the test signal played and captured back,
// a changed buffer size, a server at another rate, and a server that dies
// mid-measurement.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "audio/AsioIn.h"
#include "audio/OpenASIO.h"
#include "audio/OutputSignal.h"
#include "audio/PinkNoise.h"
#include "audio/WasAudio.h"
#include "engine/SampleRing.h"
#include "tests/support/JackServer.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/RingLevels.h"
#include "tests/support/Spectrum.h"

namespace sonvera::test {
namespace {

using namespace std::chrono_literals;

constexpr double kHz1 = 1000, kHz2 = 500;  // whole periods in 48000 frames
constexpr double kAmp1 = 0.5, kAmp2 = 0.125;

JackToneClient::Generator twoTones() {
    return [](int64_t i, float& a, float& b) {
        const double t = 2 * std::numbers::pi * static_cast<double>(i) / 48000.0;
        a = static_cast<float>(kAmp1 * std::sin(kHz1 * t));
        b = static_cast<float>(kAmp2 * std::sin(kHz2 * t));
    };
}

int indexOf(const std::vector<std::string>& list, const std::string& name) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == name) return static_cast<int>(i);
    return -1;
}

class JackDriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(server_.start(why)) << why;
        tone_ = std::make_unique<JackToneClient>(server_.name(), "tone", twoTones());
        ASSERT_TRUE(tone_->ok());
    }
    // Opens the driver on the tone's two outputs (reference: -1 for none),
    // the test signal (when given) into the port named `output`.
    void open(bool twoMics, OutputSignal* signal = nullptr, const std::string& output = "") {
        ASSERT_EQ(driver_.Init(server_.name()), AsioResult::Ok) << driver_.LastError();
        const auto ins = driver_.GetChannelNames(true);
        AsioChannels ch;
        ch.input = indexOf(ins, tone_->port("out_1"));
        ch.inputV = twoMics ? indexOf(ins, tone_->port("out_2")) : -1;
        ch.output = output.empty() ? -1 : indexOf(driver_.GetChannelNames(false), output);
        ASSERT_GE(ch.input, 0);
        ASSERT_EQ(driver_.CreateBuffers(ch, ring_, signal), AsioResult::Ok) << driver_.LastError();
        ASSERT_EQ(driver_.Start(), AsioResult::Ok) << driver_.LastError();
    }

    JackServer server_;
    std::unique_ptr<JackToneClient> tone_;
    RecordingSink sink_;
    SampleRing ring_;
    TOpenASIO driver_{&sink_};
};

TEST_F(JackDriverTest, ListsPhysicalChannelsFirstAndNotItsOwnPorts) {
    ASSERT_EQ(driver_.Init(""), AsioResult::Ok) << driver_.LastError();  // JACK_DEFAULT_SERVER
    EXPECT_EQ(driver_.GetDriverName(), server_.name());
    const auto ins = driver_.GetChannelNames(true);
    const auto outs = driver_.GetChannelNames(false);
    ASSERT_EQ(ins.size(), 4u);
    EXPECT_EQ(ins[0], "system:capture_1");
    EXPECT_EQ(ins[1], "system:capture_2");
    EXPECT_EQ(ins[2], "tone:out_1");
    EXPECT_EQ(outs[0], "system:playback_1");
    EXPECT_EQ(outs.back(), "tone:in");
    EXPECT_EQ(driver_.GetChannelInfo(true, 4), "");
    const auto list = BuildAsioDriverList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, server_.name());
}

TEST_F(JackDriverTest, TwoTonesReachTheMeasurementAndReferenceRingsAtTheirLevels) {
    open(true);
    EXPECT_TRUE(driver_.twoInputs());
    EXPECT_EQ(driver_.kanalLabel(), "tone:out_1");
    EXPECT_EQ(driver_.refKanalLabel(), "tone:out_2");
    // Skip the first periods (the connections are made while the client runs).
    ASSERT_GT(measureRing(ring_, 4800).frames, 0);
    const RingLevels l = measureRing(ring_, 48000);
    ASSERT_EQ(l.frames, 48000);
    EXPECT_NEAR(dB(l.meas), dB(kAmp1 / std::sqrt(2.0)), 0.1);
    EXPECT_NEAR(dB(l.ref), dB(kAmp2 / std::sqrt(2.0)), 0.1);
}

TEST_F(JackDriverTest, OneMicrophoneWhenTheReferenceIsTheMeasurementChannel) {
    ASSERT_EQ(driver_.Init(server_.name()), AsioResult::Ok);
    const int ch = indexOf(driver_.GetChannelNames(true), tone_->port("out_2"));
    ASSERT_EQ(driver_.CreateBuffers({ch, ch, -1}, ring_, nullptr), AsioResult::Ok);
    EXPECT_FALSE(driver_.twoInputs());
    ASSERT_EQ(driver_.Start(), AsioResult::Ok);
    ASSERT_GT(measureRing(ring_, 4800).frames, 0);
    const RingLevels l = measureRing(ring_, 48000);
    EXPECT_NEAR(dB(l.meas), dB(kAmp2 / std::sqrt(2.0)), 0.1);
}

TEST_F(JackDriverTest, BadChannelsAndAMissingServerAreFailures) {
    TOpenASIO nowhere(&sink_);
    EXPECT_EQ(nowhere.Init("sonvera-no-such-server"), AsioResult::NotPresent);
    EXPECT_EQ(nowhere.Start(), AsioResult::InvalidMode);
    ASSERT_EQ(driver_.Init(server_.name()), AsioResult::Ok);
    EXPECT_EQ(driver_.CreateBuffers({9, -1, -1}, ring_, nullptr), AsioResult::InvalidParameter);
    EXPECT_EQ(driver_.CreateBuffers({0, 9, -1}, ring_, nullptr), AsioResult::InvalidParameter);
    EXPECT_EQ(driver_.Start(), AsioResult::InvalidMode);  // no buffers
}

TEST_F(JackDriverTest, TheTestSignalPlaysAtItsLevelAndIsPink) {
    // A one-second loop: two seconds captured hold it twice whatever the
    // alignment, so their level is the buffer's level exactly.
    const std::vector<double> pink = MakePinkNoise(48000);
    const double bufferDb = dB(Rms(pink));
    OutputSignal signal(pink);
    signal.SetLevel(-10);
    signal.SetEnabled(true);
    // Our output into the tone client's input, which plays it back on the
    // output we measure.
    tone_->setEcho(true);
    open(false, &signal, tone_->port("in"));
    ASSERT_TRUE(driver_.outputUsed());
    ASSERT_GT(measureRing(ring_, 4800).frames, 0);  // the connections are made
    SampleRingReader reader(ring_);
    reader.syncToWriter();
    ASSERT_TRUE(eventually([&] { return reader.available() >= 131072; }, 20000));
    std::vector<double> x(131072);
    reader.read(131072, x.data(), false, nullptr);
    double s2 = 0;
    for (int i = 0; i < 96000; ++i)
        s2 += x[i] * x[i];
    EXPECT_NEAR(dB(std::sqrt(s2 / 96000)), bufferDb - 10, 0.2);
    EXPECT_LT(PinkDeviation(x), 1.0);
}

TEST_F(JackDriverTest, ANewBufferSizeIsPostedOnceAndCaptureGoesOn) {
    open(false);
    TAsioIn notices(driver_);
    ASSERT_GT(measureRing(ring_, 4800).frames, 0);
    ASSERT_EQ(server_.tool("jack_bufsize 512"), 0);
    ASSERT_TRUE(sink_.waitForCount(NotifyCode::ResetASIODriver, 1, 10s));
    EXPECT_EQ(sink_.argsOf(NotifyCode::ResetASIODriver),
              std::vector<int64_t>{static_cast<int64_t>(AsioResetReason::BufferSizeChange)});
    EXPECT_EQ(driver_.GetBufferSize(), 512);
    const RingLevels l = measureRing(ring_, 48000);
    ASSERT_EQ(l.frames, 48000);
    EXPECT_NEAR(dB(l.meas), dB(kAmp1 / std::sqrt(2.0)), 0.1);
    EXPECT_FALSE(sink_.has(NotifyCode::AudioNotResponding));
}

TEST_F(JackDriverTest, AServerThatDiesIsReportedOnceAndStopsWithoutAHang) {
    open(true);
    TAsioIn notices(driver_);
    ASSERT_GT(measureRing(ring_, 4800).frames, 0);
    tone_.reset();
    server_.crash();
    ASSERT_TRUE(sink_.waitForCount(NotifyCode::AudioNotResponding, 1, 10s));
    EXPECT_TRUE(driver_.serverLost());
    EXPECT_EQ(sink_.argsOf(NotifyCode::AudioNotResponding),
              std::vector<int64_t>{toArg(AudioNotRespondingArg::DriverUnavailable)});
    // The stop and the close that follow return (a hang fails the test's time limit).
    driver_.Stop();
    driver_.DisposeBuffers();
    EXPECT_EQ(driver_.GetSampleRate(), 0);
    EXPECT_TRUE(driver_.GetChannelNames(true).empty());
}

// A frozen server (stopped, it never answers) is neither listed nor opened,
// and neither waits for it for long: a hang fails the test's time limit.
TEST_F(JackDriverTest, AFrozenServerIsNotListedAndNotWaitedFor) {
    const char* before = std::getenv("JACK_DEFAULT_SERVER");
    const std::string saved = before ? before : "";
    setenv("JACK_DEFAULT_SERVER", server_.name().c_str(), 1);
    ASSERT_EQ(BuildAsioDriverList().size(), 1u);
    server_.freeze();
    EXPECT_TRUE(BuildAsioDriverList().empty());
    TOpenASIO late(&sink_);
    EXPECT_EQ(late.Init(server_.name()), AsioResult::NotPresent);
    if (before)
        setenv("JACK_DEFAULT_SERVER", saved.c_str(), 1);
    else
        unsetenv("JACK_DEFAULT_SERVER");
    // A frozen server would hold the tone client's close: it goes first.
    server_.crash();
    tone_->abandon();
    tone_.reset();
}

TEST(JackDriverRateTest, AServerAtAnotherRateIsRefused) {
    JackServer server(44100);
    std::string why;
    ASSERT_TRUE(server.start(why)) << why;
    SampleRing ring;
    TOpenASIO driver(nullptr);
    ASSERT_EQ(driver.Init(server.name()), AsioResult::Ok);
    ASSERT_EQ(driver.CreateBuffers({0, -1, -1}, ring, nullptr), AsioResult::Ok);
    EXPECT_EQ(driver.Start(), AsioResult::NoClock);
    EXPECT_NE(driver.LastError().find("44100"), std::string::npos);
    EXPECT_FALSE(driver.running());
}

}  // namespace
}  // namespace sonvera::test
