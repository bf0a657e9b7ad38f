// A measurement through the main window's menu on real widgets and the real
// engine threads with the demo input: start, values arriving, the stop
// question, the end-of-measurement window, the saved read-only file; the
// report data and the notes reaching it.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "calibration/IKal.h"
#include "calibration/ILevel.h"
#include "data/Daten.h"
#include "data/ProgramClock.h"
#include "display/GraphView.h"
#include "display/InfoWindow.h"
#include "display/LevelDisplay.h"
#include "display/PadButton.h"
#include "display/TMessage.h"
#include "engine/WertCreate.h"
#include "presets/OptionenMessung.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"
#include "report/EndOfMeasurement.h"
#include "report/FPrint.h"
#include "report/Hinweise.h"
#include "report/MessProtokoll.h"
#include "report/Protokoll.h"
#include "shell/SVProMaster.h"
#include "tests/support/CalibratedSetup.h"
#include "tests/support/GraphRecords.h"
#include "tests/support/ScriptedOperator.h"

using namespace sonvera;

namespace {

// Answers the next message window with its left or right button.
void answerNext(bool right) {
    QTimer::singleShot(0, [right] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* m = qobject_cast<TTMessage*>(w); m && m->isVisible())
                QTest::mouseClick(right ? m->rightButton() : m->leftButton(), Qt::LeftButton);
        }
    });
}

// While it lives, answers every start check and headroom warning that opens
// with its start button, as an operator who wants to measure.
class StartWindowsAnswer {
  public:
    StartWindowsAnswer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible()) continue;
                if (auto* k = qobject_cast<TiKal*>(w)) {
                    ++startChecks;
                    QTest::mouseClick(k->startButton(), Qt::LeftButton);
                } else if (auto* l = qobject_cast<TiLevel*>(w)) {
                    ++headroomWarnings;
                    QTest::mouseClick(l->startButton(), Qt::LeftButton);
                }
            }
        });
        timer_.start(0);
    }
    int startChecks = 0;
    int headroomWarnings = 0;

  private:
    QTimer timer_;
};

// The stopped measurement waits in the end-of-measurement window: the
// operator skips the check after it (the preset requires one), confirms
// that once, and presses "Done".
void skipCheckAndFinish(TSVProMaster& window) {
    TEndOfMeasurement* end = window.endWindow();
    ASSERT_NE(end, nullptr);
    ASSERT_TRUE(end->isVisible());
    EXPECT_FALSE(end->pbDone()->isVisible());  // neither checked nor skipped yet
    QTest::mouseClick(end->skipBox(), Qt::LeftButton);
    ASSERT_TRUE(end->pbDone()->isVisible());
    answerNext(false);  // "End Measurement"
    QTest::mouseClick(end->pbDone(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.core().session().EndPending(); }, 5000));
    EXPECT_EQ(window.endWindow(), nullptr);
}

class MeasureGuiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetCurrentLanguage(kLangEnglish);
        paths_ = MakeAppPaths(dir_.path(), dir_.filePath(QStringLiteral("data")),
                              dir_.filePath(QStringLiteral("docs")));
        out_ = dir_.filePath(QStringLiteral("out"));
        QDir().mkpath(out_);
        auto settings = test::SettingsWithoutReminders(dir_.filePath(QStringLiteral("s.ini")));
        settings->writeMarker(QStringLiteral("Verzeichnis"), out_);
        // A calibrated set-up with corrections, storing a value every second.
        ASSERT_TRUE(test::SaveCalibratedSettingsRecord(
            paths_.defaultDatenDatei, {.corrections = true, .valueEverySecond = true}));
        window_ = std::make_unique<TSVProMaster>(std::move(settings), paths_, QStringList{});
        ASSERT_TRUE(window_->startUp());
        CloseInfoWindow();  // the welcome note
        window_->show();
    }
    void TearDown() override {
        window_->setSessionEnding(true);
        window_.reset();
    }

    QTemporaryDir dir_;
    QString out_;
    AppPaths paths_;
    std::unique_ptr<TSVProMaster> window_;
};

