// Not a test: writes the report window's three views as PNG files and the
// printout of a three-hour show (whose second half runs above the limit) as
// PDF files in German and English, to look at.
//   report_render OUTDIR   (pdftoppm -png -r 60 OUTDIR/report-en.pdf ... turns pages into PNGs)
#include <QApplication>
#include <QDir>
#include <cstdio>

#include "data/Daten.h"
#include "presets/TextTable.h"
#include "report/Protokoll.h"
#include "report/ReportPrint.h"
#include "tests/support/GraphRecords.h"

using namespace sonvera;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    TDaten d;
    d.SetVeranstaltung(QStringLiteral("Open Air Night"));
    d.SetUnterzeichner(QStringLiteral("R. Night"));
    testing::GraphRecordSpec spec;
    spec.start = EncodeDateTime({2026, 7, 4, 20, 0, 0, 0});
    spec.values = 4 * 360;  // four hours every 10 s: louder after three
    spec.interval = 10;
    testing::FillGraphRecord(d, spec);
    d.UpdateHeader([&](TDaten::HeaderEdit& h) {
        h.SetStopTime(spec.start + spec.values * spec.interval / kSecondsPerDay);
    });
    const QString file = out.filePath(QStringLiteral("show.svm"));
    if (!d.SaveToFile(file, QString())) return 1;

    for (int lang : {kLangGerman, kLangEnglish}) {
        SetCurrentLanguage(lang);
        TProtokoll w;
        w.resize(1000, 700);
        w.show();
        if (!w.LoadProt(file)) return 1;
        const QString tag = lang == kLangGerman ? QStringLiteral("de") : QStringLiteral("en");
        for (int mode : {3, 2, 1}) {
            w.SetMode(mode);
            if (mode == 2) w.navigate(ProtokollModel::Nav::NextMarked);
            QCoreApplication::processEvents();
            w.grab().save(out.filePath(QStringLiteral("window-%1-%2.png").arg(tag).arg(mode)));
        }
        ReportPrintOptions o = w.printOptions();
        o.singleValues = false;
        o.colour = lang == kLangEnglish;
        int pages = 0;
        const SaveResult r = WriteReportPdf(w.model().record(), o,
                                            out.filePath(QStringLiteral("report-%1.pdf").arg(tag)),
                                            ExistingFile::Replace, &pages);
        std::printf("report-%s.pdf: %d pages%s\n", qPrintable(tag), pages,
                    r ? "" : qPrintable(QStringLiteral(" FAILED: ") + r.error));
    }
    return 0;
}
