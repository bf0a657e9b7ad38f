// The level display as a real widget on the offscreen platform: the colours a
// field is painted in, in both layouts, and which areas repaint.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "display/LevelDisplay.h"

using namespace sonvera;

namespace {

// Builds the snapshot of a running measurement in which just the Leq varies, so two snapshots
// differ only where a test changes them. kC must not be 0 here, because 0 turns the peak field
// into "CAL".
LevelSnapshot measuringAt(double leq) {
    LevelSnapshot s;
    s.measuring = true;
    s.leq = leq;
    s.leqShare = 0.5;
    s.leqk = 90;
    s.leqkCount = 80;
    s.kA = 120;
    s.kC = 120;
    s.currentPeak = 120;
    s.maxPeak = 125;
    return s;
}

// Configures, sizes and shows the widget before the constructor returns, so a test can use areas()
// and pixels at once. A failed exposure is recorded with EXPECT_TRUE because the fatal ASSERT
// macros contain a return statement that a constructor doesn't accept.
struct ShownDisplay {
    TLevelDisplay w;
    explicit ShownDisplay(int layout) {
        LevelDisplayConfig c;
        c.langId = 2;
        w.setConfig(c);
        w.setFieldModes({dmode::kLeq, dmode::kLeqK, dmode::kLeqPercent, dmode::kMaxPeak});
        w.setDisplayLayout(layout);
        w.resize(1024, 700);
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    }
    // RGB32 makes pixel() report full alpha, as qRgb() does, so the tests can compare colours with
    // a plain ==.
    QImage image() { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // A point inside field 1 left of its value, clear of text.
    QPoint field1Probe() const {
        // Field boxes are relative to the area that holds them, so the area's corner is added to
        // reach a point in the window image.
        const Box& f = w.areas().field[0];
        return {w.areas().top.left + f.left + 12, w.areas().top.top + (f.top + f.bottom) / 2};
    }
    // Looks for an exact colour on every second pixel of every second row. Blended glyph edges
    // don't match, so text is found by the solid inside of its strokes, and a stroke one pixel
    // wide can be missed.
    bool fieldHasColour(const QImage& img, int field, QRgb colour) const {
        const Box& f = w.areas().field[field];
        const Box& area = field < 2 ? w.areas().top : w.areas().mid;
        for (int y = f.top; y < f.bottom; y += 2)
            for (int x = f.left; x < f.right; x += 2)
                if (img.pixel(area.left + x, area.top + y) == colour) return true;
        return false;
    }
};

// Counts the paint events that reach w while act runs and its posted updates are delivered. A
// repaint still pending from earlier would be counted too, so callers run processEvents() first.
int paintsOf(QWidget* w, const std::function<void()>& act) {
    struct Counter : QObject {
        int n = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++n;
            // Returning false passes the event on, so the widget still paints while it is being
            // counted.
            return false;
        }
    } counter;
    w->installEventFilter(&counter);
    act();
    // update() only posts a paint event; without this call the filter would be removed before the
    // event arrived and the count would be 0.
    QApplication::processEvents();
    w->removeEventFilter(&counter);
    return counter.n;
}

}  // namespace

TEST(LevelDisplayGui, SunnyFillsTheFieldWithTheStateColour) {
    ShownDisplay d(kLayoutSunny);
    d.w.updateValues(measuringAt(96));  // warning
    QApplication::processEvents();
    QImage img = d.image();
    EXPECT_EQ(img.pixel(d.field1Probe()), qRgb(241, 229, 19));
    EXPECT_TRUE(d.fieldHasColour(img, 0, qRgb(0, 0, 0)));  // black value text

    d.w.updateValues(measuringAt(99.6));  // over the limit
    QApplication::processEvents();
    img = d.image();
    EXPECT_EQ(img.pixel(d.field1Probe()), qRgb(230, 76, 88));
}

TEST(LevelDisplayGui, DarkWritesTheValueInTheStateColourAndKeepsItAcrossLayouts) {
    ShownDisplay d(kLayoutDark);
    d.w.updateValues(measuringAt(99.6));
    QApplication::processEvents();
    QImage img = d.image();
    // In the dark layout the field keeps its dark ground even over the limit; the state shows in
    // the colour of the digits.
    EXPECT_EQ(img.pixel(d.field1Probe()), qRgb(31, 31, 31));
    EXPECT_TRUE(d.fieldHasColour(img, 0, qRgb(230, 76, 88)));

    d.w.setDisplayLayout(kLayoutSunny);  // values survive the switch
    QApplication::processEvents();
    img = d.image();
    EXPECT_EQ(img.pixel(d.field1Probe()), qRgb(230, 76, 88));
}

TEST(LevelDisplayGui, IdleRatingFieldIsNeutralAndPeakShowsCal) {
    ShownDisplay d(kLayoutSunny);
    // Measurement stopped and kC 0: the Leq field must lose its value and its colour although the
    // snapshot still carries 96 dB.
    LevelSnapshot idle = measuringAt(96);
    idle.measuring = false;
    idle.kC = 0;
    d.w.updateValues(idle);
    for (int i = 0; i < 4; ++i)
        d.w.updateMeter(0.1, 0, 0.01, 0, true);
    QApplication::processEvents();
    const QImage img = d.image();
    EXPECT_EQ(img.pixel(d.field1Probe()), qRgb(211, 211, 211));
    EXPECT_EQ(d.w.peakContent().current.mainText, "CAL");
    const DisplayArrays a = d.w.publisher().snapshot();
    EXPECT_EQ(a.aFeldWert[0], "---;dB(A)");
    EXPECT_EQ(a.aStatusColor[0], 0);
    // Published values have the form "text;unit". The current peak sits at index 4, after the four
    // fields, and "CAL" has an empty unit.
    EXPECT_EQ(a.aFeldWert[4], "CAL;");
}

