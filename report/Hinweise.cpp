/*
 * Shows an editor window for the notes and reports once how the user left it. SetTheHints loads
 * the text into both the editor and the model; typing then feeds the model through textChanged,
 * and GetTheHints reads from the model. The buttons, the keys and the window's close button meet
 * in finish, which posts the OK or the cancel code and hides the window. SetMessageInfo has to
 * come before that, since without a sink nothing is posted.
 */
#include "report/Hinweise.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "display/DrawPrimitives.h"
#include "display/MemoStyle.h"
#include "display/PadButton.h"
#include "engine/NotifySink.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace {
constexpr int kButtonHeight = 34;
}

THinweise::THinweise(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Hinweise"));
    setAttribute(Qt::WA_DeleteOnClose, false);  // the main window frees it
    setWindowTitle(GetText(textid::reportdata::kNotesCaption));
    const int layout = CurrentLayout();
    QPalette pal = DialogPalette(palette(), layout);
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(DisplayFont(9));

    auto* all = new QVBoxLayout(this);
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("mHinweise"));
    connect(memo_, &QPlainTextEdit::textChanged, this,
            [this] { model_.edit(RecordText(memo_->toPlainText())); });
    all->addWidget(memo_, 1);
    ok_ = new PadButton(GetText(textid::button::kApply), this);
    ok_->setObjectName(QStringLiteral("pbOk"));
    cancel_ = new PadButton(GetText(textid::button::kCancel), this);
    cancel_->setObjectName(QStringLiteral("pbCancel"));
    for (PadButton* b : {ok_, cancel_})
        b->setFixedSize(b->preferredWidth(), kButtonHeight);
    connect(ok_, &PadButton::clicked, this, [this] { finish(true); });
    connect(cancel_, &PadButton::clicked, this, [this] { finish(false); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    all->addLayout(buttons);
    resize(520, 360);
}

void THinweise::SetMessageInfo(NotifySink* sink, int commandCancel, int commandOk) {
    sink_ = sink;
    model_.SetMessageInfo(commandCancel, commandOk);
}

void THinweise::SetTheHints(const QString& theHints) {
    // Without the block, setPlainText would fire textChanged and hand the loaded text to
    // model_.edit as if it had been typed.
    const QSignalBlocker quiet(memo_);
    memo_->setPlainText(EditorText(theHints));
    // Read back from the editor so that the start text has gone through the same conversion as
    // later edits.
    model_.SetTheHints(RecordText(memo_->toPlainText()));
}

QString THinweise::GetTheHints() const {
    return model_.GetTheHints();
}

void THinweise::finish(bool ok) {
    // reported_ is not reset, so closing after Apply posts no second code.
    if (!reported_ && !shuttingDown_) {
        reported_ = true;
        if (sink_) sink_->post(ok ? model_.okCode() : model_.cancelCode(), 0);
    }
    hide();
}

// Enter in the memo is a new line; on the buttons it is Apply.
void THinweise::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        finish(false);
        return;
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !memo_->hasFocus()) {
        finish(true);
        return;
    }
    QWidget::keyPressEvent(e);
}

void THinweise::closeEvent(QCloseEvent* e) {
    if (shuttingDown_) {
        e->accept();
        return;
    }
    finish(false);
    QWidget::closeEvent(e);
}

void THinweise::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The focus also keeps Enter a line break, as keyPressEvent takes it for Apply when the memo
    // has none.
    memo_->setFocus();
}

}  // namespace sonvera
