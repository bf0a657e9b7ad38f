// The options dialog and the basic settings on real widgets, opened from the
// main window as the operator opens them: the menu, the clock line's address
// part, the limits panel, the start-up until the basic settings were
// confirmed once, and a preset file on the command line.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "data/Daten.h"
#include "display/InfoWindow.h"
#include "display/LayoutTabWidget.h"
#include "display/LevelDisplay.h"
#include "display/PadButton.h"
#include "display/TMessage.h"
#include "network/IpHandling.h"
#include "presets/OptionenMessung.h"
#include "presets/SVPreset.h"
#include "presets/TextTable.h"
#include "shell/Grundeinstellung.h"
#include "shell/SVProMaster.h"
#include "shell/SvpOptionen.h"
#include "tests/support/CalibratedSetup.h"

using namespace sonvera;

namespace {

// Runs `operate` on the first modal window of type W once it is open.
template <typename W>
void whenOpen(std::function<void(W&)> operate) {
    // On the heap because it outlives this call: whenOpen() returns at once, and the timer fires
    // later inside the event loop of the modal window. Callers therefore queue it before the step
    // that opens the window, since that step does not return until the window closes.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, operate] {
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
            // Stopped before `operate` runs, as clicks in there can spin the event loop and a
            // second tick would operate the window twice. deleteLater() and not delete, because
            // this lambda belongs to the timer's own connection and is still running.
            poll->stop();
            poll->deleteLater();
            operate(*w);
        }
    });
    poll->start();
}

// SetUp() only prepares the paths and the calibrated record; each test calls start() itself, so it
// can first change settings, pass arguments or queue a whenOpen() for a window that comes during
// start-up.
class OptionsGuiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetCurrentLanguage(kLangEnglish);
        paths_ = MakeAppPaths(dir_.path(), dir_.filePath(QStringLiteral("data")),
                              dir_.filePath(QStringLiteral("docs")));
        ASSERT_TRUE(test::SaveCalibratedSettingsRecord(paths_.defaultDatenDatei));
    }
    // `configure` sees the settings before the main window takes ownership of them, so its changes
    // are in force when startUp() runs. An empty function is skipped.
    void start(std::function<void(ProgramSettings&)> configure = {}, QStringList args = {}) {
        auto settings = test::SettingsWithoutReminders(dir_.filePath(QStringLiteral("s.ini")));
        if (configure) configure(*settings);
        window_ = std::make_unique<TSVProMaster>(std::move(settings), paths_, args);
        ASSERT_TRUE(window_->startUp());
        QCoreApplication::processEvents();
        CloseInfoWindow();  // the welcome note
    }
    void TearDown() override {
        // TearDown() also runs after a failed assertion in SetUp(), when no window exists yet.
        if (window_) window_->setSessionEnding(true);
        window_.reset();
    }
    // The settings belong to the window's core, so this is valid only between start() and
    // TearDown().
    ProgramSettings& settings() { return window_->core().settings(); }

    QTemporaryDir dir_;
    AppPaths paths_;
    std::unique_ptr<TSVProMaster> window_;
};

}  // namespace

