// sonvera-cli calibrate: the calibration of the measuring chain with an
// acoustic calibrator, without a window. The calibration wizard's model runs
// its procedure (level pre-check, measuring phase with its stability band,
// the headroom check) over the live level engine, set up as the desktop
// program sets it up while its wizard is open. An accepted result is stored
// as the desktop program stores it after OK: the calibration in its settings
// record, an entry in the calibration log, the nominal level as the last one
// used. Nothing is stored when the procedure is refused or interrupted.

#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/CliCommands.h"
#include "app/CliCommon.h"
#include "app/DesktopFiles.h"
#include "app/LiveInput.h"
#include "calibration/CalLog.h"
#include "calibration/CalibrationResult.h"
#include "calibration/KalibrierungModel.h"
#include "calibration/WertLevelSource.h"
#include "data/Daten.h"
#include "engine/Calcer.h"
#include "engine/Clock.h"
#include "engine/EngineResults.h"
#include "engine/Levels.h"
#include "engine/SampleRing.h"
#include "engine/WertCreate.h"
#include "presets/SVPreset.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"
#include "shell/ProgramSettings.h"
#include "shell/SingleInstance.h"

namespace sonvera::cli {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kLang = kLangEnglish;
// The nominal levels the wizard's measurement page accepts (dB).
constexpr double kNominalMin = 70.0, kNominalMax = 140.0;
constexpr double kDefaultPreCheckSeconds = 30.0;
// How long the first engine pass may take to come (it runs at a whole second).
constexpr int kStartWaitMs = 3000;
// While the pre-check waits for a usable input, its state is repeated this often.
constexpr auto kHeartbeat = std::chrono::seconds(5);
// The measuring phase's progress is printed at every this many percent.
constexpr int kProgressStepPercent = 20;
// The base name of the desktop program's single-instance lock.
const char* const kProgramInstance = "sonvera";

std::string str(const QString& q) {
    return q.toStdString();
}

// The wizard's texts use CR LF; one line on a terminal.
std::string oneLine(QString t) {
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t.simplified().toStdString();
}

std::string fixed(double v, int decimals) {
    return str(QString::number(v, 'f', decimals));
}

struct Options {
    std::string driver = "pulse";
    CaptureChoice capture;
    double reference = 0;
    double preCheckSeconds = kDefaultPreCheckSeconds;
    std::optional<QString> text;
    bool json = false;
};

Options optionsOf(const ParsedArgs& args) {
    Options o;
    const auto has = [&](const char* name) { return args.options.count(name) > 0; };
    if (!args.positional.empty())
        throw CliError{"unexpected argument '" + args.positional[0] + "'"};
    if (has("driver")) o.driver = args.options.at("driver");
    if (o.driver != "pulse" && o.driver != "demo")
        throw CliError{"--driver: pulse or demo expected"};
    if (has("device")) {
        if (o.driver == "demo") throw CliError{"--device: the demo input has no devices"};
        o.capture.device = args.options.at("device");
    }
    if (has("channel")) {
        const auto c = parseInteger(args.options.at("channel"));
        if (!c || *c < 1 || *c > 2) throw CliError{"--channel: 1 or 2 expected"};
        o.capture.channel = static_cast<int>(*c) - 1;
    }
    if (!has("reference"))
        throw CliError{
            "--reference: the nominal level of the calibrator is needed (e.g. 94 or 114)"};
    const auto ref = parseNumber(args.options.at("reference"));
    if (!ref || *ref < kNominalMin || *ref > kNominalMax)
        throw CliError{"--reference: the nominal level of the calibrator, 70 to 140 dB"};
    o.reference = *ref;
    if (has("seconds")) {
        const auto n = parseNumber(args.options.at("seconds"));
        if (!n || !(*n > 0)) throw CliError{"--seconds: a positive number is needed"};
        o.preCheckSeconds = *n;
    }
    if (has("text")) o.text = QString::fromLocal8Bit(args.options.at("text").c_str());
    o.json = has("json");
    return o;
}

// The highest limit of the built-in set-up's three quantities: a chain whose
// calculated maximum level lies below it cannot show the loudest levels.
double highestLimit() {
    double l = 0;
    for (const TPresetMessung& m : DinPreset().messungen)
        l = std::max(l, m.Rot);
    return l;
}

// The live lines: stdout, or stderr when stdout carries the JSON result.
class Progress {
  public:
    explicit Progress(std::FILE* f) : f_(f) {}
    __attribute__((format(printf, 2, 3))) void line(const char* format, ...) {
        va_list args;
        va_start(args, format);
        std::vfprintf(f_, format, args);
        va_end(args);
        std::fputc('\n', f_);
        std::fflush(f_);
    }

