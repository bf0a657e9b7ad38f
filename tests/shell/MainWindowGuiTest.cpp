// The main window on real widgets: notifications from other threads, the
// close question, a close requested by a signal, and the level display it
// shows in each layout. (shell_render draws every window into PNG files for
// a person to look at.)
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <thread>

#include "calibration/CalLog.h"
#include "calibration/CalLogEdit.h"
#include "calibration/ShowCalTable.h"
#include "data/Daten.h"
#include "data/ProgramClock.h"
#include "display/Colors.h"
#include "display/DrawPrimitives.h"
#include "display/InfoWindow.h"
#include "display/LevelDisplay.h"
#include "display/PadButton.h"
#include "display/TMessage.h"
#include "presets/TextTable.h"
#include "shell/SVProMaster.h"
#include "tests/support/CalibratedSetup.h"
#include "tests/support/ShellWarnings.h"

using namespace sonvera;

namespace {

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetCurrentLanguage(kLangEnglish);
        paths_ = MakeAppPaths(dir_.path(), dir_.filePath(QStringLiteral("data")),
                              dir_.filePath(QStringLiteral("docs")));
        auto settings = test::SettingsWithoutReminders(dir_.filePath(QStringLiteral("s.ini")));
        // A calibrated set-up: the set-up check at start-up reports nothing.
        ASSERT_TRUE(test::SaveCalibratedSettingsRecord(paths_.defaultDatenDatei));
        window_ = std::make_unique<TSVProMaster>(std::move(settings), paths_, QStringList{});
        ASSERT_TRUE(window_->startUp());
        CloseInfoWindow();  // the welcome note
    }
    void TearDown() override {
        window_->setSessionEnding(true);
        window_.reset();
        SetMessageWindowsClosing(false);  // a test that requested the close
    }

    QTemporaryDir dir_;
    AppPaths paths_;
    std::unique_ptr<TSVProMaster> window_;
};

// Answers the next message window with its left or right button.
void answerNext(bool right) {
    QTimer::singleShot(0, [right] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* m = qobject_cast<TTMessage*>(w); m && m->isVisible()) {
                QTest::mouseClick(right ? m->rightButton() : m->leftButton(), Qt::LeftButton);
            }
        }
    });
}

}  // namespace

TEST_F(MainWindowTest, NotificationsFromAnyThreadArriveAndFailingHandlersAreContained) {
    std::atomic<int> calls{0};
    window_->setHandler(NotifyCode{901}, [&](int64_t) { ++calls; });
    window_->setHandler(NotifyCode{902},
                        [](int64_t) { throw std::runtime_error("handler failed"); });
    const int before = window_->handledCount();
    const int failedBefore = window_->failedHandlerCount();
    test::ShellWarnings logged;
    const QStringList& warnings = test::ShellWarnings::lines();
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            window_->notifySink().post(901, i);
        window_->notifySink().post(902, 0);
        window_->notifySink().post(903, 0);  // no handler: ignored
        window_->notifySink().post(901, 0);
    });
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.load() == 51; }, 3000));
    EXPECT_GE(window_->handledCount() - before, 53);
    // The failing handler is counted and logged with its code and reason.
    EXPECT_EQ(window_->failedHandlerCount() - failedBefore, 1);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("902")) &&
                warnings[0].contains(QStringLiteral("handler failed")))
        << warnings[0].toStdString();
}

