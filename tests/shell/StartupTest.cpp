// The start-up and close order with a host that records what it is asked
// to do, and the real main-window objects started and closed in a folder
// of their own.
#include <gtest/gtest.h>

#include <QDir>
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

using namespace sonvera;
using sonvera::test::RecordingSink;

namespace {

struct Facts {
    bool previous = false, importAnswer = false, cipherOk = true, recordFile = true;
    bool autoStart = false, interrupted = false, laeuft = false, checkStart = true;
    bool corrections = false, clearAnswer = false, audioOk = false, basic = true;
    bool file = false, preset = false, calibration = false;
};

using Step = std::variant<StartStep, CloseStep>;

class RecordingHost : public StartupHost {
  public:
    explicit RecordingHost(Facts f) : f_(f) {}
    void perform(StartStep s) override { steps.emplace_back(s); }
    void perform(CloseStep s) override { steps.emplace_back(s); }
    bool previousSettingsOffered() override { return f_.previous; }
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
    bool hasAudioSession() override { return false; }

    bool has(Step s) const { return std::find(steps.begin(), steps.end(), s) != steps.end(); }
    // Position of a step, or -1.
    long at(Step s) const {
        const auto it = std::find(steps.begin(), steps.end(), s);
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
    long last = -1;
    for (const Step& s : order) {
        const long pos = h.at(s);
        ASSERT_GT(pos, last) << "step " << (&s - order);
        last = pos;
    }
    for (Step absent : {Step(StartStep::AskImportPrevious), Step(StartStep::AskClearCorrections),
                        Step(StartStep::StartAudio), Step(StartStep::MoveBackupFiles),
                        Step(StartStep::CreateAudioSession), Step(StartStep::StartupReminder)}) {
        EXPECT_FALSE(h.has(absent));
    }
}

TEST(StartupOrder, DecisionsFollowTheFacts) {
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
    autoStart.autoStart = autoStart.interrupted = autoStart.file = true;
    Facts corrections;
    corrections.corrections = corrections.clearAnswer = true;
    Facts measuring;
    measuring.corrections = measuring.laeuft = true;
    Facts normal;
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
    EXPECT_EQ(h.at(CloseStep::CloseNotifyGate), 0);
    EXPECT_LT(h.at(CloseStep::StopAudio), h.at(CloseStep::StopThreads));
    EXPECT_LT(h.at(CloseStep::StopThreads), h.at(CloseStep::SaveSettingsRecord));
    EXPECT_LT(h.at(CloseStep::StopThreads), h.at(CloseStep::FreeObjects));
    EXPECT_LT(h.at(CloseStep::WriteSettings), h.at(CloseStep::FreeObjects));
    EXPECT_EQ(h.steps.back(), Step(CloseStep::MarkNotRunning));
}

namespace {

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
        QSettings old(dir.filePath(QStringLiteral("old.ini")), QSettings::IniFormat);
        old.setValue(QStringLiteral("DisplayLayout"), 0);
    }
    // A run that was killed during a measurement left its backup files.
    for (const char* n : {"DatenBackup1.svb", "WerteBackup2.svb", "SBU1.svb"}) {
        QFile f(QDir(paths.basisPfad).filePath(QLatin1String(n)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    RecordingSink sink;
    QuietUi ui;
    auto settings = std::make_unique<ProgramSettings>(
        std::make_unique<QSettings>(ini, QSettings::IniFormat), SettingsContext{});
    settings->readGroup('A');
    {
        MasterCore core(std::move(settings), paths, {QStringLiteral("a.svm")}, sink, ui);
        core.setPreviousSettings(std::make_unique<QSettings>(
            dir.filePath(QStringLiteral("old.ini")), QSettings::IniFormat));
        ASSERT_TRUE(core.start());
        EXPECT_TRUE(core.threadsRunning());
        EXPECT_TRUE(core.gate().enabled());
        EXPECT_TRUE(ui.timer);
        EXPECT_EQ(ui.appliedLayout, 0);  // imported from the previous version
        EXPECT_FALSE(ui.welcome.isEmpty());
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
        EXPECT_EQ(core.state().AudioStatus.load() & 1, 1);
        const int32_t pos = core.sampleRing()->SampleWritePos();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return core.sampleRing()->SampleWritePos() != pos; }, 3000));
        core.close();
        EXPECT_FALSE(core.demoInputRunning());
        EXPECT_EQ(core.state().AudioStatus.load(), 0);
        EXPECT_FALSE(core.threadsRunning());
        EXPECT_FALSE(core.gate().enabled());
        EXPECT_FALSE(ui.timer);
        EXPECT_EQ(core.settingsRecord(), nullptr);
    }
    QSettings after(ini, QSettings::IniFormat);
    EXPECT_EQ(after.value(QStringLiteral("IamRunning")).toInt(), 0);
    EXPECT_EQ(after.value(QStringLiteral("Messung")).toInt(), 0);
    EXPECT_TRUE(after.contains(QStringLiteral("Linewidth")));
    EXPECT_TRUE(after.childGroups().contains(QStringLiteral("Presets")));
    EXPECT_TRUE(QFileInfo::exists(paths.defaultDatenDatei));
}

namespace {
// The threads of this process, as the kernel lists them.
int RunningThreads() {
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
    core.reset();
    // A joined thread leaves the kernel's list a moment after join returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return RunningThreads() <= before; }, 5000))
        << RunningThreads() << " threads, " << before << " before the start";
}
