#pragma once
// Shared helpers of the measurement-data tests: files on disk, a scripted
// operator and a few records.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <deque>
#include <vector>

#include "data/Daten.h"
#include "data/PasswordProvider.h"

namespace sonvera::testing {

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Answers prompts from a script and records what it was asked.
class ScriptedOperator : public PasswordProvider {
  public:
    std::deque<QString> passwords;  // one per prompt; an empty script cancels
    bool retry = true;
    bool reset = false;
    int prompts = 0;
    std::vector<int> wrongCounts;
    std::vector<int> waits;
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

inline TSaveIT6 makeValue(int32_t id, TDateTime t, double peak, double leqK, double leq) {
    TSaveIT6 v;
    v.id = id;
    v.TimeStamp = t;
    v.clipCount = id % 3;
    v.Peak = peak;
    v.LeqK = leqK;
    v.leq = leq;
    return v;
}

inline TBlockDaten7 makeBlock(int32_t id, TDateTime start, double leq) {
    TBlockDaten7 b;
    b.id = id;
    b.valDif = -2;
    b.dBCMax = 128.25;
    b.currentCount = id + 1;
    b.PeakHighTime = start + 0.001;
    b.leq = leq;
    b.leqK = leq + 3.5;
    b.start = start;
    b.ende = start + 1800.0 / 86400.0;
    b.next = b.ende;
    b.LeqHighTime = start + 0.002;
    b.LeqKHighTime = start + 0.003;
    b.clipCount = 4;
    b.remark = "Block " + std::to_string(id);
    return b;
}

}  // namespace sonvera::testing
