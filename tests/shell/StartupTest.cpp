// The start-up and close order with a host that records what it is asked
// to do, and the real main-window objects started and closed in a folder
// of their own, with the calibration log they keep across runs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <variant>
#include <vector>

#include "engine/SampleRing.h"
#include "shell/MasterCore.h"
#include "shell/StartupSequence.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/ShellWarnings.h"

using namespace sonvera;
using sonvera::test::RecordingSink;
using sonvera::test::ShellWarnings;

namespace {

// The defaults describe an uneventful first start: the cipher test passes and a record file is
// there, but there is no audio, no calibration and nothing on the command line. A test changes
// only the facts it is about.
struct Facts {
    bool previous = false, importAnswer = false, cipherOk = true, recordFile = true;
    bool autoStart = false, interrupted = false, laeuft = false, checkStart = true;
    bool corrections = false, clearAnswer = false, audioOk = false, basic = true;
    bool file = false, preset = false, calibration = false;
};

using Step = std::variant<StartStep, CloseStep>;

// RunStartup and RunClose make the decisions, and this host only answers their questions from the
// facts and notes each step. Nothing is really created, so many combinations can be run quickly
// and without threads or files.
class RecordingHost : public StartupHost {
  public:
    explicit RecordingHost(Facts f) : f_(f) {}
    void perform(StartStep s) override { steps.emplace_back(s); }
    // Start and close steps go into the same list, which is why Step is a variant of both enums.
    void perform(CloseStep s) override { steps.emplace_back(s); }
    bool previousSettingsOffered() override { return f_.previous; }
    // A question is recorded like a step, so a test can tell "not asked" from "asked and refused".
    // Every question other than the import gets the answer meant for clearing the corrections.
    bool ask(StartStep q) override {
        steps.emplace_back(q);
        return q == StartStep::AskImportPrevious ? f_.importAnswer : f_.clearAnswer;
    }
    bool cipherSelfTestPassed() override { return f_.cipherOk; }
    bool settingsRecordFileExists() override { return f_.recordFile; }
    bool autoStart() override { return f_.autoStart; }
    bool interruptedMeasurement() override { return f_.interrupted; }
    bool lastRunEndedMeasuring() override { return f_.laeuft; }
    bool correctionCheckAtStart() override { return f_.checkStart; }
    bool correctionsPresent() override { return f_.corrections; }
    bool audioCanStart() override { return f_.audioOk; }
    bool basicSettingsConfirmed() override { return f_.basic; }
    bool fileToOpenExists() override { return f_.file; }
    bool presetToLoadExists() override { return f_.preset; }
    bool validCalibration() override { return f_.calibration; }
    // The same answer in every test, as no fact controls it.
    bool hasAudioSession() override { return false; }

    bool has(Step s) const { return std::find(steps.begin(), steps.end(), s) != steps.end(); }
    // Position of a step, or -1.
    long at(Step s) const {
        const auto it = std::find(steps.begin(), steps.end(), s);
        // Only the first occurrence counts if a step was performed more than once.
        return it == steps.end() ? -1 : it - steps.begin();
    }
    std::vector<Step> steps;

  private:
    Facts f_;
};

}  // namespace

