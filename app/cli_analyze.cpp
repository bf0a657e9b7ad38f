// sonvera-cli analyze: measures a recording as the instrument would have
// measured it live and prints the stored values, the blocks and a summary.

#if defined(__linux__)
#include <sched.h>
#endif
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/CliCommands.h"
#include "app/CliCommon.h"
#include "app/EngineOptions.h"
#include "app/MeasurementReport.h"
#include "app/RecordFromRun.h"
#include "data/RegularFile.h"
#include "engine/EngineConfig.h"
#include "engine/OfflineRun.h"
#include "engine/SampleFormat.h"
#include "shell/MeasurementSession.h"

namespace sonvera::cli {

namespace {

using Failure = CliError;

}  // namespace

void printAnalyzeHelp(std::FILE* out) {
    std::fprintf(
        out,
        "Usage: sonvera-cli analyze [options] FILE...\n\n"
        "Measures recordings (48000 or 44100 Hz) as the instrument would have measured them\n"
        "live. Recordings at 44100 Hz are weighted by A and C filters designed for that rate\n"
        "(class 1 from 16 Hz to 16 kHz; see sonvera-cli conformance).\n\n"
        "Calibration: --calibration is the sound level in dB that a signal with an RMS of\n"
        "digital full scale (1.0) reads. A full-scale sine has an RMS of 0.707 and so reads\n"
        "3.01 dB less. From a recording of your calibrator: calibration = the calibrator's\n"
        "level - 20*log10(RMS of its recorded tone); a 94.0 dB calibrator recorded with an\n"
        "RMS of 0.1 (peaks at 0.141) gives --calibration 114.\n\n"
        "The first sample's time is the recording's own start: the origination date and time\n"
        "of a Broadcast WAV file's bext chunk, else the file's modification time minus its\n"
        "duration; it is printed, and --start overrides it.\n\n"
        "Several files, or folders with --recursive, are analysed in parallel on all cores;\n"
        "the output is one JSON document per line (--json) or a summary table. A file that\n"
        "cannot be analysed is reported and the others go on.\n\n"
        "A level without data (silence, or a short period the recording does not fill) is\n"
        "null in JSON and --- in tables.\n\n"
        "Exit status: 0 all measured; 1 a file failed; 2 wrong usage; 3 measured, but some\n"
        "summary level has no data.\n\nOptions:\n");
    printEngineOptions(out, {{"start", "the recording's own start"}});
    // The options from here on belong to this command alone. Their names must match those that
    // runAnalyze hands to parseArgs, or the help would offer options that are refused.
    std::fprintf(out, "  --%-15s %s\n", "json",
                 "print JSON (one object per file) instead of tables");
    std::fprintf(out, "  --%-15s %s\n", "recursive", "analyse the sound files in named folders");
    std::fprintf(out, "  --%-15s %s\n", "out FILE.svm",
                 "also save the measurement file (one file)");
    std::fprintf(out, "  --%-15s %s\n", "replace",
                 "replace an existing --out file (never a read-only one)");
}

namespace {

// Reads frames for the engine to convert as the live drivers convert a device buffer, with the
// same scaling: integer codes are divided by the largest positive code, floats pass unchanged.
// Little-endian integer PCM in a WAV-family file is read as it is stored; other integer PCM is
// decoded by the library to 16- or 32-bit integers, everything else to doubles.
class SoundFile {
  public:
    explicit SoundFile(const std::string& path) {
        file_ = sf_open(path.c_str(), SFM_READ, &info_);
        if (!file_) throw Failure{"cannot read " + path + ": " + sf_strerror(nullptr)};
        chooseDecoding();
    }
    ~SoundFile() {
        if (file_) sf_close(file_);
    }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    const SF_INFO& info() const { return info_; }
    // The device format of the frames read() gives.
    SampleFormat format() const { return format_; }

