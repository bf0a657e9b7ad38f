// sonvera-cli measure --driver jack end to end: the channels listed for
// --channel, a tone measured on the chosen channel, and the server killed or
// frozen mid-measurement.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <numbers>
#include <sstream>

#include "tests/support/JackServer.h"
#include "tests/support/Process.h"
#include "tests/support/RingLevels.h"
#include "tests/support/TempFolder.h"

namespace sonvera::test {
namespace {

class JackCliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(server_.start(why)) << why;
        tone_ = std::make_unique<JackToneClient>(
            server_.name(), "tone", [](int64_t i, float& a, float& b) {
                const double t = 2 * std::numbers::pi * static_cast<double>(i) / 48000.0;
                a = static_cast<float>(0.5 * std::sin(1000 * t));
                b = static_cast<float>(0.05 * std::sin(500 * t));
            });
        ASSERT_TRUE(tone_->ok());
    }
    ProcessResult run(const std::string& args, ProcessOptions o = {}) {
        std::vector<std::string> argv = {SONVERA_CLI, "measure", "--driver", "jack"};
        std::istringstream words(args);
        for (std::string w; words >> w;)
            argv.push_back(w);
        o.env.push_back("XDG_DATA_HOME=" + data_.file("data"));
        o.env.push_back("JACK_DEFAULT_SERVER=" + server_.name());
        o.timeoutMs = 60000;
        return RunProcess(argv, o);
    }

    void expectLossReported(const std::string& name, const std::function<void()>& lose);

    JackServer server_;
    std::unique_ptr<JackToneClient> tone_;
    TempFolder data_{"jackcli"};
};

const char* const kZ =
    " --save-interval 1 --calibration 100 --leq-filter Z --short-filter Z --peak-filter Z "
    "--short-period 1";

TEST_F(JackCliTest, ListsTheChannelsForChannelOptions) {
    const ProcessResult r = run("--list-devices");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("JACK server '" + server_.name() + "' (48000 samples/s"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("--channel 1   system:capture_1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--channel 4   tone:out_2"), std::string::npos) << r.out;
}

TEST_F(JackCliTest, MeasuresTheToneOnTheChosenChannel) {
    const std::string out = data_.file("tone.svm");
    const ProcessResult r =
        run(std::string("--seconds 3 --json --channel 4 --ref-channel 3 --out ") + out + kZ);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(
        r.err.find("Measuring from: " + server_.name() + ": tone:out_2 + tone:out_1 (48000 Hz)"),
        std::string::npos)
        << r.err;
    const auto k = r.out.find("\"leqK\":", r.out.find("\"summary\":"));
    ASSERT_NE(k, std::string::npos) << r.out;
    EXPECT_NEAR(std::stod(r.out.substr(k + 7)), 100.0 + dB(0.05 / std::numbers::sqrt2), 0.15);
}

// The measurement file of a measurement during which `lose` takes the
// server away is saved, the loss told, the command ended without a hang.
void JackCliTest::expectLossReported(const std::string& name, const std::function<void()>& lose) {
    const std::string out = data_.file(name + ".svm");
    ProcessOptions o;
    o.actWhenPrinted = "Saving to: ";  // the measurement runs
    o.action = [&](pid_t) { lose(); };
    const ProcessResult r = run("--channel 3 --out " + out + kZ, o);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("The audio device is not responding"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(out)) << r.err;
}

TEST_F(JackCliTest, AServerKilledMidMeasurementIsReportedWithoutAHang) {
    expectLossReported("killed", [this] {
        tone_.reset();
        server_.crash();
    });
}

TEST_F(JackCliTest, AServerFrozenMidMeasurementIsReportedWithoutAHang) {
    expectLossReported("frozen", [this] { server_.freeze(); });
    // The tone client's close would wait for the frozen server.
    server_.crash();
    tone_.reset();
}

TEST_F(JackCliTest, ANamedServerThatIsNotRunningIsRefused) {
    const ProcessResult r = run("--device sonvera-no-such-server --seconds 1 --calibration 100");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no JACK server 'sonvera-no-such-server' is running"), std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace sonvera::test
