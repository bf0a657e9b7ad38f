// The parts of a level-calculation pass on their own, and what the engine threads keep of an
// error that ends them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "EngineRig.h"
#include "engine/Calcer.h"
#include "engine/ErrorRecord.h"
#include "engine/SlidingSquareSum.h"
#include "engine/VuThread.h"

namespace sonvera {
namespace {

using test::RecordingSink;

// Whole squares keep every sum exact, so the running sums must equal the sums taken afresh.
TEST(SlidingSquareSum, RunningSumsEqualTheSumsOfTheirWindows) {
    struct Windows {
        int32_t store, window, shortWindow;
    };
    const Windows cases[] = {
        {50, 50, 6},  // one second and its last eighth (store = window)
        {50, 7, 0},   // a peak window shorter than its store
        {50, 1, 0},   // a one-sample peak window
    };
    std::vector<double> squares;
    for (int i = 0; i < 173; ++i)
        squares.push_back((i * 37 % 11) * (i * 37 % 11));
    for (const Windows& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window << "/" << c.shortWindow);
        SlidingSquareSum s;
        s.configure(c.store, c.window, c.shortWindow, 2);
        const auto tail = [&](size_t end, int32_t n) {
            double sum = 0;
            for (size_t k = end > size_t(n) ? end - n : 0; k < end; ++k)
                sum += squares[k];
            return sum;
        };
        // Runs of uneven length, each on its own cursor, as passes take them.
        // Lane 1 carries twice the squares of lane 0 through the same positions.
        size_t done = 0;
        for (size_t run : {1u, 13u, 49u, 50u, 51u, 9u}) {
            auto cursor = s.cursor();
            for (size_t k = done; k < done + run; ++k) {
                if (c.shortWindow > 0) {
                    cursor.pushBoth(0, squares[k]);
                    cursor.pushBoth(1, 2 * squares[k]);
                } else {
                    cursor.push(0, squares[k]);
                    cursor.push(1, 2 * squares[k]);
                }
                cursor.advance();
            }
            EXPECT_EQ(cursor.sum(0), tail(done + run, c.window));
            s.commit(cursor);
            done += run;
            EXPECT_EQ(s.sum(0), tail(done, c.window));
            EXPECT_EQ(s.sum(1), 2 * tail(done, c.window));
            if (c.shortWindow > 0) {
                EXPECT_EQ(s.shortSum(0), tail(done, c.shortWindow));
                EXPECT_EQ(s.shortSum(1), 2 * tail(done, c.shortWindow));
            }
        }
    }
}

// Runs of samples taken at once (differences()) give every sum the bits of sample-by-sample
// pushes, also where a window is shorter than the run and so leaves squares of the run itself.
TEST(SlidingSquareSum, RunsOfSamplesGiveTheBitsOfSampleBySamplePushes) {
    struct Windows {
        int32_t store, window, shortWindow;
    };
    const Windows cases[] = {
        {50, 50, 6},  // one second and its last eighth: the short window is shorter than runs
        {50, 3, 0},   // a peak window shorter than most runs
        {50, 1, 0},
        {50, 25, 24},
    };
    // Squares of noise: their sums round, so another order of additions shows.
    std::vector<double> squares;
    for (const double x : test::gaussianNoise(397, 3))
        squares.push_back(x * x);
    for (const Windows& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window << "/" << c.shortWindow);
        SlidingSquareSum bySample, byRun;
        bySample.configure(c.store, c.window, c.shortWindow, 1);
        byRun.configure(c.store, c.window, c.shortWindow, 1);
        size_t done = 0;
        for (int32_t run : {1, 25, 7, 24, 25, 2, 25, 25, 13, 25, 25, 25, 25, 25, 25, 25, 25}) {
            auto one = bySample.cursor(), many = byRun.cursor();
            // A run ends where a position wraps.
            const int32_t n = std::min(run, many.contiguous());
            double terms[25], shortTerms[25];
            many.differences(0, squares.data() + done, n, terms, shortTerms);
            for (int32_t k = 0; k < n; ++k) {
                one.pushBoth(0, squares[done + k]);
                one.advance();
                many.sum(0) += terms[k];
                many.shortSum(0) += shortTerms[k];
            }
            many.advance(n);
            bySample.commit(one), byRun.commit(many);
            done += n;
            ASSERT_EQ(byRun.sum(0), bySample.sum(0)) << done;
            ASSERT_EQ(byRun.shortSum(0), bySample.shortSum(0)) << done;
        }
        EXPECT_GT(done, size_t(3 * c.store));  // past several wraps of every position
    }
}

