// sonvera-cli analyze: measures a recording as the instrument would have
// measured it live and prints the stored values, the blocks and a summary.

#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "CliCommon.h"
#include "EngineConfig.h"
#include "OfflineRun.h"

namespace sonvera::cli {

namespace {

struct OptionInfo {
    const char* name;
    const char* defaultValue;  // nullptr: none
    const char* help;
};

// The defaults are those of the built-in DIN 15905-5 set-up.
const OptionInfo kOptions[] = {
    {"channel", "1", "measurement channel, 1-based"},
    {"ref-channel", nullptr, "second microphone's channel (two-microphone operation)"},
    {"leq-filter", "A", "weighting of the rating level: A, C or Z"},
    {"short-filter", "A", "weighting of the short-period level (the same as --leq-filter)"},
    {"peak-filter", "C", "weighting of the peak: A, C or Z"},
    {"peak-window", "impulse", "peak time constant: peak, impulse, fast or slow"},
    {"rating-period", "1800",
     "seconds; positive: fixed periods, negative: moving window, -2: whole measurement"},
    {"short-period", "10", "seconds"},
    {"save-interval", "60", "seconds between stored values"},
    {"calibration", "0", "calibration value in dB"},
    {"correction-a", "0", "correction A in dB (K_A = calibration + correction A)"},
    {"correction-c", "0", "correction C in dB (K_C = calibration + correction C)"},
    {"warn-leq", "95", "warning level of the rating and short-period levels, dB"},
    {"limit-leq", "99", "limit of the rating and short-period levels, dB"},
    {"warn-peak", "130", "warning level of the peak, dB"},
    {"limit-peak", "135", "limit of the peak, dB"},
    {"start", nullptr, "local time of the first sample, \"YYYY-MM-DD hh:mm:ss\" (default: now)"},
};

struct PeakWindowName {
    const char* name;
    int32_t samples;
};
const PeakWindowName kPeakWindows[] = {{"peak", kPeakWindowPeak},
                                       {"impulse", kPeakWindowImpulse},
                                       {"fast", kPeakWindowFast},
                                       {"slow", kPeakWindowSlow}};

struct FilterName {
    const char* name;
    uint32_t code;
};
const FilterName kFilters[] = {{"A", kFilterA}, {"C", kFilterC}, {"Z", kFilterZ}};

struct Setup {
    EngineSettings engine;
    int channel = 0;      // 0-based
    int refChannel = -1;  // 0-based, -1: none
    int64_t startUtcMs = 0;
    std::vector<std::pair<std::string, std::string>> effective;  // for the JSON "settings"
};

struct Failure {
    std::string message;
};

}  // namespace

void printAnalyzeHelp(std::FILE* out) {
    std::fprintf(out,
                 "Usage: sonvera-cli analyze [options] FILE\n\n"
                 "Measures a recording (48000 or 44100 Hz) as the instrument would have "
                 "measured it live.\n\nOptions:\n");
    for (const auto& o : kOptions)
        std::fprintf(out, "  --%-15s %s%s%s%s\n", o.name, o.help,
                     o.defaultValue ? " (default " : "", o.defaultValue ? o.defaultValue : "",
                     o.defaultValue ? ")" : "");
    std::fprintf(out, "  --%-15s %s\n", "json", "print one JSON object instead of tables");
}

namespace {

std::string optionValue(const ParsedArgs& args, const OptionInfo& o) {
    const auto it = args.options.find(o.name);
    if (it != args.options.end()) return it->second;
    return o.defaultValue ? o.defaultValue : "";
}

double numberOption(const ParsedArgs& args, const char* name) {
    for (const auto& o : kOptions) {
        if (std::string(o.name) != name) continue;
        const std::string v = optionValue(args, o);
        const auto n = parseNumber(v);
        if (!n) throw Failure{"--" + std::string(name) + ": not a number: '" + v + "'"};
        return *n;
    }
    throw Failure{std::string("internal: no option ") + name};
}

int32_t wholeOption(const ParsedArgs& args, const char* name) {
    const double v = numberOption(args, name);
    if (v != std::floor(v) || std::fabs(v) > 1e9)
        throw Failure{"--" + std::string(name) + ": a whole number is needed"};
    return static_cast<int32_t>(v);
}

uint32_t filterOption(const ParsedArgs& args, const char* name) {
    for (const auto& o : kOptions) {
        if (std::string(o.name) != name) continue;
        const std::string v = optionValue(args, o);
        for (const auto& f : kFilters)
            if (v == f.name) return f.code;
        throw Failure{"--" + std::string(name) + ": A, C or Z expected, not '" + v + "'"};
    }
    throw Failure{std::string("internal: no option ") + name};
}

Setup buildSetup(const ParsedArgs& args) {
    Setup s;
    for (const auto& o : kOptions)
        s.effective.emplace_back(o.name, optionValue(args, o));
    auto& e = s.engine;

    s.channel = wholeOption(args, "channel") - 1;
    if (s.channel < 0) throw Failure{"--channel: channels count from 1"};
    if (args.options.count("ref-channel")) {
        s.refChannel = wholeOption(args, "ref-channel") - 1;
        if (s.refChannel < 0) throw Failure{"--ref-channel: channels count from 1"};
        if (s.refChannel == s.channel)
            throw Failure{"--ref-channel: must differ from the measurement channel"};
        e.micMode = kMicModeTwo;
    }

    e.leqFilter = filterOption(args, "leq-filter");
    if (filterOption(args, "short-filter") != e.leqFilter)
        throw Failure{
            "--short-filter: the short-period level is weighted like the rating level; "
            "set both to the same filter"};
    e.peakFilter = filterOption(args, "peak-filter");

    const std::string window = optionValue(args, kOptions[5]);
    e.peakSamples = 0;
    for (const auto& w : kPeakWindows)
        if (window == w.name) e.peakSamples = w.samples;
    if (!e.peakSamples) throw Failure{"--peak-window: peak, impulse, fast or slow expected"};

    const int32_t rating = wholeOption(args, "rating-period");
    if (rating == 0) throw Failure{"--rating-period: must not be 0"};
    e.leqSamples = rating == kRatingWholeMeasurement ? rating : rating * 8;
    const int32_t shortPeriod = wholeOption(args, "short-period");
    if (shortPeriod <= 0) throw Failure{"--short-period: must be positive"};
    e.leqKurzSamples = shortPeriod * 8;
    e.saveIntervalSec = wholeOption(args, "save-interval");
    if (e.saveIntervalSec <= 0) throw Failure{"--save-interval: must be positive"};

    const double cal = numberOption(args, "calibration");
    e.kA = cal + numberOption(args, "correction-a");
    e.kC = cal + numberOption(args, "correction-c");
    e.leqWarn = numberOption(args, "warn-leq");
    e.leqLimit = numberOption(args, "limit-leq");
    e.peakWarn = numberOption(args, "warn-peak");
    e.peakLimit = numberOption(args, "limit-peak");

    if (args.options.count("start")) {
        const auto civil = parseCivil(args.options.at("start"));
        if (!civil) throw Failure{"--start: \"YYYY-MM-DD hh:mm:ss\" expected"};
        s.startUtcMs = UtcMsFromLocalDateTime(EncodeDateTime(*civil));
    } else {
        s.startUtcMs = unixMs(std::chrono::system_clock::now());
        // Show the effective start in the settings.
        for (auto& [k, v] : s.effective)
            if (k == "start") v = textTime(LocalDateTimeFromUtcMs(s.startUtcMs));
    }
    return s;
}

// Reads frames with the same scaling as the live drivers: integer codes are
// divided by the largest positive code, floats pass unchanged.
class SoundFile {
  public:
    explicit SoundFile(const std::string& path) {
        file_ = sf_open(path.c_str(), SFM_READ, &info_);
        if (!file_) throw Failure{"cannot read " + path + ": " + sf_strerror(nullptr)};
        subtype_ = info_.format & SF_FORMAT_SUBMASK;
    }
    ~SoundFile() {
        if (file_) sf_close(file_);
    }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    const SF_INFO& info() const { return info_; }

