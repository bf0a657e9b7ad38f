// Not a test: renders every page of the options dialog and the basic
// settings dialog, in both layouts and both languages, into PNG files for a
// person to look at. The address page shows two made-up adapters.
//
//   options_dialog_render OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

#include "data/Daten.h"
#include "display/Colors.h"
#include "network/DMXVal.h"
#include "network/IpHandling.h"
#include "presets/TextTable.h"
#include "shell/Grundeinstellung.h"
#include "shell/ProgramSettings.h"
#include "shell/SvpOptionen.h"

using namespace sonvera;

namespace {

// Builds one made-up entry for the address page, so that the page does not depend on the adapters
// of the computer that renders it; `on` marks the address as selected.
TnetInfo adapter(const char* ip, const char* name, const char* info, bool on) {
    TnetInfo n;
    n.ipV4 = QLatin1String(ip);
    n.adapter = QLatin1String(name);
    n.info = QLatin1String(info);
    n.selected = on;
    return n;
}

// Pending events run first, so that a page just selected or a dialog just shown is laid out before
// grab() paints it.
void save(QWidget& w, const QString& file) {
    QApplication::processEvents();
    w.grab().save(file);
    std::printf("%s\n", file.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
    // Has to happen before the QApplication exists, because its constructor loads the platform
    // plugin. A non-empty SONVERA_KEEP_QPA leaves the choice to the environment.
    if (qEnvironmentVariableIsEmpty("SONVERA_KEEP_QPA")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: options_dialog_render OUTPUT_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    // Holds the settings file for this run only; declared before `settings`, it is removed after
    // them.
    QTemporaryDir tmp;
    ProgramSettings settings(
        std::make_unique<QSettings>(tmp.filePath(QStringLiteral("s.ini")), QSettings::IniFormat),
        SettingsContext{QStringLiteral("/home/operator/Documents/Sonvera"), 2});
    for (char g : {'A', 'B', 'C', 'D'})
        settings.readGroup(g);
    settings.set(QStringLiteral("useTwoMics"), true);
    TDaten record;
    TDMXData dmx;
    record.SetDrawInterval(10);
    TIpHandling ips(
        {adapter("192.168.178.24", "enp3s0", "enp3s0: Network adapter, 1000 Mbit/s", true),
         adapter("10.42.0.1", "wlp2s0", "wlp2s0: Wireless LAN", false),
         adapter("127.0.0.1", "lo", "lo: Loopback", false)});
    // Language and layout are set before the dialogs are built, and both dialogs are built anew
    // for each of the four combinations, which gives 4 * (kOptionPageCount + 1) pictures.
    for (int lang : {kLangEnglish, kLangGerman}) {
        SetCurrentLanguage(lang);
        const char* l = lang == kLangGerman ? "de" : "en";
        for (int layout : {0, 1}) {
            SetCurrentLayout(layout);
            const char* look = layout ? "dark" : "sunny";
            // The dialog works on this model and not on a copy, so the model is declared first and
            // outlives it.
            SvpOptionenModel model;
            model.Fill(settings, record, ips);
            model.FillDmx(dmx);
            TsvpOptionen d(model);
            d.show();
            for (int page = 0; page < kOptionPageCount; ++page) {
                d.Select_Window(page);
                // English, dark layout and page 2 give svpoptions-en-dark-page2.png: the first
                // arg() fills %1 to %3 together, the second the %4 that is left.
                save(d,
                     QStringLiteral("%1/svpoptions-%2-%3-page%4.png").arg(out, l, look).arg(page));
            }
            GrundeinstellungModel basic;
            basic.Fill(settings);
            TGrundeinstellung g(basic);
            g.show();
            save(g, QStringLiteral("%1/basicsettings-%2-%3.png").arg(out, l, look));
        }
    }
    return 0;
}