TEST(StartupOrder, FirstStartCreatesInOrderAndOpensTheAudioConfiguration) {
    RecordingHost h(Facts{});
    ASSERT_TRUE(RunStartup(h));
    // Only the relative order is fixed. Other steps may lie between two neighbours of this list
    // without failing the test.
    const Step order[] = {StartStep::OpenNotifyGate,
                          StartStep::CreateSharedObjects,
                          StartStep::CreatePresetHandler,
                          StartStep::ReadGroupB,
                          StartStep::StartVuThread,
                          StartStep::StartCalcer,
                          StartStep::MarkRunning,
                          StartStep::LoadSettingsRecord,
                          StartStep::CreateMeasurementRecord,
                          StartStep::ShowWelcome,
                          StartStep::ReleaseSplash,
                          StartStep::ReadGroupC,
                          StartStep::ReadGroupD,
                          StartStep::OpenAudioConfiguration,
                          StartStep::EnableDisplayTimer};
    // Starts at -1, the value at() gives for a step that was not performed. A missing step
    // therefore fails too, since -1 is not greater than any earlier position.
    long last = -1;
    for (const Step& s : order) {
        const long pos = h.at(s);
        ASSERT_GT(pos, last) << "step " << (&s - order);
        last = pos;
    }
    // The default facts contain no old store, no corrections, no interrupted run and no usable
    // audio, so the steps that depend on them must stay out.
    for (Step absent : {Step(StartStep::AskImportPrevious), Step(StartStep::AskClearCorrections),
                        Step(StartStep::StartAudio), Step(StartStep::MoveBackupFiles),
                        Step(StartStep::CreateAudioSession), Step(StartStep::StartupReminder)}) {
        EXPECT_FALSE(h.has(absent));
    }
}

TEST(StartupOrder, DecisionsFollowTheFacts) {
    // Names the steps that must and must not occur for one set of facts. Their order is not
    // checked here.
    struct Case {
        const char* name;
        Facts facts;
        std::vector<Step> present;
        std::vector<Step> absent;
    };
    Facts importYes;
    importYes.previous = importYes.importAnswer = true;
    Facts importNo;
    importNo.previous = true;
    Facts broken;
    broken.cipherOk = false;
    Facts interrupted;
    interrupted.interrupted = true;
    Facts autoStart;
    // Three facts are set together to show which one wins. The backup files are still moved, but
    // the measurement starts at once, and neither the restore window nor the file from the command
    // line is opened.
    autoStart.autoStart = autoStart.interrupted = autoStart.file = true;
    Facts corrections;
    corrections.corrections = corrections.clearAnswer = true;
    Facts measuring;
    // Corrections are present, but the last run ended while measuring, and that alone must
    // suppress the question.
    measuring.corrections = measuring.laeuft = true;
    Facts normal;
    // With audio available StartAudio replaces OpenAudioConfiguration, and without a record file
    // InitSettingsRecord replaces LoadSettingsRecord. Unconfirmed basic settings open their window
    // as well.
    normal.audioOk = normal.file = normal.preset = normal.calibration = true;
    normal.basic = false;
    normal.recordFile = false;
    const Case cases[] = {
        {"import accepted",
         importYes,
         {StartStep::AskImportPrevious, StartStep::ImportPrevious,
          StartStep::CopyPreviousSettingsRecord},
         {}},
        {"import refused",
         importNo,
         {StartStep::AskImportPrevious},
         {StartStep::ImportPrevious, StartStep::CopyPreviousSettingsRecord}},
        {"cipher failure",
         broken,
         {StartStep::CreateSharedObjects},
         {StartStep::StartCalcer, StartStep::MarkRunning, StartStep::EnableDisplayTimer}},
        {"interrupted", interrupted, {StartStep::MoveBackupFiles, StartStep::OpenRestore}, {}},
        {"auto start",
         autoStart,
         {StartStep::MoveBackupFiles, StartStep::StartMeasurement},
         {StartStep::ShowWelcome, StartStep::OpenRestore, StartStep::OpenFileFromCommandLine}},
        {"corrections cleared",
         corrections,
         {StartStep::AskClearCorrections, StartStep::ClearCorrections},
         {}},
        {"last run measured",
         measuring,
         {},
         {StartStep::AskClearCorrections, StartStep::ClearCorrections}},
        {"normal start",
         normal,
         {StartStep::InitSettingsRecord, StartStep::StartAudio, StartStep::OpenBasicSettings,
          StartStep::OpenFileFromCommandLine, StartStep::LoadPresetFromCommandLine,
          StartStep::StartupReminder},
         {StartStep::LoadSettingsRecord, StartStep::OpenAudioConfiguration}},
    };
    for (const Case& c : cases) {
        RecordingHost h(c.facts);
        // The cipher self-test is the only fact here that may stop the start. A refused import or
        // an interrupted run still ends in true.
        EXPECT_EQ(RunStartup(h), c.facts.cipherOk) << c.name;
        for (const Step& s : c.present)
            EXPECT_TRUE(h.has(s)) << c.name;
        for (const Step& s : c.absent)
            EXPECT_FALSE(h.has(s)) << c.name;
    }
}

