// The message and information windows and the drawn controls as real widgets.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <vector>

#include "display/DrawPrimitives.h"
#include "display/InfoWindow.h"
#include "display/PadButton.h"
#include "display/Schalter.h"
#include "display/TMessage.h"
#include "presets/TextTable.h"
#include "tests/support/RecordingSink.h"

using namespace sonvera;
using sonvera::test::RecordingSink;

namespace {

// Runs `act` on the modal message window once it is open.
int answerMessage(const QString& left, const QString& right,
                  const std::function<void(TTMessage&)>& act) {
    // ShowMessageWindow blocks until the window is answered, so the action is queued beforehand
    // and runs inside the window's own event loop. It has to close the window, or the call below
    // does not return.
    QTimer::singleShot(0, [act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Returns after the first visible message window, because the action may have closed
            // it and changed the list of top-level widgets.
            if (auto* m = qobject_cast<TTMessage*>(w); m && m->isVisible()) return act(*m);
        }
    });
    return ShowMessageWindow(QStringLiteral("Clear the correction values?"),
                             QStringLiteral("Sonvera"), left, right);
}

// Renders the widget afresh on each call, so the colour reflects its state at that moment. The
// point is in widget coordinates.
QColor pixel(QWidget& w, QPoint at) {
    return w.grab().toImage().pixelColor(at);
}

}  // namespace

TEST(MessageWindow, ButtonsIconAndKeysGiveTheirResults) {
    const QString l = QStringLiteral("Clear"), r = QStringLiteral("Apply");
    EXPECT_EQ(answerMessage(
                  l, r, [](TTMessage& m) { QTest::mouseClick(m.rightButton(), Qt::LeftButton); }),
              msgresult::kRight);
    EXPECT_EQ(answerMessage(
                  l, r, [](TTMessage& m) { QTest::mouseClick(m.leftButton(), Qt::LeftButton); }),
              msgresult::kLeft);
    EXPECT_EQ(answerMessage(l, r,
                            [](TTMessage& m) {
                                // The close icon is an area of the window rather than a child
                                // widget, so the click goes to the window at the icon's centre.
                                QTest::mouseClick(&m, Qt::LeftButton, {},
                                                  m.closeIconRect().center());
                            }),
              msgresult::kClosed);
    EXPECT_EQ(answerMessage(l, r, [](TTMessage& m) { QTest::keyClick(&m, Qt::Key_Escape); }),
              msgresult::kClosed);
    // Enter answers only through the focused button.
    EXPECT_EQ(answerMessage(l, r,
                            [](TTMessage& m) {
                                QTest::keyClick(&m, Qt::Key_Return);
                                // Shows that the first Return was ignored. Without this check the
                                // final result could not tell which of the two key presses had
                                // answered.
                                EXPECT_TRUE(m.isVisible());
                                m.rightButton()->setFocus();
                                QTest::keyClick(m.rightButton(), Qt::Key_Return);
                            }),
              msgresult::kRight);
}

TEST(MessageWindow, ShortLabelHidesItsButtonAndLongTextWidens) {
    TTMessage m;
    m.MyMessage(QStringLiteral("Title"), QStringLiteral("Short."), QStringLiteral("-"),
                QStringLiteral("Okay"));
    m.show();
    EXPECT_FALSE(m.leftButton()->isVisible());
    EXPECT_TRUE(m.rightButton()->isVisible());
    // Width with the short text, as the reference for the second MyMessage call, which lays out
    // the same open window again.
    const int normal = m.width();
    m.MyMessage(QStringLiteral("Title"), QString(120, QLatin1Char('W')), QStringLiteral("Left"),
                QStringLiteral("Right"));
    EXPECT_GT(m.width(), normal);
    // QRect::right() is the last column inside the rectangle, while the panel's right edge lies
    // just outside it, hence the + 1.
    EXPECT_EQ(m.rightButton()->geometry().right() + 1, m.layoutInfo().panel.right - 16);
    EXPECT_EQ(m.leftButton()->x(), m.layoutInfo().panel.left + 16);
}

TEST(DrawnControls, PaintInTheColoursOfBothLayouts) {
    for (int layout : {kLayoutSunny, kLayoutDark}) {
        // The button is not given a layout, so the current one must be set before it is painted.
        SetCurrentLayout(layout);
        PadButton b(QStringLiteral("Apply"));
        b.resize(110, 33);
        // Idle: the accent at alpha 40 over the dialog background.
        const QColor bg = RoleColor(layout, ColorRole::DialogBackground);
        const QColor accent = RoleColor(layout, ColorRole::Accent);
        const QColor idle = pixel(b, {8, 6});
        // Integer blend of o at alpha 40 over a: a = 200 and o = 100 give (4000 + 43000) / 255 =
        // 184. The tolerance of 2 below absorbs different rounding in the painter.
        auto mix = [](int a, int o) { return (o * 40 + a * (255 - 40)) / 255; };
        EXPECT_NEAR(idle.red(), mix(bg.red(), accent.red()), 2) << layout;
        EXPECT_NEAR(idle.blue(), mix(bg.blue(), accent.blue()), 2) << layout;
        // Held while over it: opaque accent.
        QTest::mousePress(&b, Qt::LeftButton, {}, {50, 15});
        // The held colour needs the pointer over the button as well as the press, so the enter
        // event is sent by hand instead of relying on a real pointer.
        QEnterEvent enter(QPointF(50, 15), QPointF(50, 15), QPointF(50, 15));
        QApplication::sendEvent(&b, &enter);
        EXPECT_EQ(b.tag(), 257);
        // An opaque fill involves no blending, so the colour must match exactly.
        EXPECT_EQ(pixel(b, {10, 8}), accent) << layout;

        // A switch: on-colour track on the right, window background when disabled.
        QImage img(80, 40, QImage::Format_ARGB32);
        img.fill(RoleColor(layout, ColorRole::WindowBackground));
        TSchalterH sw;
        sw.SetWidth(66);
        sw.SetPos({40, 20});
        sw.SetColors(LayoutColor(layout, ColorRole::SwitchOff),
                     LayoutColor(layout, ColorRole::SwitchOn));
        {
            // The painter lives in its own block so that it has finished before pixels are read
            // and before a second painter opens on the same image.
            QPainter p(&img);
            DrawSwitch(p, sw, true, layout, 1.0);
        }
        // While the switch is on, its knob sits at the right, so x 28 falls on the track and x 60
        // on the knob.
        EXPECT_EQ(img.pixelColor(28, 20), RoleColor(layout, ColorRole::SwitchOn)) << layout;
        EXPECT_EQ(img.pixelColor(60, 20), RoleColor(layout, ColorRole::Outline)) << layout;  // knob
        // The image is not cleared in between: the disabled switch has to paint over the track and
        // knob left from the first drawing.
        sw.SetEnabled(false);
        {
            QPainter p(&img);
            DrawSwitch(p, sw, true, layout, 1.0);
        }
        EXPECT_EQ(img.pixelColor(28, 20), RoleColor(layout, ColorRole::WindowBackground)) << layout;
        EXPECT_EQ(img.pixelColor(60, 20), RoleColor(layout, ColorRole::WindowBackground)) << layout;
    }
}