TEST_F(MeasureGuiTest, StartAndStopThroughTheMenuLeaveTheReadOnlyFile) {
    QAction* start = window_->action(Command::StartMeasurement);
    QAction* stop = window_->action(Command::EndMeasurement);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(stop, nullptr);
    window_->notifySink().post(NotifyCode::Readiness, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return start->isEnabled(); }, 3000));
    EXPECT_TRUE(start->isVisible());
    EXPECT_FALSE(stop->isVisible());
    EXPECT_TRUE(start->text().startsWith(GetText(225)));

    // The chain calibrated to 120 dB cannot show the 135 dB peak limit: the
    // headroom warning follows the start check.
    StartWindowsAnswer answer;
    start->trigger();
    MasterCore& core = window_->core();
    ASSERT_TRUE(core.GetMessungLaeuft());
    EXPECT_EQ(answer.startChecks, 1);
    EXPECT_EQ(answer.headroomWarnings, 1);
    EXPECT_FALSE(start->isVisible());
    EXPECT_TRUE(stop->isVisible());
    const TDaten& mr = *core.measurementRecord();
    ASSERT_TRUE(QTest::qWaitFor([&] { return mr.GetWerteAnzahl() >= 3; }, 15000));
    // The measurement log and the last value, for a person to look at.
    QDir().mkpath(QStringLiteral(SONVERA_SCREENSHOT_DIR));
    window_->resize(900, 600);
    window_->grab().save(QStringLiteral(SONVERA_SCREENSHOT_DIR "/main-measuring.png"));

    answerNext(false);  // "Continue Measurement"
    stop->trigger();
    EXPECT_TRUE(core.GetMessungLaeuft());

    answerNext(true);  // "Exit"
    stop->trigger();
    ASSERT_FALSE(core.GetMessungLaeuft());
    // Saved, but not finished before the end window's "Done".
    EXPECT_TRUE(core.session().EndPending());
    EXPECT_TRUE(QFile::permissions(mr.GetSaveName()) & QFileDevice::WriteOwner);
    skipCheckAndFinish(*window_);
    EXPECT_TRUE(start->isVisible());
    EXPECT_FALSE(stop->isVisible());

    const QString fn = mr.GetSaveName();
    EXPECT_EQ(QFileInfo(fn).absolutePath(), QDir(out_).absolutePath());
    EXPECT_EQ(QFile::permissions(fn) &
                  (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions{});
    TDaten back;
    ASSERT_EQ(back.LoadFromFile(fn, TDaten::LoadMode::Complete), TDaten::LoadResult::Ok);
    ASSERT_EQ(back.GetWerteAnzahl(), mr.GetWerteAnzahl());
    for (int i = 0; i < mr.GetWerteAnzahl(); ++i)
        EXPECT_EQ(back.GetWert(i), mr.GetWert(i)) << i;
    EXPECT_GT(back.GetWert(0).leq, 0.0);
    // The demo input names itself in the file: it is no measurement.
    EXPECT_EQ(back.GetSoundCard(), GetText(59));
    // Values the engine hands over after the stop are not stored: let it hand
    // over one more, join its threads so nothing else is posted, deliver
    // every notification already queued, and only then count.
    const int stored = mr.GetWerteAnzahl();
    TWertCreate& engine = *core.wertCreate();
    const int64_t handedOver = engine.GetSaveData(-1).id;
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.GetSaveData(-1).id > handedOver; }, 15000));
    core.perform(CloseStep::StopThreads);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(mr.GetWerteAnzahl(), stored);
}