TEST(CloseOrder, ThreadsAreJoinedBeforeAnythingIsFreedOrSaved) {
    RecordingHost h(Facts{});
    RunClose(h);
    // The gate is closed before anything else, so no later step of the close runs with
    // notifications still open.
    EXPECT_EQ(h.at(CloseStep::CloseNotifyGate), 0);
    // The order is audio, threads, then saving and freeing. A thread still running during the
    // later steps could change the record while it is written, or use an object already freed.
    EXPECT_LT(h.at(CloseStep::StopAudio), h.at(CloseStep::StopThreads));
    EXPECT_LT(h.at(CloseStep::StopThreads), h.at(CloseStep::SaveSettingsRecord));
    EXPECT_LT(h.at(CloseStep::StopThreads), h.at(CloseStep::FreeObjects));
    EXPECT_LT(h.at(CloseStep::WriteSettings), h.at(CloseStep::FreeObjects));
    // The mark comes last, so a close that breaks off halfway still looks like an unfinished run
    // at the next start.
    EXPECT_EQ(h.steps.back(), Step(CloseStep::MarkNotRunning));
}

namespace {

// Takes the place of the main window for MasterCore, so no dialog waits for a click. It accepts
// the import and keeps the layout, the welcome text and the timer state for the test to check.
class QuietUi : public MasterUi {
  public:
    bool askImportPrevious() override { return importAnswer; }
    bool askClearCorrections() override { return false; }
    void showWelcome(const QString& v) override { welcome = v; }
    void releaseSplash() override {}
    void applyLayout(int layout) override { appliedLayout = layout; }
    void setCaption() override {}
    void applyWindowPlacement() override {}
    void enableDisplayTimer(bool on) override { timer = on; }
    void closeInfoWindow() override {}
    void showCorrections() override {}
    void readWindowPlacement() override {}
    void showReminder(const QString&) override {}
    bool importAnswer = true;
    bool timer = false;
    // A value that is no layout, so a missing call of applyLayout() cannot pass for layout 0.
    int appliedLayout = -1;
    QString welcome;
};

}  // namespace

