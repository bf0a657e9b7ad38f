// sonvera-cli measure: measures live from the sound server (or the demo
// input) without a window. Prints one line per stored value, and at the end
// (the given duration, SIGINT or SIGTERM) stops the engine with its stop
// protocol, prints the summary and optionally saves the measurement file.

#include <QString>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CliCommon.h"
#include "DemoInput.h"
#include "EngineOptions.h"
#include "MeasurementReport.h"
#include "RecordFromRun.h"
#include "TextTable.h"
#include "ValueCollector.h"
#include "uCalcer.h"
#include "uSVType.h"
#include "uWasThreat.h"
#include "uWertCreate.h"
#include "wasAudio.h"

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
// How long the engine may take to confirm its stop.
constexpr int kStopWaitMs = 2500;
// How long the first engine pass may take to come (it runs at a whole second).
constexpr int kStartWaitMs = 3000;

// Text ids of the operator messages used here.
constexpr int kTextNotResponding = 199;  // "The audio device is not responding:"
constexpr int kTextInputStopped = 200;   // "Audio input has stopped."
constexpr int kTextVolumeChanged = 857;  // "Input volume changed"
constexpr int kTextDeviceStopped = 25;   // "Audio Device stopped"

volatile std::sig_atomic_t gStopRequested = 0;
extern "C" void onStopSignal(int) {
    gStopRequested = 1;
}

// Installs the stop handlers for SIGINT and SIGTERM for the lifetime of the
// measurement and restores the previous ones.
class StopSignals {
  public:
    StopSignals() {
        gStopRequested = 0;
        struct sigaction sa {};
        sa.sa_handler = onStopSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &oldInt_);
        sigaction(SIGTERM, &sa, &oldTerm_);
    }
    ~StopSignals() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

// Collects the codes of the engine and the driver for the main thread.
class EventQueue final : public NotifySink {
  public:
    void post(int code, int64_t arg) noexcept override {
        try {
            {
                std::lock_guard lock(m_);
                events_.emplace_back(code, arg);
            }
            cv_.notify_one();
        } catch (...) {
        }
    }
    std::vector<std::pair<int, int64_t>> take(int waitMs) {
        std::unique_lock lock(m_);
        cv_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return !events_.empty(); });
        return std::exchange(events_, {});
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::pair<int, int64_t>> events_;
};

std::string text(int id) {
    return GetText(id, kLang).toStdString();
}

// --- inputs

// A running source of samples: the demo or a sound-server capture stream.
class LiveInput {
  public:
    virtual ~LiveInput() = default;
    virtual std::string name() const = 0;
    virtual int sampleRate() const = 0;
    virtual int64_t frames() const = 0;
    virtual void stop() = 0;
};

class DemoLive final : public LiveInput {
  public:
    DemoLive(SampleRing& ring, bool twoMics) : demo_(ring, twoMics) { demo_.start(); }
    std::string name() const override { return text(kDemoDeviceTextId); }
    int sampleRate() const override { return DemoInput::kSampleRate; }
    int64_t frames() const override { return demo_.framesWritten(); }
    void stop() override { demo_.stop(); }

  private:
    DemoInput demo_;
};

class PulseLive final : public LiveInput {
  public:
    PulseLive(TWasAudio& audio, SampleRing& ring, CaptureRouting routing)
        : audio_(audio), info_(audio.GetInInfo()), in_(audio, ring, routing) {}
    std::string name() const override { return info_.Name; }
    int sampleRate() const override { return static_cast<int>(info_.sr); }
    int64_t frames() const override { return in_.framesCaptured(); }
    void stop() override {
        // The stream first, so the thread's wait ends at once; then the thread.
        audio_.StopIn();
        in_.Terminate();
        in_.WaitFor();
    }

  private:
    TWasAudio& audio_;
    TDevInfo info_;
    TwasIn in_;
};

