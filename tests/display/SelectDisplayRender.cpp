// Renders the display selection window to PNG files for a person to look at:
// in both layouts, in English and German, with the lower left field's mode
// selected and with no selection.
//
//   select_display_render OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <QImage>
#include <cstdio>

#include "display/Colors.h"
#include "display/SelectDisplay.h"
#include "engine/EngineConfig.h"
#include "presets/TextTable.h"

using namespace sonvera;

// Walks two layouts times three shots and writes one PNG for each of the six combinations. Layout
// and language are global settings, so both are set before a window is built, and a new window per
// shot keeps one shot's selection out of the next. A missing argument ends the run with 2; a
// failed save ends it at once with 1, leaving the earlier pictures in place.
int main(int argc, char** argv) {
    // The platform plugin is chosen while QApplication is constructed, so the variable must be set
    // before that.
    if (qEnvironmentVariableIsEmpty("SONVERA_KEEP_QPA")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: select_display_render OUTPUT_DIR\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outDir);
    struct Shot {
        int lang, mode, field;
        const char* name;
    };
    const Shot shots[] = {{kLangEnglish, 20, 3, "en_selected"},
                          {kLangGerman, 14, 1, "de_selected"},
                          {kLangEnglish, 0, 2, "en_none"}};
    for (int layout : {kLayoutSunny, kLayoutDark}) {
        SetCurrentLayout(layout);
        for (const Shot& s : shots) {
            SetCurrentLanguage(s.lang);
            TSelectDisplay w;
            w.setFilters(kFilterA, kFilterC);
            w.SetCurrentId(s.mode, s.field);
            w.show();
            // Lets pending show and layout events run before the window is grabbed.
            QApplication::processEvents();
            const QString file = QDir(outDir).filePath(
                QStringLiteral("select_display_%1_%2.png")
                    .arg(layout == kLayoutSunny ? QStringLiteral("sunny") : QStringLiteral("dark"),
                         QLatin1String(s.name)));
            if (!w.grab().toImage().save(file)) {
                std::fprintf(stderr, "could not write %s\n", qPrintable(file));
                return 1;
            }
            std::printf("%s (%dx%d)\n", qPrintable(file), w.width(), w.height());
        }
    }
    return 0;
}