TEST(MasterCore, StartsTheEngineThreadsAndClosesCleanly) {
    QTemporaryDir dir;
    const AppPaths paths =
        MakeAppPaths(dir.filePath(QStringLiteral("prog")), dir.filePath(QStringLiteral("data")),
                     dir.filePath(QStringLiteral("docs")));
    const QString ini = dir.filePath(QStringLiteral("s.ini"));
    {
        // The block destroys this object before the core starts, which writes the value to the
        // file. The 0 differs from the default of 1, so finding it later proves that the import
        // took place.
        QSettings old(dir.filePath(QStringLiteral("old.ini")), QSettings::IniFormat);
        old.setValue(QStringLiteral("DisplayLayout"), 0);
    }
    // A run that was killed during a measurement left its backup files.
    for (const char* n : {"DatenBackup1.svb", "WerteBackup2.svb", "SBU1.svb"}) {
        // The files stay empty, because the start only has to find and move them.
        QFile f(QDir(paths.basisPfad).filePath(QLatin1String(n)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    RecordingSink sink;
    QuietUi ui;
    auto settings = std::make_unique<ProgramSettings>(
        std::make_unique<QSettings>(ini, QSettings::IniFormat), SettingsContext{});
    // Group A is read before the settings are handed to the core. The start-up steps named in the
    // order test above read only B, C and D.
    settings->readGroup('A');
    {
        MasterCore core(std::move(settings), paths, {QStringLiteral("a.svm")}, sink, ui);
        // Has to be set before start(), since the offer to import is made during the start.
        core.setPreviousSettings(std::make_unique<QSettings>(
            dir.filePath(QStringLiteral("old.ini")), QSettings::IniFormat));
        ASSERT_TRUE(core.start());
        EXPECT_TRUE(core.threadsRunning());
        EXPECT_TRUE(core.gate().enabled());
        EXPECT_TRUE(ui.timer);
        EXPECT_EQ(ui.appliedLayout, 0);  // imported from the previous version
        EXPECT_FALSE(ui.welcome.isEmpty());
        // The name from the command line is kept even though no such file exists. Only the request
        // to open it is left out.
        EXPECT_EQ(core.commandLine().fileToOpen, QStringLiteral("a.svm"));
        EXPECT_TRUE(sink.has(NotifyCode::SettingsRecordMissing));
        EXPECT_FALSE(sink.has(NotifyCode::OpenFile));  // the file does not exist
        EXPECT_TRUE(core.restorePfad().contains(QStringLiteral("Backup_")));
        EXPECT_TRUE(
            QFileInfo::exists(QDir(core.restorePfad()).filePath(QStringLiteral("SBU1.svb"))));
        EXPECT_TRUE(
            QSettings(ini, QSettings::IniFormat).value(QStringLiteral("IamRunning")).toBool());
        // A first start has no device: the demo input feeds the stream.
        EXPECT_TRUE(core.demoInputRunning());
        // Only the lowest bit is checked while the input runs, so other bits may be set as well.
        // After close() the whole value must be 0.
        EXPECT_EQ(core.state().AudioStatus.load() & 1, 1);
        // The position is noted and then polled for up to 3 seconds until it differs. The test
        // asks for "different" and not "greater", which also holds when the ring wraps round to a
        // lower position.
        const int32_t pos = core.sampleRing()->SampleWritePos();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return core.sampleRing()->SampleWritePos() != pos; }, 3000));
        core.close();
        EXPECT_FALSE(core.demoInputRunning());
        EXPECT_EQ(core.state().AudioStatus.load(), 0);
        EXPECT_FALSE(core.threadsRunning());
        EXPECT_FALSE(core.gate().enabled());
        EXPECT_FALSE(ui.timer);
        // The record is freed by close() and the pointer becomes null, so nothing may use it
        // between close() and the end of the core.
        EXPECT_EQ(core.settingsRecord(), nullptr);
    }
    // Opened after the core and its settings are gone, so it shows what the next program start
    // would find.
    QSettings after(ini, QSettings::IniFormat);
    EXPECT_EQ(after.value(QStringLiteral("IamRunning")).toInt(), 0);
    EXPECT_EQ(after.value(QStringLiteral("Messung")).toInt(), 0);
    // This setting was never changed in the run, so its presence shows that closing also writes
    // values left at their defaults.
    EXPECT_TRUE(after.contains(QStringLiteral("Linewidth")));
    EXPECT_TRUE(after.childGroups().contains(QStringLiteral("Presets")));
    // The record was reported missing at the start, so it was the run itself that created the
    // file.
    EXPECT_TRUE(QFileInfo::exists(paths.defaultDatenDatei));
}

namespace {
// The threads of this process, as the kernel lists them.
int RunningThreads() {
    // Linux keeps one directory per thread here. The entries "." and ".." must be left out, or the
    // count would be two too high.
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task"))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                .size());
}
}  // namespace

TEST(MasterCore, DestroyedWithoutCloseStillJoinsItsThreads) {
    QTemporaryDir dir;
    const AppPaths paths = MakeAppPaths(dir.path(), dir.filePath(QStringLiteral("d")),
                                        dir.filePath(QStringLiteral("u")));
    RecordingSink sink;
    QuietUi ui;
    // Threads that already exist in the test process are counted first, so only the difference
    // made by the core matters.
    const int before = RunningThreads();
    auto core = std::make_unique<MasterCore>(
        std::make_unique<ProgramSettings>(
            std::make_unique<QSettings>(dir.filePath(QStringLiteral("s.ini")),
                                        QSettings::IniFormat),
            SettingsContext{}),
        paths, QStringList{}, sink, ui);
    ASSERT_TRUE(core->start());
    // The engine, the meter and the demo input run on threads of their own.
    ASSERT_GE(RunningThreads(), before + 3);
    // There is no call of close() before this, so the destructor alone has to end the threads.
    core.reset();
    // A joined thread leaves the kernel's list a moment after join returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return RunningThreads() <= before; }, 5000))
        << RunningThreads() << " threads, " << before << " before the start";
}

