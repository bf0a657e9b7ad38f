#include "shell/QueuedNotifySink.h"

#include <QCoreApplication>

namespace sonvera {

QEvent::Type NotifyEvent::type() {
    static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
    return t;
}

void QueuedNotifySink::post(int code, int64_t arg) noexcept {
    QObject* r = receiver_.load();
    if (!r) return;
    try {
        QCoreApplication::postEvent(r, new NotifyEvent(code, arg));
    } catch (...) {
        // Out of memory: the notification is lost, the poster carries on.
    }
}

}  // namespace sonvera
