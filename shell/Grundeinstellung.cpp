/*
 * Builds the basic settings dialog in code and keeps it in step with its model. A left click on a
 * mark or a change in a day field goes straight into the model; refresh() then carries the model's
 * state back to the widgets after a click, because one click can alter several marks. The marks
 * hold no selection of their own and read it from the model at each paint. Closing the dialog only
 * reports Accepted or Rejected: a cancelled dialog leaves its edits in the model, so the caller
 * must take the values only on Accepted.
 */
#include "shell/Grundeinstellung.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include "display/Colors.h"
#include "display/DrawModel.h"
#include "display/DrawPrimitives.h"
#include "display/MemoStyle.h"
#include "display/PadButton.h"
#include "presets/OptionTextIds.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace t = textid::basicsettings;

namespace {
// Both sizes are multiplied by the screen scale before rounding: at 120 dpi the scale is 1.25, so
// a row is 31.25 and a gap 8.75 pixels.
constexpr int kRowHeight = 25;  // pixels at 96 dpi
constexpr int kRowGap = 7;
}  // namespace

// Keeps a reference to the model's mark, which must outlive the widget, and a separate scaled copy
// that carries the label and is used for painting.
SelBoxView::SelBoxView(const TSelBox& mark, const QString& label, double scale, QWidget* parent)
    : QWidget(parent), mark_(mark), painted_(scale) {
    painted_.SetLabel(label);
    // The font has to be set before the width is computed below, since font() is what the label is
    // measured with.
    setFont(DisplayFont(9));
    setFixedHeight(RoundPx(kRowHeight * scale));
    setMinimumWidth(painted_.WidthFor(QFontMetrics(font()).horizontalAdvance(label)));
    setCursor(Qt::PointingHandCursor);
}

void SelBoxView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Selection and enabled state are fetched at each paint, so a plain update() is enough to show
    // a change in the model.
    painted_.SetStatus(mark_.GetIsSelected(), mark_.GetIsEnabled());
    PaintSelBox(p, size(), painted_, CurrentLayout());
}

// Fires on the press, not the release, and also for a disabled mark; rejecting that click is left
// to the model.
void SelBoxView::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) emit clicked();
}

