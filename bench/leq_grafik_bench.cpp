// Cost of one redraw of the history graph (what RedrawGraph does for every
// stored value while measuring): a 12-hour record with a value every second
// (43 200 values) and every 60 s (720), in the live view (one value per
// pixel) and drawn whole as the report does, into a plot of the size the
// graph gets in a 1280 x 800 window and into a full 1280 x 800 image.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include "display/LeqGrafik.h"
#include "tests/support/GraphRecords.h"

using namespace sonvera;

namespace {

TDaten& record(int interval) {
    static TDaten perSecond, perMinute;
    TDaten& d = interval == 1 ? perSecond : perMinute;
    if (d.GetWerteAnzahl() == 0) {
        testing::GraphRecordSpec s;
        s.start = EncodeDateTime(CivilTime{2025, 12, 14, 18, 0, 0, 0});
        s.interval = interval;
        s.values = 12 * 3600 / interval;
        testing::FillGraphRecord(d, s);
    }
    return d;
}

// Args: storage interval (s), draw all (0 live, 1 report), image width, height.
void BM_GraphRedraw(benchmark::State& state) {
    TDaten& d = record(static_cast<int>(state.range(0)));
    const bool drawAll = state.range(1) != 0;
    QImage img(static_cast<int>(state.range(2)), static_cast<int>(state.range(3)),
               QImage::Format_ARGB32_Premultiplied);
    TLeqGrafik g;
    for (auto _ : state) {
        g.drawGraph(img, d, drawAll, true, true, true, true, kLayoutDark, true, 2);
        benchmark::DoNotOptimize(img.constBits());
    }
    state.counters["values"] = d.GetWerteAnzahl();
}
BENCHMARK(BM_GraphRedraw)
    ->ArgNames({"interval", "all", "w", "h"})
    ->Args({1, 0, 1064, 200})
    ->Args({1, 1, 1064, 200})
    ->Args({60, 0, 1064, 200})
    ->Args({60, 1, 1064, 200})
    ->Args({1, 0, 1280, 800})
    ->Args({1, 1, 1280, 800})
    ->Args({60, 1, 1280, 800})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
