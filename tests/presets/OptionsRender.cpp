// Not a test: renders the measurement options dialog, both tabs in both
// layouts and both languages, into PNG files for a person to look at.
//
//   options_render OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

#include "display/Colors.h"
#include "presets/OptionenMessung.h"
#include "presets/TextTable.h"

using namespace sonvera;

int main(int argc, char** argv) {
    // Qt reads this variable when the application object is built, so it has to be set before
    // that. SONVERA_KEEP_QPA leaves the platform to the caller.
    if (qEnvironmentVariableIsEmpty("SONVERA_KEEP_QPA")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Checked after QApplication is built, because Qt takes its own options out of argc and argv.
    if (argc < 2) {
        std::fprintf(stderr, "usage: options_render OUTPUT_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir user;
    for (int lang : {kLangEnglish, kLangGerman}) {
        SetCurrentLanguage(lang);
        for (int layout : {0, 1}) {
            // Language and layout are set before the dialog exists, and each pairing gets a new
            // handler, model and dialog.
            SetCurrentLayout(layout);
            TSVPresetHandler presets(QString(), user.path());
            OptionenMessungModel model(presets);
            model.Open(TSVPresetHandler::kDinId);
            TOptionenMessung d(model);
            d.show();
            for (int tab : {0, 1}) {
                d.tabs()->setCurrentIndex(tab);
                // Lets the tab change be laid out and painted before the picture is taken.
                QApplication::processEvents();
                // Gives names such as options-de-dark-editor.png, eight files in all.
                const QString name =
                    QStringLiteral("%1/options-%2-%3-%4.png")
                        .arg(out, lang == kLangGerman ? "de" : "en", layout ? "dark" : "sunny",
                             tab ? "editor" : "presets");
                d.grab().save(name);
                std::printf("%s\n", name.toLocal8Bit().constData());
            }
        }
    }
    return 0;
}
