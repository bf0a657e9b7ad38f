// The audio configuration's lists from the real drivers: the private sound
// server's endpoints, and ALSA devices through the pulse PCM at that server;
// an endpoint removed from the server falls back and is named.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include "presets/TextIds.h"
#include "presets/TextTable.h"
#include "shell/IOSelectModel.h"
#include "shell/ProgramSettings.h"
#include "tests/support/AlsaTestConfig.h"
#include "tests/support/PulseTest.h"

namespace sonvera::test {
namespace {

class IOSelectDeviceTest : public PulseTest {
  protected:
    void SetUp() override {
        PulseTest::SetUp();
        if (HasFatalFailure()) return;
        UseTestAlsaConfig();
        SetCurrentLanguage(kLangEnglish);
    }
    static AudioChoice stored(IoMode mode, bool twoMics = false) {
        AudioChoice c;
        c.ioMode = static_cast<int>(mode);
        c.useTwoMics = twoMics;
        return c;
    }
};

TEST_F(IOSelectDeviceTest, ListsTheSoundServersEndpointsForOneAndTwoMicrophones) {
    SystemAudioDevices devices(nullptr);
    IOSelectModel one(devices);
    one.Prepare(stored(IoMode::Session));
    ASSERT_TRUE(one.sessionAvailable());
    EXPECT_EQ(one.mode(), IoMode::Session);
    const QStringList ins = one.sessionInputEntries();
    EXPECT_TRUE(ins.contains(QStringLiteral("Measurement-input"))) << ins.join(',').toStdString();
    EXPECT_TRUE(ins.contains(QStringLiteral("Render-loopback")));
    EXPECT_TRUE(ins.contains(QStringLiteral("Mono-input")));
    // No stored endpoint: the server's default source.
    EXPECT_EQ(ins.value(one.sessionInputIndex()), QStringLiteral("Measurement-input"));
    EXPECT_TRUE(one.notices().isEmpty()) << one.notices().toStdString();
    EXPECT_TRUE(one.CheckValues());
    const QStringList outs = one.sessionOutputEntries();
    EXPECT_EQ(outs.value(0), GetText(textid::iosel::kNoPinkNoise));
    EXPECT_TRUE(outs.contains(QStringLiteral("Test-signal-sink")));
    EXPECT_TRUE(outs.contains(QStringLiteral("Render-sink")));

    IOSelectModel two(devices);
    two.Prepare(stored(IoMode::Session, true));
    EXPECT_FALSE(two.sessionInputEntries().contains(QStringLiteral("Mono-input")));
    EXPECT_TRUE(two.sessionInputEntries().contains(QStringLiteral("Measurement-input")));
}

TEST_F(IOSelectDeviceTest, ListsTheAlsaDevicesAndPreselectsTheStoredOne) {
    SystemAudioDevices devices(nullptr);
    AudioChoice c = stored(IoMode::Wave);
    c.waveInName = QStringLiteral("sonvera_in");
    c.waveOutName = QStringLiteral("sonvera_play");
    IOSelectModel m(devices);
    m.Prepare(c);
    EXPECT_EQ(m.mode(), IoMode::Wave);
    EXPECT_EQ(m.waveInputEntries().value(m.waveInputIndex()),
              QStringLiteral("Sonvera test input (sonvera_in)"))
        << m.waveInputEntries().join(',').toStdString();
    EXPECT_EQ(m.waveOutputEntries().value(m.waveOutputIndex()),
              QStringLiteral("Sonvera test output (sonvera_play)"));
    EXPECT_TRUE(m.notices().isEmpty()) << m.notices().toStdString();
    EXPECT_TRUE(m.CheckValues());

    // Stored and read back unchanged.
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("s.ini"));
    {
        ProgramSettings s(std::make_unique<QSettings>(ini, QSettings::IniFormat), {});
        ASSERT_TRUE(m.Store(s));
    }
    ProgramSettings back(std::make_unique<QSettings>(ini, QSettings::IniFormat), {});
    back.readGroup('C');
    const AudioChoice r = AudioChoice::Read(back);
    EXPECT_EQ(r.waveInName, QStringLiteral("sonvera_in"));
    EXPECT_EQ(r.waveOutName, QStringLiteral("sonvera_play"));
    EXPECT_EQ(r.waveId, m.waveInputIndex());
    EXPECT_EQ(r.waveOutId, m.GetWaveOutId());
}

TEST_F(IOSelectDeviceTest, AnEndpointThatDisappearsFallsBackAndIsNamed) {
    SystemAudioDevices devices(nullptr);
    AudioChoice c = stored(IoMode::Session);
    c.wasIn = QStringLiteral("mono_in");
    IOSelectModel m(devices);
    m.Prepare(c);
    ASSERT_EQ(m.sessionInputEntries().value(m.sessionInputIndex()), QStringLiteral("Mono-input"));
    EXPECT_TRUE(m.notices().isEmpty());

    // The device goes while the dialog is open; the operator rescans.
    ASSERT_EQ(server_.pactl("unload-module module-null-source"), 0);
    m.Rescan();
    EXPECT_FALSE(m.sessionInputEntries().contains(QStringLiteral("Mono-input")));
    EXPECT_EQ(m.sessionInputEntries().value(m.sessionInputIndex()),
              QStringLiteral("Measurement-input"));
    EXPECT_TRUE(m.notices().contains(QStringLiteral("mono_in"))) << m.notices().toStdString();
    EXPECT_EQ(m.Result().choice.wasIn, QStringLiteral("meas_in"));

    // Opened anew on the stored choice: the same fallback and notice.
    IOSelectModel again(devices);
    again.Prepare(c);
    EXPECT_EQ(again.sessionInputEntries().value(again.sessionInputIndex()),
              QStringLiteral("Measurement-input"));
    EXPECT_TRUE(again.notices().contains(QStringLiteral("mono_in")));
    // A wave device that is gone, likewise.
    AudioChoice w = stored(IoMode::Wave);
    w.waveInName = QStringLiteral("sonvera_gone");
    IOSelectModel wave(devices);
    wave.Prepare(w);
    EXPECT_TRUE(wave.notices().contains(QStringLiteral("sonvera_gone")));
    EXPECT_EQ(wave.waveInputIndex(), 0);
}

}  // namespace
}  // namespace sonvera::test
