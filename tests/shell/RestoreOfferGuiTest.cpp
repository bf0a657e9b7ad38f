// The desktop program's start after a run that was killed while measuring:
// start-up finds the backup left behind, moves it into a folder of its own,
// offers the restore, and saves the restored measurement where the operator
// says. Real widgets, offscreen.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "data/Daten.h"
#include "data/DatenBackup.h"
#include "display/InfoWindow.h"
#include "display/PadButton.h"
#include "display/TMessage.h"
#include "presets/TextTable.h"
#include "shell/SVProMaster.h"
#include "tests/support/CalibratedSetup.h"

using namespace sonvera;

namespace {

constexpr TDateTime kStart = 46000.5;

// What a killed measurement leaves in the data folder: its backup, still
// marked as running in the settings.
void leaveInterruptedMeasurement(const QString& basisPfad, int values) {
    TDaten rec;
    rec.UpdateHeader([](TDaten::HeaderEdit& h) { h.SetStartTime(kStart); });
    rec.SetVeranstaltung(QStringLiteral("Festival night"));
    TDatenBackup backup;
    ASSERT_TRUE(backup.StartMessung(rec, basisPfad));
    for (int i = 1; i <= values; ++i) {
        TSaveIT6 v;
        v.id = i;
        v.TimeStamp = kStart + i / 86400.0;
        v.leq = 90 + i % 4;
        v.LeqK = 92;
        v.Peak = 120;
        rec.AddWert(v);
        ASSERT_TRUE(backup.SecSave(rec, true).status);
    }
    backup.Finish(false);  // the process died: nothing is cleaned up
}

TEST(RestoreOfferGui, StartUpAfterAKilledMeasurementOffersAndSavesTheRestore) {
    SetCurrentLanguage(kLangEnglish);
    QTemporaryDir dir;
    const AppPaths paths = MakeAppPaths(dir.path(), dir.filePath(QStringLiteral("data")),
                                        dir.filePath(QStringLiteral("docs")));
    ASSERT_TRUE(test::SaveCalibratedSettingsRecord(paths.defaultDatenDatei));
    leaveInterruptedMeasurement(paths.basisPfad, 5);
    auto settings = test::SettingsWithoutReminders(dir.filePath(QStringLiteral("s.ini")));
    settings->writeMarker(QStringLiteral("Messung"), 1);
    const QString target = dir.filePath(QStringLiteral("restored.svm"));

    // The operator: "Okay" in each message window, the name in the save
    // dialog.
    int messages = 0, dialogs = 0;
    QTimer operatorTimer;
    operatorTimer.setInterval(10);
    QObject::connect(&operatorTimer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            if (auto* m = qobject_cast<TTMessage*>(w)) {
                ++messages;
                QTest::mouseClick(m->leftButton(), Qt::LeftButton);
            } else if (auto* d = qobject_cast<QFileDialog*>(w)) {
                ++dialogs;
                d->selectFile(target);
                static_cast<QDialog*>(d)->accept();
            }
        }
    });
    operatorTimer.start();
    auto window = std::make_unique<TSVProMaster>(std::move(settings), paths, QStringList{});
    ASSERT_TRUE(window->startUp());
    operatorTimer.stop();
    CloseInfoWindow();

    // The offer, the save dialog and the note of where it went.
    EXPECT_EQ(messages, 2);
    EXPECT_EQ(dialogs, 1);
    TDaten back;
    ASSERT_EQ(back.LoadFromFile(target, TDaten::LoadMode::Complete), TDaten::LoadResult::Ok);
    EXPECT_EQ(back.GetWerteAnzahl(), 5);
    EXPECT_EQ(back.GetVeranstaltung(), QStringLiteral("Festival night"));
    // The backup was moved out of the data folder into the user's folder,
    // where it stays; the marker no longer says a measurement runs.
    EXPECT_FALSE(
        QFileInfo::exists(QDir(paths.basisPfad).filePath(QStringLiteral("WerteBackup1.svb"))));
    const QStringList moved =
        QDir(paths.userPfad).entryList({QStringLiteral("Backup_*")}, QDir::Dirs);
    ASSERT_EQ(moved.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(
        QDir(paths.userPfad).filePath(moved[0] + QStringLiteral("/WerteBackup1.svb"))));
    EXPECT_EQ(window->core().settings().getInt(QStringLiteral("Messung")), 0);
    window->setSessionEnding(true);
    window.reset();
}

}  // namespace
