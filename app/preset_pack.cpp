// Packs a supplied regulation preset from its plain INI text into the
// encrypted preset file (.svl) the program reads: preset_pack IN.ini OUT.svl.
// Run by the build for every file of presets/supplied.

#include <QFile>
#include <cstdio>

#include "presets/Crypto.h"
#include "presets/SafeSave.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: preset_pack IN.ini OUT.svl\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "preset_pack: cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray text = in.readAll();
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.constData());
    const auto packed =
        sonvera::crypto::encryptPresetFile({data, static_cast<std::size_t>(text.size())});
    if (!packed) {
        std::fprintf(stderr, "preset_pack: the cipher is unavailable\n");
        return 1;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(packed->data()),
                           static_cast<qsizetype>(packed->size()));
    const sonvera::SaveResult saved =
        sonvera::SaveFileSafely(QString::fromLocal8Bit(argv[2]), bytes);
    if (!saved.ok) {
        std::fprintf(stderr, "preset_pack: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
