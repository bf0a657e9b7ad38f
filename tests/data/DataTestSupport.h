/*
 * Reads and writes whole files and builds value and block records whose remaining fields follow
 * from a few arguments, so that a test can build the same record again and compare it with what
 * came back from disk.
 */
#pragma once
// Shared helpers of the measurement-data tests: whole files on disk and a
// few records. (The scripted operator is in tests/support.)

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <string>

#include "data/Daten.h"

namespace sonvera::test {

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    // A file that cannot be opened gives the same empty array as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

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
    // Half an hour, 1/48 of a day: blocks started 1/48 apart follow each other without a gap.
    b.ende = start + 1800.0 / 86400.0;
    b.next = b.ende;
    b.LeqHighTime = start + 0.002;
    b.LeqKHighTime = start + 0.003;
    b.clipCount = 4;
    b.remark = "Block " + std::to_string(id);
    return b;
}

}  // namespace sonvera::test
