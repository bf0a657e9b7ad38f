// Cost of keeping the level display live, on the offscreen platform: one
// engine step (eight per second) with its repaints, and the meter updates
// (twenty per second). The CPU share of the display is about
// 8 x step + 20 x meter per second.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>

#include "display/LevelDisplay.h"

using namespace sonvera;

namespace {

LevelSnapshot valuesAt(int step) {
    LevelSnapshot s;
    s.measuring = true;
    s.kA = s.kC = 120;
    s.leq = 94 + 0.1 * (step % 20);  // changes every step, as a live level does
    s.leqShare = (step % 14400) / 14400.0;
    s.leqk = 96 + 0.3 * (step % 13);
    s.leqkCount = 80;
    s.expectedLeq = 97;
    s.maxPeak = 128;
    s.currentPeak = 120 + (step % 7);
    return s;
}

struct LiveDisplay {
    TLevelDisplay w;
    explicit LiveDisplay(int layout) {
        LevelDisplayConfig c;
        c.decimals = 1;
        c.blinkMode = 2;
        w.setConfig(c);
        w.setDisplayLayout(layout);
        w.resize(1920, 1080);
        w.show();
        QApplication::processEvents();
    }
};

void BM_EngineStepWithRepaint(benchmark::State& state) {
    LiveDisplay d(static_cast<int>(state.range(0)));
    int step = 0;
    for (auto _ : state) {
        d.w.updateValues(valuesAt(step++));
        QApplication::processEvents();
    }
}
BENCHMARK(BM_EngineStepWithRepaint)
    ->Arg(kLayoutSunny)
    ->Arg(kLayoutDark)
    ->Unit(benchmark::kMicrosecond);

void BM_EngineStepUnchanged(benchmark::State& state) {
    LiveDisplay d(kLayoutDark);
    const LevelSnapshot s = valuesAt(3);
    for (auto _ : state) {
        d.w.updateValues(s);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_EngineStepUnchanged)->Unit(benchmark::kMicrosecond);

void BM_MeterUpdate(benchmark::State& state) {
    LiveDisplay d(kLayoutDark);
    int i = 0;
    for (auto _ : state) {
        const double level = std::pow(10.0, -(i++ % 60) / 20.0);
        d.w.updateMeter(level, level * 0.7, level * 0.3, level * 0.2, true);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_MeterUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("SONVERA_KEEP_QPA")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
