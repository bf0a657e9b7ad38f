/*
 * Meters the raw input on a thread of its own, which wakes on a 50 ms grid and works through the
 * samples that have arrived since the last pass. Running sums and peak latches hold squares and
 * belong to that thread alone. Their roots are copied under levelLock_ at the end of a pass, and
 * getLevels() reads just those copies. Resets from other threads are atomic flags which the next
 * pass picks up, so the working state needs no lock.
 */
#include "engine/VuThread.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/Levels.h"

namespace sonvera {

namespace {
constexpr double kClipSquare = 0.98;      // |x| above 0.98995 counts as clipped
constexpr double kReleaseRate = 48000.0;  // release constant, also at 44.1 kHz
}  // namespace

TVuThread::TVuThread(const SampleRing& ring, const EngineConfig& config, NotifySink& sink,
                     const NotifyGate& gate)
    : config_(config),
      sink_(sink),
      gate_(gate),
      reader_(ring),
      rmsWindow1_(kRmsWindow),
      rmsWindow2_(kRmsWindow),
      chunk1_(kChunk),
      chunk2_(kChunk) {}

TVuThread::~TVuThread() {
    stopThread();
}

void TVuThread::startThread() {
    // A thread that ended through an exception is still joinable, so starting again needs
    // stopThread() first.
    if (thread_.joinable()) return;
    terminate_.store(false);
    thread_ = std::thread([this] { threadMain(); });
}

void TVuThread::stopThread() {
    // The sleep is not interrupted, so the join can wait for the rest of a 50 ms interval or for a
    // pass in progress.
    terminate_.store(true);
    if (thread_.joinable()) thread_.join();
}

void TVuThread::threadMain() {
    using namespace std::chrono;
    auto due = steady_clock::now() + milliseconds(kPassMs);
    try {
        while (!terminate_.load()) {
            std::this_thread::sleep_until(due);
            if (terminate_.load()) break;
            runPass();
            const auto now = steady_clock::now();
            // Passes missed by an overrun are dropped, not made up: with due at 100 ms and the
            // pass over at 170 ms, due goes through 150 to 200 ms. The next pass then simply finds
            // more samples.
            do
                due += milliseconds(kPassMs);
            while (due <= now);
        }
    } catch (...) {
        // The thread ends; the owner learns it from the post and reads what from errors().
        errors_.noteCurrentException();
        sink_.post(NotifyCode::EngineError, 0);
    }
}

// Runs on the meter thread at the start of a pass; resetRequest_ starts out true, so the first
// pass loads the configuration this way.
void TVuThread::reconfigure() {
    MutexLock hold(levelLock_);
    clipCount_.exchange(0);
    fromReference_ = config_.UseSecondIn();
    releaseTimeSec_ = config_.GetRLZ();
    twoMicrophones_ = !fromReference_ && config_.GetMicMode() == kMicModeTwo;
    reader_.syncToWriter();
    // The windows and their sums must be cleared together, because each sum is only updated by
    // differences and has to equal the total of its window.
    std::fill(rmsWindow1_.begin(), rmsWindow1_.end(), 0.0);
    std::fill(rmsWindow2_.begin(), rmsWindow2_.end(), 0.0);
    rmsIndex_ = 0;
    rmsSum1_ = rmsSum2_ = peakLatch1_ = peakLatch2_ = 0;
    shownPeak1_ = shownPeak2_ = shownRms1_ = shownRms2_ = 0;
    resetRequest_.store(false);
}

void TVuThread::runPass() {
    if (resetRequest_.load()) reconfigure();
    const int32_t n = reader_.available();
    if (n <= 0) return;

    if (releaseTimeSec_ > 0) {
        // The decay acts on squares and follows the sample count: 2400 samples with a release time
        // of 1 s give exp(-0.05), about 0.951. It comes before the new samples, so a fresh peak is
        // shown undiminished.
        const double f = std::exp(-n / (kReleaseRate * releaseTimeSec_));
        peakLatch1_ *= f;
        peakLatch2_ *= f;
    } else if (peakResetRequest_.exchange(false)) {
        peakLatch1_ = peakLatch2_ = 0;
    }

    int32_t clipped = 0;
    // The buffers hold kChunk samples, so a longer backlog is split: 10000 samples become 4800,
    // 4800 and 400.
    for (int32_t done = 0; done < n; done += kChunk) {
        const int32_t m = std::min(kChunk, n - done);
        meterChunk(m, clipped);
    }
    if (clipped) clipCount_.fetch_add(clipped);

    {
        MutexLock hold(levelLock_);
        shownPeak1_ = std::sqrt(peakLatch1_);
        shownRms1_ = LinearRms(rmsSum1_, kRmsWindow);
        if (twoMicrophones_) {
            shownPeak2_ = std::sqrt(peakLatch2_);
            shownRms2_ = LinearRms(rmsSum2_, kRmsWindow);
        } else {
            shownPeak2_ = shownRms2_ = 0;
        }
    }
    // Posted after the lock is released, so a receiver that calls getLevels() at once does not
    // wait for this pass.
    if (gate_.enabled()) sink_.post(NotifyCode::MeterRepaint, 2);
}

void TVuThread::meterChunk(int32_t n, int32_t& clipped) {
    double* x1 = chunk1_.data();
    double* x2 = chunk2_.data();
    reader_.read(n, x1, fromReference_ && !twoMicrophones_, twoMicrophones_ ? x2 : nullptr);
    for (int32_t i = 0; i < n; ++i) {
        const double s1 = x1[i] * x1[i];
        // The square that drops out of the window is subtracted as the new one is added, which
        // spares summing 6000 values per sample. Both channels share rmsIndex_, so it advances
        // once per sample, after both are done.
        rmsSum1_ += s1 - rmsWindow1_[rmsIndex_];
        rmsWindow1_[rmsIndex_] = s1;
        peakLatch1_ = std::max(peakLatch1_, s1);
        if (twoMicrophones_) {
            const double s2 = x2[i] * x2[i];
            rmsSum2_ += s2 - rmsWindow2_[rmsIndex_];
            rmsWindow2_[rmsIndex_] = s2;
            peakLatch2_ = std::max(peakLatch2_, s2);
        } else if (s1 > kClipSquare) {
            ++clipped;
        }
        if (++rmsIndex_ > kRmsWindow - 1) rmsIndex_ = 0;
    }
}

void TVuThread::getLevels(double& peak1, double& peak2, double& rms1, double& rms2) const {
    MutexLock hold(levelLock_);
    peak1 = shownPeak1_;
    peak2 = shownPeak2_;
    rms1 = shownRms1_;
    rms2 = shownRms2_;
}

}  // namespace sonvera
