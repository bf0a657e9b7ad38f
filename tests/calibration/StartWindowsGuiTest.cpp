// The start check and the headroom warning as real widgets: each way of
// closing them gives its result, and the description typed into the
// headroom warning comes back whichever button closed it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <functional>

#include "calibration/IKal.h"
#include "calibration/ILevel.h"
#include "display/PadButton.h"
#include "presets/TextTable.h"

namespace sonvera {
namespace {

// Runs `act` on the first visible window of type W once its event loop runs.
template <typename W>
void actOn(const std::function<void(W&)>& act) {
    // The call has to be queued before the window opens, because showing it blocks until it
    // closes; the zero timer then fires inside the window's own event loop. The lambda holds a
    // copy of act, since the function has returned by then.
    QTimer::singleShot(0, [act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Returning after the first match keeps act from running twice and ends the walk over
            // the widgets once act may have closed one. The visibility test skips windows that
            // exist but are not open.
            if (auto* m = qobject_cast<W*>(w); m && m->isVisible()) return act(*m);
        }
    });
}

// A start with a calibration from yesterday under a preset that checks its
// age: every line, the calibration button and the start button are shown.
StartCheckContent yesterdaysCalibration() {
    // Postcode and street stay empty, so the location line is just the town.
    StartCheckFacts f;
    f.langId = kLangEnglish;
    f.veranstaltung = QStringLiteral("Stadtfest");
    f.ort = QStringLiteral("Musterstadt");
    f.preset = DinPreset();
    f.presetName = f.preset.InfoE;
    f.fileName = QStringLiteral("/m/a.svm");
    f.now = 46000.5;
    // Exactly one day, 45999.5 against 46000.5, is the smallest age that already counts as old.
    f.calTime = f.now - 1;
    return BuildStartCheck(f);
}

TEST(StartCheckWindow, EachWayOfClosingGivesItsResult) {
    SetCurrentLanguage(kLangEnglish);
    const StartCheckContent content = yesterdaysCalibration();
    // The cases below click the calibration button and the calibration lines. If either were
    // absent, the click would not close the window and the blocking call would not return.
    ASSERT_TRUE(content.calibrateVisible);
    ASSERT_FALSE(content.errorLines.isEmpty());
    auto click = [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); };
    // The text areas are rectangles painted on the window, not widgets, so the click goes to the
    // window at a position. Two pixels inwards keeps it off the edge. ASSERT_FALSE leaves just
    // this lambda, which must therefore return void.
    auto clickAt = [](TiKal& k, QRect area) {
        ASSERT_FALSE(area.isEmpty());
        QTest::mouseClick(&k, Qt::LeftButton, {}, area.topLeft() + QPoint(2, 2));
    };
    struct Case {
        const char* name;
        std::function<void(TiKal&)> act;
        StartCheckResult expected;
    };
    const Case cases[] = {
        {"calibrate button", [&](TiKal& k) { click(k.calibrateButton()); },
         StartCheckResult::Calibrate},
        {"start button", [&](TiKal& k) { click(k.startButton()); }, StartCheckResult::Go},
        {"cancel button", [&](TiKal& k) { click(k.cancelButton()); }, StartCheckResult::Cancel},
        {"calibration lines", [&](TiKal& k) { clickAt(k, k.errorArea()); },
         StartCheckResult::Calibrate},
        {"preset lines", [&](TiKal& k) { clickAt(k, k.modeArea()); }, StartCheckResult::Options},
        {"location lines", [&](TiKal& k) { clickAt(k, k.locationArea()); },
         StartCheckResult::ReportData},
        {"escape", [](TiKal& k) { QTest::keyClick(&k, Qt::Key_Escape); }, StartCheckResult::Cancel},
        {"stray enter, then cancel",
         [&](TiKal& k) {
             // Return must not trigger a button by itself; the window has to stay open until
             // Cancel is clicked.
             QTest::keyClick(&k, Qt::Key_Return);
             EXPECT_TRUE(k.isVisible());
             click(k.cancelButton());
         },
         StartCheckResult::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Capturing c by reference is sound because ShowStartCheck() returns only after the window
        // has closed, within the same pass of the loop.
        actOn<TiKal>([&c](TiKal& k) {
            // Text 270 replaces the usual 316 on the start button when the calibration is old.
            EXPECT_EQ(k.startButton()->label(), GetText(270));
            c.act(k);
        });
        EXPECT_EQ(ShowStartCheck(content, nullptr), c.expected);
    }
}

TEST(StartCheckWindow, WithoutCalibrationOnlyCalibrateOrCancelRemain) {
    SetCurrentLanguage(kLangEnglish);
    StartCheckFacts f;  // calibration time 0
    f.langId = kLangEnglish;
    f.preset = DinPreset();
    StartCheckContent content = BuildStartCheck(f);
    // Both start out opposite to what is expected, so the checks fail if the lambda never runs.
    bool startShown = true, calibrateShown = false;
    int height = 0;
    actOn<TiKal>([&](TiKal& k) {
        // Visibility has to be read while the window is open, since a child of a closed window
        // reports itself as not visible.
        startShown = k.startButton()->isVisible();
        calibrateShown = k.calibrateButton()->isVisible();
        height = k.height();
        QTest::mouseClick(k.cancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(ShowStartCheck(content, nullptr), StartCheckResult::Cancel);
    EXPECT_FALSE(startShown);
    EXPECT_TRUE(calibrateShown);
    // The window grows with its text.
    content.modeLines << content.modeLines << content.modeLines;
    // Each << appends the list as it stands, so n lines became 2n and then 4n. The height is
    // compared without showing this window, so setContent() itself must do the resizing.
    TiKal taller;
    taller.setContent(content);
    EXPECT_GT(taller.height(), height);
}

TEST(HeadroomWindow, TheDescriptionComesBackWhicheverButtonCloses) {
    SetCurrentLanguage(kLangEnglish);
    const HeadroomContent content =
        BuildHeadroomWarning(120.0, QStringLiteral("Limiter"), kLangEnglish);
    struct Case {
        std::function<PadButton*(TiLevel&)> button;
        HeadroomResult expected;
    };
    // The buttons are looked up through functions because the window does not exist until
    // ShowHeadroomWarning() creates it, anew for each case.
    const Case cases[] = {
        {[](TiLevel& w) { return w.cancelButton(); }, HeadroomResult::Cancel},
        {[](TiLevel& w) { return w.calibrateButton(); }, HeadroomResult::Calibrate},
        {[](TiLevel& w) { return w.startButton(); }, HeadroomResult::Go},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.expected));
        QString shown;
        actOn<TiLevel>([&](TiLevel& w) {
            // Read before typing, to show that the text from the content reached the field.
            shown = w.mLimit()->toPlainText();
            // Without this the typed words could land in front of the existing text, as the cursor
            // need not stand at its end.
            w.mLimit()->moveCursor(QTextCursor::End);
            QTest::keyClicks(w.mLimit(), QStringLiteral(" in the processor"));
            QTest::mouseClick(c.button(w), Qt::LeftButton);
        });
        const HeadroomAnswer a = ShowHeadroomWarning(content, nullptr);
        EXPECT_EQ(shown, "Limiter");
        EXPECT_EQ(a.result, c.expected);
        // Holds for Cancel as well: the edited text is returned along with the result and is not
        // dropped when the start is called off.
        EXPECT_EQ(a.limitText, "Limiter in the processor");
    }
}

}  // namespace
}  // namespace sonvera
