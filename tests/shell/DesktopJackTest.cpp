// The desktop program on the multichannel driver: a private JACK server on
// its dummy backend with a tone client whose two outputs are the two
// microphones, chosen in the settings as the audio configuration stores
// them. The two tones in the measurement and reference rings and meters,
// the test signal through the output channel and back, a new buffer size,
// and the server killed or frozen in the middle of a measurement.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <numbers>

#include "audio/OpenASIO.h"
#include "data/Daten.h"
#include "shell/IOSelect.h"
#include "tests/shell/DesktopFixture.h"
#include "tests/support/CalibratedSetup.h"
#include "tests/support/JackServer.h"

using namespace sonvera;

namespace {

constexpr double kAmpMeas = 0.5, kAmpRef = 0.125;  // 1 kHz and 500 Hz
const double kRms = 1 / std::sqrt(2.0);            // of a sine of amplitude 1

test::JackToneClient::Generator twoTones() {
    return [](int64_t i, float& a, float& b) {
        const double t = 2 * std::numbers::pi * static_cast<double>(i) / 48000.0;
        a = static_cast<float>(kAmpMeas * std::sin(1000 * t));
        b = static_cast<float>(kAmpRef * std::sin(500 * t));
    };
}

int indexOf(const std::vector<std::string>& list, const std::string& name) {
    const auto it = std::find(list.begin(), list.end(), name);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

class DesktopJackTest : public test::DesktopTest {
  protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(jack_.start(why)) << why;
        tone_ = std::make_unique<test::JackToneClient>(jack_.name(), "tone", twoTones());
        ASSERT_TRUE(tone_->ok());
        // The channel numbers as the configuration lists them.
        TOpenASIO lists(nullptr);
        ASSERT_EQ(lists.Init(jack_.name()), AsioResult::Ok) << lists.LastError();
        measIn_ = indexOf(lists.GetChannelNames(true), tone_->port("out_1"));
        refIn_ = indexOf(lists.GetChannelNames(true), tone_->port("out_2"));
        out_ = indexOf(lists.GetChannelNames(false), tone_->port("in"));
        ASSERT_GE(measIn_, 0);
        ASSERT_GE(refIn_, 0);
        ASSERT_GE(out_, 0);
        test::DesktopTest::SetUp();
    }
    void configure(ProgramSettings& s) override {
        s.writeMarker(QStringLiteral("IOMode"), kIoModeAsio);
        s.writeMarker(QStringLiteral("ASIODeviceName"), QString::fromStdString(jack_.name()));
        s.writeMarker(QStringLiteral("ASIOInputID"), measIn_);
        s.writeMarker(QStringLiteral("ASIOInputIDV"), refIn_);
        s.writeMarker(QStringLiteral("ASIOOutputID"), out_);
        s.writeMarker(QStringLiteral("useTwoMics"), true);
        ASSERT_TRUE(
            test::SaveCalibratedSettingsRecord(paths_.defaultDatenDatei, {.valueEverySecond = true})
                .ok);
    }

    test::JackServer jack_;
    std::unique_ptr<test::JackToneClient> tone_;
    int measIn_ = -1, refIn_ = -1, out_ = -1;
};

TEST_F(DesktopJackTest, TwoTonesReadInTheMeasurementAndReferenceRingsAndMeters) {
    MasterCore& core = window_->core();
    EXPECT_FALSE(core.demoInputRunning());
    EXPECT_TRUE(core.lastAudioNotice().isEmpty()) << core.lastAudioNotice().toStdString();
    EXPECT_EQ(core.inputName().toStdString(), jack_.name() + ": tone:out_1");
    EXPECT_EQ(core.state().AudioStatus.load(), audiostatus::kInput | audiostatus::kTwoInputs);
    EXPECT_EQ(core.state().MicMode.load(), kMicModeTwo);
    EXPECT_EQ(core.session().UpdateReadiness().statusId, readiness::kNoCorrections);

    test::ExpectTwoMicLevels(core, kAmpMeas * kRms, kAmpRef * kRms);

    // The same channel for both: the measurement microphone alone, ready on
    // one (and without corrections yet, 6 from 5).
    core.settings().set(QStringLiteral("ASIOInputIDV"), measIn_);
    ASSERT_TRUE(core.restartAudio());
    EXPECT_EQ(core.state().AudioStatus.load(), audiostatus::kInput);
    EXPECT_EQ(core.state().MicMode.load(), 1);
    EXPECT_EQ(core.session().UpdateReadiness().statusId, readiness::kNoCorrectionsOf2);
    const test::RingLevels one = test::measureRing(*core.sampleRing(), 48000);
    EXPECT_NEAR(test::dB(one.meas), test::dB(kAmpMeas * kRms), 0.1);
}

TEST_F(DesktopJackTest, TheTestSignalPlaysThroughTheOutputChannelAtItsLevel) {
    MasterCore& core = window_->core();
    // The tone client plays what reaches its input on the outputs we measure.
    tone_->setEcho(true);
    ASSERT_TRUE(core.StartPinkNoise());
    EXPECT_EQ(core.state().AudioStatus.load(),
              audiostatus::kInput | audiostatus::kOutput | audiostatus::kTwoInputs);
    OutputSignal* signal = core.testSignal();
    ASSERT_NE(signal, nullptr);
    EXPECT_FALSE(signal->enabled());
    ASSERT_GT(test::measureRing(*core.sampleRing(), 4800).frames, 0);
    EXPECT_EQ(test::measureRing(*core.sampleRing(), 4800).meas, 0.0);  // silent until switched on

    test::ExpectTestSignalLevel(core, *signal, 4800);

    // Off again: the input runs on without the output channel.
    core.StopPinkNoise();
    EXPECT_EQ(core.testSignal(), nullptr);
    EXPECT_EQ(core.state().AudioStatus.load(), audiostatus::kInput | audiostatus::kTwoInputs);
    ASSERT_GT(test::measureRing(*core.sampleRing(), 4800).frames, 0);
    EXPECT_EQ(test::measureRing(*core.sampleRing(), 4800).meas, 0.0);
}

TEST_F(DesktopJackTest, ANewBufferSizeRestartsTheInputAndARateWarningIsShownByTheWindow) {
    MasterCore& core = window_->core();
    ASSERT_EQ(core.audio().asioOpenedBufferSize(), 256);
    ASSERT_EQ(jack_.tool("jack_bufsize 512"), 0);
    const QString logged = QStringLiteral("ASIO Buffer Size Changed to: 512");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !core.eventLines().filter(logged).isEmpty(); }, 10000))
        << core.eventLines().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(core.audio().asioOpenedBufferSize(), 512);
    EXPECT_EQ(core.state().AudioStatus.load(), audiostatus::kInput | audiostatus::kTwoInputs);
    test::ExpectTwoMicLevels(core, kAmpMeas * kRms, kAmpRef * kRms);

    // A rate the driver noticed reaches the operator from the window's
    // thread, as its notice; the input runs on.
    bool shown = false;
    QTimer dismiss;
    QObject::connect(&dismiss, &QTimer::timeout, [&] {
        shown = shown || OpenMessageWindows() > 0;
        test::dismissMessages();
    });
    dismiss.start(20);
    window_->notifySink().post(NotifyCode::SampleRateWarning, 44100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, 5000));
    dismiss.stop();
    EXPECT_EQ(
        core.lastAudioNotice(),
        QStringLiteral("The selected ASIO I/O device uses a samplingrate of 44100 "
                       "samples/s\r\nSonvera supports a samplingrate of 48000 samples/s only."));
    EXPECT_EQ(core.state().AudioStatus.load() & audiostatus::kInput, audiostatus::kInput);
}

