#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/ScratchDisk.h"
#include "tests/support/Signals.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using sonvera::test::alternating;
using sonvera::test::Signal;
using sonvera::test::tone;

struct Result {
    int exitCode = -1;
    std::string out;  // standard output and standard error
};

// Runs sonvera-cli; with `stderrTo` its standard error goes to that file
// instead of into `out`.
Result runCli(const std::string& args, const std::string& stderrTo = {}) {
    Result r;
    const std::string cmd = std::string(SONVERA_CLI) + " " + args +
                            (stderrTo.empty() ? " 2>&1" : " 2>'" + stderrTo + "'");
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
    void SetUp() override { ASSERT_TRUE(tmp_.valid()); }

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
        const Signal sine = tone(1000, 1.0, rate);
        for (size_t i = 0; i < frames; ++i) {
            const double s = sine(static_cast<int64_t>(i));
            data[2 * i] = static_cast<short>(std::lround(16383 * s));
            data[2 * i + 1] = static_cast<short>(std::lround(1638 * s));
        }
        sf_writef_short(f, data.data(), static_cast<sf_count_t>(frames));
        sf_close(f);
        return path;
    }

    // A mono file of `frames` samples from `sample` (full scale 1.0, an
    // integer format's largest code) in a sound file format such as
    // SF_FORMAT_WAV | SF_FORMAT_FLOAT; float formats keep values unchanged.
    std::string writeMono(const std::string& name, int format, int64_t frames, const Signal& sample,
                          int rate = 48000) {
        const std::string path = (dir_ / name).string();
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        info.format = format;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
        std::vector<double> data(static_cast<size_t>(frames));
        for (int64_t i = 0; i < frames; ++i)
            data[static_cast<size_t>(i)] = sample(i);
        EXPECT_EQ(sf_writef_double(f, data.data(), frames), frames);
        sf_close(f);
        return path;
    }

    std::string readFile(const fs::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    sonvera::test::TempFolder tmp_{"cli"};
    const fs::path dir_ = tmp_.path();
};

double numberAfter(const std::string& json, const std::string& key) {
    // Keys of the summary, which closes the object.
    const std::string tag = "\"" + key + "\":";
    const auto at = json.find(tag, json.find("\"summary\""));
    return at == std::string::npos ? NAN : std::strtod(json.c_str() + at + tag.size(), nullptr);
}

