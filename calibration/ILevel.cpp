/*
 * Warns in a modal window that the headroom is short, lets the operator edit a text about the
 * limit, and returns that text with the chosen result. setContent() fills the memo and has
 * relayout() measure heading and body, place the memo and buttons below them and fix the window
 * size. paintEvent() draws only the heading and body, into the rectangles relayout() left, while
 * memo and buttons paint themselves as child widgets. ShowHeadroomWarning() runs the dialog and
 * reads the memo once it has closed.
 */
#include "calibration/ILevel.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <algorithm>

#include "display/DrawPrimitives.h"
#include "display/MemoStyle.h"
#include "display/PadButton.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace {

// Pixels at 96 dots per inch.
constexpr int kMargin = 16;
constexpr int kTextWidth = 480;
constexpr int kGap = 10;
constexpr int kMemoHeight = 90;
constexpr int kButtonHeight = 34;
constexpr double kFontPoints = 10;

// The width must be the one relayout() gives the rectangles, since the number of wrapped rows
// depends on it.
int wrappedHeight(const QString& text, bool bold) {
    const QFontMetrics fm(DisplayFont(kFontPoints, bold));
    return fm.boundingRect(QRect(0, 0, kTextWidth, 100000), Qt::TextWordWrap, text).height();
}

}  // namespace

TiLevel::TiLevel(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      mLimit_(new QPlainTextEdit(this)),
      cancel_(new PadButton(GetText(textid::startcheck::kCancelMeasurement), this)),
      calibrate_(new PadButton(GetText(textid::startcheck::kPerformCalibration), this)),
      start_(new PadButton(GetText(textid::startcheck::kStartAnyway), this)) {
    setModal(true);
    setWindowTitle(GetText(textid::startcheck::kHeadroomCaption));
    StyleMemo(*mLimit_, CurrentLayout());
    // The lambda is copied into each connection, so it may go out of scope here; it captures only
    // this.
    auto closeWith = [this](HeadroomResult r) { done(static_cast<int>(r)); };
    connect(cancel_, &PadButton::clicked, this, [closeWith] { closeWith(HeadroomResult::Cancel); });
    connect(calibrate_, &PadButton::clicked, this,
            [closeWith] { closeWith(HeadroomResult::Calibrate); });
    connect(start_, &PadButton::clicked, this, [closeWith] { closeWith(HeadroomResult::Go); });
    relayout();
}

void TiLevel::setContent(const HeadroomContent& content) {
    content_ = content;
    ReplaceMemoText(*mLimit_, content.limitText);
    relayout();
}

QString TiLevel::limitText() const {
    // Read from the memo, not from content_, which still holds the text as it was set.
    return mLimit_->toPlainText();
}

void TiLevel::relayout() {
    int y = kMargin;
    heading_ = QRect(kMargin, y, kTextWidth, wrappedHeight(content_.heading, true));
    y += heading_.height() + kGap;
    const QString body = content_.body.join(QLatin1Char('\n'));
    // An empty body takes no height but keeps its gap. With a heading 16 pixels high the body
    // starts at 16 + 16 + 10 = 42, the memo at 52 and the buttons at 52 + 90 + 20 = 162.
    body_ = QRect(kMargin, y, kTextWidth, body.isEmpty() ? 0 : wrappedHeight(body, false));
    y += body_.height() + kGap;
    mLimit_->setGeometry(kMargin, y, kTextWidth, kMemoHeight);
    y += kMemoHeight + kGap + kGap;
    const int width = kTextWidth + 2 * kMargin;
    int x = width - kMargin;
    // Start is placed first and so ends up rightmost, with calibrate and cancel to its left.
    for (PadButton* b : {start_, calibrate_, cancel_}) {
        const int w = b->preferredWidth();
        x -= w;
        b->setGeometry(x, y, w, kButtonHeight);
        x -= kGap;
    }
    setFixedSize(width, y + kButtonHeight + kMargin);
    update();
}

void TiLevel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int layout = CurrentLayout();
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(rect(), RoleColor(layout, ColorRole::DialogBackground));
    // Bold, as the heading was measured in relayout(); another font could wrap into more rows than
    // heading_ holds.
    p.setFont(DisplayFont(kFontPoints, true));
    p.setPen(RoleColor(layout, ColorRole::Text));
    p.drawText(heading_, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, content_.heading);
    p.setFont(DisplayFont(kFontPoints));
    p.setPen(RoleColor(layout, ColorRole::State3));
    p.drawText(body_, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               content_.body.join(QLatin1Char('\n')));
}

HeadroomAnswer ShowHeadroomWarning(const HeadroomContent& content, QWidget* owner) {
    TiLevel w(owner);
    w.setContent(content);
    const int r = w.exec();
    HeadroomAnswer a;
    // The description is kept whichever way the window closed.
    a.limitText = w.limitText();
    // Only these two values overwrite the result. Escape and the close box make exec() return 0
    // and leave a.result as HeadroomAnswer initialises it.
    if (r == static_cast<int>(HeadroomResult::Calibrate) ||
        r == static_cast<int>(HeadroomResult::Go))
        a.result = static_cast<HeadroomResult>(r);
    return a;
}

}  // namespace sonvera