TEST(LevelDisplayGui, OnlyChangedAreasRepaint) {
    ShownDisplay d(kLayoutSunny);
    d.w.updateValues(measuringAt(96));
    QApplication::processEvents();
    QWidget* top = d.w.findChild<QWidget*>("pbTop");
    QWidget* mid = d.w.findChild<QWidget*>("pbMitte");
    ASSERT_TRUE(top && mid);
    // The same values again: nothing to repaint.
    EXPECT_EQ(paintsOf(top, [&] { d.w.updateValues(measuringAt(96)); }), 0);
    // Only the short-period level changes: field 2 lies in pbTop, pbMitte stays.
    LevelSnapshot s = measuringAt(96);
    s.leqk = 93;
    int midPaints = 0;
    // The counters are nested so that one update serves both. The inner call delivers the posted
    // paints while the outer filter is still installed, so the paints of pbTop are counted as
    // well.
    const int topPaints =
        paintsOf(top, [&] { midPaints = paintsOf(mid, [&] { d.w.updateValues(s); }); });
    EXPECT_GE(topPaints, 1);
    EXPECT_EQ(midPaints, 0);
}

TEST(LevelDisplayGui, MeterLightsSegmentsAndReportsClipOnce) {
    ShownDisplay d(kLayoutDark);
    int clips = 0;
    QObject::connect(&d.w, &TLevelDisplay::clipDetected, [&] { ++clips; });
    // 0.99 is about -0.09 dBFS, above the clip threshold of -0.5, and an RMS of 0.5 is about -6
    // dBFS. The second identical update must not raise the signal again.
    d.w.updateMeter(0.99, 0, 0.5, 0, true);
    d.w.updateMeter(0.99, 0, 0.5, 0, true);
    QApplication::processEvents();
    EXPECT_EQ(clips, 1);
    const QImage img = d.image();
    const Box& vu = d.w.areas().vu;
    // The segments share the meter's height evenly, so (n + 0.5) * segH is the middle of segment
    // n: 20.5 probes segment 20.
    const double segH = vu.height() / static_cast<double>(kSegments);
    // The clip segment (top) is red, a segment in the RMS bar green.
    EXPECT_EQ(img.pixel(vu.right - 6, static_cast<int>(vu.top + segH / 2)), qRgb(230, 76, 88));
    EXPECT_EQ(img.pixel(vu.right - 6, static_cast<int>(vu.top + 20.5 * segH)), qRgb(0, 255, 102));
}

TEST(LevelDisplayGui, ClicksReachTheRightFieldAndListsScroll) {
    ShownDisplay d(kLayoutSunny);
    d.w.updateValues(measuringAt(96));
    QWidget* top = d.w.findChild<QWidget*>("pbTop");
    QWidget* mid = d.w.findChild<QWidget*>("pbMitte");
    std::vector<int> fields;
    QObject::connect(&d.w, &TLevelDisplay::fieldClicked,
                     [&](int f, QPoint) { fields.push_back(f); });
    // The clicks fall at 30, 50 and 70 percent of the height: upper field, gap, lower field. The
    // gap must emit nothing, which is why three numbers are expected from four clicks.
    QTest::mouseClick(top, Qt::LeftButton, {}, QPoint(100, top->height() * 3 / 10));
    QTest::mouseClick(top, Qt::LeftButton, {}, QPoint(100, top->height() / 2));  // between fields
    QTest::mouseClick(top, Qt::LeftButton, {}, QPoint(100, top->height() * 7 / 10));
    QTest::mouseClick(mid, Qt::LeftButton, {}, QPoint(mid->width() * 3 / 4, mid->height() / 2));
    EXPECT_EQ(fields, (std::vector<int>{0, 1, 3}));
    const InfoWindowRequest r = d.w.fieldInfoRequest(0, QPoint(5, 5));
    EXPECT_EQ(r.title, "Value displayed at the top");
    EXPECT_EQ(r.text, "Leq dB");
    EXPECT_EQ(r.rightCode, 3);

    std::vector<EventLine> ev;
    // Stamps are in days, so i / 1440 spaces the events one minute apart. Forty of them overfill
    // the list, which gives the down arrow something to scroll.
    for (int i = 0; i < 40; ++i)
        ev.push_back({45000.0 + i / 1440.0, QStringLiteral("event %1").arg(i)});
    d.w.setEvents(ev);
    QWidget* list = d.w.findChild<QWidget*>("pbInfoMessung");
    ASSERT_TRUE(list);
    int delta = 0;
    QObject::connect(&d.w, &TLevelDisplay::eventListClicked, [&](int dl, QPoint) { delta = dl; });
    // The down arrow sits at the bottom right; a click scrolls one line.
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(list->width() - 5, list->height() - 5));
    EXPECT_EQ(delta, 1);
    // A click on the lines themselves still emits the signal, with a delta of 0; the 1 left by the
    // arrow click proves that it was overwritten.
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(10, list->height() / 2));
    EXPECT_EQ(delta, 0);
}
