// The session driver against a private sound server: endpoints and defaults,
// what the engine measures through the capture path in both routings, the
// volume events, the render round trip, and losing the device or the server.

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <sstream>

#include "audio/WasAudio.h"
#include "audio/WasIn.h"
#include "audio/WasOut.h"
#include "engine/Calcer.h"
#include "engine/Clock.h"
#include "engine/EngineConfig.h"
#include "engine/Levels.h"
#include "engine/WertCreate.h"
#include "tests/support/PulseTest.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/RingLevels.h"
#include "tests/support/Signals.h"

namespace sonvera::test {
namespace {

constexpr double kLeft = 0.5, kRight = 0.05;  // tone amplitudes of the two "microphones"

// Stops capture and its thread within 10 s, or fails the test.
void stopCapture(TWasAudio& audio, std::unique_ptr<TwasIn>& in) {
    auto done = std::async(std::launch::async, [&] {
        audio.StopIn();
        in.reset();
    });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "stopping capture hung";
}

// The first column of the pactl line whose second column is `column2`.
std::string pactlIndex(const PulseServer& server, const std::string& what,
                       const std::string& column2) {
    std::string out;
    server.pactl("list short " + what, &out);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream f(line);
        std::string a, b;
        f >> a >> b;
        if (b == column2) return a;
    }
    return {};
}

TEST(SessionNoServer, InitFailsClearlyAndNothingOpens) {
    setenv("PULSE_SERVER", "unix:/nonexistent-sonvera/native", 1);
    TWasAudio audio;
    RecordingSink sink;
    EXPECT_FALSE(audio.Init(&sink, NotifyCode::SessionEvent, false));
    EXPECT_FALSE(audio.LastError().empty());
    EXPECT_EQ(audio.Num_in(), 0);
    EXPECT_EQ(audio.Name_in(0), "WSA not initialized");
    EXPECT_LT(toInt(audio.Init_Capture("meas_in")), 0);
    EXPECT_EQ(audio.GetInVol(), kNoSessionVolume);
    EXPECT_LT(audio.readCapture([](void*, const void*, int) {}, nullptr), 0);
}

TEST_F(PulseTest, ListsEndpointsWithTheServersDefaults) {
    TWasAudio audio;
    ASSERT_TRUE(audio.Init(nullptr, NotifyCode::SessionEvent, false)) << audio.LastError();

    // Inputs only: the sinks' monitors replay output and are no microphones.
    std::vector<std::string> ids;
    for (int i = 0; i < audio.Num_in(); ++i)
        ids.push_back(audio.Guid_in(i));
    EXPECT_EQ(ids, (std::vector<std::string>{"meas_in", "render_loop", "mono_in"}));

    const int meas = audio.GetInId("MEAS_IN");  // ids compare without case
    ASSERT_GE(meas, 0);
    EXPECT_EQ(audio.Name_in(meas), "Measurement-input");
    const TDeviceInfo m = audio.Get_Info_In(meas);
    EXPECT_TRUE(m.can48 && m.can16 && m.can24 && m.can32);
    EXPECT_FALSE(m.can441);  // 48 kHz-only probing
    EXPECT_FALSE(m.IsMono);
    EXPECT_FALSE(m.canExclusive);
    EXPECT_TRUE(audio.Get_Info_In(audio.GetInId("mono_in")).IsMono);

    EXPECT_EQ(audio.GetInDefault(), "meas_in");
    EXPECT_EQ(audio.defaultInId(), meas);
    // The render default is the server's, not simply the first sink listed.
    ASSERT_EQ(audio.Guid_out(0), "meas_sink");
    EXPECT_EQ(audio.GetOutDefault(), "render_sink");
    EXPECT_EQ(audio.defaultOutId(), audio.GetOutId("render_sink"));

    EXPECT_EQ(audio.Name_in(99), "Invalid WSA - In - Device, id: 99");
    EXPECT_EQ(audio.Name_out(-1), "Invalid WSA - Out - Device, id: -1");
    EXPECT_EQ(audio.Get_Info_In(7).DeviceName, "Invalid Id (WASAudio In) 7");
    EXPECT_EQ(audio.Get_Info_Out(7).DeviceName, "Invalid Id (WASAudio Out) 7");
    EXPECT_EQ(audio.Guid_in(99), "");
    EXPECT_EQ(audio.GetInId("nothing"), -1);
    EXPECT_EQ(audio.Init_Capture("nothing"), WasResult::NoEndpoint);
}

// What the level engine measures from the capture path with each routing.
TEST_F(PulseTest, EngineMeasuresTheRoutedChannels) {
    SignalPlayer tone(server_.server(), "meas_sink", Tone(1000, kLeft, kRight));
    ASSERT_TRUE(tone.ok());
    TWasAudio audio;
    ASSERT_TRUE(audio.Init(nullptr, NotifyCode::SessionEvent, false)) << audio.LastError();

    struct Case {
        const char* name;
        CaptureRouting routing;
        double meas, ref;  // expected amplitudes; ref 0: the reference ring stays untouched
    };
    const Case cases[] = {
        {"one microphone, right channel", {false, false}, kRight, 0},
        {"one microphone, left channel", {true, false}, kLeft, 0},
        {"two microphones, measurement left", {true, true}, kLeft, kRight},
        {"two microphones, measurement right", {false, true}, kRight, kLeft},
    };
    constexpr double kA = 100.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleRing ring;
        ASSERT_EQ(audio.Init_Capture("meas_in"), WasResult::Ok) << audio.LastError();
        EXPECT_EQ(audio.GetInInfo().sr, 48000u);
        EXPECT_EQ(audio.GetInInfo().bits, 32);
        auto in = std::make_unique<TwasIn>(audio, ring, c.routing);

        EngineSettings s;
        s.kA = s.kC = kA;
        s.leqFilter = s.peakFilter = kFilterZ;
        s.leqKurzSamples = 8;  // 1 s
        s.micMode = c.routing.twoMics ? kMicModeTwo : 1;
        const SettingsEngineConfig config(s);
        EngineShared shared;
        TWertCreate wert(shared);
        RecordingSink engineSink;
        NotifyGate gate;
        SystemClock clock;
        TCalcer calcer(shared, wert, ring, config, engineSink, gate, clock);
        calcer.ResetCalculation(0);
        calcer.startThread();

        // A machine too busy to feed the tone leaves gaps of silence; such a
        // second says nothing about the level and is measured again.
        RingLevels raw;
        double leqK = 0;
        for (int attempt = 0; attempt < 5; ++attempt) {
            const int64_t gaps = tone.underflows();
            raw = measureRing(ring, 48000);
            // Once the short period (1 s) is full, it covers tone only.
            int32_t count = 0;
            EXPECT_TRUE(eventually([&] {
                wert.GetLeqk(leqK, count);
                return count >= 8;
            }));
            if (tone.underflows() == gaps) break;
            raw.frames = 0;
        }
        ASSERT_EQ(raw.frames, 48000) << "no second of gapless tone was captured";
        EXPECT_NEAR(dB(raw.meas), dB(c.meas / std::numbers::sqrt2), 0.05);
        if (c.ref > 0) {
            EXPECT_NEAR(dB(raw.ref), dB(c.ref / std::numbers::sqrt2), 0.05);
        } else {
            EXPECT_EQ(raw.ref, 0.0);
        }

        EXPECT_NEAR(leqK, kA + dB(c.meas / std::numbers::sqrt2), 0.1);
        if (c.ref > 0) {
            EXPECT_NEAR(EquivalentLevel(wert.GetCalLeqK2()), kA + dB(c.ref / std::numbers::sqrt2),
                        0.1);
        }
        calcer.stopThread();
        stopCapture(audio, in);
    }
}

