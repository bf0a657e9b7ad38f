/*
 * Turns a finished measurement into one JSON object, a set of tables or one row of a table over
 * several recordings. The summary figures pass through summaryOf, which blanks the short-period
 * levels until their period is filled, and the level helpers then write a 0 as missing.
 * summaryComplete judges the same blanked figures, so the exit status agrees with what is printed.
 * The run is only read.
 */
#include "app/MeasurementReport.h"

#include <cstdio>
#include <string>

#include "engine/Levels.h"

namespace sonvera::cli {

namespace {

// When the block's rating level first exceeded the limit, or null.
std::string overLimitTime(const TBlockDaten7& b) {
    // Times below kUnsetTimeBelow mean the limit was not exceeded in this block.
    return b.LeqHighTime >= kUnsetTimeBelow ? jsonString(isoTime(b.LeqHighTime)) : "null";
}

// A level of 0 dB is the engine's "no data": null in JSON, "---" in tables.
std::string levelJson(double v) {
    return v == 0 ? "null" : jsonNumber(v);
}
// The format takes one double and must give at least three characters, or the subtraction below
// wraps round. The padding comes from the format's own width: "%8.1f" prints 0.0 in 8 characters,
// so 5 spaces and the dashes fill the same column; "%6.1f" gives 3 spaces.
std::string levelText(double v, const char* format = "%8.1f") {
    if (v == 0)
        return std::string(static_cast<size_t>(std::snprintf(nullptr, 0, format, 0.0)) - 3, ' ') +
               "---";
    char t[32];
    std::snprintf(t, sizeof t, format, v);
    return t;
}
// The time of a maximum means something only when there is a maximum, so the level decides whether
// it is shown.
std::string timeJson(double level, TDateTime t) {
    return level == 0 ? "null" : jsonString(isoTime(t));
}
std::string timeText(double level, TDateTime t) {
    return level == 0 ? "---" : textTime(t);
}

// The summary's levels, with those that have no data as 0.
struct Summary {
    double leq = 0, factor = 0, leqK = 0, maxLeqK = 0;
};

// Reads the levels in one place, so that JSON, tables, row and exit status apply the same rule to
// a short signal.
Summary summaryOf(const MeasurementResult& run) {
    Summary s;
    int32_t leqKCount = 0;
    run.wert.GetLeq(s.leq, s.factor);
    run.wert.GetLeqk(s.leqK, leqKCount);
    s.maxLeqK = run.wert.GetMaxLeqK();
    // Before the short period is filled its level would spread a shorter
    // signal's energy over the whole period: no data yet.
    if (leqKCount < run.shortPeriodSubBlocks) s.leqK = s.maxLeqK = 0;
    return s;
}

}  // namespace

// Four levels decide: rating, short-period, highest peak and whole measurement. A recording
// shorter than the short period is therefore incomplete, even if it has the other three.
bool summaryComplete(const MeasurementResult& run) {
    const Summary s = summaryOf(run);
    return s.leq != 0 && s.leqK != 0 && run.wert.GetMaxPeak() != 0 && run.wert.GetLeqFull() != 0;
}

void printReportJson(const EngineSetup& setup, const MeasurementResult& run,
                     const InputFindings& findings) {
    std::printf("%s\n", reportJson(setup, run, findings).c_str());
}

// The headings are spaced by hand to the widths in summaryRow: 7, 8, 19, 6, 8 and 8 characters.
// Change both together.
std::string summaryHeader() {
    return "   rate  seconds  start                 LAeq  maxLeqK   maxPeak";
}

std::string summaryRow(const MeasurementResult& run) {
    // Used for maxLeqK, so that a recording too short for the period shows dashes. The LAeq column
    // is the level of the whole measurement, not the rating level. An empty start leaves its 19
    // columns blank.
    const Summary s = summaryOf(run);
    char t[200];
    std::snprintf(t, sizeof t, "%7d %8.1f  %-19s %s %s  %s", run.sampleRate, run.seconds,
                  run.start.c_str(), levelText(run.wert.GetLeqFull(), "%6.1f").c_str(),
                  levelText(s.maxLeqK).c_str(), levelText(run.wert.GetMaxPeak()).c_str());
    return t;
}

// Builds the object by appending text, so each part brings its own comma and the order of the keys
// is the order of these statements.
std::string reportJson(const EngineSetup& setup, const MeasurementResult& run,
                       const InputFindings& findings) {
    auto& w = run.wert;
    const int rate = run.sampleRate;
    std::string out = "{";
    out += "\"sampleRate\":" + std::to_string(rate);
    out += ",\"seconds\":" + jsonNumber(run.seconds);
    // Without a start both keys are left out, not set to null.
    if (!run.start.empty())
        out += ",\"start\":" + jsonString(run.start) +
               ",\"startSource\":" + jsonString(run.startSource);
    // Tests whether a count is present, not whether it is above zero: a count of 0 is still
    // written.
    if (findings.invalidSamples)
        out += ",\"invalidSamples\":" + std::to_string(*findings.invalidSamples);
    if (findings.cutShort)
        out += ",\"cutShort\":{\"announcedFrames\":" +
               std::to_string(findings.cutShort->announcedFrames) +
               ",\"presentFrames\":" + std::to_string(findings.cutShort->presentFrames) + "}";
    out += ",\"settings\":{";
    for (size_t i = 0; i < setup.effective.size(); ++i) {
        const auto& [k, v] = setup.effective[i];
        out += (i ? "," : "") + jsonString(k) + ":";
        const auto n = parseNumber(v);
        // The settings are held as text; those that read as numbers are written without quotes, so
        // "85" becomes a number and "A" stays a string. The start stays a string even if it would
        // parse, and an empty value becomes null.
        out += (n && k != "start") ? jsonNumber(*n) : (v.empty() ? "null" : jsonString(v));
    }
    out += "},\"values\":[";
    for (size_t i = 0; i < run.values.size(); ++i) {
        const auto& v = run.values[i];
        // The comma is wrapped in std::string because two plain literals cannot be joined with +.
        out += std::string(i ? "," : "") + "{\"id\":" + std::to_string(v.id) +
               ",\"time\":" + jsonString(isoTime(v.TimeStamp)) + ",\"peak\":" + levelJson(v.Peak) +
               ",\"leqK\":" + levelJson(v.LeqK) + ",\"leq\":" + levelJson(v.leq) + "}";
    }
    out += "],\"blocks\":[";
    for (size_t i = 0; i < run.blocks.size(); ++i) {
        const auto& b = run.blocks[i];
        out += std::string(i ? "," : "") + "{\"id\":" + std::to_string(b.id) +
               ",\"start\":" + jsonString(isoTime(b.start)) +
               ",\"end\":" + jsonString(isoTime(b.ende)) + ",\"leq\":" + levelJson(b.leq) +
               ",\"leqK\":" + levelJson(b.leqK) + ",\"peak\":" + levelJson(b.dBCMax) +
               ",\"overLimit\":" + overLimitTime(b) + ",\"remark\":" + jsonString(b.remark) + "}";
    }
    const Summary s = summaryOf(run);
    // leqKRef appears only with a reference channel; channel 0 counts as one, -1 as none.
    // maxLeqKTime is tied to the blanked s.maxLeqK, so level and time become null together.
    out += "],\"summary\":{\"leq\":" + levelJson(s.leq) + ",\"leqFactor\":" + jsonNumber(s.factor) +
           ",\"leqK\":" + levelJson(s.leqK) +
           (setup.refChannel >= 0 ? ",\"leqKRef\":" + levelJson(EquivalentLevel(w.GetCalLeqK2()))
                                  : std::string()) +
           ",\"leq120\":" + levelJson(w.GetLeq120()) + ",\"leqFull\":" + levelJson(w.GetLeqFull()) +
           ",\"maxLeq\":" + levelJson(w.GetMaxLeq()) +
           ",\"maxLeqTime\":" + timeJson(w.GetMaxLeq(), w.GetMaxLeqTime()) +
           ",\"maxLeqK\":" + levelJson(s.maxLeqK) +
           ",\"maxLeqKTime\":" + timeJson(s.maxLeqK, w.GetMaxLeqKTime()) +
           ",\"maxPeak\":" + levelJson(w.GetMaxPeak()) +
           ",\"maxPeakTime\":" + timeJson(w.GetMaxPeak(), w.GetMaxPeakTime()) +
           ",\"expectedLeq\":" + levelJson(w.GetErwartungLeq()) + "}}";
    return out;
}

void printReportTables(const MeasurementResult& run) {
    auto& w = run.wert;
    const int rate = run.sampleRate;
    std::printf("Recording: %.3f s at %d Hz\n", run.seconds, rate);
    if (!run.start.empty())
        std::printf("Start: %s (%s)\n", run.start.c_str(), run.startSource.c_str());
    // The level columns are 8 wide to match the default format of levelText; a different format
    // there would shift the rows against these headings.
    std::printf("\nStored values\n%6s  %-19s  %8s  %8s  %8s\n", "id", "time", "peak", "LeqK",
                "Leq");
    for (const auto& v : run.values)
        std::printf("%6d  %-19s  %s  %s  %s\n", v.id, textTime(v.TimeStamp).c_str(),
                    levelText(v.Peak).c_str(), levelText(v.LeqK).c_str(), levelText(v.leq).c_str());
    std::printf("\nRating blocks\n%4s  %-19s  %-19s  %8s  %8s  %8s  %s\n", "id", "start", "end",
                "Leq", "LeqK", "peak", "remark");
    for (const auto& b : run.blocks)
        std::printf("%4d  %-19s  %-19s  %s  %s  %s  %s\n", b.id, textTime(b.start).c_str(),
                    textTime(b.ende).c_str(), levelText(b.leq).c_str(), levelText(b.leqK).c_str(),
                    levelText(b.dBCMax).c_str(), b.remark.c_str());
    const Summary s = summaryOf(run);
    std::printf("\nSummary\n");
    // The factor is a fraction, so 0.25 prints as 25 %. It is printed even when the level itself
    // shows dashes.
    std::printf("  Rating level       %s dB (%.0f %% of the period)\n", levelText(s.leq).c_str(),
                s.factor * 100);
    std::printf("  Expected level     %s dB\n", levelText(w.GetErwartungLeq()).c_str());
    std::printf("  Short-period level %s dB\n", levelText(s.leqK).c_str());
    std::printf("  Leq over 2 hours   %s dB\n", levelText(w.GetLeq120()).c_str());
    std::printf("  Whole measurement  %s dB\n", levelText(w.GetLeqFull()).c_str());
    std::printf("  Highest Leq        %s dB at %s\n", levelText(w.GetMaxLeq()).c_str(),
                timeText(w.GetMaxLeq(), w.GetMaxLeqTime()).c_str());
    // Takes the level from the summary but the time from the run, so timeText has to be given the
    // blanked level to hide the time as well.
    std::printf("  Highest LeqK       %s dB at %s\n", levelText(s.maxLeqK).c_str(),
                timeText(s.maxLeqK, w.GetMaxLeqKTime()).c_str());
    std::printf("  Highest peak       %s dB at %s\n", levelText(w.GetMaxPeak()).c_str(),
                timeText(w.GetMaxPeak(), w.GetMaxPeakTime()).c_str());
}

}  // namespace sonvera::cli
