#pragma once
// Turns SIGTERM and SIGINT (a logout, a service stop, Ctrl+C in a terminal)
// into a Qt signal on the GUI thread, so the program closes as it would at
// the end of the session: threads joined, settings and records saved.

#include <QObject>

class QSocketNotifier;

namespace sonvera {

class TerminationSignals : public QObject {
    Q_OBJECT
  public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

  signals:
    void terminationRequested();

  private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace sonvera
