// sonvera-cli measure: measures live from the sound server (or the demo
// input) without a window, through the program's measurement session: the
// start with its refusals, the hand-over of values and blocks into the
// measurement record, the stop and the saved, read-only measurement file.
// Prints one line per stored value and per event; at the end (the given
// duration, SIGINT, SIGTERM or SIGHUP, a lost device) the summary. From the
// sound server it measures with the stored calibration (sonvera-cli calibrate
// or the desktop program) unless --calibration names one.

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/CliCommon.h"
#include "app/DesktopFiles.h"
#include "app/EngineOptions.h"
#include "app/LiveInput.h"
#include "app/MeasurementReport.h"
#include "app/RecordFromRun.h"
#include "audio/WasAudio.h"
#include "data/Daten.h"
#include "engine/Calcer.h"
#include "engine/EngineResults.h"
#include "engine/VuThread.h"
#include "engine/WertCreate.h"
#include "presets/SVPreset.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"
#include "shell/AppPaths.h"
#include "shell/CommandTable.h"
#include "shell/MeasurementSession.h"
#include "shell/ProcessState.h"
#include "shell/ProgramSettings.h"

namespace sonvera::cli {
int runMeasure(int argc, char** argv);
}

namespace sonvera::cli {

namespace {

using Failure = CliError;
using SteadyClock = std::chrono::steady_clock;

// The command line speaks English, like every other command.
constexpr int kLang = kLangEnglish;
// Before any calibration the instrument reads a full-scale signal as 120 dB.
constexpr const char* kUncalibratedValue = "120";
// Calibration values the instrument accepts (dB).
constexpr double kCalibrationMin = 40.0, kCalibrationMax = 200.0;
// How long the first engine pass may take to come (it runs at a whole second).
constexpr int kStartWaitMs = 3000;

// A signal that ends the measurement like the end of the user's session:
// without the operator, so with an emergency copy.
bool forcedStop(int sig) {
    return sig == SIGTERM || sig == SIGHUP;
}

// Where the live lines go. Once a write fails (the reader of a pipe went
// away, the terminal is gone) nothing more is printed there; the measurement
// goes on.
class LiveOut {
  public:
    explicit LiveOut(std::FILE* f) : f_(f) {}
    __attribute__((format(printf, 2, 3))) void line(const char* format, ...) {
        if (gone_) return;
        va_list args;
        va_start(args, format);
        std::vfprintf(f_, format, args);
        va_end(args);
        std::fflush(f_);
        gone_ = std::ferror(f_) != 0;
    }

  private:
    std::FILE* f_;
    bool gone_ = false;
};

// --- the live measurement

struct Labels {
    std::string leq, leqK, peak, leqUnit, peakUnit;
};

Labels labelsOf(const EngineSettings& e) {
    const int rating = e.leqSamples == kRatingWholeMeasurement ? e.leqSamples : e.leqSamples / 8;
    const auto s = [](const QString& q) { return q.toStdString(); };
    return {s(LeqLabel(static_cast<int>(e.leqFilter), rating, true, kLang)),
            s(LeqLabel(static_cast<int>(e.leqFilter), e.leqKurzSamples / 8, false, kLang)),
            s(PeakLabel(static_cast<int>(e.peakFilter), e.peakSamples, kLang)),
            s(UnitLabel(static_cast<int>(e.leqFilter))),
            s(UnitLabel(static_cast<int>(e.peakFilter)))};
}

bool readOnlyFile(const QString& name) {
    return cli::readOnlyFile(QFile::encodeName(name).toStdString());
}

std::string oneLine(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.trimmed().toStdString();
}

// The operator on a terminal: messages and events are printed; the stop is
// not asked again (the signal or the duration was the operator's word); an
// existing file is replaced only when --replace said so, and a read-only
// measurement never; there is no save dialog, so a failed save is told at the
// end with what to do.
class TerminalUi final : public SessionUi {
  public:
    TerminalUi(LiveOut& live, bool replace) : live_(live), replace_(replace) {}
    void showMessage(const QString& message, int titleId) override {
        if (titleId == textid::files::kCouldNotSave)
            return;  // its question cannot be answered here
        std::fprintf(stderr, "sonvera-cli measure: %s\n", oneLine(message).c_str());
    }
    bool confirmStop() override { return true; }
    bool confirmReplace(const QString& name) override { return replace_ && !readOnlyFile(name); }
    QString askSaveName(const QString&, const QString&) override { return {}; }
    void specialEvent(const QString& event, bool) override {
        live_.line("%s  %s\n", textTime(SystemClock().ProgramClock()).c_str(),
                   oneLine(event).c_str());
    }
    void measuringChanged(bool) override {}
    // The command was the operator's word to measure with the calibration it
    // gave: what the start check and the headroom warning find is printed as
    // a warning (the description of how the peak is limited otherwise stays
    // as it was), and the start goes (a file that cannot be
    // written is refused by the session whatever the answer).
    StartCheckResult confirmStart(const StartCheckContent& content) override {
        if (!content.errorLines.isEmpty()) warn(content.errorLines);
        return StartCheckResult::Go;
    }
    HeadroomAnswer confirmHeadroom(const HeadroomContent& content) override {
        // The heading and what cannot be monitored; the request to describe
        // the limiting has no answer here.
        warn(QStringList{content.heading} + content.body.mid(0, 2));
        return {HeadroomResult::Go, content.limitText};
    }

