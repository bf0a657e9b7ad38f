#pragma once
// The one way the program writes a file that matters (measurements, the
// settings record, presets, logs, exports): the bytes go to a new file beside
// the target, every write is checked, the file is flushed to the disk, then
// renamed over the target and the folder is flushed too. Whatever fails (a
// full disk, a missing right, a lost drive), the previous file stays as it
// was, no temporary is left behind, and the caller learns the system's reason.

#include <QByteArrayView>
#include <QString>

namespace sonvera {

struct SaveResult {
    bool ok = false;
    QString error;  // the system's reason when !ok, e.g. "No space left on device"

    explicit operator bool() const { return ok; }
    static SaveResult success() { return {true, {}}; }
    static SaveResult failure(QString why) { return {false, std::move(why)}; }
};

// What a save does when its target already exists.
enum class ExistingFile {
    Replace,  // the new file takes the old one's place (and its permission bits)
    Keep,     // the save fails with "File exists"; the old file is never touched
};

// Writes `bytes` as the file `path`. A target that exists and is not a
// regular file (a folder, a device, a pipe), or that has no write permission
// at all (a locked measurement), is refused.
SaveResult SaveFileSafely(const QString& path, QByteArrayView bytes,
                          ExistingFile existing = ExistingFile::Replace);

// Creates `path` exclusively as an empty file and so reserves the name for a
// later SaveFileSafely(path, ..., Replace). Fails when the name exists.
SaveResult ReserveFile(const QString& path);

}  // namespace sonvera