    // Reads up to `frames` interleaved frames into out; returns the count.
    sf_count_t read(std::vector<unsigned char>& out, sf_count_t frames) {
        const sf_count_t frameBytes = sf_count_t{bytesPerSample(format_)} * info_.channels;
        out.resize(static_cast<size_t>(frames * frameBytes));
        sf_count_t got = 0;
        switch (decoding_) {
            case Decoding::Stored:
                // A partial frame at the end of a damaged file is left out.
                got = sf_read_raw(file_, out.data(), frames * frameBytes) / frameBytes;
                break;
            case Decoding::Shorts:
                got = sf_readf_short(file_, reinterpret_cast<short*>(out.data()), frames);
                break;
            case Decoding::Ints:
                got = sf_readf_int(file_, reinterpret_cast<int*>(out.data()), frames);
                break;
            case Decoding::Doubles:
                got = sf_readf_double(file_, reinterpret_cast<double*>(out.data()), frames);
                break;
            case Decoding::IntegersAsDoubles:
                got = readIntegersAsDoubles(reinterpret_cast<double*>(out.data()), frames);
                break;
        }
        if (got < frames && sf_error(file_) != SF_ERR_NO_ERROR)
            throw Failure{std::string("the file is damaged: ") + sf_strerror(file_)};
        return got;
    }

  private:
    enum class Decoding { Stored, Shorts, Ints, Doubles, IntegersAsDoubles };