  private:
    static void warn(const QStringList& lines) {
        QStringList words;
        for (const QString& l : lines)
            words << l.trimmed();
        std::fprintf(stderr, "sonvera-cli measure: warning: %s\n",
                     oneLine(words.join(QLatin1Char(' '))).c_str());
    }

    LiveOut& live_;
    bool replace_;
};

// Where the measurement is saved: the file named with --out, or an automatic
// name (date and time of the start) in a folder.
struct SaveTarget {
    QString file;          // empty: an automatic name in `folder`
    QString folder;        // also where emergency copies go
    QString backupFolder;  // the running measurement's backup files
};

// The backup goes to --backup-dir, or to the program's data folder, where
// the desktop program and `sonvera-cli restore` look for an interrupted
// measurement.
QString backupFolderOf(const ParsedArgs& args) {
    const QString folder =
        args.options.count("backup-dir")
            ? QFileInfo(QString::fromStdString(args.options.at("backup-dir"))).absoluteFilePath()
            : StandardAppPaths(QString()).basisPfad;
    if (!QDir().mkpath(folder))
        throw Failure{"cannot create the backup folder " + folder.toStdString()};
    return folder;
}

// A backup that an interrupted measurement left in the folder is never
// replaced by the next measurement's: it is moved aside first, as the
// desktop program does at its start, into Backup_YYYY_MM_DD_NNNN in the
// measurements folder.
void keepInterruptedBackup(const QString& backupFolder, LiveOut& live) {
    if (!InterruptedMeasurement(backupFolder, 1)) return;
    const QString moved =
        MoveBackupFiles(backupFolder, StandardAppPaths(QString()).userPfad, QDate::currentDate());
    if (moved.isEmpty())
        throw Failure{"the backup of an interrupted measurement in " + backupFolder.toStdString() +
                      " cannot be moved aside; restore it first with 'sonvera-cli restore --dir " +
                      backupFolder.toStdString() + "'"};
    live.line(
        "The backup of an interrupted measurement was moved to %s; "
        "'sonvera-cli restore --dir %s' restores it\n",
        moved.toStdString().c_str(), moved.toStdString().c_str());
}

SaveTarget saveTargetOf(const ParsedArgs& args) {
    SaveTarget t;
    t.backupFolder = backupFolderOf(args);
    const bool replace = args.options.count("replace") > 0;
    if (args.options.count("out")) {
        // Checked here for a clear message before anything starts; the
        // session reserves the name at the start, so that a second
        // measurement started meanwhile cannot take it.
        checkOutputFile(args.options.at("out"), {}, replace);
        const QFileInfo out(QString::fromStdString(args.options.at("out")));
        t.file = out.absoluteFilePath();
        t.folder = out.absolutePath();
        return t;
    }
    if (replace) throw Failure{"--replace applies to a file named with --out"};
    t.folder = args.options.count("dir")
                   ? QFileInfo(QString::fromStdString(args.options.at("dir"))).absoluteFilePath()
                   : StandardAppPaths(QString()).userPfad;
    if (!QDir().mkpath(t.folder))
        throw Failure{"cannot create the folder " + t.folder.toStdString()};
    return t;
}

std::string refusalText(StartRefusal why, const SaveTarget& target, const EngineSetup& setup) {
    const std::string where = (target.file.isEmpty() ? target.folder : target.file).toStdString();
    switch (why) {
        case StartRefusal::Headroom:
            return "the Leq limit of " + std::to_string(setup.limitLeqDb) +
                   " dB is above the highest level the input can show (calibration + "
                   "correction A); calibrate or lower the limit";
        case StartRefusal::FileNameRefused:
            // The named file appeared after the check: another measurement
            // took the name meanwhile.
            return target.file.isEmpty()
                       ? "no name for the measurement file"
                       : where +
                             " exists (another measurement has just taken the name); give "
                             "--replace to replace it, or choose another name";
        case StartRefusal::FileInUse:
            return where + " is being written by another running measurement; choose another name";
        case StartRefusal::FileNotCreatable:
            return "cannot create the measurement file in " + where;
        case StartRefusal::DiskFull:
            return "less than 300 MB free for the measurement file in " + where;
        case StartRefusal::NoCorrectionType:
            return "the corrections have no kind";
        default:
            return "the measurement could not be started";
    }
}

// The measurement through the program's measurement session, with the
// engine and a private settings store. The store lives in a temporary folder
// for the measurement's lifetime: the session's run markers must never reach
// the desktop program's settings, which would take them for an interrupted
// measurement.
class LiveSession {
  public:
    LiveSession(const EngineSetup& setup, const SaveTarget& target, bool replace, SampleRing& ring,
                EventQueue& queue, LiveOut& live, const std::string& device, int sampleRate,
                const CalibrationInForce* stored, bool recordExceedances)
        : setup_(setup),
          target_(target),
          labels_(labelsOf(setup.engine)),
          queue_(queue),
          live_(live),
          device_(QString::fromStdString(device)),
          settings_(std::make_unique<QSettings>(settingsDir_.filePath(QStringLiteral("cli.ini")),
                                                QSettings::IniFormat),
                    SettingsContext{}),
          session_(settings_, target.folder, state_, clock_, queue),
          wert_(shared_),
          calcer_(shared_, wert_, ring, session_, queue, gate_, clock_),
          vu_(ring, session_, queue, gate_),
          presets_(QString(), QString()),
          ui_(live, replace) {
        if (!settingsDir_.isValid()) throw Failure{"cannot create a temporary settings folder"};
        const bool named = !target.file.isEmpty();
        settings_.set(QStringLiteral("FileName"), named);
        settings_.set(QStringLiteral("Dateiname"), target.file);
        settings_.set(QStringLiteral("AutoFileName"), !named);
        settings_.set(QStringLiteral("Verzeichnis"), target.folder);
        // An existing named file is the operator's question (TerminalUi).
        settings_.set(QStringLiteral("OverWritePrompt"), true);
        settings_.set(QStringLiteral("MakeReadOnly"), true);
        settings_.set(QStringLiteral("recRecordP"), recordExceedances);
        presets_.SetPreset(TSVPresetHandler::kCurrentId, presetOf(setup));
        settingsRecord_.InitValues();
        fillSetup(settingsRecord_, setup);
        // The measurement documents the calibration it was taken with.
        if (stored) {
            settingsRecord_.SetCalTime(stored->time);
            settingsRecord_.SetCalText(stored->text);
        }

        session_.attach({&settingsRecord_, &record_, &anzeige_, &wert_, &calcer_, &shared_, &vu_,
                         &presets_, &ring});
        session_.setUi(&ui_);
        session_.setSampleRate(sampleRate);
        session_.setInputName(device_);
        session_.setBackupFolder(target.backupFolder);
        state_.AudioStatus.store(1);
        gate_.setEnabled(true);
        for (auto& [code, fn] : SessionRoutes(session_))
            routes_[code] = std::move(fn);
    }
    ~LiveSession() {
        // A recording still running is joined before the engine's tap goes.
        session_.attach({});
        vu_.stopThread();
        calcer_.stopThread();
    }
    LiveSession(const LiveSession&) = delete;
    LiveSession& operator=(const LiveSession&) = delete;

