/*
 * Builds the engine's settings from parsed options. One table supplies names, defaults and help,
 * and values stay text until the typed readers below check them. An option given comes before the
 * chosen preset, and the preset before the table. buildEngineSetup works on its own copy of the
 * arguments and settles the short-period level after the rating level it falls back to. The first
 * bad value throws CliError, so no partly checked setup is returned.
 */
#include "app/EngineOptions.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/CliPresets.h"
#include "data/Daten.h"
#include "presets/SVPreset.h"

namespace sonvera::cli {

namespace {

// One row per option. The order of the rows is also that of the help and of the effective
// settings.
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
    {"short-filter", nullptr,
     "weighting of the short-period level: A, C or Z (default: that of --leq-filter)"},
    {"peak-filter", "C", "weighting of the peak: A, C or Z"},
    {"peak-window", "peak", "peak time constant: peak, impulse, fast or slow"},
    {"rating-period", "1800",
     "seconds; positive: fixed periods, negative: moving window, -2: whole measurement"},
    {"short-period", "10", "seconds"},
    {"save-interval", "60", "seconds between stored values"},
    {"calibration", "0", "calibration value in dB"},
    {"correction-a", "0", "correction A in dB (K_A = calibration + correction A)"},
    {"correction-c", "0", "correction C in dB (K_C = calibration + correction C)"},
    {"warn-leq", "95", "warning level of the rating and short-period levels, whole dB"},
    {"limit-leq", "99", "limit of the rating and short-period levels, whole dB"},
    {"warn-short", nullptr,
     "the short-period level's own warning level, whole dB (default: --warn-leq)"},
    {"limit-short", nullptr, "the short-period level's own limit, whole dB (default: --limit-leq)"},
    {"warn-peak", "130", "warning level of the peak, whole dB"},
    {"limit-peak", "135", "limit of the peak, whole dB"},
    {"start", "now", "local time of the first sample, \"YYYY-MM-DD hh:mm:ss\""},
    {"preset", "din",
     "a preset ('sonvera-cli presets' lists them) or a .sup/.svl file: the defaults of the "
     "weightings, periods, peak window, warning levels and limits (options given override "
     "them)"},
};

// Names are matched exactly. The sample counts must not be 0, which buildEngineSetup uses to mean
// that no name matched.
struct PeakWindowName {
    const char* name;
    int32_t samples;
};
const PeakWindowName kPeakWindows[] = {{"peak", kPeakWindowPeak},
                                       {"impulse", kPeakWindowImpulse},
                                       {"fast", kPeakWindowFast},
                                       {"slow", kPeakWindowSlow}};

// The names are single capital letters and are matched with case, so "a" is refused.
struct FilterName {
    const char* name;
    uint32_t code;
};
const FilterName kFilters[] = {{"A", kFilterA}, {"C", kFilterC}, {"Z", kFilterZ}};

// Returns a reference into the static table, valid for the whole run. The error marks a name
// misspelt in this code, not one typed by the user.
const OptionInfo& option(const char* name) {
    for (const auto& o : kOptions)
        if (std::string(o.name) == name) return o;
    throw CliError{std::string("internal: no option ") + name};
}

// An option without a default gives empty text, which numberOption and filterOption then refuse;
// such options need a count() test or a fallback first.
std::string optionValue(const ParsedArgs& args, const OptionInfo& o) {
    const auto it = args.options.find(o.name);
    if (it != args.options.end()) return it->second;
    return o.defaultValue ? o.defaultValue : "";
}

double numberOption(const ParsedArgs& args, const char* name) {
    for (const auto& o : kOptions) {
        if (std::string(o.name) != name) continue;
        const std::string v = optionValue(args, o);
        // The value passes through text even when it is a default, so table, preset and user
        // values meet the same check.
        const auto n = parseNumber(v);
        if (!n) throw CliError{"--" + std::string(name) + ": not a number: '" + v + "'"};
        return *n;
    }
    throw CliError{std::string("internal: no option ") + name};
}

int32_t wholeOption(const ParsedArgs& args, const char* name) {
    const double v = numberOption(args, name);
    // Goes by value, not spelling, so "10.0" and "1e3" are whole numbers. The bound keeps the cast
    // below within int32_t.
    if (v != std::floor(v) || std::fabs(v) > 1e9)
        throw CliError{"--" + std::string(name) + ": a whole number is needed"};
    return static_cast<int32_t>(v);
}

// Closed range of a number option, in the option's unit.
struct Range {
    // Both ends belong to the range. rangeText prints them without decimals, so they should be
    // whole numbers.
    double lo, hi;
};
// Calibration values the level engine can work with: 0 (levels relative to
// full scale) up to the highest calibration the instrument accepts.
constexpr Range kCalibrationRange{0.0, 200.0};
// Corrections beyond +-100 dB are not plausible; the instrument clears them.
constexpr Range kCorrectionRange{-100.0, 100.0};
// Warning levels and limits, whole dB.
constexpr Range kLevelRange{0.0, 200.0};

std::string rangeText(const Range& r) {
    const auto num = [](double v) { return std::to_string(static_cast<long long>(v)); };
    return "from " + num(r.lo) + " to " + num(r.hi);
}

double rangedOption(const ParsedArgs& args, const char* name, const Range& r) {
    const double v = numberOption(args, name);
    // NaN would pass these comparisons, but parseNumber has already refused it.
    if (v < r.lo || v > r.hi)
        throw CliError{"--" + std::string(name) + ": " + rangeText(r) + " dB expected"};
    return v;
}

int32_t levelOption(const ParsedArgs& args, const char* name) {
    const int32_t v = wholeOption(args, name);
    // Unlike rangedOption this insists on whole dB: 94.5 fails in wholeOption before the range is
    // looked at.
    if (v < kLevelRange.lo || v > kLevelRange.hi)
        throw CliError{"--" + std::string(name) + ": " + rangeText(kLevelRange) + " dB expected"};
    return v;
}

uint32_t filterOption(const ParsedArgs& args, const char* name) {
    for (const auto& o : kOptions) {
        if (std::string(o.name) != name) continue;
        const std::string v = optionValue(args, o);
        for (const auto& f : kFilters)
            if (v == f.name) return f.code;
        throw CliError{"--" + std::string(name) + ": A, C or Z expected, not '" + v + "'"};
    }
    throw CliError{std::string("internal: no option ") + name};
}

}  // namespace

