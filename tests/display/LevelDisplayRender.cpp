// Renders the level display to PNG files for a person to look at: the level
// engine measures the demo input (pink noise whose level wanders across the
// warning and limit levels) for a few simulated minutes, the display follows
// it as the main window would, and the result is saved in both layouts at two
// window sizes.
//
//   level_display_render OUTPUT_DIR [SECONDS] [RATING_PERIOD_SECONDS]
//
// With SONVERA_LIVE=1 it instead runs in real time for SECONDS with one
// 1920 x 1080 window on screen, so that the CPU use of measuring and showing
// can be taken with /usr/bin/time.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <vector>

#include "audio/DemoInput.h"
#include "display/LevelDisplay.h"
#include "engine/EngineConfig.h"
#include "engine/Levels.h"
#include "engine/OfflineRun.h"

using namespace sonvera;

namespace {

constexpr int kChunk = 1200;  // 25 ms at 48 kHz

struct Size {
    int w, h;
    double scale;
    const char* name;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("SONVERA_KEEP_QPA")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: level_display_render OUTPUT_DIR [SECONDS] [RATING_PERIOD_SECONDS]\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    const int seconds = argc > 2 ? std::max(5, std::atoi(argv[2])) : 240;
    const int period = argc > 3 ? std::max(10, std::atoi(argv[3])) : 1800;
    QDir().mkpath(outDir);

    EngineSettings es;
    es.kA = DemoInput::kDefaultCalibration;
    es.kC = DemoInput::kDefaultCalibration;
    es.peakSamples = kPeakWindowPeak;
    es.leqSamples = subBlocksOfSeconds(period);
    SettingsEngineConfig config(es);
    OfflineRun run(config, 1765700000000);
    if (!run.valid()) {
        std::fprintf(stderr, "engine refused the set-up\n");
        return 1;
    }
    SampleRing ring;
    DemoInput demo(ring);
    SampleRingReader reader(ring);
    std::vector<double> buf(kChunk);

    LevelDisplayConfig dc;
    dc.langId = 2;
    dc.decimals = 1;
    dc.blinkMode = 2;
    dc.leqPeriod = period;
    const bool live = qEnvironmentVariableIntValue("SONVERA_LIVE") == 1;
    std::vector<TLevelDisplay*> displays;
    const Size sizes[] = {{1280, 800, 1.0, "1280x800"}, {1920, 1080, 1.5, "1920x1080"}};
    for (const Size& z : sizes)
        for (int layout : {kLayoutSunny, kLayoutDark}) {
            if (live && (z.w != 1920 || layout != kLayoutDark)) continue;
            auto* d = new TLevelDisplay;
            d->setDisplayScale(z.scale);
            d->setConfig(dc);
            d->setDisplayLayout(layout);
            d->setFieldModes({dmode::kLeq, dmode::kLeqK, dmode::kLeqPercent, dmode::kPreviewLeq});
            d->setSoundLabel(QStringLiteral("Demo signal \u2014 not a measurement"));
            d->setStatusTexts(QStringLiteral("Measuring"), QStringLiteral("Calibrated 120.0 dB"),
                              QStringLiteral("/home/user/Documents/Sonvera/2026-12-14 Hall A.svm"));
            d->setEventInfo(QStringLiteral("Summer Festival"), QStringLiteral("Main stage, FOH"));
            d->resize(z.w, z.h);
            d->show();
            displays.push_back(d);
        }

    double vuPeak = 0, vuSum = 0;
    int vuN = 0;
    auto step = [&](int i) {
        demo.write(kChunk);
        reader.read(kChunk, buf.data(), false, nullptr);
        run.feed(buf.data(), nullptr, kChunk);
        for (double x : buf) {
            vuPeak = std::max(vuPeak, std::abs(x));
            vuSum += x * x;
        }
        vuN += kChunk;
        if (i % 2 == 0) {  // the meter thread's 50 ms
            for (auto* d : displays)
                d->updateMeter(vuPeak, 0, std::sqrt(vuSum / vuN), 0, true);
            vuPeak = vuSum = 0;
            vuN = 0;
        }
        if (i % 5 == 0) {  // every 125 ms step, as on NotifyCode::LiveValues
            const LevelSnapshot s = ReadEngineSnapshot(run.wert(), true, es.kA, es.kC);
            for (auto* d : displays)
                d->updateValues(s);
            if (!live) app.processEvents();
        }
    };
    const int chunks = seconds * 40;
    if (live) {
        // Paced by a 25 ms timer: the engine pass and the display updates run
        // as they would in the program, on one thread.
        int i = 0;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            step(++i);
            if (i >= chunks) app.quit();
        });
        timer.start(TCalcer::kPassMs);
        app.exec();
        qDeleteAll(displays);
        return 0;
    }
    for (int i = 1; i <= chunks; ++i)
        step(i);
    // The lists and the clock line as the main window would fill them.
    std::vector<EventLine> events;
    std::vector<TBlockDaten7> blocks = run.blocks();
    const TDateTime t0 = run.clock().ProgramClock() - seconds / 86400.0;
    const char* texts[] = {"Measurement started", "Calibration checked: 114.0 dB",
                           "Warning level exceeded", "Limit exceeded (LAeq10s)",
                           "Remote: display layout changed"};
    for (int k = 0; k < 5; ++k)
        events.push_back({t0 + k * 50 / 86400.0, QString::fromUtf8(texts[k])});
    ClockInput clock;
    clock.timeShowMode = 2;
    clock.measuring = true;
    clock.elapsedSeconds = seconds;
    const QString addr = AddressText({{"192.168.1.20", 80}, {"10.0.0.5", 8080}}, true, true, 2);
    for (auto* d : displays) {
        d->setEvents(events);
        d->setBlocks(blocks);
        d->setClock(clock, addr);
    }
    app.processEvents();
    int n = 0;
    for (const Size& z : sizes)
        for (const char* layout : {"sunny", "dark"}) {
            TLevelDisplay* d = displays[n++];
            const QString file = QStringLiteral("%1/level_%2_%3.png").arg(outDir, layout, z.name);
            d->grab().toImage().save(file);
            std::printf("%s  Leq %.1f  LeqK %.1f\n", qPrintable(file), d->values().leq,
                        d->values().leqk);
        }
    // The loudest-location search on the first display: RMS modes in the
    // fields and the test-signal controls in the peak panel.
    LevelSnapshot search = displays[0]->values();
    search.loudestSearch = true;
    search.testSignalOn = true;
    search.testSignalDb = -18;
    search.rmsHold = search.rmsSlow * 1.4;
    search.rmsHoldP = search.rmsSlowP * 1.2;
    for (auto* d : {displays[0], displays[1]}) {
        d->updateValues(search);
        app.processEvents();
        const QString file = QStringLiteral("%1/level_search_%2.png")
                                 .arg(outDir, d->displayLayout() ? "dark" : "sunny");
        d->grab().toImage().save(file);
        std::printf("%s\n", qPrintable(file));
    }
    qDeleteAll(displays);
    return 0;
}
