#pragma once
// Turns SIGTERM, SIGINT and SIGHUP (a logout, a service stop, Ctrl+C, the
// terminal or SSH connection going away) into a Qt signal on the GUI thread,
// so the program closes as it would at the end of the session: threads
// joined, settings and records saved. SIGPIPE is ignored: a peer that goes
// away is an error of one write, never the end of the program.

#include <QObject>

class QSocketNotifier;

namespace sonvera {

class TerminationSignals : public QObject {
    Q_OBJECT
  public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // True once a termination signal has arrived; it stays true, so a request
    // that came before anyone listened is not lost.
    bool requested() const { return requested_; }

  signals:
    // Emitted once per signal received.
    void terminationRequested();

  private:
    QSocketNotifier* notifier_ = nullptr;
    bool requested_ = false;
};

}  // namespace sonvera