    // Starts the engine and the measurement; throws when either refuses.
    void start() {
        session_.ApplySettings();
        session_.AudioInputStarted();  // the input runs: the recording buffer is set up
        calcer_.startThread();
        vu_.startThread();
        const auto until = SteadyClock::now() + std::chrono::milliseconds(kStartWaitMs);
        while (!calcer_.validSetup() && SteadyClock::now() < until)
            dispatch(queue_.take(25));
        if (!calcer_.validSetup())
            throw Failure{"the engine cannot measure this set-up at " +
                          std::to_string(session_.GetSampleRate()) +
                          " Hz (a moving window or short period longer than 3750 s, or fixed "
                          "periods shorter than a minute)"};
        const StartRefusal why = session_.StartMessung(false);
        if (why != StartRefusal::None) throw Failure{refusalText(why, target_, setup_)};
        live_.line("Saving to: %s\n", record_.GetSaveName().toStdString().c_str());
        if (session_.backupHealthy())
            live_.line("Backup in: %s\n", target_.backupFolder.toStdString().c_str());
    }

    // Runs until the measurement ends: the duration (seconds <= 0: none), a
    // stop signal, a lost device or a failed engine.
    void run(double seconds) {
        const auto t0 = SteadyClock::now();
        while (session_.GetMessungLaeuft()) {
            if (gStopSignal != 0) {
                session_.StopMessung(forcedStop(gStopSignal) ? StopMode::Forced : StopMode::User);
            } else if (seconds > 0 &&
                       SteadyClock::now() - t0 >= std::chrono::duration<double>(seconds)) {
                session_.StopMessung(StopMode::EndTime);
            } else {
                dispatch(queue_.take(100));
            }
            printNewValues();
        }
        session_.AudioInputStopping();
        vu_.stopThread();
        calcer_.stopThread();
        if (const uint64_t lost = queue_.dropped(); lost > 0)
            std::fprintf(
                stderr,
                "sonvera-cli measure: %llu engine or driver events were lost (out of memory)\n",
                static_cast<unsigned long long>(lost));
    }

