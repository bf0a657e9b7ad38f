#include "data/DatenBackup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <vector>

#include "data/ByteIO.h"
#include "data/MeasurementFile.h"
#include "data/RecordLayout.h"

namespace sonvera {
namespace {

SaveResult systemFailure(const char* what, const QString& path) {
    return SaveResult::failure(
        QStringLiteral("%1 %2: %3")
            .arg(QString::fromLatin1(what), path, QString::fromLocal8Bit(std::strerror(errno))));
}

QByteArray fileName(const QString& path) {
    return QFile::encodeName(path);
}

// -1 when the file does not exist (or cannot be looked at).
int64_t fileSize(const QString& path) {
    struct stat st {};
    if (::stat(fileName(path).constData(), &st) != 0) return -1;
    return st.st_size;
}

// Writes all of `bytes` at `offset` of an open file, cuts what lies after
// them and flushes the file to the disk.
bool writeSynced(int fd, int64_t offset, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    const off_t end = static_cast<off_t>(offset + static_cast<int64_t>(bytes.size()));
    return ::ftruncate(fd, end) == 0 && ::fsync(fd) == 0;
}

// The same on a file by its path, which is made when missing (and then its
// folder is flushed too, so that the file's name survives a power cut).
SaveResult writeAt(const QString& path, int64_t offset, std::span<const uint8_t> bytes) {
    const bool existed = fileSize(path) >= 0;
    const int fd = ::open(fileName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return systemFailure("cannot open", path);
    const bool ok = writeSynced(fd, offset, bytes);
    const int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    if (!ok) return systemFailure("cannot write", path);
    if (!existed && !SyncFolder(QFileInfo(path).absolutePath()))
        return systemFailure("cannot flush the folder of", path);
    return SaveResult::success();
}

std::span<const uint8_t> span(const ByteWriter& w) {
    return {w.data().data(), w.data().size()};
}

QByteArray headerBytes(const TSaveData& d) {
    ByteWriter w;
    w.zeros(kHeaderSize);
    writeFields(w, 0, d, headerFields());
    return QByteArray(reinterpret_cast<const char*>(w.data().data()),
                      static_cast<qsizetype>(w.size()));
}

// The 460 bytes of a header backup: the header, then the check block over
// header, magic and sequence number.
std::vector<uint8_t> datenBackupBytes(const QByteArray& header, uint32_t seq) {
    ByteWriter w;
    w.bytes(std::span(reinterpret_cast<const uint8_t*>(header.constData()),
                      static_cast<size_t>(header.size())));
    w.u32(kDatenCheckMagic);
    w.u32(seq);
    w.u32(Crc32(w.data().data(), w.size()));
    w.zeros(kDatenBackupSize - w.size());
    return w.release();
}

QByteArray textBytes(const TsaveItHeader10& h) {
    ByteWriter w;
    for (const TextField& t : textsInFileOrder())
        WriteTextField(w, h.*(t.member));
    return QByteArray(reinterpret_cast<const char*>(w.data().data()),
                      static_cast<qsizetype>(w.size()));
}

int other(int id) {
    return id == 2 ? 1 : 2;
}

}  // namespace

QString BackupFileName(BackupKind kind, int number) {
    const char* stem = kind == BackupKind::Werte   ? "WerteBackup"
                       : kind == BackupKind::Block ? "BlockBackup"
                                                   : "DatenBackup";
    return QStringLiteral("%1%2.svb").arg(QLatin1String(stem)).arg(number == 2 ? 2 : 1);
}

QStringList AllBackupFileNames() {
    return {BackupFileName(BackupKind::Werte, 1), BackupFileName(BackupKind::Werte, 2),
            BackupFileName(BackupKind::Block, 1), BackupFileName(BackupKind::Block, 2),
            BackupFileName(BackupKind::Daten, 1), BackupFileName(BackupKind::Daten, 2),
            QLatin1String(kTextBackupName),       QLatin1String(kEventBackupName)};
}

QString FindBackupFile(const QString& folder, const QString& name) {
    const QDir dir(folder);
    if (QFileInfo::exists(dir.filePath(name))) return dir.filePath(name);
    const QStringList found = dir.entryList({name}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& f : found)
        if (f.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(f);
    return dir.filePath(name);
}

bool RemoveBackupFiles(const QString& folder) {
    const QDir dir(folder);
    if (!dir.exists()) return true;
    bool ok = true;
    // Value files first: a folder left half-cleaned is no interrupted
    // measurement (that needs a value and a header backup).
    for (const QString& name : AllBackupFileNames()) {
        for (const QString& f : dir.entryList({name}, QDir::Files | QDir::Hidden | QDir::System)) {
            if (f.compare(name, Qt::CaseInsensitive) == 0 && !QFile::remove(dir.filePath(f)))
                ok = false;
        }
    }
    SyncFolder(folder);
    return ok;
}

bool SyncFolder(const QString& folder) {
    const int fd = ::open(fileName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool BackupInUse(const QString& folder) {
    const QString path = FindBackupFile(folder, BackupFileName(BackupKind::Daten, 1));
    const int fd = ::open(fileName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool busy = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
}

uint32_t Crc32(const uint8_t* data, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TDatenBackup::~TDatenBackup() {
    Finish(false);
}

QString TDatenBackup::path(BackupKind kind, int number) const {
    return QDir(folder_).filePath(BackupFileName(kind, number));
}

SaveResult TDatenBackup::StartMessung(TDaten& record, const QString& folder) {
    Finish(false);
    folder_ = QDir(folder).absolutePath();
    headerSeq_ = 0;
    lastHeader_.clear();
    lastTexts_.clear();
    lastEventCount_ = -1;
    if (!QDir().mkpath(folder_)) return systemFailure("cannot create the backup folder", folder_);

    // The lock first: the files of a measurement that still runs are never
    // touched. A header file spelled otherwise is taken over under the one
    // spelling (the rename keeps the open file and its lock).
    const QString lockName = path(BackupKind::Daten, 1);
    const QString existing = FindBackupFile(folder_, BackupFileName(BackupKind::Daten, 1));
    const int fd = ::open(fileName(existing).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return systemFailure("cannot create", lockName);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return SaveResult::failure(
            QStringLiteral("another running measurement keeps its backup in %1").arg(folder_));
    }
    if (existing != lockName &&
        ::rename(fileName(existing).constData(), fileName(lockName).constData()) != 0) {
        ::close(fd);
        return systemFailure("cannot rename", existing);
    }
    lockFd_ = fd;

    // The previous measurement's backups go, in any spelling; the lock file
    // stays.
    const QDir dir(folder_);
    const QStringList names = AllBackupFileNames();
    for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const bool backupFile = std::any_of(names.begin(), names.end(), [&f](const QString& n) {
            return n.compare(f, Qt::CaseInsensitive) == 0;
        });
        if (!backupFile || f == BackupFileName(BackupKind::Daten, 1)) continue;
        if (!QFile::remove(dir.filePath(f))) {
            Finish(false);
            return SaveResult::failure(QStringLiteral("cannot remove %1").arg(dir.filePath(f)));
        }
    }

    TBackupState st;
    st.werteSaveID = st.blockSaveID = st.datenSaveId = 1;
    st.lastSavedBlock = -1;
    record.SetBackupState(st);
    record.SetBUP(folder_);

    // Both header files with the current header, the texts and no events.
    const TsaveItHeader10 h = record.GetHeader();
    lastHeader_ = headerBytes(h.theData);
    headerSeq_ = 1;
    const std::vector<uint8_t> daten = datenBackupBytes(lastHeader_, headerSeq_);
    SaveResult r = writeSynced(lockFd_, 0, daten) ? SaveResult::success()
                                                  : systemFailure("cannot write", lockName);
    if (r) r = writeAt(path(BackupKind::Daten, 2), 0, daten);
    bool wrote = false;
    if (r) r = saveTexts(h, wrote);
    if (r) r = saveEvents(record, wrote);
    if (r && !SyncFolder(folder_)) r = systemFailure("cannot flush the folder", folder_);
    if (!r) Finish(false);
    return r;
}

BackupOutcome TDatenBackup::SecSave(TDaten& record, bool saveBlock) {
    BackupOutcome out;
    if (!active()) {
        out.status = SaveResult::failure(QStringLiteral("no backup was started"));
        return out;
    }
    auto note = [&out](const SaveResult& r) {
        if (!r && out.status) out.status = r;
    };
    try {
        TBackupState st = record.GetBackupState();
        if (saveBlock) {
            note(saveValues(record, st, out.wrote));
            note(saveBlocks(record, st, out.wrote));
        }
        note(saveHeader(record, st, out.wrote));
        note(saveTexts(record.GetHeader(), out.wrote));
        note(saveEvents(record, out.wrote));
        record.SetBackupState(st);
    } catch (const std::exception& e) {
        note(SaveResult::failure(QString::fromLocal8Bit(e.what())));
    }
    return out;
}

// The values the file of this turn lacks, each at its own position. A file
// that holds fewer records than its counter says (removed or cut meanwhile)
// is written anew from the first value. Whether or not the write succeeds,
// the next turn goes to the other file: a failed write never touches the
// records before its position, and is made good when this file's turn comes
// again.
SaveResult TDatenBackup::saveValues(TDaten& record, TBackupState& st, bool& wrote) {
    const int f = st.werteSaveID == 2 ? 1 : 0;
    const QString p = path(BackupKind::Werte, f + 1);
    st.werteSaveID = other(st.werteSaveID);
    const int32_t n = record.GetWerteAnzahl();
    int32_t have = st.firstWertToSave[f];
    if (n <= 0) return SaveResult::success();
    if (have > n || fileSize(p) < int64_t{have} * int64_t{kValueSize}) have = 0;
    if (n == have) return SaveResult::success();
    std::vector<TSaveIT6> values;
    record.CopyWerte(have, n - have, values);
    ByteWriter w;
    for (const TSaveIT6& v : values)
        WriteValueRecord(w, v);
    const SaveResult r = writeAt(p, int64_t{have} * int64_t{kValueSize}, span(w));
    if (!r) return r;
    st.firstWertToSave[f] = have + static_cast<int32_t>(values.size());
    wrote = true;
    return r;
}

SaveResult TDatenBackup::saveBlocks(TDaten& record, TBackupState& st, bool& wrote) {
    const int f = st.blockSaveID == 2 ? 1 : 0;
    const QString p = path(BackupKind::Block, f + 1);
    const int32_t n = record.GetNumBlocks();
    int32_t have = st.blocksInFile[f];
    if (n <= 0) return SaveResult::success();
    st.blockSaveID = other(st.blockSaveID);
    if (have > n || fileSize(p) < int64_t{have} * int64_t{kBlockSize}) have = 0;
    if (n == have) return SaveResult::success();
    ByteWriter w;
    for (int32_t i = have; i < n; ++i) {
        TBlockDaten7 b;
        record.GetBlock(i, b);
        WriteBlockRecord(w, b);
    }
    const SaveResult r = writeAt(p, int64_t{have} * int64_t{kBlockSize}, span(w));
    if (!r) return r;
    st.blocksInFile[f] = n;
    st.lastSavedBlock = std::max(st.lastSavedBlock, n - 1);
    wrote = true;
    return r;
}

// The header is rewritten only when it changed; its two files take turns
// only after a successful write, so that a failed (perhaps torn) write is
// retried on the same file while the other keeps the last good header.
SaveResult TDatenBackup::saveHeader(const TDaten& record, TBackupState& st, bool& wrote) {
    const QByteArray bytes = headerBytes(record.GetHeader().theData);
    if (bytes == lastHeader_) return SaveResult::success();
    const int id = st.datenSaveId == 2 ? 2 : 1;
    const SaveResult r =
        writeAt(path(BackupKind::Daten, id), 0, datenBackupBytes(bytes, headerSeq_ + 1));
    if (!r) return r;
    ++headerSeq_;
    lastHeader_ = bytes;
    st.datenSaveId = other(id);
    wrote = true;
    return r;
}

SaveResult TDatenBackup::saveTexts(const TsaveItHeader10& header, bool& wrote) {
    const QByteArray bytes = textBytes(header);
    if (bytes == lastTexts_) return SaveResult::success();
    const SaveResult r =
        SaveFileSafely(QDir(folder_).filePath(QLatin1String(kTextBackupName)), bytes);
    if (!r) return r;
    lastTexts_ = bytes;
    wrote = true;
    return r;
}

SaveResult TDatenBackup::saveEvents(const TDaten& record, bool& wrote) {
    const int n = record.GetSmsCount();
    if (n == lastEventCount_) return SaveResult::success();
    ByteWriter w;
    w.i32(n);
    for (int i = 0; i < n; ++i) {
        const TSMS e = record.GetSms(i);
        w.f64(e.zeitpunkt);
        WriteTextField(w, e.meldung);
    }
    const SaveResult r =
        SaveFileSafely(QDir(folder_).filePath(QLatin1String(kEventBackupName)),
                       QByteArrayView(reinterpret_cast<const char*>(w.data().data()),
                                      static_cast<qsizetype>(w.size())));
    if (!r) return r;
    lastEventCount_ = n;
    wrote = true;
    return r;
}

void TDatenBackup::Finish(bool removeFiles) {
    if (lockFd_ < 0) return;
    if (removeFiles) RemoveBackupFiles(folder_);
    ::close(lockFd_);  // releases the lock
    lockFd_ = -1;
}

}  // namespace sonvera
