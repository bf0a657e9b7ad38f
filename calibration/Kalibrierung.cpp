/*
 * Puts a calibration wizard on the screen as a view of KalibrierungModel, which holds the state
 * and takes the decisions. Clicks, keys, edits and timer events call a model method, and most then
 * call refresh(), which copies the model's whole state back into the widgets. refreshing_ is set
 * during that copy so that signals caused by it do not return to the model as operator input.
 * refresh() also starts and stops the timers to follow the model, and ends in finishIfDone(),
 * which closes the dialog once the model has a result.
 */
#include "calibration/Kalibrierung.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "display/Colors.h"
#include "display/DrawPrimitives.h"
#include "display/MemoStyle.h"
#include "display/PadButton.h"
#include "display/StepList.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace t = textid::wizard;

namespace {

constexpr int kButtonHeight = 34;

// The colours come from the current layout at each call. White leaves the switch and shares the
// final return, which also covers a value outside the enum.
QColor colorOf(CalColor c) {
    const int layout = CurrentLayout();
    switch (c) {
        case CalColor::Red:
            return ToQColor(StateColor(layout, 3));
        case CalColor::Yellow:
            return ToQColor(StateColor(layout, 2));
        case CalColor::Green:
            return ToQColor(StateColor(layout, 1));
        case CalColor::Light:
            return RoleColor(layout, ColorRole::Text);
        case CalColor::White:
            break;
    }
    return QColor(Qt::white);
}

QString lines(const QStringList& l) {
    return l.join(QLatin1Char('\n'));
}

// Takes its argument by value, because replace() changes the string in place.
QString crlfToLf(QString s) {
    return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// A label that reports a click (the calibrator summary returns to the start).
class ClickLabel : public QLabel {
  public:
    // May stay empty; a press is then ignored. A plain callback spares this local class a signal
    // of its own.
    std::function<void()> onClick;
    using QLabel::QLabel;

  protected:
    void mousePressEvent(QMouseEvent*) override {
        if (onClick) onClick();
    }
};

}  // namespace

// The six indicator squares of the measurement page.
class CalSquares : public QWidget {
  public:
    // Keeps a reference to the model, not a copy, so update() alone is enough to show new colours.
    // The model has to outlive this widget.
    explicit CalSquares(const KalibrierungModel& m, QWidget* parent) : QWidget(parent), m_(m) {
        setMinimumHeight(40);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int n = m_.squaresShown();
        // At the minimum height of 40 a square is 36 wide and the gap 18, so squares start at x =
        // 2, 56, 110 and so on. A taller widget does not enlarge them; a lower one shrinks them
        // and their gaps.
        const int side = std::min(height() - 4, 36);
        const int gap = side / 2;
        int x = 2;
        for (int i = 0; i < n; ++i) {
            const QRectF r(x, 2, side, side);
            p.setPen(QPen(RoleColor(CurrentLayout(), ColorRole::Frame), 1.5));
            p.setBrush(colorOf(m_.square(i)));
            p.drawRoundedRect(r, 4, 4);
            x += side + gap;
        }
    }

