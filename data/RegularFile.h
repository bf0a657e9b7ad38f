#pragma once
// Reading input files without surprises. Only a regular file is opened for
// reading: a folder, a named pipe, a device or a socket is refused without
// blocking (opening a named pipe waits for a writer, and a device such as
// /dev/zero never ends), and a file larger than its caller can take is
// refused before a byte of it is read.

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace sonvera {

enum class FileProblem {
    None,
    Missing,     // no such file, or a path through something that is not a folder
    Folder,      // a folder
    NotRegular,  // a named pipe, device or socket
    TooLarge,    // larger than the caller's bound
    Unreadable   // permission, an I/O error, or the file shrank while it was read
};

// The problem as the end of a sentence that begins with the path:
// "does not exist", "is a folder", ... Empty for None.
const char* FileProblemText(FileProblem p);

// What stands in the way of reading `path` as a regular file; symbolic links
// are followed. The path is only looked at, never opened.
FileProblem CheckRegularFile(const QString& path);

// A regular file open for reading. The kind is checked on the open file
// itself, so a path that is swapped for a pipe after CheckRegularFile is still
// refused.
class RegularFile {
  public:
    explicit RegularFile(const QString& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    FileProblem problem() const { return problem_; }
    // Bytes, as found when the file was opened.
    int64_t size() const { return size_; }
    // Exactly `n` bytes from `offset`; false (and `out` empty) when they cannot
    // be read, for example because the file was cut meanwhile.
    bool read(int64_t offset, int64_t n, QByteArray& out) const;

  private:
    int fd_ = -1;
    int64_t size_ = 0;
    FileProblem problem_ = FileProblem::None;
};

struct FileContent {
    QByteArray bytes;
    FileProblem problem = FileProblem::None;
};

// The whole of a regular file of at most `maxBytes` bytes.
FileContent ReadRegularFile(const QString& path, int64_t maxBytes);

}  // namespace sonvera
