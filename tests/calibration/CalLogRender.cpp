// Not a test: renders the calibration log's list window, its remark editor
// and the first page of its printout, in both layouts, into PNG files for a
// person to look at.
//
//   callog_render OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTableWidget>
#include <cstdio>

#include "calibration/CalLog.h"
#include "calibration/CalLogEdit.h"
#include "calibration/CalLogPrint.h"
#include "calibration/ShowCalTable.h"
#include "display/Colors.h"
#include "presets/TextTable.h"

using namespace sonvera;

namespace {

void fill(TCalLog& log) {
    const QString cal = QStringLiteral("Class 1 calibrator, type CAL-94, serial 4711");
    for (int i = 0; i < 16; ++i) {
        const TDateTime t = 45400 + i * 1.5 + 0.38;
        const QString remark = i == 12 ? QStringLiteral(
                                             "Open air stage • Market square • J. Example; capsule "
                                             "replaced after the rain, new windscreen")
                               : i % 4 == 1 ? QStringLiteral("Club night • Hall 2")
                                            : QString();
        if (i % 6 == 0)
            log.AddKal(143.5 + i * 0.03, cal, remark, CalMode::Calibration, t);
        else
            log.AddOff(0.1 * (i % 5) - 0.2, cal, remark,
                       i % 2 ? CalMode::CheckBefore : CalMode::CheckAfter, t);
    }
}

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
        std::fprintf(stderr, "usage: callog_render OUTPUT_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    SetCurrentLanguage(kLangEnglish);

    int written = 0;
    for (int layout : {kLayoutSunny, kLayoutDark}) {
        SetCurrentLayout(layout);
        const QString suffix =
            layout == kLayoutDark ? QStringLiteral("dark") : QStringLiteral("sunny");
        TCalLog log;
        fill(log);
        {
            TShowCalTable list(log);
            if (!save(list, out + QStringLiteral("/01-list-all-%1.png").arg(suffix))) return 1;
            ++written;
        }
        {
            TShowCalTable list(log);
            list.DoFilter(CalLogFilter::Calibrations);
            list.show();
            list.table()->selectRow(0);
            if (!save(list,
                      out + QStringLiteral("/02-list-calibrations-selected-%1.png").arg(suffix)))
                return 1;
            ++written;
        }
        {
            TShowCalTable list(log);
            list.DoFilter(CalLogFilter::Checks);
            if (!save(list, out + QStringLiteral("/03-list-checks-%1.png").arg(suffix))) return 1;
            ++written;
        }
        {
            TCalLogEdit editor(&log);
            editor.InitLog(12, 0);
            if (!save(editor, out + QStringLiteral("/04-editor-%1.png").arg(suffix))) return 1;
            ++written;
        }
        if (layout == kLayoutSunny) {
            // The printout's first page on an A4 page at 100 dpi.
            for (int filter : {CalLogFilter::All, CalLogFilter::Checks}) {
                ShowCalTableModel model(log);
                model.DoFilter(filter);
                QImage page(827, 1169, QImage::Format_RGB32);
                page.setDotsPerMeterX(3937);
                page.setDotsPerMeterY(3937);
                page.fill(Qt::white);
                const CalLogPrintout printout(model, page, page.width(), page.height(),
                                              QDateTime::currentDateTime());
                QPainter p(&page);
                printout.paintPage(p, 0);
                p.end();
                const QString file =
                    out + QStringLiteral("/05-print-filter%1-page1.png").arg(filter);
                if (!page.save(file)) return 1;
                ++written;
            }
        }
    }
    std::printf("%d images in %s\n", written, qPrintable(out));
    return 0;
}
