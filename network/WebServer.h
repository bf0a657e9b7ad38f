#pragma once
// TWebServer: the HTTP server of the web display. It binds one socket per
// chosen local address, admits at most maxClients browsers as sessions (the
// cookie "SONVERA"), serves the files of the document folder and answers the
// command words of the protocol (WebProtocol.h) from the display state copy.
//
// Its request threads read only the WebStateStore and the session table; a
// remote-control command of an approved session is handed to the
// WebCommandSink, which carries it to the user-interface thread.
//
// start() and stop() belong to one thread (the user-interface thread).

#include <QString>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "network/WebProtocol.h"
#include "network/WebSessions.h"
#include "network/WebState.h"

namespace sonvera {

// Receives remote-control commands on a request thread; must not block.
class WebCommandSink {
  public:
    virtual ~WebCommandSink() = default;
    virtual void remote(const WebRemoteCommand& command) noexcept = 0;
};

struct WebServerOptions {
    std::vector<std::string> addresses;  // IPv4 addresses to bind, dotted
    int port = 80;                       // 0: any free port (tests)
    std::filesystem::path docRoot;       // the htmlDocs folder
    int maxClients = WebSessionList::kDefaultMaxClients;
    int langId = 2;  // of the refusal page
    int threads = 2;
};

struct WebStartResult {
    bool ok = false;
    QString error;  // the address and the system's reason when !ok
};

class TWebServer {
  public:
    static constexpr int kMaxConnections = 30;

    TWebServer(const Clock& clock, WebStateStore& state, WebCommandSink& commands);
    ~TWebServer();
    TWebServer(const TWebServer&) = delete;
    TWebServer& operator=(const TWebServer&) = delete;

    // Stops a running server, then binds every address; when one cannot be
    // bound nothing stays bound and the result names the reason. Without
    // addresses the server stays off (ok, not active).
    WebStartResult start(const WebServerOptions& options);
    // Ends every session and closes every socket.
    void stop();
    bool active() const;
    // The port bound (the asked one, or the system's choice for port 0).
    int boundPort() const;
    QStringList boundAddresses() const;

    WebSessionList& sessions() { return sessions_; }
    void setLanguage(int langId);

    class Impl;

  private:
    WebSessionList sessions_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sonvera
