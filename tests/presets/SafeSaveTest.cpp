// The one save routine: a failure at any step leaves the old file as it was,
// leaves no temporary behind and names the system's reason.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>

#include "presets/SafeSave.h"

namespace sonvera {
namespace {

class SafeSaveTest : public ::testing::Test {
  protected:
    QString path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
    static QByteArray readAll(const QString& fn) {
        QFile f(fn);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    QStringList entries() const {
        return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    QTemporaryDir dir_;
};

TEST_F(SafeSaveTest, WritesAndReplaces) {
    ASSERT_TRUE(SaveFileSafely(path("a.svm"), "first"));
    ASSERT_TRUE(QFile::setPermissions(
        path("a.svm"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    const SaveResult r = SaveFileSafely(path("a.svm"), "second");
    ASSERT_TRUE(r) << r.error.toStdString();
    EXPECT_EQ(readAll(path("a.svm")), "second");
    // The replacement keeps the permissions of the file it replaced.
    const auto userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    EXPECT_EQ(QFileInfo(path("a.svm")).permissions() & ~userBits,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("a.svm")});
}

// Targets that are refused, with the old content (where there is one) intact.
TEST_F(SafeSaveTest, RefusesWhatItMustNotReplace) {
    ASSERT_TRUE(SaveFileSafely(path("kept.svm"), "old"));
    ASSERT_TRUE(SaveFileSafely(path("locked.svm"), "locked"));
    ASSERT_TRUE(QFile::setPermissions(path("locked.svm"), QFileDevice::ReadOwner));
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("folder")));

    struct Case {
        QString target;
        ExistingFile existing;
        QString reason;
    } const cases[] = {
        {path("kept.svm"), ExistingFile::Keep, QStringLiteral("File exists")},
        {path("locked.svm"), ExistingFile::Replace, QStringLiteral("Permission denied")},
        {path("folder"), ExistingFile::Replace, QStringLiteral("Is a directory")},
        {QStringLiteral("/dev/null"), ExistingFile::Replace, QStringLiteral("Not a regular file")},
        {path("no/such/folder/x.svm"), ExistingFile::Replace,
         QStringLiteral("No such file or directory")},
    };
    for (const Case& c : cases) {
        const SaveResult r = SaveFileSafely(c.target, "new", c.existing);
        EXPECT_FALSE(r) << c.target.toStdString();
        EXPECT_EQ(r.error, c.reason) << c.target.toStdString();
    }
    EXPECT_EQ(readAll(path("kept.svm")), "old");
    EXPECT_EQ(readAll(path("locked.svm")), "locked");
    EXPECT_TRUE(QFileInfo(QStringLiteral("/dev/null")).exists());
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("kept.svm"), QStringLiteral("locked.svm")}));
}

// A write that fails only when the last buffered bytes reach the disk: the
// file size limit stands in for a disk that is full.
TEST_F(SafeSaveTest, WriteFailureKeepsTheOldFile) {
    ASSERT_TRUE(SaveFileSafely(path("keep.svm"), "good measurement"));
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = old;
    tight.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const SaveResult r = SaveFileSafely(path("keep.svm"), QByteArray(1000, 'x'));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, QStringLiteral("File too large"));
    EXPECT_EQ(readAll(path("keep.svm")), "good measurement");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("keep.svm")});
}

// A real full disk: a small memory file system, filled up. Needs the right
// to mount (root), as in the test script's environment.
TEST_F(SafeSaveTest, FullDiskKeepsTheOldFileAndSaysWhy) {
    const QByteArray mountPoint = QFile::encodeName(dir_.path());
    if (geteuid() != 0 || ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no right to mount a small file system here";
    struct Unmount {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{mountPoint};

    ASSERT_TRUE(SaveFileSafely(path("gig.svm"), "good measurement"));
    // Fill the disk to the last block.
    QFile filler(path("filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray chunk(4096, 'f');
    while (filler.write(chunk) == chunk.size()) {
    }
    filler.close();

    const SaveResult r = SaveFileSafely(path("gig.svm"), QByteArray(8192, 'n'));
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, QStringLiteral("No space left on device"));
    EXPECT_EQ(readAll(path("gig.svm")), "good measurement");
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("filler"), QStringLiteral("gig.svm")}));
}

TEST_F(SafeSaveTest, ReserveFileTakesANameOnce) {
    ASSERT_TRUE(ReserveFile(path("r.svm")));
    EXPECT_EQ(QFileInfo(path("r.svm")).size(), 0);
    const SaveResult again = ReserveFile(path("r.svm"));
    EXPECT_FALSE(again);
    EXPECT_EQ(again.error, QStringLiteral("File exists"));
    // The reserved name is then filled by the save.
    ASSERT_TRUE(SaveFileSafely(path("r.svm"), "content"));
    EXPECT_EQ(readAll(path("r.svm")), "content");
}

}  // namespace
}  // namespace sonvera
