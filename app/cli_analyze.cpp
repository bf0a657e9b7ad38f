// sonvera-cli analyze: measures a recording as the instrument would have
// measured it live and prints the stored values, the blocks and a summary.

#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CliCommands.h"
#include "app/CliCommon.h"
#include "app/EngineOptions.h"
#include "app/MeasurementReport.h"
#include "app/RecordFromRun.h"
#include "data/RegularFile.h"
#include "engine/EngineConfig.h"
#include "engine/OfflineRun.h"
#include "shell/MeasurementSession.h"

namespace sonvera::cli {

namespace {

using Failure = CliError;

}  // namespace

void printAnalyzeHelp(std::FILE* out) {
    std::fprintf(out,
                 "Usage: sonvera-cli analyze [options] FILE\n\n"
                 "Measures a recording (48000 or 44100 Hz) as the instrument would have "
                 "measured it live.\n\nOptions:\n");
    printEngineOptions(out);
    std::fprintf(out, "  --%-15s %s\n", "json", "print one JSON object instead of tables");
    std::fprintf(out, "  --%-15s %s\n", "out FILE.svm", "also save the measurement file");
    std::fprintf(out, "  --%-15s %s\n", "replace",
                 "replace an existing --out file (never a read-only one)");
}

namespace {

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

// The --out file is checked and reserved before the analysis: it is never the
// recording, a device or a read-only measurement, an existing one is replaced
// only with --replace, and no other run can take the name meanwhile.
void reserveOut(const ParsedArgs& args, FileReservation& out) {
    const std::string& name = args.options.at("out");
    const bool replace = args.options.count("replace") > 0;
    checkOutputFile(name, args.positional, replace);
    QString why;
    switch (out.reserve(QString::fromStdString(name), replace, &why)) {
        case FileReservation::Result::Held:
            return;
        case FileReservation::Result::Exists:
            throw Failure{"--out: " + name + " exists; give --replace to replace it"};
        case FileReservation::Result::InUse:
            throw Failure{"--out: " + name + " is being written by a running measurement"};
        case FileReservation::Result::Failed:
            throw Failure{"cannot save the measurement file " + name + ": " + why.toStdString()};
    }
}

// The data chunk of a RIFF/WAVE or RF64 file: the bytes its header announces
// and the bytes the file holds after the chunk header, and the size of one
// frame. The sound file library quietly reads a file cut short as a shorter
// one; only the header tells what is missing.
struct WavDataChunk {
    uint64_t announcedBytes = 0;
    uint64_t presentBytes = 0;
    uint32_t blockAlign = 0;  // bytes per frame, from the "fmt " chunk
};

uint32_t le16(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}
uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
}
uint64_t le64(const unsigned char* p) {
    return le32(p) | (uint64_t{le32(p + 4)} << 32);
}

// nullopt when the file is no RIFF/WAVE or RF64 file or its chunks cannot be
// followed to a data chunk after a format chunk.
std::optional<WavDataChunk> readWavDataChunk(const std::string& path) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) return std::nullopt;
    const auto end = static_cast<uint64_t>(f.tellg());
    unsigned char head[12];
    if (!f.seekg(0) || !f.read(reinterpret_cast<char*>(head), sizeof head)) return std::nullopt;
    const bool rf64 = std::memcmp(head, "RF64", 4) == 0;
    if ((!rf64 && std::memcmp(head, "RIFF", 4) != 0) || std::memcmp(head + 8, "WAVE", 4) != 0)
        return std::nullopt;
    constexpr uint32_t kSizeInDs64 = 0xFFFFFFFF;  // RF64: the real size is in "ds64"
    WavDataChunk chunk;
    uint64_t ds64DataBytes = 0;
    for (uint64_t at = 12; at + 8 <= end;) {
        unsigned char c[8];
        if (!f.seekg(static_cast<std::streamoff>(at)) || !f.read(reinterpret_cast<char*>(c), 8))
            return std::nullopt;
        const uint32_t size = le32(c + 4);
        unsigned char body[16] = {};
        const bool bodyRead = size >= sizeof body && at + 8 + sizeof body <= end &&
                              f.read(reinterpret_cast<char*>(body), sizeof body);
        if (std::memcmp(c, "fmt ", 4) == 0 && bodyRead) chunk.blockAlign = le16(body + 12);
        if (std::memcmp(c, "ds64", 4) == 0 && bodyRead) ds64DataBytes = le64(body + 8);
        if (std::memcmp(c, "data", 4) == 0) {
            if (chunk.blockAlign == 0) return std::nullopt;
            chunk.announcedBytes = rf64 && size == kSizeInDs64 ? ds64DataBytes : size;
            chunk.presentBytes = end - (at + 8);
            return chunk;
        }
        at += 8 + uint64_t{size} + (size & 1);  // chunks are padded to even sizes
    }
    return std::nullopt;
}

