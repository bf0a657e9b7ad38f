// The desktop program as a process: started offscreen for a user of its own
// (fresh home, config, data and runtime folders), told to end by the signals
// a logout, a service stop or a lost terminal sends, and handed a file by a
// second start. The program's own log lines ("sonvera.*" at info level) say
// when it has reached the state a case needs; nothing waits on the clock
// except for the bound within which the program must answer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <csignal>
#include <vector>

#include "data/Daten.h"
#include "data/ProgramClock.h"
#include "presets/TextTable.h"
#include "tests/support/CalibratedSetup.h"

using namespace sonvera;

namespace {

// Bounds within which the program must reach a state (a sanitizer build
// starts slowly on a busy machine); none of them is waited out on success.
constexpr int kStartBoundMs = 90000;
constexpr int kExitBoundMs = 30000;

class Program {
  public:
    explicit Program(const QString& root) : root_(root) {}
    ~Program() {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished(kExitBoundMs);
        }
    }

    void start(const QStringList& args = {}, const QString& workingDir = {}) {
        configure(p_, workingDir);
        p_.start(QStringLiteral(SONVERA_PROGRAM), args);
        ASSERT_TRUE(p_.waitForStarted(kExitBoundMs));
    }
    // Reads the merged output until a line contains `needle`; the line, or
    // empty when the bound passed or the program ended first.
    QString waitForLine(const QString& needle, int boundMs = kStartBoundMs) {
        const QDeadlineTimer deadline(boundMs);
        for (;;) {
            for (; next_ < lines_.size(); ++next_) {
                if (lines_[next_].contains(needle)) return lines_[next_++];
            }
            if (p_.state() == QProcess::NotRunning || deadline.hasExpired()) return {};
            p_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
            readLines();
        }
    }
    void signal(int sig) { ::kill(static_cast<pid_t>(p_.processId()), sig); }
    // True when the program ended by itself with exit code 0 within the bound.
    bool endsCleanly() {
        if (!p_.waitForFinished(kExitBoundMs)) return false;
        readLines();
        return p_.exitStatus() == QProcess::NormalExit && p_.exitCode() == 0;
    }
    QString log() const { return lines_.join(QLatin1Char('\n')); }

    // A second start of the program with the same user; its exit code.
    int runSecond(const QStringList& args, const QString& workingDir) {
        QProcess second;
        configure(second, workingDir);
        second.start(QStringLiteral(SONVERA_PROGRAM), args);
        if (!second.waitForFinished(kStartBoundMs)) return -1;
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }

    QString settingsFile() const { return root_ + QStringLiteral("/config/Sonvera/Sonvera.conf"); }
    QString dataFolder() const { return root_ + QStringLiteral("/data/Sonvera_2023"); }
    QString outFolder() const { return root_ + QStringLiteral("/out"); }

