// The measurement options dialog on real widgets: the controls show the
// user preset and write it back, the end switches follow each other, Enter
// applies, Escape cancels and restores, Load and Save go through files.
#include "presets/OptionenMessung.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "display/PadButton.h"
#include "presets/TextTable.h"

namespace sonvera {
namespace {

// Gives each test its own preset handler working in a temporary folder, so saved files do not meet
// those of other tests.
class OptionsDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        // The tests compare label texts, so the language is set before a dialog is built.
        SetCurrentLanguage(kLangEnglish);
    }
    // Must stand before presets_, whose initializer uses its path.
    QTemporaryDir tmp_;
    TSVPresetHandler presets_{QString(), tmp_.path()};
};

TEST_F(OptionsDialog, ControlsEditTheUserPresetAndEscapeRestoresIt) {
    // Taken before the dialog touches anything; Escape has to bring back exactly this.
    const TSVPreset before = presets_.GetPreset(TSVPresetHandler::kUserId);
    OptionenMessungModel model(presets_);
    model.Open(TSVPresetHandler::kDinId);
    TOptionenMessung d(model);
    d.show();
    EXPECT_EQ(d.tabs()->currentIndex(), 0);
    // Row 0 is the built-in preset and row 1 the user's own.
    EXPECT_EQ(d.presetList()->count(), 2);
    EXPECT_EQ(d.presetList()->currentRow(), 0);
    EXPECT_TRUE(d.infoLabel()->text().contains(QStringLiteral("135 dB(C)")));

    // The controls show the built-in values the user preset starts from.
    EXPECT_EQ(d.combo(OptionList::LeqPeriod)->currentData().toInt(), 1800);
    EXPECT_EQ(d.combo(OptionList::PeakAveraging)->currentData().toInt(), kPeakWindowPeak);
    EXPECT_EQ(d.spin(OptionLevel::MaxPeak)->value(), 135);
    EXPECT_TRUE(d.checkBox(OptionCheck::KalEnd)->isChecked());
    // Ending directly is open to choice only while the check after the measurement is off.
    EXPECT_FALSE(d.checkBox(OptionCheck::EndDirect)->isEnabled());

    d.combo(OptionList::LeqPeriod)
        ->setCurrentIndex(d.combo(OptionList::LeqPeriod)->findData(-3600));
    d.spin(OptionLevel::MaxLeq)->setValue(102);
    QTest::mouseClick(d.checkBox(OptionCheck::KalEnd), Qt::LeftButton);
    EXPECT_TRUE(d.checkBox(OptionCheck::EndDirect)->isEnabled());
    QTest::mouseClick(d.checkBox(OptionCheck::EndDirect), Qt::LeftButton);
    QTest::mouseClick(d.monitorBox(2), Qt::LeftButton);
    QTest::keyClicks(d.descriptionEdit(), QStringLiteral("X"));
    // Read while the dialog is still open: the controls write to the user preset at once, without
    // waiting for Enter.
    const TSVPreset edited = presets_.GetPreset(TSVPresetHandler::kUserId);
    EXPECT_EQ(edited.messungen[0].Dauer, -3600);
    EXPECT_EQ(edited.messungen[0].Rot, 102.0);
    EXPECT_TRUE(edited.endDirect);
    EXPECT_EQ(edited.messungen[2].Status, protstatus::kInformative);
    EXPECT_TRUE(edited.InfoE.endsWith(QLatin1Char('X')));
    EXPECT_EQ(d.monitorBox(0)->text(), QStringLiteral("LAeq60min (Moving)"));

    // Switching the check after the measurement back on rules out ending directly.
    QTest::mouseClick(d.checkBox(OptionCheck::KalEnd), Qt::LeftButton);
    EXPECT_FALSE(d.checkBox(OptionCheck::EndDirect)->isChecked());
    EXPECT_FALSE(d.checkBox(OptionCheck::EndDirect)->isEnabled());

    // The user preset's information follows its edits.
    d.presetList()->setCurrentRow(1);
    EXPECT_EQ(model.GetPresetId(), TSVPresetHandler::kUserId);
    // The 102 was entered above, so the text is built from the edited preset and not from stored
    // defaults.
    EXPECT_TRUE(d.infoLabel()->text().contains(QStringLiteral("102 dB(A)")));

    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    // The edits had already reached the handler, so Escape has to undo them there and not merely
    // close the window.
    EXPECT_EQ(presets_.GetPreset(TSVPresetHandler::kUserId), before);
}

TEST_F(OptionsDialog, EnterAppliesAndFilesLoadAndSave) {
    OptionenMessungModel model(presets_);
    model.Open(TSVPresetHandler::kUserId);
    TOptionenMessung d(model);
    const QString file = tmp_.filePath(QStringLiteral("venue.sup"));
    // Takes the place of a file dialog, which would wait for a person, and checks the folder that
    // is offered.
    d.setSaveChooser([&](const QString& folder) {
        EXPECT_EQ(folder, tmp_.path());
        return file;
    });
    d.show();
    d.spin(OptionLevel::WarnLeq)->setValue(91);
    QTest::mouseClick(d.saveButton(), Qt::LeftButton);
    // The saved file is inserted at row 1 and moves the user preset from 1 to 2, so the selection
    // must follow the preset and not the row number.
    ASSERT_EQ(d.presetList()->count(), 3);  // built-in, the saved file, user-defined
    EXPECT_EQ(d.presetList()->item(1)->text().left(2), QStringLiteral("* "));
    EXPECT_EQ(d.presetList()->currentRow(), 2);  // the choice stays

    // Moves the value away from the saved 91, so the load below has something to change.
    d.spin(OptionLevel::WarnLeq)->setValue(80);
    d.setLoadChooser([&](const QString&) { return file; });
    QTest::mouseClick(d.loadButton(), Qt::LeftButton);
    EXPECT_EQ(d.spin(OptionLevel::WarnLeq)->value(), 91);
    EXPECT_EQ(presets_.GetPreset(TSVPresetHandler::kUserId).messungen[0].Gelb, 91.0);

    QTest::keyClick(&d, Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Enter keeps the loaded values, where Escape would have restored those from before the
    // dialog.
    EXPECT_EQ(presets_.GetPreset(TSVPresetHandler::kUserId).messungen[0].Gelb, 91.0);
}

}  // namespace
}  // namespace sonvera