std::string requireServer(TWasAudio& audio, EventQueue* sink) {
    if (!audio.Init(sink, notify::kSessionEvent, false) && audio.Num_in() == 0)
        throw Failure{"no capture device available from the sound server: " + audio.LastError()};
    return audio.GetInDefault();
}

int listDevices(const std::string& driver) {
    if (driver == "demo") {
        std::printf("%-40s %s (default)\n", kDemoDeviceId, text(kDemoDeviceTextId).c_str());
        return 0;
    }
    TWasAudio audio;
    const std::string def = requireServer(audio, nullptr);
    for (int i = 0; i < audio.Num_in(); ++i) {
        const TDeviceInfo d = audio.Get_Info_In(i);
        std::printf("%-40s %s%s%s\n", d.DeviceId.c_str(), d.DeviceName.c_str(),
                    d.IsMono ? " (mono)" : "", d.DeviceId == def ? " (default)" : "");
    }
    return 0;
}

// Routing of a two-channel stream from the engine options (0-based channels).
CaptureRouting routingFor(const EngineSetup& setup, const TDeviceInfo& device) {
    const int channels = device.IsMono ? 1 : 2;
    if (setup.channel >= channels || setup.refChannel >= channels)
        throw Failure{"'" + device.DeviceId + "' has " + std::to_string(channels) +
                      " channel(s); choose --channel" +
                      (channels == 1 ? " 1 without --ref-channel" : " 1 or 2")};
    return CaptureRouting{setup.channel == 0, setup.refChannel >= 0};
}

std::unique_ptr<LiveInput> openPulse(TWasAudio& audio, EventQueue& sink, SampleRing& ring,
                                     const EngineSetup& setup, const ParsedArgs& args) {
    const std::string def = requireServer(audio, &sink);
    const auto it = args.options.find("device");
    const std::string device = it != args.options.end() ? it->second : def;
    const int id = audio.GetInId(device);
    if (id < 0 && it == args.options.end())
        throw Failure{"the sound server's default input '" + device +
                      "' is no capture device (a monitor of an output is none); choose one with "
                      "--device (see --list-devices)"};
    if (id < 0) throw Failure{"no capture device '" + device + "' (see --list-devices)"};
    const CaptureRouting routing = routingFor(setup, audio.Get_Info_In(id));
    const int r = audio.Init_Capture(audio.Guid_in(id));
    if (r != kWasOk) throw Failure{"cannot open '" + device + "': " + audio.LastError()};
    return std::make_unique<PulseLive>(audio, ring, routing);
}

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

struct Session {
    std::vector<std::string> events;  // for the measurement record
    bool deviceLost = false;
    bool engineFailed = false;
};

class LiveMeasurement {
  public:
    LiveMeasurement(const EngineSettings& engine, SampleRing& ring, EventQueue& queue,
                    std::FILE* live)
        : config_(engine),
          labels_(labelsOf(engine)),
          queue_(queue),
          live_(live),
          wert_(shared_),
          calcer_(shared_, wert_, ring, &config_, queue_, gate_, clock_) {
        gate_.setEnabled(true);
    }
    ~LiveMeasurement() { calcer_.stopThread(); }

    // Starts the engine; false when it refuses the set-up.
    bool start() {
        calcer_.ResetCalculation(0);
        calcer_.startThread();
        const auto until = SteadyClock::now() + std::chrono::milliseconds(kStartWaitMs);
        while (!calcer_.validSetup() && SteadyClock::now() < until)
            handle(queue_.take(25));
        startTime_ = clock_.ProgramClock();
        return calcer_.validSetup();
    }

    // Runs until the duration (seconds <= 0: none) or a stop signal, or until
    // the device is lost.
    void run(double seconds) {
        const auto t0 = SteadyClock::now();
        while (!gStopRequested && !session_.deviceLost && !session_.engineFailed) {
            if (seconds > 0 && SteadyClock::now() - t0 >= std::chrono::duration<double>(seconds))
                break;
            handle(queue_.take(100));
        }
    }