  private:
    const KalibrierungModel& m_;
};

TKalibrierung::TKalibrierung(KalibrierungModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setObjectName(QStringLiteral("Kalibrierung"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(true);
    const int layout = CurrentLayout();
    QPalette pal = DialogPalette(palette(), layout);
    setPalette(pal);
    setAutoFillBackground(true);

    pages_ = new QStackedWidget(this);
    // The order of these calls is the page index: refresh() casts CalPage to int and selects that
    // page, so a new or moved page must match the enum.
    pages_->addWidget(buildArt());
    pages_->addWidget(buildDescription());
    pages_->addWidget(buildNominal());
    pages_->addWidget(buildMeter());
    pages_->addWidget(buildMeasurement());
    pages_->addWidget(buildResult());
    pages_->addWidget(buildWarning());
    // The step list asks the model through these callbacks, so refresh() only has to call update()
    // on it.
    steps_ = new StepList({.count = KalibrierungModel::kStepLabels,
                           .label = [this](int i) { return model_.stepLabel(i); },
                           .shown = [this](int i) { return model_.stepShown(i); },
                           .current = [this] { return model_.stepHighlight(); }},
                          QWIDGETSIZE_MAX, this);

    status_ = new QLabel(this);
    // The cancel caption is set once here; refresh() relabels just the middle and right buttons.
    cancel_ = new PadButton(model_.cancelCaption(), this);
    middle_ = new PadButton(QString(), this);
    right_ = new PadButton(QString(), this);
    // The buttons never hold the focus: hiding a focused one would move the
    // focus into the level entry and select its text under the operator's
    // typing. Enter and Esc are the dialog's keys.
    for (PadButton* b : {cancel_, middle_, right_})
        b->setFocusPolicy(Qt::NoFocus);
    connect(cancel_, &PadButton::clicked, this, [this] { act(&KalibrierungModel::cancel); });
    connect(middle_, &PadButton::clicked, this, [this] { act(&KalibrierungModel::middleButton); });
    connect(right_, &PadButton::clicked, this, [this] { act(&KalibrierungModel::rightButton); });

    auto* top = new QHBoxLayout;
    top->addWidget(pages_, 1);
    top->addWidget(steps_);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    bottom->addWidget(cancel_);
    bottom->addWidget(middle_);
    bottom->addWidget(right_);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addLayout(bottom);
    resize(760, 470);

    tick_.setInterval(KalibrierungModel::kTickMs);
    connect(&tick_, &QTimer::timeout, this, &TKalibrierung::onTick);
    // Blinking changes the squares alone, so its handler repaints them and skips the full
    // refresh().
    blink_.setInterval(KalibrierungModel::kBlinkMs);
    connect(&blink_, &QTimer::timeout, this, [this] {
        model_.blink();
        squares_->update();
    });
    // Fires once per start; refresh() starts it when the model has a next step pending.
    showNext_.setSingleShot(true);
    connect(&showNext_, &QTimer::timeout, this, [this] {
        model_.showNextElapsed();
        refresh();
    });
    // Must come last: refresh() touches the widgets of all pages, the buttons and the timers,
    // which have to exist by then.
    refresh();
}

QWidget* TKalibrierung::buildArt() {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    methodHeading_ = new QLabel(GetText(t::kMethodHeading));
    methodCalibrator_ = new QRadioButton(GetText(t::kMethodCalibrator));
    methodMeter_ = new QRadioButton(GetText(t::kMethodMeter));
    // Methods and microphones get a group each. Radio buttons under one parent exclude each other
    // by default, so without groups choosing a microphone would clear the method.
    auto* methods = new QButtonGroup(w);
    methods->addButton(methodCalibrator_);
    methods->addButton(methodMeter_);
    // A change toggles two buttons, one off and one on, and only the one going on counts. The
    // comma keeps both calls under the if, so nothing happens while refresh() sets the buttons.
    connect(methodCalibrator_, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !refreshing_) model_.setMethod(CalMethod::CalibratorMode), refresh();
    });
    connect(methodMeter_, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !refreshing_) model_.setMethod(CalMethod::MeterCompareMode), refresh();
    });
    micHeading_ = new QLabel(GetText(t::kMicHeading));
    const int micTexts[3] = {t::kMicMOnly, t::kMicBoth, t::kMicROnly};
    // refresh() checks button i when micChoice() cast to int equals i, so this order has to be
    // that of the enum's values, starting at 0.
    const MicChoice choices[3] = {MicChoice::MeasurementOnly, MicChoice::Both,
                                  MicChoice::ReferenceOnly};
    auto* mics = new QButtonGroup(w);
    l->addWidget(methodHeading_);
    l->addWidget(methodCalibrator_);
    l->addWidget(methodMeter_);
    l->addSpacing(16);
    l->addWidget(micHeading_);
    for (int i = 0; i < 3; ++i) {
        mics_[i] = new QRadioButton(GetText(micTexts[i]));
        mics->addButton(mics_[i]);
        l->addWidget(mics_[i]);
        // Copied per pass so that each lambda keeps its own choice.
        const MicChoice c = choices[i];
        connect(mics_[i], &QRadioButton::toggled, this, [this, c](bool on) {
            if (on && !refreshing_) model_.setMicChoice(c), refresh();
        });
    }
    l->addStretch();
    return w;
}

