// The audio configuration in the desktop program on the private sound server:
// opened from the menu, from the information note and from the "not
// responding" question; a mode shows its group; OK only for a valid choice;
// OK stores the choice and restarts the input on it; Cancel stores nothing.
#include <QComboBox>
#include <QFile>

#include "display/PadButton.h"
#include "shell/IOSelect.h"
#include "tests/shell/DesktopFixture.h"

namespace sonvera::test {
namespace {

constexpr int kBoundMs = 20000;

class IOSelectGuiTest : public DesktopTest {
  protected:
    // Runs `act` on the audio configuration once `open` has opened it (from
    // a timer while its exec runs); `act` closes it. False when it did not
    // open within the bound.
    bool withDialog(const std::function<void()>& open, const std::function<void(TIOSelect&)>& act) {
        bool seen = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* d = qobject_cast<TIOSelect*>(QApplication::activeModalWidget());
            if (!d || seen) return;
            seen = true;
            act(*d);
        });
        poll.start();
        ModalWatchdog watchdog(kBoundMs, [&] { return QStringLiteral("the audio configuration"); });
        open();
        const bool closed =
            QTest::qWaitFor([&] { return seen && !QApplication::activeModalWidget(); }, kBoundMs);
        return closed && !watchdog.fired();
    }
    static void pick(QComboBox* c, const QString& entry) {
        const int i = c->findText(entry);
        ASSERT_GE(i, 0) << entry.toStdString();
        c->setCurrentIndex(i);
    }
    static void key(TIOSelect& d, Qt::Key k) { QTest::keyClick(&d, k); }
    QByteArray storedFile() const {
        QFile f(dir_.filePath(QStringLiteral("s.ini")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(IOSelectGuiTest, OpensFromTheMenuShowsTheGroupOfItsModeAndCancelStoresNothing) {
    QAction* item = window_->action(Command::AudioSetup);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isVisible());
    const AudioChoice before = AudioChoice::Read(window_->core().settings());
    const QByteArray file = storedFile();
    bool groupsFollow = false;
    ASSERT_TRUE(withDialog(
        [&] { item->trigger(); },
        [&](TIOSelect& d) {
            auto shown = [&](IoMode m) {
                return d.group(m)->isVisible() && d.modeMark(m)->selected();
            };
            const bool session = shown(IoMode::Session) && !d.group(IoMode::Wave)->isVisible() &&
                                 !d.group(IoMode::Asio)->isVisible();
            EXPECT_EQ(d.sessionInput()->currentText(), QStringLiteral("Measurement-input"));
            QTest::mouseClick(d.modeMark(IoMode::Wave), Qt::LeftButton);
            const bool wave = shown(IoMode::Wave) && !d.group(IoMode::Session)->isVisible();
            QTest::mouseClick(d.modeMark(IoMode::Asio), Qt::LeftButton);
            const bool jack = shown(IoMode::Asio) && !d.group(IoMode::Wave)->isVisible();
            groupsFollow = session && wave && jack;
            key(d, Qt::Key_Escape);
        }));
    EXPECT_TRUE(groupsFollow);
    EXPECT_EQ(AudioChoice::Read(window_->core().settings()), before);
    EXPECT_EQ(storedFile(), file);
    EXPECT_EQ(window_->core().session().inputName(), QStringLiteral("Measurement-input"));
}

TEST_F(IOSelectGuiTest, OkIsShownOnlyForAValidChoiceAndEnterConfirmsOnlyThen) {
    // A JACK server that no one runs: the JACK mode has nothing to confirm.
    const QByteArray oldServer = qgetenv("JACK_DEFAULT_SERVER");
    qputenv("JACK_DEFAULT_SERVER", "sonvera-no-such-server");
    bool invalidHidden = false, enterIgnored = false, validShown = false;
    const bool opened =
        withDialog([&] { window_->runCommand(Command::AudioSetup); },
                   [&](TIOSelect& d) {
                       QTest::mouseClick(d.modeMark(IoMode::Asio), Qt::LeftButton);
                       invalidHidden = !d.okButton()->isVisible();
                       key(d, Qt::Key_Return);
                       enterIgnored = d.isVisible();
                       QTest::mouseClick(d.modeMark(IoMode::Session), Qt::LeftButton);
                       validShown = d.okButton()->isVisible();
                       key(d, Qt::Key_Return);
                   });
    if (oldServer.isEmpty())
        qunsetenv("JACK_DEFAULT_SERVER");
    else
        qputenv("JACK_DEFAULT_SERVER", oldServer);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(invalidHidden);
    EXPECT_TRUE(enterIgnored);
    EXPECT_TRUE(validShown);
}

TEST_F(IOSelectGuiTest, HoldingTheJackMarkRevealsTheDetailsAndTheyAreStored) {
    bool hiddenFirst = false, shortPressKeeps = false, heldReveals = false;
    ASSERT_TRUE(withDialog(
        [&] { window_->runCommand(Command::AudioSetup); },
        [&](TIOSelect& d) {
            OptionMark* jack = d.modeMark(IoMode::Asio);
            hiddenFirst = !d.asioDetails()->isVisible();
            // The hold, shortened: the mechanism, not the 3 s.
            jack->setHoldMs(50);
            QTest::mousePress(jack, Qt::LeftButton);
            QTest::mouseRelease(jack, Qt::LeftButton);
            QTest::qWait(150);
            shortPressKeeps = d.group(IoMode::Asio)->isVisible() && !d.asioDetails()->isVisible();
            QTest::mousePress(jack, Qt::LeftButton);
            heldReveals = QTest::qWaitFor([&] { return d.asioDetails()->isVisible(); }, 2000);
            QTest::mouseRelease(jack, Qt::LeftButton);
            pick(d.asioSize(), QStringLiteral("256 Bytes"));
            QTest::mouseClick(d.reportAll(), Qt::LeftButton);
            // Back to a mode that can be confirmed here.
            QTest::mouseClick(d.modeMark(IoMode::Session), Qt::LeftButton);
            QTest::mouseClick(d.okButton(), Qt::LeftButton);
        }));
    EXPECT_TRUE(hiddenFirst);
    EXPECT_TRUE(shortPressKeeps);
    EXPECT_TRUE(heldReveals);
    QSettings raw(dir_.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    EXPECT_EQ(raw.value(QStringLiteral("amb")).toInt(), 256);
    EXPECT_EQ(raw.value(QStringLiteral("arar")).toInt(), 1);
}

TEST_F(IOSelectGuiTest, OkStoresTheChoiceAndRestartsTheInputOnIt) {
    ASSERT_TRUE(withDialog([&] { window_->runCommand(Command::AudioSetup); },
                           [&](TIOSelect& d) {
                               pick(d.sessionInput(), QStringLiteral("Render-loopback"));
                               pick(d.sessionOutput(), QStringLiteral("Render-sink"));
                               QTest::mouseClick(d.okButton(), Qt::LeftButton);
                           }));
    ProgramSettings& s = window_->core().settings();
    EXPECT_EQ(s.getString(QStringLiteral("wasIn")), QStringLiteral("render_loop"));
    EXPECT_EQ(s.getString(QStringLiteral("wasOut")), QStringLiteral("render_sink"));
    // On disk at once (the audio group), not only at the close.
    QSettings raw(dir_.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    EXPECT_EQ(raw.value(QStringLiteral("wasIn")).toString(), QStringLiteral("render_loop"));
    // The input runs on the chosen endpoint, and every measurement names it.
    EXPECT_FALSE(window_->core().demoInputRunning());
    EXPECT_EQ(window_->core().session().inputName(), QStringLiteral("Render-loopback"));
}

// The not-responding question's "Audio Setup" opens it too: a real lost
// device is needed for that question (DesktopJackLossTest answers it).
TEST_F(IOSelectGuiTest, TheInformationNoteOpensIt) {
    EXPECT_TRUE(withDialog([&] { window_->notifySink().post(NotifyCode::InfoClosed, 1); },
                           [&](TIOSelect& d) { key(d, Qt::Key_Escape); }));
}

}  // namespace
}  // namespace sonvera::test