    // Integer PCM on a big-endian host: the codes scaled here, as a driver scales them.
    sf_count_t readIntegersAsDoubles(double* out, sf_count_t frames) {
        const size_t n = static_cast<size_t>(frames) * info_.channels;
        sf_count_t got = 0;
        if ((info_.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16) {
            shorts_.resize(n);
            got = sf_readf_short(file_, shorts_.data(), frames);
            for (size_t i = 0; i < static_cast<size_t>(got) * info_.channels; ++i)
                out[i] = shorts_[i] * kInt16Scale;
        } else {
            ints_.resize(n);
            got = sf_readf_int(file_, ints_.data(), frames);
            for (size_t i = 0; i < static_cast<size_t>(got) * info_.channels; ++i)
                out[i] = ints_[i] * kInt32Scale;
        }
        return got;
    }

    void chooseDecoding() {
        const int subtype = info_.format & SF_FORMAT_SUBMASK;
        const int major = info_.format & SF_FORMAT_TYPEMASK;
        const bool pcm16 = subtype == SF_FORMAT_PCM_16;
        const bool pcm24 = subtype == SF_FORMAT_PCM_24, pcm32 = subtype == SF_FORMAT_PCM_32;
        // The integer formats below are little-endian bytes; a 16- or 32-bit integer that
        // the library decodes is in the host's order.
        const bool littleHost = std::endian::native == std::endian::little;
        const bool wavFamily = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX ||
                               major == SF_FORMAT_W64 || major == SF_FORMAT_RF64;
        const bool storedLittle =
            wavFamily && sf_command(file_, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_FALSE;
        if (littleHost && storedLittle && (pcm16 || pcm24 || pcm32)) {
            decoding_ = Decoding::Stored;
            format_ = pcm16   ? SampleFormat::Int16
                      : pcm24 ? SampleFormat::Int24Packed
                              : SampleFormat::Int32;
        } else if (littleHost && pcm16) {
            decoding_ = Decoding::Shorts;
            format_ = SampleFormat::Int16;
        } else if (littleHost && (pcm24 || pcm32)) {
            // A 24-bit code comes as the top three bytes of the integer.
            decoding_ = Decoding::Ints;
            format_ = SampleFormat::Int32;
        } else {
            decoding_ = pcm16 || pcm24 || pcm32 ? Decoding::IntegersAsDoubles : Decoding::Doubles;
            format_ = SampleFormat::Float64;
        }
    }

    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
    Decoding decoding_ = Decoding::Doubles;
    SampleFormat format_ = SampleFormat::Float64;
    std::vector<short> shorts_;
    std::vector<int> ints_;
};

// The --out file is checked and reserved before the analysis: it is never the
// recording, a device or a read-only measurement, an existing one is replaced
// only with --replace, and no other run can take the name meanwhile.
void reserveOut(const ParsedArgs& args, FileReservation& out) {
    // at() throws when the option is absent, so this may be called only after a check that --out
    // was given.
    const std::string& name = args.options.at("out");
    const bool replace = args.options.count("replace") > 0;
    checkOutputFile(name, args.positional, replace);
    QString why;
    // Returns only for Held; the other results leave as a Failure with their own text, so the
    // caller may write to the file once this has returned.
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
    // Counted to the end of the file, so chunks that follow the audio are included and this can
    // exceed announcedBytes in a complete file.
    uint64_t presentBytes = 0;
    uint32_t blockAlign = 0;  // bytes per frame, from the "fmt " chunk
};

uint32_t le16(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}
// The top byte is widened before its shift because a value of 0x80 or more, moved up by 24 bits,
// would not fit a signed int.
uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
}
uint64_t le64(const unsigned char* p) {
    // The lower half comes first: four zero bytes followed by 01 00 00 00 give 4294967296.
    return le32(p) | (uint64_t{le32(p + 4)} << 32);
}

// nullopt when the file is no RIFF/WAVE or RF64 file or its chunks cannot be
// followed to a data chunk after a format chunk.
std::optional<WavDataChunk> readWavDataChunk(const std::string& path) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) return std::nullopt;
    // The stream was opened at its end, so the first position is the file size. The chunk offsets
    // below are measured against it.
    const auto end = static_cast<uint64_t>(f.tellg());
    unsigned char head[12];
    if (!f.seekg(0) || !f.read(reinterpret_cast<char*>(head), sizeof head)) return std::nullopt;
    const bool rf64 = std::memcmp(head, "RF64", 4) == 0;
    if ((!rf64 && std::memcmp(head, "RIFF", 4) != 0) || std::memcmp(head + 8, "WAVE", 4) != 0)
        return std::nullopt;
    constexpr uint32_t kSizeInDs64 = 0xFFFFFFFF;  // RF64: the real size is in "ds64"
    WavDataChunk chunk;
    uint64_t ds64DataBytes = 0;
    // Steps from chunk to chunk, starting behind the 12-byte RIFF header. The loop runs only while
    // a full 8-byte chunk header still fits, which also keeps the subtraction for presentBytes
    // from going below zero.
    for (uint64_t at = 12; at + 8 <= end;) {
        unsigned char c[8];
        if (!f.seekg(static_cast<std::streamoff>(at)) || !f.read(reinterpret_cast<char*>(c), 8))
            return std::nullopt;
        const uint32_t size = le32(c + 4);
        unsigned char body[16] = {};
        // Only the first 16 bytes of a chunk are needed. A chunk that is shorter, or that the file
        // ends within, is not interpreted, and the fields it would have set stay 0.
        const bool bodyRead = size >= sizeof body && at + 8 + sizeof body <= end &&
                              f.read(reinterpret_cast<char*>(body), sizeof body);
        if (std::memcmp(c, "fmt ", 4) == 0 && bodyRead) chunk.blockAlign = le16(body + 12);
        if (std::memcmp(c, "ds64", 4) == 0 && bodyRead) ds64DataBytes = le64(body + 8);
        if (std::memcmp(c, "data", 4) == 0) {
            // Without a frame size the bytes cannot be turned into frames. Stopping here also
            // means that cutShort never divides by zero.
            if (chunk.blockAlign == 0) return std::nullopt;
            chunk.announcedBytes = rf64 && size == kSizeInDs64 ? ds64DataBytes : size;
            chunk.presentBytes = end - (at + 8);
            return chunk;
        }
        // The sum is done in 64 bits so that a size near 4 GiB cannot wrap and send the walk
        // backwards. A chunk at 36 with size 5 leads to 36 + 8 + 5 + 1 = 50.
        at += 8 + uint64_t{size} + (size & 1);  // chunks are padded to even sizes
    }
    return std::nullopt;
}

// The frames announced and present when a WAV recording ends before its header says.
std::optional<InputFindings::Shortfall> cutShort(const std::string& path) {
    const auto chunk = readWavDataChunk(path);
    // Only a data chunk with fewer bytes than announced is a shortfall; a file that cannot be
    // followed yields none. With 4 bytes per frame, 400000 announced and 300002 present give
    // 100000 and 75000 frames, the broken last frame being dropped.
    if (!chunk || chunk->presentBytes >= chunk->announcedBytes) return std::nullopt;
    return InputFindings::Shortfall{static_cast<int64_t>(chunk->announcedBytes / chunk->blockAlign),
                                    static_cast<int64_t>(chunk->presentBytes / chunk->blockAlign)};
}

// Where the recording's first sample lies in time, and where that was read.
struct RecordingStart {
    // Milliseconds since the epoch in UTC, the same unit as EngineSetup's startUtcMs, which takes
    // this value.
    int64_t utcMs = 0;
    std::string source;
};

// The origination date and time of a Broadcast WAV file's "bext" chunk (local
// time), if the file has one with a valid date.
std::optional<int64_t> bextOrigination(const std::string& path) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) return std::nullopt;
    const auto end = static_cast<uint64_t>(f.tellg());
    unsigned char head[12];
    if (!f.seekg(0) || !f.read(reinterpret_cast<char*>(head), sizeof head)) return std::nullopt;
    if ((std::memcmp(head, "RIFF", 4) != 0 && std::memcmp(head, "RF64", 4) != 0) ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return std::nullopt;
    // Description (256), originator (32) and its reference (32) come first,
    // then "yyyy-mm-dd" and "hh:mm:ss" (any separators).
    constexpr uint64_t kDateAt = 320, kDateTimeBytes = 18;
    // The same walk as in readWavDataChunk, but it ends at the first bext chunk. A chunk too short
    // for the date, or a date that does not parse, gives nullopt, and recordingStart then falls
    // back to the file time.
    for (uint64_t at = 12; at + 8 <= end;) {
        unsigned char c[8];
        if (!f.seekg(static_cast<std::streamoff>(at)) || !f.read(reinterpret_cast<char*>(c), 8))
            return std::nullopt;
        const uint32_t size = le32(c + 4);
        if (std::memcmp(c, "bext", 4) == 0) {
            char dt[kDateTimeBytes];
            if (size < kDateAt + kDateTimeBytes ||
                !f.seekg(static_cast<std::streamoff>(at + 8 + kDateAt)) || !f.read(dt, sizeof dt))
                return std::nullopt;
            // Only the digits are taken, by position, and joined with fixed separators for
            // parseCivil: 2024:05:03 and 14.30.00 become 2024-05-03 14:30:00.
            const std::string d(dt, 10), t(dt + 10, 8);
            const std::string text = d.substr(0, 4) + "-" + d.substr(5, 2) + "-" + d.substr(8, 2) +
                                     " " + t.substr(0, 2) + ":" + t.substr(3, 2) + ":" +
                                     t.substr(6, 2);
            const auto civil = parseCivil(text);
            if (!civil) return std::nullopt;
            return UtcMsFromLocalDateTime(EncodeDateTime(*civil));
        }
        // Audio that claims to reach past the end of the file leaves no next chunk to step to.
        // When it fits, the walk goes on, so a bext chunk behind the audio is found too.
        if (std::memcmp(c, "data", 4) == 0 && size > end - at) return std::nullopt;
        at += 8 + uint64_t{size} + (size & 1);
    }
    return std::nullopt;
}