TEST_F(OptionsGuiTest, MenuOpensTheOptionsOnTheLastConfirmedPageAndApplies) {
    start();
    QAction* resetPeak = window_->action(Command::ResetVuPeak);
    ASSERT_NE(resetPeak, nullptr);
    EXPECT_FALSE(resetPeak->isVisible());
    // No page has this number, so a dialog that never opened is not mistaken for one opened on
    // page 0.
    int shownPage = -1;
    whenOpen<TsvpOptionen>([&](TsvpOptionen& d) {
        shownPage = d.GetSelectedWindowID();
        d.Select_Window(3);
        d.combo(OptionsList::Release)->setCurrentIndex(7);  // "Infinite (Peak Hold)"
        d.combo(OptionsList::Front)->setCurrentIndex(3);
        d.combo(OptionsList::Threshold)->setCurrentIndex(6);
        // The port edit accepts only ports a socket can bind.
        EXPECT_EQ(d.portEdit()->minimum(), 1);
        EXPECT_EQ(d.portEdit()->maximum(), 65535);
        QTest::mouseClick(d.applyButton(), Qt::LeftButton);
    });
    // Returns only after the dialog has closed, so the checks below already see what was applied.
    window_->action(Command::Options)->trigger();
    EXPECT_EQ(shownPage, 0);
    // List positions are not always the stored values: release entry 7 is stored as 0.0 and
    // threshold entry 6 as -1, while front entry 3 is stored as 3.
    EXPECT_EQ(settings().getFloat(QStringLiteral("RLZ")), 0.0);
    EXPECT_EQ(settings().getInt(QStringLiteral("AEMode")), 3);
    EXPECT_EQ(settings().getInt(QStringLiteral("AELimit")), -1);
    EXPECT_TRUE(resetPeak->isVisible()) << "peaks held until reset offer the reset";

    // The options group reached the store at once.
    QSettings stored(dir_.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("RLZ")).toDouble(), 0.0);

    // Next time the menu opens the page confirmed last; Escape cancels.
    whenOpen<TsvpOptionen>([&](TsvpOptionen& d) {
        shownPage = d.GetSelectedWindowID();
        d.combo(OptionsList::Release)->setCurrentIndex(2);
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    window_->action(Command::Options)->trigger();
    // Page 3 was in front when the first dialog was applied. The release entry 2 chosen before
    // Escape is dropped, so RLZ keeps its 0.0.
    EXPECT_EQ(shownPage, 3);
    EXPECT_EQ(settings().getFloat(QStringLiteral("RLZ")), 0.0);
    EXPECT_TRUE(resetPeak->isVisible());
}

TEST_F(OptionsGuiTest, ClockLineAddressOpensTheCommunicationPageAtItsCorner) {
    start();
    window_->resize(990, 720);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    int page = -1;
    QRect at;
    whenOpen<TsvpOptionen>([&](TsvpOptionen& d) {
        page = d.GetSelectedWindowID();
        // Read while the dialog is still open, and with the window frame, because the frame's
        // corner is what gets placed.
        at = d.frameGeometry();
        d.reject();
    });
    const QPoint corner(200, 150);
    emit window_->levelDisplay()->addressClicked(corner);
    EXPECT_EQ(page, 2);
    // Its top-left corner there, as far as the screen's work area allows.
    const QRect area = window_->screen()->availableGeometry();
    // A dialog larger than the work area counts as being just as large as the area, which puts its
    // corner at the area's own corner.
    const int w = std::min(at.width(), area.width()), h = std::min(at.height(), area.height());
    // QRect::right() is left + width - 1, hence the + 1. With a work area of 0 to 799 and a dialog
    // 700 wide, the corner at 200 moves to min(200, 800 - 700) = 100.
    EXPECT_EQ(at.left(), std::max(area.left(), std::min(corner.x(), area.right() + 1 - w)));
    EXPECT_EQ(at.top(), std::max(area.top(), std::min(corner.y(), area.bottom() + 1 - h)));
}

TEST_F(OptionsGuiTest, CommunicationPageSwitchesAndNoAddress) {
    start();
    TnetInfo a;
    a.ipV4 = QStringLiteral("192.168.1.5");
    a.adapter = QStringLiteral("eth0");
    a.info = QStringLiteral("eth0: Network adapter");
    // Both entries carry the same address on purpose: switching entry 1 must leave entry 0 off, so
    // the switches have to go by position and not by address.
    TIpHandling two({a, a});
    TDaten record;
    SvpOptionenModel model;
    model.Fill(settings(), record, two);
    model.Select_Window(2);
    TsvpOptionen d(model);
    d.show();
    // The switch position is read from the laid-out list, so the window has to be on screen first.
    // This dialog is shown without a modal loop, and the test can drive it directly.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_TRUE(d.addressLabel()->isVisible());
    AddressList* list = d.addressList();
    const QRect sw = list->switchRect(1);
    // A click on the "on" half switches address 1 on, on the "off" half off.
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(sw.right() - 1, sw.center().y()));
    EXPECT_TRUE(model.IsIpActive(1));
    EXPECT_FALSE(model.IsIpActive(0));
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(sw.left() + 1, sw.center().y()));
    EXPECT_FALSE(model.IsIpActive(1));

    // Without an adapter there is no address to explain, and the label stays hidden even though
    // the page itself is shown.
    TIpHandling none(std::vector<TnetInfo>{});
    SvpOptionenModel empty;
    empty.Fill(settings(), record, none);
    empty.Select_Window(2);
    TsvpOptionen e(empty);
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    EXPECT_FALSE(e.addressLabel()->isVisible());
}

