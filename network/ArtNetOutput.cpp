/*
 * Drives one UDP sender from a timer: apply() checks the settings, opens the socket and starts the
 * timer, and each tick asks the callback for the alarm states, has TDMXData build the packet and
 * sends it. The running timer is the on/off state, so sendNow() does nothing without it. stop()
 * sends a last zero scene before the socket closes. The TDMXData is held by reference and must
 * outlive this object, as the destructor still uses it.
 */
#include "network/ArtNetOutput.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/udp.hpp>

namespace sonvera {

namespace asio = boost::asio;
using asio::ip::udp;

struct ArtNetOutput::Net {
    // Declared before the socket, which is built on it and must be destroyed first. It is never
    // run, since the calls here are synchronous.
    asio::io_context io;
    udp::socket socket{io};
    udp::endpoint node;
};

ArtNetOutput::ArtNetOutput(TDMXData& data, std::function<AlarmStates()> states, QObject* parent)
    : QObject(parent), data_(data), states_(std::move(states)), net_(std::make_unique<Net>()) {
    timer_.setInterval(kSendIntervalMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { sendNow(); });
}

ArtNetOutput::~ArtNetOutput() {
    stop();
}

bool ArtNetOutput::apply() {
    if (!data_.GetUseIt()) {
        stop();
        return false;
    }
    boost::system::error_code ec;
    // The node is an IPv4 address: a name would need a resolver that can
    // block the user interface.
    const auto address = asio::ip::make_address_v4(data_.GetIp().trimmed().toStdString(), ec);
    if (ec) {
        report(QStringLiteral("invalid node address \"%1\"").arg(data_.GetIp()));
        stop();
        return false;
    }
    if (!net_->socket.is_open()) {
        net_->socket.open(udp::v4(), ec);
        // Without this option the system refuses a send to a broadcast address.
        if (!ec) net_->socket.set_option(asio::socket_base::broadcast(true), ec);
        if (ec) {
            report(QString::fromStdString(ec.message()));
            stop();
            return false;
        }
    }
    net_->node = udp::endpoint(address, data_.GetPort());
    data_.Setmode(dmx::kModeLive);
    data_.Reset();
    if (!timer_.isActive()) {
        report(QStringLiteral("sending to %1:%2").arg(data_.GetIp()).arg(data_.GetPort()));
        // Must start before sendNow(), which returns at once while the timer is inactive.
        timer_.start();
    }
    sendNow();
    return true;
}

void ArtNetOutput::stop() {
    if (timer_.isActive()) {
        timer_.stop();
        // The lamp must not go on showing the last alarm state.
        data_.Setmode(dmx::kModeLive);
        data_.Reset();
        // Calls send() directly because the timer is already stopped. Three unknown states select
        // the zero scene, and the socket must still be open.
        send(data_.GetSendData(dmx::kStateUnknown, dmx::kStateUnknown, dmx::kStateUnknown));
        report(QStringLiteral("stopped"));
    }
    boost::system::error_code ignored;
    net_->socket.close(ignored);
    data_.Reset();
}

void ArtNetOutput::sendNow() {
    if (!timer_.isActive()) return;
    const AlarmStates s = states_ ? states_() : AlarmStates{};
    send(data_.GetSendData(s.peak, s.leq, s.leqK));
}

bool ArtNetOutput::send(const TDMXData::Packet& packet) {
    if (!net_->socket.is_open()) return false;
    boost::system::error_code ec;
    net_->socket.send_to(asio::buffer(packet), net_->node, 0, ec);
    if (ec) {
        ++sendFailures_;
        const QString why = QString::fromStdString(ec.message());
        // Each failure is counted, but the same text is reported once: 10 s without a route make
        // about 50 failures and one line.
        if (why != lastError_) {
            lastError_ = why;
            report(why);
        }
        return false;
    }
    ++packetsSent_;
    lastError_.clear();
    return true;
}

void ArtNetOutput::report(const QString& text) {
    emit statusMessage(QStringLiteral("ARTNet: ") + text);
}

}  // namespace sonvera
