#pragma once
// The web display's remote-control commands on their way to the
// user-interface thread: the server's request threads hand them to
// QueuedWebCommands, which delivers them as queued calls on the thread it
// lives on; there WebWizardMessage says which wizard message a command is.

#include <QObject>
#include <functional>

#include "network/WebServer.h"

namespace sonvera {

class QueuedWebCommands final : public QObject, public WebCommandSink {
  public:
    // Set on the object's own thread before the server starts.
    void setHandler(std::function<void(const WebRemoteCommand&)> handler) {
        handler_ = std::move(handler);
    }
    void remote(const WebRemoteCommand& command) noexcept override;

  private:
    std::function<void(const WebRemoteCommand&)> handler_;  // own thread only
};

// The message a command is for the calibration wizard (calremote) or the
// correction procedure (korrremote); Target::Window for the main window's
// own actions.
struct WebWizardMessage {
    enum class Target { Window, Calibration, Correction };
    Target target = Target::Window;
    int wParam = 0;
    int lParam = 0;
};
WebWizardMessage WizardMessageFor(const WebRemoteCommand& command);

}  // namespace sonvera
