// `sonvera-cli presets` and --preset: the built-in preset, a user preset file
// (.sup) and an encrypted supplied one (.svl) give `analyze` and `measure`
// their weightings, periods, warning levels and limits; an option given
// overrides the preset's value.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <QDir>
#include <QFile>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "data/Daten.h"
#include "presets/Crypto.h"
#include "shell/AppPaths.h"
#include "tests/support/Process.h"
#include "tests/support/Signals.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace sonvera;
using test::ProcessOptions;
using test::ProcessResult;
using test::TempFolder;

// A club's preset: unweighted 1-minute fixed periods, limit 100 dB.
const char kClubIni[] =
    "[Messung 1]\r\nART=1\r\nFilter=4\r\nDauer=60\r\nGelb=97\r\nRot=100\r\nStatus=2\r\n"
    "[Messung 2]\r\nART=1\r\nFilter=4\r\nDauer=30\r\nGelb=97\r\nRot=100\r\nStatus=1\r\n"
    "[Messung 3]\r\nART=2\r\nFilter=4\r\nDauer=6000\r\nGelb=133\r\nRot=140\r\nStatus=2\r\n"
    "[Info]\r\nVorschrift=Club rules\r\nInfoD=Klub\r\nInfoE=Club\r\n[User]\r\nPreset=1\r\n";
// A supplied regulation: unweighted 2-minute fixed periods, limit 101 dB,
// a C-weighted slow peak.
const char kRegulationIni[] =
    "[Messung 1]\r\nFilter=4\r\nDauer=120\r\nGelb=98\r\nRot=101,0\r\n"
    "[Messung 2]\r\nFilter=4\r\nDauer=20\r\n"
    "[Messung 3]\r\nFilter=2\r\nDauer=48000\r\nGelb=129\r\nRot=136\r\n"
    "[Info]\r\nVorschrift=Open air rules\r\nInfoD=Freiluft\r\nInfoE=Open air\r\n";

