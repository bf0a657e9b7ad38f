#pragma once
// Network time: one SNTP exchange with a time server gives the offset of the
// PC clock, which the program clock (engine/Clock.h) then adds to every time
// stamp; the system clock itself is never set.
//
// A reply counts only when a standard client would trust it: server mode (4),
// the originate time equal to the transmit time we sent, stratum 1..15, leap
// indicator not 3 (unsynchronised), a non-zero transmit time, and sent from
// the server's own address and port. Anything else is ignored, and the client
// goes on waiting for a valid reply until its time-out.

#include <QObject>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "engine/Clock.h"

namespace sonvera {

struct SntpServer {
    std::string host;  // a name or an IPv4 address
    uint16_t port = 123;
    int timeoutMs = 1000;  // for the whole exchange
};

// Offsets below this magnitude are noise of the exchange: the clock is right.
inline constexpr int64_t kIgnoredOffsetMs = 125;

// The offset to store for a measured one: 0 below 125 ms, none when it does
// not fit the signed 32-bit millisecond field (beyond about 24.8 days).
std::optional<int32_t> ClockOffsetFromMeasured(int64_t measuredMs);

// One exchange, blocking for at most server.timeoutMs: the server's time minus
// the clock's uncorrected time in milliseconds (positive when the PC is
// behind), from the usual four time stamps. None on any failure.
std::optional<int64_t> QuerySntpOffsetMs(const SntpServer& server, const Clock& clock);

// Runs the exchange on a worker thread and applies a valid result to the
// clock on the owner's thread. Failures never reach the operator: the offset
// stays as it was.
class TWebTime : public QObject {
    Q_OBJECT
  public:
    explicit TWebTime(Clock& clock, QObject* parent = nullptr);
    ~TWebTime() override;  // joins the worker

    // Starts a request; false while one is still running.
    bool request(const SntpServer& server);
    bool busy() const { return worker_.joinable() && !done_; }
    // Network time switched off: the offset is 0 at once.
    void switchOff();

  signals:
    // A valid reply was applied; `changed` when the offset is new.
    void synced(int32_t offsetMs, bool changed);
    // No valid reply (unreachable, time-out, forged or out of range).
    void failed();

  private:
    void finish(std::optional<int64_t> measured);

    Clock& clock_;
    std::thread worker_;
    bool done_ = true;  // owner's thread only
};

}  // namespace sonvera