// The recording's own start: its Broadcast WAV origination time, else the
// time it was last written minus its duration.
RecordingStart recordingStart(const std::string& path, int64_t frames, int rate) {
    if (const auto bext = bextOrigination(path))
        return {*bext, "the origination time in the file's bext chunk"};
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw Failure{"cannot read " + path + ": " + std::strerror(errno)};
    const int64_t mtimeMs = int64_t{st.st_mtim.tv_sec} * 1000 + st.st_mtim.tv_nsec / 1'000'000;
    // Multiplying before dividing keeps the milliseconds: 480000 frames at 48000 Hz put the start
    // 10000 ms before the last write. The rate cannot be zero, as analyzeFile has already refused
    // everything but the two supported rates.
    return {mtimeMs - frames * 1000 / rate, "the file's modification time minus its duration"};
}

// The cores this process may run on (its affinity, as set by taskset or a
// container), at least 1.
unsigned usableCores() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

// Decodes the file in a second thread, one chunk ahead of `take`, which runs
// in the calling thread in the order of the file. A decoding error is thrown
// here after the chunks before it were taken.
void readAhead(SoundFile& file, sf_count_t chunk,
               const std::function<void(const std::vector<unsigned char>&, sf_count_t)>& take) {
    struct Buffer {
        std::vector<unsigned char> frames;
        sf_count_t got = 0;
        bool full = false;
    };
    Buffer buffers[2];
    std::mutex lock;
    std::condition_variable changed;
    bool stop = false;  // the consumer gave up
    std::exception_ptr failure;
    std::thread reader([&] {
        for (int i = 0;; i ^= 1) {
            Buffer& b = buffers[i];
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold, [&] { return !b.full || stop; });
                if (stop) return;
            }
            sf_count_t got = 0;
            std::exception_ptr error;
            try {
                got = file.read(b.frames, chunk);
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard<std::mutex> hold(lock);
            b.got = got;
            b.full = true;
            failure = error;
            changed.notify_all();
            if (got <= 0 || error) return;
        }
    });
    const auto finish = [&] {
        {
            std::lock_guard<std::mutex> hold(lock);
            stop = true;
        }
        changed.notify_all();
        reader.join();
    };
    try {
        for (int i = 0;; i ^= 1) {
            Buffer& b = buffers[i];
            std::exception_ptr error;
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold, [&] { return b.full; });
                error = b.got <= 0 ? failure : nullptr;
            }
            if (error) std::rethrow_exception(error);
            if (b.got <= 0) break;
            take(b.frames, b.got);
            std::lock_guard<std::mutex> hold(lock);
            b.full = false;
            changed.notify_all();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// What one analysed file gives: the full report (one file) or a JSON line and