    bool deviceLost() const { return deviceLost_; }
    bool engineFailed() const { return engineFailed_; }
    const MeasurementSession& session() const { return session_; }
    const TDaten& record() const { return record_; }
    const TWertCreate& wert() const { return wert_; }

  private:
    void dispatch(const std::vector<std::pair<NotifyCode, int64_t>>& events) {
        for (const auto& [code, arg] : events) {
            if (const auto it = routes_.find(code); it != routes_.end()) it->second(arg);
            if (code == NotifyCode::MicMode) {
                // A measurement runs on one microphone.
                state_.MicMode.store(arg == kMicModeTwo && setup_.refChannel >= 0 ? kMicModeTwo
                                                                                  : 1);
            } else if (code == NotifyCode::AudioNotResponding && !deviceLost_) {
                deviceLost_ = true;
                session_.SpecialEvent(GetText(textid::audio::kDeviceStopped, kLang), false);
                session_.OnAudioNotResponding(device_);
            } else if (code == NotifyCode::SampleRateWarning && !deviceLost_) {
                // Samples at another rate would be weighted and integrated wrongly.
                live_.line(
                    "The device now runs at %lld samples/s; Sonvera measures at 48000 "
                    "samples/s only\n",
                    static_cast<long long>(arg));
                deviceLost_ = true;
                session_.SpecialEvent(GetText(textid::audio::kDeviceStopped, kLang), false);
                session_.OnAudioNotResponding(device_);
            } else if (code == NotifyCode::ResetASIODriver) {
                live_.line("The driver reset its stream (reason %lld); measuring goes on\n",
                           static_cast<long long>(arg));
            } else if (code == NotifyCode::SessionEvent &&
                       arg != toArg(SessionEventArg::StateChanged)) {
                session_.SpecialEvent(GetText(textid::audio::kInputVolumeChanged, kLang), true);
            } else if (code == NotifyCode::EngineError && arg == 0 && !engineFailed_) {
                // The engine's thread has ended: no value would come any more.
                engineFailed_ = true;
                session_.StopMessung(StopMode::Forced);
            }
        }
    }