  private:
    void configure(QProcess& p, const QString& workingDir) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* d : {"home", "config", "data", "cache", "rt", "out"})
            QDir().mkpath(root_ + QLatin1Char('/') + QLatin1String(d));
        QFile::setPermissions(root_ + QStringLiteral("/rt"), QFileDevice::ReadOwner |
                                                                 QFileDevice::WriteOwner |
                                                                 QFileDevice::ExeOwner);
        env.insert(QStringLiteral("HOME"), root_ + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root_ + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root_ + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root_ + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root_ + QStringLiteral("/rt"));
        // No sound server: the program runs on its demo input, and no daemon
        // is started on its behalf.
        env.insert(QStringLiteral("PULSE_SERVER"),
                   QStringLiteral("unix:") + root_ + QStringLiteral("/rt/no-pulse"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("sonvera.*.info=true"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (!workingDir.isEmpty()) p.setWorkingDirectory(workingDir);
    }
    void readLines() {
        buffer_ += p_.readAll();
        qsizetype nl;
        while ((nl = buffer_.indexOf('\n')) >= 0) {
            lines_ << QString::fromUtf8(buffer_.left(nl));
            buffer_.remove(0, nl + 1);
        }
    }

    QString root_;
    QProcess p_;
    QByteArray buffer_;
    QStringList lines_;
    qsizetype next_ = 0;
};

// A user who has worked with the program before: English, a calibrated
// set-up with its correction, no reminders, measurements into `out`.
void prepareKnownUser(Program& program, bool autoStart) {
    QSettings s(program.settingsFile(), QSettings::IniFormat);
    s.setValue(QStringLiteral("Lang"), kLangEnglish);
    s.setValue(QStringLiteral("kalErinnern"), false);
    s.setValue(QStringLiteral("offErinnern"), false);
    s.setValue(QStringLiteral("GrundEinstellung"), true);
    s.setValue(QStringLiteral("AutoStart"), autoStart);
    s.setValue(QStringLiteral("AutoFileName"), true);
    s.setValue(QStringLiteral("FileName"), false);
    s.setValue(QStringLiteral("Verzeichnis"), program.outFolder());
    s.sync();
    ASSERT_TRUE(
        test::SaveCalibratedSettingsRecord(program.dataFolder() + QStringLiteral("/Default.svm"),
                                           {.corrections = true, .valueEverySecond = true}));
}

// What an orderly close leaves: the set-up saved, the run marked as ended.
void expectClosedInOrder(Program& program, const QDateTime& savedAfter) {
    const QFileInfo record(program.dataFolder() + QStringLiteral("/Default.svm"));
    EXPECT_TRUE(record.exists());
    if (savedAfter.isValid()) {
        EXPECT_GT(record.lastModified(), savedAfter);
    }
    QSettings s(program.settingsFile(), QSettings::IniFormat);
    EXPECT_TRUE(s.contains(QStringLiteral("IamRunning")));
    EXPECT_FALSE(s.value(QStringLiteral("IamRunning")).toBool());
}

}  // namespace

