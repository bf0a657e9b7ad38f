#include "audio/RecordIt.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

namespace sonvera {

namespace {

constexpr int32_t kTicksPerSecond = 1000 / TRecordIt::kTickMs;
// The artist entry of every recording, its terminating zero included.
constexpr char kArtist[] = "Mira-Lennox";
constexpr size_t kTrackDigits = 5;

// Appends byte by byte: GCC 12's optimiser reports a false overflow for a
// range insert into a vector that is still empty.
void putBytes(std::vector<uint8_t>& b, const void* bytes, size_t n) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < n; ++i)
        b.push_back(p[i]);
}
void putTag(std::vector<uint8_t>& b, const char* tag) {
    putBytes(b, tag, 4);
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// One INFO entry; an odd size is followed by the pad byte RIFF readers expect.
void putEntry(std::vector<uint8_t>& b, const char* tag, const char* bytes, size_t n) {
    putTag(b, tag);
    put32(b, static_cast<uint32_t>(n));
    putBytes(b, bytes, n);
    if (n % 2 != 0) b.push_back(0);
}

bool writeAll(int fd, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Makes the new file's name durable.
void syncFolderOf(const std::string& name) {
    const std::string dir = std::filesystem::path(name).parent_path().string();
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

int16_t ToPcm16(double x) {
    const double v = std::round(x * 32767.0);
    if (!(v > std::numeric_limits<int16_t>::min())) return std::numeric_limits<int16_t>::min();
    if (v > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
    return static_cast<int16_t>(v);
}

RecordingFile CreateRecordingFile(const std::string& base, int32_t first) {
    RecordingFile f;
    for (int32_t n = std::max(1, first); n <= kMaxRecordTrack; ++n) {
        f.name = base + "_REC_" + std::to_string(n) + ".WAV";
        f.number = n;
        f.fd = ::open(f.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (f.fd >= 0) return f;
        if (errno != EEXIST) break;
    }
    f.error = errno;
    return f;
}

std::vector<uint8_t> WavHeader(size_t sampleCount, int32_t sampleRate, size_t listBytes) {
    const uint32_t dataBytes = static_cast<uint32_t>(sampleCount * 2);
    std::vector<uint8_t> b;
    putTag(b, "RIFF");
    put32(b, static_cast<uint32_t>(36 + dataBytes + listBytes));  // file size - 8
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    put32(b, 16);
    put16(b, 1);  // PCM
    put16(b, 1);  // mono
    put32(b, static_cast<uint32_t>(sampleRate));
    put32(b, static_cast<uint32_t>(sampleRate) * 2);  // bytes per second
    put16(b, 2);                                      // block align
    put16(b, 16);                                     // bits per sample
    putTag(b, "data");
    put32(b, dataBytes);
    return b;
}

std::vector<uint8_t> WavInfoList(const std::string& title, int32_t track) {
    std::vector<uint8_t> entries;
    putTag(entries, "INFO");
    if (!title.empty()) {
        std::string name = title;
        name.push_back('\0');
        putEntry(entries, "INAM", name.data(), name.size());
    }
    char digits[kTrackDigits + 1] = {};
    std::snprintf(digits, sizeof digits, "%d", std::clamp(track, 0, kMaxRecordTrack));
    putEntry(entries, "ITRK", digits, kTrackDigits);
    putEntry(entries, "IART", kArtist, sizeof kArtist);
    std::vector<uint8_t> b;
    putTag(b, "LIST");
    put32(b, static_cast<uint32_t>(entries.size()));
    putBytes(b, entries.data(), entries.size());
    return b;
}

TRecordIt::TRecordIt(const RecordTap& tap, NotifySink& sink) : tap_(tap), sink_(sink) {}

TRecordIt::~TRecordIt() {
    StopRec();
    WaitFor();
    discardFile();
}

void TRecordIt::Init(RecordingFile file, int32_t preRunSamples, int32_t runTimeS, int32_t trackId,
                     int32_t maxTimeS, int32_t sampleRate, std::string title) {
    discardFile();
    fnl_ = std::move(file.name);
    fd_ = file.fd;
    rate_ = sampleRate > 0 ? sampleRate : 48000;
    // The samples just before the trigger are being overwritten a whole tap
    // length later; one second of margin keeps the pre-run clear of them.
    prl_ = std::clamp(preRunSamples, 0, RecordTap::kLength - rate_);
    rtl_ = std::max(0, runTimeS) * kTicksPerSecond;
    tidl_ = trackId;
    mzl_ = std::max(0, maxTimeS) * kTicksPerSecond;
    title_ = std::move(title);
}

bool TRecordIt::Start() {
    if (thread_.joinable() || fd_ < 0 || !tap_.exists()) {
        discardFile();
        return false;
    }
    triggerPos_ = tap_.writePos();
    stopIt_.store(false);
    finished_.store(false);
    thread_ = std::thread([this] { Execute(); });
    return true;
}

void TRecordIt::StopRec() {
    stopIt_.store(true);
    wake_.set();
}

void TRecordIt::WaitFor() {
    if (thread_.joinable()) thread_.join();
}

void TRecordIt::append(const double* tap, int32_t from, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        stream_.push_back(ToPcm16(tap[(from + i) % RecordTap::kLength]));
}

void TRecordIt::Execute() {
    bool ok = false;
    try {
        const double* tap = tap_.data();
        const int32_t len = RecordTap::kLength;
        stream_.reserve(static_cast<size_t>(prl_) +
                        static_cast<size_t>(rtl_ + 1) * static_cast<size_t>(rate_ / 4));
        append(tap, (triggerPos_ - prl_ + len) % len, prl_);
        ReTrigger();
        int32_t last = triggerPos_;
        for (;;) {
            wake_.waitFor(kTickMs);
            const int32_t w = tap_.writePos();
            if (w != last) {
                append(tap, last, (w - last + len) % len);
                last = w;
            }
            const int32_t runLeft = cdc_.fetch_sub(1) - 1;
            --mzl_;
            if (runLeft < 0 || mzl_ < 0 || stopIt_.load()) break;
        }
        ok = writeFile();
    } catch (...) {
        ok = false;  // out of memory for the samples: reported below
    }
    if (!ok) {
        failed_.store(true);
        discardFile();
        sink_.post(NotifyCode::EngineError, kRecordWriteFailed);
    }
    finished_.store(true);
    sink_.post(NotifyCode::RecorderEnded, tidl_);
}

bool TRecordIt::writeFile() {
    const std::vector<uint8_t> list = WavInfoList(title_, tidl_);
    const std::vector<uint8_t> head = WavHeader(stream_.size(), rate_, list.size());
    // The samples go out as they lie in memory: little-endian.
    static_assert(std::endian::native == std::endian::little);
    const bool ok = writeAll(fd_, head.data(), head.size()) &&
                    writeAll(fd_, stream_.data(), stream_.size() * sizeof(int16_t)) &&
                    writeAll(fd_, list.data(), list.size()) && ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!ok || !closed) {
        ::unlink(fnl_.c_str());  // no complete recording; the file was created here
        return false;
    }
    syncFolderOf(fnl_);
    return true;
}

// A file that holds no complete recording is removed; it was created here.
void TRecordIt::discardFile() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(fnl_.c_str());
}

}  // namespace sonvera
