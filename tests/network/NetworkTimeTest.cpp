// Network time against a real NTP server (chronyd on loopback, its clock
// shifted by faketime) and against a forging responder of our own.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <functional>
#include <thread>

#include "network/UTCTime.h"
#include "tests/support/Chronyd.h"
#include "tests/support/TempFolder.h"

namespace sonvera {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;

constexpr int kWaitMs = 10000;  // a bound for a broken run, never a pacing

using test::Chronyd;
using test::FreeUdpPort;

TEST(NetworkTimeTest, SmallOffsetsBecomeZeroAndHugeOnesFail) {
    // The pairs sit on both sides of each limit: 124 ms is dropped while 125 ms is kept unchanged,
    // and 2147483647 ms is the largest value an int32_t holds. Thirty days are 2592000000 ms,
    // beyond that limit; the LL keeps the product itself from overflowing int.
    const std::pair<int64_t, std::optional<int32_t>> cases[] = {{80, 0},
                                                                {-124, 0},
                                                                {125, 125},
                                                                {2000, 2000},
                                                                {-7200000, -7200000},
                                                                {2147483647, 2147483647},
                                                                {2147483648LL, std::nullopt},
                                                                {-2147483649LL, std::nullopt},
                                                                {30LL * 86400000, std::nullopt}};
    for (const auto& [measured, stored] : cases)
        EXPECT_EQ(ClockOffsetFromMeasured(measured), stored) << measured;
}

TEST(NetworkTimeTest, ProgramClockFollowsARealServerWithin50Ms) {
    if (const QString missing = Chronyd::missingProgram(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString()
                     << " is not installed (scripts/install-deps installs it)";
    const std::pair<const char*, int64_t> shifts[] = {{"+90s", 90000}, {"-2h", -7200000}};
    for (const auto& [shift, expectedMs] : shifts) {
        // Declared before the server so that it is destroyed after it: the folder outlives the
        // process using it.
        test::TempFolder dir("chronyd");
        Chronyd chronyd(dir.path(), shift);
        SystemClock clock;
        TWebTime webTime(clock);
        // The spy has to exist before the first request, or an early signal would be missed.
        QSignalSpy synced(&webTime, &TWebTime::synced);
        // The server answers once it has started; until then each request
        // times out after its second.
        for (int attempt = 0; attempt < 10 && synced.isEmpty(); ++attempt) {
            ASSERT_TRUE(webTime.request(chronyd.server()));
            // qWaitFor runs the event loop while it waits, and a request that stays busy past the
            // bound fails the test instead of hanging it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !webTime.busy(); }, kWaitMs));
        }
        ASSERT_EQ(synced.size(), 1) << chronyd.log();
        EXPECT_NEAR(clock.networkOffsetMs(), expectedMs, 50) << shift;
        // The two clock readings are taken a moment apart, so the difference needs the tolerance
        // too.
        EXPECT_NEAR(double(clock.CorrectedUtcMs() - clock.utcNowMs()), double(expectedMs), 50);
    }
}

// Answers each request with what `forge` makes of it, from `replySocket`.
class Responder {
  public:
    using Forge = std::function<void(std::array<uint8_t, 48>&)>;
    // Both sockets are bound to system-chosen ports before the thread starts, so server() can give
    // the port at once and a request that arrives early waits in the socket's buffer. One request
    // is served per object. With thenValid an unforged reply follows from the expected port.
    explicit Responder(Forge forge, bool fromOtherPort = false, bool thenValid = false)
        : socket_(io_, udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)),
          other_(io_, udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)) {
        thread_ = std::thread([this, forge, fromOtherPort, thenValid] {
            std::array<uint8_t, 48> req{};
            udp::endpoint client;
            boost::system::error_code ec;
            socket_.receive_from(asio::buffer(req), client, 0, ec);
            if (ec) return;
            std::array<uint8_t, 48> reply = Valid(req);
            forge(reply);
            (fromOtherPort ? other_ : socket_).send_to(asio::buffer(reply), client, 0, ec);
            if (thenValid) socket_.send_to(asio::buffer(Valid(req)), client, 0, ec);
        });
    }
    // The thread may still be blocked in receive_from if no request came, so the socket is shut
    // down first to wake it; join() would otherwise wait forever. The error code takes what
    // shutdown may report for an unconnected UDP socket.
    ~Responder() {
        boost::system::error_code ec;
        socket_.shutdown(udp::socket::shutdown_both, ec);
        socket_.close(ec);
        thread_.join();
    }
    SntpServer server() const { return {"127.0.0.1", socket_.local_endpoint().port(), 400}; }

    // A reply a standard server would give, 5 s ahead of our clock.
    static std::array<uint8_t, 48> Valid(const std::array<uint8_t, 48>& req) {
        std::array<uint8_t, 48> r{};
        // Leap indicator 0, version 4 and mode 4 (server) give 0x24; the next byte is stratum 2.
        r[0] = (0 << 6) | (4 << 3) | 4;
        r[1] = 2;
        std::copy(req.begin() + 40, req.end(), r.begin() + 24);  // originate
        // The request's transmit time is a big-endian 64-bit number with whole seconds in the
        // upper 32 bits, so adding 5 << 32 moves it on by exactly 5 s.
        uint64_t sent = 0;
        for (int i = 40; i < 48; ++i)
            sent = (sent << 8) | req[i];
        const uint64_t server = sent + (uint64_t{5} << 32);
        // Receive and transmit time get the same value, lowest byte last. The offset a client
        // works out is then 5 s less half the round trip, which on loopback stays well within the
        // 50 ms allowed below.
        for (int at : {32, 40})
            for (int i = 7, v = 0; i >= 0; --i, ++v)
                r[at + i] = static_cast<uint8_t>(server >> (8 * v));
        return r;
    }

  private:
    asio::io_context io_;
    udp::socket socket_, other_;
    std::thread thread_;
};

TEST(NetworkTimeTest, ForgedRepliesAreIgnored) {
    using A = std::array<uint8_t, 48>;
    struct Case {
        const char* what;
        Responder::Forge forge;
        bool fromOtherPort;
    };
    // Each case spoils one thing in an otherwise valid reply. Client mode, for example, turns 0x24
    // into 0x23, and "wrong source" leaves the bytes alone but sends them from the other port.
    const Case cases[] = {
        {"wrong originate", [](A& r) { r[31] ^= 1; }, false},
        {"stratum 0", [](A& r) { r[1] = 0; }, false},
        {"stratum 16", [](A& r) { r[1] = 16; }, false},
        {"leap indicator 3", [](A& r) { r[0] |= 0xC0; }, false},
        {"client mode", [](A& r) { r[0] = (r[0] & ~7) | 3; }, false},
        {"zero transmit time", [](A& r) { std::fill(r.begin() + 40, r.end(), 0); }, false},
        {"wrong source", [](A&) {}, true},
    };
    SystemClock clock;
    for (const Case& c : cases) {
        // Nothing valid follows here, so the query has to give up without a result.
        Responder alone(c.forge, c.fromOtherPort);
        EXPECT_FALSE(QuerySntpOffsetMs(alone.server(), clock).has_value()) << c.what;
        // A forged reply does not end the wait: the valid one after it counts.
        Responder first(c.forge, c.fromOtherPort, true);
        const auto offset = QuerySntpOffsetMs(first.server(), clock);
        ASSERT_TRUE(offset.has_value()) << c.what;
        EXPECT_NEAR(double(*offset), 5000.0, 50.0) << c.what;
    }
}

TEST(NetworkTimeTest, UnreachableServerLeavesTheOffsetWithoutAMessage) {
    SystemClock clock;
    TWebTime webTime(clock);
    QSignalSpy synced(&webTime, &TWebTime::synced), failed(&webTime, &TWebTime::failed);
    ASSERT_TRUE(webTime.request({"127.0.0.1", FreeUdpPort(), 300}));
    // No event loop runs between the two calls, so the first request is still pending and the
    // second is refused.
    EXPECT_FALSE(webTime.request({"127.0.0.1", FreeUdpPort(), 300}));  // one at a time
    ASSERT_TRUE(failed.wait(kWaitMs));
    EXPECT_TRUE(synced.isEmpty());
    EXPECT_EQ(clock.networkOffsetMs(), 0);
    // The failed request left the offset at 0, so a non-zero one is set to show that switchOff()
    // clears it.
    clock.setNetworkOffsetMs(2000);
    webTime.switchOff();
    EXPECT_EQ(clock.networkOffsetMs(), 0);
}

}  // namespace
}  // namespace sonvera
