// The web display in a real browser: the desktop program runs offscreen on
// its demo input with a measurement started, and headless Chromium loads the
// page from it at a phone's portrait size and a tablet's size. The rendered
// DOM must show the live level of the main field with a colour class, once
// the program's own status line reports that field coloured. The screenshots of both sizes
// are kept for a look.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <thread>

#include "tests/network/HttpClient.h"
#include "tests/support/CalibratedSetup.h"
#include "tests/support/Process.h"
#include "tests/support/TempFolder.h"

using namespace sonvera;

namespace {

// Binding to port 0 lets the system pick a free port. The acceptor closes on return, which
// releases the number for the program to bind later.
int freePort() {
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::acceptor a(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return a.local_endpoint().port();
}

struct Rendered {
    QString fieldClass, value, label, state;
};

// The patterns follow the page's markup to the letter, attribute order included, so a change there
// has to be made here too. A pattern without a match gives an empty string, which then fails the
// checks on that field. `<span class="num" id="v0">87.3</span>` gives "87.3".
Rendered renderedMainField(const std::string& dom) {
    const QString d = QString::fromStdString(dom);
    Rendered r;
    auto cap = [&d](const char* pattern) {
        const QRegularExpressionMatch m = QRegularExpression(QLatin1String(pattern)).match(d);
        return m.hasMatch() ? m.captured(1) : QString();
    };
    r.fieldClass = cap(R"re(<div class="([^"]*)" id="f0">)re");
    r.value = cap(R"re(<span class="num" id="v0">([^<]*)</span>)re");
    r.label = cap(R"re(<div class="label" id="l0">([^<]*)</div>)re");
    r.state = cap(R"re(<div id="state" class="[^"]*">([^<]*)</div>)re");
    return r;
}

}  // namespace

// Settings and a calibrated record are written into a private folder, then the program is started
// on them. Once it reports its start-up, the action polls it, runs the browser and ends it; the
// results are checked after it has exited.
TEST(WebBrowser, PhoneAndTabletShowTheLiveLevelWithItsColourFromTheRunningProgram) {
    test::TempFolder root("webui");
    ASSERT_TRUE(root.valid());
    const QString r = QString::fromStdString(root.path());
    for (const char* d : {"home", "config", "data", "cache", "rt", "out", "chrome"})
        QDir().mkpath(r + QLatin1Char('/') + QLatin1String(d));
    // A runtime directory is expected to be accessible to its owner alone.
    QFile::setPermissions(r + QStringLiteral("/rt"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const int port = freePort();
    {
        // The inner scope matters: QSettings writes the file at the latest when it is destroyed,
        // which has to happen before the program reads it.
        QSettings s(r + QStringLiteral("/config/Sonvera/Sonvera.conf"), QSettings::IniFormat);
        s.setValue(QStringLiteral("Lang"), 2);
        s.setValue(QStringLiteral("kalErinnern"), false);
        s.setValue(QStringLiteral("offErinnern"), false);
        s.setValue(QStringLiteral("GrundEinstellung"), true);
        s.setValue(QStringLiteral("AutoStart"), true);
        s.setValue(QStringLiteral("AutoFileName"), true);
        s.setValue(QStringLiteral("FileName"), false);
        s.setValue(QStringLiteral("Verzeichnis"), r + QStringLiteral("/out"));
        s.setValue(QStringLiteral("UseIps"), 1);
        s.setValue(QStringLiteral("IpPort"), port);
        // Every browser run below is a new client; the test's own client too.
        s.setValue(QStringLiteral("MaxClients"), 8);
    }
    ASSERT_TRUE(test::SaveCalibratedSettingsRecord(
                    r + QStringLiteral("/data/Sonvera_2023/Default.svm"), {.corrections = true})
                    .ok);

    // The width and height go in; the action fills in the DOM and the screenshot path, which are
    // read after the run.
    struct Size {
        int w, h;
        std::string dom;
        std::string shot;
    };
    std::vector<Size> sizes = {{390, 844, {}, {}}, {1024, 768, {}, {}}};
    std::string statusLine;
    test::ProcessOptions o;
    o.timeoutMs = 240000;
    // These paths lead the program to the files prepared above and keep it away from the user's
    // own settings. No sound server listens on the given socket. Info logging is on because the
    // test looks for messages in the output.
    o.env = {"HOME=" + root.file("home"),          "XDG_CONFIG_HOME=" + root.file("config"),
             "XDG_DATA_HOME=" + root.file("data"), "XDG_CACHE_HOME=" + root.file("cache"),
             "XDG_RUNTIME_DIR=" + root.file("rt"), "PULSE_SERVER=unix:" + root.file("rt/no-pulse"),
             "QT_QPA_PLATFORM=offscreen",          "QT_LOGGING_RULES=sonvera.*.info=true"};
    o.actWhenPrinted = "start-up complete";
    o.action = [&](pid_t pid) {
        // The measurement has values once the main field is coloured.
        test::HttpClient client(port);
        // At most 600 pauses of 100 ms, so about a minute plus the requests themselves. One client
        // object is used throughout, so its cookie makes the polls count as one browser.
        for (int i = 0; i < 600; ++i) {
            try {
                statusLine = client.post("/GETSTATUS").body;
            } catch (const std::exception& e) {
                // The text takes the place of the status line, so the field count check below
                // fails and prints the reason. Letting the exception out would skip the kill that
                // ends the program.
                statusLine = std::string("no answer: ") + e.what();
                break;
            }
            const QStringList p = QString::fromStdString(statusLine).split(QLatin1Char(';'));
            // The size is tested first because the indexes 9 and 10 must exist. Empty parts are
            // kept by split(), so the positions stay fixed.
            if (p.size() > 10 && p[9].toInt() == 2 && p[10].toInt() > 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        test::ProcessOptions browser;
        browser.timeoutMs = 90000;
        for (Size& s : sizes) {
            const std::string size = std::to_string(s.w) + "," + std::to_string(s.h);
            // The profile lies in the temporary folder, and the runs share it one after another.
            // The virtual time budget lets the page's timers run on for 3000 ms before the result
            // is taken, so its polling can fill in the values.
            const std::vector<std::string> common = {"chromium",
                                                     "--headless",
                                                     "--no-sandbox",
                                                     "--disable-gpu",
                                                     "--disable-dev-shm-usage",
                                                     "--hide-scrollbars",
                                                     "--user-data-dir=" + root.file("chrome"),
                                                     "--window-size=" + size,
                                                     "--virtual-time-budget=3000"};
            // DOM and picture come from two separate page loads, so the level in the screenshot
            // may differ from the one checked.
            std::vector<std::string> dump = common;
            dump.push_back("--dump-dom");
            dump.push_back("http://127.0.0.1:" + std::to_string(port) + "/");
            s.dom = test::RunProcess(dump, browser).out;
            s.shot = std::string(SONVERA_SCREENSHOT_DIR) + "/web-" + std::to_string(s.w) + "x" +
                     std::to_string(s.h) + ".png";
            std::vector<std::string> shot = common;
            shot.push_back("--screenshot=" + s.shot);
            shot.push_back("http://127.0.0.1:" + std::to_string(port) + "/");
            test::RunProcess(shot, browser);
        }
        // The outer RunProcess returns when the program has ended, so this comes after the last
        // browser run. The exit code 0 expected below means the program must handle the signal and
        // close down normally.
        kill(pid, SIGTERM);
    };
    // The folder must exist before the run, since Chromium writes into it during the action.
    QDir().mkpath(QStringLiteral(SONVERA_SCREENSHOT_DIR));
    const test::ProcessResult run = test::RunProcess({SONVERA_PROGRAM}, o);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    ASSERT_NE((run.out + run.err).find("web server started on 127.0.0.1:" + std::to_string(port)),
              std::string::npos)
        << run.out << run.err;

    // The status line the page polls: measuring, field 0 changed and coloured.
    const QStringList p = QString::fromStdString(statusLine).split(QLatin1Char(';'));
    ASSERT_GT(p.size(), 18) << statusLine;
    EXPECT_EQ(p[9].toInt(), 2) << statusLine;
    const int colour = p[10].toInt();
    EXPECT_GE(colour, 1) << statusLine;

    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        const Rendered f = renderedMainField(s.dom);
        // The word boundaries accept "state-2" but neither "state-0" nor "state-12".
        EXPECT_TRUE(f.fieldClass.contains(QRegularExpression(QStringLiteral("\\bstate-[123]\\b"))))
            << f.fieldClass.toStdString() << "\n"
            << s.dom;
        // Two or three digits with at most one decimal: "87" and "102.5" pass, while an empty
        // field, a placeholder or "7.5" does not.
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^\\d{2,3}(\\.\\d)?$")).match(f.value).hasMatch())
            << f.value.toStdString();
        EXPECT_FALSE(f.label.isEmpty());
        EXPECT_EQ(f.state, QStringLiteral("Measuring"));
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(s.shot))) << s.shot;
    }
}
