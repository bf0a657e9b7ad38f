#include "presets/SafeSave.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QSaveFile>
#endif

namespace sonvera {

namespace {

// The file's own permission bits; the "user" bits say what the current user
// may do, and root may write anything.
constexpr QFileDevice::Permissions kAnyWrite =
    QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;

QString reasonOf(int err) {
    return QString::fromStdString(std::error_code(err, std::generic_category()).message());
}

// A target that exists must be a regular file (through a link to one).
bool refusedTarget(const QFileInfo& target, SaveResult& why) {
    if (!target.exists() || target.isFile()) return false;
    why = SaveResult::failure(target.isDir() ? QStringLiteral("Is a directory")
                                             : QStringLiteral("Not a regular file"));
    return true;
}

}  // namespace

#ifdef Q_OS_UNIX

namespace {

// An open descriptor that is closed once; close errors count (a network file
// system may report the failed write only there).
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

bool writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Flushes the folder so that the rename itself survives a power loss. File
// systems that cannot flush a folder say EINVAL; that is no failure.
bool syncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    const int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}

// A name beside the target that no other save of this or another process uses.
QByteArray temporaryName(const QFileInfo& target, int attempt) {
    static std::atomic<unsigned> counter{0};
    const QString name = QStringLiteral(".%1.%2-%3-%4.tmp")
                             .arg(target.fileName())
                             .arg(::getpid())
                             .arg(counter.fetch_add(1))
                             .arg(attempt);
    return QFile::encodeName(QDir(target.absolutePath()).filePath(name));
}

// Moves the finished temporary to the target without replacing an existing
// file: link() fails with EEXIST when the name is taken.
bool moveWithoutReplacing(const QByteArray& from, const QByteArray& to) {
    if (::link(from.constData(), to.constData()) != 0) return false;
    ::unlink(from.constData());
    return true;
}

}  // namespace

SaveResult SaveFileSafely(const QString& path, QByteArrayView bytes, ExistingFile existing) {
    // Through a link the file it points to is replaced, not the link.
    QFileInfo target(path);
    if (target.isSymLink() && target.exists()) target = QFileInfo(target.canonicalFilePath());
    SaveResult why;
    if (refusedTarget(target, why)) return why;
    if (existing == ExistingFile::Keep && target.exists())
        return SaveResult::failure(reasonOf(EEXIST));
    // A file without any write permission (a locked measurement) is not
    // replaced, whoever saves: not even root's rename may go over it.
    if (target.exists() && (target.permissions() & kAnyWrite) == 0)
        return SaveResult::failure(reasonOf(EACCES));

    const QByteArray finalName = QFile::encodeName(target.absoluteFilePath());
    QByteArray tmpName;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        tmpName = temporaryName(target, attempt);
        fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return SaveResult::failure(reasonOf(errno));
    }
    if (fd < 0) return SaveResult::failure(reasonOf(EEXIST));
    Fd file(fd);

    auto fail = [&](int err) {
        ::unlink(tmpName.constData());
        return SaveResult::failure(reasonOf(err));
    };
    // The new file keeps the permission bits of the one it replaces.
    struct stat old {};
    if (::stat(finalName.constData(), &old) == 0) ::fchmod(file.get(), old.st_mode & 07777);
    if (!writeAll(file.get(), bytes.data(), bytes.size())) return fail(errno);
    if (::fsync(file.get()) != 0) return fail(errno);
    if (!file.close()) return fail(errno);

    const bool moved = existing == ExistingFile::Keep
                           ? moveWithoutReplacing(tmpName, finalName)
                           : ::rename(tmpName.constData(), finalName.constData()) == 0;
    if (!moved) return fail(errno);
    if (!syncFolder(QFile::encodeName(target.absolutePath())))
        return SaveResult::failure(reasonOf(errno));
    return SaveResult::success();
}

SaveResult ReserveFile(const QString& path) {
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return SaveResult::failure(reasonOf(errno));
    ::close(fd);
    return SaveResult::success();
}

#else  // not a Unix: Qt's save file, unbuffered so that every write is checked

SaveResult SaveFileSafely(const QString& path, QByteArrayView bytes, ExistingFile existing) {
    const QFileInfo target(path);
    SaveResult why;
    if (refusedTarget(target, why)) return why;
    if (existing == ExistingFile::Keep && target.exists())
        return SaveResult::failure(QStringLiteral("File exists"));
    if (target.exists() && (target.permissions() & kAnyWrite) == 0)
        return SaveResult::failure(QStringLiteral("Permission denied"));
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return SaveResult::failure(out.errorString());
    if (out.write(bytes.data(), bytes.size()) != bytes.size()) {
        const QString error = out.errorString();
        out.cancelWriting();
        return SaveResult::failure(error);
    }
    if (!out.commit()) return SaveResult::failure(out.errorString());
    return SaveResult::success();
}

SaveResult ReserveFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return SaveResult::failure(f.errorString());
    return SaveResult::success();
}

#endif

}  // namespace sonvera