TGrundeinstellung::TGrundeinstellung(GrundeinstellungModel& model, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      model_(model) {
    setObjectName(QStringLiteral("Grundeinstellung"));
    setWindowTitle(GetText(t::kCaption));
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // Without any screen the scale stays 1.0, and the centring at the end is skipped as well.
    mySf_ = screen ? screen->logicalDotsPerInch() / 96.0 : 1.0;
    StyleMarkDialog(*this, CurrentLayout());

    const int gap = RoundPx(kRowGap * mySf_);
    auto heading = [this](int textId) {
        auto* l = new QLabel(GetText(textId), this);
        l->setFont(DisplayFont(9, true));
        return l;
    };
    // Creates the view of one mark, wires it and files it under its enumerator, which is what
    // view() and refresh() rely on. The dialog is the parent and deletes it.
    auto mark = [this](BasicBox b, QVBoxLayout* column, int indent = 0) {
        auto* v =
            new SelBoxView(model_.box(b), GetText(GrundeinstellungModel::textOf(b)), mySf_, this);
        v->setObjectName(QStringLiteral("Box%1").arg(static_cast<int>(b)));
        connect(v, &SelBoxView::clicked, this, [this, b] {
            // The whole dialog is refreshed, not just this view: selecting Two deselects One and
            // can enable the meter marks.
            model_.click(b);
            refresh();
        });
        views_[static_cast<size_t>(b)] = v;
        auto* row = new QHBoxLayout;
        row->addSpacing(indent);
        row->addWidget(v, 1);
        column->addLayout(row);
        return v;
    };
    auto interval = [this, heading](int labelId, int lo, int hi, QVBoxLayout* column) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(GetText(labelId), this));
        auto* s = new QSpinBox(this);
        // A new spin box holds 0, so a range starting at 1 moves its value to 1 right here.
        // Nothing is connected yet, so this does not reach the model.
        s->setRange(lo, hi);
        row->addWidget(s);
        row->addWidget(new QLabel(GetText(t::kDays), this));
        row->addStretch();
        column->addLayout(row);
        (void)heading;
        return s;
    };

    auto* left = new QVBoxLayout;
    left->setSpacing(gap);
    QLabel* micHeading = heading(t::kMicGroup);
    micHeading->setToolTip(GetText(t::kMicHint));
    left->addWidget(micHeading);
    mark(BasicBox::One, left)->setToolTip(GetText(t::kMicHint));
    mark(BasicBox::Two, left)->setToolTip(GetText(t::kMicHint));
    left->addWidget(heading(t::kVuGroup));
    for (BasicBox b : {BasicBox::Vu0, BasicBox::Vu1, BasicBox::Vu2})
        mark(b, left);
    left->addWidget(heading(t::kCalGroup));
    mark(BasicBox::CalStart, left);
    kal_ = interval(t::kCalInterval, kKalIntervalMin, kKalIntervalMax, left);
    kal_->setObjectName(QStringLiteral("kalIntervall"));
    mark(BasicBox::EKal, left);
    left->addStretch();

    auto* right = new QVBoxLayout;
    right->setSpacing(gap);
    right->addWidget(heading(t::kPwGroup));
    mark(BasicBox::Pw, right);
    mark(BasicBox::PwForce, right);
    right->addWidget(heading(t::kPrecisionGroup));
    for (BasicBox b : {BasicBox::Class2, BasicBox::Class1, BasicBox::ClassOff})
        mark(b, right);
    right->addWidget(heading(t::kOffGroup));
    mark(BasicBox::OffStart, right);
    off_ = interval(t::kOffInterval, kOffIntervalMin, kOffIntervalMax, right);
    off_->setObjectName(QStringLiteral("offIntervall"));
    mark(BasicBox::EOff, right);
    right->addStretch();

    // Connected only after the ranges are set; otherwise that first jump to 1 would overwrite the
    // stored interval. Typing counts as well: entering 90 passes 9 and then 90 to the model.
    connect(kal_, &QSpinBox::valueChanged, this, [this](int d) { model_.SetIntervallK(d); });
    connect(off_, &QSpinBox::valueChanged, this, [this](int d) { model_.SetIntervallO(d); });
    for (QSpinBox* s : {kal_, off_})
        StyleControl(*s, CurrentLayout());

    cancel_ = new PadButton(GetText(textid::svpoptions::kCancel), this);
    cancel_->setObjectName(QStringLiteral("Cancel"));
    apply_ = new PadButton(GetText(textid::svpoptions::kApply), this);
    apply_->setObjectName(QStringLiteral("Apply"));
    for (PadButton* b : {cancel_, apply_}) {
        b->setScale(mySf_);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(b->preferredWidth(), RoundPx(34 * mySf_));
    }
    connect(cancel_, &PadButton::clicked, this, &QDialog::reject);
    connect(apply_, &PadButton::clicked, this, &QDialog::accept);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(RoundPx(30 * mySf_));
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel_);
    buttons->addStretch();
    buttons->addWidget(apply_);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(RoundPx(16 * mySf_), RoundPx(12 * mySf_), RoundPx(16 * mySf_),
                            RoundPx(12 * mySf_));
    all->addLayout(columns);
    all->addSpacing(RoundPx(10 * mySf_));
    all->addLayout(buttons);
    // Loads the model's day values into the fields, which still show their minimum.
    refresh();
    // The size can be fixed only now that the layouts are filled, and the centring below needs the
    // final width and height.
    setFixedSize(sizeHint());
    if (screen) {
        const QRect area = screen->availableGeometry();
        // Example: an available area of 1920 x 1040 at the origin has its centre at (959, 519), so
        // a 600 x 500 dialog goes to (659, 269).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void TGrundeinstellung::refresh() {
    // The blockers keep the setValue calls below from returning to the model as if the operator
    // had entered them. They release the signals when the function ends.
    const QSignalBlocker bk(kal_), bo(off_);
    kal_->setValue(model_.GetIntervallK());
    off_->setValue(model_.GetIntervallO());
    for (SelBoxView* v : views_)
        if (v) v->update();
}

// Enter on either key block accepts directly, without depending on a default button. Other keys go
// to QDialog, which turns Escape into a reject.
void TGrundeinstellung::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace sonvera
