/*
 * Puts the questions around loading and saving a measurement file to the user in modal windows and
 * returns the answers as plain values. TAskPW builds the password prompt and Ask runs it; the
 * provider's yes/no methods each show a message box and compare the clicked button with the one
 * that means yes. These calls block their caller in a local event loop while the GUI goes on
 * handling events, and the pause between password tries works the same way.
 */
#include "data/AskPW.h"

#include <QCheckBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {
namespace {

namespace files = textid::files;
namespace button = textid::button;

// Replaces every "%s" in a single pass, so a "%s" or "%1" within the inserted name stays as it is.
QString fill(QString text, const QString& arg) {
    return text.replace(QStringLiteral("%s"), arg);
}

}  // namespace

TAskPW::TAskPW(const QString& fileName, int langId, QWidget* parent) : QDialog(parent) {
    setWindowTitle(GetText(files::kEncryption, langId));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(fill(GetText(files::kPasswordPrompt, langId), fileName), this);
    label->setWordWrap(true);
    layout->addWidget(label);

    // The widgets are children of the dialog, which deletes them; the member pointers do not own
    // them.
    edit_ = new QLineEdit(this);
    edit_->setEchoMode(QLineEdit::Password);
    // The mask is the bullet whatever the style would choose.
    edit_->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    layout->addWidget(edit_);

    show_ = new QCheckBox(GetText(files::kShowPassword, langId), this);
    layout->addWidget(show_);
    connect(show_, &QCheckBox::toggled, this,
            [this](bool on) { edit_->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    buttons->addButton(GetText(button::kCancel, langId), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    // accept and reject set the result that exec returns in Ask.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(edit_, &QLineEdit::returnPressed, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QString TAskPW::password() const {
    return edit_->text();
}

// Confirming an empty field gives an empty string, while Cancel, Escape or closing the window
// gives nullopt, so callers must test the optional and not the text.
std::optional<QString> TAskPW::Ask(const QString& fileName, int langId, QWidget* parent) {
    TAskPW dlg(fileName, langId, parent);
    dlg.adjustSize();
    dlg.move(QCursor::pos());
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    QString pw = dlg.password();
    // The text is copied into pw first, because password() reads the field and would return
    // nothing after the clearing.
    dlg.passwordEdit()->clear();
    return pw;
}

std::optional<QString> WindowPasswordProvider::askPassword(const QString& fileName) {
    return TAskPW::Ask(fileName, langId_, parent_);
}

bool WindowPasswordProvider::confirmRetry(const QString& fileName, int /*wrongCount*/) {
    QMessageBox box(QMessageBox::Warning, GetText(files::kEncryption, langId_),
                    fill(GetText(files::kWrongPassword, langId_), fileName), QMessageBox::NoButton,
                    parent_);
    QPushButton* repeat = box.addButton(GetText(button::kRepeat, langId_), QMessageBox::AcceptRole);
    box.addButton(GetText(button::kCancel, langId_), QMessageBox::RejectRole);
    box.exec();
    // With custom buttons the return value of exec does not identify the choice, so the button
    // itself is compared. Escape and the close box count as the only RejectRole button and give
    // false.
    return box.clickedButton() == repeat;
}

void WindowPasswordProvider::waitBeforeRetry(int seconds) {
    WaitWithEvents(seconds * 1000);
}

bool WindowPasswordProvider::confirmReset(const QString& fileName) {
    // The file name appears only in the title; the question itself is shown without filling in a
    // placeholder.
    QMessageBox box(QMessageBox::Question, fileName, GetText(files::kInvalidFileReset, langId_),
                    QMessageBox::NoButton, parent_);
    QPushButton* reset = box.addButton(GetText(button::kReset, langId_), QMessageBox::AcceptRole);
    box.addButton(GetText(button::kCancel, langId_), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == reset;
}

bool WindowPasswordProvider::confirmSaveConverted(const QString& filePath) {
    QMessageBox box(QMessageBox::Question, GetText(textid::program::kCaption, langId_),
                    fill(GetText(files::kFileUpdated, langId_), filePath), QMessageBox::NoButton,
                    parent_);
    QPushButton* save =
        box.addButton(GetText(textid::reportdata::kSave, langId_), QMessageBox::AcceptRole);
    box.addButton(GetText(button::kCancel, langId_), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == save;
}

// Only informs: the box has a single button and no answer goes back to the caller.
void WindowPasswordProvider::reportSaveFailed(const QString& filePath, const SaveResult& why) {
    QMessageBox box(QMessageBox::Warning, GetText(files::kCouldNotSave, langId_),
                    filePath + QLatin1Char('\n') + why.error, QMessageBox::Ok, parent_);
    box.exec();
}

// The timer must be set before exec, which blocks until quit is called. Timers, input and painting
// are handled meanwhile, so other handlers of this thread can run before the call returns, and
// callers must expect state to have changed.
void WaitWithEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace sonvera
