// Writes the fixture of each older format version into a folder, as seeds
// of the load fuzz corpus:  data_old_seeds DIR
#include <QDir>
#include <QFile>
#include <cstdio>

#include "../OldFileWriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: data_old_seeds DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    for (const int version : {2, 3, 4, 5, 7, 8, 9, 10, 11}) {
        const std::vector<uint8_t> bytes =
            sonvera::test::WriteOldFile(version, sonvera::test::sample(version));
        QFile f(dir.filePath(QStringLiteral("version%1.svm").arg(version)));
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
            return 1;
    }
    return 0;
}