TEST(ProgramProcess, TerminationSignalsCloseInOrderWhereverTheProgramIs) {
    struct Case {
        const char* name;
        bool knownUser;         // else a first start, which shows its set-up message
        std::vector<int> sent;  // in this order
    };
    const Case cases[] = {
        {"SIGTERM while the first-start message is open", false, {SIGTERM}},
        {"SIGHUP while the first-start message is open", false, {SIGHUP}},
        {"SIGHUP when idle, after a SIGPIPE", true, {SIGPIPE, SIGHUP}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        Program program(root.path());
        if (c.knownUser) prepareKnownUser(program, false);
        const QDateTime launched = QDateTime::currentDateTime();
        program.start();
        const QString ready =
            c.knownUser ? QStringLiteral("start-up complete") : QStringLiteral("message shown: ");
        ASSERT_FALSE(program.waitForLine(ready).isEmpty()) << program.log().toStdString();
        for (int sig : c.sent)
            program.signal(sig);
        ASSERT_TRUE(program.endsCleanly()) << program.log().toStdString();
        expectClosedInOrder(program, c.knownUser ? launched : QDateTime());
        // Nothing was asked or shown once the close had been requested.
        const QString log = program.log();
        ASSERT_TRUE(log.contains(QStringLiteral("close requested"))) << log.toStdString();
        EXPECT_FALSE(log.mid(log.indexOf(QStringLiteral("close requested")))
                         .contains(QStringLiteral("message shown")))
            << log.toStdString();
    }
}

TEST(ProgramProcess, SigtermWhileMeasuringSavesTheMeasurementWithItsReason) {
    QTemporaryDir root;
    Program program(root.path());
    prepareKnownUser(program, true);
    program.start();
    ASSERT_FALSE(program.waitForLine(QStringLiteral("start-up complete")).isEmpty())
        << program.log().toStdString();
    program.signal(SIGTERM);
    ASSERT_TRUE(program.endsCleanly()) << program.log().toStdString();
    expectClosedInOrder(program, QDateTime());

    const QStringList files = QDir(program.outFolder()).entryList({QStringLiteral("*.svm")});
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    TDaten back;
    ASSERT_EQ(back.LoadFromFile(QDir(program.outFolder()).filePath(files.first()),
                                TDaten::LoadMode::Complete),
              TDaten::LoadResult::Ok);
    SetCurrentLanguage(kLangEnglish);
    QStringList events;
    for (int i = 0; i < back.GetSmsCount(); ++i)
        events << back.GetSms(i).meldung;
    EXPECT_TRUE(events.contains(GetText(865))) << events.join('|').toStdString();
    // The reason fits every way the system ends a program, on any system.
    for (int lang : {kLangGerman, kLangEnglish})
        EXPECT_FALSE(GetText(865, lang).contains(QStringLiteral("windows"), Qt::CaseInsensitive));
}

TEST(ProgramProcess, SecondStartHandsItsFileToTheRunningProgram) {
    QTemporaryDir root;
    Program program(root.path());
    prepareKnownUser(program, false);
    const QString folder = root.filePath(QStringLiteral("reports"));
    QDir().mkpath(folder);
    TDaten measurement;
    ASSERT_TRUE(
        measurement.SaveToFile(QDir(folder).filePath(QStringLiteral("gig.svm")), QString()));
    program.start();
    ASSERT_FALSE(program.waitForLine(QStringLiteral("start-up complete")).isEmpty())
        << program.log().toStdString();

    // Named relative to where the second start runs.
    EXPECT_EQ(program.runSecond({QStringLiteral("gig.svm")}, folder), 0);
    const QString request = program.waitForLine(QStringLiteral("open requested:"));
    ASSERT_FALSE(request.isEmpty()) << program.log().toStdString();
    EXPECT_TRUE(request.contains(QDir(folder).filePath(QStringLiteral("gig.svm"))))
        << request.toStdString();
    // The report window shows it.
    EXPECT_FALSE(program.waitForLine(QStringLiteral("report shown:")).isEmpty())
        << program.log().toStdString();

    program.signal(SIGTERM);
    ASSERT_TRUE(program.endsCleanly()) << program.log().toStdString();
}

// Killed while it measures (the demo input, a value every second): the
// backup in its data folder restores with sonvera-cli restore into a valid
// measurement that holds every value backed up before the kill (so at most
// the last second is lost) and none from after it.
TEST(ProgramProcess, KilledWhileMeasuringRestoresEveryBackedUpValue) {
    QTemporaryDir root;
    Program program(root.path());
    prepareKnownUser(program, true);
    program.start();
    const QString needle = QStringLiteral("backup holds ");
    int backedUp = 0;
    while (backedUp < 3) {
        const QString line = program.waitForLine(needle);
        ASSERT_FALSE(line.isEmpty()) << program.log().toStdString();
        backedUp = line.mid(line.indexOf(needle) + needle.size()).section(' ', 0, 0).toInt();
    }
    program.signal(SIGKILL);
    const TDateTime killedAt = ProgramNow();
    EXPECT_FALSE(program.endsCleanly());

    const QString restored = root.filePath(QStringLiteral("restored.svm"));
    QProcess restore;
    restore.setProcessChannelMode(QProcess::MergedChannels);
    restore.start(QStringLiteral(SONVERA_CLI),
                  {QStringLiteral("restore"), QStringLiteral("--dir"), program.dataFolder(),
                   QStringLiteral("--out"), restored});
    ASSERT_TRUE(restore.waitForFinished(kExitBoundMs));
    ASSERT_EQ(restore.exitCode(), 0) << restore.readAll().toStdString();

    TDaten back;
    ASSERT_EQ(back.LoadFromFile(restored, TDaten::LoadMode::Complete), TDaten::LoadResult::Ok);
    const int n = back.GetWerteAnzahl();
    EXPECT_GE(n, backedUp);
    ASSERT_GT(n, 0);
    for (int k = 1; k < n; ++k) {
        const double step = (back.GetWert(k).TimeStamp - back.GetWert(k - 1).TimeStamp) * 86400.0;
        EXPECT_NEAR(step, 1.0, 0.01) << k;  // no value missing between
    }
    EXPECT_LE(back.GetWert(n - 1).TimeStamp, killedAt);
    EXPECT_DOUBLE_EQ(back.GetStopTime(), back.GetWert(n - 1).TimeStamp);
    ASSERT_GE(back.GetSmsCount(), 1);
    EXPECT_TRUE(
        back.GetSms(back.GetSmsCount() - 1).meldung.startsWith(QStringLiteral("Restored ")));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
