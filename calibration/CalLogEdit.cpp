#include "calibration/CalLogEdit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

#include "display/DrawPrimitives.h"
#include "display/MemoStyle.h"
#include "display/PadButton.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace t = textid::callog;

namespace {
constexpr int kButtonHeight = 34;
}  // namespace

TCalLogEdit::TCalLogEdit(TCalLog* log, QWidget* parent) : QDialog(parent), model_(log) {
    setObjectName(QStringLiteral("CalLogEdit"));
    setModal(true);
    const int layout = CurrentLayout();
    QPalette pal = DialogPalette(palette(), layout);
    setPalette(pal);
    setAutoFillBackground(true);

    header_ = new QLabel(this);
    header_->setWordWrap(true);
    edit_ = new QPlainTextEdit(this);
    edit_->setObjectName(QStringLiteral("mEdit"));
    edit_->installEventFilter(this);
    ok_ = new PadButton(GetText(t::kOk), this);
    cancel_ = new PadButton(GetText(t::kCancel), this);
    for (PadButton* b : {ok_, cancel_}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(b->preferredWidth(), kButtonHeight);
    }
    connect(ok_, &PadButton::clicked, this, &TCalLogEdit::storeAndClose);
    connect(cancel_, &PadButton::clicked, this, &TCalLogEdit::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    auto* all = new QVBoxLayout(this);
    all->addWidget(header_);
    all->addWidget(edit_, 1);
    all->addLayout(buttons);
    resize(520, 260);
}

bool TCalLogEdit::InitLog(int eId, int mode) {
    if (!model_.InitLog(eId, mode)) return false;
    setWindowTitle(model_.caption());
    header_->setText(model_.header());
    edit_->setPlainText(model_.remark());
    QTextCursor c = edit_->textCursor();
    c.movePosition(QTextCursor::Start);
    edit_->setTextCursor(c);
    edit_->setFocus();
    return true;
}

void TCalLogEdit::storeAndClose() {
    if (model_.Store(edit_->toPlainText())) emit remarkStored(model_.entry());
    accept();
}

// Enter in the remark is OK, as in every dialog; Shift+Enter starts a new line.
bool TCalLogEdit::eventFilter(QObject* watched, QEvent* e) {
    if (watched == edit_ && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
            !(k->modifiers() & Qt::ShiftModifier)) {
            storeAndClose();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TCalLogEdit::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        storeAndClose();
        return;
    }
    QDialog::keyPressEvent(e);  // Escape rejects
}

}  // namespace sonvera
