// The report window offscreen: a measurement file opened, its three views
// walked, the list moved by keys, buttons and posted moves, and the print
// flow run through its settings dialog into a PDF file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "data/Daten.h"
#include "data/PasswordProvider.h"
#include "display/LeqGrafik.h"
#include "presets/TextTable.h"
#include "report/FPrint.h"
#include "report/Protokoll.h"
#include "tests/support/GraphRecords.h"
#include "tests/support/Process.h"
#include "tests/support/TempFolder.h"

namespace sonvera {
namespace {

constexpr int kValues = 1080;  // three hours every 10 s
constexpr int kInterval = 10;

// Answers a password prompt with a fixed password and gives up after a wrong one.
class ScriptedPassword : public PasswordProvider {
  public:
    explicit ScriptedPassword(QString pw) : pw_(std::move(pw)) {}
    std::optional<QString> askPassword(const QString&) override { return pw_; }
    bool confirmRetry(const QString&, int) override { return false; }
    void waitBeforeRetry(int) override {}

  private:
    QString pw_;
};

class ProtokollGuiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.valid());
        SetCurrentLanguage(kLangEnglish);
        TDaten d;
        d.SetVeranstaltung(QStringLiteral("Open Air Night"));
        testing::GraphRecordSpec spec;
        spec.start = EncodeDateTime({2026, 7, 4, 20, 0, 0, 0});
        spec.values = kValues;
        spec.interval = kInterval;
        // The show's peaks pass this limit now and then: runs of marked values.
        spec.peakLimit = 118;
        spec.peakWarn = 113;
        testing::FillGraphRecord(d, spec);
        d.UpdateHeader([&](TDaten::HeaderEdit& h) {
            h.SetStopTime(spec.start + kValues * kInterval / kSecondsPerDay);
        });
        file_ = at("show.svm");
        ASSERT_TRUE(d.SaveToFile(file_, QString()));
        ASSERT_TRUE(d.SaveToFile(at("locked.svm"), QStringLiteral("s3cret")));
        // Which values lie above the limits, as the window must mark them.
        for (int i = 0; i < kValues; ++i) {
            const TSaveIT6 v = d.GetWert(i);
            marked_.push_back(v.leq > d.GetRealLeqLimit() || v.Peak > d.GetRealPeakLimit() ||
                              v.clipCount > 0);
        }
    }

    QString at(const char* name) const { return QString::fromStdString(tmp_.file(name)); }
    // Waits until queued list moves have run.
    static void settle() { QCoreApplication::processEvents(); }

    test::TempFolder tmp_{"report-window"};
    QString file_;
    std::vector<bool> marked_;
};

TEST_F(ProtokollGuiTest, OpensAFileAndWalksItsViews) {
    TProtokoll w;
    w.show();
    ASSERT_TRUE(w.LoadProt(file_));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("2026-07-04 Open Air Night"));
    EXPECT_TRUE(w.statusText().endsWith(QStringLiteral("show.svm")));
    ASSERT_EQ(w.getMode(), ProtokollModel::Text);
    const QString text = w.memo()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Summary of results"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Name of the event\t\tOpen Air Night")));

    w.SetMode(ProtokollModel::Values);
    EXPECT_TRUE(w.listView()->isVisible());
    ProtokollModel& m = w.model();
    ASSERT_EQ(m.valueCount(), kValues);
    const int size = m.listSize();
    ASSERT_GT(size, 3);
    EXPECT_EQ(m.markList(), marked_);

    // Keys and buttons move the list; each move is posted, and moves still
    // queued collapse into the newest.
    QTest::keyClick(&w, Qt::Key_PageDown);
    EXPECT_EQ(m.listStartID(), 0) << "moved before its posted message ran";
    settle();
    EXPECT_EQ(m.listStartID(), size - 1);
    QTest::keyClick(&w, Qt::Key_Down);
    QTest::keyClick(&w, Qt::Key_Down);
    settle();
    EXPECT_EQ(m.listStartID(), size);  // both clicks took the target of the first
    QTest::keyClick(&w, Qt::Key_End);
    settle();
    EXPECT_EQ(m.listStartID(), kValues - size + 1);
    QTest::keyClick(&w, Qt::Key_Home);
    settle();
    EXPECT_EQ(m.listStartID(), 0);
    auto* later = w.findChild<QPushButton*>(QStringLiteral("hourLater"));
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->text(), QStringLiteral("One hour later"));
    QTest::mouseClick(later, Qt::LeftButton);
    settle();
    EXPECT_EQ(m.listStartID(), 3600 / kInterval);

    // The marked-entry buttons stop at the start of each run of marked values.
    const auto firstMarkedFrom = [&](int from) {
        int i = from;
        while (i < kValues && marked_[static_cast<size_t>(i)])
            ++i;
        while (i < kValues && !marked_[static_cast<size_t>(i)])
            ++i;
        return i;
    };
    const int firstRun = firstMarkedFrom(0);
    ASSERT_LT(firstRun, kValues) << "the show passes the limit somewhere";
    QTest::keyClick(&w, Qt::Key_Home);
    settle();
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("nextMarked")), Qt::LeftButton);
    settle();
    EXPECT_EQ(m.listStartID(), firstRun);
    const int secondRun = firstMarkedFrom(firstRun);
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("nextMarked")), Qt::LeftButton);
    settle();
    EXPECT_EQ(m.listStartID(), std::min(secondRun, kValues - size + 1));
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("prevMarked")), Qt::LeftButton);
    settle();
    EXPECT_EQ(m.listStartID(), firstRun);

    // The list's rows begin with the date and show the values from there.
    const std::vector<ProtokollListRow> rows = m.rows(kLangEnglish);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_TRUE(rows[0].dateRow);
    EXPECT_EQ(rows[0].date, QStringLiteral("2026-07-04"));
    EXPECT_EQ(rows[1].index, firstRun);
    EXPECT_TRUE(rows[1].marked);

    // The graph draws the record: more than one colour on the pane.
    w.SetMode(ProtokollModel::Graph);
    ASSERT_TRUE(w.graphView()->isVisible());
    const QImage shot = w.graphView()->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 7)
        for (int x = 0; x < shot.width(); x += 7)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 5);

    // Closing only hides the window; it keeps its record.
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.model().valueCount(), kValues);
}

