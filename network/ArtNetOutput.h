#pragma once
// Sends the Art-Net packet of TDMXData to its node every 200 ms while the
// output is enabled. The socket is not connected: a datagram to a node that
// is briefly away (its port closed, so an ICMP "port unreachable" comes back)
// must not end the output, and on an unconnected socket the system reports
// no such error. A send that fails for another reason (no route) is shown
// once as a status line and the output goes on trying.
//
// Runs on the thread that owns it (the user-interface thread): a QTimer
// drives it and a send of 530 bytes never blocks.

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

#include "network/DMXVal.h"

namespace sonvera {

// The alarm states the output shows (dmx::kState*).
struct AlarmStates {
    int peak = dmx::kStateUnknown;
    int leq = dmx::kStateUnknown;
    int leqK = dmx::kStateUnknown;
};

class ArtNetOutput : public QObject {
    Q_OBJECT
  public:
    static constexpr int kSendIntervalMs = 200;

    ArtNetOutput(TDMXData& data, std::function<AlarmStates()> states, QObject* parent = nullptr);
    // Switches the output off (the zero scene goes out once).
    ~ArtNetOutput() override;

    // Connects or disconnects after the settings changed: with the output
    // enabled and a valid node address, sending starts (runMode live) and
    // true is returned. Otherwise the output stops: a running output sends
    // the zero scene once, then nothing.
    bool apply();
    void stop();
    bool running() const { return timer_.isActive(); }

    // One packet now (the timer's work; the scene editor calls it after an
    // edit, so the node follows at once).
    void sendNow();
    uint64_t packetsSent() const { return packetsSent_; }
    uint64_t sendFailures() const { return sendFailures_; }

  signals:
    // A line for the event line, beginning with "ARTNet: ".
    void statusMessage(const QString& text);

  private:
    bool send(const TDMXData::Packet& packet);
    void report(const QString& text);

    struct Net;
    TDMXData& data_;
    std::function<AlarmStates()> states_;
    std::unique_ptr<Net> net_;
    QTimer timer_;
    QString lastError_;  // shown once until a send succeeds again
    uint64_t packetsSent_ = 0;
    uint64_t sendFailures_ = 0;
};

}  // namespace sonvera
