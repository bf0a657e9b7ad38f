// Not a test: renders the correction procedure's pages, in both layouts,
// into PNG files for a person to look at. The levels are scripted: two
// microphones 6 dB apart in A, or one microphone measured at two places.
//
//   korr_render OUTPUT_DIR
//
// Offscreen by default; under a virtual X server the platform's own fonts show:
//   SONVERA_KEEP_QPA=1 QT_QPA_PLATFORM=xcb xvfb-run -a korr_render OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <functional>

#include "calibration/GetKorr.h"
#include "calibration/KorrLocation.h"
#include "display/Colors.h"
#include "presets/TextTable.h"

using namespace sonvera;

namespace {

// Input 1 at -30 dBFS; input 2 (the reference) `diffDb` apart in A, the
// other weightings a little less.
class Levels : public KorrLevelSource {
  public:
    double rms1 = std::pow(10.0, -30.0 / 20), diffDb = -6.0;
    double refScale = 1;  // a change of the reference alone
    double rmsSlow(int input) override { return input == 2 ? rms1 * ratio(0) * refScale : rms1; }
    void startGetKorr() override {}
    bool getKorrVal(double& a, double& c, double& z) override {
        a = c = z = rms1;
        return true;
    }
    void getKorrVgl(double& a, double& c, double& z) override {
        a = rms1 * ratio(0);
        c = rms1 * ratio(1);
        z = rms1 * ratio(2);
    }
    void stopGetKorr(double& a, double& c, double& z) override { getKorrVal(a, c, z); }

  private:
    double ratio(int w) const { return std::pow(10.0, (diffDb + 2.0 * w) / 20); }
};

class Silent : public KorrSignalOutput {
  public:
    void setSignal(bool) override {}
    void setLevel(int) override {}
};

class Answers : public KorrQuestions {
  public:
    bool reuseLocations(const QString&, const QString&, const QString&, const QString&) override {
        return false;
    }
    bool removeLocation(const QString&, const QString&, const QString&, const QString&) override {
        return false;
    }
};

struct Shot {
    const char* name;
    bool twoMics;
    std::function<void(GetKorrModel&, Levels&)> drive;
};

void ticks(GetKorrModel& m, int n) {
    for (int i = 0; i < n && m.measureTimerRunning(); ++i)
        m.tick();
}

void describe(GetKorrModel& m, const QString& text) {
    m.setMemo(text);
    m.next();
}

// Method 3 up to its running measurement.
void toDualMeasuring(GetKorrModel& m) {
    m.setMethod(korrmode::kTwoMics);
    m.next();  // information
    m.next();  // configuration
    m.next();  // description of the immission location
    describe(m, QStringLiteral("Front row, left of the stage, at ear height"));
    describe(m, QStringLiteral("Mixing desk, row 12"));
    m.next();  // start
    ticks(m, 2);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("SONVERA_KEEP_QPA")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: korr_render OUTPUT_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    SetCurrentLanguage(kLangEnglish);

    const Shot shots[] = {
        {"01-method", true, [](GetKorrModel&, Levels&) {}},
        {"02-configuration", true,
         [](GetKorrModel& m, Levels&) {
             m.setMethod(korrmode::kTwoMics);
             m.next();
             m.next();
         }},
        {"03-description-too-short", true,
         [](GetKorrModel& m, Levels&) {
             m.setMethod(korrmode::kTwoMics);
             m.next();
             m.next();
             m.next();
             m.setMemo(QStringLiteral("Front"));
         }},
        {"04-measuring-two-mics", true,
         [](GetKorrModel& m, Levels&) {
             toDualMeasuring(m);
             ticks(m, 60);
         }},
        {"05-location-list", true,
         [](GetKorrModel& m, Levels&) {
             toDualMeasuring(m);
             ticks(m, 200);  // accepted at once: into the store, on to the list
         }},
        {"06-level-varies", true,
         [](GetKorrModel& m, Levels& l) {
             toDualMeasuring(m);
             ticks(m, 40);
             l.refScale = 0.25;
             ticks(m, 2);
             m.errorTimerElapsed();
         }},
        {"07-result", true,
         [](GetKorrModel& m, Levels&) {
             toDualMeasuring(m);
             ticks(m, 200);
             m.next();  // the list's Next: the store's references
         }},
        {"08-positive", true,
         [](GetKorrModel& m, Levels& l) {
             l.diffDb = 1.5;
             toDualMeasuring(m);
             ticks(m, 200);
         }},
        {"09-serial-position", false,
         [](GetKorrModel& m, Levels&) {
             m.setMethod(korrmode::kSerial);
             m.next();  // configuration
             m.next();  // description
             describe(m, QStringLiteral("Front row, left of the stage"));
             m.next();  // immission measurement
             ticks(m, 200);
             m.next();  // into the store, the list
             m.next();  // description of the position
             describe(m, QStringLiteral("Mixing desk, row 12"));
         }},
    };

    int written = 0;
    for (int layout : {kLayoutSunny, kLayoutDark}) {
        SetCurrentLayout(layout);
        for (const Shot& s : shots) {
            QTemporaryDir dir;
            Levels levels;
            Silent output;
            Answers answers;
            TKorrLocation store(dir.path());
            GetKorrModel model(levels, output, answers, store, [] { return 46001.6; });
            KorrSetup setup;
            setup.canDual = s.twoMics;
            setup.calVal = setup.vMicCalVal = 130;
            model.SetMode(setup);
            model.start();
            s.drive(model, levels);
            TaKorr window(model, dir.path());
            window.show();
            app.processEvents();
            const QString file = out + QStringLiteral("/korr-%1-%2.png")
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
