/*
 * Builds the controls of a dialog once and from then on treats them as a view of the
 * IOSelectModel. A user's choice runs one way: the control calls its setter on the model, then
 * refresh() reads the model back into the widgets, so a setter that changes other values shows at
 * once. While refresh() runs, showing_ is set and the list boxes' signals are ignored. The three
 * groups exist side by side and only their visibility changes. The model has to be prepared before
 * the dialog is constructed, because the offered modes are read there once.
 */
#include "shell/IOSelect.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "display/Colors.h"
#include "display/DrawPrimitives.h"
#include "display/MemoStyle.h"
#include "display/PadButton.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace t = textid::iosel;

namespace {

// These sizes are multiplied by the scale of the screen: at 144 dpi mySf_ is 144 / 96 = 1.5 and
// the 600 become 900.
constexpr int kDialogWidth = 600;  // pixels at 96 dpi
constexpr int kMarkHeight = 25;
constexpr int kButtonHeight = 34;

// Shows `entries` with `index` selected; the entries are replaced only when
// they changed, so an open list keeps its place.
void showEntries(QComboBox* c, const QStringList& entries, int index) {
    // The texts on show are read back and compared as a whole, order included; equal lists skip
    // the clear() below and need only the index.
    QStringList now;
    for (int i = 0; i < c->count(); ++i)
        now << c->itemText(i);
    if (now != entries) {
        // Emptying and filling a list box can emit currentIndexChanged, with -1 and then 0.
        // refresh() has showing_ set at this point, which keeps these steps from reaching the
        // model as choices.
        c->clear();
        c->addItems(entries);
    }
    c->setCurrentIndex(index);
}

}  // namespace

// --------------------------------------------------------------- OptionMark

OptionMark::OptionMark(const QString& label, double scale, QWidget* parent)
    : QWidget(parent), mark_(scale) {
    mark_.SetLabel(label);
    setFont(DisplayFont(9));
    setFixedHeight(RoundPx(kMarkHeight * scale));
    setMinimumWidth(mark_.WidthFor(QFontMetrics(font()).horizontalAdvance(label)));
    setCursor(Qt::PointingHandCursor);
    hold_.setSingleShot(true);
    connect(&hold_, &QTimer::timeout, this, &OptionMark::held);
}

// Repaints only when SetStatus returns true, so refresh() can call this for every mark on each
// pass.
void OptionMark::setSelected(bool on) {
    if (mark_.SetStatus(on, true)) update();
}

void OptionMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PaintSelBox(p, size(), mark_, CurrentLayout());
}

void OptionMark::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // pressed goes out before the timer starts: its handler selects the mode, and
    // RevealAsioDetails refuses unless that mode is already chosen when held arrives.
    emit pressed();
    if (holdMs_ > 0) hold_.start(holdMs_);
}

// A release before the time is up cancels the hold. Qt keeps sending mouse events to the pressed
// widget, so letting go outside the mark ends up here as well.
void OptionMark::mouseReleaseEvent(QMouseEvent*) {
    hold_.stop();
}

// --------------------------------------------------------------- TIOSelect

