/*
 * Shows modal message windows with up to two buttons and returns how each was answered. The
 * ShowMessageWindow() forms that take ids look up the texts and end in the QString form, which
 * runs a TTMessage through exec() and reduces its code to left, right or closed. Because exec()
 * runs an event loop, windows can nest; gOpen lists them so that SetMessageWindowsClosing() can
 * end them all, while gClosing turns new ones away. Inside a window, relayout() computes layout_,
 * which painting and hit tests share.
 */
#include "display/TMessage.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <vector>

#include "display/DrawPrimitives.h"
#include "display/PadButton.h"
#include "presets/TextTable.h"

namespace sonvera {

// Which message windows the operator saw and how each was answered: the
// trace of a session for support (and for tests that drive the program).
Q_LOGGING_CATEGORY(lcMessages, "sonvera.messages", QtWarningMsg)

namespace {
// GUI thread only.
bool gClosing = false;
// An entry turns null if its window is destroyed, so it must be tested before use.
std::vector<QPointer<TTMessage>> gOpen;  // innermost last

// relayout() measures with this font and paintEvent() draws with it; if the two differed, the text
// would no longer fit its area.
QFont messageFont(double s) {
    return DisplayFontPx(RoundPx(13 * s), true);
}
QString textOrEmpty(int id) {
    // Ids of zero or below stand for no text, so callers can leave out a title or label.
    return id > 0 ? GetText(id) : QString();
}
}  // namespace

TTMessage::TTMessage(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      left_(new PadButton(QString(), this)),
      right_(new PadButton(QString(), this)) {
    setModal(true);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setWindowTitle(QStringLiteral("Sonvera"));
    connect(left_, &PadButton::clicked, this, [this] { done(msgresult::kLeft); });
    connect(right_, &PadButton::clicked, this, [this] { done(msgresult::kRight); });
    relayout();
}

void TTMessage::MyMessage(const QString& header, const QString& Inhalt, const QString& lText,
                          const QString& rText, int /*mode*/) {
    myHeader = header;
    myText = Inhalt;
    labelL = lText;
    labelR = rText;
    setWindowTitle(header);
    relayout();
}

void TTMessage::relayout() {
    MessageLayoutInput in;
    in.scale = mySf;
    const QFontMetrics fm(messageFont(mySf));
    const int wrap = MessageWrapWidth(mySf);
    // The tall rectangle lets the text wrap at the given width and grow downwards; the result is
    // the size it really takes.
    const QRect text = fm.boundingRect(QRect(0, 0, wrap, 100000), Qt::TextWordWrap, myText);
    in.textWidth = myText.isEmpty() ? 0 : text.width();
    in.textHeight = myText.isEmpty() ? 0 : text.height();
    in.showLeft = MessageButtonShown(labelL);
    in.showRight = MessageButtonShown(labelR);
    left_->setLabel(labelL);
    right_->setLabel(labelR);
    left_->setScale(mySf);
    right_->setScale(mySf);
    // Label widths are measured here because LayoutMessage() receives only numbers and has no
    // font.
    const QFontMetrics bfm(DisplayFont(PadButtonFontPoints(mySf)));
    in.leftLabelWidth = bfm.horizontalAdvance(labelL);
    in.rightLabelWidth = bfm.horizontalAdvance(labelR);
    layout_ = LayoutMessage(in);
    auto place = [](PadButton* b, const Box& r, bool shown) {
        b->setGeometry(r.left, r.top, r.width(), r.height());
        b->setVisible(shown);
    };
    place(left_, layout_.leftButton, layout_.showLeft);
    place(right_, layout_.rightButton, layout_.showRight);
    setFixedSize(layout_.clientWidth, layout_.clientHeight);
    // The size is fixed before this point because centring reads width() and height(). An owner
    // takes precedence over the primary screen.
    if (parentWidget()) {
        const QRect owner = parentWidget()->window()->frameGeometry();
        move(owner.center() - QPoint(width() / 2, height() / 2));
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    update();
}

QRect TTMessage::closeIconRect() const {
    // A square at the right end of the title bar. Painting, pressing and hovering all use it, so
    // the cross and its active area coincide.
    const Box& t = layout_.titleBar;
    return QRect(t.right - layout_.iconSize, t.top, layout_.iconSize, layout_.iconSize);
}

void TTMessage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int layout = CurrentLayout();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(rect(), RoleColor(layout, ColorRole::Frame));
    const MessageLayout& L = layout_;
    const QRect title(L.titleBar.left, L.titleBar.top, L.titleBar.width(), L.titleBar.height());
    p.fillRect(title, RoleColor(layout, ColorRole::WindowBackground));
    p.fillRect(QRect(L.textArea.left, L.textArea.top, L.textArea.width(), L.textArea.height()),
               RoleColor(layout, ColorRole::DialogBackground));
    p.fillRect(QRect(L.panel.left, L.panel.top, L.panel.width(), L.panel.height()),
               RoleColor(layout, ColorRole::DialogBackground));

    const QRect icon = closeIconRect();
    p.setFont(messageFont(mySf));
    p.setPen(RoleColor(layout, ColorRole::Text));
    // Stops 4 pixels short of the icon, so a long header is elided before it reaches the cross.
    const QRect titleText = title.adjusted(L.spacing / 2, 0, -icon.width() - 4, 0);
    p.drawText(titleText, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(myHeader, Qt::ElideRight, titleText.width()));
    if (hoverClose_) p.fillRect(icon, RoleColor(layout, ColorRole::Hover));
    // The close symbol: a cross inside the icon square.
    const double m = icon.width() * 0.3;
    p.setPen(QPen(RoleColor(layout, ColorRole::Text), std::max(1.0, 1.5 * mySf)));
    // An icon of 20 pixels gives m = 6, so the cross fills the middle 8.
    const QRectF c = QRectF(icon).adjusted(m, m, -m, -m);
    p.drawLine(c.topLeft(), c.bottomRight());
    p.drawLine(c.topRight(), c.bottomLeft());

    p.setPen(RoleColor(layout, ColorRole::Text));
    p.drawText(QRect(L.textArea.left + L.spacing, L.textArea.top + L.spacing,
                     L.textArea.width() - 2 * L.spacing, L.textArea.height() - L.spacing),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, myText);
}

void TTMessage::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint at = e->position().toPoint();
    // Tested before the title bar, which the icon overlaps; otherwise a press on the cross would
    // start a drag.
    if (closeIconRect().contains(at)) {
        done(msgresult::kClosed);
        return;
    }
    const Box& t = layout_.titleBar;
    if (t.contains(at.x(), at.y())) {
        dragging_ = true;
        // Keeps the grabbed point relative to the window's corner, so the window does not jump.
        // Pressed at (130, 90) with the window at (100, 80), the offset is (30, 10); moving to
        // (150, 95) puts the window at (120, 85).
        dragOffset_ = e->globalPosition().toPoint() - pos();
    }
}

void TTMessage::mouseMoveEvent(QMouseEvent* e) {
    // Hovering works without a pressed button only because the constructor turns mouse tracking
    // on.
    const bool over = closeIconRect().contains(e->position().toPoint());
    if (over != hoverClose_) {
        hoverClose_ = over;
        update(closeIconRect());
    }
    if (dragging_) move(e->globalPosition().toPoint() - dragOffset_);
}

void TTMessage::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        done(msgresult::kClosed);
        return;
    }
    // Enter acts only on the button that has the focus (PadButton handles it),
    // so a stray Enter never answers a question.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;
    QDialog::keyPressEvent(e);
}

