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
        // Out of memory: the notification is lost and counted; the poster carries on (it may be
        // an audio thread, so the receiver logs the count, see droppedCount()).
        dropped_.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace sonvera
