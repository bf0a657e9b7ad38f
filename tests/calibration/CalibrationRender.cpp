// Not a test: renders every step of the calibration wizard, in both layouts
// and both languages' first (English), into PNG files for a person to look at.
//
//   calibration_render OUTPUT_DIR
//
// Offscreen by default; under a virtual X server the platform's own fonts show:
//   SONVERA_KEEP_QPA=1 QT_QPA_PLATFORM=xcb xvfb-run -a calibration_render OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <cmath>
#include <cstdio>
#include <functional>

#include "calibration/CalLog.h"
#include "calibration/Kalibrierung.h"
#include "display/Colors.h"
#include "engine/Levels.h"
#include "presets/TextTable.h"

using namespace sonvera;

namespace {

// A tone at `rmsDb` dBFS; silence below -190 dB.
class Tone : public CalLevelSource {
  public:
    // The level every shot starts from; a drive function changes it to fake silence, overload or a
    // step while the model is running.
    double rmsDb = -50;
    // Amplitude from dB: -50 gives 10^(-2.5), about 0.00316. The cut below -190 returns an exact
    // zero, where the formula alone would still leave 1e-10 at -200.
    double rms() const { return rmsDb < -190 ? 0.0 : std::pow(10.0, rmsDb / 20); }
    // A sine peaks at the square root of two times its RMS, about 3 dB higher.
    double peak(int) override { return rms() * std::sqrt(2.0); }
    double rmsSlow(int) override { return rms(); }
    // Raises the mean square to 10 / LevelFactor, so a LevelFactor of 10 leaves it unchanged.
    double leqEnergy(int) override { return std::pow(rms() * rms(), 10.0 / LevelFactor); }
};

// One picture: name starts the file name, setup goes to SetMode, and drive then brings the model
// to the wanted state. Drive also gets the tone, so it can change the level between ticks.
struct Shot {
    const char* name;
    CalSetup setup;
    std::function<void(KalibrierungModel&, Tone&)> drive;
};

// n is an upper limit: ticking ends as soon as the model stops its timer, so callers can pass a
// generous count.
void ticks(KalibrierungModel& m, int n) {
    for (int i = 0; i < n && m.isTimerRunning(); ++i)
        m.tick();
}

// Expects the model on the description page. A setup that opens on the choice page needs one more
// press first, as in shot 15.
void toMeasurementPage(KalibrierungModel& m) {
    m.rightButton();  // description -> nominal level
    m.rightButton();  // nominal level -> measurement page
}

void measured(KalibrierungModel& m) {
    toMeasurementPage(m);
    // This press starts the precheck; the one after its ticks starts the measurement.
    m.rightButton();
    ticks(m, 8);
    m.rightButton();
    ticks(m, 120);
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, whose constructor loads the platform plugin. A
    // QT_QPA_PLATFORM set by the caller is replaced unless SONVERA_KEEP_QPA is non-empty.
    if (qEnvironmentVariableIsEmpty("SONVERA_KEEP_QPA")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: calibration_render OUTPUT_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    SetCurrentLanguage(kLangEnglish);

    CalSetup one;
    one.lastRefVal = 94;
    one.lastKalVal = 143.8;
    one.lastCalTimeM = 46000.4;
    // Copies the last calibration values set above, so the setups differ only in the fields
    // changed below.
    CalSetup two = one;
    two.newCalMode = 1;
    two.showVgl = true;
    CalSetup checkAfter = one;
    checkAfter.kalPos = KalPos::CheckAfter;
    CalSetup checkBefore = one;
    checkBefore.kalPos = KalPos::CheckBefore;

    const Shot shots[] = {
        {"01-choice-two-mics", two, [](KalibrierungModel&, Tone&) {}},
        {"02-description", one, [](KalibrierungModel&, Tone&) {}},
        {"03-nominal-level", one, [](KalibrierungModel& m, Tone&) { m.rightButton(); }},
        {"04-nominal-level-out-of-range", one,
         [](KalibrierungModel& m, Tone&) {
             m.rightButton();
             m.editNominal(QStringLiteral("9"));
         }},
        {"05-meter-reading", two,
         [](KalibrierungModel& m, Tone&) {
             // Chosen before the presses, since they leave the choice and description pages and
             // the method decides which page follows.
             m.setMethod(CalMethod::MeterCompareMode);
             m.rightButton();
             m.rightButton();
         }},
        {"06-apply-calibrator", one, [](KalibrierungModel& m, Tone&) { toMeasurementPage(m); }},
        {"07-precheck-no-signal", one,
         [](KalibrierungModel& m, Tone& t) {
             // Below the -190 cut, so the precheck sees exact zeros from its first tick.
             t.rmsDb = -200;
             toMeasurementPage(m);
             m.rightButton();
             ticks(m, 4);
         }},
        {"08-precheck-passed", one,
         [](KalibrierungModel& m, Tone&) {
             toMeasurementPage(m);
             m.rightButton();
             ticks(m, 8);
         }},
        {"09-measuring", one,
         [](KalibrierungModel& m, Tone&) {
             toMeasurementPage(m);
             m.rightButton();
             ticks(m, 8);
             m.rightButton();
             // Stops well short of the 120 ticks allowed for a full run, so the picture catches
             // the measurement under way.
             ticks(m, 40);
         }},
        {"10-result", one, [](KalibrierungModel& m, Tone&) { measured(m); }},
        {"11-headroom-warning", one,
         [](KalibrierungModel& m, Tone& t) {
             t.rmsDb = -20;
             measured(m);
             m.showNextElapsed();
         }},
        {"12-unstable", one,
         [](KalibrierungModel& m, Tone& t) {
             toMeasurementPage(m);
             m.rightButton();
             ticks(m, 8);
             m.rightButton();
             ticks(m, 20);
             // A step of 4 dB in the middle of the measurement, after the precheck has passed at
             // the steady level.
             t.rmsDb = -46;
             ticks(m, 2);
             m.showNextElapsed();
         }},
        {"13-check-before", checkBefore, [](KalibrierungModel&, Tone&) {}},
        {"14-check-after-result", checkAfter,
         [](KalibrierungModel& m, Tone& t) {
             // 0.8 dB above the default tone, which gives the check a deviation to show. Checks
             // open on the measurement page, so the first press already starts the precheck.
             t.rmsDb = -49.2;
             m.rightButton();
             ticks(m, 8);
             m.rightButton();
             ticks(m, 120);
             m.showNextElapsed();
         }},
        {"15-second-mic-ready", two,
         [](KalibrierungModel& m, Tone&) {
             m.rightButton();  // choice
             measured(m);
             m.rightButton();  // Next: on to R
         }},
    };

    int written = 0;
    for (int layout : {kLayoutSunny, kLayoutDark}) {
        SetCurrentLayout(layout);
        for (const Shot& s : shots) {
            // Fresh objects per shot keep a changed level or log entry out of the next picture.
            // Tone and log are declared before the model that uses them, so they are destroyed
            // after it.
            Tone tone;
            TCalLog log;
            log.AddKal(143.2, QStringLiteral("CAL-94 #4711"), {}, CalMode::Calibration, 45990.5);
            // The fixed clock keeps time-dependent texts the same from run to run.
            KalibrierungModel model(tone, &log, [] { return 46001.6; });
            model.setHighestLimit(135);
            model.SetMode(s.setup);
            model.SetCalibratorText(QStringLiteral("Class 1 calibrator, type CAL-94, serial 4711"));
            s.drive(model, tone);
            // Built only after drive has finished, so the window shows the state reached and not
            // the way there.
            TKalibrierung window(model);
            window.show();
            // No event loop runs here, so the pending show and layout events are handled by hand
            // before the grab.
            app.processEvents();
            const QString file = out + QStringLiteral("/%1-%2.png")
                                           .arg(QString::fromLatin1(s.name),
                                                layout == kLayoutDark ? QStringLiteral("dark")
                                                                      : QStringLiteral("sunny"));
            if (!window.grab().save(file)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
            ++written;
        }
    }
    std::printf("%d images in %s\n", written, qPrintable(out));
    return 0;
}