QWidget* TKalibrierung::buildDescription() {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    descriptionHeading_ = new QLabel;
    descriptionHeading_->setWordWrap(true);
    description_ = new QPlainTextEdit;
    // textChanged also fires when refresh() calls setPlainText(), hence the guard. The text is
    // handed on at each keystroke without a refresh().
    connect(description_, &QPlainTextEdit::textChanged, this, [this] {
        if (!refreshing_) model_.SetCalibratorText(description_->toPlainText());
    });
    l->addWidget(descriptionHeading_);
    l->addWidget(description_, 1);
    return w;
}

QWidget* TKalibrierung::buildNominal() {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    auto* ask = new QLabel(GetText(t::kEnterNominal));
    ask->setWordWrap(true);
    nominal_ = new QLineEdit;
    nominal_->setMaximumWidth(160);
    QFont f = nominal_->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    nominal_->setFont(f);
    nominal_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(nominal_, &QLineEdit::customContextMenuRequested, this,
            &TKalibrierung::showNominalMenu);
    // textEdited fires for typing but not for setText(), so no refreshing_ guard is needed. The
    // refresh() brings hint, field colour and buttons into line with the new text.
    connect(nominal_, &QLineEdit::textEdited, this, [this](const QString& s) {
        model_.editNominal(s);
        refresh();
    });
    nominalHint_ = new QLabel;
    nominalHint_->setWordWrap(true);
    auto* finish = new QLabel(GetText(t::kFinishWithNext));
    finish->setWordWrap(true);
    auto* row = new QHBoxLayout;
    row->addWidget(nominal_);
    row->addWidget(new QLabel(QStringLiteral("dB")));
    row->addStretch();
    l->addWidget(ask);
    l->addLayout(row);
    l->addWidget(nominalHint_);
    l->addWidget(finish);
    l->addStretch();
    return w;
}

QWidget* TKalibrierung::buildMeter() {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    auto* heading = new QLabel(GetText(t::kMeterHeading));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    // The text may carry CR LF pairs; the label gets plain line feeds.
    auto* instruction = new QLabel(crlfToLf(GetText(t::kMeterInstruction)));
    instruction->setWordWrap(true);
    meter_ = new QLineEdit;
    meter_->setMaximumWidth(160);
    meter_->setContextMenuPolicy(Qt::NoContextMenu);
    // As in buildNominal(), textEdited keeps refresh() from feeding its own setText() back to the
    // model.
    connect(meter_, &QLineEdit::textEdited, this, [this](const QString& s) {
        model_.editMeterReading(s);
        refresh();
    });
    l->addWidget(heading);
    l->addWidget(instruction);
    l->addWidget(meter_);
    l->addStretch();
    return w;
}

