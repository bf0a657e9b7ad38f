// A browser steps the calibration wizard: its commands travel from the
// server's request thread through the queue to the thread that owns the
// wizard, become the wizard's remote messages there, and are obeyed only
// while the wizard's remote control is ticked and the browser is approved.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "calibration/KalibrierungModel.h"
#include "shell/WebRemote.h"
#include "tests/network/HttpClient.h"

using namespace sonvera;

namespace {

class SilentSource final : public CalLevelSource {
  public:
    double peak(int) override { return 0; }
    double rmsSlow(int) override { return 0; }
    double leqEnergy(int) override { return 0; }
};

}  // namespace

TEST(WebRemoteWizard, AnApprovedBrowserStartsAndCancelsTheCalibrationCheck) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    SilentSource source;
    KalibrierungModel model(source, nullptr, [] { return 46000.5; });
    model.setIpAvailable(true);
    CalSetup setup;
    setup.kalPos = KalPos::CheckBefore;
    setup.lastCalTimeM = 46000;
    model.SetMode(setup);
    ASSERT_EQ(model.stepIndex(), calstep::kCheckStart);
    ASSERT_EQ(model.rightMode(), ButtonMode::Start);

    ManualClock clock(1'700'000'000'000);
    WebStateStore state;
    QueuedWebCommands commands;
    commands.setHandler([&](const WebRemoteCommand& c) {
        const WebWizardMessage m = WizardMessageFor(c);
        if (m.target == WebWizardMessage::Target::Calibration) model.TalkToMe(m.wParam);
    });
    TWebServer server(clock, state, commands);
    WebServerOptions o;
    o.addresses = {"127.0.0.1"};
    o.port = 0;
    ASSERT_TRUE(server.start(o).ok);
    test::HttpClient browser(server.boundPort());
    // The state copy as the main window takes it while the wizard is open.
    auto publish = [&] {
        WebDisplayState w;
        w.statusMessung = 3;
        w.kal.open = true;
        w.kal.ipEnabled = model.IpEnabled();
        state.set(w);
    };
    publish();
    ASSERT_EQ(browser.post("/GETSTATUS").status, 200);
    ASSERT_EQ(browser.post("/APPROVE/" + server.sessions().approvalCode().toStdString()).body,
              "APPROVED");

    // Remote control not ticked on the wizard: the word is not passed on.
    EXPECT_EQ(browser.post("/KALNEXT").status, 200);
    QCoreApplication::processEvents();
    EXPECT_FALSE(model.preCheckRunning());

    model.setIpControl(true);
    publish();
    // The queued call is posted before the reply is written.
    EXPECT_EQ(browser.post("/KALNEXT").status, 200);
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.preCheckRunning());

    EXPECT_EQ(browser.post("/KALCANCEL").status, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(model.modalResult(), ModalResult::Cancel);
    server.stop();
}