// The text of a key's value (a string without its quotes, or a bare value),
// searched from the start of the JSON; empty when absent.
std::string valueOf(const std::string& json, const std::string& key, size_t from = 0) {
    const std::string tag = "\"" + key + "\":";
    auto at = json.find(tag, from);
    if (at == std::string::npos) return {};
    at += tag.size();
    if (json[at] == '"') return json.substr(at + 1, json.find('"', at + 1) - at - 1);
    return json.substr(at, json.find_first_of(",}]", at) - at);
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
    // At 44.1 kHz the A filter has coefficients of its own that follow the
    // analogue A weighting (0.000 dB at 1 kHz); the energy convention adds
    // about 0.005 dB for a sine.
    const double weighting = 0.005;
    // The measurement channel is channel 2 (the quiet tone), the reference
    // microphone's short-period level is channel 1's (ten times louder).
    const double measured = 20 * std::log10(1638.0 / 32767 / std::sqrt(2.0)) + weighting;
    const double reference = 20 * std::log10(16383.0 / 32767 / std::sqrt(2.0)) + weighting;
    EXPECT_NEAR(numberAfter(r.out, "leqFull"), measured, 0.01);
    EXPECT_NEAR(numberAfter(r.out, "leqKRef"), reference, 0.01);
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
        {"--warn-leq 100 " + good, "--warn-leq: the warning level must not be above --limit-leq"},
        {"--warn-peak 136 " + good, "--warn-peak: the warning level must not be above"},
        {"--calibration 1e300 " + good, "--calibration: from 0 to 200 dB expected"},
        {"--calibration -5 " + good, "--calibration: from 0 to 200 dB expected"},
        {"--correction-c 150 " + good, "--correction-c: from -100 to 100 dB expected"},
        {"--limit-peak 1000 " + good, "--limit-peak: from 0 to 200 dB expected"},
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

// What --out must never write: the recording itself (under any name), a
// device or other non-regular file, a read-only measurement; an existing file
// only with --replace. Nothing is written, and the old file is untouched.
TEST_F(AnalyzeTest, OutRefusesFilesItMustNotWrite) {
    const auto rec = writeTone("rec.wav", 48000, 2);
    const auto recSize = fs::file_size(rec);
    const std::string fifo = (dir_ / "fifo.svm").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string existing = (dir_ / "existing.svm").string();
    std::ofstream(existing) << "an earlier measurement";
    const std::string locked = (dir_ / "locked.svm").string();
    std::ofstream(locked) << "a finished measurement";
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read);

    struct Case {
        std::string out, extra, message;
    };
    const Case cases[] = {
        {rec, "", "is the input"},
        {(dir_ / "." / "rec.wav").string(), "--replace", "is the input"},
        {fifo, "", "is not a regular file"},
        {dir_.string(), "--replace", "is not a regular file"},
        {existing, "", "exists; give --replace"},
        {locked, "--replace", "read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out + " " + c.extra);
        const auto sizeBefore = fs::is_regular_file(c.out) ? fs::file_size(c.out) : 0;
        const auto typeBefore = fs::status(c.out).type();
        const auto r = runCli("analyze --json " + c.extra + " --out " + c.out + " " + rec);
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_EQ(fs::status(c.out).type(), typeBefore);
        if (fs::is_regular_file(c.out)) {
            EXPECT_EQ(fs::file_size(c.out), sizeBefore);
        }
    }
    EXPECT_EQ(fs::file_size(rec), recSize) << "the recording is intact";

    // Told so, a writable file is replaced.
    const auto r = runCli("analyze --replace --out " + existing + " " + rec);
    EXPECT_EQ(r.exitCode, 3) << "measured; shorter than its short period" << r.out;
    EXPECT_EQ(runCli("show " + existing).exitCode, 0);
}

// A full disk: the save fails with the system's reason, the result of the
// analysis stays on screen, nothing is left where the file was to go.
TEST_F(AnalyzeTest, FailedSaveSaysWhyAndKeepsTheResult) {
    sonvera::test::ScratchDisk disk("16k");
    if (!disk.mounted()) GTEST_SKIP() << "no disk of its own: " << disk.why();
    ASSERT_TRUE(disk.fill());
    const auto rec = writeTone("rec.wav", 48000, 130);
    const std::string out = disk.file("rec.svm");
    const auto r = runCli("analyze --json --out " + out + " " + rec);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("No space left on device"), std::string::npos) << r.out;
    EXPECT_FALSE(std::isnan(numberAfter(r.out, "leqFull"))) << r.out;
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(AnalyzeTest, InvalidSamplesAreMeasuredAsSilenceAndReported) {
    // A float recording with one bad value at sample 1000; before, a NaN
    // blanked every level after it and an infinity read "inf dB".
    const int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    const int64_t frames = 48000 * 15;
    const auto clean = runCli("analyze --json --calibration 94 " +
                              writeMono("clean.wav", format, frames, tone(1000, 0.5)));
    ASSERT_EQ(clean.exitCode, 0) << clean.out;
    EXPECT_EQ(valueOf(clean.out, "invalidSamples"), "0");
    const double tone = 20 * std::log10(0.5 / std::sqrt(2.0)) + 94 + 0.133;
    EXPECT_NEAR(numberAfter(clean.out, "leqFull"), tone, 0.01);

    struct Case {
        const char* name;
        double value;
    };
    const Case cases[] = {{"nan.wav", NAN}, {"inf.wav", INFINITY}, {"minus-inf.wav", -INFINITY}};
    for (const auto& c : cases) {
        const auto bad = [&](int64_t i) {
            return i == 1000 ? c.value : sonvera::test::tone(1000, 0.5)(i);
        };
        const std::string err = (dir_ / "stderr.txt").string();
        const auto r = runCli(
            "analyze --json --calibration 94 " + writeMono(c.name, format, frames, bad), err);
        ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.out << readFile(err);
        EXPECT_EQ(valueOf(r.out, "invalidSamples"), "1") << c.name;
        EXPECT_NE(readFile(err).find("warning: invalid samples"), std::string::npos) << c.name;
        EXPECT_NE(readFile(err).find("measured as silence: 1\n"), std::string::npos) << c.name;
        for (const char* key : {"leq", "leqK", "leqFull", "maxPeak", "maxLeq"})
            EXPECT_NEAR(numberAfter(r.out, key), numberAfter(clean.out, key), 0.001)
                << c.name << " " << key;
    }
}

TEST_F(AnalyzeTest, ARecordingCutShortIsReportedAndAnalysedAsFarAsItGoes) {
    struct Case {
        uintmax_t bytesCut;  // from the end of a 10 s 16-bit mono file
        const char* presentFrames;
    };
    const Case cases[] = {{4 * 48000 * 2, "288000"}, {3, "479998"}};
    for (const auto& c : cases) {
        const auto file =
            writeMono("cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000 * 10, tone(1000, 0.5));
        const std::string err = (dir_ / "stderr.txt").string();
        const auto whole = runCli("analyze --json " + file, err);
        ASSERT_EQ(whole.exitCode, 0) << whole.out;
        EXPECT_EQ(whole.out.find("cutShort"), std::string::npos);
        EXPECT_EQ(readFile(err), "");

        fs::resize_file(file, fs::file_size(file) - c.bytesCut);
        const auto cut = runCli("analyze --json " + file, err);
        // 3: measured, but what is left is shorter than the short period.
        ASSERT_EQ(cut.exitCode, 3) << cut.out << readFile(err);
        EXPECT_EQ(valueOf(cut.out, "announcedFrames"), "480000");
        EXPECT_EQ(valueOf(cut.out, "presentFrames"), c.presentFrames);
        EXPECT_DOUBLE_EQ(std::stod(valueOf(cut.out, "seconds")),
                         std::stod(c.presentFrames) / 48000);
        const std::string warning = readFile(err);
        EXPECT_NE(warning.find("warning: the recording is cut short"), std::string::npos)
            << warning;
        EXPECT_NE(warning.find("480000 frames (10.000 s)"), std::string::npos) << warning;
        EXPECT_NE(warning.find(std::string("the file holds ") + c.presentFrames), std::string::npos)
            << warning;
        // What is there is measured as before.
        EXPECT_NEAR(numberAfter(cut.out, "leqFull"), numberAfter(whole.out, "leqFull"), 0.01);
    }
}

TEST(CommandLine, HelpAndVersionRunAndListTheDefaults) {
    const auto lineOf = [](const std::string& text, const std::string& start) {
        const auto at = text.find("\n" + start);
        return at == std::string::npos ? std::string()
                                       : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
    };
    const auto help = runCli("--help");
    EXPECT_EQ(help.exitCode, 0);
    for (const char* command :
         {"  analyze ", "  measure ", "  report ", "  show ", "  --help ", "  --version "})
        EXPECT_NE(lineOf(help.out, command), "") << command << "\n" << help.out;

    const auto version = runCli("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "sonvera-cli " SONVERA_VERSION_EXPECTED "\n");

    // The defaults are those of the DIN 15905-5 set-up.
    const auto analyzeHelp = runCli("analyze --help");
    EXPECT_EQ(analyzeHelp.exitCode, 0);
    struct Default {
        const char* option;
        const char* value;
    };
    const Default defaults[] = {
        {"channel", "1"},        {"leq-filter", "A"},       {"peak-filter", "C"},
        {"peak-window", "peak"}, {"rating-period", "1800"}, {"short-period", "10"},
        {"save-interval", "60"}, {"warn-leq", "95"},        {"limit-leq", "99"},
        {"warn-peak", "130"},    {"limit-peak", "135"},     {"calibration", "0"},
    };
    for (const auto& d : defaults) {
        const std::string line = lineOf(analyzeHelp.out, std::string("  --") + d.option + " ");
        EXPECT_NE(line.find(std::string("(default ") + d.value + ")"), std::string::npos)
            << d.option << ": '" << line << "'";
    }
    // The short-period level is weighted like the rating level unless told otherwise.
    EXPECT_NE(lineOf(analyzeHelp.out, "  --short-filter ").find("(default: that of --leq-filter)"),
              std::string::npos);
    for (const char* option : {"  --json ", "  --out "})
        EXPECT_NE(lineOf(analyzeHelp.out, option), "") << option;
}

TEST_F(AnalyzeTest, WithoutOptionsTheDinSetUpIsUsed) {
    // --start only places the recording in time.
    const auto file = writeTone("tone.wav", 48000, 130);
    const auto r = runCli("analyze --json --start \"2026-12-14 10:00:00\" " + file);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    struct Setting {
        const char* key;
        const char* value;
    };
    const Setting din[] = {
        {"rating-period", "1800"}, {"short-period", "10"}, {"leq-filter", "A"},
        {"warn-leq", "95"},        {"limit-leq", "99"},    {"peak-filter", "C"},
        {"peak-window", "peak"},   {"warn-peak", "130"},   {"limit-peak", "135"},
        {"save-interval", "60"},
    };
    const auto settings = r.out.find("\"settings\"");
    for (const auto& d : din)
        EXPECT_EQ(valueOf(r.out, d.key, settings), d.value) << d.key;

    // What the set-up does: a value every 60 s and one at the stop, one block
    // of the 30-minute period so far, a short period of 10 s (full) and the
    // peak time constant "peak", which reads a sine's crest, 3 dB above its
    // RMS (0.2 dB more from the C filter's overshoot where the tone starts
    // abruptly; the impulse time constant would read 0 dB).
    const auto values = r.out.find("\"values\"");
    EXPECT_EQ(valueOf(r.out, "time", values), "2026-12-14T10:01:00");
    EXPECT_NE(r.out.find("{\"id\":2,\"time\":\"2026-12-14T10:02:00\""), std::string::npos);
    EXPECT_NE(r.out.find("{\"id\":3,\"time\":\"2026-12-14T10:02:10\""), std::string::npos);
    EXPECT_EQ(r.out.find("{\"id\":4,"), std::string::npos);
    const auto blocks = r.out.find("\"blocks\"");
    EXPECT_EQ(valueOf(r.out, "start", blocks), "2026-12-14T10:00:00");
    EXPECT_EQ(valueOf(r.out, "end", blocks), "2026-12-14T10:02:10");
    EXPECT_EQ(r.out.find("{\"id\":2,\"start\""), std::string::npos);
    EXPECT_NEAR(numberAfter(r.out, "leqFactor"), 130.0 / 1800, 1e-9);
    EXPECT_NEAR(numberAfter(r.out, "leqK"), numberAfter(r.out, "leqFull"), 0.01);
    EXPECT_NEAR(numberAfter(r.out, "maxPeak") - numberAfter(r.out, "leqFull"), 3.2, 0.05);
}

TEST_F(AnalyzeTest, ALimitOf99DbIsExceededFrom99Point5DbOn) {
    // A square wave of +-16384 codes has a constant square: unweighted, it
    // reads exactly its level. One-minute blocks; the block's rating level
    // reaches the tone's level at its end.
    const double amplitude = 16384.0 / 32767;
    const auto file = writeMono("square.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000 * 60,
                                alternating(amplitude));
    struct Case {
        double level;
        const char* overLimit;  // when the block's level first exceeded the limit
    };
    // 99.6 dB over a minute passes 99.5 dB after 60 s * 10^(-0.1 / Q) = 58.6 s.
    const Case cases[] = {{99.3, "null"}, {99.6, "2026-12-14T10:00:58"}};
    for (const auto& c : cases) {
        char calibration[32];
        std::snprintf(calibration, sizeof calibration, "%.6f",
                      c.level - 20 * std::log10(amplitude));
        const auto r = runCli(std::string("analyze --json --leq-filter Z --short-filter Z ") +
                              "--rating-period 60 --start \"2026-12-14 10:00:00\" --calibration " +
                              calibration + " " + file);
        ASSERT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(valueOf(r.out, "limit-leq"), "99");
        EXPECT_NEAR(numberAfter(r.out, "leqFull"), c.level, 0.001);
        EXPECT_EQ(valueOf(r.out, "overLimit", r.out.find("\"blocks\"")), c.overLimit) << c.level;
    }
}

TEST_F(AnalyzeTest, MaximaOfTheRatingAndShortPeriodLevelsWithTheirTimes) {
    // From 10:00:00: 20 s of a quiet tone, 10 s of a loud one, 30 s of
    // silence. The short period peaks when it holds exactly the loud 10 s
    // (at 10:00:30); the rating level stops rising when the loud tone ends.
    const auto file =
        writeMono("burst.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000 * 60, [](int64_t i) {
            const int64_t second = i / 48000;
            return second < 20 ? tone(1000, 0.01)(i) : second < 30 ? tone(1000, 0.5)(i) : 0.0;
        });
    const auto r =
        runCli("analyze --json --calibration 94 --start \"2026-12-14 10:00:00\" " + file);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const double loud = 20 * std::log10(0.5 / std::sqrt(2.0)) + 94 + 0.133;
    const double quiet = 20 * std::log10(0.01 / std::sqrt(2.0)) + 94 + 0.133;
    // Energies on the level scale Q * log10(E); the rating period is 1800 s.
    const double q = 3 / std::log10(2.0);
    const double energy = 10 * std::pow(10, loud / q) + 20 * std::pow(10, quiet / q);
    EXPECT_NEAR(numberAfter(r.out, "maxLeqK"), loud, 0.01);
    EXPECT_EQ(valueOf(r.out, "maxLeqKTime"), "2026-12-14T10:00:30");
    EXPECT_NEAR(numberAfter(r.out, "maxLeq"), q * std::log10(energy / 1800), 0.01);
    EXPECT_EQ(valueOf(r.out, "maxLeqTime"), "2026-12-14T10:00:30");
}

TEST_F(AnalyzeTest, WritesAFileOnlyWhereOutNamesIt) {
    const auto input = writeTone("tone.wav", 48000, 3);
    struct Case {
        const char* options;
        std::vector<std::string> created;  // below the working folder and home
    };
    const Case cases[] = {
        {"", {}},
        {"--json", {}},
        {"--out made.svm", {"work/made.svm"}},
        {"--json --out ../elsewhere.svm", {"elsewhere.svm"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path root = dir_ / ("run" + std::to_string(n++));
        fs::create_directories(root / "work");
        fs::create_directories(root / "home");
        const std::string cmd = "cd '" + (root / "work").string() + "' && HOME='" +
                                (root / "home").string() +
                                "' XDG_CONFIG_HOME= XDG_DATA_HOME= " + std::string(SONVERA_CLI) +
                                " analyze " + c.options + " '" + input + "' >/dev/null 2>&1";
        // Exit status 3: the recording is shorter than its short period.
        EXPECT_EQ(std::system(cmd.c_str()), 3 << 8) << c.options;
        std::vector<std::string> created;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (!e.is_directory()) created.push_back(fs::relative(e.path(), root).string());
        std::sort(created.begin(), created.end());
        EXPECT_EQ(created, c.created) << c.options;
    }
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

namespace {

// A 16-bit mono Broadcast WAV file: a "bext" chunk with the origination date
// and time, then `seconds` of a 1 kHz tone at half full scale.
void writeBroadcastWav(const std::string& path, const char* date, const char* time, int seconds) {
    const auto le = [](std::string& s, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    constexpr uint32_t kRate = 48000;
    std::string fmt = "fmt ";
    le(fmt, 16, 4), le(fmt, 1, 2), le(fmt, 1, 2), le(fmt, kRate, 4), le(fmt, 2 * kRate, 4);
    le(fmt, 2, 2), le(fmt, 16, 2);
    std::string bext = "bext";
    le(bext, 602, 4);
    std::string body(602, '\0');
    body.replace(320, 10, date);
    body.replace(330, 8, time);
    bext += body;
    std::string data = "data";
    le(data, 2 * kRate * seconds, 4);
    const Signal sine = tone(1000, 0.5, kRate);
    for (uint32_t i = 0; i < kRate * seconds; ++i)
        le(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(32767 * sine(i)))), 2);
    std::string riff = "RIFF";
    le(riff, static_cast<uint32_t>(4 + fmt.size() + bext.size() + data.size()), 4);
    std::ofstream(path, std::ios::binary) << riff << "WAVE" << fmt << bext << data;
}

}  // namespace

// The first sample's time is the recording's own: the bext origination time of a Broadcast WAV
// file, else its modification time minus its duration; --start overrides both.
TEST_F(AnalyzeTest, TheStartIsTheRecordingsOwn) {
    const std::string bwf = (dir_ / "bwf.wav").string();
    writeBroadcastWav(bwf, "2025-06-14", "21:30:05", 2);
    auto r = runCli("analyze --json " + bwf);
    EXPECT_EQ(valueOf(r.out, "start"), "2025-06-14 21:30:05") << r.out;
    EXPECT_NE(valueOf(r.out, "startSource").find("bext"), std::string::npos);
    EXPECT_EQ(valueOf(r.out, "time"), "2025-06-14T21:30:07") << "the value at the end";

    const auto plain = writeTone("plain.wav", 48000, 3);
    const time_t written = 1'750'000'000;  // 2025-06-15T15:06:40Z
    const timespec times[2] = {{written, 0}, {written, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, plain.c_str(), times, 0), 0);
    const time_t first = written - 3;
    tm local{};
    localtime_r(&first, &local);
    char expected[32];
    std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S", &local);
    r = runCli("analyze " + plain);
    EXPECT_NE(r.out.find(std::string("Start: ") + expected + " (the file's modification time"),
              std::string::npos)
        << r.out;

    r = runCli("analyze --json --start '2024-01-02 03:04:05' " + bwf);
    EXPECT_EQ(valueOf(r.out, "start"), "2024-01-02 03:04:05") << r.out;
    EXPECT_EQ(valueOf(r.out, "startSource"), "--start");
}

// A level without data is null in JSON and --- in tables, and the exit status says so: a
// recording shorter than the short period, and digital silence.
TEST_F(AnalyzeTest, ALevelWithoutDataIsNullAndTheExitStatusSaysSo) {
    const auto shortOne = writeTone("short.wav", 44100, 4);
    const auto silent = writeMono("silent.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 12 * 48000,
                                  sonvera::test::silence());
    auto r = runCli("analyze --json " + shortOne);
    EXPECT_EQ(r.exitCode, 3) << r.out;
    EXPECT_EQ(valueOf(r.out, "leqK", r.out.find("\"summary\"")), "null") << r.out;
    EXPECT_EQ(valueOf(r.out, "maxLeqK"), "null");
    EXPECT_EQ(valueOf(r.out, "maxLeqKTime"), "null");
    EXPECT_NEAR(numberAfter(r.out, "leqFull"), -9.0, 0.1) << "the whole measurement has data";
    r = runCli("analyze " + shortOne);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.out.find("Short-period level      --- dB"), std::string::npos) << r.out;

    r = runCli("analyze --json " + silent);
    EXPECT_EQ(r.exitCode, 3) << r.out;
    for (const char* key : {"leq", "leqK", "leqFull", "leq120", "maxLeq", "maxPeak", "maxPeakTime"})
        EXPECT_EQ(valueOf(r.out, key, r.out.find("\"summary\"")), "null") << key << ": " << r.out;
    EXPECT_EQ(valueOf(r.out, "peak", r.out.find("\"values\"")), "null");
    EXPECT_EQ(r.out.find("\"leq\":0"), std::string::npos);

    const auto full = writeTone("full.wav", 48000, 12);
    EXPECT_EQ(runCli("analyze " + full).exitCode, 0);
}

// Several recordings and folders: one JSON line per file in the order named, a damaged file
// among good ones reported while the others are measured, and the exit status telling.
TEST_F(AnalyzeTest, ABatchGoesOnPastADamagedFile) {
    fs::create_directories(dir_ / "day" / "late");
    writeTone("day/a.wav", 48000, 12);
    writeTone("day/late/b.wav", 44100, 12);
    std::ofstream(dir_ / "day" / "c.wav") << "RIFF damaged";
    std::ofstream(dir_ / "day" / "notes.txt") << "not a recording";
    const auto single = writeTone("single.wav", 48000, 12);

    auto r = runCli("analyze --json --recursive " + (dir_ / "day").string() + " " + single,
                    (dir_ / "err.txt").string());
    EXPECT_EQ(r.exitCode, 1) << r.out;
    std::vector<std::string> lines;
    for (size_t at = 0, nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(r.out.substr(at, nl - at));
    ASSERT_EQ(lines.size(), 4u) << r.out;
    const std::string names[] = {"day/a.wav", "day/c.wav", "day/late/b.wav", "single.wav"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NE(valueOf(lines[i], "file").find(names[i]), std::string::npos) << lines[i];
        if (i == 1) {
            EXPECT_NE(valueOf(lines[i], "error"), "") << lines[i];
        } else {
            EXPECT_NEAR(numberAfter(lines[i], "leqFull"), -9.0, 0.2) << lines[i];
        }
    }
    EXPECT_NE(readFile(dir_ / "err.txt").find("c.wav"), std::string::npos);

    // The summary table, every file good: exit status 0.
    fs::remove(dir_ / "day" / "c.wav");
    r = runCli("analyze --recursive " + (dir_ / "day").string());
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("late/b.wav"), std::string::npos) << r.out;
    // A folder without --recursive is refused for itself.
    EXPECT_EQ(runCli("analyze " + (dir_ / "day").string() + " " + single).exitCode, 1);
}