// "Print Report of the last measurement" names the last measurement's file
// and is offered only while it exists; it opens the print settings for that
// file, and with the file gone it asks for one as "Print Report from File".
TEST_F(MeasureGuiTest, PrintingTheLastReportStartsWithItsFile) {
    QAction* last = window_->action(Command::PrintLastReport);
    ASSERT_NE(last, nullptr);
    auto* menu = qobject_cast<QMenu*>(last->parent());
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    EXPECT_FALSE(last->isEnabled());
    EXPECT_EQ(last->statusTip(), GetText(textid::menu::kNoFileAssigned));

    TDaten show;
    show.SetVeranstaltung(QStringLiteral("Harbour Stage"));
    sonvera::testing::GraphRecordSpec spec;
    spec.start = EncodeDateTime({2026, 8, 1, 21, 0, 0, 0});
    spec.values = 120;
    spec.interval = 60;
    sonvera::testing::FillGraphRecord(show, spec);
    const QString fn = QDir(out_).filePath(QStringLiteral("harbour.svm"));
    ASSERT_TRUE(show.SaveToFile(fn, QString()));
    window_->core().settings().set(QStringLiteral("LastProt"), fn);
    emit menu->aboutToShow();
    EXPECT_TRUE(last->isEnabled());
    EXPECT_EQ(last->statusTip(), QDir::toNativeSeparators(fn));

    QString printing;
    QTimer::singleShot(0, [&printing] {
        if (auto* d = qobject_cast<TfPrint*>(QApplication::activeModalWidget())) {
            printing = d->windowTitle();
            d->reject();
        }
    });
    last->trigger();
    EXPECT_FALSE(printing.isEmpty());
    ASSERT_NE(window_->reportWindow(), nullptr);
    EXPECT_EQ(window_->reportWindow()->model().fileName(), fn);

    // The file is gone: the item asks for one instead.
    ASSERT_TRUE(QFile::remove(fn));
    emit menu->aboutToShow();
    EXPECT_FALSE(last->isEnabled());
    bool asked = false;
    QTimer::singleShot(0, [&asked] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            asked = qobject_cast<TfPrint*>(d) == nullptr;
            d->reject();
        }
    });
    window_->runCommand(Command::PrintLastReport);
    EXPECT_TRUE(asked);
}

// The report window opens where the operator last closed it.
TEST_F(MeasureGuiTest, ReportWindowKeepsItsPlace) {
    ProgramSettings& s = window_->core().settings();
    s.set(QStringLiteral("protPosX"), 123);
    s.set(QStringLiteral("protPosY"), 77);
    QTimer::singleShot(0, [] {
        if (QWidget* d = QApplication::activeModalWidget()) d->close();  // no file chosen
    });
    window_->runCommand(Command::ShowReport);
    TProtokoll* w = window_->reportWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->pos(), QPoint(123, 77));
    w->move(240, 160);
    w->close();
    EXPECT_EQ(s.getInt(QStringLiteral("protPosX")), 240);
    EXPECT_EQ(s.getInt(QStringLiteral("protPosY")), 160);
}

TEST_F(MeasureGuiTest, GraphIsRedrawnForEveryStoredValue) {
    TGraphView* graph = window_->graphView();
    ASSERT_NE(graph, nullptr);
    window_->resize(1280, 800);
    QApplication::processEvents();
    EXPECT_TRUE(graph->isVisible());
    EXPECT_GT(graph->plot()->width(), 400);
    QAction* start = window_->action(Command::StartMeasurement);
    window_->notifySink().post(NotifyCode::Readiness, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return start->isEnabled(); }, 3000));
    StartWindowsAnswer answer;
    start->trigger();
    MasterCore& core = window_->core();
    ASSERT_TRUE(core.GetMessungLaeuft());
    const TDaten& shown = *core.anzeigeDaten();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.GetWerteAnzahl() >= 2; }, 15000));
    // Each value the session stores posts RedrawGraph: the graph catches up
    // with the record, its newest value at the right end of what it shows.
    const int redraws = graph->redrawCount();
    const int values = shown.GetWerteAnzahl();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return shown.GetWerteAnzahl() > values &&
                   graph->grafik().GetGraphStatus().total == shown.GetWerteAnzahl();
        },
        15000));
    EXPECT_GT(graph->redrawCount(), redraws);
    const TGraphStatus st = graph->grafik().GetGraphStatus();
    EXPECT_EQ(st.showEnd, st.total - 1);
    // The newest rating level is drawn where its time maps to.
    const int x = graph->grafik().GetXPos(shown.GetWert(st.total - 1).TimeStamp);
    EXPECT_NEAR(x, graph->grafik().GetLastXPos(), 1.0);
    const QImage img = graph->image();
    bool green = false;
    for (int y = 0; y < img.height() && !green; ++y) {
        const QRgb c = img.pixel(std::max(0, x - 1), y);
        green = qGreen(c) > 180 && qRed(c) < 90 && qBlue(c) < 90;
    }
    EXPECT_TRUE(green);

    answerNext(true);  // "Exit"
    window_->action(Command::EndMeasurement)->trigger();
    EXPECT_FALSE(core.GetMessungLaeuft());
}

