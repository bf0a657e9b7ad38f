// sonvera-cli conformance: measures the weighting tones and C-peak bursts of
// the sound level meter standard through the level engine at 48 and 44.1 kHz
// and prints each deviation next to the class-1 limits.

#include <cmath>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "app/CliCommands.h"
#include "app/CliCommon.h"
#include "engine/Conformance.h"

namespace sonvera::cli {

namespace {

// The band each rate is claimed to meet class 1 in; rows outside it are
// shown but do not decide the verdict.
struct RateClaim {
    int32_t rate;
    double from, to;  // Hz
};
constexpr RateClaim kClaims[] = {{48000, 20, 20000}, {44100, 16, 16000}};

bool claimed(const RateClaim& c, const ConformanceRow& r) {
    return r.signal != "sine" || (r.frequency >= c.from && r.frequency <= c.to);
}

std::string limitText(double v) {
    if (std::isinf(v)) return "-inf";
    char t[16];
    std::snprintf(t, sizeof t, "%+.1f", v);
    return t;
}

void printHelp(std::FILE* out) {
    std::fprintf(out,
                 "Usage: sonvera-cli conformance [--json | --markdown]\n\n"
                 "Plays sine tones at every third-octave frequency of the weighting table of\n"
                 "IEC 61672-1 (10 Hz to 20 kHz) and its C-weighted peak test bursts through the\n"
                 "level engine at 48000 and 44100 Hz, and prints what the engine measured, the\n"
                 "deviation from the standard's goal and the class-1 acceptance limits. The\n"
                 "figures are measured on every run. Exit status 1 when a row within the band\n"
                 "claimed for its rate (48 kHz: 20 Hz to 20 kHz, 44.1 kHz: 16 Hz to 16 kHz)\n"
                 "is outside its limits.\n\n"
                 "  --json      one JSON object\n"
                 "  --markdown  a Markdown page (docs/CONFORMANCE.md is made with it)\n");
}

void printText(const RateClaim& c, const std::vector<ConformanceRow>& rows, bool markdown) {
    int outside = 0;
    for (const auto& r : rows)
        if (claimed(c, r) && !r.within()) ++outside;
    if (markdown) {
        std::printf("\n## %d Hz\n\nClass 1 claimed from %g Hz to %g Hz: %s.\n\n", c.rate, c.from,
                    c.to, outside ? "NOT MET" : "met");
        std::printf(
            "| Test | Signal | f / Hz | Goal / dB | Measured / dB | Deviation / dB | Limits / dB "
            "| vs. analogue / dB | Class 1 |\n|---|---|---:|---:|---:|---:|---:|---:|---|\n");
    } else {
        std::printf("\n%d Hz (class 1 claimed from %g Hz to %g Hz: %s)\n", c.rate, c.from, c.to,
                    outside ? "NOT MET" : "met");
        std::printf("%-7s %-20s %8s %7s %9s %9s %13s %9s  %s\n", "test", "signal", "f/Hz", "goal",
                    "measured", "deviation", "limits", "analogue", "class 1");
    }
    for (const auto& r : rows) {
        const std::string limits = limitText(r.upper) + " " + limitText(r.lower);
        const std::string verdict =
            r.within() ? "yes" : (claimed(c, r) ? "NO" : "no (outside the claimed band)");
        char analogue[16] = "---";
        if (!std::isnan(r.vsAnalogue))
            std::snprintf(analogue, sizeof analogue, "%+.3f", r.vsAnalogue);
        if (markdown)
            std::printf("| %s | %s | %g | %.1f | %.3f | %+.3f | %s | %s | %s |\n", r.test.c_str(),
                        r.signal.c_str(), r.frequency, r.goal, r.measured, r.deviation,
                        limits.c_str(), analogue, verdict.c_str());
        else
            std::printf("%-7s %-20s %8g %7.1f %9.3f %+9.3f %13s %9s  %s\n", r.test.c_str(),
                        r.signal.c_str(), r.frequency, r.goal, r.measured, r.deviation,
                        limits.c_str(), analogue, verdict.c_str());
    }
}

std::string jsonOf(const RateClaim& c, const std::vector<ConformanceRow>& rows) {
    bool met = true;
    std::string out = "{\"sampleRate\":" + std::to_string(c.rate) +
                      ",\"claimedFrom\":" + jsonNumber(c.from) +
                      ",\"claimedTo\":" + jsonNumber(c.to) + ",\"rows\":[";
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        met = met && (!claimed(c, r) || r.within());
        out += std::string(i ? "," : "") + "{\"test\":" + jsonString(r.test) +
               ",\"signal\":" + jsonString(r.signal) + ",\"frequency\":" + jsonNumber(r.frequency) +
               ",\"goal\":" + jsonNumber(r.goal) + ",\"measured\":" + jsonNumber(r.measured) +
               ",\"deviation\":" + jsonNumber(r.deviation) + ",\"upper\":" + jsonNumber(r.upper) +
               ",\"lower\":" + jsonNumber(r.lower) + ",\"vsAnalogue\":" + jsonNumber(r.vsAnalogue) +
               ",\"classOne\":" + (r.within() ? "true" : "false") +
               ",\"claimed\":" + (claimed(c, r) ? "true" : "false") + "}";
    }
    return out + "],\"classOneMet\":" + (met ? "true" : "false") + "}";
}

}  // namespace