QWidget* TKalibrierung::buildMeasurement() {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    instructions_ = new QLabel;
    instructions_->setWordWrap(true);
    squares_ = new CalSquares(model_, w);
    bigLabel_ = new QLabel;
    QFont big = bigLabel_->font();
    big.setPointSizeF(big.pointSizeF() * 2.4);
    big.setBold(true);
    bigLabel_->setFont(big);
    lastLine_ = new QLabel;
    hints_ = new QLabel;
    hints_->setWordWrap(true);
    crest_ = new QLabel;
    progress_ = new QProgressBar;
    progress_->setTextVisible(true);
    auto* calibrator = new ClickLabel;
    // Set on the ClickLabel before it is stored in the member. The model decides what a click
    // means; refresh() then shows the page it has chosen.
    calibrator->onClick = [this] {
        model_.clickCalibratorSummary();
        refresh();
    };
    summaryCalibrator_ = calibrator;
    summaryCalibrator_->setWordWrap(true);
    summaryCalibrator_->setCursor(Qt::PointingHandCursor);
    auto* nominal = new ClickLabel;
    nominal->onClick = [this] {
        model_.clickNominalSummary();
        refresh();
    };
    summaryNominal_ = nominal;
    summaryNominal_->setCursor(Qt::PointingHandCursor);
    ipControl_ = new QCheckBox(GetText(t::kIpControl));
    // setChecked() in refresh() would raise this signal too; the guard leaves only the operator's
    // clicks.
    connect(ipControl_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) model_.setIpControl(on);
    });
    l->addWidget(instructions_);
    l->addWidget(squares_);
    l->addWidget(bigLabel_);
    l->addWidget(lastLine_);
    l->addWidget(progress_);
    l->addWidget(hints_);
    l->addWidget(crest_);
    l->addStretch();
    l->addWidget(summaryCalibrator_);
    l->addWidget(summaryNominal_);
    l->addWidget(ipControl_);
    return w;
}

QWidget* TKalibrierung::buildResult() {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    resultHeading_ = new QLabel;
    QFont bold = resultHeading_->font();
    bold.setBold(true);
    resultHeading_->setFont(bold);
    resultText_ = new QLabel;
    resultText_->setWordWrap(true);
    resultLogLine_ = new QLabel;
    resultLogLine_->setWordWrap(true);
    resultLogLine_->setFont(bold);
    l->addWidget(resultHeading_);
    l->addWidget(resultText_);
    l->addWidget(resultLogLine_);
    l->addStretch();
    return w;
}

QWidget* TKalibrierung::buildWarning() {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    auto* row = new QHBoxLayout;
    warningSymbol_ = new QLabel;
    // The size must match the 48 by 48 pixmap that refresh() draws.
    warningSymbol_->setFixedSize(48, 48);
    warningHeader_ = new QLabel;
    QFont bold = warningHeader_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    warningHeader_->setFont(bold);
    row->addWidget(warningSymbol_);
    row->addWidget(warningHeader_, 1);
    warningText_ = new QLabel;
    warningText_->setWordWrap(true);
    l->addLayout(row);
    l->addWidget(warningText_);
    l->addStretch();
    return w;
}

// The common path for button and key actions: run one model method, then show what it changed. The
// refresh() may close the dialog, so callers do nothing more with it afterwards.
void TKalibrierung::act(void (KalibrierungModel::*what)()) {
    (model_.*what)();
    refresh();
}

// The model advances first, so the refresh() shows the new state and can stop the timer or close
// the dialog in the same tick.
void TKalibrierung::onTick() {
    model_.tick();
    refresh();
}

void TKalibrierung::showNominalMenu(const QPoint& at) {
    QMenu menu(this);
    const QStringList items = model_.nominalMenu();
    for (int i = 0; i < items.size(); ++i) {
        QAction* a = menu.addAction(items[i]);
        if (i == 0) a->setEnabled(false);  // the heading
        // The index counts the heading: the first value that can be picked has i = 1. Entry 0 is
        // disabled and so never triggers.
        connect(a, &QAction::triggered, this, [this, i] {
            model_.pickNominal(i);
            refresh();
        });
    }
    // The request's position is relative to the field, while exec() wants screen coordinates.
    // exec() returns when the menu closes, so the local menu outlives its actions.
    menu.exec(nominal_->mapToGlobal(at));
}