TEST(InfoWindow, ButtonsReportThroughTheSinkWhileTheGateIsOpen) {
    RecordingSink sink;
    NotifyGate gate;
    gate.setEnabled(true);
    InfoWindowRequest r;
    r.text = QStringLiteral("The input level is too low.");
    r.title = QStringLiteral("Note");
    r.leftText = QStringLiteral("Audio");
    r.leftCode = 1;
    r.rightText = QStringLiteral("Close");
    r.rightCode = 0;
    TinfoWindow* w = OpenInfoWindow(r, nullptr, &sink, &gate);
    ASSERT_EQ(CurrentInfoWindow(), w);
    // The note's buttons are areas of the window, so the click is aimed at the rectangle's centre.
    QTest::mouseClick(w, Qt::LeftButton, {}, w->leftButtonRect().center());
    ASSERT_EQ(sink.events().size(), 1u);
    EXPECT_EQ(sink.events()[0], std::make_pair(NotifyCode::InfoClosed, int64_t{1}));

    // A second note closes the first without reporting anything for it.
    TinfoWindow* a = OpenInfoWindow(r, nullptr, &sink, &gate);
    // Opening the next note may delete this one. QPointer turns null in that case, where the plain
    // pointer would dangle.
    QPointer<TinfoWindow> first(a);
    TinfoWindow* b = OpenInfoWindow(r, nullptr, &sink, &gate);
    // Carries out pending deleteLater calls at once, since no event loop is running here to do it.
    // The check below accepts a deleted window as well as a hidden one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    EXPECT_EQ(CurrentInfoWindow(), b);
    EXPECT_EQ(sink.events().size(), 1u);

    // With the gate closed a button reports nothing; the close icon reports 0.
    gate.setEnabled(false);
    // The gate was still open when this window was created, so the test shows that its state
    // counts at the click.
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rightButtonRect().center());
    EXPECT_EQ(sink.events().size(), 1u);
    TinfoWindow* c = OpenInfoWindow(r, nullptr, &sink, &gate);
    QTest::mouseClick(c, Qt::LeftButton, {}, c->closeIconRect().center());
    // The right button's code is also 0, so the growth to two events is what proves that the icon
    // reported.
    ASSERT_EQ(sink.events().size(), 2u);
    EXPECT_EQ(sink.events()[1].second, 0);
}

TEST(InfoWindow, TimesOutAndScrollsLongTexts) {
    RecordingSink sink;
    NotifyGate gate;
    gate.setEnabled(true);
    InfoWindowRequest r;
    r.text = QStringLiteral("Short.");
    r.timeOutMs = 50;
    r.timeOutCode = 6;
    OpenInfoWindow(r, nullptr, &sink, &gate);
    // Runs the event loop so that the 50 ms timer can fire, and returns on the first event. The
    // 3000 ms are only an upper bound for slow machines.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sink.events().empty(); }, 3000));
    EXPECT_EQ(sink.events()[0], std::make_pair(NotifyCode::InfoClosed, int64_t{6}));

    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines << QStringLiteral("Line %1 of the event list").arg(i);
    r.text = lines.join(QLatin1Char('\n'));
    // The request is reused, so the short time-out is cleared before the scrolling checks.
    r.timeOutMs = 0;
    TinfoWindow* w = OpenInfoWindow(r, nullptr, &sink, &gate);
    ASSERT_TRUE(w->scrolls());
    EXPECT_TRUE(w->scrollBar()->isVisible());
    w->scrollBar()->setValue(2);
    // The scroll bar counts lines while topPos counts pixel rows.
    EXPECT_EQ(w->topPos(), 2 * w->lineStep());
    w->scrollBar()->setValue(w->scrollBar()->maximum());
    // The last position shows the end of the text and nothing past it.
    EXPECT_EQ(w->topPos() + w->shownRows(), w->textHeight());
    // The shown height is a whole number of lines, so no line is cut off at the edge.
    EXPECT_EQ(w->shownRows() % w->lineStep(), 0);
    // The sink and gate are locals of this test and the window was given their addresses, so it is
    // closed before they go out of scope.
    CloseInfoWindow();
}