    void printNewValues() {
        for (const int n = record_.GetWerteAnzahl(); printed_ < n; ++printed_) {
            const TSaveIT6 v = record_.GetWert(printed_);
            live_.line("%s  %s %5.1f%s  %s %5.1f%s  %s %5.1f%s\n", textTime(v.TimeStamp).c_str(),
                       labels_.leq.c_str(), v.leq, labels_.leqUnit.c_str(), labels_.leqK.c_str(),
                       v.LeqK, labels_.leqUnit.c_str(), labels_.peak.c_str(), v.Peak,
                       labels_.peakUnit.c_str());
        }
    }

    const EngineSetup& setup_;
    SaveTarget target_;
    Labels labels_;
    EventQueue& queue_;
    LiveOut& live_;
    QString device_;
    QTemporaryDir settingsDir_;
    ProgramSettings settings_;
    ProcessState state_;
    SystemClock clock_;
    MeasurementSession session_;
    NotifyGate gate_;
    EngineShared shared_;
    TWertCreate wert_;
    TCalcer calcer_;
    TVuThread vu_;
    TSVPresetHandler presets_;
    TerminalUi ui_;
    TDaten settingsRecord_, record_, anzeige_;
    std::map<NotifyCode, std::function<void(int64_t)>> routes_;
    int printed_ = 0;
    bool deviceLost_ = false;
    bool engineFailed_ = false;
};

std::optional<double> secondsOption(const ParsedArgs& args) {
    const auto it = args.options.find("seconds");
    if (it == args.options.end()) return std::nullopt;
    const auto n = parseNumber(it->second);
    if (!n || *n <= 0) throw Failure{"--seconds: a positive number is needed"};
    return n;
}

// Tells where the measurement went; false when its file was not written.
// There is no save dialog here: a failed save says why and what to do.
bool reportSave(const MeasurementSession& session, const TDaten& rec, LiveOut& live) {
    const std::string name = rec.GetSaveName().toStdString();
    const std::string copy = session.lastEmergencyCopy().toStdString();
    if (!copy.empty()) live.line("Emergency copy: %s\n", copy.c_str());
    if (session.savedAtStop()) {
        live.line("Saved: %s\n", name.c_str());
        return true;
    }
    std::fprintf(stderr, "sonvera-cli measure: the measurement could not be saved as %s: %s\n",
                 name.c_str(), session.lastSaveError().toStdString().c_str());
    if (!copy.empty())
        std::fprintf(stderr,
                     "sonvera-cli measure: it is kept in the emergency copy %s; move that file "
                     "to where the measurement belongs (for example: mv '%s' '%s')\n",
                     copy.c_str(), copy.c_str(), name.c_str());
    else
        std::fprintf(stderr,
                     "sonvera-cli measure: no emergency copy could be written either; only the "
                     "summary above is left\n");
    return false;
}

// The calibration stored by `sonvera-cli calibrate` or the desktop program;
// without a valid one a live measurement would show levels nobody can stand
// by, so it does not start (as the program offers no start then).
CalibrationInForce usableCalibrationInForce() {
    const CalibrationInForce c = ReadCalibrationInForce();
    const std::string file = c.file.toStdString();
    const std::string what =
        "; calibrate with 'sonvera-cli calibrate --reference DB' (or the "
        "desktop program), or give --calibration";
    switch (c.state) {
        case CalibrationInForce::State::Valid:
            return c;
        case CalibrationInForce::State::None:
            throw Failure{"no calibration is stored (" + file + ")" + what};
        case CalibrationInForce::State::Expired:
            throw Failure{"the stored calibration of " + textTime(c.time).substr(0, 16) +
                          " is older than 360 days" + what};
        case CalibrationInForce::State::Implausible:
            throw Failure{"the stored calibration value " + jsonNumber(c.value) +
                          " dB is outside 40 to 200 dB" + what};
        case CalibrationInForce::State::Unreadable:
            break;
    }
    throw Failure{"the settings record " + file + " with the stored calibration cannot be read" +
                  what};
}

int measure(ParsedArgs args) {
    const std::string driver = args.options.count("driver") ? args.options.at("driver") : "pulse";
    if (driver != "pulse" && driver != "jack" && driver != "alsa" && driver != "demo")
        throw Failure{"--driver: pulse, jack, alsa or demo expected"};
    if (args.options.count("list-devices")) return listDevices(driver);
    if (!args.positional.empty()) throw Failure{"unexpected argument '" + args.positional[0] + "'"};
    if (args.options.count("start")) throw Failure{"--start applies to recordings (analyze) only"};
    if (driver == "demo" && args.options.count("device"))
        throw Failure{"--device: the demo input has no devices"};
    if (args.options.count("out") && args.options.count("dir"))
        throw Failure{"--out and --dir: give one of them"};
    // Live from the sound server the calibration in force is the stored one
    // (the desktop program's), unless --calibration names another; the demo
    // is no measurement and runs with the value before any calibration.
    std::optional<CalibrationInForce> stored;
    if (!args.options.count("calibration")) {
        if (driver != "demo") {
            stored = usableCalibrationInForce();
            args.options.emplace("calibration", jsonNumber(stored->value));
        } else {
            args.options.emplace("calibration", kUncalibratedValue);
        }
    }
    EngineSetup setup = buildEngineSetup(args);
    // The instrument takes no other calibration: outside this range the
    // measurement would silently run with the substitute of 120 dB.
    if (setup.calibration < kCalibrationMin || setup.calibration > kCalibrationMax)
        throw Failure{
            "--calibration: the instrument measures with a calibration value from 40 "
            "to 200 dB"};
    const std::optional<double> seconds = secondsOption(args);
    const SaveTarget target = saveTargetOf(args);
    const bool json = args.options.count("json") > 0;
    LiveOut live(json ? stderr : stdout);
    // The session's messages, events and labels in the command line's language.
    SetCurrentLanguage(kLang);
    keepInterruptedBackup(target.backupFolder, live);

    StopSignals stopSignals;
    EventQueue queue;
    SampleRing ring;
    TWasAudio audio;
    const CaptureChoice capture{
        args.options.count("device") ? std::optional(args.options.at("device")) : std::nullopt,
        setup.channel, setup.refChannel};
    std::unique_ptr<LiveInput> input = driver == "demo"   ? openDemo(ring, setup.refChannel >= 0)
                                       : driver == "jack" ? openJack(queue, ring, capture)
                                       : driver == "alsa" ? openAlsa(queue, ring, capture)
                                                          : openPulse(audio, queue, ring, capture);
    InputGuard inputGuard(*input);
    const std::string device = input->name();
    setup.engine.sampleRate = input->sampleRate();
    for (auto& [k, v] : setup.effective)
        if (k == "start") v = textTime(SystemClock().ProgramClock());
    live.line("Measuring from: %s (%d Hz)\n", device.c_str(), input->sampleRate());
    if (stored)
        live.line("Calibration: %.2f dB, calibrated %s\n", stored->value,
                  AgeText(stored->time, SystemClock().ProgramClock()).c_str());
    else
        live.line("Calibration: %.2f dB (%s)\n", setup.calibration,
                  args.options.count("calibration") && driver != "demo"
                      ? "--calibration"
                      : "the value before any calibration; the demo is no measurement");

    LiveSession m(setup, target, args.options.count("replace") > 0, ring, queue, live, device,
                  input->sampleRate(), stored ? &*stored : nullptr,
                  args.options.count("record") > 0);
    m.start();
    const int64_t firstFrame = input->frames();
    m.run(seconds.value_or(0));
    const int64_t measured = input->frames() - firstFrame;
    inputGuard.stop();

    if (m.engineFailed()) std::fprintf(stderr, "sonvera-cli measure: the level engine failed\n");

    const TDaten& rec = m.record();
    std::vector<TSaveIT6> values;
    for (int i = 0; i < rec.GetWerteAnzahl(); ++i)
        values.push_back(rec.GetWert(i));
    std::vector<TBlockDaten7> blocks(static_cast<size_t>(rec.GetNumBlocks()));
    for (int i = 0; i < rec.GetNumBlocks(); ++i)
        rec.GetBlock(i, blocks[static_cast<size_t>(i)]);
    const MeasurementResult result{input->sampleRate(),
                                   static_cast<double>(measured) / input->sampleRate(),
                                   values,
                                   blocks,
                                   m.wert(),
                                   setup.engine.leqKurzSamples,
                                   "",
                                   ""};
    // A reader of the summary that went away leaves it unprinted.
    if (!std::ferror(stdout)) {
        if (json)
            printReportJson(setup, result);
        else
            printReportTables(result);
    }
    return reportSave(m.session(), m.record(), live) && !m.deviceLost() && !m.engineFailed() ? 0
                                                                                             : 1;
}

void printMeasureHelp(std::FILE* out) {
    std::fprintf(
        out,
        "Usage: sonvera-cli measure [options]\n\n"
        "Measures live from the sound server, a JACK server, an ALSA device or the demo input "
        "until --seconds have "
        "passed or SIGINT, SIGTERM or SIGHUP arrives; prints one line per stored value and the "
        "summary at the end. Every measurement is saved as a read-only measurement file; "
        "an existing file is never replaced without --replace, a read-only one never. "
        "SIGTERM, SIGHUP or a lost device also leaves an emergency copy (Notstop<n>.svm) "
        "in the file's folder (or, when that cannot be written, in the program's data "
        "folder or the temporary folder). While it runs, the measurement is backed up after "
        "every stored value into the backup folder; after a crash or a kill "
        "'sonvera-cli restore' rebuilds it from there. A normal end removes the backup once "
        "the file is saved; a backup an interrupted measurement left there is first moved "
        "aside into the measurements folder.\n\nOptions:\n");
    const std::pair<const char*, const char*> own[] = {
        {"driver",
         "pulse (the sound server, default), jack (a JACK server's channels), alsa (an ALSA "
         "PCM device, two channels) or demo (generated signal, no measurement)"},
        {"device",
         "capture device id (default: the server's default input); with jack the JACK server's "
         "name (default: $JACK_DEFAULT_SERVER or 'default'); with alsa the PCM device (default: "
         "'default')"},
        {"list-devices",
         "list the capture devices with their ids and the default (with jack: the channels "
         "for --channel and --ref-channel)"},
        {"seconds", "measure this long (default: until SIGINT, SIGTERM or SIGHUP)"},
        {"out", "save the measurement file (.svm) under this name"},
        {"replace", "replace the file named with --out if it exists (never a read-only one)"},
        {"dir",
         "save it under an automatic name (date and time of the start) in this folder (default: "
         "the measurements folder)"},
        {"backup-dir",
         "keep the running measurement's backup files in this folder (default: the program's "
         "data folder)"},
        {"json", "print the summary as one JSON object (live lines go to stderr)"},
        {"record",
         "record each exceedance of a limit as a WAV file beside the measurement file "
         "(<name>_REC_<n>.WAV): from 1 s before until 4 s after the level fell, at most 60 s"},
    };
    for (const auto& [name, help] : own)
        std::fprintf(out, "  --%-15s %s\n", name, help);
    printEngineOptions(out, {{"calibration", "the stored calibration"}});
    std::fprintf(out,
                 "\nFrom the sound server, --calibration defaults to the calibration stored by "
                 "'sonvera-cli calibrate' or the desktop program (its settings record); the "
                 "measurement prints its value and age, and does not start without a valid one "
                 "(none, implausible or older than 360 days). The demo input is no measurement: "
                 "it defaults to %s dB, the instrument's value before any calibration. --start "
                 "does not apply (the measurement starts now).\n",
                 kUncalibratedValue);
}

}  // namespace

int runMeasure(int argc, char** argv) {
    std::vector<std::string> valued = engineOptionNames();
    for (const char* o : {"driver", "device", "seconds", "out", "dir", "backup-dir"})
        valued.emplace_back(o);
    const ParsedArgs args =
        parseArgs(argc, argv, valued, {"json", "help", "list-devices", "replace", "record"});
    if (args.options.count("help")) {
        printMeasureHelp(stdout);
        return 0;
    }
    if (!args.error.empty()) {
        std::fprintf(stderr, "sonvera-cli measure: %s\n", args.error.c_str());
        return 2;
    }
    try {
        return measure(args);
    } catch (const Failure& f) {
        std::fprintf(stderr, "sonvera-cli measure: %s\n", f.message.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sonvera-cli measure: %s\n", e.what());
        return 1;
    }
}

}  // namespace sonvera::cli
