// The measurement session on a real level engine driven pass by pass with a
// manual clock and a scripted operator: readiness, start refusals, the
// hand-over into the record, alarm events, the stop modes and the saved file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "data/Daten.h"
#include "data/ProgramClock.h"
#include "engine/Calcer.h"
#include "engine/SampleRing.h"
#include "engine/WertCreate.h"
#include "presets/SVPreset.h"
#include "presets/TextTable.h"
#include "report/EndOfMeasurementModel.h"
#include "shell/AudioIO.h"
#include "shell/CommandTable.h"
#include "shell/MeasurementSession.h"
#include "shell/ProgramSettings.h"
#include "shell/TimeChangeWatch.h"
#include "tests/support/CalibratedSetup.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/ScriptedOperator.h"
#include "tests/support/ScriptedSessionUi.h"
#include "tests/support/Signals.h"
#include "tests/support/WavFile.h"

using namespace sonvera;
using sonvera::test::RecordingSink;

namespace {

// 2026-06-01 12:00:00 UTC, a whole minute, so fixed blocks end on the minute.
constexpr int64_t kStartUtcMs = 1780315200000LL;
// At 40 engine passes a second this makes 1200 samples a pass, a whole number, so no rounding
// builds up between the sample count and the clock.
constexpr int kRate = 48000;

// Runs the session, the engine and the sample ring in one thread under a manual clock, so a minute
// of measurement passes without waiting and with the same result each time. Tests move time with
// pass() or run(). The member order matters: calc_ holds references to *session_, wert_, ring_ and
// others declared before it, and members are destroyed in reverse order, so the engine goes first.
class SessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetCurrentLanguage(kLangEnglish);
        // The program clock is global and this function captures the fixture, so TearDown must
        // take it out again. Otherwise later code would read a clock that no longer exists.
        SetProgramClock([this] { return clock_.ProgramClock(); });
        out_ = dir_.filePath(QStringLiteral("out"));
        user_ = dir_.filePath(QStringLiteral("user"));
        QDir().mkpath(out_);
        QDir().mkpath(user_);
        settings_ = std::make_unique<ProgramSettings>(
            std::make_unique<QSettings>(dir_.filePath(QStringLiteral("s.ini")),
                                        QSettings::IniFormat),
            SettingsContext{});
        // With these values a start names its file from the clock and puts it into out_, asking
        // nobody. Tests of other naming paths switch AutoFileName or FileName themselves.
        // MakeReadOnly is what the permission checks on finished files rely on.
        settings_->set(QStringLiteral("Verzeichnis"), out_);
        settings_->set(QStringLiteral("AutoFileName"), true);
        settings_->set(QStringLiteral("FileName"), false);
        settings_->set(QStringLiteral("MakeReadOnly"), true);

        presets_ = std::make_unique<TSVPresetHandler>(dir_.filePath(QStringLiteral("p")),
                                                      dir_.filePath(QStringLiteral("u")));
        // These preset values let StopMessung carry a measurement through to its finished file in
        // one call. With offCheck set or endDirect cleared, a stop could leave the end pending
        // until FinishMessung, as the end window tests arrange on purpose.
        TSVPreset p = DinPreset();
        p.messungen[0].Dauer = 60;  // one-minute blocks
        p.offCheck = false;
        p.endDirect = true;
        presets_->SetPreset(TSVPresetHandler::kCurrentId, p);

        test::MakeCalibrated(settingsRec_, clock_.ProgramClock(), {.valueEverySecond = true});

        // Session and engine need each other: the engine takes the session by reference in its
        // constructor, and the session gets the engine's pointer afterwards through attach(). The
        // session therefore has to be built first and attached before the first pass.
        session_ = std::make_unique<MeasurementSession>(*settings_, user_, state_, clock_, sink_);
        calc_ = std::make_unique<TCalcer>(shared_, wert_, ring_, *session_, sink_, gate_, clock_);
        gate_.setEnabled(true);
        session_->attach(
            {&settingsRec_, &mr_, &anz_, &wert_, calc_.get(), &shared_, nullptr, presets_.get()});
        session_->setUi(&ui_);
        // One TiB free, whatever the disk of the machine running the tests has left. Tests of a
        // full disk put a smaller number here.
        session_->setFreeBytes([](const QString&) { return int64_t{1} << 40; });
        // The stop waits for the engine: the engine runs one more pass.
        session_->setEngineStopWait([this](int) {
            // No engine thread exists, so really waiting would never end: the engine gets its pass
            // here, and waiting zero milliseconds then only reads whether that pass set the stop
            // event. Nothing is dispatched, so notifications of this pass stay in sink_ until a
            // later dispatch().
            pass(false);
            return shared_.CalcStopEvent.waitFor(0);
        });
        // Audio has to count as running before the settings are applied and the first pass is
        // made, because a session without audio is not ready to start.
        state_.AudioStatus.store(1);
        session_->ApplySettings();
        pass();  // the engine takes its set-up
    }
    void TearDown() override { SetProgramClock({}); }

    // One 25 ms pass of a 1 kHz tone at `amplitude` of full scale; the
    // notifications go to the session as the main window would route them.
    void pass(bool dispatchEvents = true) {
        // The target is worked out from the pass count and not added up: pass 0 ends at sample
        // 1200, pass 1 at 2400. written_ holds the previous target, so samples are neither skipped
        // nor written twice.
        const int64_t due = (passes_ + 1) * kRate / 40;
        const test::Signal sine = test::tone(1000.0, amplitude_, kRate);
        SampleRingWriter w(ring_);
        // The tone is computed from the absolute sample index, so it runs on without a phase jump
        // from pass to pass, even when a test changes amplitude_ in between. A new amplitude takes
        // effect with the next pass, as the signal is made once at its start. input_ keeps the
        // same values for comparison with a recording.
        for (int64_t i = written_; i < due; ++i) {
            w.put(sine(i));
            input_.push_back(sine(i));
        }
        // The order stands for real time: the samples are in the ring and the clock has moved on
        // before the engine looks at either. Running the engine first would make it work one pass
        // behind its input.
        w.commit();
        written_ = due;
        ++passes_;
        clock_.advance(TCalcer::kPassMs);
        calc_->runPass();
        if (dispatchEvents) dispatch();
    }
    void dispatch() {
        for (const auto& [code, arg] : sink_.take())
            route(code, arg);
    }
    void route(NotifyCode code, int64_t arg) {
        // The routing table is filled at the first notification, when the session surely exists,
        // and then reused. A code without a route is passed over, while LimitPopup is counted
        // whether or not the session has a route for it.
        if (routes_.empty()) {
            for (auto& [c, fn] : SessionRoutes(*session_))
                routes_[c] = std::move(fn);
        }
        if (const auto it = routes_.find(code); it != routes_.end()) it->second(arg);
        if (code == NotifyCode::LimitPopup) ++popUps_;
    }
    void run(double seconds) {
        // Rounding to whole passes keeps fractions such as 0.1 s exact: 0.1 * 40 gives 4 passes,
        // and 130 s gives 5200. A time below half a pass would run nothing.
        for (int64_t k = 0, n = std::llround(seconds * 40); k < n; ++k)
            pass();
    }

    QTemporaryDir dir_;
    QString out_, user_;
    ManualClock clock_{kStartUtcMs, 0};
    RecordingSink sink_;
    SampleRing ring_;
    EngineShared shared_;
    TWertCreate wert_{shared_};
    NotifyGate gate_;
    ProcessState state_;
    TDaten settingsRec_, mr_, anz_;
    std::unique_ptr<ProgramSettings> settings_;
    std::unique_ptr<TSVPresetHandler> presets_;
    std::unique_ptr<MeasurementSession> session_;
    std::unique_ptr<TCalcer> calc_;
    test::ScriptedSessionUi ui_;
    std::map<NotifyCode, std::function<void(int64_t)>> routes_;
    // Full scale stands for 120 dB: a factor of 0.1 takes off 20 dB and the RMS value of a sine
    // another 3 dB, which leaves 97 dB. At 1 kHz the A weighting adds nothing. Many expected
    // levels below rest on this number.
    double amplitude_ = 0.1;  // a 1 kHz tone: 97 dB(A) at K_A 120 dB
    // After each pass written_ equals 1200 times passes_. Both count from the fixture's start and
    // not from the measurement's, so the pass made in SetUp is included.
    int64_t passes_ = 0, written_ = 0;
    std::vector<double> input_;  // every sample written, in order
    int popUps_ = 0;
};

// The table fixes which condition wins when several are unmet: missing audio comes before
// everything, missing corrections before a missing calibration, and a missing calibration before
// the missing reference input. Starting is possible in just the two ready states.
TEST(Readiness, StatusFromAudioCalibrationAndCorrections) {
    struct Case {
        bool audio, cal, corr, noRef;
        int statusId, hint;
        bool start;
    };
    const Case cases[] = {
        {false, true, true, false, readiness::kNoAudio, 6, false},
        {true, true, true, false, readiness::kReady, 198, true},
        {true, false, true, false, readiness::kNeedsCalibration, 198, false},
        {true, true, false, false, readiness::kNoCorrections, 195, false},
        {true, false, false, false, readiness::kNoCorrectionsOf2, 195, false},
        // Two microphones on the multichannel driver without a reference
        // input: ready on one; the corrections missing count from 5.
        {true, true, true, true, readiness::kReadyTwoMicsNoRef, 198, true},
        {true, true, false, true, readiness::kNoCorrectionsOf2, 195, false},
        {true, false, true, true, readiness::kNeedsCalibration, 198, false},
        {false, true, true, true, readiness::kNoAudio, 6, false},
    };
    for (const Case& c : cases) {
        const Readiness r = EvaluateReadiness({c.audio, c.cal, c.corr, c.noRef});
        // The four flags are printed as digits in the order of the struct, so a failure marked
        // 1010 means audio and corrections present, no calibration, and a reference input not
        // reported missing.
        const auto what = ::testing::Message() << c.audio << c.cal << c.corr << c.noRef;
        EXPECT_EQ(r.statusId, c.statusId) << what;
        EXPECT_EQ(r.hintTextId, c.hint) << what;
        EXPECT_EQ(r.startEnabled, c.start) << what;
        EXPECT_EQ(r.correctionEnabled, c.audio) << what;
    }
}

