#include "shell/TimeChangeWatch.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>

#ifdef __linux__
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace sonvera {

bool ClockReference::jumped(int64_t systemNowMs, int64_t steadyNowMs) const {
    constexpr int64_t kToleranceSeconds = 10;
    return std::llabs(systemNowMs - expectedSystemMs(steadyNowMs)) / 1000 > kToleranceSeconds;
}

TimeChangeWatch::TimeChangeWatch(QObject* parent) : QObject(parent) {
#ifdef __linux__
    fd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0) return;
    arm();
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { onReadable(); });
#endif
}

TimeChangeWatch::~TimeChangeWatch() {
#ifdef __linux__
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
#endif
}

void TimeChangeWatch::arm() {
#ifdef __linux__
    // An absolute expiry far away: the timer never fires by itself, only a
    // change of the clock cancels it.
    itimerspec spec{};
    spec.it_value.tv_sec = 0x7fffffff;
    timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr);
#endif
}

void TimeChangeWatch::onReadable() {
#ifdef __linux__
    uint64_t expirations = 0;
    const ssize_t n = ::read(fd_, &expirations, sizeof expirations);
    if (n < 0 && errno == ECANCELED) {
        arm();
        emit timeChanged();
    }
#endif
}

}  // namespace sonvera
