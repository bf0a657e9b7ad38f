// The history graph drawn into an image: the limit line, a level above it,
// values at their times, a stored span written back, and the graph widget's
// scroll menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>

#include "data/Daten.h"
#include "display/GraphView.h"
#include "display/LeqGrafik.h"

using namespace sonvera;

namespace {

constexpr int kOrangeR = 239, kOrangeG = 177, kOrangeB = 24;

// A record of `n` values one second apart at a constant level, limit 99 dB,
// scale 40 .. 140 dB.
void fill(TDaten& d, int n, double leq, double peak = 0, double leqK = 0) {
    const TDateTime start = EncodeDateTime(CivilTime{2025, 12, 14, 21, 0, 0, 0});
    d.UpdateHeader([&](TDaten::HeaderEdit& h) {
        h.SetMaxLEQ(99);
        h.SetMaxPeak(135);
        h.SetLEQDauer(1800);
        h.SetStartTime(start);
    });
    d.SetDrawInterval(1);
    d.SetGraGap(140);
    d.SetGraRange(100);
    for (int i = 0; i < n; ++i) {
        TSaveIT6 w;
        w.id = i;
        w.TimeStamp = start + (i + 1) / kSecondsPerDay;
        w.leq = leq;
        w.Peak = peak;
        w.LeqK = leqK;
        d.AddWert(w);
    }
}

bool isGreen(QRgb c) {
    return qGreen(c) > 180 && qRed(c) < 90 && qBlue(c) < 90;
}

// The rows of column x whose pixel is green.
std::vector<int> greenRows(const QImage& img, int x) {
    std::vector<int> rows;
    for (int y = 0; y < img.height(); ++y)
        if (isGreen(img.pixel(x, y))) rows.push_back(y);
    return rows;
}

}  // namespace

TEST(LeqGrafikPaint, LimitLineAndLevelsLandAtTheirHeights) {
    TDaten d;
    fill(d, 300, 110.0);  // 11 dB over the limit
    TLeqGrafik g;
    QImage img(800, 260, QImage::Format_ARGB32_Premultiplied);
    ASSERT_TRUE(g.drawGraph(img, d, false, true, false, false, false, kLayoutDark, false, 2));
    const QRect plot = g.GetPlotRect();
    VerticalScale s;
    s.top = 140;
    s.span = 100;
    s.plotTop = plot.top();
    s.plotBottom = plot.bottom() + 1;
    // The limit line: orange at y(99), right of the last value.
    const int yLimit = static_cast<int>(std::floor(s.y(99)));
    const QRgb line = img.pixel(plot.right() - 5, yLimit);
    EXPECT_EQ(qRed(line), kOrangeR);
    EXPECT_EQ(qGreen(line), kOrangeG);
    EXPECT_EQ(qBlue(line), kOrangeB);
    EXPECT_NE(qRed(img.pixel(plot.right() - 5, yLimit + 3)), kOrangeR);
    // The Leq curve at y(110), above the limit line, where value 150 lies.
    const int x = g.GetXPos(d.GetWert(150).TimeStamp);
    EXPECT_EQ(x, plot.left() + 150);
    const std::vector<int> rows = greenRows(img, x);
    ASSERT_FALSE(rows.empty());
    const double yLevel = s.y(110);
    EXPECT_LE(std::abs(rows.front() - yLevel), 2.0);
    EXPECT_LE(std::abs(rows.back() - yLevel), 2.0);
    EXPECT_LT(rows.back(), yLimit);
    // Nothing is drawn right of the newest value.
    EXPECT_TRUE(greenRows(img, plot.left() + 320).empty());
    EXPECT_EQ(g.GetGraphStatus().total, 300);
    EXPECT_EQ(g.GetGraphStatus().showEnd, 299);
}

TEST(LeqGrafikPaint, ZonesFillFromTheTopDownToTheLimits) {
    TDaten d;
    fill(d, 10, 60.0);
    TLeqGrafik g;
    QImage img(600, 300, QImage::Format_ARGB32_Premultiplied);
    ASSERT_TRUE(g.drawGraph(img, d, false, false, false, false, false, kLayoutDark, true, 2));
    const QRect plot = g.GetPlotRect();
    VerticalScale s{140, 100, double(plot.top()), double(plot.bottom() + 1)};
    const int x = plot.right() - 20;
    const QRgb above = img.pixel(x, static_cast<int>(s.y(137)));
    const QRgb between = img.pixel(x, static_cast<int>(s.y(110)));
    const QRgb below = img.pixel(x, static_cast<int>(s.y(85)));
    EXPECT_GT(qRed(above), 2 * qGreen(above));            // red
    EXPECT_GT(qGreen(between), 2 * qBlue(between) + 10);  // orange
    EXPECT_EQ(qRgb(qRed(below), qGreen(below), qBlue(below)), qRgb(0, 0, 0));
}

