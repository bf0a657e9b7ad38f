/*
 * Shows a frameless message window with a title bar, wrapped text that scrolls when it is too
 * tall, and up to two text buttons. OpenInfoWindow() closes the previous window, then sets
 * colours, texts and result codes and places the new one. Set_color() and Set_text() both run
 * relayout(), which measures the text, renders it once into bmText and fixes the window size;
 * painting just copies the visible rows. Clicks and the time-out end in closeWith(), which posts
 * at most one result, while dismiss() closes without posting. The window deletes itself on
 * closing, which also empties gInfo.
 */
#include "display/InfoWindow.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QTextLayout>

#include "display/DrawPrimitives.h"

namespace sonvera {

namespace {
QPointer<TinfoWindow> gInfo;

// relayout() measures and renderText() draws with this same font; if they differed, line breaks
// and heights would no longer match.
QFont textFont(double s, bool bold = false) {
    return DisplayFontPx(RoundPx(13 * s), bold);
}
}  // namespace

TinfoWindow::TinfoWindow(QWidget* owner, NotifySink* sink, const NotifyGate* gate)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      owner_(owner),
      sink_(sink),
      gate_(gate),
      scroll_(new QScrollBar(Qt::Vertical, this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    // Keeps the keyboard focus where it is when the window appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowOpacity(240.0 / 255.0);
    setMouseTracking(true);
    scroll_->hide();
    connect(scroll_, &QScrollBar::valueChanged, this, [this](int v) {
        // The scroll bar counts lines of text, whereas topPos_ is a pixel row of bmText.
        topPos_ = InfoTopRow(v, lineStep_, totalH, shown_);
        update();
    });
    tEnd.setSingleShot(true);
    connect(&tEnd, &QTimer::timeout, this, [this] { closeWith(InfoClose::TimeOut); });
}

Box TinfoWindow::workArea() const {
    const QScreen* screen = owner_ ? owner_->screen() : QGuiApplication::primaryScreen();
    const QRect a = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // Box takes the edge just past the area, so it is built from left + width. QRect::right()
    // would be one less: 1279 for a screen 1280 wide starting at 0.
    return {a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
}

void TinfoWindow::Set_color(Argb font, Argb hintergrund, Argb rahmen) {
    fontColor = font;
    hgColor = hintergrund;
    RahmenColor = rahmen;
    // The colours are part of the rendered text image, so changing them means rendering it again.
    relayout();
}

void TinfoWindow::Set_text(const QString& header, const QString& info, const QString& btt1,
                           const QString& btt2, int maximaleBreite) {
    head = header;
    infoIntern = info;
    bt1 = btt1;
    bt2 = btt2;
    myMaxWidth = maximaleBreite;
    relayout();
}

void TinfoWindow::Set_mess(int timeOutMs, int mLeft, int mRight, int mRest) {
    // Filled in the order right, left, rest, which differs from the order of the parameters.
    codes_ = {mRight, mLeft, mRest};
    tEnd.stop();
    // With 0 or less no timer runs and the window stays until it is closed. A repeated call starts
    // the time anew.
    if (timeOutMs > 0) {
        tEnd.setInterval(timeOutMs);
        tEnd.start();
    }
}

void TinfoWindow::relayout() {
    const Box area = workArea();
    const QFontMetrics fm(textFont(mySf));
    // One scroll step is one laid-out line of text (the layout rounds line
    // heights, so the font's line spacing can be a pixel short), so scrolling
    // never cuts a line.
    const QRect one = fm.boundingRect(QRect(0, 0, 1000, 1000), 0, QStringLiteral("Hg19"));
    const QRect two = fm.boundingRect(QRect(0, 0, 1000, 1000), 0, QStringLiteral("Hg19\nHg19"));
    // The difference of both heights is the true line distance: 15 px for one line and 31 px for
    // two give a step of 16.
    lineStep_ = std::max(1, two.height() - one.height());
    const int limit = InfoTextWidthLimit(myMaxWidth, area.width(), mySf);
    // The height is far larger than needed, so the width limit alone decides how the text wraps.
    const QRect text = fm.boundingRect(QRect(0, 0, limit, 1000000), Qt::TextWordWrap, infoIntern);
    InfoLayoutInput in;
    in.scale = mySf;
    in.textWidth = text.width();
    // The rendered text starts half a margin below the title bar.
    topPad_ = layoutPad();
    in.textHeight = text.height() + topPad_;
    in.lineStep = lineStep_;
    in.workAreaHeight = area.height();
    layout_ = LayoutInfoWindow(in);
    totalH = text.height();
    // Rows of text shown at once: whole lines only while scrolling.
    shown_ = layout_.visibleTextHeight - topPad_;
    if (layout_.scroll) shown_ -= shown_ % lineStep_;
    // Needs the new layout_ and totalH, so it cannot run earlier.
    renderText();
    const InfoLayout& L = layout_;
    if (L.scroll) {
        // The 1 px gap at the right leaves the frame line visible.
        scroll_->setGeometry(L.clientWidth - L.scrollBarWidth - 1, L.titleHeight, L.scrollBarWidth,
                             L.visibleTextHeight - L.margin);
        // May change the bar's value and so call the valueChanged handler at once, which is why
        // lineStep_, totalH and shown_ are set before.
        scroll_->setRange(0, L.scrollMax);
        scroll_->setPageStep(std::max(1, L.visibleTextHeight / lineStep_));
        scroll_->show();
        QPalette pal = scroll_->palette();
        pal.setColor(QPalette::Window, ToQColor(hgColor));
        pal.setColor(QPalette::Base, ToQColor(hgColor));
        pal.setColor(QPalette::Button, ToQColor(hgColor));
        pal.setColor(QPalette::ButtonText, ToQColor(fontColor));
        pal.setColor(QPalette::WindowText, ToQColor(fontColor));
        pal.setColor(QPalette::Dark, ToQColor(fontColor));
        scroll_->setPalette(pal);
    } else {
        scroll_->hide();
    }
    topPos_ = InfoTopRow(scroll_->value(), lineStep_, totalH, shown_);
    setFixedSize(L.clientWidth, L.clientHeight);
    update();
}

void TinfoWindow::renderText() {
    const qreal dpr = devicePixelRatioF();
    // The image is sized in device pixels, so a 300 by 400 block at ratio 2 has 600 by 800 pixels;
    // with the ratio set on it, the painter still works in logical units. The minimum height of 1
    // keeps it valid for an empty text.
    bmText = QImage(QSize(layout_.textBlockWidth, std::max(1, totalH)) * dpr,
                    QImage::Format_ARGB32_Premultiplied);
    bmText.setDevicePixelRatio(dpr);
    bmText.fill(ToQColor(hgColor));
    QPainter p(&bmText);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(textFont(mySf));
    p.setPen(ToQColor(fontColor));
    p.drawText(QRect(0, 0, layout_.textBlockWidth, totalH), Qt::TextWordWrap | Qt::AlignLeft,
               infoIntern);
}

QRect TinfoWindow::closeIconRect() const {
    const int icon = RoundPx(22 * mySf);
    return QRect(width() - icon - 1, 1, icon, layout_.titleHeight - 1);
}

QRect TinfoWindow::leftButtonRect() const {
    // An empty caption gives an empty rectangle, which contains no point, so a missing button can
    // be neither hovered nor clicked.
    if (bt1.isEmpty()) return {};
    // Bold, because paintEvent() draws the captions with the bold font set for the title.
    const QFontMetrics fm(textFont(mySf, true));
    const int w = fm.horizontalAdvance(bt1) + 2 * layout_.margin;
    return QRect(0, height() - layout_.bottomHeight, w, layout_.bottomHeight);
}

QRect TinfoWindow::rightButtonRect() const {
    if (bt2.isEmpty()) return {};
    const QFontMetrics fm(textFont(mySf, true));
    const int w = fm.horizontalAdvance(bt2) + 2 * layout_.margin;
    return QRect(width() - w, height() - layout_.bottomHeight, w, layout_.bottomHeight);
}

void TinfoWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const InfoLayout& L = layout_;
    const QColor bg = ToQColor(hgColor);
    const QColor hover = RoleColor(CurrentLayout(), ColorRole::Hover);
    p.fillRect(rect(), bg);

    // Title bar.
    const QRect icon = closeIconRect();
    if (hover_ == 1) p.fillRect(icon, hover);
    p.setFont(textFont(mySf, true));
    p.setPen(ToQColor(fontColor));
    const QRect titleText(L.margin, 0, icon.left() - L.margin - 4, L.titleHeight);
    p.drawText(titleText, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(head, Qt::ElideRight, titleText.width()));
    p.setRenderHint(QPainter::Antialiasing);
    const double m = icon.width() * 0.3;
    // Insets the icon by 30 % of its width and centres a square in it, so the cross keeps equal
    // arms. An icon of 22 by 28 px gives m = 6.6 and 3 px more above and below, leaving 8.8 by
    // 8.8.
    const QRectF c = QRectF(icon).adjusted(m, m + (icon.height() - icon.width()) / 2.0, -m,
                                           -m - (icon.height() - icon.width()) / 2.0);
    p.setPen(QPen(ToQColor(fontColor), std::max(1.0, 1.5 * mySf)));
    p.drawLine(c.topLeft(), c.bottomRight());
    p.drawLine(c.topRight(), c.bottomLeft());
    p.setRenderHint(QPainter::Antialiasing, false);

    // Text area, copied from the text rendered once.
    const int srcTop = topPos_;
    const int rows = std::min(shown_, totalH - srcTop);
    if (rows > 0) {
        const qreal dpr = bmText.devicePixelRatio();
        // The target is in logical pixels, the source in pixels of the image: at ratio 2, row 32
        // of the text is read from image row 64. Both cover the same number of rows, so the text
        // is not stretched.
        p.drawImage(
            QRect(L.margin, L.titleHeight + topPad_, L.textBlockWidth, rows), bmText,
            QRect(0, RoundPx(srcTop * dpr), RoundPx(L.textBlockWidth * dpr), RoundPx(rows * dpr)));
    }

    // Bottom bar with its text buttons.
    const int barTop = height() - L.bottomHeight;
    const QRect lb = leftButtonRect(), rb = rightButtonRect();
    if (hover_ == 2 && !lb.isEmpty()) p.fillRect(lb, hover);
    if (hover_ == 3 && !rb.isEmpty()) p.fillRect(rb, hover);
    p.setPen(ToQColor(fontColor));
    if (!bt1.isEmpty())
        p.drawText(QRect(L.margin, barTop, width() / 2, L.bottomHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, bt1);
    if (!bt2.isEmpty())
        p.drawText(QRect(width() / 2, barTop, width() / 2 - L.margin, L.bottomHeight),
                   Qt::AlignRight | Qt::AlignVCenter, bt2);

    // Frame lines, unless the frame colour is the background.
    if (RahmenColor != hgColor) {
        p.setPen(QPen(ToQColor(RahmenColor), 1));
        p.drawRect(QRect(0, 0, width() - 1, height() - 1));
    }
}

void TinfoWindow::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint at = e->position().toPoint();
    // Tested before the title bar, in which the icon lies; otherwise a press on it would start
    // moving the window.
    if (closeIconRect().contains(at)) return closeWith(InfoClose::CloseIcon);
    if (leftButtonRect().contains(at)) return closeWith(InfoClose::LeftButton);
    if (rightButtonRect().contains(at)) return closeWith(InfoClose::RightButton);
    if (at.y() < layout_.titleHeight) {
        dragging_ = true;
        dragOffset_ = e->globalPosition().toPoint() - pos();
    }
}

void TinfoWindow::mouseMoveEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    // The codes paintEvent() highlights by: 1 close icon, 2 left button, 3 right button, 0 none.
    const int h = closeIconRect().contains(at)     ? 1
                  : leftButtonRect().contains(at)  ? 2
                  : rightButtonRect().contains(at) ? 3
                                                   : 0;
    if (h != hover_) {
        hover_ = h;
        update();
    }
    if (dragging_) move(e->globalPosition().toPoint() - dragOffset_);
}

void TinfoWindow::leaveEvent(QEvent*) {
    if (hover_ == 0) return;
    hover_ = 0;
    update();
}

void TinfoWindow::wheelEvent(QWheelEvent* e) {
    if (!layout_.scroll) return;
    // One wheel notch is 120 units and moves one line. Turning up gives positive values and so
    // lowers the position; setValue() keeps it within the range.
    scroll_->setValue(scroll_->value() - e->angleDelta().y() / 120);
}

void TinfoWindow::closeWith(InfoClose how) {
    // A click and the time-out may both arrive; the first one decides the result.
    if (closed_) return;
    closed_ = true;
    tEnd.stop();
    const int result = InfoCloseResult(how, codes_, gate_ && gate_->enabled());
    // A negative result means that nothing is posted. A missing gate counts as not enabled.
    if (sink_ && result >= 0) sink_->post(NotifyCode::InfoClosed, result);
    close();
}

void TinfoWindow::dismiss() {
    // Set first, so that a later closeWith() returns without posting a result.
    closed_ = true;
    tEnd.stop();
    close();
}

TinfoWindow* OpenInfoWindow(const InfoWindowRequest& r, QWidget* mainWindow, NotifySink* sink,
                            const NotifyGate* gate) {
    CloseInfoWindow();
    auto* w = new TinfoWindow(mainWindow, sink, gate);
    const int layout = CurrentLayout();
    w->Set_color(LayoutColor(layout, ColorRole::Text),
                 LayoutColor(layout, ColorRole::DialogBackground),
                 LayoutColor(layout, ColorRole::Frame));
    w->Set_text(r.title, r.text, r.leftText, r.rightText, r.maxWidth);
    w->Set_mess(r.timeOutMs, r.leftCode, r.rightCode, r.timeOutCode);
    const QScreen* screen = mainWindow ? mainWindow->screen() : QGuiApplication::primaryScreen();
    const QRect a = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const Box area{a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
    // Placing needs the final size, which relayout() has fixed by now, so this has to follow
    // Set_text().
    w->move(PlaceInfoWindow(r.x, r.y, w->width(), w->height(), r.placement, area));
    w->show();
    gInfo = w;
    // The caller does not own the window and must not keep the pointer beyond its closing;
    // CurrentInfoWindow() gives null by then.
    return w;
}

TinfoWindow* CurrentInfoWindow() {
    return gInfo.data();
}

void CloseInfoWindow() {
    if (TinfoWindow* old = gInfo.data()) {
        // Cleared before closing, because Qt deletes the window later and CurrentInfoWindow() must
        // not return it in the meantime.
        gInfo = nullptr;
        old->dismiss();
    }
}

}  // namespace sonvera
