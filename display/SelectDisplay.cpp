/*
 * Shows the list of display modes in a fixed-size window, with a help text and two buttons beneath
 * it. Mouse and keyboard input goes to model_, and when that reports a change, selectionChanged()
 * repaints and shows or hides the Okay button. Filter and language changes run relayout(), because
 * row widths and labels depend on them. Okay, Cancel, their keys and the title bar all lead to
 * answer(), which posts at most one result to the receiver.
 */
#include "display/SelectDisplay.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "display/DrawPrimitives.h"
#include "display/PadButton.h"
#include "engine/NotifySink.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace {

constexpr double kListPoints = 9;
constexpr int kMargin = 10;  // list and help text inset, pixels
// Narrowest client width: the help text (70 % of the width) must end left
// of the buttons, which take the rightmost 156 pixels.
constexpr int kMinWidth = 540;
constexpr double kHelpShare = 0.7;

// Measuring and painting both take the language from here, so the width fits the texts drawn;
// anything but German is shown in English.
int language() {
    const int l = CurrentLanguage();
    return l == kLangGerman ? kLangGerman : kLangEnglish;
}

}  // namespace

TSelectDisplay::TSelectDisplay(QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      ok_(new PadButton(QString(), this)),
      cancel_(new PadButton(QString(), this)) {
    setAttribute(Qt::WA_DeleteOnClose, false);  // the receiver frees it
    // The window keeps the keyboard: arrows move the selection, Enter is
    // "Okay" and Escape "Cancel" whichever button the mouse last used.
    setFocusPolicy(Qt::StrongFocus);
    ok_->setFocusPolicy(Qt::NoFocus);
    cancel_->setFocusPolicy(Qt::NoFocus);
    connect(ok_, &PadButton::clicked, this, [this] {
        if (const std::optional<int64_t> r = model_.okayResult()) answer(*r);
    });
    connect(cancel_, &PadButton::clicked, this, [this] { answer(kSelectCancelled); });
    relayout();
    // Centring comes after relayout() because it needs the final size.
    if (owner) {
        const QRect o = owner->window()->frameGeometry();
        move(o.center() - QPoint(width() / 2, height() / 2));
    }
}

void TSelectDisplay::SetCurrentId(int newId, int targetId) {
    model_.SetCurrentId(newId, targetId);
    setWindowTitle(model_.caption(language()));
    selectionChanged();
}

void TSelectDisplay::setFilters(int leqFilter, int peakFilter) {
    model_.setFilters(leqFilter, peakFilter);
    relayout();
}

void TSelectDisplay::relayout() {
    const QFontMetrics bold(DisplayFont(kListPoints, true));
    sizes_ = SelectDisplaySizesFor(bold.height());
    // Wide enough for the longest row, measured in bold (the headings').
    int widest = 0;
    for (int r = 0; r < kSelectRowCount; ++r)
        widest = std::max(widest, bold.horizontalAdvance(model_.rowText(r, language())));
    // Text is inset by 10 pixels on each side, so 40 leaves 20 to spare. A widest row of 520 gives
    // a width of 560; one of 480 gives 520, and the minimum of 540 applies.
    setFixedSize(std::max(kMinWidth, widest + 4 * kMargin), sizes_.clientHeight);
    const QRect bottom = bottomRect();
    const int lang = language();
    ok_->setLabel(GetText(textid::button::kOkay, lang));
    cancel_->setLabel(GetText(textid::button::kCancel, lang));
    auto place = [&](PadButton* b, const Box& r) {
        // The button boxes count from the corner of the bottom part, so its origin is added to get
        // window coordinates.
        b->setGeometry(bottom.left() + r.left, bottom.top() + r.top, r.width(), r.height());
    };
    place(ok_, SelectOkRect(bottom.width(), bottom.height()));
    place(cancel_, SelectCancelRect(bottom.width(), bottom.height()));
    selectionChanged();
}

void TSelectDisplay::selectionChanged() {
    // Without a listed mode okayResult() has no value and Okay could do nothing, so the button is
    // hidden.
    ok_->setVisible(model_.hasSelection());
    update();
}

QRect TSelectDisplay::rowRect(int row) const {
    // Must agree with SelectDisplayModel::rowAt(), which takes off the same 10 pixel margin;
    // otherwise a press would select a different row from the one drawn there.
    return QRect(0, kMargin + row * sizes_.yStep, width(), sizes_.yStep);
}

QRect TSelectDisplay::bottomRect() const {
    return QRect(0, sizes_.listHeight + sizes_.separator, width(), sizes_.bottomHeight);
}

void TSelectDisplay::answer(int64_t result) {
    if (answered_ || !myMeHa) return;
    // Set before posting, so a close event during or after the post cannot add a Cancel to the
    // choice already made.
    answered_ = true;
    myMeHa->post(NotifyCode::DisplaySelected, result);
}

void TSelectDisplay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int layout = CurrentLayout();
    const int lang = language();
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(rect(), RoleColor(layout, ColorRole::WindowBackground));
    paintList(p, layout, lang);
    // The separator: a line across the middle of the gap.
    p.setPen(RoleColor(layout, ColorRole::Outline));
    const int sy = sizes_.listHeight + sizes_.separator / 2;
    p.drawLine(0, sy, width(), sy);
    paintBottom(p, layout, lang);
}