// The server killed (it goes away: the client hears of it at once) or
// frozen (it neither calls nor answers: two seconds without a period tell).
enum class Loss { Killed, Frozen };

class DesktopJackLossTest : public DesktopJackTest, public ::testing::WithParamInterface<Loss> {
  protected:
    void TearDown() override {
        test::DesktopTest::TearDown();
        // A frozen server would hold the tone client's close: it goes first.
        jack_.crash();
        if (tone_) tone_->abandon();
        tone_.reset();
    }
};

TEST_P(DesktopJackLossTest, AServerLostMidMeasurementEndsItSavedWithoutAHang) {
    MasterCore& core = window_->core();
    MeasurementSession& session = core.session();
    ASSERT_EQ(session.StartMessung(true), StartRefusal::None);
    ASSERT_TRUE(core.GetMessungLaeuft());
    // The measurement runs on one microphone and keeps its input: no restart
    // for the routing, none for the test signal.
    QTest::qWait(300);
    EXPECT_EQ(core.state().MicMode.load(), 1);
    EXPECT_FALSE(core.StartPinkNoise());
    EXPECT_EQ(core.state().AudioStatus.load(), audiostatus::kInput | audiostatus::kTwoInputs);
    EXPECT_EQ(core.measurementRecord()->GetSoundCard(), core.inputName());
    QTest::qWait(2700);  // values are stored every second

    // The operator is asked what to do and chooses "Audio Setup" (the
    // right button): the audio configuration opens, and is cancelled.
    bool setupOpened = false;
    QTimer dismiss;
    QObject::connect(&dismiss, &QTimer::timeout, [&] {
        test::dismissMessages();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TIOSelect*>(w); d && d->isVisible()) {
                setupOpened = true;
                d->reject();
            }
    });
    dismiss.start(50);
    if (GetParam() == Loss::Killed) {
        tone_.reset();
        jack_.crash();
    } else {
        jack_.freeze();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !core.GetMessungLaeuft(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return setupOpened && OpenMessageWindows() == 0; }, 10000));
    dismiss.stop();
    EXPECT_TRUE(session.savedAtStop()) << session.lastSaveError().toStdString();
    TDaten saved;
    ASSERT_EQ(
        saved.LoadFromFile(core.measurementRecord()->GetSaveName(), TDaten::LoadMode::Complete),
        TDaten::LoadResult::Ok);
    EXPECT_GT(saved.GetWerteAnzahl(), 0);
    EXPECT_TRUE(QFileInfo::exists(session.lastEmergencyCopy()));
    // The input is stopped, not replaced by the demo: nothing pretends to measure.
    EXPECT_EQ(core.state().AudioStatus.load(), 0);
    EXPECT_FALSE(core.demoInputRunning());
    EXPECT_EQ(session.UpdateReadiness().statusId, readiness::kNoAudio);
}

INSTANTIATE_TEST_SUITE_P(Servers, DesktopJackLossTest,
                         ::testing::Values(Loss::Killed, Loss::Frozen), [](const auto& info) {
                             return info.param == Loss::Killed ? "Killed" : "Frozen";
                         });

}  // namespace