    // Reads up to `frames` interleaved frames as doubles; returns the count.
    sf_count_t read(std::vector<double>& out, sf_count_t frames) {
        const size_t n = static_cast<size_t>(frames) * info_.channels;
        out.resize(n);
        sf_count_t got = 0;
        if (subtype_ == SF_FORMAT_PCM_16) {
            shorts_.resize(n);
            got = sf_readf_short(file_, shorts_.data(), frames);
            for (size_t i = 0; i < static_cast<size_t>(got) * info_.channels; ++i)
                out[i] = shorts_[i] * (1.0 / 32767.0);
        } else if (subtype_ == SF_FORMAT_PCM_24 || subtype_ == SF_FORMAT_PCM_32) {
            ints_.resize(n);
            got = sf_readf_int(file_, ints_.data(), frames);
            for (size_t i = 0; i < static_cast<size_t>(got) * info_.channels; ++i)
                out[i] = ints_[i] * (1.0 / 2147483647.0);
        } else {
            got = sf_readf_double(file_, out.data(), frames);
        }
        if (got < frames && sf_error(file_) != SF_ERR_NO_ERROR)
            throw Failure{std::string("the file is damaged: ") + sf_strerror(file_)};
        return got;
    }

  private:
    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
    int subtype_ = 0;
    std::vector<short> shorts_;
    std::vector<int> ints_;
};

void printJson(const Setup& setup, OfflineRun& run, int rate) {
    auto& w = run.wert();
    std::string out = "{";
    out += "\"sampleRate\":" + std::to_string(rate);
    out += ",\"seconds\":" + jsonNumber(static_cast<double>(run.framesFed()) / rate);
    out += ",\"settings\":{";
    for (size_t i = 0; i < setup.effective.size(); ++i) {
        const auto& [k, v] = setup.effective[i];
        out += (i ? "," : "") + jsonString(k) + ":";
        const auto n = parseNumber(v);
        out += (n && k != "start") ? jsonNumber(*n) : (v.empty() ? "null" : jsonString(v));
    }
    out += "},\"values\":[";
    for (size_t i = 0; i < run.values().size(); ++i) {
        const auto& v = run.values()[i];
        out += std::string(i ? "," : "") + "{\"id\":" + std::to_string(v.id) +
               ",\"time\":" + jsonString(isoTime(v.TimeStamp)) + ",\"peak\":" + jsonNumber(v.Peak) +
               ",\"leqK\":" + jsonNumber(v.LeqK) + ",\"leq\":" + jsonNumber(v.leq) + "}";
    }
    out += "],\"blocks\":[";
    for (size_t i = 0; i < run.blocks().size(); ++i) {
        const auto& b = run.blocks()[i];
        out += std::string(i ? "," : "") + "{\"id\":" + std::to_string(b.id) +
               ",\"start\":" + jsonString(isoTime(b.start)) +
               ",\"end\":" + jsonString(isoTime(b.ende)) + ",\"leq\":" + jsonNumber(b.leq) +
               ",\"leqK\":" + jsonNumber(b.leqK) + ",\"peak\":" + jsonNumber(b.dBCMax) +
               ",\"remark\":" + jsonString(b.remark) + "}";
    }
    double leq = 0, factor = 0, leqK = 0;
    int32_t leqKCount = 0;
    w.GetLeq(leq, factor);
    w.GetLeqk(leqK, leqKCount);
    out += "],\"summary\":{\"leq\":" + jsonNumber(leq) + ",\"leqFactor\":" + jsonNumber(factor) +
           ",\"leqK\":" + jsonNumber(leqK) + ",\"leq120\":" + jsonNumber(w.GetLeq120()) +
           ",\"leqFull\":" + jsonNumber(w.GetLeqFull()) +
           ",\"maxLeq\":" + jsonNumber(w.GetMaxLeq()) +
           ",\"maxLeqTime\":" + jsonString(isoTime(w.GetMaxLeqTime())) +
           ",\"maxLeqK\":" + jsonNumber(w.GetMaxLeqK()) +
           ",\"maxLeqKTime\":" + jsonString(isoTime(w.GetMaxLeqKTime())) +
           ",\"maxPeak\":" + jsonNumber(w.GetMaxPeak()) +
           ",\"maxPeakTime\":" + jsonString(isoTime(w.GetMaxPeakTime())) +
           ",\"expectedLeq\":" + jsonNumber(w.GetErwartungLeq()) + "}}";
    std::printf("%s\n", out.c_str());
}

void printTables(OfflineRun& run, int rate) {
    auto& w = run.wert();
    std::printf("Recording: %.3f s at %d Hz\n\n", static_cast<double>(run.framesFed()) / rate,
                rate);
    std::printf("Stored values\n%6s  %-19s  %8s  %8s  %8s\n", "id", "time", "peak", "LeqK", "Leq");
    for (const auto& v : run.values())
        std::printf("%6d  %-19s  %8.1f  %8.1f  %8.1f\n", v.id, textTime(v.TimeStamp).c_str(),
                    v.Peak, v.LeqK, v.leq);
    std::printf("\nRating blocks\n%4s  %-19s  %-19s  %8s  %8s  %8s  %s\n", "id", "start", "end",
                "Leq", "LeqK", "peak", "remark");
    for (const auto& b : run.blocks())
        std::printf("%4d  %-19s  %-19s  %8.1f  %8.1f  %8.1f  %s\n", b.id, textTime(b.start).c_str(),
                    textTime(b.ende).c_str(), b.leq, b.leqK, b.dBCMax, b.remark.c_str());
    double leq = 0, factor = 0, leqK = 0;
    int32_t leqKCount = 0;
    w.GetLeq(leq, factor);
    w.GetLeqk(leqK, leqKCount);
    std::printf("\nSummary\n");
    std::printf("  Rating level       %8.1f dB (%.0f %% of the period)\n", leq, factor * 100);
    std::printf("  Expected level     %8.1f dB\n", w.GetErwartungLeq());
    std::printf("  Short-period level %8.1f dB\n", leqK);
    std::printf("  Leq over 2 hours   %8.1f dB\n", w.GetLeq120());
    std::printf("  Whole measurement  %8.1f dB\n", w.GetLeqFull());
    std::printf("  Highest Leq        %8.1f dB at %s\n", w.GetMaxLeq(),
                textTime(w.GetMaxLeqTime()).c_str());
    std::printf("  Highest LeqK       %8.1f dB at %s\n", w.GetMaxLeqK(),
                textTime(w.GetMaxLeqKTime()).c_str());
    std::printf("  Highest peak       %8.1f dB at %s\n", w.GetMaxPeak(),
                textTime(w.GetMaxPeakTime()).c_str());
}

int analyze(const ParsedArgs& args) {
    if (args.positional.size() != 1) throw Failure{"one recording file expected (see --help)"};
    const Setup setup = buildSetup(args);
    SoundFile file(args.positional[0]);
    const SF_INFO& info = file.info();
    if (info.samplerate != 48000 && info.samplerate != 44100)
        throw Failure{"unsupported sample rate " + std::to_string(info.samplerate) +
                      " Hz: the instrument measures at 48000 or 44100 Hz"};
    if (setup.channel >= info.channels || setup.refChannel >= info.channels)
        throw Failure{"the file has " + std::to_string(info.channels) + " channel(s)"};

    EngineSettings engine = setup.engine;
    engine.sampleRate = info.samplerate;
    const SettingsEngineConfig config(engine);
    OfflineRun run(config, setup.startUtcMs);
    if (!run.valid())
        throw Failure{
            "the engine cannot measure this set-up (a moving window or short period "
            "longer than 3750 s, or fixed periods shorter than a minute)"};

    const bool progress = isatty(STDERR_FILENO) && info.frames > 0;
    constexpr sf_count_t kChunk = 48000;
    std::vector<double> frames, meas(kChunk), ref(kChunk);
    sf_count_t total = 0;
    int lastPercent = -1;
    for (;;) {
        const sf_count_t got = file.read(frames, kChunk);
        if (got <= 0) break;
        for (sf_count_t i = 0; i < got; ++i) {
            meas[i] = frames[i * info.channels + setup.channel];
            if (setup.refChannel >= 0) ref[i] = frames[i * info.channels + setup.refChannel];
        }
        run.feed(meas.data(), setup.refChannel >= 0 ? ref.data() : nullptr, got);
        total += got;
        if (progress) {
            const int percent = static_cast<int>(total * 100 / info.frames);
            if (percent != lastPercent) {
                std::fprintf(stderr, "\ranalysing: %3d %%", percent);
                lastPercent = percent;
            }
        }
    }
    if (progress) std::fprintf(stderr, "\n");
    if (total == 0) throw Failure{"the recording holds no samples"};
    if (info.frames > 0 && total < info.frames)
        throw Failure{"the file is damaged: its header announces " + std::to_string(info.frames) +
                      " frames, only " + std::to_string(total) + " could be read"};
    run.finish();

    if (args.options.count("json"))
        printJson(setup, run, info.samplerate);
    else
        printTables(run, info.samplerate);
    return 0;
}

}  // namespace

int runAnalyze(int argc, char** argv) {
    std::vector<std::string> valued;
    for (const auto& o : kOptions)
        valued.emplace_back(o.name);
    const ParsedArgs args = parseArgs(argc, argv, valued, {"json", "help"});
    if (args.options.count("help")) {
        printAnalyzeHelp(stdout);
        return 0;
    }
    if (!args.error.empty()) {
        std::fprintf(stderr, "sonvera-cli analyze: %s\n", args.error.c_str());
        return 2;
    }
    try {
        return analyze(args);
    } catch (const Failure& f) {
        std::fprintf(stderr, "sonvera-cli analyze: %s\n", f.message.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sonvera-cli analyze: %s\n", e.what());
        return 1;
    }
}

}  // namespace sonvera::cli
