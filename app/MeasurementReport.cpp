#include "app/MeasurementReport.h"

#include <cstdio>
#include <string>

#include "engine/Levels.h"

namespace sonvera::cli {

namespace {

// When the block's rating level first exceeded the limit, or null.
std::string overLimitTime(const TBlockDaten7& b) {
    return b.LeqHighTime >= kUnsetTimeBelow ? jsonString(isoTime(b.LeqHighTime)) : "null";
}

}  // namespace

void printReportJson(const EngineSetup& setup, const MeasurementResult& run,
                     const InputFindings& findings) {
    auto& w = run.wert;
    const int rate = run.sampleRate;
    std::string out = "{";
    out += "\"sampleRate\":" + std::to_string(rate);
    out += ",\"seconds\":" + jsonNumber(run.seconds);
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
        out += (n && k != "start") ? jsonNumber(*n) : (v.empty() ? "null" : jsonString(v));
    }
    out += "},\"values\":[";
    for (size_t i = 0; i < run.values.size(); ++i) {
        const auto& v = run.values[i];
        out += std::string(i ? "," : "") + "{\"id\":" + std::to_string(v.id) +
               ",\"time\":" + jsonString(isoTime(v.TimeStamp)) + ",\"peak\":" + jsonNumber(v.Peak) +
               ",\"leqK\":" + jsonNumber(v.LeqK) + ",\"leq\":" + jsonNumber(v.leq) + "}";
    }
    out += "],\"blocks\":[";
    for (size_t i = 0; i < run.blocks.size(); ++i) {
        const auto& b = run.blocks[i];
        out += std::string(i ? "," : "") + "{\"id\":" + std::to_string(b.id) +
               ",\"start\":" + jsonString(isoTime(b.start)) +
               ",\"end\":" + jsonString(isoTime(b.ende)) + ",\"leq\":" + jsonNumber(b.leq) +
               ",\"leqK\":" + jsonNumber(b.leqK) + ",\"peak\":" + jsonNumber(b.dBCMax) +
               ",\"overLimit\":" + overLimitTime(b) + ",\"remark\":" + jsonString(b.remark) + "}";
    }
    double leq = 0, factor = 0, leqK = 0;
    int32_t leqKCount = 0;
    w.GetLeq(leq, factor);
    w.GetLeqk(leqK, leqKCount);
    out += "],\"summary\":{\"leq\":" + jsonNumber(leq) + ",\"leqFactor\":" + jsonNumber(factor) +
           ",\"leqK\":" + jsonNumber(leqK) +
           (setup.refChannel >= 0 ? ",\"leqKRef\":" + jsonNumber(EquivalentLevel(w.GetCalLeqK2()))
                                  : std::string()) +
           ",\"leq120\":" + jsonNumber(w.GetLeq120()) +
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

void printReportTables(const MeasurementResult& run) {
    auto& w = run.wert;
    const int rate = run.sampleRate;
    std::printf("Recording: %.3f s at %d Hz\n\n", run.seconds, rate);
    std::printf("Stored values\n%6s  %-19s  %8s  %8s  %8s\n", "id", "time", "peak", "LeqK", "Leq");
    for (const auto& v : run.values)
        std::printf("%6d  %-19s  %8.1f  %8.1f  %8.1f\n", v.id, textTime(v.TimeStamp).c_str(),
                    v.Peak, v.LeqK, v.leq);
    std::printf("\nRating blocks\n%4s  %-19s  %-19s  %8s  %8s  %8s  %s\n", "id", "start", "end",
                "Leq", "LeqK", "peak", "remark");
    for (const auto& b : run.blocks)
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

}  // namespace sonvera::cli
