/*
 * Keeps the table of admitted browsers, the approval code and the count of wrong codes under one
 * mutex. Each request passes through admit(), which first drops idle sessions and then finds or
 * creates the caller's; a timer can do the dropping through expire(). Approval is a flag on the
 * session, so it disappears with it. Methods that change the table note this under the lock and
 * run the change callback after releasing it.
 */
#include "network/WebSessions.h"

#include <algorithm>

#include "presets/Crypto.h"

namespace sonvera {

QString NewSessionId() {
    const crypto::Bytes bytes = crypto::randomBytes(16);
    if (bytes.size() != 16) return {};
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())).toHex());
}

QString NewApprovalCode() {
    const crypto::Bytes bytes = crypto::randomBytes(8);
    uint64_t v = 0;
    for (uint8_t b : bytes)
        v = (v << 8) | b;
    // 64 random bits reduced to 10^6: the bias is below 10^-13.
    return QStringLiteral("%1").arg(v % 1000000, 6, 10, QLatin1Char('0'));
}

void WebSessionList::setMaxClients(int n) {
    MutexLock lock(mu_);
    maxClients_ = std::max(1, n);
}

int WebSessionList::maxClients() const {
    MutexLock lock(mu_);
    return maxClients_;
}

bool WebSessionList::expireLocked(int64_t now) {
    const auto before = list_.size();
    // The limit is inclusive: a session idle for 9999 ms stays, one idle for 10000 ms ends.
    std::erase_if(list_, [now](const TWebSession& s) { return now - s.lastRequestMs >= kIdleMs; });
    return list_.size() != before;
}

WebSessionList::Entry WebSessionList::admit(const QString& cookieId, const QString& remoteIp) {
    Entry e;
    bool changed = false;
    {
        MutexLock lock(mu_);
        const int64_t now = clock_.utcNowMs();
        changed = expireLocked(now);
        // Expiry has already run, so the cookie of a session idle too long is unknown here and its
        // browser returns as a new, unapproved one. An empty cookie matches nothing.
        auto it = std::find_if(list_.begin(), list_.end(), [&](const TWebSession& s) {
            return !cookieId.isEmpty() && s.sessionID == cookieId;
        });
        if (it != list_.end()) {
            it->lastRequestMs = now;
            e = {Admission::Known, it->sessionID, it->approved};
        } else if (int(list_.size()) < maxClients_) {
            TWebSession s;
            s.sessionID = NewSessionId();
            // Without random bytes there is no id, and the entry keeps its default, Refused.
            if (!s.sessionID.isEmpty()) {
                s.ipAddress = remoteIp;
                s.connected = clock_.ProgramClock();
                s.clientId = s.sessionID;
                s.lastRequestMs = now;
                list_.push_back(s);
                e = {Admission::Admitted, s.sessionID, false};
                changed = true;
            }
        }
    }
    // notify() locks mu_ itself, so the block above must have released it.
    if (changed) notify();
    return e;
}

bool WebSessionList::expire() {
    bool changed = false;
    {
        MutexLock lock(mu_);
        changed = expireLocked(clock_.utcNowMs());
    }
    if (changed) notify();
    return changed;
}

void WebSessionList::clear() {
    bool changed = false;
    {
        MutexLock lock(mu_);
        changed = !list_.empty();
        list_.clear();
        // A code shown before the server stopped is not valid in the next run.
        code_ = NewApprovalCode();
        wrongCodes_ = 0;
    }
    if (changed) notify();
}

bool WebSessionList::approve(const QString& sessionId, const QString& code) {
    bool approved = false;
    {
        MutexLock lock(mu_);
        auto it = std::find_if(list_.begin(), list_.end(),
                               [&](const TWebSession& s) { return s.sessionID == sessionId; });
        // Unknown sessions do not count as a wrong try.
        if (it == list_.end()) return false;
        if (!code_.isEmpty() && code.trimmed() == code_) {
            it->approved = true;
            approved = true;
            code_ = NewApprovalCode();
            wrongCodes_ = 0;
        } else if (++wrongCodes_ >= kWrongCodesBeforeNewCode) {
            // The count is shared by all sessions: two wrong tries from one browser and one from
            // another already replace the code.
            code_ = NewApprovalCode();
            wrongCodes_ = 0;
        }
    }
    if (approved) notify();
    return approved;
}

bool WebSessionList::isApproved(const QString& sessionId) const {
    MutexLock lock(mu_);
    return std::any_of(list_.begin(), list_.end(), [&](const TWebSession& s) {
        return s.sessionID == sessionId && s.approved;
    });
}

QString WebSessionList::approvalCode() const {
    MutexLock lock(mu_);
    return code_;
}

std::vector<TWebSession> WebSessionList::sessions() const {
    MutexLock lock(mu_);
    return list_;
}

void WebSessionList::setOnChange(std::function<void()> f) {
    MutexLock lock(mu_);
    onChange_ = std::move(f);
}

void WebSessionList::notify() {
    std::function<void()> f;
    {
        MutexLock lock(mu_);
        // Calling a copy lets the callback use the table, for instance sessions(), without
        // deadlock. A callback just replaced by setOnChange() may still run once more.
        f = onChange_;
    }
    if (f) f();
}

}  // namespace sonvera
