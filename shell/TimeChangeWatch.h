#pragma once
// Notices when the system clock is set (the operator, a time service): a
// measurement's time stamps jump with it, so the session records an event.
// On Linux a realtime timerfd armed with TFD_TIMER_CANCEL_ON_SET wakes on
// every clock change; elsewhere the watch stays silent.

#include <QObject>
#include <chrono>
#include <cstdint>

class QSocketNotifier;

namespace sonvera {

// Remembers the system time together with the monotonic time, so that the
// time the system clock should show now is known without trusting it.
class ClockReference {
  public:
    void remember(int64_t systemMs, int64_t steadyMs) {
        systemMs_ = systemMs;
        steadyMs_ = steadyMs;
    }
    int64_t expectedSystemMs(int64_t steadyNowMs) const {
        return systemMs_ + (steadyNowMs - steadyMs_);
    }
    // A change counts when the clock moved by more than 10 whole seconds.
    bool jumped(int64_t systemNowMs, int64_t steadyNowMs) const;

  private:
    int64_t systemMs_ = 0;
    int64_t steadyMs_ = 0;
};

class TimeChangeWatch : public QObject {
    Q_OBJECT
  public:
    explicit TimeChangeWatch(QObject* parent = nullptr);
    ~TimeChangeWatch() override;
    bool active() const { return fd_ >= 0; }

  signals:
    void timeChanged();

  private:
    void arm();
    void onReadable();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace sonvera