    // The stop protocol: ask for the stop, wait for the engine's confirmation
    // at most 2.5 s, then end its thread and take what it handed over last.
    bool stop() {
        calcer_.StopIt();
        const bool confirmed = shared_.CalcStopEvent.waitFor(kStopWaitMs);
        calcer_.stopThread();
        stopTime_ = clock_.ProgramClock();
        handle(queue_.take(0));
        if (confirmed) collected_.takeFinalBlock();
        return confirmed;
    }

    Session& session() { return session_; }
    const ValueCollector& collected() const { return collected_; }
    const TWertCreate& wert() const { return wert_; }
    TDateTime startTime() const { return startTime_; }
    TDateTime stopTime() const { return stopTime_; }

  private:
    void handle(const std::vector<std::pair<int, int64_t>>& events) {
        for (const auto& [code, arg] : events) {
            if (const TSaveIT6* v = collected_.take(code, arg)) {
                printValue(*v);
            } else if (code == notify::kAudioNotResponding) {
                session_.deviceLost = true;
            } else if (code == notify::kSessionEvent && arg != kSessionStateChanged) {
                session_.events.push_back(text(kTextVolumeChanged));
                std::fprintf(live_, "%s  %s\n", textTime(clock_.ProgramClock()).c_str(),
                             text(kTextVolumeChanged).c_str());
            } else if (code == notify::kEngineError) {
                session_.engineFailed = true;
            }
        }
        std::fflush(live_);
    }

    void printValue(const TSaveIT6& v) {
        std::fprintf(live_, "%s  %s %5.1f%s  %s %5.1f%s  %s %5.1f%s\n",
                     textTime(v.TimeStamp).c_str(), labels_.leq.c_str(), v.leq,
                     labels_.leqUnit.c_str(), labels_.leqK.c_str(), v.LeqK, labels_.leqUnit.c_str(),
                     labels_.peak.c_str(), v.Peak, labels_.peakUnit.c_str());
    }

    SettingsEngineConfig config_;
    Labels labels_;
    EventQueue& queue_;
    std::FILE* live_;
    SystemClock clock_;
    NotifyGate gate_;
    EngineShared shared_;
    TWertCreate wert_;
    TCalcer calcer_;
    ValueCollector collected_{wert_};
    Session session_;
    TDateTime startTime_ = 0, stopTime_ = 0;
};

// --- the measurement record

void saveRecord(const std::string& path, const EngineSetup& setup, const std::string& device,
                LiveMeasurement& m, const MeasurementResult& result) {
    TDaten rec;
    fillRecord(rec, setup, result, m.startTime(), m.stopTime(), QString::fromStdString(device));
    for (const auto& ev : m.session().events)
        rec.AddSms(QString::fromStdString(ev));
    rec.SetSaveName(QString::fromStdString(path));
    if (!rec.SaveToFile(QString::fromStdString(path), QString()))
        throw Failure{"cannot write the measurement file " + path};
}

std::optional<double> secondsOption(const ParsedArgs& args) {
    const auto it = args.options.find("seconds");
    if (it == args.options.end()) return std::nullopt;
    const auto n = parseNumber(it->second);
    if (!n || *n <= 0) throw Failure{"--seconds: a positive number is needed"};
    return n;
}