  private:
    std::FILE* f_;
};

// The desktop program's calibration data as found at the start.
struct Stored {
    AppPaths paths;
    QString recordFile, logFile;
    TDaten record;
    TCalLog log;
    std::unique_ptr<ProgramSettings> settings;
};

void loadStored(Stored& s, Progress& out) {
    s.paths = DesktopPaths(true);
    s.recordFile = s.paths.defaultDatenDatei;
    s.logFile = CalLogFile(s.paths);
    if (QFileInfo::exists(s.recordFile)) {
        // Replacing a record that cannot be read would lose the set-up in
        // it (event texts, corrections): the operator decides first.
        if (s.record.LoadFromFile(s.recordFile, TDaten::LoadMode::Header) != TDaten::LoadResult::Ok)
            throw CliError{"the settings record " + str(s.recordFile) +
                           " cannot be read; nothing is stored over it (move it aside, or let the "
                           "desktop program replace it)"};
    } else {
        s.record.InitValues();
    }
    switch (s.log.LoadData(s.logFile)) {
        case LoadOutcome::Loaded:
        case LoadOutcome::Missing:
            break;
        case LoadOutcome::Damaged:
            out.line(
                "Note: the calibration log %s is damaged; its %d whole entries are kept and "
                "its bytes are put aside (.damaged) when the new entry is written",
                str(s.logFile).c_str(), s.log.NumEntries());
            break;
        case LoadOutcome::Unreadable:
            throw CliError{"the calibration log " + str(s.logFile) +
                           " cannot be read; the calibration would not be logged"};
    }
    s.settings = std::make_unique<ProgramSettings>(ProgramSettings::NativeStore(),
                                                   SettingsContext{s.paths.userPfad});
    s.settings->readGroup('B');  // the log preset
    s.settings->readGroup('E');  // the last nominal level
}

// The level engine as the desktop program runs it while the wizard is open:
// a peak window of two samples and a 10 s short period. The levels the
// wizard reads are relative to full scale, so no calibration is set.
class WizardEngine {
  public:
    WizardEngine(SampleRing& ring, EventQueue& queue, int sampleRate)
        : config_(settingsFor(sampleRate)),
          wert_(shared_),
          calcer_(shared_, wert_, ring, config_, queue, gate_, clock_) {
        gate_.setEnabled(true);
    }
    ~WizardEngine() { calcer_.stopThread(); }
    WizardEngine(const WizardEngine&) = delete;
    WizardEngine& operator=(const WizardEngine&) = delete;

    void start(EventQueue& queue) {
        calcer_.startThread();
        const auto until = SteadyClock::now() + std::chrono::milliseconds(kStartWaitMs);
        while (!calcer_.validSetup() && SteadyClock::now() < until)
            queue.take(25);
        if (!calcer_.validSetup()) throw CliError{"the level engine did not start"};
    }
    void stop() { calcer_.stopThread(); }
    TWertCreate& wert() { return wert_; }
    const Clock& clock() const { return clock_; }

  private:
    static EngineSettings settingsFor(int sampleRate) {
        EngineSettings s;
        s.sampleRate = sampleRate;
        s.peakSamples = kPeakWindowPeak;
        s.leqKurzSamples = subBlocksOfSeconds(10);
        return s;
    }

