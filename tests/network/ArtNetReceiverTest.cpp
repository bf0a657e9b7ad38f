// The Art-Net output against a real receiver: the Open Lighting Architecture
// daemon (olad) with its Art-Net plugin on loopback, read back through its
// HTTP interface, and the packets on the wire decoded by tshark.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <filesystem>
#include <memory>
#include <optional>

#include "network/ArtNetOutput.h"
#include "tests/support/TempFolder.h"

namespace sonvera {
namespace {

namespace asio = boost::asio;

// The receiver listens on universe 1 (olad's universe 1 takes Art-Net
// address 0:0:1 on its first input port).
constexpr int kUniverse = 1;
constexpr int kWaitMs = 10000;  // a bound for a broken run, never a pacing

uint16_t FreeTcpPort() {
    asio::io_context io;
    asio::ip::tcp::acceptor a(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
    return a.local_endpoint().port();
}

bool UdpPortFree(uint16_t port) {
    asio::io_context io;
    asio::ip::udp::socket s(io, asio::ip::udp::v4());
    boost::system::error_code ec;
    s.bind({asio::ip::address_v4::any(), port}, ec);
    return !ec;
}

// One HTTP GET on loopback; empty when the server does not answer.
std::string HttpGet(uint16_t port, const std::string& path) {
    try {
        asio::io_context io;
        asio::ip::tcp::socket s(io);
        s.connect({asio::ip::make_address_v4("127.0.0.1"), port});
        const std::string req = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        asio::write(s, asio::buffer(req));
        std::string body;
        boost::system::error_code ec;
        asio::read(s, asio::dynamic_buffer(body), ec);
        return body;
    } catch (const std::exception&) {
        return {};
    }
}

// olad on loopback with only its Art-Net plugin and a config of its own.
// olad refuses to run as root: a root test runs it as "nobody".
class Olad {
  public:
    explicit Olad(const std::string& dir) : dir_(dir), httpPort_(FreeTcpPort()) {
        const char* off[] = {"dummy",  "e131",       "espnet",  "ftdidmx", "gpio",
                             "karate", "kinet",      "milinst", "opendmx", "openpixelcontrol",
                             "osc",    "pathport",   "renard",  "sandnet", "shownet",
                             "spi",    "stageprofi", "uartdmx", "usbdmx",  "usbserial"};
        for (const char* p : off)
            write("ola-" + std::string(p) + ".conf", "enabled = false\n");
        write("ola-artnet.conf",
              "enabled = true\nip = 127.0.0.1\nuse_loopback = true\n"
              "use_limited_broadcast = false\nalways_broadcast = false\n");
        // Device 2-1 is the Art-Net plugin's node; its first input port feeds universe 1.
        write("ola-port.conf", "2-1-I-0 = " + std::to_string(kUniverse) + "\n");
        write("ola-universe.conf", "uni_1_merge = LTP\nuni_1_name = lamp\n");
        if (getuid() == 0) std::filesystem::permissions(dir_, std::filesystem::perms::all);
    }
    ~Olad() { stop(); }

    // Starts the daemon and waits until its universe takes data.
    bool start() {
        QStringList args = {QStringLiteral("-c"),
                            QString::fromStdString(dir_),
                            QStringLiteral("-p"),
                            QString::number(httpPort_),
                            QStringLiteral("-r"),
                            QString::number(FreeTcpPort()),
                            QStringLiteral("-l"),
                            QStringLiteral("3"),
                            QStringLiteral("--no-register-with-dns-sd")};
        QString program = QStringLiteral("olad");
        if (getuid() == 0) {
            RunAs("nobody", dir_);
            args.prepend(program);
            args = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                               QStringLiteral("--clear-groups")} +
                   args;
            program = QStringLiteral("setpriv");
        }
        proc_ = std::make_unique<QProcess>();
        proc_->setProcessChannelMode(QProcess::MergedChannels);
        proc_->start(program, args);
        if (!proc_->waitForStarted(kWaitMs)) return false;
        // olad prints this once the Art-Net node listens and its port is patched.
        QByteArray log;
        while (!log.contains("Started ArtNet")) {
            if (!proc_->waitForReadyRead(kWaitMs)) return false;
            log += proc_->readAll();
        }
        return true;
    }
    void stop() {
        if (!proc_) return;
        proc_->terminate();
        if (!proc_->waitForFinished(kWaitMs)) proc_->kill();
        proc_->waitForFinished(kWaitMs);
        proc_.reset();
    }

    // The first channel value of the universe, when the daemon has data.
    std::optional<int> channelOne() const {
        const std::string r = HttpGet(httpPort_, "/get_dmx?u=" + std::to_string(kUniverse));
        const auto key = r.find("\"dmx\"");
        const auto at = key == std::string::npos ? key : r.find('[', key);
        if (at == std::string::npos) return std::nullopt;
        const char* p = r.c_str() + at + 1;
        if (*p < '0' || *p > '9') return std::nullopt;
        return std::atoi(p);
    }

  private:
    static void RunAs(const char* user, const std::string& dir) {
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QString::fromLatin1(user),
                                                    QString::fromStdString(dir)});
    }
    void write(const std::string& name, const std::string& text) {
        QFile f(QString::fromStdString(dir_ + "/" + name));
        if (f.open(QIODevice::WriteOnly)) f.write(text.c_str());
    }

    std::string dir_;
    uint16_t httpPort_;
    std::unique_ptr<QProcess> proc_;
};

class ArtNetReceiverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("olad")).isEmpty())
            GTEST_SKIP() << "olad is not installed (scripts/install-deps installs ola)";
        if (!UdpPortFree(dmx::kArtNetPort))
            GTEST_SKIP() << "UDP port 6454 is taken by another Art-Net node on this machine";
        ASSERT_TRUE(folder_.valid());
        olad_ = std::make_unique<Olad>(folder_.path());
        ASSERT_TRUE(olad_->start());
        data_.SetSubUni(kUniverse);
        data_.SetUseIt(true);
        for (int s = 0; s < 3; ++s)
            data_.GetData(s)[0] = static_cast<uint8_t>(50 * (s + 1));  // 50, 100, 150
    }

    bool receiverShows(int value) {
        return QTest::qWaitFor([&] { return olad_->channelOne() == value; }, kWaitMs);
    }
    // Lets the output's timer send `n` more packets.
    bool sends(ArtNetOutput& out, uint64_t n) {
        const uint64_t until = out.packetsSent() + n;
        return QTest::qWaitFor([&] { return out.packetsSent() >= until; }, kWaitMs);
    }

    test::TempFolder folder_{"olad"};
    std::unique_ptr<Olad> olad_;
    TDMXData data_{QStringLiteral("127.0.0.1")};
    AlarmStates states_;
};

TEST_F(ArtNetReceiverTest, ReceiverShowsTheSceneOfEachAlarmStateAndZerosWhenSwitchedOff) {
    ArtNetOutput out(data_, [this] { return states_; });
    ASSERT_TRUE(out.apply());
    const std::pair<AlarmStates, int> steps[] = {{{0, 0, 0}, 50},   {{0, 1, 0}, 100},
                                                 {{2, 0, 1}, 150},  {{0, 0, 0}, 50},
                                                 {{-1, -1, -1}, 0}, {{1, -1, -1}, 100}};
    for (const auto& [s, value] : steps) {
        states_ = s;
        EXPECT_TRUE(receiverShows(value)) << s.peak << s.leq << s.leqK << " -> " << value;
    }
    data_.SetUseIt(false);
    EXPECT_FALSE(out.apply());
    EXPECT_FALSE(out.running());
    EXPECT_TRUE(receiverShows(0));  // the zero scene went out once
    const uint64_t sent = out.packetsSent();
    QCoreApplication::processEvents();
    EXPECT_EQ(out.packetsSent(), sent);
}

TEST_F(ArtNetReceiverTest, OutputOutlivesTheNodeGoingAwayAndComingBack) {
    ArtNetOutput out(data_, [this] { return states_; });
    states_ = {1, 0, 0};
    ASSERT_TRUE(out.apply());
    ASSERT_TRUE(receiverShows(100));
    olad_->stop();  // the port is closed now: each datagram draws "port unreachable"
    EXPECT_TRUE(sends(out, 5));
    EXPECT_TRUE(out.running());
    EXPECT_EQ(out.sendFailures(), 0u);
    ASSERT_TRUE(olad_->start());
    states_ = {2, 0, 0};
    EXPECT_TRUE(receiverShows(150));
}

// The packets on the wire, decoded by tshark's Art-Net dissector.
TEST_F(ArtNetReceiverTest, WireCarriesOpcodeUniverseSequenceAndLength) {
    if (QStandardPaths::findExecutable(QStringLiteral("tshark")).isEmpty())
        GTEST_SKIP() << "tshark is not installed (scripts/install-deps installs it)";
    QProcess shark;
    shark.start(QStringLiteral("tshark"),
                {QStringLiteral("-i"), QStringLiteral("lo"), QStringLiteral("-l"),
                 QStringLiteral("-f"), QStringLiteral("udp dst port 6454"), QStringLiteral("-c"),
                 QStringLiteral("4"), QStringLiteral("-T"), QStringLiteral("fields"),
                 QStringLiteral("-e"), QStringLiteral("artnet.header.opcode"), QStringLiteral("-e"),
                 QStringLiteral("artnet.output.universe"), QStringLiteral("-e"),
                 QStringLiteral("artnet.output.sequence"), QStringLiteral("-e"),
                 QStringLiteral("artnet.output.length")});
    ASSERT_TRUE(shark.waitForStarted(kWaitMs));
    // tshark names the interface once it captures; a user without capture
    // rights gets an error instead.
    QByteArray err;
    (void)QTest::qWaitFor(
        [&] {
            err += shark.readAllStandardError();
            return err.contains("Capturing on") || shark.state() != QProcess::Running;
        },
        kWaitMs);
    if (!err.contains("Capturing on") && err.contains("ermission")) {
        shark.kill();
        shark.waitForFinished();
        GTEST_SKIP() << "capturing on lo needs privileges this user lacks";
    }
    ASSERT_TRUE(err.contains("Capturing on")) << err.toStdString();
    data_.SetSubUni(0x31);
    data_.SetNode(2);
    ArtNetOutput out(data_, [this] { return states_; });
    ASSERT_TRUE(out.apply());
    // The output's timer needs the event loop while tshark counts packets.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shark.state() == QProcess::NotRunning; }, kWaitMs));
    const QList<QByteArray> lines = shark.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4);
    int previous = -1;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.trimmed().split('\t');
        ASSERT_EQ(f.size(), 4) << line.toStdString();
        EXPECT_EQ(f[0].toInt(nullptr, 0), 0x5000);
        EXPECT_EQ(f[1].toInt(nullptr, 0), 0x0231);  // Net 2, SubUni 0x31
        // Capture may begin after the first packet: the numbers run on by one.
        const int sequence = f[2].toInt(nullptr, 0);
        if (previous >= 0) {
            EXPECT_EQ(sequence, previous + 1);
        }
        EXPECT_GE(sequence, 1);
        previous = sequence;
        EXPECT_EQ(f[3].toInt(nullptr, 0), 512);
    }
}

}  // namespace
}  // namespace sonvera