TEST_F(OptionsGuiTest, BasicSettingsFromTheMenuAndAtStartUpUntilConfirmed) {
    // A first start: the basic settings come; cancelled, they come again.
    bool asked = false;
    // Queued before start(), because the basic settings open during start-up and would otherwise
    // wait there for an operator.
    whenOpen<TGrundeinstellung>([&](TGrundeinstellung& d) {
        asked = true;
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    start([](ProgramSettings& s) { s.writeMarker(QStringLiteral("GrundEinstellung"), false); });
    EXPECT_TRUE(asked);
    // Cancelling must leave the marker false, since it is what makes the window come at the next
    // start.
    EXPECT_FALSE(settings().getBool(QStringLiteral("GrundEinstellung")));

    // From the menu: class 1, a 500-day interval shows as 360, applied.
    settings().set(QStringLiteral("kalIntervall"), 500);
    whenOpen<TGrundeinstellung>([&](TGrundeinstellung& d) {
        // The field shows 360 for the stored 500, and applying writes back what the field shows,
        // so the store holds 360 afterwards although nobody edited the interval.
        EXPECT_EQ(d.kalInterval()->value(), 360);
        QTest::mouseClick(d.view(BasicBox::Class1), Qt::LeftButton);
        QTest::mouseClick(d.view(BasicBox::Pw), Qt::LeftButton);  // no password offered
        // Return confirms the window just as its apply button does.
        QTest::keyClick(&d, Qt::Key_Return);
    });
    window_->action(Command::Configuration)->trigger();
    EXPECT_TRUE(settings().getBool(QStringLiteral("GrundEinstellung")));
    EXPECT_EQ(settings().getInt(QStringLiteral("Precision")), 1);
    EXPECT_EQ(settings().getInt(QStringLiteral("kalIntervall")), 360);
    EXPECT_FALSE(settings().getBool(QStringLiteral("allowPW")));
    EXPECT_FALSE(settings().getBool(QStringLiteral("forcePW")));
}

TEST_F(OptionsGuiTest, FirstStartSwitchesToTwoMicrophonesWithoutAQuestion) {
    int questions = 0;
    // Unlike whenOpen(), this timer keeps running and looks at every top-level window, so it
    // counts each message that appears. It also answers them: an unexpected question then fails
    // the count below instead of blocking the test in its modal loop.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<TTMessage*>(w); m && m->isVisible()) {
                ++questions;
                QTest::mouseClick(m->rightButton(), Qt::LeftButton);
            }
    });
    watch.start(10);
    whenOpen<TGrundeinstellung>([](TGrundeinstellung& d) {
        QTest::mouseClick(d.view(BasicBox::Two), Qt::LeftButton);
        QTest::mouseClick(d.view(BasicBox::Vu1), Qt::LeftButton);
        QTest::mouseClick(d.applyButton(), Qt::LeftButton);
    });
    // Both timers are already running here, as the basic settings and a possible question would
    // appear inside this call.
    start([](ProgramSettings& s) { s.writeMarker(QStringLiteral("GrundEinstellung"), false); });
    watch.stop();
    EXPECT_EQ(questions, 0);
    EXPECT_TRUE(settings().getBool(QStringLiteral("useTwoMics")));
    EXPECT_EQ(settings().getInt(QStringLiteral("vuAssign")), 1);
    EXPECT_TRUE(settings().getBool(QStringLiteral("GrundEinstellung")));
}

TEST_F(OptionsGuiTest, LimitsPanelOpensTheMeasurementOptions) {
    start();
    bool opened = false;
    whenOpen<TOptionenMessung>([&](TOptionenMessung& d) {
        opened = true;
        d.reject();
    });
    // The dialog runs inside this emit, so `opened` is settled when it returns.
    emit window_->levelDisplay()->limitsClicked(false);
    EXPECT_TRUE(opened);
}

TEST_F(OptionsGuiTest, PresetFileOnTheCommandLineBecomesThePresetInForce) {
    TSVPreset own = DinPreset();
    // Both limits are changed before the preset is written, and the check for 100 at the end shows
    // that the figures came from the file.
    own.messungen[0].Rot = 100;
    own.messungen[0].Gelb = 96;
    const QString file = dir_.filePath(QStringLiteral("venue.SVO"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(PresetToIni(own));
    // Closing flushes the buffered text, so the program finds the complete file when it starts.
    f.close();
    start({}, {file});
    // Gives work that the start-up left in the event queue a turn before the preset is checked.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    CloseInfoWindow();
    EXPECT_EQ(window_->core().session().currentPreset().messungen[0].Rot, 100);
    // A preset taken from a file is remembered under the user's id, the same one that a preset set
    // up in the measurement options gets.
    EXPECT_EQ(settings().getInt(QStringLiteral("LastPresetId")), TSVPresetHandler::kUserId);
}