void TKalibrierung::refresh() {
    // Stays set until the widgets match the model; the toggled and textChanged handlers return
    // early meanwhile.
    refreshing_ = true;
    const KalibrierungModel& m = model_;
    setWindowTitle(m.caption());
    pages_->setCurrentIndex(static_cast<int>(m.page()));
    status_->setText(m.twoMicMode() ? m.statusLeft() + QStringLiteral("   |   ") + m.statusRight()
                                    : m.statusLeft());

    methodHeading_->setVisible(m.methodChoiceShown());
    methodCalibrator_->setVisible(m.methodChoiceShown());
    methodMeter_->setVisible(m.methodChoiceShown());
    methodCalibrator_->setEnabled(m.modeSelectEnabled());
    methodMeter_->setEnabled(m.modeSelectEnabled());
    // Unchecking the checked button of an exclusive group has no effect. On a change from
    // calibrator to meter this line does nothing, and the next one checks the meter button, which
    // clears the other.
    methodCalibrator_->setChecked(m.method() == CalMethod::CalibratorMode);
    methodMeter_->setChecked(m.method() == CalMethod::MeterCompareMode);
    micHeading_->setVisible(m.twoMicMode());
    for (int i = 0; i < 3; ++i) {
        mics_[i]->setVisible(m.twoMicMode());
        mics_[i]->setChecked(static_cast<int>(m.micChoice()) == i);
    }

    descriptionHeading_->setText(m.descriptionHeading());
    // Written only on a difference: setPlainText() resets the cursor and the undo history, which
    // would disturb typing each time a refresh() ran.
    if (description_->toPlainText() != m.GetCalibratorText())
        description_->setPlainText(m.GetCalibratorText());
    description_->setReadOnly(!m.calibratorEditable());

    // setText() puts the cursor at the end, so an unchanged text is left alone. With the cursor
    // after the 9 of 94, rewriting the same 94 would move it behind the 4.
    if (nominal_->text() != m.nominalText()) nominal_->setText(m.nominalText());
    if (meter_->text() != m.meterText()) meter_->setText(m.meterText());
    // A level out of range turns its field red.
    auto markRed = [this](QLineEdit* e, bool red) {
        // Starts from the dialog's palette, so a field that is no longer red gets its normal
        // background back. The comparison avoids setting an equal palette on every tick.
        QPalette p = palette();
        if (red) p.setColor(QPalette::Base, colorOf(CalColor::Red));
        if (e->palette().color(QPalette::Base) != p.color(QPalette::Base)) e->setPalette(p);
    };
    // entryRed() is one flag for both fields; the page decides which of them it refers to.
    markRed(nominal_, m.entryRed() && m.page() == CalPage::Kalibrierung);
    markRed(meter_, m.entryRed() && m.page() == CalPage::Ref);
    nominalHint_->setText(m.nominalHint());

    instructions_->setText(lines(m.instructionLines()));
    // Instructions and the two summaries give way to the running measurement and return when the
    // timer stops.
    instructions_->setVisible(!m.isTimerRunning());
    squares_->setVisible(m.squaresShown() > 0);
    squares_->update();
    bigLabel_->setText(m.bigLabel());
    lastLine_->setText(m.lastLine());
    hints_->setText(lines(m.hintLines()));
    QPalette hp = hints_->palette();
    hp.setColor(QPalette::WindowText, colorOf(CalColor::Red));
    hints_->setPalette(hp);
    crest_->setVisible(m.crestShown());
    crest_->setText(m.crestText() + QStringLiteral(" dB  ") + GetText(t::kCrestLabel));
    QPalette cp = crest_->palette();
    cp.setColor(QPalette::WindowText, colorOf(m.crestColor()));
    crest_->setPalette(cp);
    progress_->setVisible(m.progressShown());
    // The maximum goes first because setValue() ignores a value outside the range. Going from 8 of
    // 10 to 15 of 20 the other way round would leave the bar at 8.
    progress_->setMaximum(m.progressMax());
    progress_->setValue(m.progress());
    summaryCalibrator_->setVisible(m.summaryShown() && !m.isTimerRunning());
    summaryNominal_->setVisible(m.summaryShown() && !m.isTimerRunning());
    // The bold tag makes the label read this as rich text, so both parts are escaped and a typed <
    // appears as itself. The two-argument arg() fills both places in one pass, so a %2 inside the
    // first text is not replaced.
    summaryCalibrator_->setText(
        QStringLiteral("<b>%1</b> %2")
            .arg(GetText(t::kCalibrator).toHtmlEscaped(), m.summaryCalibrator().toHtmlEscaped()));
    summaryNominal_->setText(m.summaryNominal());
    ipControl_->setVisible(m.ipControlShown());
    ipControl_->setChecked(m.IpEnabled());

    resultHeading_->setText(m.resultHeading());
    resultText_->setText(lines(m.resultLines()));
    resultLogLine_->setText(m.resultLogLine());
    resultLogLine_->setVisible(!m.resultLogLine().isEmpty());
    warningHeader_->setText(m.warningHeader());
    warningText_->setText(crlfToLf(m.warningText()));
    QPixmap symbol(48, 48);
    // A new pixmap has undefined contents; the transparent fill lets the dialog's background show
    // around the symbol.
    symbol.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter p(&symbol);
        DrawNoticeSymbolSquare(p, symbol.size(), m.warningIsInformation() ? 0 : 2, 1.0,
                               CurrentLayout());
    }
    warningSymbol_->setPixmap(symbol);

    middle_->setVisible(m.middleMode() != ButtonMode::Hidden);
    middle_->setLabel(m.buttonCaption(m.middleMode()));
    right_->setVisible(m.rightMode() != ButtonMode::Hidden);
    right_->setLabel(m.buttonCaption(m.rightMode()));
    // Done after the labels are set, since the preferred width is to fit the current caption.
    // cancel_ gets its size here as well.
    for (PadButton* b : {cancel_, middle_, right_})
        b->setFixedSize(b->preferredWidth(), kButtonHeight);
    steps_->update();

    // Timers are switched only on a change, because start() on an active QTimer begins its
    // interval anew. As each tick runs refresh(), a blink interval longer than the tick would
    // otherwise never run out.
    if (m.isTimerRunning() != tick_.isActive()) {
        if (m.isTimerRunning())
            tick_.start();
        else
            tick_.stop();
    }
    if (m.isTimerRunning() != blink_.isActive()) {
        if (m.isTimerRunning())
            blink_.start();
        else
            blink_.stop();
    }
    // The isActive() test lets the delay run to its end; otherwise every refresh() while the step
    // is pending would start it again.
    if (m.showNextPending() && !showNext_.isActive()) showNext_.start(showNextDelayMs_);
    refreshing_ = false;
    // Comes after the flag is cleared and the timers are set, so a dialog that closes here already
    // shows the model's final state.
    finishIfDone();
}

