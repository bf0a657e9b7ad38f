// Changing what a level field shows, as the operator does it: a click on the
// field opens its note, "CHANGE DISPLAY" opens the display selection, a row
// and "Okay" set the field's mode, which is stored and comes back after a
// restart; "Cancel" changes nothing.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "display/InfoWindow.h"
#include "display/LevelDisplay.h"
#include "display/PadButton.h"
#include "display/SelectDisplay.h"
#include "display/TMessage.h"
#include "presets/TextTable.h"
#include "shell/SVProMaster.h"
#include "tests/support/CalibratedSetup.h"

using namespace sonvera;

namespace {

class SelectDisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetCurrentLanguage(kLangEnglish);
        paths_ = MakeAppPaths(dir_.path(), dir_.filePath(QStringLiteral("data")),
                              dir_.filePath(QStringLiteral("docs")));
        ASSERT_TRUE(test::SaveCalibratedSettingsRecord(paths_.defaultDatenDatei));
        start();
    }
    void TearDown() override { stop(); }

    // Starts the main window on the settings file of this test.
    void start() {
        window_ = std::make_unique<TSVProMaster>(
            test::SettingsWithoutReminders(dir_.filePath(QStringLiteral("s.ini"))), paths_,
            QStringList{});
        ASSERT_TRUE(window_->startUp());
        CloseInfoWindow();  // the welcome note
        window_->resize(990, 720);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        display_ = qobject_cast<TLevelDisplay*>(window_->centralWidget());
        ASSERT_NE(display_, nullptr);
    }
    void stop() {
        if (!window_) return;
        window_->setSessionEnding(true);
        window_.reset();
    }

    // Clicks level field 0..3, then the note's "CHANGE DISPLAY".
    void clickChangeDisplay(int field) {
        const Box& area = field < 2 ? display_->areas().top : display_->areas().mid;
        const Box& f = display_->areas().field[field];
        const QPoint at(area.left + (f.left + f.right) / 2, area.top + (f.top + f.bottom) / 2);
        QWidget* target = display_->childAt(at);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(display_, at));
        TinfoWindow* note = CurrentInfoWindow();
        ASSERT_NE(note, nullptr);
        QTest::mouseClick(note, Qt::LeftButton, {}, note->rightButtonRect().center());
    }

    // The visible selection windows.
    static std::vector<TSelectDisplay*> selections() {
        std::vector<TSelectDisplay*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<TSelectDisplay*>(w); s && s->isVisible()) found.push_back(s);
        return found;
    }
    TSelectDisplay* waitForSelection() {
        if (!QTest::qWaitFor([] { return selections().size() == 1; }, 3000)) return nullptr;
        return selections().front();
    }

    QTemporaryDir dir_;
    AppPaths paths_;
    std::unique_ptr<TSVProMaster> window_;
    TLevelDisplay* display_ = nullptr;
};

}  // namespace

TEST_F(SelectDisplayTest, OkayChangesTheFieldAndTheChoiceSurvivesARestart) {
    ASSERT_EQ(display_->fieldModes(), (std::array<int, 4>{2, 1, 3, 4}));
    clickChangeDisplay(2);  // lower left
    QPointer<TSelectDisplay> sel = waitForSelection();
    ASSERT_TRUE(sel);
    EXPECT_EQ(sel->windowTitle(), GetText(90, kLangEnglish));
    EXPECT_EQ(sel->GetCurrentId(), 3);

    // Asking again (here for the top field) reuses the open window.
    clickChangeDisplay(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sel && sel->GetCurrentId() == 2; }, 3000));
    EXPECT_EQ(selections().size(), 1u);
    EXPECT_EQ(sel->windowTitle(), GetText(94, kLangEnglish));
    clickChangeDisplay(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sel && sel->GetCurrentId() == 3; }, 3000));

    // "RMS dB(C) Slow", the last row.
    QTest::mouseClick(sel, Qt::LeftButton, {}, sel->rowRect(26).center());
    ASSERT_EQ(sel->GetCurrentId(), 20);
    QTest::mouseClick(sel->okButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sel.isNull(); }, 3000));  // freed
    EXPECT_EQ(display_->fieldModes(), (std::array<int, 4>{2, 1, 20, 4}));
    EXPECT_EQ(display_->fieldView(2).label, ModeLabel(20, display_->config(), display_->values()));
    EXPECT_EQ(window_->core().settings().getInt(QStringLiteral("UntenL")), 20);

    stop();
    start();
    EXPECT_EQ(display_->fieldModes(), (std::array<int, 4>{2, 1, 20, 4}));
    EXPECT_EQ(window_->core().settings().getInt(QStringLiteral("UntenL")), 20);
}

TEST_F(SelectDisplayTest, CancelChangesNothing) {
    clickChangeDisplay(1);  // middle
    QPointer<TSelectDisplay> sel = waitForSelection();
    ASSERT_TRUE(sel);
    EXPECT_EQ(sel->GetCurrentId(), 1);
    QTest::mouseClick(sel, Qt::LeftButton, {}, sel->rowRect(23).center());
    ASSERT_EQ(sel->GetCurrentId(), 13);
    QTest::mouseClick(sel->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sel.isNull(); }, 3000));
    EXPECT_EQ(display_->fieldModes(), (std::array<int, 4>{2, 1, 3, 4}));
    EXPECT_EQ(window_->core().settings().getInt(QStringLiteral("Mitte")), 1);

    // A new request after the answer gets a new window.
    clickChangeDisplay(1);
    QPointer<TSelectDisplay> again = waitForSelection();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetCurrentId(), 1);
}
