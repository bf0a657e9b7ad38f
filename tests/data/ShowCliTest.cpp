// sonvera-cli show on files written by the measurement record.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "DataTestSupport.h"
#include "OldFileWriter.h"
#include "data/Daten.h"

namespace sonvera {
namespace {

using test::makeBlock;
using test::makeValue;
using test::writeAll;

// The exit code stays -1 unless the process ended by itself in time, so a failed start, a timeout
// or a crash can't match the 0, 1 or 2 that the tests expect.
struct CliRun {
    int exitCode = -1;
    QByteArray out, err;
};

// Runs the program as a separate process and waits for it. The arguments go over as a list without
// a shell, so spaces or umlauts in a path need no quoting.
CliRun run(const char* command, const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(SONVERA_CLI_PATH), QStringList{QLatin1String(command)} + args);
    CliRun r;
    // False when the program could not start or is still running after 30 seconds. A command that
    // blocks on a pipe or reads a device without end thus becomes a failed check instead of a
    // hanging test.
    if (!p.waitForFinished(30000)) return r;
    // After a crash exitCode() has no valid meaning, hence the check of exitStatus() first.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

CliRun show(const QStringList& args) {
    return run("show", args);
}

// Each test gets a new folder holding one record saved twice, once plain and once with a password.
// Both files have the same content, so expected values apply to either.
class ShowCli : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The umlaut shows whether text survives saving, loading and printing as UTF-8.
        d.SetORT(QStringLiteral("Köln"));
        d.SetVeranstaltung(QStringLiteral("Open Air"));
        d.SetMaxLEQ(99);
        // The second block (i = 1) gets 45100 + 1/48 and the level 92.5, which the JSON test looks
        // for at index 1.
        for (int i = 0; i < 2; ++i)
            d.AddBlock(makeBlock(i, 45100.0 + i / 48.0, 91.5 + i));
        for (int i = 0; i < 3; ++i)
            d.AddWert(makeValue(i, 45100.0 + i / 1440.0, 120, 95, 90.25));
        d.AddSms(QStringLiteral("Messung gestartet"));
        ASSERT_TRUE(d.SaveToFile(path("plain.svm"), QString()));
        // The trailing space belongs to the password; JsonHoldsTheRecord depends on it.
        ASSERT_TRUE(d.SaveToFile(path("enc.svm"), QStringLiteral("s3cret ")));
    }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Deletes the folder and its files when the fixture is destroyed, after each test.
    QTemporaryDir dir;
    TDaten d;
};