void TSelectDisplay::paintList(QPainter& p, int layout, int langId) {
    const QFont normal = DisplayFont(kListPoints), bold = DisplayFont(kListPoints, true);
    const int selected = model_.selectedRow();
    for (int r = 0; r < kSelectRowCount; ++r) {
        const QRect row = rowRect(r);
        QColor ink = RoleColor(layout, ColorRole::Text);
        if (r == selected) {
            p.fillRect(row, RoleColor(layout, ColorRole::Selection));
            ink = RoleColor(layout, ColorRole::WindowBackground);
        }
        p.setFont(model_.isHeading(r) ? bold : normal);
        p.setPen(ink);
        p.drawText(row.adjusted(kMargin, 0, -kMargin, 0),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   model_.rowText(r, langId));
    }
}

void TSelectDisplay::paintBottom(QPainter& p, int layout, int langId) {
    const QRect bottom = bottomRect();
    p.fillRect(bottom, RoleColor(layout, ColorRole::DialogBackground));
    const QString help = model_.helpText(langId);
    if (help.isEmpty()) return;
    p.setFont(DisplayFont(kListPoints));
    p.setPen(RoleColor(layout, ColorRole::Text));
    // At the minimum width of 540 the help text ends at 378, left of the buttons, which begin at
    // 540 - 156 = 384.
    const int right = RoundPx(kHelpShare * bottom.width());
    p.drawText(QRect(bottom.left() + kMargin, bottom.top() + kMargin, right - kMargin,
                     bottom.height() - 2 * kMargin),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, help);
}

void TSelectDisplay::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const int y = e->position().toPoint().y();
    // The list starts at the top of the window, so y needs no conversion. A press below the list
    // or on a heading changes nothing.
    if (model_.press(y, sizes_.yStep, sizes_.listHeight)) selectionChanged();
}

void TSelectDisplay::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            // The selection stops at either end of the list and does not wrap round.
            if (model_.step(e->key() == Qt::Key_Up ? -1 : 1)) selectionChanged();
            break;
        case Qt::Key_Escape:
            answer(kSelectCancelled);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (const std::optional<int64_t> r = model_.okayResult()) answer(*r);
            break;
        default:
            QWidget::keyPressEvent(e);
    }
}

void TSelectDisplay::closeEvent(QCloseEvent* e) {
    // Closed by its title bar: the same as "Cancel", so the receiver frees it.
    answer(kSelectCancelled);
    // With WA_DeleteOnClose off, accepting only hides the window; the object lives on until it is
    // freed.
    e->accept();
}

void TSelectDisplay::retranslate() {
    // The title is set here because relayout() renews only the rows, buttons and sizes.
    setWindowTitle(model_.caption(language()));
    relayout();
}

}  // namespace sonvera
