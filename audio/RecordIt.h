#pragma once
// TRecordIt: records the measurement channel around an exceedance into a
// 16-bit mono WAV file. Started with the pre-run's end at the trigger, its
// thread takes the pre-run from the RecordTap, then every 250 ms appends what
// the level calculation has written since, until the recording has not been
// re-triggered for the run time, the maximum time is reached or it is told to
// stop; then it writes the file and posts NotifyCode::RecorderEnded with the
// track number (after NotifyCode::EngineError with kRecordWriteFailed when the
// file could not be written; the file is then removed).
//
// The owner starts it, may re-trigger and stop it, and joins it (WaitFor or
// the destructor) before it frees the tap: the thread never frees itself.
//
// The file is created beforehand by CreateRecordingFile, exclusively and
// under the first free number, and handed over open: an earlier recording
// is never truncated or overwritten, not even by a second program recording
// into the same folder at the same moment.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/EngineResults.h"
#include "engine/NotifySink.h"
#include "engine/RecordTap.h"

namespace sonvera {

// The argument of NotifyCode::EngineError when a recording could not be written.
inline constexpr int64_t kRecordWriteFailed = 2;
// Track numbers fit the five digits of the file's track entry.
inline constexpr int32_t kMaxRecordTrack = 99999;

// A sample of full scale 1.0 as 16-bit PCM, round(x * 32767) saturated to
// the 16-bit range (a sample beyond full scale does not wrap around).
int16_t ToPcm16(double x);

// A recording file created empty and exclusively; -1 in fd on failure with
// the system's errno in error.
struct RecordingFile {
    int fd = -1;
    std::string name;    // base + "_REC_" + number + ".WAV"
    int32_t number = 0;  // the number in the name, the recording's track number
    int error = 0;
};
// Creates base + "_REC_" + n + ".WAV" for the first n >= first whose file
// does not exist yet (up to kMaxRecordTrack).
RecordingFile CreateRecordingFile(const std::string& base, int32_t first);

// The WAV file's bytes around the samples: the RIFF header up to the data
// chunk's size field included, and the INFO list after the data. The title
// (the event name, bytes as they go into the file) is omitted when empty.
std::vector<uint8_t> WavHeader(size_t sampleCount, int32_t sampleRate, size_t listBytes);
std::vector<uint8_t> WavInfoList(const std::string& title, int32_t track);

class TRecordIt {
  public:
    static constexpr int kTickMs = 250;

    TRecordIt(const RecordTap& tap, NotifySink& sink);
    // Stops and joins a running recording; a file never recorded into is removed.
    ~TRecordIt();
    TRecordIt(const TRecordIt&) = delete;
    TRecordIt& operator=(const TRecordIt&) = delete;

    // file: taken over (the recorder closes it). preRunSamples are taken from
    // before the trigger (at most the tap's length less one second); run and
    // maximum time in seconds; title: the event name for the file's INFO list.
    void Init(RecordingFile file, int32_t preRunSamples, int32_t runTimeS, int32_t trackId,
              int32_t maxTimeS, int32_t sampleRate, std::string title);
    // The trigger: the pre-run ends at the tap's write position now; then the
    // thread starts. False (and the file removed) when no tap exists.
    bool Start();
    // The recording goes on for the run time from now.
    void ReTrigger() { cdc_.store(rtl_); }
    // Ends the recording at the next moment; the file is still written.
    void StopRec();
    // Joins the thread (after it has written the file).
    void WaitFor();

    bool running() const { return thread_.joinable() && !finished_.load(); }
    bool finished() const { return finished_.load(); }
    bool failed() const { return failed_.load(); }
    int32_t track() const { return tidl_; }
    const std::string& fileName() const { return fnl_; }

  private:
    void Execute();
    void append(const double* tap, int32_t from, int32_t count);
    bool writeFile();
    void discardFile();

    // Fixed at construction:
    const RecordTap& tap_;
    NotifySink& sink_;  // told when the recording has ended

    // Set by Init and Start, before the thread runs:
    std::string fnl_;       // the WAV file
    int fd_ = -1;           // its descriptor, open until the file is written
    int32_t prl_ = 0;       // pre-run, samples
    int32_t rtl_ = 0;       // run time, 250 ms ticks
    int32_t tidl_ = 0;      // track number
    int32_t rate_ = 48000;  // samples per second
    std::string title_;
    int32_t triggerPos_ = 0;  // the tap's write position at the trigger

    // Atomic: the owner's requests and the thread's state.
    std::atomic<int32_t> cdc_{0};  // remaining run time, ticks
    std::atomic<bool> stopIt_{false};
    AutoResetEvent wake_;  // set by StopRec: the tick's wait ends at once
    std::atomic<bool> finished_{false};
    std::atomic<bool> failed_{false};

    // The thread's own:
    int32_t mzl_ = 0;              // remaining maximum time, ticks
    std::vector<int16_t> stream_;  // the samples recorded so far

    // The owner's:
    std::thread thread_;
};

}  // namespace sonvera