// The header and text lines are matched with their padding, so a change of column width in the
// output fails here too.
TEST_F(ShowCli, PrintsEverythingAsText) {
    const CliRun r = show({path("plain.svm")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString out = QString::fromUtf8(r.out);
    for (const char* expected :
         {"LIMITLEQ", "DAUERLEQ         1800", "Veranstaltung    Open Air", "Ort              Köln",
          "Values (3)", "Blocks (2)", "remark=\"Block 1\"", "Events (1)", "Messung gestartet",
          "leq=90.25"})
        EXPECT_TRUE(out.contains(QString::fromUtf8(expected))) << expected;
}

TEST_F(ShowCli, JsonHoldsTheRecord) {
    // The file ends in a space and a newline. Only the newline may be dropped on reading: without
    // the space the password would no longer match the one used in SetUp.
    ASSERT_TRUE(writeAll(path("pw.txt"), "s3cret \n"));
    const CliRun r = show({path("enc.svm"), QStringLiteral("--password-file"), path("pw.txt"),
                           QStringLiteral("--json")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QJsonParseError err{};
    const QJsonObject o = QJsonDocument::fromJson(r.out, &err).object();
    ASSERT_EQ(err.error, QJsonParseError::NoError);
    // A missing key gives an undefined value, and toInt() then returns 0, so a renamed key fails
    // the comparison rather than crashing.
    EXPECT_EQ(o[QStringLiteral("header")][QStringLiteral("LIMITLEQ")].toInt(), 99);
    EXPECT_EQ(o[QStringLiteral("header")][QStringLiteral("NumWerte")].toInt(), 3);
    EXPECT_EQ(o[QStringLiteral("texts")][QStringLiteral("Ort")].toString(), QStringLiteral("Köln"));
    // Pins the number of texts; adding one to the JSON output or dropping one means changing this
    // count.
    EXPECT_EQ(o[QStringLiteral("texts")].toObject().size(), 29);
    const QJsonArray values = o[QStringLiteral("values")].toArray();
    ASSERT_EQ(values.size(), 3);
    EXPECT_EQ(values[2][QStringLiteral("id")].toInt(), 2);
    // 90.25 and 92.5 are exact in binary, so plain equality works. The time stamp contains 1/1440,
    // which is not, and is compared with a small tolerance.
    EXPECT_EQ(values[2][QStringLiteral("leq")].toDouble(), 90.25);
    EXPECT_DOUBLE_EQ(values[1][QStringLiteral("TimeStamp")].toDouble(), 45100.0 + 1 / 1440.0);
    const QJsonArray blocks = o[QStringLiteral("blocks")].toArray();
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[1][QStringLiteral("leq")].toDouble(), 92.5);
    EXPECT_EQ(blocks[1][QStringLiteral("remark")].toString(), QStringLiteral("Block 1"));
    EXPECT_EQ(o[QStringLiteral("events")][0][QStringLiteral("meldung")].toString(),
              QStringLiteral("Messung gestartet"));
}

TEST_F(ShowCli, ClearErrors) {
    ASSERT_TRUE(writeAll(path("wrong.txt"), "nope"));
    // One byte over the limit of 4096.
    ASSERT_TRUE(writeAll(path("long.txt"), QByteArray(4097, 'x')));
    ASSERT_TRUE(writeAll(path("junk.svm"), "not a measurement at all"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.svm")));
    // Nothing ever writes to this pipe, so simply opening it for reading would block. The program
    // has to recognise the file type first.
    ASSERT_EQ(mkfifo(QFile::encodeName(path("pipe.svm")).constData(), 0600), 0);
    const QString pwFile = QStringLiteral("--password-file");
    struct Case {
        const char* what;
        QStringList args;
        int exitCode;
        const char* message;
    };
    // Exit code 1 stands for a measurement that can't be shown, including a missing or wrong
    // password; 2 for an unusable password file or a call without a file.
    const Case cases[] = {
        {"no password", {path("enc.svm")}, 1, "is encrypted"},
        {"wrong password",
         {path("enc.svm"), QStringLiteral("--password-file"), path("wrong.txt")},
         1,
         "wrong password"},
        {"password file missing",
         {path("enc.svm"), QStringLiteral("--password-file"), path("none.txt")},
         2,
         "password file"},
        {"damaged", {path("junk.svm")}, 1, "not a readable measurement"},
        {"missing", {path("none.svm")}, 1, "does not exist"},
        {"folder", {path("folder.svm")}, 1, "is a folder"},
        {"named pipe", {path("pipe.svm")}, 1, "is not a regular file"},
        {"endless device", {QStringLiteral("/dev/zero")}, 1, "is not a regular file"},
        {"password file endless",
         {path("enc.svm"), pwFile, QStringLiteral("/dev/zero")},
         2,
         "is not a regular file"},
        {"password file a pipe",
         {path("enc.svm"), pwFile, path("pipe.svm")},
         2,
         "is not a regular file"},
        {"password file too long",
         {path("enc.svm"), pwFile, path("long.txt")},
         2,
         "longer than 4096 bytes"},
        {"no file", {}, 2, "Usage"},
    };
    // EXPECT lets the remaining cases run after a failure, and c.what names the row. Standard
    // output must stay empty, so that a script never takes an error for data.
    for (const Case& c : cases) {
        const CliRun r = show(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
        EXPECT_TRUE(r.err.contains(c.message)) << c.what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << c.what;
    }
}

// Files of the older versions: shown as they convert, and written as version
// 12 by convert, which never replaces a file unless told to.
TEST_F(ShowCli, ShowsAndConvertsEveryOlderVersion) {
    for (const int version : {2, 3, 4, 5, 7, 8, 9, 10, 11}) {
        // Adds the version to failure messages. A failing ASSERT still ends the whole test, so
        // later versions are then not tried.
        SCOPED_TRACE(version);
        const std::vector<uint8_t> bytes = test::WriteOldFile(version, test::sample(version));
        const QString old = dir.filePath(QStringLiteral("old%1.svm").arg(version));
        const QString converted = dir.filePath(QStringLiteral("new%1.svm").arg(version));
        ASSERT_TRUE(writeAll(old, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<qsizetype>(bytes.size()))));
        const CliRun shown = show({old, QStringLiteral("--json")});
        ASSERT_EQ(shown.exitCode, 0) << shown.err.toStdString();
        const QJsonObject o = QJsonDocument::fromJson(shown.out).object();
        EXPECT_EQ(o[QStringLiteral("blocks")].toArray().size(), 2);
        EXPECT_EQ(o[QStringLiteral("values")].toArray().size(), 3);
        // The sample's place depends on the version: 9 expects Köln, 10 expects Düsseldorf.
        EXPECT_EQ(o[QStringLiteral("texts")][QStringLiteral("Ort")].toString(),
                  version >= 10 ? QStringLiteral("Düsseldorf") : QStringLiteral("Köln"));

        const CliRun conv = run("convert", {old, converted});
        ASSERT_EQ(conv.exitCode, 0) << conv.err.toStdString();
        TDaten before, after;
        // Both files are loaded directly through TDaten, so the comparison doesn't rest on what
        // show prints.
        ASSERT_EQ(before.LoadFromFile(old, TDaten::LoadMode::Complete), TDaten::LoadResult::Ok);
        ASSERT_EQ(after.LoadFromFile(converted, TDaten::LoadMode::Complete),
                  TDaten::LoadResult::Ok);
        // Version 12 as four bytes, lowest first. The length is given because the literal contains
        // zero bytes.
        EXPECT_EQ(test::readAll(converted).left(4), QByteArray("\x0c\0\0\0", 4));
        // The converted header must equal the old one except for two fields. DataSize is copied
        // from the result, so its value is not checked here.
        TsaveItHeader10 want = before.GetHeader();
        want.theData.Version = 12;
        want.theData.DataSize = after.GetHeader().theData.DataSize;
        EXPECT_TRUE(after.GetHeader() == want);
        EXPECT_EQ(after.GetSmsCount(), before.GetSmsCount());
        EXPECT_EQ(after.GetWert(2), before.GetWert(2));

        // The target now exists, so the same call must fail until --force is given.
        const CliRun again = run("convert", {old, converted});
        EXPECT_EQ(again.exitCode, 1);
        EXPECT_TRUE(again.err.contains("could not write")) << again.err.toStdString();
        EXPECT_EQ(run("convert", {old, converted, QStringLiteral("--force")}).exitCode, 0);
    }
    // A damaged old file names what is wrong with it.
    std::vector<uint8_t> cut = test::WriteOldFile(4, test::sample(4));
    // Cuts off the last 10 bytes; the error must then mention a value, not just report an
    // unreadable file.
    cut.resize(cut.size() - 10);
    ASSERT_TRUE(writeAll(path("cut4.svm"), QByteArray(reinterpret_cast<const char*>(cut.data()),
                                                      static_cast<qsizetype>(cut.size()))));
    const CliRun r = show({path("cut4.svm")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("value")) << r.err.toStdString();
}

}  // namespace
}  // namespace sonvera
