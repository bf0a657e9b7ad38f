/*
 * Shows a modal, fixed-size window that states the settings for a coming measurement and turns the
 * operator's click or key into a StartCheckResult. setContent() stores the content and relayout()
 * derives the text rectangles, the symbol's place, the buttons and the window size from it.
 * paintEvent() draws into those rectangles and mousePressEvent() tests against them, so content_
 * and the rectangles must change together. finish() closes the dialog with the result as its
 * exec() value, which ShowStartCheck() turns back into the enum.
 */
#include "calibration/IKal.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "display/DrawPrimitives.h"
#include "display/PadButton.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace {

// Pixels at 96 dots per inch.
constexpr int kMargin = 16;
// Text wraps at this width whether or not a symbol stands to its right, so measuring and painting
// agree.
constexpr int kTextWidth = 460;
constexpr int kSectionGap = 10;
constexpr int kSymbolSize = 56;
constexpr int kButtonHeight = 34;
constexpr int kButtonGap = 10;
constexpr double kFontPoints = 10;

QFont lineFont(bool bold) {
    return DisplayFont(kFontPoints, bold);
}

// The height of lines wrapped at the text width; an empty line keeps its
// line's height, so an area without text can still be clicked.
int blockHeight(const QStringList& lines, bool bold) {
    if (lines.isEmpty()) return 0;
    const QFontMetrics fm(lineFont(bold));
    // The height of 100000 only leaves room for wrapping; the result is the height the text really
    // takes.
    const QRect r = fm.boundingRect(QRect(0, 0, kTextWidth, 100000), Qt::TextWordWrap,
                                    lines.join(QLatin1Char('\n')));
    // Three strings that wrap to five rows keep the measured height; a list holding one empty
    // string gets at least 1 * lineSpacing().
    return std::max(r.height(), static_cast<int>(lines.size()) * fm.lineSpacing());
}

}  // namespace

TiKal::TiKal(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      cancel_(new PadButton(GetText(textid::startcheck::kCancelMeasurement), this)),
      calibrate_(new PadButton(GetText(textid::startcheck::kPerformCalibration), this)),
      start_(new PadButton(QString(), this)) {
    setModal(true);
    setWindowTitle(GetText(textid::menu::kCurrentSettings));  // "Current Settings"
    setFocusPolicy(Qt::StrongFocus);
    connect(cancel_, &PadButton::clicked, this, [this] { finish(StartCheckResult::Cancel); });
    connect(calibrate_, &PadButton::clicked, this, [this] { finish(StartCheckResult::Calibrate); });
    // startResult() is asked at the click, so the answer belongs to the content set last.
    connect(start_, &PadButton::clicked, this, [this] { finish(content_.startResult()); });
    // content_ is still default here; this gives the window a geometry before the first
    // setContent().
    relayout();
}

void TiKal::setContent(const StartCheckContent& content) {
    content_ = content;
    relayout();
}

void TiKal::relayout() {
    const StartCheckContent& c = content_;
    start_->setLabel(c.startTextId > 0 ? GetText(c.startTextId) : QString());
    const bool symbol = c.warnMode != WarnMode::None;
    const int textLeft = kMargin;
    const int textRight = textLeft + kTextWidth;
    int y = kMargin;
    // Stacks the areas downwards. y moves on only past an area with height, so an empty list
    // leaves neither a gap nor a spot to click.
    auto area = [&](const QStringList& lines, bool bold) {
        const int h = blockHeight(lines, bold);
        const QRect r(textLeft, y, kTextWidth, h);
        if (h > 0) y += h + kSectionGap;
        return r;
    };
    location_ = area(c.locationLines, false);
    mode_ = area(c.modeLines, false);
    file_ = area({c.fileLine}, c.fileLineIsError);
    error_ = area(c.errorLines, true);
    // With a symbol the window is 16 + 460 + 16 + 56 + 16 = 564 pixels wide, without one 492. The
    // null rectangle also tells paintEvent() to draw no symbol.
    symbol_ = symbol ? QRect(textRight + kMargin, kMargin, kSymbolSize, kSymbolSize) : QRect();
    const int width = (symbol ? symbol_.right() + 1 : textRight) + kMargin;

    // Buttons right-aligned: cancel, calibrate, start.
    const int buttonTop = std::max(y, symbol_.bottom() + 1 + kSectionGap) + kSectionGap;
    // buttonTop clears both text and symbol: the symbol's rows end at 71, so with one the buttons
    // start at 72 + 10 + 10 = 92 or lower.
    int x = width - kMargin;
    // Placed from the right edge leftwards; a hidden button leaves x alone, so the shown ones
    // close up.
    for (PadButton* b : {start_, calibrate_, cancel_}) {
        const bool shown = b == cancel_ || (b == calibrate_ && c.calibrateVisible) ||
                           (b == start_ && c.startVisible);
        b->setVisible(shown);
        if (!shown) continue;
        const int w = b->preferredWidth();
        x -= w;
        b->setGeometry(x, buttonTop, w, kButtonHeight);
        x -= kButtonGap;
    }
    setFixedSize(width, buttonTop + kButtonHeight + kMargin);
    update();
}

void TiKal::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int layout = CurrentLayout();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(rect(), RoleColor(layout, ColorRole::DialogBackground));
    // Font, wrapping and joined string must match blockHeight(), or the text no longer fits the
    // rectangle measured for it.
    auto draw = [&](const QRect& r, const QStringList& lines, bool error) {
        if (r.height() <= 0) return;
        p.setFont(lineFont(error));
        p.setPen(RoleColor(layout, error ? ColorRole::State3 : ColorRole::Text));
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   lines.join(QLatin1Char('\n')));
    };
    draw(location_, content_.locationLines, false);
    draw(mode_, content_.modeLines, false);
    draw(file_, {content_.fileLine}, content_.fileLineIsError);
    draw(error_, content_.errorLines, true);
    if (symbol_.isValid()) {
        p.save();
        // The symbol call takes a size but no position, so the painter's origin moves to the
        // symbol's corner.
        p.translate(symbol_.topLeft());
        DrawNoticeSymbolSquare(p, symbol_.size(), static_cast<int>(content_.warnMode), 1.0, layout);
        p.restore();
    }
}

void TiKal::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint at = e->position().toPoint();
    // The error text asks for calibration even while the calibrate button is hidden;
    // ShowStartCheck() still passes the answer through admit().
    if (error_.height() > 0 && error_.contains(at)) {
        finish(StartCheckResult::Calibrate);
    } else if (mode_.contains(at)) {
        finish(StartCheckResult::Options);
    } else if (location_.contains(at)) {
        finish(StartCheckResult::ReportData);
    }
}

void TiKal::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        finish(StartCheckResult::Cancel);
        return;
    }
    // Enter acts only on the button that has the focus (PadButton handles
    // it): a stray Enter never starts a measurement.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;
    QDialog::keyPressEvent(e);
}

StartCheckResult ShowStartCheck(const StartCheckContent& content, QWidget* owner) {
    TiKal w(owner);
    w.setContent(content);
    const int r = w.exec();
    // The close box ends in reject(), which makes exec() return 0, so none of the four results
    // listed here may have the value 0.
    switch (r) {
        case static_cast<int>(StartCheckResult::Go):
        case static_cast<int>(StartCheckResult::Calibrate):
        case static_cast<int>(StartCheckResult::Options):
        case static_cast<int>(StartCheckResult::ReportData):
            return content.admit(static_cast<StartCheckResult>(r));
        default:
            return StartCheckResult::Cancel;
    }
}

}  // namespace sonvera