// Sets up two ways to reach a preset: the club file in the user preset folder, which can be chosen
// by name, and the encrypted regulation, which is chosen by its path. Both are written anew for
// each test.
class PresetCliTest : public ::testing::Test {
  protected:
    // The desktop program's folders follow HOME, for the command and for
    // this process (which puts the user preset file there).
    void SetUp() override {
        ASSERT_TRUE(tmp_.valid());
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
        setenv("HOME", tmp_.file("home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", tmp_.file("config").c_str(), 1);
        setenv("XDG_DATA_HOME", tmp_.file("data").c_str(), 1);
        // Must come after the variables are set, because the preset folder is derived from them;
        // earlier, the club file would land in the real user's folder.
        const AppPaths paths = StandardAppPaths(QString());
        ASSERT_TRUE(QDir().mkpath(paths.userPresetDir));
        // The file name without its ending is the preset's name: club.sup is what the listing
        // shows as club and what --preset club finds.
        club_ = (paths.userPresetDir + QStringLiteral("/club.sup")).toStdString();
        write(club_, QByteArray(kClubIni));
        regulation_ = tmp_.file("open-air.svl");
        const QByteArray ini(kRegulationIni);
        const auto enc =
            crypto::encryptPresetFile({reinterpret_cast<const std::uint8_t*>(ini.constData()),
                                       static_cast<std::size_t>(ini.size())});
        // The result is optional and is read just below, so an encryption failure has to end the
        // setup here.
        ASSERT_TRUE(enc.has_value());
        // The size is passed along because encrypted bytes may include zeros, at which a plain C
        // string would end.
        write(regulation_, QByteArray(reinterpret_cast<const char*>(enc->data()),
                                      static_cast<qsizetype>(enc->size())));
    }
    void TearDown() override {
        // Removing all three first means that a variable absent before the test is absent again
        // afterwards.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            unsetenv(name);
        for (const auto& [name, value] : saved_)
            setenv(name.c_str(), value.c_str(), 1);
    }

    // The ASSERT macros return from the function they stand in and need it to return void, so a
    // failure here ends this helper and is recorded for the running test.
    static void write(const std::string& path, const QByteArray& bytes) {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static ProcessResult run(std::vector<std::string> args) {
        args.insert(args.begin(), SONVERA_CLI);
        return test::RunProcess(args);
    }

    // A minute of a square wave at full scale / 2: unweighted, it reads
    // exactly its level with the calibration that puts it there.
    std::string square() const {
        // The sign changes with every sample but the magnitude stays at 16384, so the mean square
        // is the same over any stretch and an unweighted level does not depend on the period.
        // 48000 * 60 samples make exactly one minute, one full rating period of the club preset.
        const std::string path = tmp_.file("square.wav");
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        // EXPECT is used because the fatal ASSERT macros do not compile in a function that returns
        // a value.
        EXPECT_NE(f, nullptr);
        std::vector<short> data(48000 * 60);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<short>(i % 2 ? 16384 : -16384);
        sf_writef_short(f, data.data(), static_cast<sf_count_t>(data.size()));
        sf_close(f);
        return path;
    }

    TempFolder tmp_{"preset-cli"};
    std::string club_, regulation_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

// The text of a key's value in JSON (a string without its quotes, or a bare
// value), searched from `from`; empty when absent.
std::string valueOf(const std::string& json, const std::string& key, size_t from = 0) {
    // The quotes and colon belong to the search text, so looking for limit does not stop at
    // limit-leq. The first match at or after the start position wins, so callers first find the
    // object they mean; a start of npos gives an empty result.
    const std::string tag = "\"" + key + "\":";
    auto at = json.find(tag, from);
    if (at == std::string::npos) return {};
    at += tag.size();
    // A string ends at the next quote, so this suits values without escaped quotes. A bare value
    // ends at a comma or closing bracket: "limit":99, gives 99.
    if (json[at] == '"') return json.substr(at + 1, json.find('"', at + 1) - at - 1);
    return json.substr(at, json.find_first_of(",}]", at) - at);
}

TEST_F(PresetCliTest, PresetsListsTheBuiltInAndTheFilePresetsWithTheirFigures) {
    const ProcessResult r = run({"presets", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The same keys occur in every preset, so this position is the starting point for the lookups
    // that follow. The first limit after it is the rating level's 99.
    const auto din = r.out.find("\"name\":\"din\"");
    ASSERT_NE(din, std::string::npos) << r.out;
    EXPECT_EQ(valueOf(r.out, "regulation", din), "DIN 15905-5");
    EXPECT_EQ(valueOf(r.out, "label", din), "LAeq30min (Fixed)");
    EXPECT_EQ(valueOf(r.out, "period", din), "1800");
    EXPECT_EQ(valueOf(r.out, "warning", din), "95");
    EXPECT_EQ(valueOf(r.out, "limit", din), "99");
    // Moving the start to the peak entry makes the same key give the peak's 135 instead of the
    // rating level's 99.
    const auto dinPeak = r.out.find("\"quantity\":\"peak\"", din);
    EXPECT_EQ(valueOf(r.out, "window", dinPeak), "peak");
    EXPECT_EQ(valueOf(r.out, "limit", dinPeak), "135");
    EXPECT_EQ(valueOf(r.out, "status", dinPeak), "monitored");

    const auto club = r.out.find("\"name\":\"club\"");
    ASSERT_NE(club, std::string::npos) << r.out;
    EXPECT_EQ(valueOf(r.out, "source", club), club_);
    // Traced from the club file: Filter=4 is reported as Z and leaves no letter in the label,
    // Dauer=60 becomes 1min, and Dauer=6000 of the third section is reported as the fast window.
    EXPECT_EQ(valueOf(r.out, "label", club), "Leq1min (Fixed)");
    EXPECT_EQ(valueOf(r.out, "filter", club), "Z");
    EXPECT_EQ(valueOf(r.out, "limit", club), "100");
    EXPECT_EQ(valueOf(r.out, "window", r.out.find("\"quantity\":\"peak\"", club)), "fast");

    const ProcessResult text = run({"presets"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("club  ("), std::string::npos) << text.out;
}

TEST_F(PresetCliTest, AnalyzeMeasuresWithTheChosenPreset) {
    const std::string file = square();
    // 100.6 dB: above the club's limit (100.5 from the whole dB), below the
    // open-air regulation's.
    const double level = 100.6;
    char calibration[32];
    // The signal lies at 20 lg(16384 / 32767), about -6.0203 dB, so a calibration of about
    // 106.6203 brings the unweighted reading to 100.6 dB.
    std::snprintf(calibration, sizeof calibration, "%.6f",
                  level - 20 * std::log10(16384.0 / 32767));
    struct Case {
        std::vector<std::string> preset;
        std::vector<std::pair<const char*, const char*>> settings;
        // A null pointer skips the level checks, as for din, whose A weighting changes the
        // signal's level. The text "null" is different: it expects JSON null, no exceeding. The
        // club's time fits energy spread over the full minute: 100.6 + 10 lg(t / 60) reaches 100.5
        // at t = 58.6 s, hence 10:00:58.
        const char* overLimit;  // the block's first exceeding of the limit
    };
    // The expected settings come from the preset texts above: section 1 gives the rating level,
    // section 2 the short period and section 3 the peak. The regulation writes its limit as 101,0
    // with a decimal comma, and it must still arrive as 101.
    const Case cases[] = {
        {{"--preset", "din"},
         {{"rating-period", "1800"},
          {"leq-filter", "A"},
          {"warn-leq", "95"},
          {"limit-leq", "99"},
          {"peak-filter", "C"},
          {"peak-window", "peak"},
          {"warn-peak", "130"},
          {"limit-peak", "135"}},
         nullptr},
        {{"--preset", "club"},  // by name, from the user preset folder
         {{"rating-period", "60"},
          {"short-period", "30"},
          {"leq-filter", "Z"},
          {"warn-leq", "97"},
          {"limit-leq", "100"},
          {"peak-filter", "Z"},
          {"peak-window", "fast"},
          {"warn-peak", "133"},
          {"limit-peak", "140"}},
         "2026-12-14T10:00:58"},
        {{"--preset", regulation_},
         {{"rating-period", "120"},
          {"short-period", "20"},
          {"leq-filter", "Z"},
          {"warn-leq", "98"},
          {"limit-leq", "101"},
          {"peak-filter", "C"},
          {"peak-window", "slow"},
          {"warn-peak", "129"},
          {"limit-peak", "136"}},
         "null"},
        // An option given overrides the preset's value, and only that one.
        {{"--preset", club_, "--limit-leq", "101"},
         {{"rating-period", "60"}, {"warn-leq", "97"}, {"limit-leq", "101"}},
         "null"},
    };
    for (const Case& c : cases) {
        // Names the case by its preset name or path, so each case needs at least two arguments.
        SCOPED_TRACE(c.preset[1]);
        std::vector<std::string> args = {
            "analyze", "--json", "--start", "2026-12-14 10:00:00", "--calibration", calibration};
        args.insert(args.end(), c.preset.begin(), c.preset.end());
        args.push_back(file);
        const ProcessResult r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Searching from here keeps the lookups off anything printed before the settings. Were the
        // block missing, each lookup would return empty text and fail.
        const auto settings = r.out.find("\"settings\"");
        for (const auto& [key, value] : c.settings)
            EXPECT_EQ(valueOf(r.out, key, settings), value) << key;
        if (!c.overLimit) continue;
        // Unweighted, the measured level is the signal's.
        EXPECT_NEAR(
            std::strtod(valueOf(r.out, "leqFull", r.out.find("\"summary\"")).c_str(), nullptr),
            level, 0.001);
        // Reads the first block's entry. The fixed start time given above makes the expected clock
        // time predictable.
        EXPECT_EQ(valueOf(r.out, "overLimit", r.out.find("\"blocks\"")), c.overLimit);
    }

    // An unknown name fails with 1 and the error lists what could have been chosen. The checks pin
    // the order: din right after the opening words, club right before the closing bracket.
    const ProcessResult unknown = run({"analyze", "--preset", "nowhere", file});
    EXPECT_EQ(unknown.exitCode, 1);
    // The supplied presets stand between the built-in one and the user's files.
    EXPECT_NE(unknown.err.find("no preset or preset file 'nowhere' (presets: din, "),
              std::string::npos)
        << unknown.err;
    EXPECT_NE(unknown.err.find(", club)"), std::string::npos) << unknown.err;
    const std::string damaged = tmp_.file("damaged.svl");
    // The ending is that of an encrypted preset but the content is plain text, so the file is
    // found and then turned down for what it holds.
    write(damaged, QByteArray("not encrypted"));
    const ProcessResult bad = run({"analyze", "--preset", damaged, file});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("holds no preset"), std::string::npos) << bad.err;
}

TEST_F(PresetCliTest, MeasureSavesTheChosenPresetsFiguresInTheFile) {
    const std::string out = tmp_.file("club.svm");
    const ProcessResult r = run({"measure", "--driver", "demo", "--seconds", "1", "--preset", club_,
                                 "--save-interval", "1", "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    TDaten back;
    // The header is enough, since only the figures stored with the measurement are compared and
    // not its values.
    ASSERT_EQ(back.LoadFromFile(QString::fromStdString(out), TDaten::LoadMode::Header),
              TDaten::LoadResult::Ok);
    // Rot is saved as the maximum and Gelb as the warning level: 100 and 97 from section 1, 140
    // and 133 from section 3.
    EXPECT_EQ(back.GetMaxLEQ(), 100);
    EXPECT_EQ(back.GetWarnLEQ(), 97);
    EXPECT_EQ(back.GetMaxPeak(), 140);
    EXPECT_EQ(back.GetWarnPeak(), 133);
    EXPECT_EQ(back.GetLEQDauer(), 60);
    EXPECT_EQ(back.GetLEQKurzDauer(), 30);
    // The file keeps the preset's own numbers, 6000 for the peak window and 4 for the filters,
    // where the command's output shows fast and Z.
    EXPECT_EQ(back.GetPeakWerte(), 6000);
    EXPECT_EQ(back.GetLeqFilter(), 4);
    EXPECT_EQ(back.GetPeakFilter(), 4);
    EXPECT_EQ(back.GetVorschrift(), QStringLiteral("Club rules"));
}

}  // namespace