    SettingsEngineConfig config_;
    EngineShared shared_;
    TWertCreate wert_;
    NotifyGate gate_;
    SystemClock clock_;
    TCalcer calcer_;
};

// How the wizard's run ended.
struct RunEnd {
    enum class Kind { Result, Refused, Cancelled, Failed } kind = Kind::Failed;
    std::string message;  // Refused, Failed: why
    int signal = 0;       // Cancelled: the signal
};

// Drives the wizard from its Start on the measurement page until its
// measuring phase has ended (or it is refused or interrupted), ticking every
// 250 ms and printing what the window would show.
RunEnd runProcedure(KalibrierungModel& model, EventQueue& queue, const std::string& device,
                    double preCheckSeconds, Progress& out) {
    const auto tickPeriod = std::chrono::milliseconds(KalibrierungModel::kTickMs);
    const auto preCheckEnd =
        SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                 std::chrono::duration<double>(preCheckSeconds));
    auto next = SteadyClock::now();
    std::string lastState;
    auto lastPrinted = SteadyClock::now();
    int printedPercent = 0;

    model.rightButton();  // Start: the level pre-check
    out.line("Level check: apply the calibrator (%s dB) to the microphone and switch it on",
             fixed(model.GetRefVal(), 1).c_str());
    while (model.isTimerRunning()) {
        next += tickPeriod;
        for (auto now = SteadyClock::now(); now < next && gStopSignal == 0;
             now = SteadyClock::now()) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now);
            for (const auto& [code, arg] : queue.take(static_cast<int>(wait.count()) + 1)) {
                if (code == NotifyCode::AudioNotResponding)
                    return {RunEnd::Kind::Failed, "the audio input '" + device + "' stopped", 0};
                if (code == NotifyCode::EngineError && arg == 0)
                    return {RunEnd::Kind::Failed, "the level engine failed", 0};
            }
        }
        if (gStopSignal != 0) {
            model.cancel();
            return {RunEnd::Kind::Cancelled, {}, gStopSignal};
        }
        model.tick();

        if (model.preCheckRunning()) {
            const bool bad = model.bigLabel() == GetText(textid::wizard::kCalibratorProblem, kLang);
            const std::string state =
                bad ? oneLine(model.bigLabel()) + ": " + oneLine(model.hintLines().join(' '))
                    : "input level good";
            if (state != lastState || SteadyClock::now() - lastPrinted >= kHeartbeat) {
                out.line("Level check: %s", state.c_str());
                lastState = state;
                lastPrinted = SteadyClock::now();
            }
            if (model.rightMode() == ButtonMode::Next) {
                out.line("Level check passed: calculated maximum level %s, crest factor %s dB",
                         oneLine(model.bigLabel()).c_str(), oneLine(model.crestText()).c_str());
                model.rightButton();  // Next: the measuring phase
                out.line("%s (%d s; keep the calibrator still)", oneLine(model.bigLabel()).c_str(),
                         model.progressMax() * KalibrierungModel::kTickMs / 1000);
            } else if (SteadyClock::now() >= preCheckEnd) {
                model.cancel();
                return {RunEnd::Kind::Refused,
                        "the level check did not pass within " + fixed(preCheckSeconds, 0) +
                            " s: " + state,
                        0};
            }
        } else if (model.measuringRunning() && model.progressMax() > 0) {
            const int percent = model.progress() * 100 / model.progressMax();
            if (percent >= printedPercent + kProgressStepPercent && percent < 100) {
                printedPercent = percent - percent % kProgressStepPercent;
                out.line("Calibrating: %d %%", printedPercent);
            }
        }
    }
    return {RunEnd::Kind::Result, {}, 0};
}