TEST_F(PulseTest, VolumeChangesArePostedAndRead) {
    TWasAudio audio;
    RecordingSink sink;
    ASSERT_TRUE(audio.Init(&sink, NotifyCode::SessionEvent, false)) << audio.LastError();
    EXPECT_EQ(audio.GetInVol(), kNoSessionVolume);  // nothing open yet
    ASSERT_EQ(audio.Init_Capture("meas_in"), WasResult::Ok) << audio.LastError();
    EXPECT_EQ(audio.GetInVol(), 0);  // 100 % everywhere: 0.0 dB

    // The device's volume: 50 % on the server's cubic scale is a gain of 0.125.
    ASSERT_EQ(server_.pactl("set-source-volume meas_in 50%"), 0);
    EXPECT_TRUE(eventually(
        [&] { return sink.has(NotifyCode::SessionEvent, toArg(SessionEventArg::ChannelVolume)); }));
    EXPECT_TRUE(eventually([&] { return audio.GetInVol() == -181; })) << audio.GetInVol();

    // The stream's own volume multiplies in.
    const std::string source = pactlIndex(server_, "sources", "meas_in");
    ASSERT_FALSE(source.empty());
    const std::string output = pactlIndex(server_, "source-outputs", source);
    ASSERT_FALSE(output.empty());
    ASSERT_EQ(server_.pactl("set-source-output-volume " + output + " 50%"), 0);
    EXPECT_TRUE(eventually(
        [&] { return sink.has(NotifyCode::SessionEvent, toArg(SessionEventArg::VolumeChanged)); }));
    EXPECT_TRUE(eventually([&] { return audio.GetInVol() == -361; })) << audio.GetInVol();

    ASSERT_EQ(server_.pactl("set-source-mute meas_in 1"), 0);
    EXPECT_TRUE(eventually([&] { return audio.GetInVol() == 0; })) << audio.GetInVol();
    audio.StopIn();
    EXPECT_EQ(audio.GetInVol(), kNoSessionVolume);
}