// a summary row (several files).
struct FileOutcome {
    // Becomes the exit status of a single file. In a batch it counts only as long as no file has
    // failed.
    int status = 0;  // 0 complete, 3 some quantity without data
    std::string report;
    std::string jsonLine;
    std::string row;
    std::vector<std::string> warnings;
};

constexpr int kIncomplete = 3;

// Analyses one recording. `detail`: the full report and --out (one file).
// `onProgress` gets the share of frames read, 0 to 100.
FileOutcome analyzeFile(const ParsedArgs& args, const std::string& path, bool detail,
                        const std::function<void(int)>& onProgress) {
    EngineSetup setup = buildEngineSetup(args);
    // Opening a named pipe would wait for a writer, and a device may never end.
    if (const FileProblem p = CheckRegularFile(QString::fromLocal8Bit(path));
        p != FileProblem::None)
        throw Failure{"cannot read " + path + ": it " + FileProblemText(p)};
    FileReservation outFile;
    if (detail && args.options.count("out")) reserveOut(args, outFile);
    SoundFile file(path);
    const SF_INFO& info = file.info();
    if (info.samplerate != 48000 && info.samplerate != 44100)
        throw Failure{"unsupported sample rate " + std::to_string(info.samplerate) +
                      " Hz: the instrument measures at 48000 or 44100 Hz"};
    if (setup.channel >= info.channels || setup.refChannel >= info.channels)
        throw Failure{"the file has " + std::to_string(info.channels) + " channel(s)"};

    RecordingStart start{setup.startUtcMs, "--start"};
    if (!args.options.count("start")) {
        start = recordingStart(path, info.frames, info.samplerate);
        setup.startUtcMs = start.utcMs;
        for (auto& [k, v] : setup.effective)
            if (k == "start") v = textTime(LocalDateTimeFromUtcMs(start.utcMs));
    }

    EngineSettings engine = setup.engine;
    engine.sampleRate = info.samplerate;
    const SettingsEngineConfig config(engine);
    OfflineRun run(config, setup.startUtcMs);
    if (!run.valid())
        throw Failure{
            "the engine cannot measure this set-up (a moving window or short period "
            "longer than 3750 s, or fixed periods shorter than a minute)"};

    constexpr sf_count_t kChunk = 48000;
    sf_count_t total = 0;
    int lastPercent = -1;
    // Each chunk is converted straight into the engine's sample stream, as a device buffer.
    const auto take = [&](const std::vector<unsigned char>& frames, sf_count_t got) {
        run.feedInterleaved(frames.data(), got, info.channels, file.format(), setup.channel,
                            setup.refChannel);
        total += got;
        if (info.frames > 0) {
            const int percent = static_cast<int>(total * 100 / info.frames);
            if (percent != lastPercent) onProgress(lastPercent = percent);
        }
    };
    // Decoding ahead pays only where another core can do it meanwhile.
    if (detail && usableCores() > 1)
        readAhead(file, kChunk, take);
    else
        for (std::vector<unsigned char> frames;;) {
            const sf_count_t got = file.read(frames, kChunk);
            if (got <= 0) break;
            take(frames, got);
        }
    if (total == 0) throw Failure{"the recording holds no samples"};
    if (info.frames > 0 && total < info.frames)
        throw Failure{"the file is damaged: its header announces " + std::to_string(info.frames) +
                      " frames, only " + std::to_string(total) + " could be read"};
    run.finish();

    const std::string startText = textTime(LocalDateTimeFromUtcMs(setup.startUtcMs));
    const MeasurementResult result{
        info.samplerate, static_cast<double>(run.framesFed()) / info.samplerate,
        run.values(),    run.blocks(),
        run.wert(),      setup.engine.leqKurzSamples,
        startText,       start.source};
    FileOutcome outcome;
    outcome.status = summaryComplete(result) ? 0 : kIncomplete;
    InputFindings findings;
    findings.invalidSamples = run.invalidSamples();
    findings.cutShort = cutShort(path);
    char text[400];
    if (findings.cutShort) {
        const double rate = info.samplerate;
        std::snprintf(text, sizeof text,
                      "the recording is cut short: its header announces %lld frames (%.3f s), "
                      "the file holds %lld (%.3f s); analysed what is there",
                      static_cast<long long>(findings.cutShort->announcedFrames),
                      findings.cutShort->announcedFrames / rate,
                      static_cast<long long>(findings.cutShort->presentFrames),
                      findings.cutShort->presentFrames / rate);
        outcome.warnings.emplace_back(text);
    }
    if (*findings.invalidSamples > 0) {
        std::snprintf(text, sizeof text,
                      "invalid samples (NaN, infinite or out of range) measured as silence: %llu",
                      static_cast<unsigned long long>(*findings.invalidSamples));
        outcome.warnings.emplace_back(text);
    }
    if (!detail) {
        const std::string json = reportJson(setup, result, findings);
        outcome.jsonLine = "{\"file\":" + jsonString(path) + "," + json.substr(1);
        outcome.row = summaryRow(result);
        return outcome;
    }
    for (const auto& w : outcome.warnings)
        std::fprintf(stderr, "sonvera-cli analyze: warning: %s\n", w.c_str());
    outcome.warnings.clear();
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
                   QStringLiteral("Recording: %1").arg(QString::fromStdString(path)));
        // A failed save leaves the result above on screen and says why.
        const SaveResult saved = record.SaveToFile(outFile.name(), QString());
        if (!saved)
            throw Failure{"cannot save the measurement file " + args.options.at("out") + ": " +
                          saved.error.toStdString()};
    }
    return outcome;
}

