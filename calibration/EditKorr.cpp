/*
 * A window for editing one text, with an explanation above it and Apply and Cancel below. Each
 * change of the text goes through textChanged() to the model, whose answer decides whether Apply
 * or the hint is shown. Buttons, keys and closing the window all end in finish(), which posts the
 * outcome to the sink and hides the window. The window is not destroyed by this, so the owner can
 * still fetch the text with GetIt().
 */
#include "calibration/EditKorr.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

#include "display/DrawPrimitives.h"
#include "display/MemoStyle.h"
#include "display/PadButton.h"
#include "engine/NotifySink.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace t = textid::korredit;

namespace {
constexpr int kButtonHeight = 34;
}  // namespace

TEditKorr::TEditKorr(NotifySink* sink, QWidget* parent) : QWidget(parent, Qt::Window), sink_(sink) {
    setObjectName(QStringLiteral("EditKorr"));
    setAttribute(Qt::WA_DeleteOnClose, false);  // the main window frees it
    const int layout = CurrentLayout();
    QPalette pal = DialogPalette(palette(), layout);
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(DisplayFont(9));

    auto* all = new QVBoxLayout(this);
    // The lines are one paragraph: a sentence may run across them.
    explanation_ = new QLabel(this);
    explanation_->setWordWrap(true);
    all->addWidget(explanation_);
    edit_ = new QPlainTextEdit(this);
    edit_->setObjectName(QStringLiteral("mDaten"));
    edit_->installEventFilter(this);
    // The slot uses apply_ and hint_, so no text may be set before both have been created below.
    connect(edit_, &QPlainTextEdit::textChanged, this, &TEditKorr::textChanged);
    all->addWidget(edit_, 1);

    hint_ = new QLabel(EditKorrModel::hint(), this);
    hint_->setWordWrap(true);
    apply_ = new PadButton(GetText(t::kApply), this);
    apply_->setObjectName(QStringLiteral("Apply"));
    cancel_ = new PadButton(GetText(t::kCancel), this);
    cancel_->setObjectName(QStringLiteral("Cancel"));
    for (PadButton* b : {apply_, cancel_}) {
        // Clicking a button leaves the focus in the text, where eventFilter handles Enter and
        // Escape.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(b->preferredWidth(), kButtonHeight);
    }
    // Cancel stays where it is while Apply comes and goes with the text.
    QSizePolicy keep = apply_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    apply_->setSizePolicy(keep);
    connect(apply_, &PadButton::clicked, this, [this] { finish(true); });
    connect(cancel_, &PadButton::clicked, this, [this] { finish(false); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(hint_, 1);
    // Holds the buttons at the right while the hint is hidden.
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(apply_);
    all->addLayout(buttons);
    resize(560, 300);
    // No signal has come from the empty editor yet; this call sets the first state of Apply and
    // the hint.
    textChanged();
}

bool TEditKorr::SetMode(int newMode) {
    // An unknown mode leaves the title and the explanation as they were.
    if (!model_.SetMode(newMode)) return false;
    setWindowTitle(model_.caption());
    QStringList lines = model_.lines();
    lines.removeAll(QString());
    explanation_->setText(lines.join(QLatin1Char('\n')));
    return true;
}

bool TEditKorr::SetIt(const QString& theText) {
    edit_->setPlainText(theText);  // textChanged() gives it to the model
    // setPlainText puts the cursor at the start; it is moved so that typing continues after the
    // existing text.
    QTextCursor c = edit_->textCursor();
    c.movePosition(QTextCursor::End);
    edit_->setTextCursor(c);
    edit_->setFocus();
    return model_.applyAvailable();
}

QString TEditKorr::GetIt() const {
    return model_.GetIt();
}

void TEditKorr::textChanged() {
    const bool can = model_.SetIt(edit_->toPlainText());
    apply_->setVisible(can);
    hint_->setVisible(!can);
}

void TEditKorr::finish(bool apply) {
    // Enter can arrive while Apply is hidden. The window then stays open and nothing is posted.
    if (apply && !model_.applyAvailable()) return;
    // The first outcome stands: when the window is closed after Apply has posted 1, the
    // finish(false) from closeEvent does not post a 0 after it.
    if (!reported_) {
        reported_ = true;
        if (sink_) sink_->post(NotifyCode::KorrEditorClosed, apply ? 1 : 0);
    }
    hide();
}

// Enter in the text is Apply, as OK in every dialog; Shift+Enter starts a
// new line.
bool TEditKorr::eventFilter(QObject* watched, QEvent* e) {
    // The editor has the focus and would take Enter as a new line, so its keys are caught before
    // it sees them. Returning true swallows Enter even when finish() refuses to apply.
    if (watched == edit_ && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
            !(k->modifiers() & Qt::ShiftModifier)) {
            finish(true);
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            finish(false);
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// Handles the same keys when they reach the window itself instead of the text; Shift makes no
// difference here.
void TEditKorr::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        finish(false);
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        finish(true);
        return;
    }
    QWidget::keyPressEvent(e);
}

void TEditKorr::closeEvent(QCloseEvent* e) {
    // Closing by the window frame counts as Cancel.
    finish(false);
    QWidget::closeEvent(e);
}

}  // namespace sonvera
