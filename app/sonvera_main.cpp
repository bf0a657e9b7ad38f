// The desktop program: one instance per user, layout and language from the
// settings, a splash while the main window builds the program, then the
// window until the operator closes it.

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSessionManager>
#include <cstdio>

#include "data/ProgramClock.h"
#include "display/Colors.h"
#include "display/DrawPrimitives.h"
#include "presets/TextTable.h"
#include "shell/AppPaths.h"
#include "shell/ProgramSettings.h"
#include "shell/SVProMaster.h"
#include "shell/SingleInstance.h"
#include "shell/StartUp.h"
#include "shell/TerminationSignals.h"

using namespace sonvera;

namespace {

SettingsContext contextFor(const AppPaths& paths) {
    SettingsContext c;
    c.userPath = paths.userPfad;
    // The first preferred user-interface language decides, as the menus follow it.
    const QStringList ui = QLocale::system().uiLanguages();
    c.systemLanguage = LanguageFromLocale(ui.isEmpty() ? QLocale::system() : QLocale(ui.first()));
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect a = s->availableGeometry();
        c.workLeft = a.left();
        c.workTop = a.top();
        c.workWidth = a.width();
        c.workHeight = a.height();
    }
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sonvera"));
    QApplication::setApplicationDisplayName(QStringLiteral("Sonvera 2023"));
    QApplication::setOrganizationName(QStringLiteral("Sonvera"));

    // A termination signal from here on closes the program in order; before
    // the window exists it is only remembered.
    TerminationSignals termination;

    // A second start raises the first window and hands it its file.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    SingleInstance instance(QStringLiteral("sonvera"));
    if (!instance.acquire(ClassifyCommandLine(arguments).fileToOpen)) return 0;

    const AppPaths paths = StandardAppPaths(QCoreApplication::applicationDirPath());
    auto settings =
        std::make_unique<ProgramSettings>(ProgramSettings::NativeStore(), contextFor(paths));
    settings->readGroup('A');
    SetCurrentLanguage(settings->getInt(QStringLiteral("Lang")) == kLangGerman ? kLangGerman
                                                                               : kLangEnglish);
    SetCurrentLayout(settings->getInt(QStringLiteral("DisplayLayout")));
    SetProgramVersion(getVersionID());
    QApplication::setFont(DisplayFont(9));

    auto* splash = new TStartUp;
    splash->show();
    splash->raise();
    QCoreApplication::processEvents();

    TSVProMaster window(std::move(settings), paths, arguments);
    window.setPreviousSettings(ProgramSettings::PreviousVersionStore());
    window.setSplash(splash);
    QObject::connect(&instance, &SingleInstance::raiseRequested, &window,
                     [&window] { window.bringToFront(); });
    // Queued: the file opens once the request's socket is done with.
    QObject::connect(
        &instance, &SingleInstance::openRequested, &window,
        [&window](const QString& file) { window.openMeasurementFile(file); }, Qt::QueuedConnection);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.setSessionEnding(true); });
    // A termination request closes like the end of the session: no question.
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &window,
                     [&window] { window.requestClose(); });
    if (termination.requested()) window.requestClose();
    if (!window.startUp()) {
        std::fprintf(stderr, "sonvera: the self-test of the file encryption failed\n");
        return 1;
    }
    // A request that came during start-up is carried out now that it has
    // unwound (the event loop that would run a queued close never starts).
    if (window.closeRequested()) {
        window.close();
        return 0;
    }
    window.show();
    return app.exec();
}
