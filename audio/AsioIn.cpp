#include "audio/AsioIn.h"

#include "audio/ThreadName.h"

namespace sonvera {

namespace {
constexpr int kNoticeWaitMs = 250;
}

TAsioIn::TAsioIn(TOpenASIO& driver) : driver_(driver) {
    thread_ = std::thread([this] { Execute(); });
}

TAsioIn::~TAsioIn() {
    Terminate();
    WaitFor();
}

void TAsioIn::WaitFor() {
    if (thread_.joinable()) thread_.join();
}

void TAsioIn::Execute() {
    NameThisThread("sv-asio-notice");
    while (!terminated_.load()) {
        driver_.waitNotice(kNoticeWaitMs);
        driver_.checkPeriods();
        driver_.postNotices();
    }
}

}  // namespace sonvera
