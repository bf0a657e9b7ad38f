// Per-sample cost of the weighting filters, of driver conversion plus ring write and of whole
// level-calculation passes. The benchmarks of the engine's hot loops take the form they run
// (0 baseline, 1 AVX2, 2 AVX-512; see engine/VectorPath.h); a form the processor lacks is
// skipped.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/Calcer.h"
#include "engine/Clock.h"
#include "engine/EngineConfig.h"
#include "engine/SampleRing.h"
#include "engine/VectorPath.h"
#include "engine/WertCreate.h"
#include "engine/dBFilter.h"

using namespace sonvera;

namespace {

constexpr int kPass = 1200;  // 25 ms at 48 kHz: one engine pass

std::vector<double> noise(int n) {
    std::mt19937 gen(1);
    std::normal_distribution<double> dist(0.0, 0.2);
    std::vector<double> v(n);
    for (auto& x : v)
        x = dist(gen);
    return v;
}

void BM_AFilter(benchmark::State& state) {
    TdBFilter f;
    const auto input = noise(kPass);
    std::vector<double> buf(kPass);
    for (auto _ : state) {
        buf = input;
        f.DoAFilterDouble(buf.data(), kPass);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(state.iterations() * kPass);
}
BENCHMARK(BM_AFilter);

void BM_CFilter(benchmark::State& state) {
    TdBFilter f;
    const auto input = noise(kPass);
    std::vector<double> buf(kPass);
    for (auto _ : state) {
        buf = input;
        f.DoCFilterDouble(buf.data(), kPass);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(state.iterations() * kPass);
}
BENCHMARK(BM_CFilter);

// Runs the benchmark's loops in the form of argument `arg`; false (and the benchmark skipped)
// where the processor lacks it.
bool useForm(benchmark::State& state, int arg) {
    const auto form = static_cast<vectorpath::Level>(state.range(arg));
    if (form > vectorpath::best()) {
        state.SkipWithError("the processor lacks this form");
        return false;
    }
    vectorpath::limit(form);
    return true;
}

// Both weightings of one input in one loop (what the engine runs per channel).
void BM_ACFilter(benchmark::State& state) {
    if (!useForm(state, 1)) return;
    TdBFilter f(static_cast<int32_t>(state.range(0)));
    const auto input = noise(kPass);
    std::vector<double> a(kPass), c(kPass);
    for (auto _ : state) {
        f.DoACFilterDouble(input.data(), a.data(), c.data(), kPass);
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(c.data());
    }
    state.SetItemsProcessed(state.iterations() * kPass);
}
BENCHMARK(BM_ACFilter)->ArgNames({"rate", "form"})->ArgsProduct({{48000, 44100}, {0, 1, 2}});

// A driver's work per buffer: convert one channel out of interleaved frames and
// publish it. Argument: device format.
void BM_ConvertAndWrite(benchmark::State& state) {
    const auto format = static_cast<SampleFormat>(state.range(0));
    constexpr int kFrames = 480, kChannels = 2;
    std::vector<unsigned char> buf(kFrames * kChannels * bytesPerSample(format));
    std::mt19937 gen(2);
    for (auto& b : buf)
        b = static_cast<unsigned char>(gen());
    if (format == SampleFormat::Float32 || format == SampleFormat::Float64) {
        std::fill(buf.begin(), buf.end(), 0);  // keep float samples finite
    }
    SampleRing ring;
    for (auto _ : state) {
        writeInterleaved(ring, buf.data(), kFrames, kChannels, format, 0, -1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ConvertAndWrite)
    ->ArgName("format")
    ->Arg(static_cast<int>(SampleFormat::Int16))
    ->Arg(static_cast<int>(SampleFormat::Int24Packed))
    ->Arg(static_cast<int>(SampleFormat::Int32))
    ->Arg(static_cast<int>(SampleFormat::Float32))
    ->Arg(static_cast<int>(SampleFormat::Float64));

}  // namespace

namespace {

// A whole level-calculation pass per sample: 25 ms of samples written, then
// one pass (weighting, integration, publication). Argument: microphones.
void BM_CalcerPass(benchmark::State& state) {
    if (!useForm(state, 1)) return;
    const bool two = state.range(0) == 2;
    EngineSettings s;
    s.kA = 94;
    s.micMode = two ? kMicModeTwo : 1;
    SettingsEngineConfig cfg(s);
    SampleRing ring;
    EngineShared shared;
    TWertCreate wert(shared);
    NotifyGate gate;
    struct NullSink : NotifySink {
        void post(int, int64_t) noexcept override {}
    } sink;
    ManualClock clock(1'797'233'243'456, 0);
    TCalcer calc(shared, wert, ring, cfg, sink, gate, clock);
    calc.ResetCalculation(0);
    calc.runPass();
    const auto input = noise(kPass);
    for (auto _ : state) {
        SampleRingWriter w(ring);
        for (double x : input)
            two ? w.put(x, 0.5 * x) : w.put(x);
        w.commit();
        clock.advance(TCalcer::kPassMs);
        calc.runPass();
    }
    state.SetItemsProcessed(state.iterations() * kPass);
}
BENCHMARK(BM_CalcerPass)->ArgNames({"mics", "form"})->ArgsProduct({{1, 2}, {0, 1, 2}});

}  // namespace
