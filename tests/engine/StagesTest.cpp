// The parts of a level-calculation pass on their own, and what the engine threads keep of an
// error that ends them.

#include <gtest/gtest.h>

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
