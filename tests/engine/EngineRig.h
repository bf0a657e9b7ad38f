#pragma once
// A level calculation driven pass by pass with a manual clock, as the live
// thread would drive it, for tests that need control over samples and time.

#include <cmath>
#include <memory>

#include "engine/Calcer.h"
#include "engine/Clock.h"
#include "engine/EngineConfig.h"
#include "engine/EngineResults.h"
#include "engine/SampleRing.h"
#include "engine/WertCreate.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/Signals.h"

namespace sonvera::test {

struct EngineRig {
    explicit EngineRig(EngineSettings s, int64_t startUtcMs = 0) : clock(startUtcMs, 0), cfg(s) {
        gate.setEnabled(true);
        calc = std::make_unique<TCalcer>(shared, wert, ring, cfg, sink, gate, clock);
        calc->ResetCalculation(0);
        calc->runPass();
    }

    // One 25 ms pass: the samples of those 25 ms (none when `write` is false),
    // then the clock moves on and the engine runs.
    void pass(const Signal& gen, bool write = true) {
        const int rate = cfg.settings().sampleRate;
        const int64_t due = (passes + 1) * rate / 40;
        if (write) {
            SampleRingWriter w(ring);
            for (int64_t i = written; i < due; ++i)
                w.put(gen(i));
            w.commit();
        }
        written = due;
        ++passes;
        clock.advance(TCalcer::kPassMs);
        calc->runPass();
    }
    void run(double seconds, const Signal& gen) {
        const int64_t n = std::llround(seconds * 40);
        for (int64_t k = 0; k < n; ++k)
            pass(gen);
    }

    SampleRing ring;
    EngineShared shared;
    TWertCreate wert{shared};
    NotifyGate gate;
    RecordingSink sink;
    ManualClock clock;
    SettingsEngineConfig cfg;
    std::unique_ptr<TCalcer> calc;
    int64_t passes = 0;
    int64_t written = 0;
};

}  // namespace sonvera::test