namespace {

// A core on folders of its own below `dir`, on a store of its own.
std::unique_ptr<MasterCore> MakeCore(const QTemporaryDir& dir, NotifySink& sink, MasterUi& ui) {
    // The paths depend only on the folder, so a second core made with the same folder finds the
    // settings and the log that the first one left. The calibration test uses this to play two
    // runs in a row.
    const AppPaths paths = MakeAppPaths(dir.path(), dir.filePath(QStringLiteral("d")),
                                        dir.filePath(QStringLiteral("u")));
    return std::make_unique<MasterCore>(
        std::make_unique<ProgramSettings>(
            std::make_unique<QSettings>(dir.filePath(QStringLiteral("s.ini")),
                                        QSettings::IniFormat),
            SettingsContext{}),
        paths, QStringList{}, sink, ui);
}

// The entries of a log file as the next program start reads them.
std::vector<double> LogFileValues(const QString& file) {
    // A separate log object reads the file, so the result shows what is on disk and not what the
    // core holds in memory.
    TCalLog log;
    log.LoadData(file);
    std::vector<double> values;
    for (int i = 0; i < log.NumEntries(); ++i)
        values.push_back(log.GetEntryVal(i));
    return values;
}

}  // namespace

TEST(CalibrationLog, EntriesReachTheFileAtEachApplicationOfTheSettingsAndAtTheEnd) {
    QTemporaryDir dir;
    RecordingSink sink;
    QuietUi ui;
    auto core = MakeCore(dir, sink, ui);
    // The path is known before start(), which lets the test put a file there for the start to
    // find.
    const QString file = core->calLogFile();
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("CalLog.SVL"));
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(core->paths().userPfad).absoluteFilePath());
    {
        // The log of an earlier run; the start must read it, not delete it.
        ASSERT_TRUE(QDir().mkpath(core->paths().userPfad));
        TCalLog earlier;
        earlier.AddKal(114.0, QStringLiteral("cal"), QString(), CalMode::Calibration, 45000.0);
        ASSERT_TRUE(earlier.SaveData(file));
    }
    ASSERT_TRUE(core->start());
    ASSERT_EQ(core->calLog().NumEntries(), 1);
    EXPECT_EQ(core->calLog().GetEntryVal(0), 114.0);

    // Between two applications of the settings (by the start-up step, by a
    // measurement's start) the entries stay in memory, then reach the file.
    core->calLog().AddOff(-0.2, QStringLiteral("cal"), QString(), CalMode::CheckBefore, 0);
    EXPECT_EQ(LogFileValues(file), (std::vector<double>{114.0}));
    // Performs the start-up step by itself, without running the whole start again. The file then
    // holds both entries in the order they were added.
    core->perform(StartStep::ApplySettings);
    EXPECT_EQ(LogFileValues(file), (std::vector<double>{114.0, -0.2}));
    core->calLog().AddKal(113.5, QStringLiteral("cal"), QString(), CalMode::Calibration, 0);
    // The second way to the same save: a measurement's start applies the settings through the
    // session.
    core->session().ApplySettings();
    EXPECT_EQ(LogFileValues(file), (std::vector<double>{114.0, -0.2, 113.5}));

    // The end saves what came after the last application.
    core->calLog().AddOff(0.1, QStringLiteral("cal"), QString(), CalMode::CheckAfter, 0);
    // The last entry was added after the last application, so only close() can bring it to the
    // file.
    core->close();
    core.reset();
    EXPECT_EQ(LogFileValues(file), (std::vector<double>{114.0, -0.2, 113.5, 0.1}));

    // The next run starts with all of them.
    auto next = MakeCore(dir, sink, ui);
    ASSERT_TRUE(next->start());
    // One entry from the earlier log and three from the first run make four. The count is checked
    // again after closing, since saving must replace the file and not append the loaded entries a
    // second time.
    EXPECT_EQ(next->calLog().NumEntries(), 4);
    next->close();
    EXPECT_EQ(LogFileValues(file).size(), 4u);
}