void printJson(const KalibrierungModel& m, const QString& warning, const Stored* stored,
               bool demo) {
    const auto field = [](const char* k, const std::string& v) {
        return std::string("  \"") + k + "\": " + v;
    };
    std::string j = "{\n";
    j += field("calibration", jsonNumber(m.GetCalM())) + ",\n";
    j += field("reference", jsonNumber(m.GetRefVal())) + ",\n";
    j += field("crest", jsonNumber(m.crest())) + ",\n";
    j += field("peakLevel", jsonNumber(m.peakLevel())) + ",\n";
    j += field("rmsLevel", jsonNumber(m.rmsLevel())) + ",\n";
    j += field("calculatedMaximum", jsonNumber(m.calculatedMaximum())) + ",\n";
    j += field("time", jsonString(isoTime(m.GetCTM()))) + ",\n";
    j += field("calibrator", jsonString(str(m.GetCalibratorText()))) + ",\n";
    j += field("warning", warning.isEmpty() ? "null" : jsonString(oneLine(warning))) + ",\n";
    j += field("stored", demo ? "false" : "true") + ",\n";
    j += field("settingsRecord", stored ? jsonString(str(stored->recordFile)) : "null") + ",\n";
    j += field("log", stored ? jsonString(str(stored->logFile)) : "null") + "\n}\n";
    std::fputs(j.c_str(), stdout);
}

void printResult(const KalibrierungModel& m, Progress& out) {
    out.line("Calibration value: %s dB", fixed(m.GetCalM(), 2).c_str());
    out.line("Crest factor: %s dB", fixed(m.crest(), 1).c_str());
    out.line("Peak level: %s dB(FS)", fixed(m.peakLevel(), 2).c_str());
    out.line("RMS level: %s dB(FS)", fixed(m.rmsLevel(), 2).c_str());
    out.line("Calculated maximum level: %s dB", fixed(m.calculatedMaximum(), 1).c_str());
    if (!m.resultLogLine().isEmpty()) out.line("%s", oneLine(m.resultLogLine()).c_str());
}

// Stores the accepted calibration as the desktop program does after OK (the
// same function fills the settings record and the log) and writes both at
// once. Returns 0, or 1 after telling on stderr what was not stored and why.
int store(const KalibrierungModel& m, Stored& s, const Clock& clock, Progress& out) {
    TDaten& r = s.record;
    const StoredCalibration result = StoreCalibrationResult(
        r, s.log, m, KalPos::Calibration, true, s.settings->getInt(QStringLiteral("clModePreset")),
        clock.ProgramClock());
    if (const SaveResult saved = r.SaveToFile(s.recordFile, QString()); !saved) {
        std::fprintf(stderr,
                     "sonvera-cli calibrate: the calibration could not be stored in %s: %s; "
                     "nothing was stored\n",
                     str(s.recordFile).c_str(), str(saved.error).c_str());
        return 1;
    }
    out.line("Stored: %s", str(s.recordFile).c_str());
    if (result.logEntry >= 0) {
        if (const SaveResult logged = s.log.SaveData(s.logFile); !logged) {
            std::fprintf(stderr,
                         "sonvera-cli calibrate: the calibration is stored in %s, but the "
                         "calibration log %s could not be written: %s\n",
                         str(s.recordFile).c_str(), str(s.logFile).c_str(),
                         str(logged.error).c_str());
            return 1;
        }
        out.line("Logged: %s", str(s.logFile).c_str());
    }
    // The desktop program asks here whether the corrections still apply;
    // the command line keeps them and says so.
    if (r.GetKorr(kFilterA) != 0.0 || r.GetKorr(kFilterC) != 0.0 || r.GetKorr(kFilterZ) != 0.0)
        out.line(
            "Note: the corrections of the set-up (A %s dB, C %s dB, Z %s dB) were kept; "
            "determine them again if they no longer apply",
            fixed(r.GetKorr(kFilterA), 1).c_str(), fixed(r.GetKorr(kFilterC), 1).c_str(),
            fixed(r.GetKorr(kFilterZ), 1).c_str());
    // The last nominal level is written at once: the settings of the group it
    // belongs to are read on demand and never written with a group.
    if (!s.settings->writeMarker(QString::fromLatin1(kRefValSetting), m.GetRefVal())) {
        std::fprintf(stderr,
                     "sonvera-cli calibrate: the calibration is stored and logged, but the "
                     "nominal level could not be remembered in %s\n",
                     str(s.settings->storeLocation()).c_str());
        return 1;
    }
    return 0;
}