bool soundFileName(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    // tolower is undefined for negative values, which a plain char can hold for bytes outside
    // ASCII, hence the cast. REC.WAV and rec.wav are treated alike.
    for (auto& ch : ext)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const char* known : {".wav", ".wave", ".bwf", ".rf64", ".w64", ".flac", ".aif", ".aiff",
                              ".aifc", ".caf", ".ogg", ".oga"})
        if (ext == known) return true;
    return false;
}

// The files named, with the sound files below each folder (--recursive) in
// name order. A folder without --recursive stays in the list and fails there.
std::vector<std::string> expandInputs(const std::vector<std::string>& named, bool recursive) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (const auto& name : named) {
        // A name that cannot be examined counts as no folder and stays in the list, so its error
        // is reported for that file later. Names given directly are not filtered by extension.
        std::error_code ec;
        if (!recursive || !fs::is_directory(name, ec)) {
            files.push_back(name);
            continue;
        }
        std::vector<std::string> found;
        for (auto it = fs::recursive_directory_iterator(
                 name, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec) && soundFileName(it->path()))
                found.push_back(it->path().string());
        // An error while walking the folder ends the whole command, as a partial list would look
        // like a complete one. Subfolders that may not be opened are skipped and do not count as
        // errors.
        if (ec) throw Failure{"cannot list " + name + ": " + ec.message()};
        // Directories are listed in no particular order, so sorting makes the output repeatable.
        // Only the finds of one folder are sorted; the order of the named arguments stays.
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

// Several files: analysed in parallel on every core, one line of progress,
// then JSON Lines or a summary table in the order given. A file that fails is
// reported and the others go on.
int analyzeBatch(const ParsedArgs& args, const std::vector<std::string>& files) {
    struct Entry {
        std::optional<FileOutcome> outcome;
        std::string error;
    };
    std::vector<Entry> outcomes(files.size());
    std::atomic<size_t> next{0};
    std::mutex progressLock;
    size_t done = 0, failed = 0;
    const bool progress = isatty(STDERR_FILENO);
    const auto report = [&](bool ok) {
        std::lock_guard<std::mutex> hold(progressLock);
        ++done;
        failed += ok ? 0 : 1;
        if (progress)
            std::fprintf(stderr, "\ranalysing: %zu of %zu files done, %zu failed", done,
                         files.size(), failed);
    };
    const auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < files.size();) {
            try {
                outcomes[i].outcome = analyzeFile(args, files[i], false, [](int) {});
            } catch (const Failure& f) {
                outcomes[i].error = f.message;
            } catch (const std::exception& e) {
                outcomes[i].error = e.what();
            }
            report(outcomes[i].error.empty());
        }
    };
    const size_t cores = usableCores();
    std::vector<std::thread> workers;
    for (size_t t = 1; t < std::min(cores, files.size()); ++t)
        workers.emplace_back(work);
    work();
    for (auto& t : workers)
        t.join();
    if (progress) std::fprintf(stderr, "\n");

    const bool json = args.options.count("json") > 0;
    if (!json) std::printf("%-40s %s\n", "file", summaryHeader().c_str());
    int status = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const Entry& s = outcomes[i];
        if (!s.outcome) {
            std::fprintf(stderr, "sonvera-cli analyze: %s: %s\n", files[i].c_str(),
                         s.error.c_str());
            if (json)
                std::printf("{\"file\":%s,\"error\":%s}\n", jsonString(files[i]).c_str(),
                            jsonString(s.error).c_str());
            else
                std::printf("%-40s failed: %s\n", files[i].c_str(), s.error.c_str());
            status = 1;
            continue;
        }
        for (const auto& w : s.outcome->warnings)
            std::fprintf(stderr, "sonvera-cli analyze: %s: warning: %s\n", files[i].c_str(),
                         w.c_str());
        if (json)
            std::printf("%s\n", s.outcome->jsonLine.c_str());
        else
            std::printf("%-40s %s\n", files[i].c_str(), s.outcome->row.c_str());
        if (status == 0) status = s.outcome->status;
    }
    return status;
}