int runConformance(int argc, char** argv) {
    const ParsedArgs args = parseArgs(argc, argv, {}, {"json", "markdown", "help"});
    if (args.options.count("help")) {
        printHelp(stdout);
        return 0;
    }
    if (!args.error.empty() || !args.positional.empty() ||
        (args.options.count("json") && args.options.count("markdown"))) {
        std::fprintf(stderr, "sonvera-cli conformance: %s\n",
                     args.error.empty() ? "--json or --markdown, no files (see --help)"
                                        : args.error.c_str());
        return 2;
    }
    // The two rates are independent measurements: run them side by side.
    std::vector<std::future<std::vector<ConformanceRow>>> runs;
    for (const auto& c : kClaims)
        runs.push_back(std::async(std::launch::async, MeasureConformance, c.rate));
    std::vector<std::vector<ConformanceRow>> results;
    for (auto& r : runs)
        results.push_back(r.get());

    bool met = true;
    for (size_t i = 0; i < results.size(); ++i)
        for (const auto& r : results[i])
            met = met && (!claimed(kClaims[i], r) || r.within());

    if (args.options.count("json")) {
        std::string out = "{\"standard\":\"IEC 61672-1:2013 class 1\",\"rates\":[";
        for (size_t i = 0; i < results.size(); ++i)
            out += (i ? "," : "") + jsonOf(kClaims[i], results[i]);
        std::printf("%s]}\n", out.c_str());
        return met ? 0 : 1;
    }
    const bool markdown = args.options.count("markdown") > 0;
    if (markdown)
        std::printf(
            "# Conformance of the frequency weightings\n\n"
            "Made by `sonvera-cli conformance --markdown` (regenerate with "
            "`scripts/conformance-page`). Sine tones at the exact third-octave frequencies of "
            "IEC 61672-1:2013 Table 3 (shown under their nominal frequencies) and the C-weighted "
            "peak bursts of its Table 5 are measured by the level engine as it measures a "
            "recording. *Goal* is the table's value (weighting in dB, or LCpeak - LC for the "
            "bursts), *Deviation* the measured value minus the goal, *Limits* the class-1 "
            "acceptance limits of the deviation, *vs. analogue* the measured value minus the "
            "analogue weighting at the exact frequency. The peak is taken over two samples, "
            "as the instrument does, without oversampling.\n");
    else
        std::printf("Conformance with IEC 61672-1:2013 class 1, measured by the level engine\n");
    for (size_t i = 0; i < results.size(); ++i)
        printText(kClaims[i], results[i], markdown);
    return met ? 0 : 1;
}

}  // namespace sonvera::cli
