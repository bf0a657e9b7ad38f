// The calibration wizard's window on the offscreen platform, driven by
// clicks and keys from the first page to the applied calibration.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <cmath>

#include "calibration/Kalibrierung.h"
#include "display/PadButton.h"
#include "engine/Levels.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {
namespace {

// A calibrator's steady 1 kHz tone at -50 dBFS (RMS).
class SteadyTone : public CalLevelSource {
  public:
    static constexpr double kRms = 0.00316227766;  // -50 dBFS
    double peak(int) override { return kRms * std::sqrt(2.0); }
    double rmsSlow(int) override { return kRms; }
    // On the equivalent-level scale: LevelFactor * log10(E) = -50 dB.
    double leqEnergy(int) override { return std::pow(kRms * kRms, 10.0 / LevelFactor); }
};

// Waits (processing events) until `done` holds; false after the limit.
template <typename F>
bool waitFor(F done, int limitMs = 20000) {
    for (int waited = 0; waited < limitMs; waited += 5) {
        if (done()) return true;
        QTest::qWait(5);
    }
    return done();
}

TEST(KalibrierungWindow, AnOperatorCalibratesFromTheFirstPageToApply) {
    SetCurrentLanguage(kLangEnglish);
    SteadyTone tone;
    KalibrierungModel model(tone, nullptr, [] { return 46000.5; });
    model.setHighestLimit(135);
    CalSetup setup;
    setup.lastRefVal = 114;
    model.SetMode(setup);
    TKalibrierung window(model);
    window.setTickInterval(1);
    window.setShowNextDelay(1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The calibrator's description, then the nominal level typed in.
    ASSERT_EQ(model.page(), CalPage::Beschreibung);
    EXPECT_EQ(window.windowTitle(), GetText(textid::wizard::kCaptionM));
    QTest::mouseClick(window.rightPadButton(), Qt::LeftButton);
    ASSERT_EQ(model.page(), CalPage::Kalibrierung);
    window.nominalEdit()->selectAll();
    QTest::keyClicks(window.nominalEdit(), QStringLiteral("94.0"));
    EXPECT_DOUBLE_EQ(model.GetRefVal(), 94.0);
    QTest::keyClick(window.nominalEdit(), Qt::Key_Return);  // Enter acts as Next
    ASSERT_EQ(model.page(), CalPage::VGL);
    EXPECT_EQ(window.rightPadButton()->label(), GetText(textid::wizard::kStartCalibration));

    // Start; Next appears once the pre-check has seen the tone long enough.
    QTest::mouseClick(window.rightPadButton(), Qt::LeftButton);
    EXPECT_TRUE(model.preCheckRunning());
    ASSERT_TRUE(waitFor([&] { return window.rightPadButton()->isVisible(); }));
    EXPECT_EQ(model.bigLabel(), QStringLiteral("140dB"));  // 94 dB - (-47 dBFS peak)
    QTest::mouseClick(window.rightPadButton(), Qt::LeftButton);
    ASSERT_TRUE(model.measuringRunning());
    EXPECT_FALSE(window.rightPadButton()->isVisible());
    ASSERT_TRUE(waitFor([&] { return model.page() == CalPage::Ende; }));

    EXPECT_EQ(window.rightPadButton()->label(), GetText(textid::wizard::kApply));
    QTest::mouseClick(window.rightPadButton(), Qt::LeftButton);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_FALSE(window.isVisible());
    // The tone at -50 dBFS from a 94 dB calibrator: full scale is 144 dB.
    EXPECT_NEAR(model.GetCalM(), 144, 1e-6);
}

TEST(KalibrierungWindow, EscapeCancels) {
    SteadyTone tone;
    KalibrierungModel model(tone, nullptr, [] { return 46000.5; });
    model.SetMode(CalSetup{});
    TKalibrierung window(model);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_EQ(model.modalResult(), ModalResult::Cancel);
}

}  // namespace
}  // namespace sonvera