// The test signal played through a render stream comes back through the
// sink's monitor at the level set, in every width the stream can be opened with.
TEST_F(PulseTest, RenderRoundTripThroughTheSinkMonitor) {
    TWasAudio audio;
    ASSERT_TRUE(audio.Init(nullptr, NotifyCode::SessionEvent, false)) << audio.LastError();
    // Exactly 1000 periods: the signal loops seamlessly.
    const std::vector<double> sine = samples(tone(1000, 1.0), 48000);

    for (int bits : {16, 24, 32}) {
        SCOPED_TRACE(bits);
        OutputSignal signal(sine);
        signal.SetLevel(-6);
        signal.SetEnabled(true);
        ASSERT_EQ(audio.Init_Render("render_sink", 48000, false, bits), WasResult::Ok)
            << audio.LastError();
        EXPECT_EQ(audio.GetOutInfo().bits, bits);
        EXPECT_GT(audio.Get_Out_Buffer_Size(), 0u);
        auto out = std::make_unique<TwasOut>(audio, signal);
        ASSERT_EQ(audio.Start_Render(), WasResult::Ok);

        SampleRing ring;
        ASSERT_EQ(audio.Init_Capture("render_loop"), WasResult::Ok) << audio.LastError();
        auto in = std::make_unique<TwasIn>(audio, ring, CaptureRouting{true, false});
        // Skip the start, while the loopback still carries the silence of
        // the keeper alone: wait for 100 ms that are all signal.
        ASSERT_TRUE(eventually([&] {
            const RingLevels l = measureRing(ring, 4800);
            return l.frames == 4800 && l.meas > 0.345;  // the full tone is 0.354
        }));
        // A machine too busy to feed the stream leaves gaps; such a second
        // says nothing about the level and is measured again.
        RingLevels on;
        for (int attempt = 0; attempt < 5; ++attempt) {
            const int64_t gaps = audio.renderUnderflows();
            on = measureRing(ring, 48000);
            if (audio.renderUnderflows() == gaps) break;
            on.frames = 0;
        }
        ASSERT_EQ(on.frames, 48000) << "no second of gapless signal came back";
        EXPECT_NEAR(dB(on.meas), -6.0 + dB(1 / std::numbers::sqrt2), 0.1);

        // Off: the stream keeps running and, once what was queued has
        // played, plays silence.
        signal.SetEnabled(false);
        const int64_t rendered = out->framesRendered();
        EXPECT_TRUE(eventually([&] {
            const RingLevels off = measureRing(ring, 4800);
            return off.frames == 4800 && off.meas < 1e-6;
        }));
        EXPECT_GT(out->framesRendered(), rendered);

        stopCapture(audio, in);
        audio.Stop_Render();
        out.reset();
    }
}

