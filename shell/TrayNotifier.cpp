#include "shell/TrayNotifier.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "display/DrawPrimitives.h"
#include "display/InfoWindow.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace {

QPixmap drawIcon(bool warning) {
    constexpr int kSize = 64;
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 20));
    p.drawRoundedRect(QRectF(2, 2, kSize - 4, kSize - 4), 12, 12);
    const double heights[] = {0.3, 0.5, 0.7};
    const int states[] = {1, 1, 2};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(ToQColor(StateColor(kLayoutDark, states[i])));
        const double h = heights[i] * (kSize - 20);
        p.drawRoundedRect(QRectF(12 + i * 15, kSize - 10 - h, 10, h), 3, 3);
    }
    if (warning) {
        p.setBrush(ToQColor(StateColor(kLayoutDark, 3)));
        p.setPen(QPen(Qt::black, 2));
        const QPointF tri[3] = {{46, 26}, {62, 58}, {30, 58}};
        p.drawPolygon(tri, 3);
        p.setPen(Qt::black);
        p.setFont(DisplayFontPx(20, true));
        p.drawText(QRectF(30, 34, 32, 24), Qt::AlignCenter, QStringLiteral("!"));
    }
    return pm;
}

}  // namespace

QIcon TrayNotifier::appIcon() {
    return QIcon(drawIcon(false));
}

QIcon TrayNotifier::warningIcon() {
    return QIcon(drawIcon(true));
}

TrayNotifier::TrayNotifier(QWidget* mainWindow) : QObject(mainWindow), main_(mainWindow) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    tray_ = std::make_unique<QSystemTrayIcon>(warningIcon());
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this] {
        hide();
        emit activated();
    });
    connect(tray_.get(), &QSystemTrayIcon::messageClicked, this, [this] {
        hide();
        emit activated();
    });
}

void TrayNotifier::announce(const QString& hint, const QString& balloon) {
    if (tray_) {
        tray_->setToolTip(hint);
        tray_->show();
        tray_->showMessage(GetText(textid::program::kCaption), balloon, QSystemTrayIcon::Warning,
                           60000);
        return;
    }
    InfoWindowRequest r;
    r.title = GetText(textid::program::kCaption);
    r.text = balloon;
    r.timeOutMs = 60000;
    r.x = 1 << 20;  // pushed into the bottom-right corner of the work area
    r.y = 1 << 20;
    r.placement = InfoPlacement::BottomRight;
    OpenInfoWindow(r, main_, nullptr, nullptr);
    fallbackShown_ = true;
}

void TrayNotifier::hide() {
    if (tray_) tray_->hide();
    fallbackShown_ = false;
}

bool TrayNotifier::visible() const {
    return tray_ ? tray_->isVisible() : fallbackShown_;
}

}  // namespace sonvera
