// Not a test: renders the correction text editor in both layouts, for an
// immission location with a text that may be applied and for the
// measurement position with one too short, into PNG files for a person to
// look at.
//
//   editkorr_render OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <cstdio>

#include "calibration/EditKorr.h"
#include "display/Colors.h"
#include "presets/TextTable.h"

using namespace sonvera;

namespace {

bool save(QWidget& w, const QString& file) {
    w.show();
    QApplication::processEvents();
    if (w.grab().save(file)) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("SONVERA_KEEP_QPA")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: editkorr_render OUTPUT_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);

    const struct {
        int lang;
        int mode;
        const char* text;
        const char* name;
    } views[] = {
        {kLangEnglish, 5, "Row 12, left of the FOH tower\n1.2 m above the floor", "immission-en"},
        {kLangEnglish, 8, "Desk", "position-short-en"},
        {kLangGerman, 8, "Mischpult, Mitte Halle 2", "position-de"},
    };
    int written = 0;
    for (int layout : {kLayoutSunny, kLayoutDark}) {
        SetCurrentLayout(layout);
        const QString suffix =
            layout == kLayoutDark ? QStringLiteral("dark") : QStringLiteral("sunny");
        for (const auto& v : views) {
            SetCurrentLanguage(v.lang);
            TEditKorr editor(nullptr);
            editor.SetMode(v.mode);
            editor.SetIt(QString::fromUtf8(v.text));
            if (!save(editor, out + QStringLiteral("/editkorr-%1-%2.png")
                                        .arg(QString::fromLatin1(v.name), suffix)))
                return 1;
            ++written;
        }
    }
    std::printf("%d images in %s\n", written, qPrintable(out));
    return 0;
}
