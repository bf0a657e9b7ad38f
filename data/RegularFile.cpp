/*
 * Classifies a path, opens it if it is a regular file and reads byte ranges or the whole of it.
 * CheckRegularFile and the constructor share kindOf and fromErrno, so both name a problem in the
 * same way. The constructor reports failure through problem_ instead of throwing, and read()
 * refuses to work until that is None.
 */
#include "data/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

namespace sonvera {
namespace {

FileProblem kindOf(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return FileProblem::None;
    if (S_ISDIR(st.st_mode)) return FileProblem::Folder;
    return FileProblem::NotRegular;
}

// ENOTDIR counts as missing because a path such as "a.txt/b" runs through a file and can name
// nothing.
FileProblem fromErrno(int err) {
    return err == ENOENT || err == ENOTDIR ? FileProblem::Missing : FileProblem::Unreadable;
}

}  // namespace

const char* FileProblemText(FileProblem p) {
    switch (p) {
        case FileProblem::None:
            return "";
        case FileProblem::Missing:
            return "does not exist";
        case FileProblem::Folder:
            return "is a folder";
        case FileProblem::NotRegular:
            return "is not a regular file (a pipe, device or socket)";
        case FileProblem::TooLarge:
            return "is too large";
        case FileProblem::Unreadable:
            return "cannot be read";
    }
    return "cannot be read";
}

FileProblem CheckRegularFile(const QString& path) {
    if (path.isEmpty()) return FileProblem::Missing;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return fromErrno(errno);
    return kindOf(st);
}

RegularFile::RegularFile(const QString& path) {
    // Looking first means a device is never opened (opening one can have side
    // effects); O_NONBLOCK keeps the open from waiting should the path have
    // become a named pipe in between, and fstat decides on what was opened.
    problem_ = CheckRegularFile(path);
    if (problem_ != FileProblem::None) return;
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
        problem_ = fromErrno(errno);
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        problem_ = FileProblem::Unreadable;
        return;
    }
    // If the kind is wrong here, the descriptor stays open until the destructor closes it, while
    // problem_ keeps read() from using it.
    problem_ = kindOf(st);
    size_ = static_cast<int64_t>(st.st_size);
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool RegularFile::read(int64_t offset, int64_t n, QByteArray& out) const {
    out.clear();
    if (problem_ != FileProblem::None || offset < 0 || n < 0) return false;
    out.resize(static_cast<qsizetype>(n));
    int64_t done = 0;
    while (done < n) {
        // pread may deliver fewer bytes than asked, hence the loop. It leaves the file position
        // alone, so reads do not depend on one another.
        const ssize_t got = ::pread(fd_, out.data() + done, static_cast<size_t>(n - done),
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // A result of 0 is the end of the file before n bytes were read; the part already read is
        // dropped.
        if (got <= 0) {
            out.clear();
            return false;
        }
        done += got;
    }
    return true;
}

FileContent ReadRegularFile(const QString& path, int64_t maxBytes) {
    const RegularFile f(path);
    FileContent c;
    c.problem = f.problem();
    if (c.problem != FileProblem::None) return c;
    // A file of exactly maxBytes is still accepted. An empty file gives empty bytes and no
    // problem.
    if (f.size() > maxBytes) {
        c.problem = FileProblem::TooLarge;
        return c;
    }
    if (!f.read(0, f.size(), c.bytes)) c.problem = FileProblem::Unreadable;
    return c;
}

}  // namespace sonvera