TEST(CalibrationLog, DamagedFileIsKeptAsideAndItsWholeEntriesLiveOn) {
    QTemporaryDir dir;
    RecordingSink sink;
    QuietUi ui;
    auto core = MakeCore(dir, sink, ui);
    const QString file = core->calLogFile();
    ASSERT_TRUE(QDir().mkpath(core->paths().userPfad));
    {
        TCalLog earlier;
        earlier.AddKal(114.0, QStringLiteral("cal"), QString(), CalMode::Calibration, 45000.0);
        ASSERT_TRUE(earlier.SaveData(file));
        // Appending keeps the valid entry at the front and damages only the end of the file.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::Append));
        ASSERT_EQ(f.write("\x01\x02\x03\x04\x05", 5), 5);  // an entry cut short
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Keeps the damaged bytes for the comparison at the end, because the log file itself is
    // rewritten during the run.
    const QByteArray damaged = f.readAll();
    f.close();

    // Created just before the start, so the number of lines below counts only what the start and
    // the later steps report.
    ShellWarnings warnings;
    ASSERT_TRUE(core->start());
    ASSERT_EQ(core->calLog().NumEntries(), 1);
    ASSERT_EQ(ShellWarnings::lines().size(), 1);
    EXPECT_TRUE(ShellWarnings::lines()[0].contains(QStringLiteral("damaged")))
        << ShellWarnings::lines()[0].toStdString();

    core->calLog().AddOff(-0.3, QStringLiteral("cal"), QString(), CalMode::CheckBefore, 0);
    core->close();
    // The new file holds the entry that could be read and the one added since, with nothing left
    // of the broken end.
    EXPECT_EQ(LogFileValues(file), (std::vector<double>{114.0, -0.3}));
    // The copy set aside must match the damaged file byte for byte, so nothing is lost for someone
    // who wants to examine it.
    QFile aside(file + QStringLiteral(".damaged"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), damaged);
}

TEST(CalibrationLog, FailedSaveIsLoggedAndKeepsTheEntriesInMemory) {
    QTemporaryDir dir;
    RecordingSink sink;
    QuietUi ui;
    auto core = MakeCore(dir, sink, ui);
    // A folder in the log file's place: it can be neither read nor replaced.
    ASSERT_TRUE(QDir().mkpath(core->calLogFile()));

    ShellWarnings warnings;
    ASSERT_TRUE(core->start());
    ASSERT_EQ(ShellWarnings::lines().size(), 1);  // cannot be read
    core->calLog().AddKal(114.0, QStringLiteral("cal"), QString(), CalMode::Calibration, 0);
    core->perform(StartStep::ApplySettings);
    // One warning came from the failed read at the start and the second comes from this failed
    // save.
    ASSERT_EQ(ShellWarnings::lines().size(), 2);
    EXPECT_TRUE(ShellWarnings::lines()[1].contains(QStringLiteral("not saved")))
        << ShellWarnings::lines()[1].toStdString();
    // Reading the file back would have emptied the log.
    EXPECT_EQ(core->calLog().NumEntries(), 1);
    core->close();
    // The close tries to save once more and warns a third time, but it still runs to its end.
    EXPECT_EQ(ShellWarnings::lines().size(), 3);
    // The failed saves must not have removed or replaced what stood in the file's place.
    EXPECT_TRUE(QFileInfo(core->calLogFile()).isDir());
}