TIOSelect::TIOSelect(IOSelectModel& model, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      model_(model) {
    setObjectName(QStringLiteral("IOSelect"));
    setWindowTitle(GetText(t::kTitle));
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // Needed before any mark, button or group is made, as they take their sizes from it. Without a
    // screen the factor stays 1.0.
    mySf_ = screen ? screen->logicalDotsPerInch() / 96.0 : 1.0;
    StyleMarkDialog(*this, CurrentLayout());

    auto* modeHeading = new QLabel(GetText(t::kMode), this);
    modeHeading->setFont(DisplayFont(9, true));
    auto* modes = new QHBoxLayout;
    modes->setSpacing(RoundPx(24 * mySf_));
    // Modes that are not offered get no mark and their entry in marks_ stays null, which refresh()
    // checks for.
    for (const IOSelectModel::ModeItem& item : model_.modeItems()) {
        const IoMode m = item.mode;
        auto* mark = new OptionMark(GetText(item.textId), mySf_, this);
        mark->setObjectName(QStringLiteral("Mode%1").arg(static_cast<int>(m)));
        // The mark does not select itself. If setMode refuses, refresh() simply shows the old mode
        // again.
        connect(mark, &OptionMark::pressed, this, [this, m] {
            model_.setMode(m);
            refresh();
        });
        if (m == IoMode::Asio) {
            // The hidden details: a press held on the JACK mark.
            mark->setHoldMs(IOSelectModel::kRevealHoldMs);
            mark->setToolTip(GetText(t::kDetailsHint));
            connect(mark, &OptionMark::held, this, [this] {
                if (model_.RevealAsioDetails()) refresh();
            });
        }
        marks_[static_cast<int>(m)] = mark;
        modes->addWidget(mark);
    }
    modes->addStretch();

    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("Notice"));
    notice_->setWordWrap(true);
    notice_->setFont(DisplayFont(9, true));
    // A warning banner, readable in both layouts: dark text on the warning colour.
    QPalette np = notice_->palette();
    np.setColor(QPalette::Window, RoleColor(CurrentLayout(), ColorRole::State2));
    np.setColor(QPalette::WindowText, QColor(Qt::black));
    notice_->setPalette(np);
    notice_->setAutoFillBackground(true);
    notice_->setMargin(RoundPx(6 * mySf_));

    // The order must match the values of IoMode, because refresh() and group() index this array by
    // mode.
    groups_[0] = buildWaveGroup();
    groups_[1] = buildAsioGroup();
    groups_[2] = buildSessionGroup();

    cancel_ = new PadButton(GetText(t::kCancel), this);
    cancel_->setObjectName(QStringLiteral("Cancel"));
    ok_ = new PadButton(GetText(t::kOkay), this);
    ok_->setObjectName(QStringLiteral("Okay"));
    const int buttonWidth = std::max(cancel_->preferredWidth(), ok_->preferredWidth());
    for (PadButton* b : {cancel_, ok_}) {
        b->setScale(mySf_);
        // The buttons do not take the keyboard focus; Enter is handled in keyPressEvent instead.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(buttonWidth, RoundPx(kButtonHeight * mySf_));
    }
    connect(cancel_, &PadButton::clicked, this, &QDialog::reject);
    connect(ok_, &PadButton::clicked, this, [this] { confirm(); });
    // Where OK would be, the reason it is not.
    hint_ = new QLabel(this);
    hint_->setObjectName(QStringLiteral("CheckHint"));
    hint_->setWordWrap(true);
    hint_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel_);
    buttons->addSpacing(RoundPx(16 * mySf_));
    buttons->addWidget(hint_, 1);
    buttons->addWidget(ok_);
    // The row keeps its height while OK is hidden.
    buttons->addStrut(RoundPx(kButtonHeight * mySf_));

    auto* all = new QVBoxLayout(this);
    const int m = RoundPx(16 * mySf_);
    all->setContentsMargins(m, RoundPx(12 * mySf_), m, RoundPx(12 * mySf_));
    all->setSpacing(RoundPx(8 * mySf_));
    all->addWidget(modeHeading);
    all->addLayout(modes);
    all->addWidget(notice_);
    for (QWidget* g : groups_)
        all->addWidget(g);
    all->addSpacing(RoundPx(4 * mySf_));
    all->addLayout(buttons);
    // The window follows its content (the details, the reference input).
    all->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(RoundPx(kDialogWidth * mySf_));
    // A fixed width for all three keeps the window from changing width with the mode: at scale 1
    // it is 600 - 2 * 16 = 568 pixels.
    for (QWidget* g : groups_)
        g->setFixedWidth(RoundPx(kDialogWidth * mySf_) - 2 * m);
    // Has to run before the centring below: it hides the groups of the other modes, which would
    // otherwise add to the size hint.
    refresh();
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(sizeHint().width() / 2, sizeHint().height() / 2));
    }
}

