#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Result {
    int exitCode = -1;
    std::string out;  // standard output and standard error
};

Result runCli(const std::string& args) {
    Result r;
    const std::string cmd = std::string(SONVERA_CLI) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class AnalyzeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("sonvera-cli-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A 16-bit two-channel file: a 1 kHz tone on channel 1, a quieter one on channel 2.
    std::string writeTone(const std::string& name, int rate, double seconds) {
        const std::string path = (dir_ / name).string();
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(f, nullptr);
        const auto frames = static_cast<size_t>(seconds * rate);
        std::vector<short> data(frames * 2);
        for (size_t i = 0; i < frames; ++i) {
            const double s = std::sin(2 * std::numbers::pi * 1000 * i / rate);
            data[2 * i] = static_cast<short>(std::lround(16383 * s));
            data[2 * i + 1] = static_cast<short>(std::lround(1638 * s));
        }
        sf_writef_short(f, data.data(), static_cast<sf_count_t>(frames));
        sf_close(f);
        return path;
    }

    fs::path dir_;
};

double numberAfter(const std::string& json, const std::string& key) {
    // Keys of the summary, which closes the object.
    const std::string tag = "\"" + key + "\":";
    const auto at = json.find(tag, json.find("\"summary\""));
    return at == std::string::npos ? NAN : std::strtod(json.c_str() + at + tag.size(), nullptr);
}

}  // namespace

TEST_F(AnalyzeTest, JsonReportsValuesBlocksAndSummary) {
    const auto file = writeTone("tone.wav", 48000, 130);
    const auto r = runCli(
        "analyze --json --calibration 94 --rating-period 60 --save-interval 30 "
        "--start \"2026-12-14 10:07:23\" " +
        file);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "exactly one JSON line";
    EXPECT_NE(r.out.find("\"sampleRate\":48000"), std::string::npos);
    EXPECT_NE(r.out.find("\"leq-filter\":\"A\""), std::string::npos);
    EXPECT_NE(r.out.find("\"rating-period\":60"), std::string::npos);
    // Saves at :30 and :00 from 10:07:30; blocks end at 10:08, 10:09 and the stop.
    EXPECT_NE(r.out.find("{\"id\":1,\"time\":\"2026-12-14T10:07:30\""), std::string::npos);
    EXPECT_NE(r.out.find("{\"id\":5,\"time\":\"2026-12-14T10:09:30\""), std::string::npos);
    EXPECT_NE(r.out.find("\"end\":\"2026-12-14T10:08:00\""), std::string::npos);
    EXPECT_NE(r.out.find("{\"id\":3,\"start\":\"2026-12-14T10:09:00\""), std::string::npos);
    // 16383/32767 full scale at 94 dB calibration: about 85.1 dB(A).
    const double expected = 20 * std::log10(16383.0 / 32767 / std::sqrt(2.0)) + 94 + 0.133;
    EXPECT_NEAR(numberAfter(r.out, "leqFull"), expected, 0.01);
    EXPECT_NEAR(numberAfter(r.out, "leqK"), expected, 0.01);
}

TEST_F(AnalyzeTest, ReferenceChannelAnd44100AreAccepted) {
    const auto file = writeTone("tone441.wav", 44100, 15);
    const auto r = runCli("analyze --json --channel 2 --ref-channel 1 " + file);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const double expected = 20 * std::log10(1638.0 / 32767 / std::sqrt(2.0)) + 0.37;
    EXPECT_NEAR(numberAfter(r.out, "leqFull"), expected, 0.02);
}

TEST_F(AnalyzeTest, ClearErrorsForBadInput) {
    const auto wrongRate = writeTone("tone96.wav", 96000, 1);
    const auto good = writeTone("good.wav", 48000, 2);
    const std::string garbage = (dir_ / "garbage.wav").string();
    std::ofstream(garbage) << "RIFF this is not a sound file";

    struct Case {
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {wrongRate, "unsupported sample rate 96000 Hz"},
        {garbage, "cannot read"},
        {(dir_ / "missing.wav").string(), "cannot read"},
        {"--channel 3 " + good, "channel"},
        {"--peak-window medium " + good, "--peak-window"},
        {"--rating-period 30 " + good, "cannot measure this set-up"},
        {"--limit-leq 99.5 " + good, "--limit-leq: a whole number is needed"},
        {"--bogus 1 " + good, "unknown option --bogus"},
    };
    for (const auto& c : cases) {
        const auto r = runCli("analyze " + c.args);
        EXPECT_NE(r.exitCode, 0) << c.args;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << ": " << r.out;
    }
}

TEST_F(AnalyzeTest, OutSavesAMeasurementFileThatShowReadsBack) {
    const auto file = writeTone("tone.wav", 48000, 130);
    const std::string svm = (dir_ / "tone.svm").string();
    const auto analyzed = runCli(
        "analyze --json --calibration 94 --rating-period 60 "
        "--save-interval 30 --start \"2026-12-14 10:07:23\" --out " +
        svm + " " + file);
    ASSERT_EQ(analyzed.exitCode, 0) << analyzed.out;
    const auto shown = runCli("show --json " + svm);
    ASSERT_EQ(shown.exitCode, 0) << shown.out;
    // Every value and block comes back with the levels analyze reported.
    const auto count = [](const std::string& s, const std::string& what) {
        size_t n = 0;
        for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(shown.out, "\"TimeStamp\""), count(analyzed.out, "\"time\""));
    EXPECT_EQ(count(shown.out, "\"ende\""), count(analyzed.out, "\"end\""));
    // A header field of the JSON, wherever blanks stand around the colon.
    const auto field = [&](const std::string& key) -> double {
        const auto at = shown.out.find("\"" + key + "\"");
        if (at == std::string::npos) return NAN;
        return std::strtod(shown.out.c_str() + shown.out.find(':', at) + 1, nullptr);
    };
    EXPECT_DOUBLE_EQ(field("LEQFull"), numberAfter(analyzed.out, "leqFull"));
    EXPECT_EQ(field("DAUERLEQ"), 60.0);
    EXPECT_EQ(field("INTERVAL"), 30.0);
}

// A named pipe would block the open until a writer comes; a folder is no recording.
TEST_F(AnalyzeTest, WhatIsNotARegularFileIsRefusedAtOnce) {
    const std::string pipe = (dir_ / "pipe.wav").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::pair<std::string, std::string> cases[] = {
        {pipe, "is not a regular file"},
        {dir_.string(), "is a folder"},
    };
    for (const auto& [path, message] : cases) {
        const auto r = runCli("analyze " + path);
        EXPECT_NE(r.exitCode, 0) << path;
        EXPECT_NE(r.out.find(message), std::string::npos) << path << ": " << r.out;
    }
}
