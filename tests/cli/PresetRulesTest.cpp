// The supplied regulation presets and the short-period level of its own
// weighting, end to end through sonvera-cli: the presets load and measure
// with their figures; a DIN 15905-5 run gives exactly the stored result of
// the engine from before the short-period level had a weighting of its own.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/dBFilter.h"
#include "tests/cli/RuleSignals.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace sonvera::test;

std::string runCli(const std::string& args) {
    std::string out;
    FILE* p = popen((std::string(SONVERA_CLI) + " " + args + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int status = pclose(p);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out = "exit failure: " + out;
    return out;
}

std::string writeWav(const TempFolder& dir, const std::string& name, const Signal& sig,
                     double seconds) {
    const std::string path = dir.file(name);
    SF_INFO info{};
    info.samplerate = kRuleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr);
    const auto n = static_cast<int64_t>(seconds * kRuleRate);
    std::vector<double> d(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        d[static_cast<size_t>(i)] = sig(i);
    sf_writef_double(f, d.data(), n);
    sf_close(f);
    return path;
}

// A number of the summary.
double summary(const std::string& json, const std::string& key) {
    const std::string tag = "\"" + key + "\":";
    const auto at = json.find(tag, json.find("\"summary\""));
    return at == std::string::npos ? NAN : std::strtod(json.c_str() + at + tag.size(), nullptr);
}

}  // namespace

TEST(PresetRules, DinRunIsBitIdenticalToTheStoredResult) {
    TempFolder dir("rules");
    const std::string wav = writeWav(dir, "din.wav", dinSteps(), 210);
    const std::string now = runCli(
        "analyze --json --preset din --calibration 105 --rating-period 60 --save-interval 10 "
        "--start \"2024-05-01 21:59:00\" " +
        wav);
    std::ifstream in(SONVERA_RULE_FIXTURES "/din_analyze.json");
    const std::string stored{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(stored.empty());
    // Values, blocks and summary to the last digit; every stored setting unchanged.
    const auto tail = [](const std::string& s) { return s.substr(s.find("\"values\":")); };
    EXPECT_EQ(tail(now), tail(stored));
    const std::string settings = stored.substr(
        stored.find("\"settings\":{") + 12,
        stored.find('}', stored.find("\"settings\":")) - stored.find("\"settings\":{") - 12);
    size_t from = 0;
    while (from < settings.size()) {
        size_t comma = settings.find(",\"", from);
        if (comma == std::string::npos) comma = settings.size();
        EXPECT_NE(now.find(settings.substr(from, comma - from)), std::string::npos)
            << settings.substr(from, comma - from);
        from = comma + 1;
    }
}

// Each supplied preset: listed with its description, and measured on a
// level stepped from well below to above its limits (periods shortened to a
// minute, so that a short recording fills them).
struct SuppliedCase {
    const char* name;
    int limitA;      // the rating level's limit, dB(A)
    int limitShort;  // the short-period level's limit
    bool shortC;     // the short-period level is C-weighted
};

class SuppliedPresets : public ::testing::TestWithParam<SuppliedCase> {};

TEST_P(SuppliedPresets, LoadAndMeasureAgainstTheirLimits) {
    const SuppliedCase c = GetParam();
    const std::string list = runCli("presets --json");
    const auto at = list.find("\"name\":\"" + std::string(c.name) + "\"");
    ASSERT_NE(at, std::string::npos) << list.substr(0, 400);
    const std::string entry = list.substr(at, list.find("]}", at) - at);
    EXPECT_NE(entry.find("Check the current text of the"), std::string::npos);
    EXPECT_NE(entry.find("\"limit\":" + std::to_string(c.limitA)), std::string::npos) << entry;
    EXPECT_NE(entry.find("\"filter\":\"" + std::string(c.shortC ? "C" : "A") + "\""),
              std::string::npos);

    // musicLike(1.0) reads about calibration - 2.9 dB(A): 3 dB over the limit.
    TempFolder dir("rules");
    const auto s = [](double seconds) { return static_cast<int64_t>(seconds * kRuleRate); };
    const Signal steps = sequence({{s(70), musicLike(0.1)}, {s(70), musicLike(1.0)}});
    const std::string wav = writeWav(dir, "steps.wav", steps, 140);
    const double cal = c.limitA + 5.9;
    const std::string out = runCli("analyze --json --preset " + std::string(c.name) +
                                   " --rating-period 60 --short-period 60 --save-interval 10 "
                                   "--start \"2024-05-01 21:59:00\" --calibration " +
                                   std::to_string(cal) + " " + wav);
    ASSERT_EQ(out.find("exit failure"), std::string::npos) << out;
    const double maxLeq = summary(out, "maxLeq");
    EXPECT_GT(maxLeq, c.limitA + 2.0);
    EXPECT_LT(maxLeq, c.limitA + 4.0);
    // The fixed blocks name their first exceedance: the second minute's block.
    EXPECT_NE(out.find("\"overLimit\":\"2024-05-01T22:00:"), std::string::npos) << out;
    // A C-weighted short level of the music reads about 1 dB above the A one.
    const double maxShort = summary(out, "maxLeqK");
    EXPECT_NEAR(maxShort - maxLeq, c.shortC ? 1.0 : 0.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Rules, SuppliedPresets,
                         ::testing::Values(SuppliedCase{"ch-vnissg-93", 93, 93, false},
                                           SuppliedCase{"ch-vnissg-96", 96, 96, false},
                                           SuppliedCase{"ch-vnissg-100", 100, 100, false},
                                           SuppliedCase{"fr-2017-1244", 102, 118, true},
                                           SuppliedCase{"fr-2017-1244-enfants", 94, 104, true},
                                           SuppliedCase{"at-wien", 100, 118, true},
                                           SuppliedCase{"be-bru-cat1", 85, 85, false},
                                           SuppliedCase{"be-bru-cat2", 95, 110, true},
                                           SuppliedCase{"be-bru-cat3", 100, 115, true},
                                           SuppliedCase{"who-2022", 100, 100, false},
                                           SuppliedCase{"no-is0327", 99, 99, false}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (ch == '-') ch = '_';
                             return n;
                         });

TEST(PresetRules, FrenchPresetMeasuresLAeqAndLCeqSideBySide) {
    // A bass-heavy recording: 63 Hz with a 1 kHz tone 20 dB below. Levels are
    // 10 lg(mean square) + the calibration.
    TempFolder dir("rules");
    const double a = 0.5;
    const std::string wav = writeWav(dir, "bass.wav", bassHeavy(a), 70);
    const double cal = 110;
    const std::string out = runCli(
        "analyze --json --preset fr-2017-1244 --short-period 60 --save-interval 10 "
        "--start \"2024-05-01 21:59:00\" --calibration 110 " +
        wav);
    ASSERT_EQ(out.find("exit failure"), std::string::npos) << out;
    EXPECT_NE(out.find("\"short-filter\":\"C\""), std::string::npos);
    const double la = summary(out, "leqFull"), lc = summary(out, "maxLeqK");
    EXPECT_GT(lc - la, 10.0);
    // The C level from the tones' powers and the C weighting's designed response.
    sonvera::TdBFilter design;
    const double g63 = design.getCValue(63), g1k = design.getCValue(1000);
    const double power = a * a / 2 * g63 * g63 + (a / 10) * (a / 10) / 2 * g1k * g1k;
    EXPECT_NEAR(lc, cal + 10 * std::log10(power), 0.05);
}