QComboBox* TIOSelect::makeCombo(const char* name, std::function<void(int)> set) {
    // The dialog is only the first parent. Adding the box to a group's layout moves it into that
    // group, so it is hidden together with it.
    auto* c = new QComboBox(this);
    c->setObjectName(QLatin1String(name));
    StyleControl(*c, CurrentLayout());
    // Long device names are shortened in the middle, where they differ least.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With this policy the width follows the 24 characters and not the longest entry, so a long
    // name cannot widen the window.
    c->setMinimumContentsLength(24);
    connect(c, &QComboBox::currentIndexChanged, this, [this, set = std::move(set)](int i) {
        // Changes made by refresh() are not choices, and -1 only says that the list was emptied.
        // Passing them on would send the model's own values back through its setters, and
        // setAsioDeviceIndex, for one, resets the channels.
        if (showing_ || i < 0) return;
        set(i);
        refresh();
    });
    return c;
}

OptionMark* TIOSelect::makeToggle(const char* name, int textId, std::function<bool()> get,
                                  std::function<void(bool)> set) {
    auto* b = new OptionMark(GetText(textId), mySf_, this);
    b->setObjectName(QLatin1String(name));
    // The state lives in the model, not in the mark: a press reads it, stores the opposite and
    // lets refresh() redraw. With highRes() false, a press calls setHighRes(true).
    connect(b, &OptionMark::pressed, this, [this, get = std::move(get), set = std::move(set)] {
        set(!get());
        refresh();
    });
    return b;
}

namespace {

// A group as the basic settings show one: its title in bold over its fields.
QVBoxLayout* groupLayout(QWidget* g, int titleId) {
    auto* l = new QVBoxLayout(g);
    l->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(GetText(titleId), g);
    title->setFont(DisplayFont(9, true));
    l->addWidget(title);
    l->addSpacing(2);
    return l;
}

QLabel* fieldLabel(int textId, QWidget* parent) {
    return new QLabel(GetText(textId), parent);
}

// A label above its control, as one block of a group.
void addField(QVBoxLayout* l, QLabel* label, QWidget* control) {
    l->addWidget(label);
    l->addWidget(control);
    l->addSpacing(4);
}

}  // namespace

QWidget* TIOSelect::buildWaveGroup() {
    auto* g = new QWidget(this);
    g->setObjectName(QStringLiteral("WaveGroup"));
    auto* l = groupLayout(g, t::kWaveGroup);
    waveIn_ = makeCombo("cbSelIO", [this](int i) { model_.setWaveInputIndex(i); });
    waveAssign_ = makeCombo("cbZuordnung", [this](int i) { model_.setWaveAssignment(i); });
    waveOut_ = makeCombo("cbWaveOut", [this](int i) { model_.setWaveOutputIndex(i); });
    highRes_ = makeToggle(
        "cbHiRes", t::kHighRes, [this] { return model_.highRes(); },
        [this](bool on) { model_.setHighRes(on); });
    addField(l, fieldLabel(t::kInput, g), waveIn_);
    addField(l, fieldLabel(t::kAssignment, g), waveAssign_);
    addField(l, fieldLabel(t::kOutput, g), waveOut_);
    l->addWidget(highRes_);
    l->addStretch();
    return g;
}