int analyze(const ParsedArgs& args) {
    if (args.positional.empty()) throw Failure{"a recording file expected (see --help)"};
    if (!args.options.count("out") && args.options.count("replace"))
        throw Failure{"--replace applies to a file named with --out"};
    // Called for its errors only, the result being dropped; analyzeFile builds the set-up again
    // for each file.
    buildEngineSetup(args);  // a bad option fails once, before any file
    const bool recursive = args.options.count("recursive") > 0;
    const std::vector<std::string> files = expandInputs(args.positional, recursive);
    // The name must be unchanged as well, so a folder that holds just one sound file still counts
    // as a batch and gets batch output. A folder named without --recursive does count as single
    // and is refused in analyzeFile.
    const bool single =
        args.positional.size() == 1 && files.size() == 1 && files[0] == args.positional[0];
    if (!single && args.options.count("out"))
        throw Failure{"--out saves the measurement of one recording; name one file"};
    if (files.empty()) throw Failure{"no sound files found"};
    if (!single) return analyzeBatch(args, files);

    // Progress goes to a terminal only, so a redirected error stream holds messages and no
    // carriage returns.
    const bool progress = isatty(STDERR_FILENO);
    const FileOutcome outcome = analyzeFile(args, files[0], true, [&](int percent) {
        if (progress) std::fprintf(stderr, "\ranalysing: %3d %%", percent);
    });
    if (progress) std::fprintf(stderr, "\n");
    return outcome.status;
}

}  // namespace

int runAnalyze(int argc, char** argv) {
    std::vector<std::string> valued = engineOptionNames();
    valued.emplace_back("out");
    const ParsedArgs args = parseArgs(argc, argv, valued, {"json", "help", "replace", "recursive"});
    // Asked before the error check, so --help works even beside an option that is wrong.
    if (args.options.count("help")) {
        printAnalyzeHelp(stdout);
        return 0;
    }
    if (!args.error.empty()) {
        std::fprintf(stderr, "sonvera-cli analyze: %s\n", args.error.c_str());
        return 2;
    }
    // Errors found while parsing have already returned 2; a Failure or standard exception from
    // here on gives 1.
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
