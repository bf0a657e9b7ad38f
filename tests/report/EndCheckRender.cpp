// Not a test: renders the end-of-measurement window in its states, the
// report data window's pages and the notes editor in both layouts into PNG
// files for a person to look at.
//
//   endcheck_render OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdio>

#include "data/Daten.h"
#include "display/Colors.h"
#include "presets/TextTable.h"
#include "report/EndOfMeasurement.h"
#include "report/Hinweise.h"
#include "report/MessProtokoll.h"

using namespace sonvera;

namespace {

// Shows the widget, lets pending events build its layout, then fits it to its contents and runs
// events again so that the new size is in effect when the picture is taken. The result is added to
// a counter by the callers, so a failed image is reported on stderr and missing from the final
// count.
bool save(QWidget& w, const QString& file) {
    w.show();
    QApplication::processEvents();
    w.adjustSize();
    QApplication::processEvents();
    if (w.grab().save(file)) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
}

// A fixed time keeps the pictures the same from run to run.
const TDateTime kCheck = EncodeDateTime({2026, 6, 1, 23, 45, 10, 0});

}  // namespace

int main(int argc, char** argv) {
    // Has to happen before QApplication is constructed, since that is when Qt picks its platform.
    // Offscreen rendering works without a display; setting SONVERA_KEEP_QPA to anything but an
    // empty string keeps the platform from the environment.
    if (qEnvironmentVariableIsEmpty("SONVERA_KEEP_QPA")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Checked after QApplication has taken its own options out of argc and argv, so that argv[1]
    // is the directory.
    if (argc < 2) {
        std::fprintf(stderr, "usage: endcheck_render OUTPUT_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    // Holds the earlier measurement for the import page and is removed when main returns.
    QTemporaryDir files;
    TDaten sample;
    sample.SetVeranstaltung(QStringLiteral("Summer Open Air"));
    sample.SetVeranstalter(QStringLiteral("Open Air e.V."));
    sample.SetLocationText(QStringLiteral("Festival meadow\r\nMain stage"));
    sample.SetAdresse(QStringLiteral("Riverside 1"));
    sample.SetPLZ(QStringLiteral("12345"));
    sample.SetORT(QStringLiteral("Riverton"));
    sample.SetZeitraum(QStringLiteral("18:00 - 23:30"));
    sample.SetMessFirma(QStringLiteral("Night Sound GmbH"));
    sample.SetUnterzeichner(QStringLiteral("R. Night"));
    sample.SetPAText(QStringLiteral("2 x 12 line array, flown left and right"));
    sample.SetHinweisText(QStringLiteral("Doors 18:00\r\nEncore 23:10"));
    const QString earlier = files.filePath(QStringLiteral("2026-05-30_18-00-00.svm"));
    // The import page is given this file and its directory further down, so it has to exist before
    // the first window is shown.
    sample.SaveToFile(earlier, QString());

    // Two layouts, two languages and eight pictures per pass make 32 when every save succeeds.
    int written = 0;
    for (int layout : {kLayoutSunny, kLayoutDark}) {
        // Layout and language are set before the windows of a pass are constructed.
        SetCurrentLayout(layout);
        const QString suffix =
            layout == kLayoutDark ? QStringLiteral("dark") : QStringLiteral("sunny");
        for (int lang : {kLangEnglish, kLangGerman}) {
            SetCurrentLanguage(lang);
            const QString l = lang == kLangGerman ? QStringLiteral("de") : QStringLiteral("en");
            // For example, "notes" in German with the dark layout becomes notes-de-dark.png in the
            // output directory.
            auto name = [&](const char* what) {
                return out +
                       QStringLiteral("/%1-%2-%3.png").arg(QString::fromLatin1(what), l, suffix);
            };
            const QString savedAt = QStringLiteral("/home/sound/Sonvera/2026-06-01_18-02-11.svm");
            {
                // Each window lives in its own block and is destroyed before the next state is
                // built from scratch. This one shows the required check still open.
                TEndOfMeasurement w(true, false, nullptr);
                w.SetForceKal(true);
                w.setSavedFile(savedAt);
                written += save(w, name("end-check-required"));
            }
            {
                TEndOfMeasurement w(true, false, nullptr);
                w.SetForceKal(true);
                w.setSavedFile(savedAt);
                // Supplies the result of the check, so the same window now shows it as made, with
                // matching passwords.
                w.SetKalDone(kCheck, -0.44);
                w.edPW()->setText(QStringLiteral("Gig-Night"));
                w.edPW2()->setText(QStringLiteral("Gig-Night"));
                written += save(w, name("end-checked-password"));
            }
            {
                // Differs from the next window just in the second constructor argument: the same
                // single character is entered once with a password forced and once without.
                TEndOfMeasurement w(true, true, nullptr);
                w.SetForceKal(false);
                w.setSavedFile(savedAt);
                w.edPW()->setText(QStringLiteral("x"));
                w.edPW2()->setText(QStringLiteral("x"));
                written += save(w, name("end-forced-short"));
            }
            {
                TEndOfMeasurement w(true, false, nullptr);
                w.SetForceKal(false);
                w.setSavedFile(savedAt);
                w.edPW()->setText(QStringLiteral("x"));
                w.edPW2()->setText(QStringLiteral("x"));
                written += save(w, name("end-one-character"));
            }
            {
                TMessProtokollEingabe d(nullptr);
                d.SetData(sample);
                d.setImportStart(files.path(), earlier);
                for (ReportPage p : {ReportPage::Event, ReportPage::Pa, ReportPage::Import}) {
                    d.setPage(p);
                    // Indexed by the enum's value, so the names must stand in the order of
                    // ReportPage. A new page needs an entry here and in the loop.
                    const char* what[] = {"reportdata-event", "reportdata-pa", "reportdata-import"};
                    written += save(d, name(what[static_cast<int>(p)]));
                }
            }
            {
                THinweise h;
                h.SetTheHints(sample.GetHinweisText());
                written += save(h, name("notes"));
            }
        }
    }
    std::printf("%d images written to %s\n", written, qPrintable(out));
    return 0;
}