void TTMessage::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // No button holds the focus at first, so a stray Enter or Space never
    // answers a question; Tab reaches the buttons.
    setFocus(Qt::OtherFocusReason);
}

bool TTMessage::event(QEvent* e) {
    // Once the pointer has left the window no move event arrives to clear the highlight, so it is
    // cleared here.
    if (e->type() == QEvent::Leave && hoverClose_) {
        hoverClose_ = false;
        update(closeIconRect());
    }
    return QDialog::event(e);
}

int ShowMessageWindow(const QString& message, const QString& title, const QString& leftText,
                      const QString& rightText, QWidget* owner) {
    // Only the first line that is not empty is logged, so a message that begins with a line break
    // still leaves a useful entry.
    const QString firstLine = message.section(QRegularExpression(QStringLiteral("[\\r\\n]")), 0, 0,
                                              QString::SectionSkipEmpty);
    if (gClosing) {
        qCInfo(lcMessages).noquote() << "message skipped, closing:" << title << '|' << firstLine;
        return msgresult::kClosed;
    }
    TTMessage box(owner);
    box.MyMessage(title, message, leftText, rightText);
    // Listed before exec(), so that code run by its event loop can find and close this window.
    gOpen.emplace_back(&box);
    qCInfo(lcMessages).noquote() << "message shown:" << title << '|' << firstLine;
    const int r = box.exec();
    // Must run while box still exists: the entry is found by its pointer, which turns null once
    // the window is destroyed.
    std::erase(gOpen, QPointer<TTMessage>(&box));
    // Whatever else ends exec() is reported as closed, so callers have three results to handle.
    const int result = r == msgresult::kLeft || r == msgresult::kRight ? r : msgresult::kClosed;
    qCInfo(lcMessages).noquote() << "message answered:" << result << title;
    return result;
}

void SetMessageWindowsClosing(bool closing) {
    // Set before the windows are closed, so a caller that resumes and asks its next question gets
    // kClosed at once. Passing false only lets new windows open again.
    gClosing = closing;
    if (!closing) return;
    // Innermost first: each closed window's exec returns as its caller resumes.
    for (auto it = gOpen.rbegin(); it != gOpen.rend(); ++it) {
        // done() makes the window's event loop quit, but ShowMessageWindow() erases its entry only
        // after control has returned to it, so the iterators stay valid during this loop.
        if (*it) (*it)->done(msgresult::kClosed);
    }
}

int OpenMessageWindows() {
    // Still counts windows that have been told to close but whose exec() has not yet returned.
    return static_cast<int>(gOpen.size());
}

int ShowMessageWindow(const QString& message, int titleId, int leftId, int rightId,
                      QWidget* owner) {
    return ShowMessageWindow(message, textOrEmpty(titleId), textOrEmpty(leftId),
                             textOrEmpty(rightId), owner);
}

int ShowMessageWindow(int messageId, int titleId, int leftId, int rightId, QWidget* owner) {
    return ShowMessageWindow(textOrEmpty(messageId), titleId, leftId, rightId, owner);
}

}  // namespace sonvera
