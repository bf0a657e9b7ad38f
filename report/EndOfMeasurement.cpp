/*
 * Paints the end-of-measurement state and turns the operator's entries into notifications.
 * Password and skip entries go first to the model, then refresh() sets labels, boxes and buttons
 * from the model's answers, so the rules are not decided in the widgets. Done, Return and the
 * close button meet in done(), which may ask the skip question and posts EndMeasurementDone once.
 * News from the main window enters through SetForceKal, SetKalDone and setSavedFile and is
 * repainted the same way. Until release() a close counts as Done; after it the close is accepted.
 */
#include "report/EndOfMeasurement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

#include "display/DrawPrimitives.h"
#include "display/MemoStyle.h"
#include "display/PadButton.h"
#include "display/TMessage.h"
#include "engine/NotifySink.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace {
constexpr int kButtonHeight = 34;

// Gives the colour as #rrggbb for a style sheet. The layout is looked up at each call, unlike the
// palette, which is set once in the constructor.
QString colorName(ColorRole role) {
    return RoleColor(CurrentLayout(), role).name();
}
}  // namespace

TEndOfMeasurement::TEndOfMeasurement(bool allowPW, bool forcePW, NotifySink* sink, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(allowPW, forcePW), sink_(sink) {
    setObjectName(QStringLiteral("EndOfMeasurement"));
    setAttribute(Qt::WA_DeleteOnClose, false);  // the main window frees it
    setWindowTitle(EndOfMeasurementModel::caption());
    const int layout = CurrentLayout();
    QPalette pal = DialogPalette(palette(), layout);
    pal.setColor(QPalette::PlaceholderText, RoleColor(layout, ColorRole::DisabledText));
    pal.setColor(QPalette::ButtonText, RoleColor(layout, ColorRole::Text));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(DisplayFont(9));
    // front() needs a non-empty string; without a decimal point from the locale the model keeps
    // its dot.
    const QString point = QLocale().decimalPoint();
    if (!point.isEmpty()) model_.setDecimalSeparator(point.front());

    auto* all = new QVBoxLayout(this);
    saved_ = new QLabel(this);
    saved_->setObjectName(QStringLiteral("savedFile"));
    saved_->setWordWrap(true);
    saved_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    saved_->setFont(DisplayFont(9, true));
    all->addWidget(saved_);

    auto* fields = new QGridLayout;
    pwLabel_ = new QLabel(model_.passwordLabel(), this);
    pw_ = new QLineEdit(this);
    pw_->setObjectName(QStringLiteral("edPW"));
    pw2Label_ = new QLabel(EndOfMeasurementModel::repeatLabel(), this);
    pw2_ = new QLineEdit(this);
    pw2_->setObjectName(QStringLiteral("edPW2"));
    for (QLineEdit* e : {pw_, pw2_}) {
        e->setPlaceholderText(EndOfMeasurementModel::passwordHint());
        e->setEchoMode(QLineEdit::Password);
    }
    // The model must hold the new text before refresh(), which reads the password state back from
    // it.
    connect(pw_, &QLineEdit::textChanged, this, [this](const QString& s) {
        model_.setPassword(s);
        refresh();
    });
    connect(pw2_, &QLineEdit::textChanged, this, [this](const QString& s) {
        model_.setPasswordRepeat(s);
        refresh();
    });
    show_ = new QCheckBox(EndOfMeasurementModel::showPasswordLabel(), this);
    show_->setObjectName(QStringLiteral("CshowPW"));
    // Ticking unmasks both fields and starts the timer; after 3000 ms the timeout unticks the box,
    // and this same signal masks them again. Unticking by hand takes the same path and stops the
    // timer.
    connect(show_, &QCheckBox::toggled, this, [this](bool on) { setPasswordsVisible(on); });
    showTimer_.setSingleShot(true);
    showTimer_.setInterval(kShowPasswordMs);
    connect(&showTimer_, &QTimer::timeout, this, [this] { show_->setChecked(false); });
    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("passwordState"));
    state_->setWordWrap(true);
    // One field under the other, each as wide as the window: a long
    // password and the grey hint stay readable.
    fields->addWidget(pwLabel_, 0, 0);
    fields->addWidget(pw_, 1, 0);
    fields->addWidget(pw2Label_, 2, 0);
    fields->addWidget(pw2_, 3, 0);
    fields->addWidget(show_, 4, 0);
    fields->addWidget(state_, 5, 0);
    all->addLayout(fields);
    // The model's allowPW does not change after construction, so this visibility is settled once
    // and refresh() leaves it alone.
    for (QWidget* w :
         std::initializer_list<QWidget*>{pwLabel_, pw_, pw2Label_, pw2_, show_, state_})
        w->setVisible(model_.passwordShown());

    line_ = new QFrame(this);
    line_->setFrameShape(QFrame::HLine);
    all->addWidget(line_);
    auto* infoRow = new QHBoxLayout;
    symbol_ = new QLabel(this);
    symbol_->setFixedSize(36, 36);
    symbol_->setAlignment(Qt::AlignCenter);
    info_ = new QLabel(this);
    info_->setObjectName(QStringLiteral("info"));
    info_->setWordWrap(true);
    infoRow->addWidget(symbol_, 0, Qt::AlignTop);
    infoRow->addWidget(info_, 1);
    all->addLayout(infoRow);
    skip_ = new QCheckBox(EndOfMeasurementModel::skipLabel(), this);
    skip_->setObjectName(QStringLiteral("CheckNoCal"));
    // setChecked() does not emit clicked, so the update in refresh() never comes back here as an
    // entry. The box has already flipped itself at this point; refresh() then sets it to what the
    // model decided.
    connect(skip_, &QCheckBox::clicked, this, [this] {
        model_.clickSkip();
        refresh();
    });
    all->addWidget(skip_);
    all->addStretch();

    hints_ = new PadButton(EndOfMeasurementModel::hintsButton(), this);
    hints_->setObjectName(QStringLiteral("pbHints"));
    kal_ = new PadButton(EndOfMeasurementModel::verificationButton(), this);
    kal_->setObjectName(QStringLiteral("pbKal"));
    done_ = new PadButton(EndOfMeasurementModel::doneButton(), this);
    done_->setObjectName(QStringLiteral("pbDone"));
    for (PadButton* b : {hints_, kal_, done_}) {
        // Pressing a button leaves the cursor in the password field, and Return is left to
        // keyPressEvent().
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(b->preferredWidth(), kButtonHeight);
        // The row keeps its places while buttons come and go.
        QSizePolicy keep = b->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        b->setSizePolicy(keep);
    }
    connect(hints_, &PadButton::clicked, this, [this] {
        if (sink_) sink_->post(NotifyCode::EditHints, 1);
    });
    // Asking for the check changes nothing in the model. Its result arrives through SetKalDone(),
    // which then hides this button.
    connect(kal_, &PadButton::clicked, this, [this] {
        if (model_.pressVerification() == EndAction::RunCheck && sink_)
            sink_->post(NotifyCode::CheckAfterMeasurement, 0);
    });
    connect(done_, &PadButton::clicked, this, [this] { done(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(hints_);
    buttons->addStretch();
    buttons->addWidget(kal_);
    buttons->addWidget(done_);
    all->addLayout(buttons);
    setMinimumWidth(560);
    // Comes last because refresh() uses the widgets without a null test.
    refresh();
}

void TEndOfMeasurement::SetForceKal(bool needToKal) {
    model_.SetForceKal(needToKal);
    refresh();
}

// The model may refuse the values; its state then stays and the same picture is painted again. A
// check that is taken replaces the warning with the result and removes the skip box.
void TEndOfMeasurement::SetKalDone(TDateTime kalTime, double pegelDiff) {
    model_.SetKalDone(kalTime, pegelDiff);
    refresh();
}

void TEndOfMeasurement::setSavedFile(const QString& name) {
    model_.setSavedFile(name);
    refresh();
}

// The flag also reaches a done() that is still waiting for the answer to its skip question. That
// call reads members when the question returns, so the window object has to exist until then.
void TEndOfMeasurement::release() {
    released_ = true;
    showTimer_.stop();
    hide();
}

void TEndOfMeasurement::refresh() {
    saved_->setText(model_.savedText());
    saved_->setVisible(!model_.savedText().isEmpty());
    const bool problem = model_.passwordProblem() != PasswordProblem::None;
    state_->setText(model_.fileStateText());
    state_->setStyleSheet(
        QStringLiteral("color: %1").arg(colorName(problem ? ColorRole::State3 : ColorRole::Text)));
    const bool required = model_.checkRequired();
    // Matches infoSymbol(), which is 0 just when no check is required and none was made, so line,
    // symbol and text vanish together.
    line_->setVisible(required || model_.checkDone());
    const int symbol = model_.infoSymbol();
    symbol_->setVisible(symbol != 0);
    info_->setVisible(symbol != 0);
    symbol_->setText(symbol == 1 ? QStringLiteral("!") : QStringLiteral("i"));
    symbol_->setStyleSheet(
        QStringLiteral("font-weight: bold; font-size: 20px; border-radius: 18px;"
                       "color: %1; background: %2")
            // Black on the warning yellow, white on the information blue.
            .arg(symbol == 1 ? QStringLiteral("black") : QStringLiteral("white"),
                 colorName(symbol == 1 ? ColorRole::State2 : ColorRole::Accent)));
    info_->setText(model_.infoText());
    // Once a check is reported there is nothing left to skip.
    skip_->setVisible(model_.skipVisible() && model_.skipEnabled());
    skip_->setEnabled(model_.skipEnabled());
    skip_->setChecked(model_.skipTicked());
    kal_->setVisible(model_.verificationAvailable());
    // Return and the close button still reach done() while this button is hidden; pressDone() then
    // answers None and nothing is posted.
    done_->setVisible(model_.doneAvailable());
    adjustSize();
}

void TEndOfMeasurement::setPasswordsVisible(bool visible) {
    const auto mode = visible ? QLineEdit::Normal : QLineEdit::Password;
    pw_->setEchoMode(mode);
    pw2_->setEchoMode(mode);
    if (visible)
        showTimer_.start();
    else
        showTimer_.stop();
}

// Nothing clears endPosted_, so one window ends one measurement. asking_ keeps a second Return or
// close from opening another question over the first.
void TEndOfMeasurement::done() {
    if (endPosted_ || asking_) return;
    EndAction a = model_.pressDone();
    if (a == EndAction::AskSkipCheck) {
        asking_ = true;
        const int answer =
            ShowMessageWindow(EndOfMeasurementModel::skipQuestion(), textid::endcheck::kCaption,
                              textid::endcheck::kEndMeasurement, textid::button::kCancel, this);
        asking_ = false;
        // Released meanwhile (an emergency end): nothing is left to end.
        if (released_) return;
        // The left button is the one that ends the measurement. Any other answer gives None and
        // the window stays open with its entries.
        a = model_.answerSkipQuestion(answer == msgresult::kLeft);
    }
    if (a != EndAction::End) return;
    // Set before the post, so that a Done arriving while the sink handles it posts nothing more.
    endPosted_ = true;
    if (sink_) sink_->post(NotifyCode::EndMeasurementDone, 0);
}

void TEndOfMeasurement::closeEvent(QCloseEvent* e) {
    if (released_) {
        e->accept();
        return;
    }
    // The close button is "Done": the window stays until the main window
    // has ended the measurement.
    e->ignore();
    done();
}

// A line edit passes Return on to its parent, so the key also works as Done from within the
// password fields.
void TEndOfMeasurement::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        done();
        return;
    }
    QWidget::keyPressEvent(e);
}

}  // namespace sonvera
