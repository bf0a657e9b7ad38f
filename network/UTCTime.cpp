/*
 * Asks a time server for the time over UDP and turns the answer into a clock offset.
 * TWebTime::request runs QuerySntpOffsetMs on worker_, which only measures; the result is queued
 * to finish on the owner's thread, where ClockOffsetFromMeasured limits it and the clock is
 * changed. done_ is therefore touched by the owner's thread alone and needs no lock, but the owner
 * needs a running event loop for finish to be called.
 */
#include "network/UTCTime.h"

#include <poll.h>

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <chrono>
#include <cstring>
#include <limits>
#include <random>

namespace sonvera {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;

constexpr int kPacketSize = 48;
constexpr int64_t kNtpToUnixSeconds = 2208988800LL;          // 1900-01-01 to 1970-01-01
constexpr uint8_t kClientRequest = (0 << 6) | (4 << 3) | 3;  // LI 0, version 4, mode 3
constexpr int kModeServer = 4;
constexpr int kLeapUnsynchronised = 3;
constexpr int kTransmitOffset = 40, kReceiveOffset = 32, kOriginateOffset = 24;

using Packet = std::array<uint8_t, kPacketSize>;

// NTP sends the highest byte first; building the value byte by byte makes it independent of the
// machine's own byte order.
uint64_t ReadStamp(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

void WriteStamp(uint8_t* p, uint64_t v) {
    for (int i = 7; i >= 0; --i, v >>= 8)
        p[i] = static_cast<uint8_t>(v);
}

// A 64-bit NTP time stamp (seconds since 1900, 32-bit fraction) in ms since 1970.
double StampToUnixMs(uint64_t stamp) {
    const double seconds = double(stamp >> 32) + double(stamp & 0xFFFFFFFFu) / 4294967296.0;
    return (seconds - double(kNtpToUnixSeconds)) * 1000.0;
}

uint64_t UnixMsToStamp(int64_t ms, uint32_t noise) {
    // For 1500 ms the seconds are 1 + 2208988800 and the fraction is 500 * 2^32 / 1000 = 2^31. The
    // 20 noise bits change the stamp by less than 2^20 / 2^32 s, about 0.24 ms.
    const uint64_t seconds = uint64_t(ms / 1000 + kNtpToUnixSeconds);
    const uint64_t fraction = (uint64_t(ms % 1000) << 32) / 1000;
    // Low bits below a millisecond are random, so that a forged reply cannot
    // guess the originate time from the clock.
    return (seconds << 32) | ((fraction & ~uint64_t{0xFFFFF}) | (noise & 0xFFFFF));
}

bool TrustedReply(const Packet& r, size_t size, uint64_t sentStamp) {
    if (size < kPacketSize) return false;
    const int leap = r[0] >> 6, mode = r[0] & 7, stratum = r[1];
    return mode == kModeServer && leap != kLeapUnsynchronised && stratum >= 1 && stratum <= 15 &&
           ReadStamp(&r[kOriginateOffset]) == sentStamp && ReadStamp(&r[kTransmitOffset]) != 0;
}

}  // namespace

std::optional<int32_t> ClockOffsetFromMeasured(int64_t measuredMs) {
    if (measuredMs > std::numeric_limits<int32_t>::max() ||
        measuredMs < std::numeric_limits<int32_t>::min())
        return std::nullopt;
    // Both bounds are exclusive: 124 becomes 0, while 125 and -125 are kept.
    if (measuredMs > -kIgnoredOffsetMs && measuredMs < kIgnoredOffsetMs) return 0;
    return static_cast<int32_t>(measuredMs);
}

std::optional<int64_t> QuerySntpOffsetMs(const SntpServer& server, const Clock& clock) {
    using namespace std::chrono;
    // Taken before the name lookup, so the time spent there is deducted from the wait for a reply.
    const auto deadline = steady_clock::now() + milliseconds(server.timeoutMs);
    try {
        asio::io_context io;
        boost::system::error_code ec;
        udp::resolver resolver(io);
        const auto found =
            resolver.resolve(udp::v4(), server.host, std::to_string(server.port), ec);
        if (ec || found.empty()) return std::nullopt;
        const udp::endpoint target = *found.begin();
        udp::socket socket(io, udp::v4());
        // poll may announce a datagram that is then gone; receive_from must return with an error
        // instead of blocking past the deadline.
        socket.non_blocking(true);

        Packet request{};
        request[0] = kClientRequest;
        const int64_t t1 = clock.utcNowMs();
        const uint64_t sentStamp = UnixMsToStamp(t1, std::random_device{}());
        WriteStamp(&request[kTransmitOffset], sentStamp);
        socket.send_to(asio::buffer(request), target, 0, ec);
        if (ec) return std::nullopt;

        while (true) {
            // Worked out anew on each pass, so that ignored datagrams and interrupted waits do not
            // extend the time-out.
            const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
            if (left <= 0) return std::nullopt;
            pollfd pfd{socket.native_handle(), POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>(left)) <= 0) continue;
            Packet reply{};
            udp::endpoint from;
            const size_t n = socket.receive_from(asio::buffer(reply), from, 0, ec);
            const int64_t t4 = clock.utcNowMs();
            if (ec || from != target || !TrustedReply(reply, n, sentStamp)) continue;
            // With t1 = 1000, t2 = 1600, t3 = 1610 and t4 = 1030 the differences are 600 and 580,
            // so the offset is 590; the 10 ms of travel each way drop out.
            const double t2 = StampToUnixMs(ReadStamp(&reply[kReceiveOffset]));
            const double t3 = StampToUnixMs(ReadStamp(&reply[kTransmitOffset]));
            // The usual estimate: the delay of the way there and back cancels.
            return static_cast<int64_t>(std::llround(((t2 - double(t1)) + (t3 - double(t4))) / 2));
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

TWebTime::TWebTime(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

TWebTime::~TWebTime() {
    // The worker uses this object and clock_, and destroying a joinable std::thread ends the
    // program, so it is joined before the members go.
    if (worker_.joinable()) worker_.join();
}

bool TWebTime::request(const SntpServer& server) {
    // done_ turns true only in finish, so a new request is refused until the last result was
    // handled, even if its thread has already ended.
    if (!done_) return false;
    if (worker_.joinable()) worker_.join();
    done_ = false;
    worker_ = std::thread([this, server] {
        const std::optional<int64_t> measured = QuerySntpOffsetMs(server, clock_);
        // Back on the owner's thread; dropped when the owner is gone (it
        // joins this thread first, then its queued events go with it).
        QMetaObject::invokeMethod(
            this, [this, measured] { finish(measured); }, Qt::QueuedConnection);
    });
    return true;
}

void TWebTime::finish(std::optional<int64_t> measured) {
    done_ = true;
    if (worker_.joinable()) worker_.join();
    const std::optional<int32_t> offset =
        measured ? ClockOffsetFromMeasured(*measured) : std::nullopt;
    if (!offset) {
        emit failed();
        return;
    }
    const bool changed = clock_.networkOffsetMs() != *offset;
    clock_.setNetworkOffsetMs(*offset);
    emit synced(*offset, changed);
}

void TWebTime::switchOff() {
    clock_.setNetworkOffsetMs(0);
}

}  // namespace sonvera
