#pragma once
// Reads a CSV file back with a real CSV reader, Python's csv module, so that
// tests of the export check the file as a spreadsheet would split it, not as
// the export meant it. Header-only, on QtCore (a test links it anyway).

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStringList>
#include <vector>

namespace sonvera::test {

// The rows of the file as csv.reader splits them with that separator (the
// file read as UTF-8); no rows and a test failure when python3 fails.
inline std::vector<QStringList> ReadCsvWithPython(const QString& path, QChar separator) {
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import csv, json, sys\n"
                            "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                            "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))\n"),
             path, QString(separator)});
    std::vector<QStringList> rows;
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "python3 could not read " << path.toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return rows;
    }
    for (const QJsonValue& row : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue& f : row.toArray())
            fields << f.toString();
        rows.push_back(fields);
    }
    return rows;
}

}  // namespace sonvera::test
