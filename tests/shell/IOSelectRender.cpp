// Not a test: renders the audio configuration in each mode, with one and two
// microphones, with the JACK details revealed and with a stored device that
// is gone, in both layouts and both languages, into PNG files for a person to
// look at. The devices are made up (FakeAudioDevices::studio).
//
//   iosel_render OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <cstdio>

#include "display/Colors.h"
#include "presets/TextTable.h"
#include "shell/IOSelect.h"
#include "tests/support/FakeAudioDevices.h"

using namespace sonvera;

namespace {

struct Case {
    const char* name;
    AudioChoice stored;
    bool details = false;
};

AudioChoice choice(int mode, bool twoMics) {
    AudioChoice c;
    c.ioMode = mode;
    c.useTwoMics = twoMics;
    c.waveInName = QStringLiteral("hw:CARD=USB,DEV=0");
    c.asioDeviceName = QStringLiteral("default");
    c.asioInputId = 0;
    c.asioInputIdV = 1;
    c.wasIn = QStringLiteral("alsa_input.usb-Scarlett_2i2.analog-stereo");
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("SONVERA_KEEP_QPA")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: iosel_render OUTPUT_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    AudioChoice gone = choice(0, false);
    gone.waveInName = QStringLiteral("hw:CARD=Babyface,DEV=0");
    AudioChoice sameChannel = choice(1, true);
    sameChannel.asioInputIdV = 0;
    const Case cases[] = {
        {"wave", choice(0, false)},
        {"wave-two-mics", choice(0, true)},
        {"jack-two-mics", choice(1, true), true},
        {"jack-same-channel", sameChannel},
        {"sound-server", choice(2, false)},
        {"gone", gone},
    };
    for (int lang : {kLangEnglish, kLangGerman}) {
        SetCurrentLanguage(lang);
        for (int layout : {0, 1}) {
            SetCurrentLayout(layout);
            for (const Case& c : cases) {
                test::FakeAudioDevices devices = test::FakeAudioDevices::studio();
                IOSelectModel model(devices);
                model.Prepare(c.stored);
                if (c.details) model.RevealAsioDetails();
                TIOSelect d(model);
                d.show();
                QApplication::processEvents();
                const QString file = QStringLiteral("%1/iosel-%2-%3-%4.png")
                                         .arg(out, lang == kLangGerman ? "de" : "en",
                                              layout ? "dark" : "sunny", c.name);
                d.grab().save(file);
                std::printf("%s\n", file.toLocal8Bit().constData());
            }
        }
    }
    return 0;
}
