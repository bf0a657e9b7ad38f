#pragma once
// A real NTP server for the network-time tests: chronyd serving its own
// clock, shifted by faketime, on an unprivileged loopback port, with its
// configuration and files in a folder of the test's.

#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <cstdint>
#include <string>

#include "network/UTCTime.h"

namespace sonvera::test {

// A loopback UDP port free at the moment of asking.
inline uint16_t FreeUdpPort() {
    namespace asio = boost::asio;
    asio::io_context io;
    asio::ip::udp::socket s(io, asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    return s.local_endpoint().port();
}

class Chronyd {
  public:
    static constexpr int kWaitMs = 10000;  // a bound for a broken run, never a pacing

    // The programs the server needs, empty when they are all installed.
    static QString missingProgram() {
        for (const char* exe : {"chronyd", "faketime"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(exe)).isEmpty())
                return QString::fromLatin1(exe);
        return QString();
    }

    // `shift` as faketime takes it: "+90s", "-2h".
    Chronyd(const std::string& dir, const std::string& shift) : port_(FreeUdpPort()) {
        QFile conf(QString::fromStdString(dir + "/chrony.conf"));
        if (conf.open(QIODevice::WriteOnly))
            conf.write(("port " + std::to_string(port_) +
                        "\nbindaddress 127.0.0.1\nallow 127.0.0.1\nlocal stratum 8\ncmdport 0\n"
                        "pidfile " +
                        dir + "/chronyd.pid\ndriftfile " + dir + "/drift\n")
                           .c_str());
        conf.close();
        QStringList args = {
            QStringLiteral("-f"), QString::fromStdString(shift), QStringLiteral("chronyd"),
            QStringLiteral("-x"), QStringLiteral("-d"),          QStringLiteral("-f"),
            conf.fileName()};
        // Root keeps its user (the folder is ours); others skip the root check.
        args << (getuid() == 0 ? QStringList{QStringLiteral("-u"), QStringLiteral("root")}
                               : QStringList{QStringLiteral("-U")});
        proc_.setProcessChannelMode(QProcess::MergedChannels);
        proc_.start(QStringLiteral("faketime"), args);
    }
    ~Chronyd() {
        proc_.terminate();
        if (!proc_.waitForFinished(kWaitMs)) proc_.kill();
        proc_.waitForFinished(kWaitMs);
    }
    Chronyd(const Chronyd&) = delete;
    Chronyd& operator=(const Chronyd&) = delete;

    uint16_t port() const { return port_; }
    SntpServer server() const { return {"127.0.0.1", port_, 1000}; }
    std::string log() { return proc_.readAll().toStdString(); }

  private:
    uint16_t port_;
    QProcess proc_;
};

}  // namespace sonvera::test
