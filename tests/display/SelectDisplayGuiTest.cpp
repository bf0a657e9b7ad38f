// The display selection window as a real widget: rows chosen by the mouse,
// the selected row drawn in the selection colour, "Okay" shown only with a
// selection, and the one result it hands to its receiver.
#include <gtest/gtest.h>

#include <QTest>

#include "display/DrawPrimitives.h"
#include "display/PadButton.h"
#include "display/SelectDisplay.h"
#include "engine/EngineConfig.h"
#include "presets/TextTable.h"
#include "tests/support/RecordingSink.h"

using namespace sonvera;
using sonvera::test::RecordingSink;

namespace {

std::vector<int64_t> results(const RecordingSink& sink) {
    std::vector<int64_t> r;
    for (const auto& [code, arg] : sink.events())
        if (code == NotifyCode::DisplaySelected) r.push_back(arg);
    return r;
}

// The colour at the right end of a row (clear of its text).
QColor rowColour(TSelectDisplay& w, int row) {
    const QRect r = w.rowRect(row);
    return w.grab().toImage().pixelColor(r.right() - 2, r.center().y());
}

}  // namespace

TEST(SelectDisplayWindow, OkayAppearsWithASelectionAndAnswersOnce) {
    SetCurrentLanguage(kLangEnglish);
    for (int layout : {kLayoutSunny, kLayoutDark}) {
        SCOPED_TRACE(layout);
        SetCurrentLayout(layout);
        RecordingSink sink;
        TSelectDisplay w;
        w.SetMeHa(&sink);
        w.setFilters(kFilterA, kFilterC);
        w.SetCurrentId(0, 3);  // the lower left field shows nothing
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_EQ(w.windowTitle(), GetText(90, kLangEnglish));
        EXPECT_FALSE(w.okButton()->isVisible());
        EXPECT_TRUE(w.cancelButton()->isVisible());
        // The buttons sit at the bottom right of the bottom part.
        EXPECT_EQ(w.okButton()->geometry().bottomRight(),
                  QPoint(w.width() - 7, w.bottomRect().bottom() - 6));

        // A heading selects nothing.
        QTest::mouseClick(&w, Qt::LeftButton, {}, w.rowRect(22).center());
        EXPECT_EQ(w.GetCurrentId(), 0);
        EXPECT_FALSE(w.okButton()->isVisible());
        EXPECT_EQ(rowColour(w, 22), RoleColor(layout, ColorRole::WindowBackground));

        QTest::mouseClick(&w, Qt::LeftButton, {}, w.rowRect(26).center());
        EXPECT_EQ(w.GetCurrentId(), 20);
        EXPECT_TRUE(w.okButton()->isVisible());
        EXPECT_EQ(rowColour(w, 26), RoleColor(layout, ColorRole::Selection));
        EXPECT_EQ(rowColour(w, 25), RoleColor(layout, ColorRole::WindowBackground));

        QTest::mouseClick(w.okButton(), Qt::LeftButton);
        QTest::mouseClick(w.cancelButton(), Qt::LeftButton);  // already answered
        EXPECT_EQ(results(sink), (std::vector<int64_t>{0x30014}));
        EXPECT_TRUE(w.answered());
    }
}

TEST(SelectDisplayWindow, CancelEscapeClosingAndTheKeyboard) {
    SetCurrentLanguage(kLangEnglish);
    const std::function<void(TSelectDisplay&)> ways[] = {
        [](TSelectDisplay& w) { QTest::mouseClick(w.cancelButton(), Qt::LeftButton); },
        [](TSelectDisplay& w) { QTest::keyClick(&w, Qt::Key_Escape); },
        [](TSelectDisplay& w) { w.close(); },
    };
    for (const auto& way : ways) {
        RecordingSink sink;
        TSelectDisplay w;
        w.SetMeHa(&sink);
        w.SetCurrentId(2, 1);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        way(w);
        EXPECT_EQ(results(sink), (std::vector<int64_t>{kSelectCancelled}));
    }

    // The keyboard: the arrows choose a row, Enter is "Okay".
    {
        RecordingSink sink;
        TSelectDisplay w;
        w.SetMeHa(&sink);
        w.SetCurrentId(0, 4);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::keyClick(&w, Qt::Key_Return);  // nothing selected yet
        QTest::keyClick(&w, Qt::Key_Down);
        QTest::keyClick(&w, Qt::Key_Down);
        QTest::keyClick(&w, Qt::Key_Return);
        EXPECT_EQ(results(sink), (std::vector<int64_t>{0x40003}));
    }

    // Without a receiver the buttons post nowhere and do not count as answered.
    TSelectDisplay w;
    w.SetCurrentId(2, 1);
    w.show();
    QTest::mouseClick(w.okButton(), Qt::LeftButton);
    EXPECT_FALSE(w.answered());
}