TEST_F(MeasureGuiTest, FileHandedOverWhileMeasuringIsRefusedWithTheReason) {
    TDaten earlier;
    const QString file = dir_.filePath(QStringLiteral("earlier.svm"));
    ASSERT_TRUE(earlier.SaveToFile(file, QString()));
    window_->notifySink().post(NotifyCode::Readiness, 0);
    QAction* start = window_->action(Command::StartMeasurement);
    ASSERT_TRUE(QTest::qWaitFor([&] { return start->isEnabled(); }, 3000));
    {
        StartWindowsAnswer answer;
        start->trigger();
    }
    ASSERT_TRUE(window_->core().GetMessungLaeuft());

    QString title;
    QTimer::singleShot(0, [&title] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* m = qobject_cast<TTMessage*>(w); m && m->isVisible()) {
                title = m->windowTitle();
                QTest::mouseClick(m->rightButton(), Qt::LeftButton);
            }
        }
    });
    window_->openMeasurementFile(file);
    EXPECT_EQ(title, GetText(78));  // "!STILL MEASURING!"
    EXPECT_TRUE(window_->core().GetMessungLaeuft());
}

TEST_F(MeasureGuiTest, ReportDataNotesAndPasswordReachTheFinishedFile) {
    MasterCore& core = window_->core();
    // The report data, through the menu's window.
    QAction* data = window_->action(Command::EditDescription);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->isVisible());
    bool filled = false;
    QTimer::singleShot(0, [&filled] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<TMessProtokollEingabe*>(w);
            if (!d || !d->isVisible()) continue;
            // The operator replaces what the fields hold.
            auto* organiser = qobject_cast<QLineEdit*>(d->fieldWidget(ReportField::Veranstalter));
            auto* signatory = qobject_cast<QLineEdit*>(d->fieldWidget(ReportField::Unterzeichner));
            if (!organiser || !signatory) return;
            organiser->selectAll();
            QTest::keyClicks(organiser, "Open Air e.V.");
            d->setPage(ReportPage::Pa);
            signatory->selectAll();
            QTest::keyClicks(signatory, "R. Night");
            QTest::mouseClick(d->pbOk(), Qt::LeftButton);
            filled = true;
        }
    });
    const int infoBefore = core.session().statusInfo();
    data->trigger();
    ASSERT_TRUE(filled);
    // The web display learns that the shown information changed.
    EXPECT_EQ(core.session().statusInfo(), infoBefore + 1);
    EXPECT_EQ(core.settingsRecord()->GetVeranstalter(), QStringLiteral("Open Air e.V."));
    TDaten saved;
    ASSERT_EQ(saved.LoadFromFile(paths_.defaultDatenDatei, TDaten::LoadMode::Complete),
              TDaten::LoadResult::Ok);
    EXPECT_EQ(saved.GetUnterzeichner(), QStringLiteral("R. Night"));

    window_->notifySink().post(NotifyCode::Readiness, 0);
    QAction* start = window_->action(Command::StartMeasurement);
    ASSERT_TRUE(QTest::qWaitFor([&] { return start->isEnabled(); }, 3000));
    {
        StartWindowsAnswer answer;
        start->trigger();
    }
    ASSERT_TRUE(core.GetMessungLaeuft());
    // Notes written while measuring.
    window_->action(Command::EditHints)->trigger();
    THinweise* notes = window_->hintsEditor();
    ASSERT_NE(notes, nullptr);
    QTest::keyClicks(notes->mHinweise(), "encore at 23:10");
    QTest::mouseClick(notes->pbOk(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->hintsEditor() == nullptr; }, 3000));

    answerNext(true);  // "Exit"
    window_->action(Command::EndMeasurement)->trigger();
    ASSERT_TRUE(core.session().EndPending());
    TEndOfMeasurement* end = window_->endWindow();
    ASSERT_NE(end, nullptr);
    // The window says where the measurement is already saved.
    const QString fn = core.measurementRecord()->GetSaveName();
    EXPECT_TRUE(end->findChild<QLabel*>(QStringLiteral("savedFile"))
                    ->text()
                    .contains(QDir::toNativeSeparators(fn)));
    // Entries that differ in letter case are no password: "Done" stays away
    // and the window says why.
    QTest::keyClicks(end->edPW(), "Gig-Night");
    QTest::keyClicks(end->edPW2(), "gig-night");
    QTest::mouseClick(end->skipBox(), Qt::LeftButton);
    EXPECT_FALSE(end->pbDone()->isVisible());
    EXPECT_EQ(end->passwordState()->text(), GetText(textid::endcheck::kMismatch));
    end->edPW2()->clear();
    QTest::keyClicks(end->edPW2(), "Gig-Night");
    ASSERT_TRUE(end->pbDone()->isVisible());
    EXPECT_EQ(end->passwordState()->text(), GetText(textid::endcheck::kWillEncrypt));
    QDir().mkpath(QStringLiteral(SONVERA_SCREENSHOT_DIR));
    end->grab().save(QStringLiteral(SONVERA_SCREENSHOT_DIR "/end-of-measurement.png"));
    answerNext(false);  // "End Measurement"
    QTest::mouseClick(end->pbDone(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !core.session().EndPending(); }, 5000));
    EXPECT_TRUE(start->isVisible());

    EXPECT_FALSE(QFile::permissions(fn) & QFileDevice::WriteOwner);
    TDaten back;
    EXPECT_EQ(back.LoadFromFile(fn, TDaten::LoadMode::Complete, nullptr),
              TDaten::LoadResult::Cancelled);  // protected
    test::ScriptedOperator op;
    op.passwords = {QStringLiteral("Gig-Night")};
    ASSERT_EQ(back.LoadFromFile(fn, TDaten::LoadMode::Complete, &op), TDaten::LoadResult::Ok);
    EXPECT_EQ(back.GetVeranstalter(), QStringLiteral("Open Air e.V."));
    EXPECT_EQ(back.GetUnterzeichner(), QStringLiteral("R. Night"));
    EXPECT_EQ(back.GetHinweisText(), QStringLiteral("encore at 23:10"));
}

