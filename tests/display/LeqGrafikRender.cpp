// Renders the history graph to PNG files for a person to look at: a 4-hour
// show stored every second and a 12-hour record (every second and every
// minute), in both layouts, in the main window's graph area of a 1280 x 800
// and a 1920 x 1080 window (live view, with and without the limit zones), and
// as the report draws it (every value) at the same sizes.
//
//   leq_grafik_render OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <QImage>
#include <cstdio>

#include "display/GraphView.h"
#include "display/LevelDisplay.h"
#include "tests/support/GraphRecords.h"

using namespace sonvera;
using sonvera::testing::FillGraphRecord;
using sonvera::testing::GraphRecordSpec;

namespace {

struct Size {
    int w, h;
    double scale;
    const char* name;
};

struct Record {
    const char* name;
    GraphRecordSpec spec;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("SONVERA_KEEP_QPA")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: leq_grafik_render OUTPUT_DIR\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outDir);
    // 19:00 and 18:00 on 14 December 2025; the 12-hour records run past midnight.
    const TDateTime evening7 = EncodeDateTime(CivilTime{2025, 12, 14, 19, 0, 0, 0});
    const TDateTime evening6 = EncodeDateTime(CivilTime{2025, 12, 14, 18, 0, 0, 0});
    const Record records[] = {
        {"show4h", {evening7, 4 * 3600, 1}},
        {"record12h", {evening6, 12 * 3600, 1}},
        {"record12h_60s", {evening6, 12 * 60, 60}},
    };
    const Size sizes[] = {{1280, 800, 1.0, "1280x800"}, {1920, 1080, 1.5, "1920x1080"}};
    int written = 0;
    for (const Record& r : records) {
        TDaten rec;
        FillGraphRecord(rec, r.spec);
        for (const Size& z : sizes)
            for (int layout : {kLayoutSunny, kLayoutDark}) {
                const QString base =
                    QStringLiteral("%1/%2_%3_%4")
                        .arg(outDir, QString::fromLatin1(r.name), QString::fromLatin1(z.name),
                             layout == kLayoutSunny ? "sunny" : "dark");
                for (bool mark : {false, true}) {
                    TLevelDisplay display;
                    display.setDisplayScale(z.scale);
                    display.setDisplayLayout(layout);
                    auto* graph = new TGraphView;
                    graph->setDisplayScale(z.scale);
                    graph->setDisplayLayout(layout);
                    graph->setRecords(nullptr, nullptr, &rec);
                    GraphOptions o;
                    o.drawMark = mark;
                    o.showLeqP = true;
                    graph->setOptions(o);
                    display.setGraphWidget(graph);
                    display.resize(z.w, z.h);
                    display.show();
                    QApplication::processEvents();
                    graph->redraw();
                    QApplication::processEvents();
                    const QString fn = base + (mark ? "_live_mark.png" : "_live.png");
                    if (graph->grab().save(fn)) ++written;
                    if (mark) {
                        if (display.grab().save(base + "_window.png")) ++written;
                    }
                }
                // The report's view: every value, in a wide graph.
                TLeqGrafik report(z.scale);
                QImage img(z.w, z.h / 2, QImage::Format_ARGB32_Premultiplied);
                report.drawGraph(img, rec, true, true, false, true, true, layout, true, 2);
                if (img.save(base + "_all.png")) ++written;
            }
    }
    std::printf("%d images written to %s\n", written, qPrintable(outDir));
    return written > 0 ? 0 : 1;
}