// CheckSetupRecord does more than judge: it also changes the record it is given. Both halves use
// the same record, so the second one starts from the valid corrections set in the first.
TEST(SetupCheck, RepairsImplausibleValuesAndComputesOffsets) {
    TDaten r;
    r.SetCalVal(110.0);
    // Each offset is the calibration value plus its own correction: 110 + 3 = 113 for kA and 110 -
    // 2 = 108 for kC.
    r.SetKorrVal(1, 3.0);
    r.SetKorrVal(2, -2.0);
    SetupCheck c = CheckSetupRecord(r);
    EXPECT_TRUE(c.calValid && c.corrValid);
    EXPECT_DOUBLE_EQ(c.kA, 113.0);
    EXPECT_DOUBLE_EQ(c.kC, 108.0);

    // Each implausible value also takes its time with it, so that a repaired record cannot pass
    // for a calibrated or verified one. The 250 falls back to 120 and its time to 0; the NaN
    // deviation clears the time of its check in the same way.
    r.SetCalVal(250.0);
    r.SetCalTime(46000.0);
    r.SetKorrVal(2, 150.0);
    r.SetOffValVor(std::nan(""));
    r.SetOffTimeVor(46000.0);
    c = CheckSetupRecord(r);
    EXPECT_FALSE(c.calValid);
    EXPECT_FALSE(c.corrValid);
    EXPECT_DOUBLE_EQ(r.GetCalVal(), 120.0);
    EXPECT_EQ(r.GetCalTime(), 0.0);
    // Correction 1 still held a plausible 3.0 and is cleared because correction 2 was out of
    // range. The offset is then the bare default, 120 + 0.
    EXPECT_EQ(r.GetKorr(1), 0.0);  // invalid corrections are all cleared
    EXPECT_EQ(r.GetOffTimeVor(), 0.0);
    EXPECT_DOUBLE_EQ(c.kA, 120.0);
}

// The name has a resolution of one second, the 300 ms being dropped, so two starts within a second
// would meet in one file. When the name exists, the time stamp is put in a second time before the
// extension.
TEST(AutoFileName, SecondStartInTheSameSecondGetsAnotherName) {
    QTemporaryDir dir;
    const TDateTime t = EncodeDateTime({2026, 6, 1, 14, 5, 9, 300});
    const QString first = AutoFileName(dir.path(), t);
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("2026-06-01_14-05-09.svm"));
    // Opening for writing is enough to create the file, and the temporary object closes it at the
    // end of the statement. AutoFileName reacts to the file being there, not to having been called
    // before.
    QFile(first).open(QIODevice::WriteOnly);
    const QString second = AutoFileName(dir.path(), t);
    EXPECT_EQ(QFileInfo(second).fileName(),
              QStringLiteral("2026-06-01_14-05-092026-06-01_14-05-09.svm"));
}