// A termination signal while the stopped measurement waits in its window,
// even with the question about the skipped check open: the question closes,
// and the program's end finishes the file with the password the operator
// had confirmed, leaving an emergency copy.
TEST_F(MeasureGuiTest, TerminationWhileTheEndWindowWaitsFinishesTheFile) {
    MasterCore& core = window_->core();
    window_->notifySink().post(NotifyCode::Readiness, 0);
    QAction* start = window_->action(Command::StartMeasurement);
    ASSERT_TRUE(QTest::qWaitFor([&] { return start->isEnabled(); }, 3000));
    {
        StartWindowsAnswer answer;
        start->trigger();
    }
    ASSERT_TRUE(core.GetMessungLaeuft());
    answerNext(true);  // "Exit"
    window_->action(Command::EndMeasurement)->trigger();
    TEndOfMeasurement* end = window_->endWindow();
    ASSERT_NE(end, nullptr);
    const QString fn = core.measurementRecord()->GetSaveName();
    QTest::keyClicks(end->edPW(), "Late-Close");
    QTest::keyClicks(end->edPW2(), "Late-Close");
    QTest::mouseClick(end->skipBox(), Qt::LeftButton);
    bool questionOpen = false;
    QTimer::singleShot(0, [&] {
        questionOpen = OpenMessageWindows() == 1;
        window_->requestClose();
    });
    QTest::mouseClick(end->pbDone(), Qt::LeftButton);
    EXPECT_TRUE(questionOpen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return core.closed(); }, 5000));
    EXPECT_FALSE(core.session().EndPending());
    EXPECT_FALSE(core.session().lastEmergencyCopy().isEmpty());
    test::ScriptedOperator op;
    op.passwords = {QStringLiteral("Late-Close")};
    TDaten back;
    EXPECT_EQ(back.LoadFromFile(fn, TDaten::LoadMode::Complete, &op), TDaten::LoadResult::Ok);
    EXPECT_EQ(op.prompts, 1);
    // The file says why it ended.
    ASSERT_GT(back.GetSmsCount(), 0);
    EXPECT_EQ(back.GetSms(back.GetSmsCount() - 1).meldung,
              GetText(textid::program::kShutdownEndsMeasurement));
    SetMessageWindowsClosing(false);
}

}  // namespace