int calibrate(const ParsedArgs& args) {
    const Options o = optionsOf(args);
    const bool demo = o.driver == "demo";
    Progress out(o.json ? stderr : stdout);
    SetCurrentLanguage(kLang);

    // The desktop program keeps the calibration in memory and saves it at
    // its end: a calibration stored beside it would be overwritten. Holding
    // its lock also keeps it from starting until this run has stored.
    SingleInstance instance(QString::fromLatin1(kProgramInstance));
    std::unique_ptr<Stored> stored;
    if (!demo) {
        if (!instance.lockOnly())
            throw CliError{
                "the desktop program is running: it keeps the calibration and would overwrite "
                "what is stored here; calibrate there, or close it first"};
        stored = std::make_unique<Stored>();
        loadStored(*stored, out);
    }

    StopSignals stopSignals;
    EventQueue queue;
    SampleRing ring;
    TWasAudio audio;
    std::unique_ptr<LiveInput> input =
        demo ? openDemo(ring, false) : openPulse(audio, queue, ring, o.capture);
    InputGuard inputGuard(*input);
    out.line("Calibrating from: %s (%d Hz), channel %d", input->name().c_str(), input->sampleRate(),
             o.capture.channel + 1);

    WizardEngine engine(ring, queue, input->sampleRate());
    engine.start(queue);
    WertLevelSource source(engine.wert());
    const Clock& clock = engine.clock();
    KalibrierungModel model(source, stored ? &stored->log : nullptr,
                            [&clock] { return clock.ProgramClock(); });
    model.setHighestLimit(highestLimit());

    // The set-up the desktop program gives its wizard, for the measurement
    // microphone and the calibrator method (the only ones here).
    CalSetup setup;
    if (stored) {
        double refVal = stored->settings->getFloat(QString::fromLatin1(kRefValSetting));
        if (!(refVal > 0)) refVal = kDefaultRefVal;
        setup = CalSetupFor(stored->record, KalPos::Calibration, false, refVal);
    }
    setup.berechnungsArt = CalMethod::CalibratorMode;
    model.SetMode(setup);
    model.SetCalibratorText(o.text ? *o.text : stored ? stored->record.GetCalText() : QString());
    out.line("%s", oneLine(model.statusLeft()).c_str());

    // The wizard's pages up to the measurement page: the description (given
    // with --text), the nominal level.
    model.rightButton();
    model.editNominal(QString::number(o.reference, 'f', 1));
    model.rightButton();
    if (model.page() != CalPage::VGL || model.rightMode() != ButtonMode::Start)
        throw CliError{"--reference: the nominal level " + fixed(o.reference, 1) +
                       " dB is not accepted"};

    const RunEnd end = runProcedure(model, queue, input->name(), o.preCheckSeconds, out);
    engine.stop();
    inputGuard.stop();
    switch (end.kind) {
        case RunEnd::Kind::Result:
            break;
        case RunEnd::Kind::Cancelled:
            std::fprintf(stderr,
                         "sonvera-cli calibrate: interrupted (signal %d); nothing was stored\n",
                         end.signal);
            return 128 + end.signal;
        case RunEnd::Kind::Refused:
        case RunEnd::Kind::Failed:
            std::fprintf(stderr, "sonvera-cli calibrate: %s; nothing was stored\n",
                         end.message.c_str());
            return 1;
    }

    // A warning is accepted only where the wizard offers Apply after it
    // (too little headroom); an unstable level offers none.
    QString warning;
    if (model.page() == CalPage::Warnung) {
        warning = model.warningHeader() + QStringLiteral(": ") + model.warningText();
        model.showNextElapsed();
        if (model.rightMode() != ButtonMode::Apply) {
            std::fprintf(stderr,
                         "sonvera-cli calibrate: %s\nsonvera-cli calibrate: %s\n"
                         "sonvera-cli calibrate: nothing was stored\n",
                         str(model.warningHeader()).c_str(), oneLine(model.warningText()).c_str());
            return 1;
        }
        out.line("Warning: %s", oneLine(warning).c_str());
    } else if (model.page() != CalPage::Ende || model.rightMode() != ButtonMode::Apply) {
        std::fprintf(stderr,
                     "sonvera-cli calibrate: the procedure ended without a result; "
                     "nothing was stored\n");
        return 1;
    }
    model.rightButton();  // Apply
    if (model.modalResult() != ModalResult::Ok) {
        std::fprintf(stderr,
                     "sonvera-cli calibrate: the result was not accepted; nothing was "
                     "stored\n");
        return 1;
    }
    printResult(model, out);
    if (demo) {
        out.line("The demo input is no measurement: nothing was stored");
        if (o.json) printJson(model, warning, nullptr, true);
        return 0;
    }
    const int rc = store(model, *stored, clock, out);
    if (rc == 0 && o.json) printJson(model, warning, stored.get(), false);
    return rc;
}

}  // namespace