// A measurement file opened later draws exactly as the record it was saved
// from: the whole measurement (the report's form) and the live view.
TEST(LeqGrafikPaint, ALoadedFileDrawsAsTheRecordItWasSavedFrom) {
    TDaten d;
    fill(d, 0, 0);  // the header only
    // Levels that move, so that a value misplaced or lost on the way shows.
    const TDateTime start = d.GetStartTime();
    for (int i = 0; i < 3000; ++i) {
        TSaveIT6 w;
        w.id = i;
        w.TimeStamp = start + (i + 1) / kSecondsPerDay;
        w.leq = 70 + (i * 7 % 40);
        w.LeqK = 75 + (i * 11 % 35);
        w.Peak = 100 + (i * 13 % 30);
        d.AddWert(w);
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("m.svm"));
    ASSERT_TRUE(d.SaveToFile(file, QString()).ok);
    TDaten loaded;
    ASSERT_EQ(loaded.LoadFromFile(file, TDaten::LoadMode::Complete), TDaten::LoadResult::Ok);
    ASSERT_EQ(loaded.GetWerteAnzahl(), d.GetWerteAnzahl());
    for (const bool all : {true, false}) {
        TLeqGrafik a, b;
        QImage fromRecord(900, 260, QImage::Format_ARGB32_Premultiplied);
        QImage fromFile(900, 260, QImage::Format_ARGB32_Premultiplied);
        ASSERT_TRUE(a.drawGraph(fromRecord, d, all, true, true, true, true, kLayoutSunny, true, 2));
        ASSERT_TRUE(
            b.drawGraph(fromFile, loaded, all, true, true, true, true, kLayoutSunny, true, 2));
        EXPECT_TRUE(fromRecord == fromFile) << (all ? "whole measurement" : "live view");
    }
}

TEST(LeqGrafikPaint, StoredNarrowSpanIsDrawnAs80AndWrittenBack) {
    TDaten d;
    fill(d, 5, 90.0);
    d.SetGraRange(10);
    TLeqGrafik g;
    QImage img(600, 300, QImage::Format_ARGB32_Premultiplied);
    ASSERT_TRUE(g.drawGraph(img, d, false, true, false, false, false, kLayoutSunny, false, 2));
    EXPECT_EQ(d.GetGraRange(), 80);
    // One value: nothing but frame, zones and grid, and the time grid starts
    // at the measurement start.
    TDaten one;
    fill(one, 1, 90.0);
    ASSERT_TRUE(g.drawGraph(img, one, false, true, false, false, false, kLayoutSunny, false, 2));
    EXPECT_DOUBLE_EQ(g.GetMapping().startIntern, one.GetStartTime());
}

TEST(LeqGrafikPaint, ScrollMenuMovesTheWindowAndTheScaleMenuOffersOnlyWhatFits) {
    TDaten d;
    fill(d, 2000, 95.0);
    TGraphView v;
    v.setRecords(nullptr, nullptr, &d);
    v.resize(600 + v.margin() + 60, 200);
    v.show();
    QApplication::processEvents();
    v.redraw();
    const int width = v.grafik().GetGraphStatus().bmSize;
    EXPECT_EQ(v.grafik().GetGraphStatus().showStart, 2000 - width);
    EXPECT_EQ(v.grafik().GetGraphStatus().showEnd, 1999);
    int requests = 0;
    QObject::connect(&v, &TGraphView::redrawRequested, [&] { ++requests; });
    std::unique_ptr<QMenu> menu(v.buildGraphMenu(nullptr));
    const auto item = [&](const QString& text) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->text() == text) return a;
        return nullptr;
    };
    ASSERT_NE(item("Start"), nullptr);
    EXPECT_TRUE(item("AutoScroll")->isChecked());
    EXPECT_FALSE(item("Block")->isEnabled());  // not measuring
    item("Start")->trigger();
    EXPECT_EQ(requests, 1);
    v.redraw();
    EXPECT_EQ(v.grafik().GetGraphStatus().showStart, 0);
    EXPECT_EQ(v.grafik().GetGraphStatus().showEnd, width - 1);
    item("Start")->trigger();  // unchanged: no redraw
    EXPECT_EQ(requests, 1);

    // Upper edge 80: the 100 dB span is not offered; choosing 60 writes it.
    d.SetGraGap(80);
    d.SetGraRange(60);
    menu.reset(v.buildGraphMenu(nullptr));
    QMenu* range = menu->findChild<QMenu*>(QStringLiteral("miRange"));
    ASSERT_NE(range, nullptr);
    QStringList spans;
    for (QAction* a : range->actions())
        spans << a->text();
    EXPECT_EQ(spans, (QStringList{"40 dB", "60 dB", "80 dB"}));
    // Span 100 with an upper edge of 100: upper edge 80 is not offered.
    d.SetGraGap(100);
    d.SetGraRange(100);
    menu.reset(v.buildGraphMenu(nullptr));
    QStringList tops;
    for (QAction* a : menu->findChild<QMenu*>(QStringLiteral("miTop"))->actions())
        tops << a->text();
    EXPECT_FALSE(tops.contains("80 dB"));
    EXPECT_TRUE(tops.contains("100 dB"));
}
