#pragma once
// The operator asked for the password of an encrypted measurement: answers
// from a script and records what it was asked.

#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "data/PasswordProvider.h"

namespace sonvera::test {

class ScriptedOperator : public PasswordProvider {
  public:
    std::deque<QString> passwords;  // one per prompt; an empty script cancels
    bool retry = true;              // the answer after a wrong password
    bool reset = false;             // the answer to the offer to reset
    int prompts = 0;
    std::vector<int> wrongCounts;  // as told after each wrong password
    std::vector<int> waits;        // seconds of each pause before a prompt
    int resetOffers = 0;

    std::optional<QString> askPassword(const QString&) override {
        ++prompts;
        if (passwords.empty()) return std::nullopt;
        QString pw = passwords.front();
        passwords.pop_front();
        return pw;
    }
    bool confirmRetry(const QString&, int wrongCount) override {
        wrongCounts.push_back(wrongCount);
        return retry;
    }
    void waitBeforeRetry(int seconds) override { waits.push_back(seconds); }
    bool confirmReset(const QString&) override {
        ++resetOffers;
        return reset;
    }
};

}  // namespace sonvera::test