// The operator sets up a moving 15-minute rating level with a limit of 100 dB
// in the measurement options and chooses it: the settings record and the
// level display show its figures at once, the next measurement measures with
// its periods, weightings and limits, and "reset all" keeps them (the
// record's initial figures are not the preset's).
TEST_F(MeasureGuiTest, PresetChosenInTheOptionsIsTheOneTheNextMeasurementUses) {
    QAction* options = window_->action(Command::SelectLimits);
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->isVisible());
    bool driven = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<TOptionenMessung*>(w);
            if (!d || !d->isVisible()) continue;
            d->tabs()->setCurrentIndex(1);
            auto choose = [&](OptionList list, int32_t value) {
                QComboBox* c = d->combo(list);
                c->setCurrentIndex(c->findData(value));
            };
            choose(OptionList::LeqPeriod, -900);
            choose(OptionList::ShortPeriod, 30);
            choose(OptionList::PeakAveraging, kPeakWindowFast);
            d->spin(OptionLevel::MaxLeq)->setValue(100);
            d->spin(OptionLevel::WarnLeq)->setValue(97);
            d->spin(OptionLevel::MaxPeak)->setValue(140);
            d->spin(OptionLevel::WarnPeak)->setValue(133);
            // Neither check nor end window: the measurement ends directly.
            d->checkBox(OptionCheck::KalEnd)->setChecked(false);
            d->checkBox(OptionCheck::EndDirect)->setChecked(true);
            d->tabs()->setCurrentIndex(0);
            QListWidget* list = d->presetList();
            const auto found = list->findItems(GetText(826), Qt::MatchExactly);
            if (found.size() == 1) list->setCurrentItem(found.front());
            QTest::mouseClick(d->applyButton(), Qt::LeftButton);
            driven = true;
        }
    });
    options->trigger();
    ASSERT_TRUE(driven);

    MasterCore& core = window_->core();
    const TDaten& sr = *core.settingsRecord();
    auto expectFigures = [](const TDaten& r) {
        EXPECT_EQ(r.GetMaxLEQ(), 100);
        EXPECT_EQ(r.GetWarnLEQ(), 97);
        EXPECT_EQ(r.GetMaxPeak(), 140);
        EXPECT_EQ(r.GetWarnPeak(), 133);
    };
    expectFigures(sr);
    auto* display = qobject_cast<TLevelDisplay*>(window_->centralWidget());
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->config().leqLimitSet, 100.0);
    EXPECT_EQ(display->config().peakLimitSet, 140.0);
    EXPECT_EQ(core.settings().getInt(QStringLiteral("LastPresetId")), TSVPresetHandler::kUserId);

    QAction* start = window_->action(Command::StartMeasurement);
    window_->notifySink().post(NotifyCode::Readiness, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return start->isEnabled(); }, 3000));
    {
        StartWindowsAnswer answer;
        start->trigger();
    }
    ASSERT_TRUE(core.GetMessungLaeuft());
    const TDaten& mr = *core.measurementRecord();
    expectFigures(mr);
    EXPECT_EQ(mr.GetLEQDauer(), -900);
    EXPECT_EQ(mr.GetLEQKurzDauer(), 30);
    EXPECT_EQ(mr.GetPeakWerte(), kPeakWindowFast);
    EXPECT_EQ(core.session().GetLeqSamples(), -900 * 8);
    EXPECT_EQ(core.session().GetPeakSamples(), kPeakWindowFast);
    ASSERT_TRUE(QTest::qWaitFor([&] { return mr.GetWerteAnzahl() >= 1; }, 15000));
    answerNext(true);  // "Exit"
    window_->action(Command::EndMeasurement)->trigger();
    ASSERT_FALSE(core.GetMessungLaeuft());
    EXPECT_FALSE(core.session().EndPending());  // ended directly, as the preset says
    TDaten back;
    ASSERT_EQ(back.LoadFromFile(mr.GetSaveName(), TDaten::LoadMode::Header),
              TDaten::LoadResult::Ok);
    expectFigures(back);
    EXPECT_EQ(back.GetLEQDauer(), -900);

    // "Reset all" returns the record to its initial values; the preset in
    // force gives the figures back.
    answerNext(false);  // "Reset"
    window_->runCommand(Command::ResetAll);
    expectFigures(sr);
    EXPECT_EQ(display->config().leqLimitSet, 100.0);
}