QWidget* TIOSelect::buildAsioGroup() {
    auto* g = new QWidget(this);
    g->setObjectName(QStringLiteral("AsioGroup"));
    auto* l = groupLayout(g, t::kAsioGroup);
    asioDevice_ = makeCombo("cbASIODevice", [this](int i) { model_.setAsioDeviceIndex(i); });
    asioIn_ = makeCombo("cbASIOInput", [this](int i) { model_.setAsioInputIndex(i); });
    asioInV_ = makeCombo("cbASIOInputV", [this](int i) { model_.setAsioInputVIndex(i); });
    asioOut_ = makeCombo("cbASIOOut", [this](int i) { model_.setAsioOutputIndex(i); });
    // Kept as members, unlike the other captions here, because refresh() renames the first and
    // hides the second depending on dualMic().
    asioInLabel_ = fieldLabel(t::kMeasurementMicInput, g);
    asioInVLabel_ = fieldLabel(t::kSecondMicInput, g);
    addField(l, fieldLabel(t::kServer, g), asioDevice_);
    addField(l, asioInLabel_, asioIn_);
    addField(l, asioInVLabel_, asioInV_);
    addField(l, fieldLabel(t::kOutput, g), asioOut_);
    // JACK has no control panel of its own: the note says where the buffer
    // size and the rate are set.
    auto* note = new QLabel(GetText(t::kAsioNote), g);
    note->setObjectName(QStringLiteral("AsioNote"));
    note->setWordWrap(true);
    l->addSpacing(2);
    l->addWidget(note);

    // A container of its own lets refresh() show or hide the buffer limit and both options with
    // one call.
    details_ = new QWidget(g);
    details_->setObjectName(QStringLiteral("pAsioDetails"));
    // The buffer limit on one row, the two options below it (the German
    // captions need the width).
    auto* d = new QVBoxLayout(details_);
    d->setContentsMargins(0, RoundPx(6 * mySf_), 0, 0);
    auto* size = new QHBoxLayout;
    size->addWidget(fieldLabel(t::kBufferSizeLimit, details_));
    asioSize_ = makeCombo("cbAsioSize", [this](int i) { model_.setAsioSizeIndex(i); });
    asioSize_->setMinimumContentsLength(10);
    size->addWidget(asioSize_);
    size->addStretch();
    d->addLayout(size);
    modeOne_ = makeToggle(
        "cbCM1", t::kCallbackModeOne, [this] { return model_.GetAsioModeOne(); },
        [this](bool on) { model_.setAsioModeOne(on); });
    reportAll_ = makeToggle(
        "cbReportAll", t::kReportAnyReset, [this] { return model_.GetAsioReportAll(); },
        [this](bool on) { model_.setAsioReportAll(on); });
    auto* options = new QHBoxLayout;
    options->setSpacing(RoundPx(24 * mySf_));
    options->addWidget(modeOne_);
    options->addWidget(reportAll_);
    options->addStretch();
    d->addLayout(options);
    l->addWidget(details_);
    l->addStretch();
    return g;
}

QWidget* TIOSelect::buildSessionGroup() {
    auto* g = new QWidget(this);
    g->setObjectName(QStringLiteral("SessionGroup"));
    auto* l = groupLayout(g, t::kSessionGroup);
    wasIn_ = makeCombo("cbInWas", [this](int i) { model_.setSessionInputIndex(i); });
    wasSummary_ = new QLabel(g);
    wasSummary_->setObjectName(QStringLiteral("pbWasDev"));
    wasAssign_ = makeCombo("cbWasZuordnung", [this](int i) { model_.setSessionAssignment(i); });
    wasAssignLabel_ = fieldLabel(t::kAssignment, g);
    wasOut_ = makeCombo("cbOutWas", [this](int i) { model_.setSessionOutputIndex(i); });
    l->addWidget(fieldLabel(t::kInput, g));
    l->addWidget(wasIn_);
    l->addWidget(wasSummary_);
    l->addSpacing(4);
    addField(l, wasAssignLabel_, wasAssign_);
    addField(l, fieldLabel(t::kOutput, g), wasOut_);
    rescan_ = new PadButton(GetText(t::kRescan), g);
    rescan_->setObjectName(QStringLiteral("Rescan"));
    rescan_->setScale(mySf_);
    rescan_->setFocusPolicy(Qt::NoFocus);
    rescan_->setFixedSize(rescan_->preferredWidth(), RoundPx(30 * mySf_));
    // The scan may leave session mode when the server is gone; refresh() then also switches the
    // visible group.
    connect(rescan_, &PadButton::clicked, this, [this] {
        model_.Rescan();
        refresh();
    });
    l->addWidget(rescan_, 0, Qt::AlignLeft);
    l->addStretch();
    return g;
}

