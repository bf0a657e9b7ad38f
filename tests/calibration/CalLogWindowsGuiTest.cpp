// The calibration log's list window and remark editor on the offscreen
// platform: an operator edits a remark, removes an entry after the question,
// and prints the list into a PDF file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "calibration/CalLog.h"
#include "calibration/CalLogEdit.h"
#include "calibration/CalLogPrint.h"
#include "calibration/ShowCalTable.h"
#include "display/MessageModel.h"
#include "display/PadButton.h"
#include "display/TMessage.h"
#include "presets/TextTable.h"

namespace sonvera {
namespace {

// Runs `act` on the first visible top-level window of type W once the event
// loop of a modal window has started; whether it found one.
template <typename W>
std::shared_ptr<bool> whenShown(std::function<void(W&)> act) {
    auto found = std::make_shared<bool>(false);
    QTimer::singleShot(0, [act, found] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* m = qobject_cast<W*>(w); m && m->isVisible()) {
                *found = true;
                act(*m);
                return;
            }
        }
    });
    return found;
}

void clickRow(QTableWidget* table, int row) {
    const QRect r = table->visualItemRect(table->item(row, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, r.center());
}

// 27 entries, oldest first: a calibration before every eight checks.
void fill(TCalLog& log) {
    for (int i = 0; i < 27; ++i) {
        const TDateTime t = 45400 + i + 0.4;
        const QString cal = QStringLiteral("Class 1 calibrator CAL-94, serial %1").arg(4711 + i);
        if (i % 9 == 0)
            log.AddKal(143.5 + i * 0.01, cal, QStringLiteral("entry %1").arg(i),
                       CalMode::Calibration, t);
        else
            log.AddOff(0.1 * (i % 5) - 0.2, cal, QStringLiteral("entry %1").arg(i),
                       i % 2 ? CalMode::CheckBefore : CalMode::CheckAfter, t);
    }
}

// Page objects of a PDF ("/Type /Page", not the "/Type /Pages" tree).
int pdfPages(const QByteArray& pdf) {
    int n = 0;
    for (qsizetype at = pdf.indexOf("/Type /Page"); at >= 0;
         at = pdf.indexOf("/Type /Page", at + 1)) {
        if (pdf.mid(at + 11, 1) != "s") ++n;
    }
    return n;
}

class CalLogWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        SetCurrentLanguage(kLangEnglish);
        fill(log);
    }
    TCalLog log;
};

TEST_F(CalLogWindows, AnOperatorEditsARemarkAndRemovesAnEntry) {
    TShowCalTable window(log);
    QSignalSpy changed(&window, &TShowCalTable::logChanged);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(window.table()->rowCount(), 27);
    EXPECT_FALSE(window.editButton()->isEnabled());

    window.filterAction(CalLogFilter::Calibrations)->trigger();
    ASSERT_EQ(window.table()->rowCount(), 3);
    EXPECT_EQ(window.table()->item(0, 3)->text(), QStringLiteral("143.68 dB"));  // entry 18

    // Edit the newest calibration's remark through the editor.
    clickRow(window.table(), 0);
    ASSERT_EQ(window.model().selectedEntry(), 18);
    ASSERT_TRUE(window.editButton()->isEnabled());
    auto edited = whenShown<TCalLogEdit>([](TCalLogEdit& e) {
        EXPECT_EQ(e.windowTitle(), QStringLiteral("Edit remark for calibration"));
        EXPECT_EQ(e.mEdit()->toPlainText(), QStringLiteral("entry 18"));
        e.mEdit()->selectAll();
        QTest::keyClicks(e.mEdit(), QStringLiteral("  new capsule  "));
        QTest::mouseClick(e.okButton(), Qt::LeftButton);
    });
    QTest::mouseClick(window.editButton(), Qt::LeftButton);
    ASSERT_TRUE(*edited);
    EXPECT_EQ(log.GetEntryRemark(18), QStringLiteral("new capsule"));
    EXPECT_EQ(window.table()->item(0, 6)->text(), QStringLiteral("new capsule"));
    EXPECT_EQ(changed.count(), 1);

    // Cancel leaves the remark as it was.
    clickRow(window.table(), 0);
    auto cancelled = whenShown<TCalLogEdit>([](TCalLogEdit& e) {
        QTest::keyClicks(e.mEdit(), QStringLiteral("typed"));
        QTest::keyClick(&e, Qt::Key_Escape);
    });
    QTest::mouseClick(window.editButton(), Qt::LeftButton);
    ASSERT_TRUE(*cancelled);
    EXPECT_EQ(log.GetEntryRemark(18), QStringLiteral("new capsule"));
    EXPECT_EQ(changed.count(), 1);

    // Remove the oldest calibration: Cancel keeps it, Clear removes it.
    auto answer = [&](bool clear) {
        clickRow(window.table(), 2);
        auto asked = whenShown<TTMessage>([clear](TTMessage& m) {
            QTest::mouseClick(clear ? m.leftButton() : m.rightButton(), Qt::LeftButton);
        });
        QTest::mouseClick(window.clearButton(), Qt::LeftButton);
        return *asked;
    };
    ASSERT_TRUE(answer(false));
    EXPECT_EQ(log.NumEntries(), 27);
    ASSERT_TRUE(answer(true));
    ASSERT_EQ(log.NumEntries(), 26);
    EXPECT_EQ(log.GetEntryRemark(0), QStringLiteral("entry 1"));  // entry 0 is gone
    EXPECT_EQ(log.GetEntryRemark(17), QStringLiteral("new capsule"));
    EXPECT_EQ(window.table()->rowCount(), 2);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(CalLogWindows, TheListPrintsIntoAPdfOfItsPages) {
    TShowCalTable window(log);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int filter : {CalLogFilter::All, CalLogFilter::Calibrations}) {
        SCOPED_TRACE(filter);
        window.DoFilter(filter);
        const QString file = dir.filePath(QStringLiteral("list-%1.pdf").arg(filter));
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        const int pages = window.printTo(printer);

        // The pages the layout planned for this page size.
        QPrinter measure(QPrinter::HighResolution);
        measure.setPageSize(QPageSize(QPageSize::A4));
        measure.setOutputFormat(QPrinter::PdfFormat);
        measure.setFullPage(true);
        const QRectF paper = measure.paperRect(QPrinter::DevicePixel);
        const CalLogPrintout planned(window.model(), measure, paper.width(), paper.height(),
                                     QDateTime::currentDateTime());
        EXPECT_EQ(pages, planned.pageCount());
        if (filter == CalLogFilter::All) {  // 27 entries with kind lines
            EXPECT_GE(pages, 2);
        }
        if (filter == CalLogFilter::Calibrations) {
            EXPECT_EQ(pages, 1);
        }

        QFile pdf(file);
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        EXPECT_TRUE(bytes.startsWith("%PDF"));
        EXPECT_EQ(pdfPages(bytes), pages);
    }

    // A file that cannot be written is reported, not printed as success.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("no/such/folder/list.pdf")));
    EXPECT_EQ(window.printTo(printer), -1);
}

}  // namespace
}  // namespace sonvera
