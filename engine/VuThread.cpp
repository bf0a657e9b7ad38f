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

TVuThread::TVuThread(const SampleRing& ring, const EngineConfig* config, NotifySink& sink,
                     const NotifyGate& gate)
    : reader_(ring),
      config_(config),
      sink_(sink),
      gate_(gate),
      rmsa1_(kRmsWindow),
      rmsa2_(kRmsWindow),
      buf1_(kChunk),
      buf2_(kChunk) {}

TVuThread::~TVuThread() {
    stopThread();
}

void TVuThread::startThread() {
    if (thread_.joinable()) return;
    terminate_.store(false);
    thread_ = std::thread([this] { threadMain(); });
}

void TVuThread::stopThread() {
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
            do
                due += milliseconds(kPassMs);
            while (due <= now);
        }
    } catch (...) {
        sink_.post(NotifyCode::EngineError, 0);
    }
}

void TVuThread::reconfigure() {
    std::lock_guard lock(csLevel_);
    clipCount_.exchange(0);
    useSecond_ = config_ && config_->UseSecondIn();
    RuecklaufZeit_ = config_ ? config_->GetRLZ() : 0.0;
    doTwo_ = !useSecond_ && config_ && config_->GetMicMode() == kMicModeTwo;
    reader_.syncToWriter();
    std::fill(rmsa1_.begin(), rmsa1_.end(), 0.0);
    std::fill(rmsa2_.begin(), rmsa2_.end(), 0.0);
    rmsIndex_ = 0;
    rmsVal1_ = rmsVal2_ = peakLatch1_ = peakLatch2_ = 0;
    outPeak1_ = outPeak2_ = outRms1_ = outRms2_ = 0;
    resetRequest_.store(false);
}

void TVuThread::runPass() {
    if (resetRequest_.load()) reconfigure();
    const int32_t n = reader_.available();
    if (n <= 0) return;

    if (RuecklaufZeit_ > 0) {
        const double f = std::exp(-n / (kReleaseRate * RuecklaufZeit_));
        peakLatch1_ *= f;
        peakLatch2_ *= f;
    } else if (peakResetRequest_.exchange(false)) {
        peakLatch1_ = peakLatch2_ = 0;
    }

    int32_t clipped = 0;
    for (int32_t done = 0; done < n; done += kChunk) {
        const int32_t m = std::min(kChunk, n - done);
        meterChunk(m, clipped);
    }
    if (clipped) clipCount_.fetch_add(clipped);

    {
        std::lock_guard lock(csLevel_);
        outPeak1_ = std::sqrt(peakLatch1_);
        outRms1_ = LinearRms(rmsVal1_, kRmsWindow);
        if (doTwo_) {
            outPeak2_ = std::sqrt(peakLatch2_);
            outRms2_ = LinearRms(rmsVal2_, kRmsWindow);
        } else {
            outPeak2_ = outRms2_ = 0;
        }
    }
    if (gate_.enabled()) sink_.post(NotifyCode::MeterRepaint, 2);
}

void TVuThread::meterChunk(int32_t n, int32_t& clipped) {
    double* x1 = buf1_.data();
    double* x2 = buf2_.data();
    reader_.read(n, x1, useSecond_ && !doTwo_, doTwo_ ? x2 : nullptr);
    for (int32_t i = 0; i < n; ++i) {
        const double s1 = x1[i] * x1[i];
        rmsVal1_ += s1 - rmsa1_[rmsIndex_];
        rmsa1_[rmsIndex_] = s1;
        peakLatch1_ = std::max(peakLatch1_, s1);
        if (doTwo_) {
            const double s2 = x2[i] * x2[i];
            rmsVal2_ += s2 - rmsa2_[rmsIndex_];
            rmsa2_[rmsIndex_] = s2;
            peakLatch2_ = std::max(peakLatch2_, s2);
        } else if (s1 > kClipSquare) {
            ++clipped;
        }
        if (++rmsIndex_ > kRmsWindow - 1) rmsIndex_ = 0;
    }
}

void TVuThread::getLevels(double& peak1, double& peak2, double& rms1, double& rms2) const {
    std::lock_guard lock(csLevel_);
    peak1 = outPeak1_;
    peak2 = outPeak2_;
    rms1 = outRms1_;
    rms2 = outRms2_;
}

}  // namespace sonvera
