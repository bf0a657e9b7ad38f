#pragma once
// Delivers NotifySink posts from any thread to a QObject on its own thread as
// queued events. post() only queues (never waits for the receiver) and never
// throws; the receiver handles NotifyEvent in event().

#include <QEvent>
#include <QObject>
#include <atomic>

#include "engine/NotifySink.h"

namespace sonvera {

class NotifyEvent : public QEvent {
  public:
    static QEvent::Type type();
    NotifyEvent(int code, int64_t arg) : QEvent(type()), code_(code), arg_(arg) {}
    int code() const { return code_; }
    int64_t arg() const { return arg_; }

  private:
    int code_;
    int64_t arg_;
};

class QueuedNotifySink final : public NotifySink {
  public:
    // The receiver must outlive every thread that posts (its owner joins them
    // before it is destroyed); setReceiver(nullptr) drops further posts.
    explicit QueuedNotifySink(QObject* receiver = nullptr) : receiver_(receiver) {}
    void setReceiver(QObject* receiver) { receiver_.store(receiver); }
    using NotifySink::post;
    void post(int code, int64_t arg) noexcept override;
    // Notifications that could not be queued (out of memory) since construction.
    uint64_t droppedCount() const { return dropped_.load(std::memory_order_relaxed); }

  private:
    std::atomic<QObject*> receiver_;
    std::atomic<uint64_t> dropped_{0};
};

}  // namespace sonvera