// The names come without dashes, the form parseArgs expects in its list of options that take a
// value.
std::vector<std::string> engineOptionNames() {
    std::vector<std::string> names;
    for (const auto& o : kOptions)
        names.emplace_back(o.name);
    return names;
}

EngineSetup buildEngineSetup(const ParsedArgs& given) {
    EngineSetup s;
    // The copy takes the preset's values and fallbacks while `given` keeps what the caller passed.
    // From here on count() on args is also true for options that a preset supplied.
    ParsedArgs args = given;
    if (given.options.count("preset")) {
        // emplace leaves an existing key alone, which gives typed options precedence. A preset's
        // own short-period thresholds therefore stay in force even when --warn-leq or --limit-leq
        // is typed.
        const NamedPreset chosen = ResolvePreset(given.options.at("preset"));
        // An option given keeps its value; the preset fills the others.
        for (auto& [name, value] : PresetOptionValues(chosen.preset))
            args.options.emplace(name, value);
        s.preset = chosen.preset;
    }
    // Recorded before the short-period fallbacks and the start time are settled; those entries are
    // corrected further down.
    for (const auto& o : kOptions)
        s.effective.emplace_back(o.name, optionValue(args, o));
    auto& e = s.engine;

    // Users count channels from 1, the setup from 0: "1" becomes 0, and "0" becomes -1 and is
    // refused.
    s.channel = wholeOption(args, "channel") - 1;
    if (s.channel < 0) throw CliError{"--channel: channels count from 1"};
    // Giving a second channel is what switches to two-microphone operation; without it refChannel
    // and micMode keep their initial values.
    if (args.options.count("ref-channel")) {
        s.refChannel = wholeOption(args, "ref-channel") - 1;
        if (s.refChannel < 0) throw CliError{"--ref-channel: channels count from 1"};
        if (s.refChannel == s.channel)
            throw CliError{"--ref-channel: must differ from the measurement channel"};
        e.micMode = kMicModeTwo;
    }

    e.leqFilter = filterOption(args, "leq-filter");
    // The short-period level takes the rating level's weighting unless it has its own.
    if (!args.options.count("short-filter")) args.options["short-filter"] = "";
    // An empty value, as in "--short-filter=", counts as not given. The line above makes sure the
    // key exists, since at() would throw without it.
    if (args.options.at("short-filter").empty())
        args.options["short-filter"] = optionValue(args, option("leq-filter"));
    s.shortFilter = filterOption(args, "short-filter");
    // The engine gets a separate short-period weighting only when it differs; the setup's own
    // shortFilter is filled either way.
    if (s.shortFilter != e.leqFilter) e.shortFilter = s.shortFilter;
    e.peakFilter = filterOption(args, "peak-filter");

    const std::string window = optionValue(args, option("peak-window"));
    // 0 stands for "no name matched" until the loop finds one.
    e.peakSamples = 0;
    for (const auto& w : kPeakWindows)
        if (window == w.name) e.peakSamples = w.samples;
    if (!e.peakSamples) throw CliError{"--peak-window: peak, impulse, fast or slow expected"};

    const int32_t rating = wholeOption(args, "rating-period");
    if (rating == 0) throw CliError{"--rating-period: must not be 0"};
    // Seconds become counts of eight per second: 1800 gives 14400, and a negative period keeps its
    // sign as a moving window. The whole-measurement marker is passed on unscaled, since -2 would
    // turn into -16, a moving window of two seconds.
    e.leqSamples = rating == kRatingWholeMeasurement ? rating : rating * 8;
    const int32_t shortPeriod = wholeOption(args, "short-period");
    if (shortPeriod <= 0) throw CliError{"--short-period: must be positive"};
    e.leqKurzSamples = shortPeriod * 8;
    e.saveIntervalSec = wholeOption(args, "save-interval");
    if (e.saveIntervalSec <= 0) throw CliError{"--save-interval: must be positive"};

    const double cal = rangedOption(args, "calibration", kCalibrationRange);
    s.calibration = cal;
    // Each correction adds to the same calibration: 120 dB with a correction A of -0.5 gives a kA
    // of 119.5.
    e.kA = cal + rangedOption(args, "correction-a", kCorrectionRange);
    e.kC = cal + rangedOption(args, "correction-c", kCorrectionRange);
    // Levels are judged as the instrument shows them: with the preset's
    // decimal places, a whole-dB limit is reached from half a unit of the
    // last place above it.
    s.decimals = std::clamp(s.preset.naKoS, 0, 2);
    s.warnLeqDb = levelOption(args, "warn-leq");
    s.limitLeqDb = levelOption(args, "limit-leq");
    s.warnPeakDb = levelOption(args, "warn-peak");
    s.limitPeakDb = levelOption(args, "limit-peak");
    // A warning above its limit would never warn before the limit is reached.
    if (s.warnLeqDb > s.limitLeqDb)
        throw CliError{"--warn-leq: the warning level must not be above --limit-leq"};
    if (s.warnPeakDb > s.limitPeakDb)
        throw CliError{"--warn-peak: the warning level must not be above --limit-peak"};
    // The fallback is the rating level's final value, so "--warn-leq 90" moves this one too unless
    // it has its own.
    s.warnShortDb =
        args.options.count("warn-short") ? levelOption(args, "warn-short") : s.warnLeqDb;
    s.limitShortDb =
        args.options.count("limit-short") ? levelOption(args, "limit-short") : s.limitLeqDb;
    if (s.warnShortDb > s.limitShortDb)
        throw CliError{"--warn-short: the warning level must not be above --limit-short"};
    // If one of the two differs, both are set: with the default levels, "--warn-short 90" hands
    // the engine its own pair made from 90 and 99.
    if (s.warnShortDb != s.warnLeqDb || s.limitShortDb != s.limitLeqDb) {
        e.shortWarn = EffectiveLimit(s.warnShortDb, s.decimals);
        e.shortLimit = EffectiveLimit(s.limitShortDb, s.decimals);
    }
    // The short-period level's settings as they take effect.
    for (auto& [k, v] : s.effective) {
        if (k == "short-filter") v = optionValue(args, option("short-filter"));
        if (k == "warn-short") v = std::to_string(s.warnShortDb);
        if (k == "limit-short") v = std::to_string(s.limitShortDb);
    }
    // Converted after the comparisons above, which are made in whole dB; the setup keeps the whole
    // numbers beside the engine's converted ones.
    e.leqWarn = EffectiveLimit(s.warnLeqDb, s.decimals);
    e.leqLimit = EffectiveLimit(s.limitLeqDb, s.decimals);
    e.peakWarn = EffectiveLimit(s.warnPeakDb, s.decimals);
    e.peakLimit = EffectiveLimit(s.limitPeakDb, s.decimals);

    // The table's "now" is text for display. Without the option the clock is read, and a typed
    // time is taken as local and converted to UTC.
    if (args.options.count("start")) {
        const auto civil = parseCivil(args.options.at("start"));
        if (!civil) throw CliError{"--start: \"YYYY-MM-DD hh:mm:ss\" expected"};
        s.startUtcMs = UtcMsFromLocalDateTime(EncodeDateTime(*civil));
    } else {
        s.startUtcMs = unixMs(std::chrono::system_clock::now());
        // Show the effective start in the settings.
        for (auto& [k, v] : s.effective)
            if (k == "start") v = textTime(LocalDateTimeFromUtcMs(s.startUtcMs));
    }
    return s;
}

// `defaults` replaces the table's default by option name, so a command can show its own. An option
// with neither prints no default at all.
void printEngineOptions(std::FILE* out, const std::map<std::string, std::string>& defaults) {
    for (const auto& o : kOptions) {
        const auto own = defaults.find(o.name);
        const char* def = own != defaults.end() ? own->second.c_str() : o.defaultValue;
        std::fprintf(out, "  --%-15s %s%s%s%s\n", o.name, o.help, def ? " (default " : "",
                     def ? def : "", def ? ")" : "");
    }
}

}  // namespace sonvera::cli