TEST(ErrorRecord, CountsWhatACatchSwallowedAndKeepsTheLastText) {
    ErrorRecord errors;
    EXPECT_EQ(errors.count(), 0u);
    EXPECT_EQ(errors.lastText(), "");
    try {
        throw std::runtime_error("device vanished");
    } catch (...) {
        errors.noteCurrentException();
    }
    EXPECT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.lastText(), "device vanished");
    try {
        throw 42;
    } catch (...) {
        errors.noteCurrentException();
    }
    EXPECT_EQ(errors.count(), 2u);
    EXPECT_EQ(errors.lastText(), "unknown exception");
    try {
        throw std::runtime_error(std::string(500, 'x'));
    } catch (...) {
        errors.noteCurrentException();
    }
    EXPECT_EQ(errors.lastText(), std::string(ErrorRecord::kTextLength - 1, 'x'));
}

// A set-up whose reading throws, as a broken settings source would.
class ThrowingConfig final : public EngineConfig {
  public:
    int32_t GetSampleRate() const override { throw std::runtime_error("settings unreadable"); }
    bool UseSecondIn() const override { throw std::runtime_error("settings unreadable"); }
    double GetAKorrA() const override { return 0; }
    int32_t GetPeakSamples() const override { return kPeakWindowImpulse; }
    uint32_t GetPeakFilter() const override { return kFilterC; }
    uint32_t GetLEQFilter() const override { return kFilterA; }
    double GetCRef() const override { return 0; }
    int32_t GetLeqSamples() const override { return 1800 * 8; }
    int32_t GetSamplesLeqKurz() const override { return 80; }
    int32_t GetMessDauerMin() const override { return 0; }
    int32_t GetSaveIntervalSec() const override { return 60; }
    double GetLeqLimitCorrected() const override { return 99; }
    double GetLeqWarnCorrected() const override { return 95; }
    double GetPeakLimitCorrected() const override { return 135; }
    double GetPeakWarnCorrected() const override { return 130; }
    int32_t GetMicMode() const override { return 1; }
    double GetRLZ() const override { return 1.5; }
};

// Both engine threads end on the error, post EngineError and keep its text for the owner.
TEST(EngineThreads, AnErrorThatEndsAThreadIsPostedCountedAndKept) {
    ThrowingConfig cfg;
    SampleRing ring;
    EngineShared shared;
    TWertCreate wert(shared);
    NotifyGate gate;
    ManualClock clock(0, 0);
    {
        RecordingSink sink;
        TCalcer calc(shared, wert, ring, cfg, sink, gate, clock);
        calc.startThread();  // the first pass (a reset) reads the set-up
        ASSERT_TRUE(sink.waitForCount(NotifyCode::EngineError, 1, std::chrono::seconds(30)));
        calc.stopThread();
        EXPECT_EQ(calc.errors().count(), 1u);
        EXPECT_EQ(calc.errors().lastText(), "settings unreadable");
    }
    {
        RecordingSink sink;
        TVuThread vu(ring, cfg, sink, gate);
        vu.startThread();
        ASSERT_TRUE(sink.waitForCount(NotifyCode::EngineError, 1, std::chrono::seconds(30)));
        vu.stopThread();
        EXPECT_EQ(vu.errors().count(), 1u);
        EXPECT_EQ(vu.errors().lastText(), "settings unreadable");
    }
}

}  // namespace
}  // namespace sonvera
