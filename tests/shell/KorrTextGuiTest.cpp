// The correction texts from the main menu: the items follow the distinct
// immission locations of the settings record, the editor opens with the
// item's text, and Apply stores the typed text in the record and its file
// while Cancel stores nothing. The store of the candidate locations is read
// at start-up and emptied when the corrections are cleared.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include "calibration/EditKorr.h"
#include "calibration/KorrLocation.h"
#include "data/Daten.h"
#include "display/PadButton.h"
#include "presets/TextTable.h"
#include "shell/SVProMaster.h"
#include "tests/support/CalibratedSetup.h"
#include "tests/support/ShellWarnings.h"

using namespace sonvera;

namespace {

constexpr TDateTime kPlaceAC = 45400.5, kPlaceZ = 45400.75;

class KorrTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetCurrentLanguage(kLangEnglish);
        paths_ = MakeAppPaths(dir_.path(), dir_.filePath(QStringLiteral("data")),
                              dir_.filePath(QStringLiteral("docs")));
        ASSERT_TRUE(test::SaveCalibratedSettingsRecord(paths_.defaultDatenDatei));
    }
    void start() {
        auto settings = test::SettingsWithoutReminders(dir_.filePath(QStringLiteral("s.ini")));
        window_ = std::make_unique<TSVProMaster>(std::move(settings), paths_, QStringList{});
        ASSERT_TRUE(window_->startUp());
        CloseInfoWindow();  // the welcome note
    }
    void TearDown() override {
        if (!window_) return;
        window_->setSessionEnding(true);
        window_.reset();
    }
    // The "Data and Hints" menu as the operator opens it.
    void openDataMenu(QAction* item) {
        auto* menu = qobject_cast<QMenu*>(item->parent());
        ASSERT_NE(menu, nullptr);
        emit menu->aboutToShow();
    }

    QTemporaryDir dir_;
    AppPaths paths_;
    std::unique_ptr<TSVProMaster> window_;
};

TEST_F(KorrTextTest, ChosenItemOpensTheEditorAndApplyStoresTheText) {
    start();
    TDaten& rec = *window_->core().settingsRecord();
    // A and C were measured at one location, Z at another.
    rec.SetKorrTime(1, kPlaceAC);
    rec.SetKorrTime(2, kPlaceAC);
    rec.SetKorrTime(4, kPlaceZ);
    rec.SetKorrText(1, QStringLiteral("Row 12 left"));
    rec.SetKorrText(2, QStringLiteral("Row 12 left"));
    rec.SetKorrText(4, QStringLiteral("Balcony"));
    rec.SetKorrText(8, QStringLiteral("Mixing desk"));
    rec.SetKorrArt(CorrectionKind::Serial);

    QAction* first = window_->action(Command::ImmissionText1);
    QAction* second = window_->action(Command::ImmissionText2);
    QAction* third = window_->action(Command::ImmissionText3);
    QAction* ersatz = window_->action(Command::MeasurementLocation);
    ASSERT_TRUE(first && second && third && ersatz);
    openDataMenu(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->text(), QStringLiteral("Description place of immission (A + C)"));
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->text(), QStringLiteral("Description place of immission (Z)"));
    EXPECT_FALSE(third->isVisible());
    EXPECT_TRUE(ersatz->isVisible());

    second->trigger();
    TEditKorr* editor = window_->korrEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->Getmode(), 4);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Place of relevant immission (Flat)"));
    EXPECT_EQ(editor->mDaten()->toPlainText(), QStringLiteral("Balcony"));

    // Too short a first line: no Apply, the hint instead.
    editor->mDaten()->selectAll();
    QTest::keyClicks(editor->mDaten(), QStringLiteral("Tower"));
    EXPECT_TRUE(editor->applyButton()->isHidden());
    EXPECT_FALSE(editor->hintLabel()->isHidden());
    QTest::keyClicks(editor->mDaten(), QStringLiteral(" B, 20 m"));
    EXPECT_FALSE(editor->applyButton()->isHidden());
    EXPECT_TRUE(editor->hintLabel()->isHidden());
    QTest::mouseClick(editor->applyButton(), Qt::LeftButton);

    const QString typed = QStringLiteral("Tower B, 20 m");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->korrEditor() == nullptr; }, 5000));
    EXPECT_EQ(rec.GetKorrText(4), typed);
    EXPECT_EQ(rec.GetKorrText(1), QStringLiteral("Row 12 left"));
    EXPECT_EQ(rec.GetKorrText(8), QStringLiteral("Mixing desk"));
    // The record's file has it at once.
    TDaten onDisk;
    ASSERT_EQ(onDisk.LoadFromFile(paths_.defaultDatenDatei, TDaten::LoadMode::Header),
              TDaten::LoadResult::Ok);
    EXPECT_EQ(onDisk.GetKorrText(4), typed);

    // The measurement position: Cancel keeps its text.
    ersatz->trigger();
    editor = window_->korrEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->Getmode(), 8);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Location of measurement"));
    EXPECT_EQ(editor->mDaten()->toPlainText(), QStringLiteral("Mixing desk"));
    QTest::keyClicks(editor->mDaten(), QStringLiteral(" and more"));
    QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->korrEditor() == nullptr; }, 5000));
    EXPECT_EQ(rec.GetKorrText(8), QStringLiteral("Mixing desk"));

    // With the measurement position as the immission location there is no
    // "Location of measurement" item; one location gives one item.
    rec.SetKorrArt(CorrectionKind::NoCorrection);
    rec.SetKorrTime(4, kPlaceAC);
    openDataMenu(first);
    EXPECT_FALSE(ersatz->isVisible());
    EXPECT_EQ(first->text(), QStringLiteral("Description place of immission"));
    EXPECT_FALSE(second->isVisible());
}

TEST_F(KorrTextTest, LocationStoreIsReadAtStartAndClearedWithTheCorrections) {
    {
        QDir().mkpath(paths_.basisPfad);
        TKorrLocation s(paths_.basisPfad);
        ASSERT_TRUE(s.SetKorrConfig(15, true, -60, -1, -1, 120, 0, 1).ok);
        ASSERT_TRUE(s.Add(0, 0, 0, kPlaceAC, 0.1, 0.1, 0.1, QStringLiteral("Row 12")).saved.ok);
    }
    start();
    EXPECT_EQ(window_->core().korrLocation().GetLocCount(), 1);
    window_->core().clearCorrections();
    EXPECT_EQ(window_->core().korrLocation().GetLocCount(), 0);
}

TEST_F(KorrTextTest, DamagedLocationFileIsLoggedAndLeavesAnEmptyStore) {
    QDir().mkpath(paths_.basisPfad);
    QFile f(QDir(paths_.basisPfad).filePath(QString::fromLatin1(TKorrLocation::kFileName)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\xff\xff\xff\x7f not a store", 16));
    f.close();
    test::ShellWarnings logged;
    start();
    EXPECT_EQ(window_->core().korrLocation().GetLocCount(), 0);
    const QStringList& warnings = test::ShellWarnings::lines();
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const QString& w) {
        return w.contains(QStringLiteral("locInfo.lld"));
    })) << warnings.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