// What a measurement's file reservation leaves behind, and what it keeps from
// a second measurement.
TEST(FileReservation, HoldsTheNameAndRemovesOnlyItsOwnEmptyFile) {
    // The cases tell apart what the reservation's end may delete: a file it created itself, still
    // the same file and still empty. Failing one of these conditions is enough for the file to
    // stay.
    QTemporaryDir dir;
    const QString fn = dir.filePath(QStringLiteral("m.svm"));
    const auto write = [&](const QByteArray& bytes) {
        QFile f(fn);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    // The rename puts a different file under the reserved name. The reservation must notice that
    // this is no longer the one it created, or its end would delete the finished measurement.
    const auto replaceBySaved = [&] {
        // A save writes beside the file and renames over it.
        const QString tmp = fn + QStringLiteral(".new");
        QFile f(tmp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("saved");
        f.close();
        ASSERT_EQ(::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(fn).constData()),
                  0);
    };
    struct Case {
        const char* name;
        bool existsBefore, replace;
        std::function<void()> meanwhile;
        FileReservation::Result result;
        bool existsAfter;
    };
    // Two rows look alike from outside. In both, the file is empty at the end and was never saved,
    // yet the new one goes and the one that existed before stays, because it belongs to somebody
    // else even when replacing it was allowed.
    const std::vector<Case> cases = {
        {"new, never saved", false, false, {}, FileReservation::Result::Held, false},
        {"new, saved", false, false, replaceBySaved, FileReservation::Result::Held, true},
        {"existing, kept", true, false, {}, FileReservation::Result::Exists, true},
        {"existing, replaced but never saved", true, true, {}, FileReservation::Result::Held, true},
        {"new, written in place", false, false, [&] { write("x"); }, FileReservation::Result::Held,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one file name, so what the previous one left behind has to go first.
        // Otherwise a case meant to start without a file would meet an existing one and get
        // Exists.
        QFile::remove(fn);
        if (c.existsBefore) write("");
        {
            // The inner scope is part of what is examined: r ends at its closing brace, and only
            // then does the check of existsAfter see what the release did.
            FileReservation r;
            ASSERT_EQ(r.reserve(fn, c.replace), c.result);
            if (r.held()) {
                EXPECT_TRUE(QFileInfo::exists(fn));
                // Another measurement can take the name neither as new nor
                // by replacing it.
                FileReservation second;
                // The two answers differ on purpose. Without permission to replace, the existing
                // file is reason enough to refuse; with permission, the refusal has to come from
                // the running reservation. Both reservations live in one process, so the hold must
                // also work between two objects of the same program.
                EXPECT_EQ(second.reserve(fn, false), FileReservation::Result::Exists);
                EXPECT_EQ(second.reserve(fn, true), FileReservation::Result::InUse);
            }
            // Rows with empty braces hold an empty function, and calling one would throw
            // std::bad_function_call.
            if (c.meanwhile) c.meanwhile();
        }
        EXPECT_EQ(QFileInfo::exists(fn), c.existsAfter);
    }
    FileReservation none;
    QString why;
    EXPECT_EQ(none.reserve(dir.filePath(QStringLiteral("missing/m.svm")), false, &why),
              FileReservation::Result::Failed);
    // The text is the system's own for a path whose folder does not exist. It reaches the operator
    // later as the reason why a save failed.
    EXPECT_EQ(why, QStringLiteral("No such file or directory"));
}

// A jump is the difference between how far the system clock and the monotonic clock moved since
// remember(). At steady 55'000 five seconds have passed, so 1'005'000 is expected: 1'015'999 is
// 10'999 ms ahead and counts as 10 whole seconds, 1'016'000 as 11. The size of the difference
// counts in both directions.
TEST(TimeChange, OnlyAJumpOfMoreThanTenWholeSecondsCounts) {
    ClockReference ref;
    ref.remember(1'000'000, 50'000);
    const struct {
        int64_t system, steady;
        bool jumped;
    } cases[] = {
        {1'005'000, 55'000, false},  // the clock ran on with the monotonic time
        {1'015'999, 55'000, false},  // 10.999 s ahead: not more than 10 whole seconds
        {1'016'000, 55'000, true},  {994'000, 55'000, true},  // set back by 11 s
        {1'000'000, 70'000, true},                            // stood still for 20 s
    };
    for (const auto& c : cases)
        EXPECT_EQ(ref.jumped(c.system, c.steady), c.jumped) << c.system << " " << c.steady;
}

// A forced stop ends at once even when all the other arguments speak against it. A user's stop or
// a reached end time needs all three in its favour: the direct end allowed, no verification
// required and a password length of 0. Each refusing row spoils just one of them.
TEST(StopDecision, EndsAtOnceOnlyWhenNothingIsLeftToAsk) {
    EXPECT_TRUE(EndsAtOnce(StopMode::Forced, false, true, 8));
    EXPECT_TRUE(EndsAtOnce(StopMode::User, true, false, 0));
    EXPECT_FALSE(EndsAtOnce(StopMode::User, true, true, 0));      // verification after required
    EXPECT_FALSE(EndsAtOnce(StopMode::EndTime, true, false, 6));  // a password to ask
    EXPECT_FALSE(EndsAtOnce(StopMode::EndTime, false, false, 0));
}

// The status about a lacking reference input needs three things together: two microphones in use,
// the ASIO driver, and a reference input that is unset (-1) or the same as the measuring input.
// Changing one of them, as each ready row does, is enough to be ready.
TEST_F(SessionTest, TwoMicrophonesOnTheMultichannelDriverNeedTheirOwnReferenceInput) {
    settingsRec_.SetKorrTime(1, clock_.ProgramClock() - 1);
    struct Case {
        bool twoMics;
        int mode, input, reference, statusId;
    };
    const Case cases[] = {
        {true, kIoModeAsio, 2, 3, readiness::kReady},
        {true, kIoModeAsio, 2, 2, readiness::kReadyTwoMicsNoRef},
        {true, kIoModeAsio, 2, -1, readiness::kReadyTwoMicsNoRef},
        {false, kIoModeAsio, 2, 2, readiness::kReady},
        {true, kIoModeWave, 2, 2, readiness::kReady},  // the wave driver has its second channel
    };
    for (const Case& c : cases) {
        settings_->set(QStringLiteral("useTwoMics"), c.twoMics);
        settings_->set(QStringLiteral("IOMode"), c.mode);
        settings_->set(QStringLiteral("ASIOInputID"), c.input);
        settings_->set(QStringLiteral("ASIOInputIDV"), c.reference);
        EXPECT_EQ(session_->UpdateReadiness().statusId, c.statusId)
            << c.twoMics << c.mode << c.input << c.reference;
    }
}

// Each case brings about one reason to refuse and then checks that the start left nothing behind:
// no running state, no file in the output folder, and no change of the stored marker.
TEST_F(SessionTest, EachRefusalLeavesNoMeasurementAndNoFile) {
    // Declared outside the loop and the table so that its hold on busy.svm lasts until the test
    // ends. As a local of the arranging function it would be released before the start was tried.
    FileReservation other;  // a measurement of another program
    struct Case {
        const char* name;
        std::function<void()> arrange;
        StartRefusal expected;
    };
    // The headroom row must stay first, because the check after the loop looks at the first
    // message shown. A calibration value of 90 lies below the preset's limit of 99 dB, so the
    // limit could not be measured. The full disk has 100 MiB free (100 << 20), which is already
    // too little for a start.
    const std::vector<Case> cases = {
        {"headroom", [&] { settingsRec_.SetCalVal(90.0); }, StartRefusal::Headroom},
        {"no correction kind",
         [&] {
             settingsRec_.SetKorrArt(CorrectionKind::NotChosen);
             settingsRec_.SetKorrVal(1, 2.0);
         },
         StartRefusal::NoCorrectionType},
        {"save dialog cancelled", [&] { settings_->set(QStringLiteral("AutoFileName"), false); },
         StartRefusal::FileNameRefused},
        {"replace declined",
         [&] {
             const QString fn = dir_.filePath(QStringLiteral("fixed.svm"));
             QFile(fn).open(QIODevice::WriteOnly);
             settings_->set(QStringLiteral("FileName"), true);
             settings_->set(QStringLiteral("Dateiname"), fn);
             settings_->set(QStringLiteral("OverWritePrompt"), true);
         },
         StartRefusal::FileNameRefused},
        {"not creatable",
         [&] {
             settings_->set(QStringLiteral("FileName"), true);
             settings_->set(QStringLiteral("Dateiname"),
                            dir_.filePath(QStringLiteral("missing/dir/x.svm")));
         },
         StartRefusal::FileNotCreatable},
        {"disk full",
         [&] { session_->setFreeBytes([](const QString&) { return int64_t{100} << 20; }); },
         StartRefusal::DiskFull},
        {"replacing a finished, read-only measurement",
         [&] {
             // With OverWritePrompt off nobody is asked, so it is the missing write permission
             // alone that keeps the finished measurement from being replaced.
             const QString fn = dir_.filePath(QStringLiteral("locked.svm"));
             QFile f(fn);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("finished");
             f.close();
             ASSERT_TRUE(QFile::setPermissions(fn, QFileDevice::ReadOwner));
             settings_->set(QStringLiteral("FileName"), true);
             settings_->set(QStringLiteral("Dateiname"), fn);
             settings_->set(QStringLiteral("OverWritePrompt"), false);
         },
         StartRefusal::FileNotCreatable},
        {"named file in use by another measurement",
         [&] {
             const QString fn = dir_.filePath(QStringLiteral("busy.svm"));
             ASSERT_EQ(other.reserve(fn, false), FileReservation::Result::Held);
             settings_->set(QStringLiteral("FileName"), true);
             settings_->set(QStringLiteral("Dateiname"), fn);
             settings_->set(QStringLiteral("OverWritePrompt"), false);
         },
         StartRefusal::FileInUse},
    };
    const QString leqLabel = settingsRec_.GetLEQLabel(kLangEnglish);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases work on the same settings, so whatever an earlier one spoiled is put right
        // before the next. Dateiname and OverWritePrompt may keep old values, because the cases
        // that set FileName also set those they depend on.
        settingsRec_.SetCalVal(120.0);
        settingsRec_.SetKorrVal(1, 0.0);
        settingsRec_.SetKorrArt(CorrectionKind::NoCorrection);
        settings_->set(QStringLiteral("AutoFileName"), true);
        settings_->set(QStringLiteral("FileName"), false);
        session_->setFreeBytes([](const QString&) { return int64_t{1} << 40; });
        // Taken before arrange() and compared after the refusal, so a file reserved during the
        // attempt and not given back would show up as an extra entry.
        const QStringList before = QDir(out_).entryList(QDir::Files);
        c.arrange();
        EXPECT_EQ(session_->StartMessung(false), c.expected);
        EXPECT_FALSE(session_->GetMessungLaeuft());
        EXPECT_EQ(session_->statusMessung(), 0);
        EXPECT_EQ(QDir(out_).entryList(QDir::Files), before);
        // The test never writes this marker: 1 is what it reads before a first measurement, and
        // the proper end of one sets it to 0. A refused start must not touch it, since start-up
        // goes by it when it looks for an interrupted measurement.
        EXPECT_EQ(settings_->getInt(QStringLiteral("Messung")), 1) << "marker untouched";
    }
    // The headroom refusal names the rated quantity in its message.
    ASSERT_FALSE(ui_.messages.empty());
    // The messages of all cases have gathered in this list, so front() is the headroom message
    // only because that case ran first.
    EXPECT_EQ(ui_.messages.front().second, 226);
    EXPECT_TRUE(ui_.messages.front().first.contains(leqLabel));
}

// With one-minute blocks, 130 s give two full blocks and ten seconds of a third, which the stop
// has to close and store. The saved file is then compared value by value and block by block, with
// exact equality.
TEST_F(SessionTest, ValuesAndBlocksArriveAndTheSavedFileReadsBackEqual) {
    ASSERT_EQ(session_->StartMessung(false), StartRefusal::None);
    ASSERT_TRUE(session_->GetMessungLaeuft());
    EXPECT_EQ(settingsRec_.GetKorrArt(), CorrectionKind::NoCorrection);
    run(130.0);
    EXPECT_GE(mr_.GetNumBlocks(), 2);
    // One value comes each second, so about 130 are due. The lower bound leaves room for the first
    // and last second and still fails if values got lost on a larger scale.
    EXPECT_GE(mr_.GetWerteAnzahl(), 125);
    const TSaveIT6 mid = mr_.GetWert(20);
    EXPECT_NEAR(mid.LeqK, 97.0, 0.5);

    // The end time reached asks nothing.
    ASSERT_TRUE(session_->StopMessung(StopMode::EndTime));
    // The end time has to stop the measurement even with nobody at the screen, so no question may
    // come up. A user's stop does ask.
    EXPECT_EQ(ui_.stopQuestions, 0);
    EXPECT_FALSE(session_->GetMessungLaeuft());
    // Every value the engine handed over up to its stop is in the record,
    // the last one included.
    EXPECT_EQ(mr_.GetWerteAnzahl(), wert_.GetSaveData(-1).id);
    EXPECT_EQ(mr_.GetWert(mr_.GetWerteAnzahl() - 1).id, wert_.GetSaveData(-1).id);
    // The final partial block is stored once.
    EXPECT_EQ(mr_.GetNumBlocks(), 3);
    EXPECT_GT(mr_.GetStopTime(), mr_.GetStartTime());
    EXPECT_GT(mr_.GetMaxData().maxPeakVal, 0.0);

    const QString fn = mr_.GetSaveName();
    ASSERT_TRUE(QFileInfo::exists(fn));
    EXPECT_TRUE(session_->savedAtStop());
    // The mask keeps the write permissions of owner, group and others, and none may be left. This
    // is MakeReadOnly taking effect at the end of the measurement.
    EXPECT_EQ(QFile::permissions(fn) &
                  (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions{});
    EXPECT_EQ(QFileInfo(fn).absolutePath(), QDir(out_).absolutePath());
    TDaten back;
    ASSERT_EQ(back.LoadFromFile(fn, TDaten::LoadMode::Complete), TDaten::LoadResult::Ok);
    ASSERT_EQ(back.GetWerteAnzahl(), mr_.GetWerteAnzahl());
    for (int i = 0; i < mr_.GetWerteAnzahl(); ++i)
        EXPECT_EQ(back.GetWert(i), mr_.GetWert(i)) << i;
    ASSERT_EQ(back.GetNumBlocks(), mr_.GetNumBlocks());
    for (int i = 0; i < mr_.GetNumBlocks(); ++i) {
        TBlockDaten7 a, b;
        mr_.GetBlock(i, a);
        back.GetBlock(i, b);
        EXPECT_EQ(a, b) << i;
    }
    EXPECT_EQ(back.GetHeader().theData.start, mr_.GetHeader().theData.start);
    EXPECT_EQ(settings_->getInt(QStringLiteral("Messung")), 0);
    EXPECT_FALSE(settings_->getBool(QStringLiteral("Laeuft")));
    // The menus are switched once to measuring and once back. A second entry of either kind would
    // mean that start or stop was carried out twice.
    EXPECT_EQ(ui_.menuStates, (std::vector<bool>{true, false}));
}

// The automatic name is taken when the measurement starts: a second start in
// the same second, here or in another program, finds it taken.
TEST_F(SessionTest, StartTakesItsAutomaticNameAtOnce) {
    // The expected name can be worked out beforehand because the manual clock stands still between
    // this line and the start. The same call after the start gives another name, since the file
    // then exists.
    const QString expected = AutoFileName(out_, clock_.ProgramClock());
    ASSERT_EQ(session_->StartMessung(false), StartRefusal::None);
    EXPECT_EQ(mr_.GetSaveName(), expected);
    EXPECT_TRUE(QFileInfo::exists(expected));
    EXPECT_NE(AutoFileName(out_, clock_.ProgramClock()), expected);
    FileReservation second;
    // Even permission to replace does not help here: the measurement holds its file from start to
    // end, not only while writing it. Its own save still goes into this name.
    EXPECT_EQ(second.reserve(expected, true), FileReservation::Result::InUse);
    run(2.0);
    ASSERT_TRUE(session_->StopMessung(StopMode::EndTime));
    EXPECT_TRUE(session_->savedAtStop());
    TDaten back;
    EXPECT_EQ(back.LoadFromFile(expected, TDaten::LoadMode::Complete), TDaten::LoadResult::Ok);
}

// An emergency copy goes to the first folder that takes it: a folder that
// cannot be written passes it on.
TEST_F(SessionTest, EmergencyCopyGoesToTheNextFolderThatTakesIt) {
    const QString blocked = dir_.filePath(QStringLiteral("blocked"));
    QFile(blocked).open(QIODevice::WriteOnly);  // a file where the folder should be
    const QString data = dir_.filePath(QStringLiteral("data"));
    // The second folder does not exist when this list is set, so the copy also shows that a folder
    // is created when needed. The third must not be used, because the second one takes the copy.
    session_->setEmergencyFolders({blocked, data, dir_.filePath(QStringLiteral("tmp"))});
    ASSERT_EQ(session_->StartMessung(false), StartRefusal::None);
    run(3.0);
    ASSERT_TRUE(session_->StopMessung(StopMode::Forced));
    const QString copy = QDir(data).filePath(QStringLiteral("Notstop0.svm"));
    EXPECT_EQ(session_->lastEmergencyCopy(), copy);
    TDaten back;
    ASSERT_EQ(back.LoadFromFile(copy, TDaten::LoadMode::Complete), TDaten::LoadResult::Ok);
    EXPECT_EQ(back.GetWerteAnzahl(), mr_.GetWerteAnzahl());
}

// Every answer of the start check and the headroom warning but "go" ends
// the start with what the operator asked for, and leaves no file and no
// marker behind.
TEST_F(SessionTest, StartCheckAnswersEndOrContinueTheStart) {
    // The column headroomShown fixes the order of the two windows: the start check comes first,
    // and the headroom warning appears only after it was answered with go. That warning is due in
    // this set-up because the preset's peak limit of 135 dB lies above K_C, 120 dB.
    struct Case {
        const char* name;
        StartCheckResult start;
        HeadroomResult headroom;
        StartRefusal expected;
        size_t headroomShown;
    };
    const Case cases[] = {
        {"cancel", StartCheckResult::Cancel, HeadroomResult::Go, StartRefusal::Cancelled, 0},
        {"calibrate", StartCheckResult::Calibrate, HeadroomResult::Go, StartRefusal::CalibrateFirst,
         0},
        {"preset settings", StartCheckResult::Options, HeadroomResult::Go,
         StartRefusal::OptionsFirst, 0},
        {"report data", StartCheckResult::ReportData, HeadroomResult::Go,
         StartRefusal::ReportDataFirst, 0},
        {"headroom: cancel", StartCheckResult::Go, HeadroomResult::Cancel, StartRefusal::Cancelled,
         1},
        {"headroom: calibrate", StartCheckResult::Go, HeadroomResult::Calibrate,
         StartRefusal::CalibrateFirst, 1},
    };
    const QStringList before = QDir(out_).entryList(QDir::Files);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scripted operator keeps what it was shown, so both lists are emptied before each
        // start and the counts below belong to this case alone.
        ui_.startChecks.clear();
        ui_.headroomWarnings.clear();
        ui_.startAnswer = c.start;
        ui_.headroomAnswer = c.headroom;
        EXPECT_EQ(session_->StartMessung(false), c.expected);
        EXPECT_EQ(ui_.startChecks.size(), 1u);
        EXPECT_EQ(ui_.headroomWarnings.size(), c.headroomShown);
        EXPECT_FALSE(session_->GetMessungLaeuft());
        EXPECT_EQ(session_->statusMessung(), 0);
        EXPECT_EQ(QDir(out_).entryList(QDir::Files), before);
        // The menus must not have been switched at all: going to measuring and back would end in
        // the right state but still add two entries.
        EXPECT_TRUE(ui_.menuStates.empty());
        EXPECT_FALSE(settings_->getBool(QStringLiteral("Laeuft")));
    }
    // Both answered with go: the measurement runs into the file the check named.
    ui_.startAnswer = StartCheckResult::Go;
    ui_.headroomAnswer = HeadroomResult::Go;
    ASSERT_EQ(session_->StartMessung(false), StartRefusal::None);
    EXPECT_TRUE(session_->GetMessungLaeuft());
    ASSERT_FALSE(ui_.startChecks.empty());
    EXPECT_TRUE(
        ui_.startChecks.back().fileLine.endsWith(QDir::toNativeSeparators(mr_.GetSaveName())));
    ASSERT_TRUE(session_->StopMessung(StopMode::EndTime));
}

// Each row changes what the start check has to warn about and looks at the contents handed to the
// window. The warning stands apart from the start button: a calibration a day old warns and still
// lets the operator start, while a missing one takes the button away.
TEST_F(SessionTest, StartCheckShowsTheSetUpTheFileAndTheCalibrationsAge) {
    settingsRec_.SetVeranstaltung(QStringLiteral("Stadtfest"));
    settingsRec_.SetPLZ(QStringLiteral("12345"));
    settingsRec_.SetORT(QStringLiteral("Musterstadt"));
    settingsRec_.SetAdresse(QStringLiteral("Hauptstr. 1"));
    struct Case {
        const char* name;
        bool kalAb;
        double calVal;
        double calAgeDays;  // < 0: never calibrated
        bool diskFull;
        WarnMode warn;
        bool startVisible;
        int startTextId;
        StartRefusal expected;
    };
    // Ages are in days, so 0.25 is six hours. The full disk removes the start button without a
    // calibration warning, and the start then reports DiskFull instead of Cancelled, so the caller
    // learns the real reason.
    const Case cases[] = {
        {"yesterday", true, 120, 1.0, false, WarnMode::Warning, true, 270, StartRefusal::None},
        {"yesterday, age not checked", false, 120, 1.0, false, WarnMode::None, true, 316,
         StartRefusal::None},
        {"this morning", true, 120, 0.25, false, WarnMode::None, true, 316, StartRefusal::None},
        {"never", true, 120, -1, false, WarnMode::Error, false, 0, StartRefusal::Cancelled},
        // The set-up check would replace the value: it is no calibration.
        {"implausible value", true, 300, 0.25, false, WarnMode::Error, false, 0,
         StartRefusal::Cancelled},
        {"disk full", true, 120, 0.25, true, WarnMode::None, false, 0, StartRefusal::DiskFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSVPreset p = presets_->GetPreset(TSVPresetHandler::kCurrentId);
        p.kalAb = c.kalAb;
        presets_->SetPreset(TSVPresetHandler::kCurrentId, p);
        settingsRec_.SetCalVal(c.calVal);
        // A calibration time of 0 is how the record says that it was never calibrated.
        settingsRec_.SetCalTime(c.calAgeDays < 0 ? 0 : clock_.ProgramClock() - c.calAgeDays);
        session_->setFreeBytes([&c](const QString&) { return c.diskFull ? 1 : int64_t{1} << 40; });
        ui_.startChecks.clear();
        // The scripted operator answers "go" where the window lets it.
        ASSERT_EQ(session_->StartMessung(false), c.expected);
        ASSERT_EQ(ui_.startChecks.size(), 1u);
        const StartCheckContent& s = ui_.startChecks.back();
        EXPECT_EQ(s.locationLines, (QStringList{"Stadtfest", "12345 Musterstadt, Hauptstr. 1"}));
        EXPECT_EQ(s.modeLines.value(0), GetText(161) + QStringLiteral(": ") + p.InfoE);
        EXPECT_EQ(s.fileStatus, c.diskFull ? FileStatus::NoDiskSpace : FileStatus::Ok);
        EXPECT_EQ(s.warnMode, c.warn);
        EXPECT_EQ(s.startVisible, c.startVisible);
        if (c.startVisible) {
            EXPECT_EQ(s.startTextId, c.startTextId);
        }
        // Some rows really start a measurement. Left running, it would make the next row's start
        // fail with AlreadyMeasuring.
        if (session_->GetMessungLaeuft()) {
            ASSERT_TRUE(session_->StopMessung(StopMode::EndTime));
        }
    }
}

// The warning asks whether the peak limit can be measured at all. With no corrections K_C equals
// the calibration value: a limit of 135 dB is out of reach at 120 and within reach at 140.
// Switching off the check or the peak rating silences it as well.
TEST_F(SessionTest, HeadroomWarningOnlyWhenThePeakLimitIsOutOfReach) {
    struct Case {
        const char* name;
        std::function<void(TSVPreset&)> edit;
        double calVal;  // K_C with no corrections
        bool shown;
    };
    const Case cases[] = {
        {"peak limit above K_C", [](TSVPreset&) {}, 120, true},
        {"peak limit below K_C", [](TSVPreset&) {}, 140, false},
        {"check off", [](TSVPreset& p) { p.checkH = false; }, 120, false},
        {"peak not evaluated", [](TSVPreset& p) { p.messungen[2].Status = protstatus::kUnused; },
         120, false},
    };
    // With cancel as the answer, the result of the start tells the two paths apart: Cancelled if
    // the warning was shown, None if the start went through without it.
    ui_.headroomAnswer = HeadroomResult::Cancel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSVPreset p = DinPreset();
        p.offCheck = false;
        p.endDirect = true;
        c.edit(p);
        presets_->SetPreset(TSVPresetHandler::kCurrentId, p);
        settingsRec_.SetCalVal(c.calVal);
        ui_.headroomWarnings.clear();
        EXPECT_EQ(session_->StartMessung(false),
                  c.shown ? StartRefusal::Cancelled : StartRefusal::None);
        ASSERT_EQ(ui_.headroomWarnings.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(ui_.headroomWarnings.back().heading, GetText(176) + "120dB.");
        }
        if (session_->GetMessungLaeuft()) {
            ASSERT_TRUE(session_->StopMessung(StopMode::EndTime));
        }
    }
}

// The operator's description of how the peak is limited otherwise is kept
// whichever way the warning closed, and goes into the measurement's file.
TEST_F(SessionTest, TheDescriptionTypedIntoTheHeadroomWarningLandsInTheRecord) {
    // The first start is cancelled and still has to leave its text in the set-up, where the second
    // start's warning picks it up. Three different texts are used so that each check can tell
    // which step its text came from.
    settingsRec_.SetLimitText(QStringLiteral("old"));
    ui_.limitTextEdit = QStringLiteral("Limiter at 130 dB(C)");
    ui_.headroomAnswer = HeadroomResult::Cancel;
    EXPECT_EQ(session_->StartMessung(false), StartRefusal::Cancelled);
    ASSERT_EQ(ui_.headroomWarnings.size(), 1u);
    EXPECT_EQ(ui_.headroomWarnings.back().limitText, "old");
    EXPECT_EQ(settingsRec_.GetLimitText(), "Limiter at 130 dB(C)");

    ui_.limitTextEdit = QStringLiteral("Limiter at 132 dB(C)");
    ui_.headroomAnswer = HeadroomResult::Go;
    ASSERT_EQ(session_->StartMessung(false), StartRefusal::None);
    EXPECT_EQ(ui_.headroomWarnings.back().limitText, "Limiter at 130 dB(C)");
    run(2.0);
    ASSERT_TRUE(session_->StopMessung(StopMode::EndTime));
    TDaten back;
    ASSERT_EQ(back.LoadFromFile(mr_.GetSaveName(), TDaten::LoadMode::Complete),
              TDaten::LoadResult::Ok);
    EXPECT_EQ(back.GetLimitText(), "Limiter at 132 dB(C)");
}

// Without an operator a start goes only into a writable file with a
// calibrated instrument; the headroom warning has nobody to tell and the
// start goes. An automatic start asks nothing.
TEST_F(SessionTest, WithoutAnOperatorOnlyACalibratedStartGoes) {
    session_->setUi(nullptr);
    const QStringList before = QDir(out_).entryList(QDir::Files);
    settingsRec_.SetCalTime(0);
    EXPECT_EQ(session_->StartMessung(false), StartRefusal::NoCalibration);
    EXPECT_EQ(QDir(out_).entryList(QDir::Files), before);
    // The calibration is still missing here, yet the answer is DiskFull: the file is examined
    // before the calibration.
    session_->setFreeBytes([](const QString&) { return int64_t{1}; });
    EXPECT_EQ(session_->StartMessung(false), StartRefusal::DiskFull);
    session_->setFreeBytes([](const QString&) { return int64_t{1} << 40; });

    // A calibration from yesterday and a peak limit out of reach: it goes.
    test::MakeCalibrated(settingsRec_, clock_.ProgramClock());
    ASSERT_EQ(session_->StartMessung(false), StartRefusal::None);
    ASSERT_TRUE(session_->StopMessung(StopMode::EndTime));

    session_->setUi(&ui_);
    settingsRec_.SetCalTime(0);
    // An automatic start goes ahead even though the calibration time is 0, which has just stopped
    // a start without an operator. The operator is connected again so that the empty lists prove
    // that nothing was asked.
    ASSERT_EQ(session_->StartMessung(true), StartRefusal::None);
    EXPECT_TRUE(ui_.startChecks.empty());
    EXPECT_TRUE(ui_.headroomWarnings.empty());
    ASSERT_TRUE(session_->StopMessung(StopMode::EndTime));
}

// The limits come from the preset at each start and overwrite what the set-up record held. Entry 0
// of messungen gives the Leq limits, or entry 1 when 0 is switched off, and entry 2 the peak
// limits. They arrive in whole dB, so a warning level of 132.4 becomes 132.
TEST_F(SessionTest, EveryStartMeasuresAgainstThePresetsLimits) {
    struct Case {
        const char* name;
        std::function<void(TSVPreset&)> edit;
        int leqLimit, leqWarn, peakLimit, peakWarn;
        StartRefusal expected;
    };
    const std::vector<Case> cases = {
        {"built-in", [](TSVPreset&) {}, 99, 95, 135, 130, StartRefusal::None},
        {"own limits",
         [](TSVPreset& p) {
             p.messungen[0].Rot = 100;
             p.messungen[0].Gelb = 96;
             p.messungen[2].Rot = 137;
             p.messungen[2].Gelb = 132.4;
         },
         100, 96, 137, 132, StartRefusal::None},
        {"only the short period rated",
         [](TSVPreset& p) {
             p.messungen[0].Status = 0;
             p.messungen[1] = {1, 1, 10, 92.0, 97.0, 2};
         },
         97, 92, 135, 130, StartRefusal::None},
        // K_A is 120 dB: the preset's limit decides the headroom, not the old one.
        {"limit above the headroom", [](TSVPreset& p) { p.messungen[0].Rot = 121; }, 121, 95, 135,
         130, StartRefusal::Headroom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSVPreset p = DinPreset();
        p.offCheck = false;
        p.endDirect = true;
        c.edit(p);
        presets_->SetPreset(TSVPresetHandler::kCurrentId, p);
        // What a fresh installation's set-up holds.
        settingsRec_.SetMaxLEQ(99);
        // Except for the Leq limit, these old values differ from every expected one, so a start
        // that forgot to take over the preset would be noticed.
        settingsRec_.SetWarnLEQ(94);
        settingsRec_.SetMaxPeak(134);
        settingsRec_.SetWarnPeak(128);

        ASSERT_EQ(session_->StartMessung(false), c.expected);
        for (const TDaten* r : {&settingsRec_, &mr_}) {
            // After a refused start only the set-up record is looked at. It already holds the new
            // limit, 121, since the headroom was judged by it, while mr_ still holds the
            // measurement of an earlier case.
            if (r == &mr_ && c.expected != StartRefusal::None) continue;
            EXPECT_EQ(r->GetMaxLEQ(), c.leqLimit);
            EXPECT_EQ(r->GetWarnLEQ(), c.leqWarn);
            EXPECT_EQ(r->GetMaxPeak(), c.peakLimit);
            EXPECT_EQ(r->GetWarnPeak(), c.peakWarn);
        }
        if (c.expected != StartRefusal::None) continue;
        // The engine judges against the same levels (half a unit above the
        // whole dB at no decimal places; the peak relative to K_C).
        EXPECT_DOUBLE_EQ(session_->GetLeqLimitCorrected(), c.leqLimit + 0.5);
        EXPECT_DOUBLE_EQ(session_->GetLeqWarnCorrected(), c.leqWarn + 0.5);
        EXPECT_DOUBLE_EQ(session_->GetPeakLimitCorrected(), c.peakLimit + 0.5 - 120.0);
        EXPECT_DOUBLE_EQ(session_->GetPeakWarnCorrected(), c.peakWarn + 0.5 - 120.0);
        run(1.0);
        ASSERT_TRUE(session_->StopMessung(StopMode::User));
    }
}

// A start carries the latest calibrator check into the record as the check
// before the measurement, or the calibration when it is newer than any check.
TEST_F(SessionTest, TheCheckBeforeAStartIsTheLatestCheck) {
    // A time in days before the start together with the deviation found in dB. As an expected
    // value, a negative age is a sign that the calibration itself should count, with a deviation
    // of 0.
    struct Check {
        double daysAgo, deviation;
    };
    struct Case {
        const char* name;
        Check before, after;  // the record's checks before and after the last measurement
        Check expected;       // the check before the new measurement; daysAgo < 0: the calibration
    };
    // The calibration is about one day old (the fixture's set-up).
    const std::vector<Case> cases = {
        {"the check after the last measurement is the latest", {0.5, -0.3}, {0.2, 0.4}, {0.2, 0.4}},
        {"the check before is the latest", {0.2, -0.3}, {0.5, 0.4}, {0.2, -0.3}},
        {"calibrated since the last check", {2.0, -0.3}, {1.5, 0.4}, {-1.0, 0.0}},
    };
    TSVPreset p = DinPreset();
    p.offCheck = false;
    p.endDirect = true;
    presets_->SetPreset(TSVPresetHandler::kCurrentId, p);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read once, before the start, and used for both the input and the expected time. The
        // manual clock does not move during the start, so the times can be compared without a
        // tolerance.
        const TDateTime now = clock_.ProgramClock();
        settingsRec_.SetOffTimeVor(now - c.before.daysAgo);
        settingsRec_.SetOffValVor(c.before.deviation);
        settingsRec_.SetOffTimeNach(now - c.after.daysAgo);
        settingsRec_.SetOffValNach(c.after.deviation);

        ASSERT_EQ(session_->StartMessung(false), StartRefusal::None);
        const TDateTime expectedTime =
            c.expected.daysAgo < 0 ? settingsRec_.GetCalTime() : now - c.expected.daysAgo;
        EXPECT_DOUBLE_EQ(settingsRec_.GetOffTimeVor(), expectedTime);
        EXPECT_DOUBLE_EQ(settingsRec_.GetOffValVor(), c.expected.deviation);
        // The old check after a measurement has moved to the place before the new one. Its own
        // field has to be emptied, or it would pass for a verification made after the measurement
        // that is only now starting.
        EXPECT_EQ(settingsRec_.GetOffTimeNach(), 0.0);
        run(1.0);
        ASSERT_TRUE(session_->StopMessung(StopMode::User));
    }
}

TEST_F(SessionTest, ValuesOfTheIdleRunBeforeTheStartAreNotStored) {
    run(5.0);  // values handed over while idle
    const int64_t idleCount = wert_.GetSaveData(-1).id;
    ASSERT_GT(idleCount, 2);
    ASSERT_EQ(session_->StartMessung(false), StartRefusal::None);
    // Plays a notification that was queued while idle and is delivered after the start. Its id
    // belongs to the count before the start, so taking it over would put a value from before the
    // measurement into the record.
    session_->OnNewValue(idleCount);  // still queued from before the start
    EXPECT_EQ(mr_.GetWerteAnzahl(), 0);
    run(3.0);
    EXPECT_GE(mr_.GetWerteAnzahl(), 2);
    EXPECT_GT(mr_.GetWert(0).TimeStamp, mr_.GetStartTime());
}

// A user's stop that is answered with continue must leave everything running and return false, so
// that the caller does not go on as if the measurement had ended. The second stop asks again, and
// a normal end leaves no emergency copy.
TEST_F(SessionTest, UserStopAsksAndContinueKeepsMeasuring) {
    ASSERT_EQ(session_->StartMessung(false), StartRefusal::None);
    run(3.0);
    ui_.stopAnswer = false;
    EXPECT_FALSE(session_->StopMessung(StopMode::User));
    EXPECT_TRUE(session_->GetMessungLaeuft());
    EXPECT_TRUE(session_->canSetForeGround());
    ui_.stopAnswer = true;
    EXPECT_TRUE(session_->StopMessung(StopMode::User));
    EXPECT_EQ(ui_.stopQuestions, 2);
    EXPECT_FALSE(session_->GetMessungLaeuft());
    EXPECT_TRUE(session_->lastEmergencyCopy().isEmpty());
}

// The emergency copy comes on top of the regular file and does not replace it: both exist
// afterwards, and the copy holds as many values as the record. With no folders set, it goes to the
// user folder given to the session's constructor.
TEST_F(SessionTest, ForcedStopAsksNothingAndLeavesAnEmergencyCopy) {
    ASSERT_EQ(session_->StartMessung(false), StartRefusal::None);
    run(3.0);
    EXPECT_TRUE(session_->StopMessung(StopMode::Forced));
    EXPECT_EQ(ui_.stopQuestions, 0);
    const QString copy = QDir(user_).filePath(QStringLiteral("Notstop0.svm"));
    EXPECT_EQ(session_->lastEmergencyCopy(), copy);
    TDaten back;
    ASSERT_EQ(back.LoadFromFile(copy, TDaten::LoadMode::Complete), TDaten::LoadResult::Ok);
    EXPECT_EQ(back.GetWerteAnzahl(), mr_.GetWerteAnzahl());
    EXPECT_TRUE(QFileInfo::exists(mr_.GetSaveName()));
}

TEST_F(SessionTest, StopArrivingWhileTheQuestionIsOpenIsCarriedOutOnce) {
    ASSERT_EQ(session_->StartMessung(false), StartRefusal::None);
    run(3.0);
    // The end time is reached while the operator reads the question.
    ui_.duringStopQuestion = [&] { EXPECT_TRUE(session_->StopMessung(StopMode::EndTime)); };
    const int infoBefore = session_->statusInfo();
    EXPECT_FALSE(session_->StopMessung(StopMode::User));
    EXPECT_FALSE(session_->GetMessungLaeuft());
    // One step of the status counter, one memo line with text 64 and one switch of the menus back:
    // three independent signs that the end was carried out once.
    EXPECT_EQ(session_->statusInfo(), infoBefore + 1);
    EXPECT_EQ(session_->memoLines().filter(GetText(64)).size(), 1);
    EXPECT_EQ(ui_.menuStates, (std::vector<bool>{true, false}));
}

// After 70 s one full block is stored and the second is ten seconds old. The stop stores that rest
// itself, so the count must come to 2 even though a block notification arrives in the middle of
// it.
TEST_F(SessionTest, BlockNotificationInsideTheStopNeitherBlocksNorDoublesTheBlock) {
    ASSERT_EQ(session_->StartMessung(false), StartRefusal::None);
    run(70.0);
    ASSERT_EQ(mr_.GetNumBlocks(), 1);
    // A nested event loop during the stop's wait delivers the engine's
    // notifications, a block among them.
    session_->setEngineStopWait([this](int) {
        pass(false);
        const bool stopped = shared_.CalcStopEvent.waitFor(0);
        // Called directly from inside the stop's wait, as a nested event loop would do. If the
        // stop held a lock here that this handler also takes, the test would hang on this line.
        session_->OnNewBlock(2);
        dispatch();
        return stopped;
    });
    ASSERT_TRUE(session_->StopMessung(StopMode::EndTime));
    EXPECT_EQ(mr_.GetNumBlocks(), 2);
    TBlockDaten7 a, b;
    mr_.GetBlock(0, a);
    mr_.GetBlock(1, b);
    // Equal ids would mean that the count of 2 came from storing the same block twice.
    EXPECT_NE(a.id, b.id);
}

// The save fails because the folder has gone, so the session first secures an emergency copy,
// tells the operator and then asks for a name. The first answer, x, is not accepted, which is why
// the dialog appears twice; the record finally carries the name that worked.
TEST_F(SessionTest, SaveFailureLeavesEmergencyCopyAndSavesUnderTheChosenName) {
    ASSERT_EQ(session_->StartMessung(false), StartRefusal::None);
    run(3.0);
    // The folder of the measurement file disappears (a removed stick).
    ASSERT_TRUE(QDir(out_).removeRecursively());
    const QString rescue = dir_.filePath(QStringLiteral("rescued.svm"));
    ui_.saveNames = {QStringLiteral("x"), rescue};
    ASSERT_TRUE(session_->StopMessung(StopMode::EndTime));
    EXPECT_TRUE(QFileInfo::exists(QDir(user_).filePath(QStringLiteral("Notstop0.svm"))));
    ASSERT_FALSE(ui_.messages.empty());
    EXPECT_EQ(ui_.messages.back().second, 918);
    EXPECT_EQ(ui_.saveDialogs, 2);
    EXPECT_EQ(mr_.GetSaveName(), rescue);
    EXPECT_TRUE(session_->savedAtStop());
    TDaten back;
    ASSERT_EQ(back.LoadFromFile(rescue, TDaten::LoadMode::Complete), TDaten::LoadResult::Ok);
    EXPECT_EQ(back.GetWerteAnzahl(), mr_.GetWerteAnzahl());
}

// No names are scripted, so the save dialog ends without a choice and the measurement stays
// unsaved. The stop itself still succeeds, and savedAtStop() is the place where a caller learns of
// the failure.
TEST_F(SessionTest, UnsavedMeasurementIsToldOnceAndNotCountedAsSaved) {
    ASSERT_EQ(session_->StartMessung(false), StartRefusal::None);
    run(3.0);
    ASSERT_TRUE(QDir(out_).removeRecursively());
    // The operator cancels every save dialog.
    ASSERT_TRUE(session_->StopMessung(StopMode::EndTime));
    EXPECT_FALSE(session_->savedAtStop());
    EXPECT_EQ(session_->lastSaveError(), QStringLiteral("No such file or directory"));
    int failureMessages = 0;
    for (const auto& [text, title] : ui_.messages) {
        // The comparison adds 1 for each message with the title 918, so the total shows whether
        // the operator was told of the same failure more than once.
        failureMessages += title == 918;
        // The operator is told why, not only that the save failed.
        if (title == 918) {
            EXPECT_TRUE(text.contains(QStringLiteral("(No such file or directory)")));
        }
    }
    EXPECT_EQ(failureMessages, 1);
    // One emergency copy holds the measurement.
    EXPECT_TRUE(QFileInfo::exists(QDir(user_).filePath(QStringLiteral("Notstop0.svm"))));
    // A second copy would mean that the failing save was gone through twice.
    EXPECT_FALSE(QFileInfo::exists(QDir(user_).filePath(QStringLiteral("Notstop1.svm"))));
}

// The rating level within a block rises with the time filled: 97 + 10*log10(t/60) reaches 89.5 dB
// at about 10.7 s. After 20 s the pop-up has come once and at 45 s it is still one. At 65 s the
// new block holds 5 s, or 86 dB, which rearms it; at 80 s its 20 s give 92 dB and the second
// pop-up.
TEST_F(SessionTest, LimitPopUpOncePerExceedanceOfItsLevel) {
    // 10 dB below the limit of 99 dB (whole dB shown: 99.5): 89.5 dB. The
    // tone's 97 dB fill a one-minute block's rating level up to it after
    // about 11 s; the next block starts low again.
    settings_->set(QStringLiteral("AELimit"), 10);
    ASSERT_EQ(session_->StartMessung(false), StartRefusal::None);
    run(20.0);
    EXPECT_EQ(popUps_, 1);
    EXPECT_TRUE(session_->limitPoppedUp());
    run(25.0);
    EXPECT_EQ(popUps_, 1);
    run(20.0);  // into the next block
    EXPECT_FALSE(session_->limitPoppedUp());
    run(15.0);
    EXPECT_EQ(popUps_, 2);
}

// Only state 2 lies beyond the limit. Entering it gives text 896 and leaving it text 897, while
// steps between 0 and 1 and a repeated 2 give nothing. The Leq alarm reports only the rise here,
// and LeqKAlarm reports neither.
TEST_F(SessionTest, AlarmEventsOnlyForTransitionsThroughTheLimit) {
    struct Case {
        NotifyCode code;
        std::vector<int> states;
        QStringList events;
    };
    ASSERT_EQ(session_->StartMessung(false), StartRefusal::None);
    const QString peak = settingsRec_.GetPeakLabel(kLangEnglish);
    const QString leq = settingsRec_.GetLEQLabel(kLangEnglish);
    const std::vector<Case> cases = {
        {NotifyCode::PeakAlarm, {0, 2, 1}, {GetText(896) + " " + peak, GetText(897) + " " + peak}},
        {NotifyCode::PeakAlarm, {0, 1, 0}, {}},
        {NotifyCode::PeakAlarm,
         {2, 2, 1, 2},
         {GetText(896) + " " + peak, GetText(897) + " " + peak, GetText(896) + " " + peak}},
        // With rating blocks falling below the Leq limit is no event.
        {NotifyCode::LeqAlarm, {0, 2, 0}, {GetText(896) + " " + leq}},
        {NotifyCode::LeqKAlarm, {0, 2, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toInt(c.code));
        // Brings the alarm back to its lowest state before the case begins, since the previous one
        // may have ended beyond the limit. An event from this step is discarded by the clear()
        // that follows.
        session_->OnAlarm(c.code, 0);
        ui_.events.clear();
        const int before = mr_.GetSmsCount();
        for (int s : c.states)
            session_->OnAlarm(c.code, s);
        EXPECT_EQ(ui_.events, c.events);
        // Each event shown must also be written into the measurement's record. The count is taken
        // as a difference because the record keeps the events of earlier cases.
        EXPECT_EQ(mr_.GetSmsCount() - before, c.events.size());
    }
}

}  // namespace

// An exceedance of the peak limit records the measurement channel from one
// second before it into "<measurement>_REC_1.WAV" beside the measurement
// file: the samples as they arrived, those beyond full scale saturated. The
// stop ends the recording before its run time and joins its thread; the
// tap is released only once audio stops while idle.
TEST_F(SessionTest, ExceedanceIsRecordedWithItsPreRunUntilTheStop) {
    settings_->set(QStringLiteral("recRecordP"), true);
    settings_->set(QStringLiteral("recVor"), 1);
    settings_->set(QStringLiteral("recNach"), 4);
    settings_->set(QStringLiteral("recMax"), 60);
    settingsRec_.SetVeranstaltung(QStringLiteral("Open Air"));
    // Comes before the measurement starts, because the second before an exceedance can only be
    // recorded if samples are being kept all along. The two seconds run below are more than the
    // one second of pre-run asked for.
    session_->AudioInputStarted();
    ASSERT_EQ(session_->StartMessung(false), StartRefusal::None);
    run(2.0);
    ASSERT_FALSE(session_->recording());
    amplitude_ = 8.0;  // 18 dB beyond full scale: a peak of 138 dB at K_C 120 dB
    int64_t trigger = -1;
    for (int k = 0; k < 40 && trigger < 0; ++k) {
        pass();
        // written_ is the end of the pass in which the recording began, so the file has to start
        // one second, or 48000 samples, before this position. The loop gives up after 40 passes,
        // one second of loud tone.
        if (session_->recording()) trigger = written_;
    }
    ASSERT_GE(trigger, 0) << "no recording started";
    run(0.5);
    amplitude_ = 0.1;
    run(0.5);
    const int64_t end = written_;
    ASSERT_TRUE(session_->recording());  // its run time of 4 s is not over
    ASSERT_TRUE(session_->StopMessung(StopMode::EndTime));
    EXPECT_FALSE(session_->recording());

    const QString wav = session_->recordingFile();
    // Four characters are taken off the end, the extension .svm, before the suffix is added. The
    // event checked next carries only the last 100 characters of the path, hence right(100).
    EXPECT_EQ(wav, mr_.GetSaveName().chopped(4) + QStringLiteral("_REC_1.WAV"));
    EXPECT_TRUE(ui_.events.contains(wav.right(100))) << ui_.events.join('|').toStdString();
    const test::WavFile w = test::ReadWav(wav.toStdString());
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(w.rate, uint32_t(kRate));
    std::vector<int16_t> expected;
    int saturated = 0;
    for (int64_t i = trigger - kRate; i < end; ++i) {
        // The expected sample is worked out as a 16-bit file stores it: 0.1 of full scale peaks at
        // 3277, while a factor of 8 would need 262136 and is held at 32767 or -32768. Converting
        // without the clamp would be undefined for such values.
        const double v = std::round(input_[i] * 32767.0);
        saturated += std::fabs(v) > 32767.0;
        expected.push_back(static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)));
    }
    // Makes sure that the comparison really covers overdriven samples. At least half a second was
    // loud, 24000 samples, most of them beyond full scale, so more than 12000 have to be found.
    EXPECT_GT(saturated, kRate / 4);
    // Must stop the test on a difference, since std::mismatch below reads as many elements from
    // expected as the file has samples. The iterators in its message are dereferenced only when
    // the check fails, so not at the end of the data.
    ASSERT_EQ(w.samples.size(), expected.size());
    const auto diff = std::mismatch(w.samples.begin(), w.samples.end(), expected.begin());
    EXPECT_EQ(diff.first, w.samples.end())
        << "first differing sample " << (diff.first - w.samples.begin()) << ": " << *diff.first
        << " for " << *diff.second;
    EXPECT_EQ(w.info.at("INAM"), std::string("Open Air") + '\0');
    EXPECT_EQ(w.info.at("ITRK"), std::string("1") + std::string(4, '\0'));

    // The tap outlives the recording and the measurement, ready for the next one, and goes when
    // the audio input stops.
    EXPECT_TRUE(shared_.recordTap.exists());
    session_->AudioInputStopping();
    EXPECT_FALSE(shared_.recordTap.exists());
}

TEST_F(SessionTest, InvalidSamplesBecomeOneEventPerBurst) {
    SessionParts parts{&settingsRec_, &mr_,     &anz_,   &wert_,
                       calc_.get(),   &shared_, nullptr, presets_.get()};
    // The fixture attaches the session without a ring. This test hands it over so that the count
    // of invalid samples can reach the session.
    parts.ring = &ring_;
    session_->attach(parts);
    ASSERT_EQ(session_->StartMessung(false), StartRefusal::None);
    run(1.0);
    amplitude_ = NAN;  // every sample of these passes is a NaN
    run(0.1);
    amplitude_ = 0.1;
    run(1.0);
    amplitude_ = NAN;
    // The burst has no valid sample after it that would end it, so the stop has to report it. One
    // pass makes 1200 samples; the first burst of 0.1 s was 4 passes, or 4800.
    pass();  // a burst still going at the stop
    ASSERT_TRUE(session_->StopMessung(StopMode::EndTime));

    const QStringList expected{QStringLiteral("Invalid samples replaced by silence: 4800"),
                               QStringLiteral("Invalid samples replaced by silence: 1200")};
    QStringList shown, recorded;
    for (const QString& e : ui_.events)
        if (e.startsWith(QStringLiteral("Invalid"))) shown << e;
    for (int i = 0; i < mr_.GetSmsCount(); ++i)
        if (mr_.GetSms(i).meldung.startsWith(QStringLiteral("Invalid")))
            recorded << mr_.GetSms(i).meldung;
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(recorded, expected);
    // The levels went on as numbers.
    ASSERT_GT(mr_.GetWerteAnzahl(), 0);
    // Two seconds of tone spread over ten give 97 - 7 = 90 dB. A NaN that had got into the
    // averaging would fail here, because every comparison with NaN is false.
    EXPECT_NEAR(mr_.GetWert(mr_.GetWerteAnzahl() - 1).LeqK, 97.0 - 10 * std::log10(10 / 2.0), 1.0);
}

// --- the end-of-measurement window

namespace {

// What the operator does in the end-of-measurement window, in order.
struct EndScript {
    const char* name;
    bool checkRequired;
    bool forcePW;
    QString pw, pw2;
    double checkDeviation;  // of the check after the measurement; NaN: none made
    bool tickSkip;
    std::vector<bool> skipAnswers;  // "End Measurement" (true) or "Cancel", one per question
    // Expected:
    int questions;
    // Also what the operator types the second time when the first entry is refused, so it must
    // meet the password rules of its row.
    QString filePassword;  // empty: the file is plain
    bool checkInFile;
};

}  // namespace

// The operator plays the window's model; whatever its "Done" hands over ends
// the measurement, and the finished file reads back as it must.
TEST_F(SessionTest, EveryWayThroughTheEndWindowEndsInTheRightFile) {
    const double none = std::nan("");
    // The failed check shows that skipping takes two steps: ticking the box and confirming the
    // question. The first answer, cancel, leads back to the window, and pressing done again brings
    // the question a second time. The file still carries the failed check with its 55 dB.
    const EndScript scripts[] = {
        {"no check required, no password", false, false, "", "", none, false, {}, 0, "", false},
        {"check passed, password set",
         true,
         false,
         "Night-Shift",
         "Night-Shift",
         0.3,
         false,
         {},
         0,
         "Night-Shift",
         true},
        {"check failed (55 dB off), skipped after a cancelled question",
         true,
         false,
         "",
         "",
         55.0,
         true,
         {false, true},
         2,
         "",
         true},
        {"passwords differ in case: ends only once they match",
         false,
         false,
         "Secret",
         "secret",
         none,
         false,
         {},
         0,
         "Secret",
         false},
        {"one character is refused: ends only with a longer one",
         false,
         false,
         "x",
         "x",
         none,
         false,
         {},
         0,
         "xy",
         false},
        {"forced password of four characters: ends only with five",
         false,
         true,
         "abcd",
         "abcd",
         none,
         false,
         {},
         0,
         "abcde",
         false},
    };
    ui_.endWindow = true;
    int n = 0;
    for (const EndScript& c : scripts) {
        SCOPED_TRACE(c.name);
        TSVPreset p = presets_->GetPreset(TSVPresetHandler::kCurrentId);
        p.offCheck = c.checkRequired;
        p.endDirect = !c.checkRequired;
        presets_->SetPreset(TSVPresetHandler::kCurrentId, p);
        settings_->set(QStringLiteral("pwLength"), 1);  // the window opens even without a check
        // Moves on by two seconds so that each measurement gets an automatic name of its own.
        // Within the same second the second-choice name would be used.
        clock_.advance(2000);
        ASSERT_EQ(session_->StartMessung(false), StartRefusal::None);
        run(2.0);
        ASSERT_TRUE(session_->StopMessung(StopMode::User));
        ASSERT_EQ(ui_.endWindowsOpened, ++n);
        EXPECT_EQ(ui_.endCheckRequired, c.checkRequired);
        ASSERT_TRUE(session_->EndPending());
        const QString file = mr_.GetSaveName();
        // Saved at the stop, but not finished: still plain and writable.
        EXPECT_TRUE(QFile::permissions(file) & QFileDevice::WriteOwner);

        EndOfMeasurementModel w(true, c.forcePW);
        w.SetForceKal(ui_.endCheckRequired);
        w.setPassword(c.pw);
        w.setPasswordRepeat(c.pw2);
        if (!std::isnan(c.checkDeviation)) {
            // The model only says that a check should be run; carrying it out is the caller's
            // part. The test therefore puts time and deviation into the set-up record, has them
            // copied into the measurement, and only then tells the window.
            ASSERT_EQ(w.pressVerification(), EndAction::RunCheck);
            // What the wizard stores in the set-up, the main window copies.
            settingsRec_.SetOffTimeNach(clock_.ProgramClock());
            settingsRec_.SetOffValNach(c.checkDeviation);
            if (TakeCheckAfter(settingsRec_, mr_))
                w.SetKalDone(settingsRec_.GetOffTimeNach(), settingsRec_.GetOffValNach());
        }
        if (c.tickSkip) {
            EXPECT_TRUE(w.clickSkip());
        }
        int questions = 0;
        size_t answer = 0;
        bool corrected = false;
        EndAction a = w.pressDone();
        // Limited to six rounds, so a model that never lets the window end fails at the check
        // after the loop and does not hang the test. While the loop runs, the measurement must
        // stay pending.
        for (int presses = 0; a != EndAction::End && presses < 6; ++presses) {
            EXPECT_TRUE(session_->EndPending());
            if (a == EndAction::AskSkipCheck) {
                ++questions;
                ASSERT_LT(answer, c.skipAnswers.size());
                a = w.answerSkipQuestion(c.skipAnswers[answer++]);
                continue;
            }
            if (!w.doneAvailable()) {
                // "Done" is not offered and the window says why: the
                // operator types the password again.
                EXPECT_FALSE(w.passwordProblemText().isEmpty());
                corrected = true;
                w.setPassword(c.filePassword);
                w.setPasswordRepeat(c.filePassword);
            }
            a = w.pressDone();
        }
        // A second entry is expected exactly when the first pair did not match or was not the
        // password that finally protects the file. A row with an acceptable password must not pass
        // through the correction.
        EXPECT_EQ(corrected, c.pw != c.pw2 || c.pw != c.filePassword);
        ASSERT_EQ(a, EndAction::End);
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(w.passwordForEnd(), c.filePassword);
        // Only this call finishes the file with its password and write protection. The following
        // one returns false, so a second press cannot end the measurement again or remove the
        // password.
        ASSERT_TRUE(session_->FinishMessung(w.passwordForEnd()));
        EXPECT_FALSE(session_->EndPending());
        EXPECT_FALSE(session_->FinishMessung(QString()));  // ended once

        EXPECT_FALSE(QFile::permissions(file) & QFileDevice::WriteOwner);  // MakeReadOnly
        TDaten back;
        test::ScriptedOperator op;
        if (!c.filePassword.isEmpty()) {
            EXPECT_EQ(back.LoadFromFile(file, TDaten::LoadMode::Complete, &op),
                      TDaten::LoadResult::Cancelled);  // protected: asks, and nothing given
            op.passwords = {c.filePassword};
        }
        ASSERT_EQ(back.LoadFromFile(file, TDaten::LoadMode::Complete, &op), TDaten::LoadResult::Ok);
        EXPECT_EQ(back.GetWerteAnzahl(), mr_.GetWerteAnzahl());
        // Times are day numbers, about 46000 for these dates, and 0 stands for no check. Any limit
        // between them would do, and 10 keeps clear of tiny values.
        EXPECT_EQ(back.GetOffTimeNach() > 10, c.checkInFile);
        if (c.checkInFile) {
            EXPECT_DOUBLE_EQ(back.GetOffValNach(), c.checkDeviation);
        }
        // The next row uses the same set-up record. A check left in it could be taken for one made
        // after the next measurement.
        settingsRec_.SetOffTimeNach(0);
    }
}

// A stop that arrives while the window waits (the end time, the program's
// end) neither ends the measurement twice nor lets another one start; the
// program's end finishes it with the window's password and an emergency copy.
TEST_F(SessionTest, StopsArrivingWhileTheEndWindowWaits) {
    ui_.endWindow = true;
    settings_->set(QStringLiteral("pwLength"), 1);
    ASSERT_EQ(session_->StartMessung(false), StartRefusal::None);
    run(2.0);
    ASSERT_TRUE(session_->StopMessung(StopMode::User));
    ASSERT_TRUE(session_->EndPending());
    // The end time's notification comes through the same handler as during a measurement. Here it
    // must have no effect, as the measurement has already stopped and only its end is pending.
    session_->OnDurationReached(static_cast<int64_t>(StopMode::EndTime));
    EXPECT_FALSE(session_->StopMessung(StopMode::Forced));
    EXPECT_TRUE(session_->EndPending());
    // A pending end counts as measuring: the record still belongs to the measurement in the
    // window, and a new start would overwrite it.
    EXPECT_EQ(session_->StartMessung(false), StartRefusal::AlreadyMeasuring);
    EXPECT_EQ(ui_.menuStates, (std::vector<bool>{true}));  // still the measurement's

    ui_.endWindowPassword = QStringLiteral("Closing-Time");
    // This is the way out when the program has to close: the session closes the window itself,
    // takes over the password typed there, finishes the file and leaves an emergency copy. A
    // second call finds nothing pending and returns false.
    ASSERT_TRUE(session_->FinishPendingForced());
    EXPECT_EQ(ui_.endWindowsClosed, 1);
    EXPECT_FALSE(ui_.endWindowOpen);
    EXPECT_FALSE(session_->EndPending());
    EXPECT_FALSE(session_->FinishPendingForced());
    EXPECT_EQ(ui_.menuStates, (std::vector<bool>{true, false}));
    EXPECT_FALSE(session_->lastEmergencyCopy().isEmpty());
    TDaten back;
    test::ScriptedOperator op;
    op.passwords = {QStringLiteral("Closing-Time")};
    EXPECT_EQ(back.LoadFromFile(mr_.GetSaveName(), TDaten::LoadMode::Complete, &op),
              TDaten::LoadResult::Ok);
    // One prompt means that the file asked for a password and took the first one given. Zero would
    // mean that it had been left unprotected.
    EXPECT_EQ(op.prompts, 1);
}
