// The password window and the window-based provider, offscreen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "data/AskPW.h"
#include "presets/TextTable.h"

namespace sonvera {
namespace {

// Presses the button labelled `text` in the modal window that is about to open.
void pressLater(const QString& text) {
    // The call under test blocks in its own event loop, so the click has to be queued beforehand;
    // a timer of 0 ms fires as soon as that loop runs. Each call serves one window.
    QTimer::singleShot(0, [text] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
            if (b->text() == text) return b->click();
        ADD_FAILURE() << "no button " << text.toStdString();
    });
}

TEST(AskPW, EnterConfirmsTheTypedPasswordMaskedUnlessShown) {
    TAskPW dlg(QStringLiteral("Konzert.svm"), kLangEnglish);
    bool mentionsFile = false;
    for (QLabel* l : dlg.findChildren<QLabel*>())
        mentionsFile = mentionsFile || l->text().contains(QStringLiteral("Konzert.svm"));
    EXPECT_TRUE(mentionsFile);
    EXPECT_EQ(dlg.passwordEdit()->echoMode(), QLineEdit::Password);
    dlg.showPasswordBox()->setChecked(true);
    EXPECT_EQ(dlg.passwordEdit()->echoMode(), QLineEdit::Normal);
    dlg.showPasswordBox()->setChecked(false);
    EXPECT_EQ(dlg.passwordEdit()->echoMode(), QLineEdit::Password);

    // Queued before exec(), whose event loop delivers the keys. The blanks around the word must
    // survive, as they are part of the password.
    QTimer::singleShot(0, [&dlg] {
        QTest::keyClicks(dlg.passwordEdit(), QStringLiteral(" geheim "));
        QTest::keyClick(dlg.passwordEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(dlg.password(), QStringLiteral(" geheim "));
}

TEST(AskPW, CancelAndTheWrongPasswordMessage) {
    WindowPasswordProvider provider(kLangEnglish);
    // The labels come from the text table in the provider's language, so the test does not depend
    // on their wording. Text 403 has to give no password or no retry, text 938 a retry.
    pressLater(GetText(403, kLangEnglish));
    EXPECT_FALSE(provider.askPassword(QStringLiteral("a.svm")).has_value());

    pressLater(GetText(938, kLangEnglish));
    EXPECT_TRUE(provider.confirmRetry(QStringLiteral("a.svm"), 1));
    pressLater(GetText(403, kLangEnglish));
    EXPECT_FALSE(provider.confirmRetry(QStringLiteral("a.svm"), 2));
}

// A timer due long before the wait ends fires during it, however busy the
// machine: only a loop that runs can deliver it.
TEST(AskPW, TheWaitKeepsTheEventLoopRunning) {
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(20);
    WaitWithEvents(300);
    // About 15 ticks would fit into 300 ms; one is enough to prove the loop ran.
    EXPECT_GE(ticks, 1);
}

}  // namespace
}  // namespace sonvera

int main(int argc, char** argv) {
    // Has to be set before the QApplication is built, because that is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets need a living QApplication, so this program has its own main and keeps the object
    // until all tests have run.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
