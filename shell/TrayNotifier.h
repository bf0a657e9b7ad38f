#pragma once
// The tray icon that announces notable events while the window may be hidden
// behind others. Where the desktop has no tray, the balloon becomes an
// information note at the bottom right of the screen.

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <memory>

namespace sonvera {

class TrayNotifier : public QObject {
    Q_OBJECT
  public:
    explicit TrayNotifier(QWidget* mainWindow);

    // Shows the icon with the hint text and a balloon.
    void announce(const QString& hint, const QString& balloon);
    void hide();
    bool hasTray() const { return tray_ != nullptr; }
    bool visible() const;

    // The program's icon and the same with a warning mark.
    static QIcon appIcon();
    static QIcon warningIcon();

  signals:
    // The icon or its balloon was clicked.
    void activated();

  private:
    QWidget* main_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    bool fallbackShown_ = false;
};

}  // namespace sonvera