// Turns the model's result into the dialog's: Ok makes exec() return Accepted, Cancel Rejected,
// and None leaves the window open. The tick timer stops first so that the closed dialog does not
// go on driving the model.
void TKalibrierung::finishIfDone() {
    switch (model_.modalResult()) {
        case ModalResult::Ok:
            tick_.stop();
            accept();
            break;
        case ModalResult::Cancel:
            tick_.stop();
            reject();
            break;
        case ModalResult::None:
            break;
    }
}

void TKalibrierung::keyPressEvent(QKeyEvent* e) {
    // Handled here because QDialog would reject() at once. This way the model hears of the cancel,
    // and the window closes only if modalResult() says so.
    if (e->key() == Qt::Key_Escape) {
        act(&KalibrierungModel::cancel);
        return;
    }
    // The focused widget sees the key first: an editable description takes Enter as a line break,
    // and other Enter presses that reach the dialog go to the model.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        act(&KalibrierungModel::enterKey);
        return;
    }
    QDialog::keyPressEvent(e);
}

void TKalibrierung::closeEvent(QCloseEvent* e) {
    // The close box bypasses act(), so the model is told here. The test keeps a result already
    // reached, such as Ok, from being turned into a cancel.
    if (model_.modalResult() == ModalResult::None) model_.cancel();
    tick_.stop();
    // The base class rejects a dialog that is still visible, which ends exec().
    QDialog::closeEvent(e);
}

}  // namespace sonvera
