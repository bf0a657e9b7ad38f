// The whole desktop program measuring the demo input with the main window
// and its history graph shown: prints the share of one core that the
// process used while measuring (user + system CPU time over wall time).
//
//   sonvera_desktop_load [SECONDS]     default 60
//
// Not a test: it never gates on a figure. Run it on the release build with
// QT_QPA_PLATFORM=offscreen (or under Xvfb) on an otherwise idle machine.
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "calibration/IKal.h"
#include "calibration/ILevel.h"
#include "display/InfoWindow.h"
#include "display/PadButton.h"
#include "presets/TextTable.h"
#include "shell/SVProMaster.h"
#include "tests/support/CalibratedSetup.h"

using namespace sonvera;

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    SetCurrentLanguage(kLangEnglish);
    const AppPaths paths = MakeAppPaths(dir.path(), dir.filePath(QStringLiteral("data")),
                                        dir.filePath(QStringLiteral("docs")));
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    auto settings = test::SettingsWithoutReminders(dir.filePath(QStringLiteral("s.ini")));
    settings->writeMarker(QStringLiteral("Verzeichnis"), out);
    if (!test::SaveCalibratedSettingsRecord(paths.defaultDatenDatei,
                                            {.corrections = true, .valueEverySecond = true})
             .ok) {
        std::fprintf(stderr, "the settings record could not be saved\n");
        return 1;
    }
    TSVProMaster window(std::move(settings), paths, QStringList{});
    if (!window.startUp()) return 1;
    CloseInfoWindow();
    window.resize(1280, 800);
    window.show();

    // The start check and the headroom warning are answered with "start".
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            if (auto* k = qobject_cast<TiKal*>(w))
                QTest::mouseClick(k->startButton(), Qt::LeftButton);
            if (auto* l = qobject_cast<TiLevel*>(w))
                QTest::mouseClick(l->startButton(), Qt::LeftButton);
        }
    });
    answer.start(10);
    window.runCommand(Command::StartMeasurement);
    answer.stop();
    if (!window.core().GetMessungLaeuft()) {
        std::fprintf(stderr, "the measurement did not start\n");
        return 1;
    }

    // The first seconds fill the pipeline; the figure is taken after them.
    QTimer::singleShot(2000, [&] {
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QTimer::singleShot(seconds * 1000, [&, cpu0, wall] {
            const double cpu = cpuSeconds() - cpu0;
            const double elapsed = static_cast<double>(wall.elapsed()) / 1000.0;
            std::printf("measuring %.1f s: %.2f s CPU = %.2f %% of one core, %d values stored\n",
                        elapsed, cpu, 100.0 * cpu / elapsed,
                        window.core().measurementRecord()->GetWerteAnzahl());
            window.setSessionEnding(true);
            window.core().session().StopMessung(StopMode::EndTime);
            app.quit();
        });
    });
    return app.exec();
}