void TIOSelect::refresh() {
    // Set for the whole pass and cleared at the very end. An early return in between would leave
    // the list boxes deaf to the user.
    showing_ = true;
    for (int m = 0; m < 3; ++m)
        if (marks_[m]) marks_[m]->setSelected(static_cast<int>(model_.mode()) == m);
    // Only the group of the chosen mode; the window takes its height.
    for (int m = 0; m < 3; ++m)
        groups_[m]->setVisible(static_cast<int>(model_.mode()) == m);

    const QStringList assignment = model_.assignmentEntries();
    // -1 becomes 0, which selects the placeholder entry of an empty device list.
    showEntries(waveIn_, model_.waveInputEntries(), std::max(0, model_.waveInputIndex()));
    waveIn_->setEnabled(model_.validWave());
    showEntries(waveAssign_, assignment, model_.waveAssignment());
    showEntries(waveOut_, model_.waveOutputEntries(), model_.waveOutputIndex());
    highRes_->setSelected(model_.highRes());

    // -1 means that no server was found. The list then holds one placeholder entry, which max()
    // selects at position 0 and the next line greys out.
    showEntries(asioDevice_, model_.asioDeviceEntries(), std::max(0, model_.asioDeviceIndex()));
    asioDevice_->setEnabled(model_.asioDeviceIndex() >= 0);
    asioInLabel_->setText(GetText(model_.dualMic() ? t::kMainMicInput : t::kMeasurementMicInput));
    const QStringList ins = model_.asioInputEntries();
    showEntries(asioIn_, ins, std::max(0, model_.asioInputIndex()));
    asioIn_->setEnabled(model_.asioInputIndex() >= 0);
    asioInVLabel_->setVisible(model_.dualMic());
    asioInV_->setVisible(model_.dualMic());
    // Both input lists offer the same channels; with two microphones CheckValues, not the list,
    // rules out choosing one twice.
    showEntries(asioInV_, ins, std::max(0, model_.asioInputVIndex()));
    asioInV_->setEnabled(model_.asioInputVIndex() >= 0);
    // No max() needed: entry 0, no output, is there even without a server.
    showEntries(asioOut_, model_.asioOutputEntries(), model_.asioOutputIndex());
    details_->setVisible(model_.IsAsioDetails());
    showEntries(asioSize_, model_.asioSizeEntries(), model_.asioSizeIndex());
    modeOne_->setSelected(model_.GetAsioModeOne());
    reportAll_->setSelected(model_.GetAsioReportAll());

    showEntries(wasIn_, model_.sessionInputEntries(), std::max(0, model_.sessionInputIndex()));
    wasIn_->setEnabled(model_.sessionInputIndex() >= 0);
    wasSummary_->setText(model_.wasDevString());
    // A mono input has no left and right to assign, so caption and list go together.
    wasAssignLabel_->setVisible(model_.sessionAssignmentShown());
    wasAssign_->setVisible(model_.sessionAssignmentShown());
    showEntries(wasAssign_, assignment, model_.sessionAssignment());
    showEntries(wasOut_, model_.sessionOutputEntries(), model_.sessionOutputIndex());

    const QString notice = model_.notices();
    notice_->setText(notice);
    notice_->setVisible(!notice.isEmpty());
    // Visibility, not the enabled state, carries validity. Cases that CheckValues refuses may
    // leave the hint empty, for example a missing server, which the list itself shows.
    ok_->setVisible(model_.CheckValues());
    hint_->setText(model_.CheckHint());
    showing_ = false;
}

void TIOSelect::confirm() {
    // Only a valid choice is confirmed (OK is hidden otherwise).
    if (model_.CheckValues()) accept();
}

void TIOSelect::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter stops here even when the choice is invalid, so QDialog does not act on it and the
        // dialog stays open. Other keys, Escape among them, go on to QDialog.
        confirm();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace sonvera
