// Per-sample cost of the weighting filters and of driver conversion plus ring write.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "SampleRing.h"
#include "uDBFilter.h"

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