TEST_F(MainWindowTest, CloseAsksAndOnlyExitCloses) {
    window_->show();
    answerNext(false);  // "Continue App"
    EXPECT_FALSE(window_->close());
    EXPECT_FALSE(window_->core().closed());
    EXPECT_TRUE(window_->core().threadsRunning());
    answerNext(true);  // "Exit"
    EXPECT_TRUE(window_->close());
    EXPECT_TRUE(window_->core().closed());
    EXPECT_FALSE(window_->core().threadsRunning());
    QSettings after(dir_.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    EXPECT_EQ(after.value(QStringLiteral("IamRunning")).toInt(), 0);
    EXPECT_EQ(
        after.value(QStringLiteral("Right")).toInt() - after.value(QStringLiteral("Left")).toInt(),
        window_->normalGeometry().width());
}

TEST_F(MainWindowTest, RequestedCloseEndsAnOpenQuestionAndClosesAfterIt) {
    window_->show();
    // The signal arrives while the close question's event loop runs.
    bool questionOpen = false;
    QTimer::singleShot(0, [&] {
        questionOpen = OpenMessageWindows() == 1;
        window_->requestClose();
    });
    EXPECT_FALSE(window_->close());  // the question was closed, not answered "Exit"
    EXPECT_TRUE(questionOpen);
    EXPECT_EQ(OpenMessageWindows(), 0);
    // The close itself follows once the question's caller has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->core().closed(); }, 5000));
    EXPECT_FALSE(window_->core().threadsRunning());
    EXPECT_FALSE(window_->isVisible());
    QSettings after(dir_.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    EXPECT_EQ(after.value(QStringLiteral("IamRunning")).toInt(), 0);
    EXPECT_TRUE(QFileInfo::exists(paths_.defaultDatenDatei));
    // Later questions take their safe answer without showing a window.
    EXPECT_EQ(ShowMessageWindow(80, 101, 1125, 208, window_.get()), msgresult::kClosed);
}

TEST_F(MainWindowTest, LanguageSwitchRetitlesAndIsStored) {
    window_->notifySink().post(NotifyCode::Language, kLangGerman);
    ASSERT_TRUE(QTest::qWaitFor([&] { return CurrentLanguage() == kLangGerman; }, 3000));
    EXPECT_EQ(window_->core().settings().getInt(QStringLiteral("Lang")), kLangGerman);
    answerNext(false);  // "Zurücksetzen"
    window_->core().settings().set(QStringLiteral("WaveID"), 4);
    EXPECT_TRUE(window_->ResetAllSettings());
    EXPECT_EQ(window_->core().settings().getInt(QStringLiteral("WaveID")), -1);
    SetCurrentLanguage(kLangEnglish);
}

TEST_F(MainWindowTest, SpecialEventListsAsksAndAnnounces) {
    answerNext(true);  // the one button of the event message
    window_->SpecialEvent(QStringLiteral("Audio input stopped"), true, true);
    ASSERT_FALSE(window_->core().eventLines().isEmpty());
    EXPECT_TRUE(
        window_->core().eventLines().first().endsWith(QStringLiteral(": Audio input stopped")));
    // The offscreen desktop has no tray: the balloon becomes an information note.
    ASSERT_NE(CurrentInfoWindow(), nullptr);
    EXPECT_TRUE(CurrentInfoWindow()->isVisible());
    CloseInfoWindow();
}

TEST_F(MainWindowTest, ShowsTheLevelDisplayInTheChosenLayout) {
    auto* display = qobject_cast<TLevelDisplay*>(window_->centralWidget());
    ASSERT_NE(display, nullptr);
    window_->resize(990, 720);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // Idle: the rating field is filled with the layout's neutral colour
    // (light grey in "Sunny", blue-grey in "Dark").
    for (int layout : {kLayoutSunny, kLayoutDark, kLayoutSunny}) {
        const QRgb fieldColour = RoleColor(layout, ColorRole::Neutral).rgb();
        SCOPED_TRACE(layout);
        window_->SetDisplayLayout(layout);
        QApplication::processEvents();
        const QImage img = display->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const Box& top = display->areas().top;
        const Box& f = display->areas().field[0];
        EXPECT_EQ(img.pixel(top.left + f.left + 12, top.top + (f.top + f.bottom) / 2), fieldColour);
        EXPECT_EQ(window_->core().settings().getInt(QStringLiteral("DisplayLayout")), layout);
    }
}

TEST_F(MainWindowTest, CalibrationListOpensOnceAndSavesAnEditedRemarkAtOnce) {
    TCalLog& log = window_->core().calLog();
    log.AddKal(143.5, QStringLiteral("CAL-94"), {}, CalMode::Calibration, 45400.5);
    log.AddOff(-0.2, QStringLiteral("CAL-94"), {}, CalMode::CheckBefore, 45401.5);
    auto openLists = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TShowCalTable*>(w) && w->isVisible()) ++n;
        return n;
    };
    window_->runCommand(Command::CalibrationTable);
    window_->runCommand(Command::CalibrationTable);
    ASSERT_EQ(openLists(), 1);
    TShowCalTable* list = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* l = qobject_cast<TShowCalTable*>(w); l && l->isVisible()) list = l;
    ASSERT_TRUE(list);
    ASSERT_EQ(list->table()->rowCount(), 2);

    // The newest entry (the check) gets a remark through the editor.
    list->table()->selectRow(0);
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* e = qobject_cast<TCalLogEdit*>(w); e && e->isVisible()) {
                QTest::keyClicks(e->mEdit(), QStringLiteral("stage left"));
                QTest::mouseClick(e->okButton(), Qt::LeftButton);
            }
        }
    });
    QTest::mouseClick(list->editButton(), Qt::LeftButton);
    ASSERT_EQ(log.GetEntryRemark(1), QStringLiteral("stage left"));
    // In the file already, as a crash right now would leave it.
    TCalLog onDisk;
    ASSERT_EQ(onDisk.LoadData(window_->core().calLogFile()), LoadOutcome::Loaded);
    ASSERT_EQ(onDisk.NumEntries(), 2);
    EXPECT_EQ(onDisk.GetEntryRemark(1), QStringLiteral("stage left"));

    // Closing frees the window; the command opens a new one.
    list->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(openLists(), 0);
    window_->runCommand(Command::CalibrationTable);
    EXPECT_EQ(openLists(), 1);
}
