// The desktop program on the wave driver: ALSA devices on the private sound
// server (the `pulse` PCM of alsa-plugins, tests/support/AlsaTestConfig.h),
// chosen by name as the audio configuration stores them. The two
// microphones on the two channels in the measurement and reference rings and
// meters, both channel assignments; the test signal through the playback
// device and back; and a multichannel driver that cannot start falling back
// to the wave driver with the message.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <cmath>

#include "audio/WaveIO.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/support/AlsaTestConfig.h"

using namespace sonvera;

namespace {

constexpr double kLeft = 0.5, kRight = 0.125;
const double kRms = 1 / std::sqrt(2.0);  // of a sine of amplitude 1

class DesktopWaveTest : public test::DesktopTest {
  protected:
    void SetUp() override {
        test::UseTestAlsaConfig();
        test::DesktopTest::SetUp();
    }
    void configure(ProgramSettings& s) override {
        s.writeMarker(QStringLiteral("IOMode"), kIoModeWave);
        s.writeMarker(QStringLiteral("WaveInName"), QStringLiteral("sonvera_in"));
        s.writeMarker(QStringLiteral("WaveOutName"), QStringLiteral("sonvera_play"));
        s.writeMarker(QStringLiteral("Kanal"), true);  // the measurement microphone left
        s.writeMarker(QStringLiteral("useTwoMics"), true);
    }
};

TEST_F(DesktopWaveTest, TwoTonesReadInTheMeasurementAndReferenceRingsAndMeters) {
    test::SignalPlayer tones(server_.server(), "meas_sink", test::Tone(1000, kLeft, kRight));
    ASSERT_TRUE(tones.ok());
    MasterCore& core = window_->core();
    EXPECT_FALSE(core.demoInputRunning());
    EXPECT_TRUE(core.lastAudioNotice().isEmpty()) << core.lastAudioNotice().toStdString();
    EXPECT_EQ(core.inputName(), QStringLiteral("sonvera_in"));
    EXPECT_EQ(core.state().AudioStatus.load(), audiostatus::kInput | audiostatus::kTwoInputs);
    EXPECT_EQ(core.state().MicMode.load(), kMicModeTwo);
    const int64_t gaps = tones.underflows();
    test::ExpectTwoMicLevels(core, kLeft * kRms, kRight * kRms);
    // The other assignment, after the configuration is confirmed anew.
    core.settings().set(QStringLiteral("Kanal"), false);
    ASSERT_TRUE(core.restartAudio());
    test::ExpectTwoMicLevels(core, kRight * kRms, kLeft * kRms);
    if (tones.underflows() != gaps) GTEST_SKIP() << "the tones had a gap (busy machine)";
}

TEST_F(DesktopWaveTest, TheTestSignalPlaysThroughThePlaybackDeviceAtItsLevel) {
    MasterCore& core = window_->core();
    ASSERT_TRUE(core.StartPinkNoise());
    EXPECT_EQ(core.state().AudioStatus.load() & audiostatus::kOutput, audiostatus::kOutput);
    OutputSignal* signal = core.testSignal();
    ASSERT_NE(signal, nullptr);
    EXPECT_FALSE(signal->enabled());                    // silent until the procedure switches it on
    test::ExpectTestSignalLevel(core, *signal, 24000);  // the output's start
    core.StopPinkNoise();
    EXPECT_EQ(core.testSignal(), nullptr);
    EXPECT_EQ(core.state().AudioStatus.load(), audiostatus::kInput | audiostatus::kTwoInputs);
}

class DesktopJackFallbackTest : public DesktopWaveTest {
  protected:
    void configure(ProgramSettings& s) override {
        DesktopWaveTest::configure(s);
        s.writeMarker(QStringLiteral("IOMode"), kIoModeAsio);
        s.writeMarker(QStringLiteral("ASIODeviceName"), QStringLiteral("sonvera-no-such-server"));
        s.writeMarker(QStringLiteral("WaveInName"), QString());
    }
};

TEST_F(DesktopJackFallbackTest, AJackServerThatIsNotThereFallsBackToTheWaveDriver) {
    MasterCore& core = window_->core();
    // Told once, naming the server, with what runs instead.
    const QString notice = core.lastAudioNotice();
    EXPECT_TRUE(
        notice.startsWith(QStringLiteral("Unable to access the ASIO device: \r\n"
                                         "sonvera-no-such-server")))
        << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("Reset to the windows default audio setting.")));
    // The stored mode is now the wave driver's first device, for good.
    EXPECT_EQ(core.settings().getInt(QStringLiteral("IOMode")), kIoModeWave);
    EXPECT_EQ(core.settings().getInt(QStringLiteral("WaveID")), 0);
    const auto devices = WaveDevices(true, true);
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(core.settings().getString(QStringLiteral("WaveInName")).toStdString(),
              devices.front().name);
    EXPECT_FALSE(core.demoInputRunning());
    EXPECT_EQ(core.inputName().toStdString(), devices.front().name);
    EXPECT_EQ(core.state().AudioStatus.load() & audiostatus::kInput, audiostatus::kInput);
    // An explicit restart with the same failure tells it again.
    core.settings().set(QStringLiteral("IOMode"), kIoModeAsio);
    QTimer dismiss;
    int shown = 0;
    QObject::connect(&dismiss, &QTimer::timeout, [&] {
        if (OpenMessageWindows() > 0) ++shown;
        test::dismissMessages();
    });
    dismiss.start(20);
    EXPECT_TRUE(core.restartAudio());
    dismiss.stop();
    EXPECT_GT(shown, 0);
    EXPECT_EQ(core.lastAudioNotice(), notice);
}

}  // namespace
