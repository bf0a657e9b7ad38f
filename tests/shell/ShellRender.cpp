// Not a test: renders every window of the shell and the drawn controls of
// the display, in both layouts, into PNG files for a person to look at.
//
//   shell_render OUTPUT_DIR
//
// Offscreen by default; under a virtual X server the platform's own fonts
// and decorations show:
//   SONVERA_KEEP_QPA=1 QT_QPA_PLATFORM=xcb xvfb-run -a shell_render OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>

#include "calibration/IKal.h"
#include "calibration/ILevel.h"
#include "data/Daten.h"
#include "data/ProgramClock.h"
#include "display/Colors.h"
#include "display/DrawPrimitives.h"
#include "display/InfoWindow.h"
#include "display/Schalter.h"
#include "display/SelBox.h"
#include "display/TMessage.h"
#include "presets/TextTable.h"
#include "shell/SVProMaster.h"
#include "shell/StartUp.h"
#include "tests/support/CalibratedSetup.h"

using namespace sonvera;

namespace {

// Every drawn control in its states.
class ControlGallery : public QWidget {
  public:
    // The size has to hold all rows painted below. The last one begins at y = 390 and is 32 high,
    // so it ends at 422, and its right edge is at 616. A new row needs a larger height.
    ControlGallery() { resize(640, 430); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int layout = CurrentLayout();
        p.fillRect(rect(), RoleColor(layout, ColorRole::WindowBackground));
        // Each button shows its own tag as its label, so a state in the picture can be traced back
        // to the value that produced it.
        const int tags[] = {0, 1, 257, 256};
        for (int i = 0; i < 4; ++i) {
            DrawPadButton(p, QRect(16 + i * 150, 16, 130, 33),
                          QStringLiteral("Tag %1").arg(tags[i]), tags[i], layout, 1.0,
                          {false, true, true});
        }
        // The three switches are enabled with the flag false, enabled with it true, and disabled
        // with it true.
        for (int i = 0; i < 3; ++i) {
            TSchalterH sw;
            sw.SetWidth(66);
            sw.SetPos({60 + i * 120, 90});
            sw.SetColors(LayoutColor(layout, ColorRole::SwitchOff),
                         LayoutColor(layout, ColorRole::SwitchOn));
            sw.SetEnabled(i != 2);
            DrawSwitch(p, sw, i >= 1, layout, 1.0);
        }
        // The two conditions run through all four pairs of status flags: true/true, false/true,
        // true/false and false/false for i from 0 to 3.
        for (int i = 0; i < 4; ++i) {
            TSelBox box;
            box.SetStatus(i % 2 == 0, i < 2);
            box.SetLabel(QStringLiteral("Option %1").arg(i + 1));
            // PaintSelBox gets a size but no position, so the painter is moved instead. Without
            // save and restore the shifts would add up and push later controls out of the picture.
            p.save();
            p.translate(16 + i * 150, 125);
            PaintSelBox(p, QSize(140, 24), box, layout);
            p.restore();
        }
        // The four numbers are edges, not a position with a size: both fields are 280 wide and 100
        // high and stand side by side with a gap of 20.
        const Box rounded{16, 170, 296, 270}, square{316, 170, 596, 270};
        DrawFieldFrame(p, rounded, StateColor(layout, 1), kFieldRadius, true, true, layout);
        DrawProgressBar(p, rounded, kFieldRadius, 0.97, layout);
        DrawFieldFrame(p, square, StateColor(layout, 3), 0, true, true, layout);
        DrawProgressBar(p, square, 0, 0.6, layout);
        // The symbols start at x = 16, 126 and 236 and are 100 wide, so the last ends at 336, just
        // before the square variant at 350.
        for (int kind = 0; kind < 3; ++kind) {
            p.save();
            p.translate(16 + kind * 110, 285);
            DrawNoticeSymbol(p, QSize(100, 100), kind, 1.0, layout);
            p.restore();
        }
        p.save();
        p.translate(350, 285);
        DrawNoticeSymbolSquare(p, QSize(60, 60), 2, 1.0, layout);
        p.restore();
        p.save();
        p.translate(16, 390);
        DrawHintLine(p, QSize(600, 32), 1.0, layout, GetText(622));
        p.restore();
    }
};

// Pending events are handled first, so that layout and paint requests left by show() are done
// before the picture is taken. grab() renders the widget itself, so other windows lying over it do
// not matter. A failed write is reported by file name and returned as false.
bool save(QWidget& w, const QDir& dir, const QString& name) {
    QCoreApplication::processEvents();
    const QString file = dir.filePath(name + QStringLiteral(".png"));
    if (w.grab().save(file)) return true;
    std::fprintf(stderr, "shell_render: cannot write %s\n", qPrintable(file));
    return false;
}

// The main window on a calibrated set-up, so start-up shows no message.
std::unique_ptr<TSVProMaster> mainWindow(const QTemporaryDir& tmp) {
    // All paths lie below the temporary folder, so the run neither reads nor changes the settings
    // and measurements of the person who starts it.
    const AppPaths paths = MakeAppPaths(tmp.path(), tmp.filePath(QStringLiteral("data")),
                                        tmp.filePath(QStringLiteral("docs")));
    auto settings = test::SettingsWithoutReminders(tmp.filePath(QStringLiteral("s.ini")));
    // The record has to be on disk before startUp() runs. If it cannot be written there is no
    // calibrated set-up to show, and the caller gets a null pointer.
    if (!test::SaveCalibratedSettingsRecord(paths.defaultDatenDatei)) return nullptr;
    auto window = std::make_unique<TSVProMaster>(std::move(settings), paths, QStringList{});
    if (!window->startUp()) return nullptr;
    CloseInfoWindow();  // the welcome note
    return window;
}

bool renderAll(TSVProMaster& window, const QDir& dir) {
    // The results are joined with &=, which evaluates its right side even when ok is already
    // false. One failed picture therefore does not stop the others, but the function still returns
    // false at the end.
    bool ok = true;
    for (int layout : {kLayoutSunny, kLayoutDark}) {
        // The tag goes into every file name, so the second pass does not overwrite the pictures of
        // the first, as in main_sunny and main_dark.
        const QString tag =
            layout == kLayoutSunny ? QStringLiteral("sunny") : QStringLiteral("dark");
        // The layout is switched before the other windows of this pass are built. ControlGallery,
        // for one, is not told the layout and asks CurrentLayout() each time it paints.
        window.SetDisplayLayout(layout);
        // The same size as the default placement in the settings table: 1455 - 465 = 990 and 920 -
        // 200 = 720.
        window.resize(990, 720);
        window.show();
        ok &= save(window, dir, QStringLiteral("main_") + tag);

        TStartUp splash;
        splash.show();
        ok &= save(splash, dir, QStringLiteral("splash_") + tag);

        TTMessage question(&window);
        question.MyMessage(GetText(101), GetText(80), GetText(1125), GetText(208));
        question.show();
        ok &= save(question, dir, QStringLiteral("message_close_") + tag);
        TTMessage reset(&window);
        reset.MyMessage(GetText(852), GetText(853) + QStringLiteral("\n\n") + GetText(854),
                        GetText(1122), GetText(403));
        reset.show();
        ok &= save(reset, dir, QStringLiteral("message_reset_") + tag);
        TTMessage one(&window);
        // The third text is empty here, for the form of the message with a single button.
        one.MyMessage(GetText(861), QStringLiteral("Audio input stopped at 23:41:07."), QString(),
                      GetText(1054));
        one.show();
        ok &= save(one, dir, QStringLiteral("message_one_button_") + tag);

        // The request is filled once and reused: the second window keeps the title and the right
        // button, and gets a new text and a left button as well.
        InfoWindowRequest r;
        r.title = QStringLiteral("Sonvera Pro, Version 0.1.0.0");
        r.text = GetText(568) + QStringLiteral("\n\n") + GetText(573);
        r.rightText = GetText(562);
        r.rightCode = 0;
        TinfoWindow* info = OpenInfoWindow(r, &window, nullptr, nullptr);
        ok &= save(*info, dir, QStringLiteral("info_welcome_") + tag);
        QStringList lines;
        // Enough lines to overflow the window and bring up the scroll bar. The minutes wrap at 60,
        // so the times run from 23:00:07 to 23:59:07 twice.
        for (int i = 0; i < 120; ++i)
            lines << QStringLiteral("23:%1:07: Level above the warning value")
                         .arg(i % 60, 2, 10, QLatin1Char('0'));
        r.text = lines.join(QLatin1Char('\n'));
        r.leftText = QStringLiteral("Audio");
        r.leftCode = 1;
        TinfoWindow* tall = OpenInfoWindow(r, &window, nullptr, nullptr);
        // Moves the text away from the top, so the picture shows the scroll bar in a position
        // between its ends.
        tall->scrollBar()->setValue(5);
        ok &= save(*tall, dir, QStringLiteral("info_scrolling_") + tag);
        CloseInfoWindow();

        StartCheckFacts f;
        f.langId = CurrentLanguage();
        f.veranstaltung = QStringLiteral("Stadtfest");
        f.plz = QStringLiteral("12345");
        f.ort = QStringLiteral("Musterstadt");
        f.adresse = QStringLiteral("Hauptstr. 1");
        f.preset = DinPreset();
        f.presetName = f.preset.InfoE;
        f.fileName = QStringLiteral("/home/op/Sonvera/2026-06-01_19-30-00.svm");
        f.now = ProgramNow();
        // The calibration lies 2.3 before the present in the clock's own unit, which gives the
        // outdated case. Both times come from one reading of the clock, so the distance is the
        // same on every run.
        f.calTime = f.now - 2.3;
        TiKal startCheck(&window);
        startCheck.setContent(BuildStartCheck(f));
        startCheck.show();
        ok &= save(startCheck, dir, QStringLiteral("start_check_outdated_") + tag);
        // Only these two facts change, so every difference between the two start check pictures
        // comes from them.
        f.calTime = 0;
        f.fileStatus = FileStatus::NoDiskSpace;
        TiKal refused(&window);
        refused.setContent(BuildStartCheck(f));
        refused.show();
        ok &= save(refused, dir, QStringLiteral("start_check_refused_") + tag);
        TiLevel headroom(&window);
        headroom.setContent(BuildHeadroomWarning(
            104.6, QStringLiteral("Limiter in the system processor at 132 dB(C)"),
            CurrentLanguage()));
        headroom.show();
        ok &= save(headroom, dir, QStringLiteral("headroom_warning_") + tag);

        ControlGallery gallery;
        gallery.show();
        ok &= save(gallery, dir, QStringLiteral("controls_") + tag);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 stands for wrong usage, 1 for a window that did not start or a picture that was
    // not written, and 0 for a complete set.
    if (argc != 2) {
        std::fprintf(stderr, "usage: shell_render OUTPUT_DIR\n");
        return 2;
    }
    // This must come before the QApplication, which picks its platform plugin while it is
    // constructed. A QT_QPA_PLATFORM given by the caller is overwritten unless SONVERA_KEEP_QPA is
    // set to something not empty.
    if (qEnvironmentVariableIsEmpty("SONVERA_KEEP_QPA")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetCurrentLanguage(kLangEnglish);
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // Creates missing parent folders too and accepts a folder that already exists. If it fails,
    // the writes in save() report it.
    QDir().mkpath(dir.path());
    // Declared before the window, so on each way out the folder is removed only after the window
    // that uses its files is gone.
    QTemporaryDir tmp;
    auto window = mainWindow(tmp);
    if (!window) {
        std::fprintf(stderr, "shell_render: the main window did not start\n");
        return 1;
    }
    const bool ok = renderAll(*window, dir);
    window->setSessionEnding(true);
    // The window is destroyed here, while the QApplication still exists, since widgets must not
    // outlive it.
    window.reset();
    return ok ? 0 : 1;
}