// The "Options" menu: the upper edge and span of the graph are the record's
// and ticked from it; curves and columns switch on and off; the graph's items
// have nothing to act on in the report text.
TEST_F(ProtokollGuiTest, OptionsSetTheGraphScaleAndTheShownCurves) {
    TProtokoll w;
    // Colours found nowhere else on the pane, to count the curves' pixels.
    constexpr QRgb kPeak = qRgb(255, 0, 255), kLeq = qRgb(0, 200, 255);
    TLeqGrafik look;
    look.SetColorById(static_cast<int>(GraphColorId::Peak), kPeak);
    look.SetColorById(static_cast<int>(GraphColorId::Leq), kLeq);
    w.setGraphLook(look);
    w.resize(1000, 700);
    w.show();
    ASSERT_TRUE(w.LoadProt(file_));
    QMenu* options = w.optionsMenu();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->title(), QStringLiteral("Options"));
    const auto menu = [&](const char* name) {
        return options->findChild<QMenu*>(QString::fromLatin1(name));
    };
    const auto item = [&](const QString& name) { return options->findChild<QAction*>(name); };
    for (const char* name : {"miTop", "miRange", "miCurves", "miValues"})
        ASSERT_NE(menu(name), nullptr) << name;
    const auto ticked = [&](const char* name) {
        QStringList out;
        for (QAction* a : menu(name)->actions())
            if (a->isChecked()) out << a->objectName();
        return out;
    };

    ASSERT_EQ(w.getMode(), ProtokollModel::Text);
    EXPECT_FALSE(menu("miTop")->isEnabled());
    EXPECT_FALSE(menu("miRange")->isEnabled());
    EXPECT_FALSE(menu("miCurves")->isEnabled());
    EXPECT_TRUE(menu("miValues")->isEnabled());
    ASSERT_NE(item(QStringLiteral("miTimeSearch")), nullptr);
    EXPECT_TRUE(item(QStringLiteral("miTimeSearch"))->isEnabled());

    w.SetMode(ProtokollModel::Graph);
    for (const char* name : {"miTop", "miRange", "miCurves", "miValues"})
        EXPECT_TRUE(menu(name)->isEnabled()) << name;
    const TDaten& rec = w.model().record();
    EXPECT_EQ(ticked("miTop"), QStringList{QStringLiteral("miTop%1").arg(rec.GetGraGap())});

    const auto shot = [&] {
        QCoreApplication::processEvents();
        return w.graphView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto count = [](const QImage& img, QRgb c) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += (img.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF);
        return n;
    };
    const QImage before = shot();
    item(QStringLiteral("miTop120"))->trigger();
    item(QStringLiteral("miRange60"))->trigger();
    EXPECT_EQ(rec.GetGraGap(), 120);
    EXPECT_EQ(rec.GetGraRange(), 60);
    EXPECT_EQ(ticked("miTop"), QStringList{QStringLiteral("miTop120")});
    EXPECT_EQ(ticked("miRange"), QStringList{QStringLiteral("miRange60")});
    const QImage scaled = shot();
    EXPECT_NE(scaled, before) << "the new scale is drawn";

    // A curve switched off is not drawn; the others stay.
    ASSERT_GT(count(scaled, kPeak), 50);
    ASSERT_GT(count(scaled, kLeq), 50);
    item(QStringLiteral("miCurvePeak"))->trigger();
    EXPECT_FALSE(w.model().bkPeak);
    const QImage noPeak = shot();
    EXPECT_EQ(count(noPeak, kPeak), 0);
    EXPECT_GT(count(noPeak, kLeq), 50);
    item(QStringLiteral("miCurvePeak"))->trigger();
    EXPECT_GT(count(shot(), kPeak), 50);

    // A column switched off leaves the list.
    const int columns = static_cast<int>(w.model().columnTitles(kLangEnglish).size());
    item(QStringLiteral("miValueLeqK"))->trigger();
    EXPECT_FALSE(w.model().bwLeqK);
    EXPECT_FALSE(w.model().columnTitles(kLangEnglish).contains(rec.GetLEQKurzLabel(kLangEnglish)));
    EXPECT_EQ(w.model().columnTitles(kLangEnglish).size(), columns - 1);

    // The ticks follow the record shown: a copy with its own scale. The
    // 80 dB edge is refused under a 100 dB span (its lower edge below 0 dB).
    TDaten other;
    w.model().record().CopyTo(other);
    other.SetGraGap(100);
    other.SetGraRange(100);
    ASSERT_TRUE(w.LoadProt(other));
    EXPECT_EQ(ticked("miTop"), QStringList{QStringLiteral("miTop100")});
    EXPECT_EQ(ticked("miRange"), QStringList{QStringLiteral("miRange100")});
    EXPECT_FALSE(item(QStringLiteral("miTop80"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("miTimeSearch"))->isEnabled()) << "not for a running one";
}