// The frames announced and present when a WAV recording ends before its header says.
std::optional<InputFindings::Shortfall> cutShort(const std::string& path) {
    const auto chunk = readWavDataChunk(path);
    if (!chunk || chunk->presentBytes >= chunk->announcedBytes) return std::nullopt;
    return InputFindings::Shortfall{static_cast<int64_t>(chunk->announcedBytes / chunk->blockAlign),
                                    static_cast<int64_t>(chunk->presentBytes / chunk->blockAlign)};
}

int analyze(const ParsedArgs& args) {
    if (args.positional.size() != 1) throw Failure{"one recording file expected (see --help)"};
    if (!args.options.count("out") && args.options.count("replace"))
        throw Failure{"--replace applies to a file named with --out"};
    const EngineSetup setup = buildEngineSetup(args);
    // Opening a named pipe would wait for a writer, and a device may never end.
    const std::string& path = args.positional[0];
    if (const FileProblem p = CheckRegularFile(QString::fromLocal8Bit(path));
        p != FileProblem::None)
        throw Failure{"cannot read " + path + ": it " + FileProblemText(p)};
    FileReservation outFile;
    if (args.options.count("out")) reserveOut(args, outFile);
    SoundFile file(path);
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

    const MeasurementResult result{info.samplerate,
                                   static_cast<double>(run.framesFed()) / info.samplerate,
                                   run.values(), run.blocks(), run.wert()};
    InputFindings findings;
    findings.invalidSamples = run.invalidSamples();
    findings.cutShort = cutShort(args.positional[0]);
    if (findings.cutShort) {
        const double rate = info.samplerate;
        std::fprintf(stderr,
                     "sonvera-cli analyze: warning: the recording is cut short: its header "
                     "announces %lld frames (%.3f s), the file holds %lld (%.3f s); "
                     "analysed what is there\n",
                     static_cast<long long>(findings.cutShort->announcedFrames),
                     findings.cutShort->announcedFrames / rate,
                     static_cast<long long>(findings.cutShort->presentFrames),
                     findings.cutShort->presentFrames / rate);
    }
    if (*findings.invalidSamples > 0)
        std::fprintf(stderr,
                     "sonvera-cli analyze: warning: invalid samples (NaN, infinite or out of "
                     "range) measured as silence: %llu\n",
                     static_cast<unsigned long long>(*findings.invalidSamples));
    if (args.options.count("json"))
        printReportJson(setup, result, findings);
    else
        printReportTables(result);
    if (args.options.count("out")) {
        // The record starts with the first sample and ends with the last.
        const ManualClock& clock = run.clock();
        TDaten record;
        fillRecord(record, setup, result, clock.localOfUtcMs(setup.startUtcMs),
                   clock.ProgramClock(),
                   QStringLiteral("Recording: %1").arg(QString::fromStdString(args.positional[0])));
        // A failed save leaves the result above on screen and says why.
        const SaveResult saved = record.SaveToFile(outFile.name(), QString());
        if (!saved)
            throw Failure{"cannot save the measurement file " + args.options.at("out") + ": " +
                          saved.error.toStdString()};
    }
    return 0;
}

}  // namespace

int runAnalyze(int argc, char** argv) {
    std::vector<std::string> valued = engineOptionNames();
    valued.emplace_back("out");
    const ParsedArgs args = parseArgs(argc, argv, valued, {"json", "help", "replace"});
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