void printCalibrateHelp(std::FILE* out) {
    std::fprintf(
        out,
        "Usage: sonvera-cli calibrate --reference DB [options]\n"
        "\n"
        "Calibrates the measuring chain with an acoustic calibrator, as the desktop\n"
        "program's calibration wizard does: apply the calibrator to the microphone and\n"
        "switch it on; a level check waits for a usable input (calculated maximum level,\n"
        "crest factor), then the level is measured for 25 s and must stay within\n"
        "+-1.5 dB. Prints the calibration value (the level that makes the calibrator's\n"
        "tone read its nominal level), the crest factor, the peak and RMS levels and the\n"
        "calculated maximum level. The result is stored where the desktop program keeps\n"
        "it (the calibration in its settings record %s, an entry in its\n"
        "calibration log %s, the nominal level as the last one used), and\n"
        "'sonvera-cli measure' measures with it. Nothing is stored when the level is not\n"
        "stable, the level check does not pass, or SIGINT, SIGTERM or SIGHUP ends the\n"
        "run. A calculated maximum level below the highest limit is told and stored.\n"
        "Refused while the desktop program runs (it would overwrite the result).\n"
        "\n"
        "  --reference DB  the calibrator's nominal level, 70 to 140 dB (e.g. 94, 114)\n"
        "  --driver NAME   pulse (the sound server, default) or demo (a generated signal:\n"
        "                  shows the procedure, stores nothing)\n"
        "  --device ID     capture device (default: the server's default input; see\n"
        "                  'sonvera-cli measure --list-devices')\n"
        "  --channel N     the microphone's channel, 1 (default) or 2\n"
        "  --seconds N     how long the level check may wait for a usable input\n"
        "                  (default %.0f)\n"
        "  --text TEXT     type and serial number of the calibrator (default: the one\n"
        "                  stored with the last calibration)\n"
        "  --json          print the result as one JSON object (progress goes to stderr)\n"
        "\n"
        "Exit status: 0 calibrated and stored, 1 refused or not stored (the reason on\n"
        "stderr), 2 wrong arguments, 128 + the signal when interrupted.\n",
        kSettingsRecordName, kCalLogFileName, kDefaultPreCheckSeconds);
}

int runCalibrate(int argc, char** argv) {
    const ParsedArgs args =
        parseArgs(argc, argv, {"driver", "device", "channel", "reference", "seconds", "text"},
                  {"json", "help"});
    if (args.options.count("help")) {
        printCalibrateHelp(stdout);
        return 0;
    }
    if (!args.error.empty()) {
        std::fprintf(stderr, "sonvera-cli calibrate: %s\n", args.error.c_str());
        return 2;
    }
    try {
        return calibrate(args);
    } catch (const CliError& e) {
        std::fprintf(stderr, "sonvera-cli calibrate: %s\n", e.message.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sonvera-cli calibrate: %s\n", e.what());
        return 1;
    }
}

}  // namespace sonvera::cli
