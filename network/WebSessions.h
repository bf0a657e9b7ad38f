#pragma once
// The web server's session table: one TWebSession per admitted browser,
// identified by the cookie "SONVERA". At most maxClients sessions are held;
// a client beyond the limit is refused and holds nothing. A session ends
// after kIdleMs without a request (on the replaceable clock, so tests move
// time themselves).
//
// Remote control: a session may send commands that act on the measurement
// set-up only after it has been approved, by typing the code the main window
// shows. Approval ends with the session. Each successful approval and every
// third wrong try draw a new code, so a code cannot be guessed by trying.
//
// Any thread may call every member; the table guards itself.

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/Clock.h"
#include "engine/TDateTime.h"
#include "engine/ThreadSafety.h"

namespace sonvera {

struct TWebSession {
    QString ipAddress;        // remote address of the client
    TDateTime connected = 0;  // program clock at admission
    QString sessionID;        // 32 hex digits, 128 random bits
    QString clientId;         // the same identifier
    int32_t clientMode = 1;
    // Own fields.
    int64_t lastRequestMs = 0;  // clock's UTC milliseconds of the last request
    bool approved = false;      // may send remote-control commands
};

// A new session identifier: 128 bits from the strong random source as 32
// lower-case hex digits; empty when no random source is available.
QString NewSessionId();
// A new approval code: six decimal digits from the strong random source.
QString NewApprovalCode();

class WebSessionList {
  public:
    static constexpr int64_t kIdleMs = 10000;
    static constexpr int kDefaultMaxClients = 3;
    static constexpr int kWrongCodesBeforeNewCode = 3;

    explicit WebSessionList(const Clock& clock) : clock_(clock) {}

    void setMaxClients(int n) EXCLUDES(mu_);
    int maxClients() const EXCLUDES(mu_);

    enum class Admission { Known, Admitted, Refused };
    struct Entry {
        Admission admission = Admission::Refused;
        QString sessionId;  // empty when refused
        bool approved = false;
    };
    // The session of `cookieId` (its idle time starts anew), or a new session
    // when the id is unknown and a place is free. Sessions idle for kIdleMs
    // are ended first.
    Entry admit(const QString& cookieId, const QString& remoteIp) EXCLUDES(mu_);
    // Ends sessions idle for kIdleMs; true when one ended.
    bool expire() EXCLUDES(mu_);
    // Ends every session (the server stops).
    void clear() EXCLUDES(mu_);

    // Approves the session when `code` is the current approval code.
    bool approve(const QString& sessionId, const QString& code) EXCLUDES(mu_);
    bool isApproved(const QString& sessionId) const EXCLUDES(mu_);
    QString approvalCode() const EXCLUDES(mu_);

    std::vector<TWebSession> sessions() const EXCLUDES(mu_);

    // Called (outside the lock, on the thread that changed it) whenever a
    // session began or ended.
    void setOnChange(std::function<void()> f) EXCLUDES(mu_);

  private:
    bool expireLocked(int64_t now) REQUIRES(mu_);
    void notify();

    const Clock& clock_;
    mutable Mutex mu_;
    // Guarded by mu_:
    std::vector<TWebSession> list_ GUARDED_BY(mu_);
    int maxClients_ GUARDED_BY(mu_) = kDefaultMaxClients;
    QString code_ GUARDED_BY(mu_) = NewApprovalCode();
    int wrongCodes_ GUARDED_BY(mu_) = 0;
    std::function<void()> onChange_ GUARDED_BY(mu_);
};

}  // namespace sonvera