TEST_F(ProtokollGuiTest, PrintsThroughItsSettingsDialogIntoAPdf) {
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "a printer is installed: the print dialog would ask for it";
    TProtokoll w;
    w.show();
    ASSERT_TRUE(w.LoadProt(file_));
    const QString pdf = at("show.pdf");
    w.choosePdfFile = [&pdf] { return pdf; };
    bool dialogSeen = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TfPrint*>(QApplication::activeModalWidget());
        if (!d) return;
        dialogSeen = true;
        // Unchecking all three curves switches the graph off; switching it
        // on again checks all three.
        for (QCheckBox* b : {d->cbkLeq, d->cbkLeqK, d->cbkPeak})
            b->setChecked(false);
        EXPECT_FALSE(d->cbGrafik->isChecked());
        d->cbGrafik->setChecked(true);
        EXPECT_TRUE(d->cbkLeq->isChecked() && d->cbkLeqK->isChecked() && d->cbkPeak->isChecked());
        d->cbEinzel->setChecked(true);
        d->cbPrintColor->setChecked(true);
        EXPECT_TRUE(d->printButton->isVisible());
        QTest::mouseClick(d->printButton, Qt::LeftButton);
    });
    w.DoProt();
    ASSERT_TRUE(dialogSeen);
    ASSERT_TRUE(QFileInfo::exists(pdf));

    const auto text = test::RunProcess({"pdftotext", "-layout", pdf.toStdString(), "-"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const QString all =
        QString::fromStdString(text.out).normalized(QString::NormalizationForm_KC).simplified();
    EXPECT_TRUE(all.contains(QStringLiteral("Measurement Log")));
    EXPECT_TRUE(all.contains(QStringLiteral("Open Air Night")));
    EXPECT_TRUE(all.contains(QStringLiteral("*** END OF LIST ***")));
    // 1080 values at about 37 a page, after the report and before the graph.
    const int pages = static_cast<int>(QString::fromStdString(text.out).count(QLatin1Char('\f')));
    EXPECT_GT(pages, 2 + kValues / 40);
    EXPECT_LT(pages, 6 + kValues / 30);
}

TEST_F(ProtokollGuiTest, FilesThatDoNotLoadLeaveTheViewsEmpty) {
    {
        std::ofstream junk(tmp_.file("junk.svm"));
        junk << "not a measurement";
    }
    struct Case {
        const char* what;
        QString file;
        const char* password;
        ProtokollModel::Load expected;
    };
    const Case cases[] = {
        {"missing", at("none.svm"), "", ProtokollModel::Load::NotFound},
        {"damaged", at("junk.svm"), "", ProtokollModel::Load::Failed},
        // The operator gives up after the wrong password.
        {"wrong password", at("locked.svm"), "nope", ProtokollModel::Load::Cancelled},
        {"right password", at("locked.svm"), "s3cret", ProtokollModel::Load::Ok},
    };
    for (const Case& c : cases) {
        ProtokollModel m;
        ScriptedPassword pw(QString::fromLatin1(c.password));
        EXPECT_EQ(m.LoadProt(c.file, &pw), c.expected) << c.what;
        EXPECT_EQ(m.loaded(), c.expected == ProtokollModel::Load::Ok) << c.what;
        EXPECT_EQ(m.printable(), c.expected == ProtokollModel::Load::Ok) << c.what;
        if (c.expected != ProtokollModel::Load::Ok) {
            EXPECT_EQ(m.valueCount(), 0) << c.what;
        }
    }
}

TEST(ProtokollClipText, DurationsOfClipping) {
    const struct {
        int32_t count;
        QString en, de;
    } cases[] = {
        {0, "---", "---"},        {1, "0.0ms", "0,0ms"},  // marked though tiny
        {240, "5.0ms", "5,0ms"},  {480, "10ms", "10ms"},  // from 0.01 s whole ms
        {4799, "100ms", "100ms"}, {4800, "0.10s", "0,10s"}, {96000, "2.00s", "2,00s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProtokollModel::ClipText(c.count, kLangEnglish), c.en) << c.count;
        EXPECT_EQ(ProtokollModel::ClipText(c.count, kLangGerman), c.de) << c.count;
    }
}

}  // namespace
}  // namespace sonvera