int measure(ParsedArgs args) {
    const std::string driver = args.options.count("driver") ? args.options.at("driver") : "pulse";
    if (driver != "pulse" && driver != "demo") throw Failure{"--driver: pulse or demo expected"};
    if (args.options.count("list-devices")) return listDevices(driver);
    if (!args.positional.empty()) throw Failure{"unexpected argument '" + args.positional[0] + "'"};
    if (args.options.count("start")) throw Failure{"--start applies to recordings (analyze) only"};
    if (driver == "demo" && args.options.count("device"))
        throw Failure{"--device: the demo input has no devices"};
    args.options.emplace("calibration", kUncalibratedValue);
    EngineSetup setup = buildEngineSetup(args);
    const std::optional<double> seconds = secondsOption(args);
    const bool json = args.options.count("json") > 0;
    std::FILE* live = json ? stderr : stdout;

    StopSignals stopSignals;
    EventQueue queue;
    SampleRing ring;
    TWasAudio audio;
    std::unique_ptr<LiveInput> input = driver == "demo"
                                           ? std::make_unique<DemoLive>(ring, setup.refChannel >= 0)
                                           : openPulse(audio, queue, ring, setup, args);
    const std::string device = input->name();
    setup.engine.sampleRate = input->sampleRate();
    for (auto& [k, v] : setup.effective)
        if (k == "start") v = textTime(SystemClock().ProgramClock());
    std::fprintf(live, "Measuring from: %s (%d Hz)\n", device.c_str(), input->sampleRate());
    std::fflush(live);

    LiveMeasurement m(setup.engine, ring, queue, live);
    if (!m.start()) {
        input->stop();
        throw Failure{"the engine cannot measure this set-up at " +
                      std::to_string(input->sampleRate()) +
                      " Hz (a moving window or short period longer than 3750 s, or fixed "
                      "periods shorter than a minute)"};
    }
    const int64_t firstFrame = input->frames();
    m.run(seconds.value_or(0));
    const bool confirmed = m.stop();
    const int64_t measured = input->frames() - firstFrame;
    input->stop();

    Session& s = m.session();
    if (s.deviceLost) {
        s.events.push_back(text(kTextDeviceStopped));
        std::fprintf(stderr, "sonvera-cli measure: %s\n%s\n%s\n", text(kTextNotResponding).c_str(),
                     device.c_str(), text(kTextInputStopped).c_str());
    } else if (!confirmed) {
        std::fprintf(stderr,
                     "sonvera-cli measure: the engine did not confirm its stop within 2.5 s; "
                     "the last partial value is missing\n");
    }
    if (s.engineFailed) std::fprintf(stderr, "sonvera-cli measure: the level engine failed\n");

    const MeasurementResult result{input->sampleRate(),
                                   static_cast<double>(measured) / input->sampleRate(),
                                   m.collected().values(), m.collected().blocks(), m.wert()};
    if (json)
        printReportJson(setup, result);
    else
        printReportTables(result);
    if (args.options.count("out")) saveRecord(args.options.at("out"), setup, device, m, result);
    return (s.deviceLost || s.engineFailed) ? 1 : 0;
}

void printMeasureHelp(std::FILE* out) {
    std::fprintf(out,
                 "Usage: sonvera-cli measure [options]\n\n"
                 "Measures live from the sound server or the demo input until --seconds have "
                 "passed or SIGINT/SIGTERM arrives; prints one line per stored value and the "
                 "summary at the end.\n\nOptions:\n");
    const std::pair<const char*, const char*> own[] = {
        {"driver", "pulse (the sound server, default) or demo (generated signal, no measurement)"},
        {"device", "capture device id (default: the server's default input)"},
        {"list-devices", "list the capture devices with their ids and the default"},
        {"seconds", "measure this long (default: until SIGINT or SIGTERM)"},
        {"out", "save the measurement file (.svm) here"},
        {"json", "print the summary as one JSON object (live lines go to stderr)"},
    };
    for (const auto& [name, help] : own)
        std::fprintf(out, "  --%-15s %s\n", name, help);
    printEngineOptions(out, {{"calibration", kUncalibratedValue}});
    std::fprintf(out,
                 "\nLive, --calibration defaults to %s dB, the instrument's value before any "
                 "calibration, and --start does not apply (the measurement starts now).\n",
                 kUncalibratedValue);
}

}  // namespace

int runMeasure(int argc, char** argv) {
    std::vector<std::string> valued = engineOptionNames();
    for (const char* o : {"driver", "device", "seconds", "out"})
        valued.emplace_back(o);
    const ParsedArgs args = parseArgs(argc, argv, valued, {"json", "help", "list-devices"});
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