// Pulling the device away is reported, nothing hangs, and capture starts
// again once the device is back.
TEST_F(PulseTest, RemovedDeviceIsReportedAndCaptureRestarts) {
    TWasAudio audio;
    RecordingSink sink;
    ASSERT_TRUE(audio.Init(&sink, NotifyCode::SessionEvent, false)) << audio.LastError();
    SampleRing ring;
    ASSERT_EQ(audio.Init_Capture("meas_in"), WasResult::Ok) << audio.LastError();
    auto in = std::make_unique<TwasIn>(audio, ring, CaptureRouting{});
    ASSERT_TRUE(eventually([&] { return in->framesCaptured() > 4800; }));

    ASSERT_EQ(server_.pactl("unload-module module-remap-source"), 0);
    EXPECT_TRUE(eventually([&] {
        return sink.has(NotifyCode::AudioNotResponding,
                        toArg(AudioNotRespondingArg::LostCaptureStream));
    }));
    EXPECT_TRUE(sink.has(NotifyCode::SessionEvent, toArg(SessionEventArg::StateChanged)));
    EXPECT_TRUE(audio.captureLost());
    stopCapture(audio, in);
    // Opening the missing device fails as a result, without a second report.
    sink.clear();
    EXPECT_NE(audio.Init_Capture("meas_in"), WasResult::Ok);
    EXPECT_FALSE(
        sink.has(NotifyCode::AudioNotResponding, toArg(AudioNotRespondingArg::LostCaptureStream)));

    ASSERT_EQ(server_.pactl("load-module module-remap-source source_name=meas_in "
                            "master=meas_sink.monitor"),
              0);
    ASSERT_TRUE(audio.Rescan(false));
    ASSERT_EQ(audio.Init_Capture("meas_in"), WasResult::Ok) << audio.LastError();
    EXPECT_FALSE(audio.captureLost());
    in = std::make_unique<TwasIn>(audio, ring, CaptureRouting{});
    EXPECT_TRUE(eventually([&] { return in->framesCaptured() > 4800; }));
    stopCapture(audio, in);
}

TEST_F(PulseTest, ServerGoneIsReportedAndReconnects) {
    TWasAudio audio;
    RecordingSink sink;
    ASSERT_TRUE(audio.Init(&sink, NotifyCode::SessionEvent, false)) << audio.LastError();
    SampleRing ring;
    ASSERT_EQ(audio.Init_Capture("meas_in"), WasResult::Ok) << audio.LastError();
    auto in = std::make_unique<TwasIn>(audio, ring, CaptureRouting{});
    ASSERT_TRUE(eventually([&] { return in->framesCaptured() > 4800; }));

    server_.stop();
    EXPECT_TRUE(eventually([&] {
        return sink.has(NotifyCode::AudioNotResponding,
                        toArg(AudioNotRespondingArg::LostCaptureStream));
    }));
    stopCapture(audio, in);
    EXPECT_FALSE(audio.Rescan(false));
    EXPECT_EQ(audio.Name_in(0), "WSA not initialized");
    EXPECT_LT(toInt(audio.Init_Capture("meas_in")), 0);

    std::string why;
    ASSERT_TRUE(server_.start(why)) << why;
    ASSERT_TRUE(audio.Rescan(false)) << audio.LastError();
    ASSERT_EQ(audio.Init_Capture("meas_in"), WasResult::Ok) << audio.LastError();
    in = std::make_unique<TwasIn>(audio, ring, CaptureRouting{});
    EXPECT_TRUE(eventually([&] { return in->framesCaptured() > 4800; }));
    stopCapture(audio, in);
}

}  // namespace
}  // namespace sonvera::test
