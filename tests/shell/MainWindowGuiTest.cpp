// The main window on real widgets: notifications from other threads, the
// close question, and the rendering of every window of the shell and the
// display controls into PNG files for a person to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <thread>

#include "Colors.h"
#include "DrawPrimitives.h"
#include "PadButton.h"
#include "ProgramClock.h"
#include "SVProMain.h"
#include "TextTable.h"
#include "uGr32Neu.h"
#include "uInfoWindow.h"
#include "uSVCheck.h"
#include "uSVType.h"
#include "uStartUp.h"
#include "uTMessage.h"

using namespace sonvera;

namespace {

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetCurrentLanguage(kLangEnglish);
        paths_ = MakeAppPaths(dir_.path(), dir_.filePath(QStringLiteral("data")),
                              dir_.filePath(QStringLiteral("docs")));
        auto settings = std::make_unique<ProgramSettings>(
            std::make_unique<QSettings>(dir_.filePath(QStringLiteral("s.ini")),
                                        QSettings::IniFormat),
            SettingsContext{});
        settings->readGroup('A');
        // No calibration or verification reminder at start-up.
        settings->writeMarker(QStringLiteral("kalErinnern"), false);
        settings->writeMarker(QStringLiteral("offErinnern"), false);
        // A calibrated set-up: the set-up check at start-up reports nothing.
        QDir().mkpath(QFileInfo(paths_.defaultDatenDatei).absolutePath());
        TDaten setup;
        setup.SetCalVal(120.0);
        setup.SetCalTime(ProgramNow() - 1);
        ASSERT_TRUE(setup.SaveToFile(paths_.defaultDatenDatei, QString()));
        window_ = std::make_unique<TSVProMaster>(std::move(settings), paths_, QStringList{});
        ASSERT_TRUE(window_->startUp());
        CloseInfoWindow();  // the welcome note
    }
    void TearDown() override {
        window_->setSessionEnding(true);
        window_.reset();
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
    window_->setHandler(901, [&](int64_t) { ++calls; });
    window_->setHandler(902, [](int64_t) { throw std::runtime_error("handler failed"); });
    const int before = window_->handledCount();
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

TEST_F(MainWindowTest, LanguageSwitchRetitlesAndIsStored) {
    window_->notifySink().post(TSVProMaster::kCodeLanguage, kLangGerman);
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

namespace {

// Every drawn control in its states, for the screenshots.
class ControlGallery : public QWidget {
  public:
    ControlGallery() { resize(640, 430); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int layout = CurrentLayout();
        p.fillRect(rect(), RoleColor(layout, ColorRole::WindowBackground));
        const int tags[] = {0, 1, 257, 256};
        for (int i = 0; i < 4; ++i) {
            DrawPadButton(p, QRect(16 + i * 150, 16, 130, 33),
                          QStringLiteral("Tag %1").arg(tags[i]), tags[i], layout, 1.0,
                          {false, true, true});
        }
        for (int i = 0; i < 3; ++i) {
            TSchalterH sw;
            sw.SetWidth(66);
            sw.SetPos({60 + i * 120, 90});
            sw.SetColors(LayoutColor(layout, ColorRole::SwitchOff),
                         LayoutColor(layout, ColorRole::SwitchOn));
            sw.SetEnabled(i != 2);
            DrawSwitch(p, sw, i >= 1, layout, 1.0);
        }
        for (int i = 0; i < 4; ++i) {
            TSelBox box;
            box.SetStatus(i % 2 == 0, i < 2);
            box.SetLabel(QStringLiteral("Option %1").arg(i + 1));
            p.save();
            p.translate(16 + i * 150, 125);
            PaintSelBox(p, QSize(140, 24), box, layout);
            p.restore();
        }
        const Box rounded{16, 170, 296, 270}, square{316, 170, 596, 270};
        DrawFieldFrame(p, rounded, StateColor(layout, 1), kFieldRadius, true, true, layout);
        DrawProgressBar(p, rounded, kFieldRadius, 0.97, layout);
        DrawFieldFrame(p, square, StateColor(layout, 3), 0, true, true, layout);
        DrawProgressBar(p, square, 0, 0.6, layout);
        for (int kind = 0; kind < 3; ++kind) {
            p.save();
            p.translate(16 + kind * 110, 285);
            DrawNoticeSymbol(p, QSize(100, 100), kind, 1.0, layout);
            p.restore();
        }
        p.save();
        p.translate(350, 285);
        DrawNoticeSymbolSquare(p, QSize(60, 60), 2, 1.0, layout);
        p.restore();
        p.save();
        p.translate(16, 390);
        DrawHintLine(p, QSize(600, 32), 1.0, layout, GetText(622));
        p.restore();
    }
};

QString shotDir() {
    const QString dir =
        QStringLiteral(SONVERA_SCREENSHOT_DIR "/") + QGuiApplication::platformName();
    QDir().mkpath(dir);
    return dir;
}

void save(QWidget& w, const QString& name) {
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.grab().save(QDir(shotDir()).filePath(name + QStringLiteral(".png"))));
}

}  // namespace

// Renders every window of the shell and the display in both layouts into
// <build>/screenshots/<platform>/. Under a virtual X server:
//   SONVERA_KEEP_QPA=1 QT_QPA_PLATFORM=xcb xvfb-run -a shell_gui_tests
//   --gtest_filter='*Screenshots'
TEST_F(MainWindowTest, Screenshots) {
    for (int layout : {kLayoutSunny, kLayoutDark}) {
        const QString tag =
            layout == kLayoutSunny ? QStringLiteral("sunny") : QStringLiteral("dark");
        window_->SetDisplayLayout(layout);
        window_->resize(990, 720);
        window_->show();
        save(*window_, QStringLiteral("main_") + tag);

        TStartUp splash;
        splash.show();
        save(splash, QStringLiteral("splash_") + tag);

        TTMessage question(window_.get());
        question.MyMessage(GetText(101), GetText(80), GetText(1125), GetText(208));
        question.show();
        save(question, QStringLiteral("message_close_") + tag);
        TTMessage reset(window_.get());
        reset.MyMessage(GetText(852), GetText(853) + QStringLiteral("\n\n") + GetText(854),
                        GetText(1122), GetText(403));
        reset.show();
        save(reset, QStringLiteral("message_reset_") + tag);
        TTMessage one(window_.get());
        one.MyMessage(GetText(861), QStringLiteral("Audio input stopped at 23:41:07."), QString(),
                      GetText(1054));
        one.show();
        save(one, QStringLiteral("message_one_button_") + tag);

        InfoWindowRequest r;
        r.title = QStringLiteral("Sonvera Pro, Version 0.1.0.0");
        r.text = GetText(568) + QStringLiteral("\n\n") + GetText(573);
        r.rightText = GetText(562);
        r.rightCode = 0;
        TinfoWindow* info = OpenInfoWindow(r, window_.get(), nullptr, nullptr);
        save(*info, QStringLiteral("info_welcome_") + tag);
        QStringList lines;
        for (int i = 0; i < 120; ++i)
            lines << QStringLiteral("23:%1:07: Level above the warning value")
                         .arg(i % 60, 2, 10, QLatin1Char('0'));
        r.text = lines.join(QLatin1Char('\n'));
        r.leftText = QStringLiteral("Audio");
        r.leftCode = 1;
        TinfoWindow* tall = OpenInfoWindow(r, window_.get(), nullptr, nullptr);
        tall->scrollBar()->setValue(5);
        save(*tall, QStringLiteral("info_scrolling_") + tag);
        CloseInfoWindow();

        ControlGallery gallery;
        gallery.show();
        save(gallery, QStringLiteral("controls_") + tag);
    }
}
