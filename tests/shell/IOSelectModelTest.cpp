// The audio configuration's rules on made-up device lists: what each mode
// lists, when OK may show, what falls back (and is named) when a stored
// device is gone, and that every stored choice comes back after OK.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <functional>
#include <ostream>

#include "presets/TextIds.h"
#include "presets/TextTable.h"
#include "shell/IOSelectModel.h"
#include "shell/ProgramSettings.h"
#include "tests/support/FakeAudioDevices.h"

namespace sonvera {
// A choice as its settings, so that a failed comparison shows the value that differs.
void PrintTo(const AudioChoice& c, std::ostream* os) {
    *os << "IOMode=" << c.ioMode << " WaveInName=" << c.waveInName.toStdString()
        << " WaveID=" << c.waveId << " WaveOutName=" << c.waveOutName.toStdString()
        << " WaveOutID=" << c.waveOutId << " HighRes=" << c.highRes << " SoundEXT=" << c.soundExt
        << " Kanal=" << c.kanal << " ASIODeviceName=" << c.asioDeviceName.toStdString()
        << " ASIOInputID=" << c.asioInputId << " ASIOInputIDV=" << c.asioInputIdV
        << " ASIOOutputID=" << c.asioOutputId << " amb=" << c.amb << " arar=" << c.arar
        << " cbm1=" << c.cbm1 << " wasIn=" << c.wasIn.toStdString()
        << " wasOut=" << c.wasOut.toStdString() << " WasKanal=" << c.wasKanal
        << " wasExclusive=" << c.wasExclusive << " useTwoMics=" << c.useTwoMics;
}
}  // namespace sonvera

using namespace sonvera;
using test::FakeAudioDevices;

namespace {

class IOSelectModelTest : public ::testing::Test {
  protected:
    void SetUp() override { SetCurrentLanguage(kLangEnglish); }
    FakeAudioDevices devices_ = FakeAudioDevices::studio();
};

AudioChoice stored(IoMode mode, bool twoMics = false) {
    AudioChoice c;
    c.ioMode = static_cast<int>(mode);
    c.useTwoMics = twoMics;
    return c;
}

// --- validation

TEST_F(IOSelectModelTest, OkShowsOnlyForACompleteAndConsistentChoice) {
    const struct {
        const char* name;
        std::function<void(FakeAudioDevices&, AudioChoice&)> setUp;
        std::function<void(IOSelectModel&)> act;
        bool valid;
    } cases[] = {
        {"wave device listed", [](auto&, auto&) {}, [](auto&) {}, true},
        {"no wave device", [](auto& d, auto&) { d.waveIn.clear(); }, [](auto&) {}, false},
        {"JACK, one microphone", [](auto&, auto& c) { c.ioMode = 1; }, [](auto&) {}, true},
        {"JACK, two microphones on two channels",
         [](auto&, auto& c) {
             c.ioMode = 1;
             c.useTwoMics = true;
             c.asioInputIdV = 1;
         },
         [](auto&) {}, true},
        {"JACK, two microphones on the same channel",
         [](auto&, auto& c) {
             c.ioMode = 1;
             c.useTwoMics = true;
             c.asioInputIdV = 1;
         },
         [](IOSelectModel& m) { m.setAsioInputVIndex(0); }, false},
        {"JACK server without an input channel",
         [](auto& d, auto& c) {
             c.ioMode = 1;
             d.channels["default"].inputs.clear();
         },
         [](auto&) {}, false},
        {"JACK chosen on a machine without a server", [](auto& d, auto&) { d.servers.clear(); },
         [](IOSelectModel& m) { m.setMode(IoMode::Asio); }, false},
        {"sound server input", [](auto&, auto& c) { c.ioMode = 2; }, [](auto&) {}, true},
        {"sound server, two microphones, only a mono input",
         [](auto& d, auto& c) {
             c.ioMode = 2;
             c.useTwoMics = true;
             d.session.inputs.erase(d.session.inputs.begin());
         },
         [](auto&) {}, false},
    };
    for (const auto& c : cases) {
        FakeAudioDevices devices = FakeAudioDevices::studio();
        AudioChoice choice;
        c.setUp(devices, choice);
        IOSelectModel m(devices);
        m.Prepare(choice);
        c.act(m);
        EXPECT_EQ(m.CheckValues(), c.valid) << c.name;
    }
}

TEST_F(IOSelectModelTest, SameChannelTwiceSaysWhyOkIsHidden) {
    AudioChoice c = stored(IoMode::Asio, true);
    c.asioInputId = c.asioInputIdV = 2;
    IOSelectModel m(devices_);
    m.Prepare(c);
    EXPECT_FALSE(m.CheckValues());
    EXPECT_EQ(m.CheckHint(), GetText(textid::iosel::kSameChannel));
    m.setAsioInputVIndex(3);
    EXPECT_TRUE(m.CheckValues());
    EXPECT_TRUE(m.CheckHint().isEmpty());
    // One microphone has no reference: the same numbers do not matter.
    IOSelectModel one(devices_);
    c.useTwoMics = false;
    one.Prepare(c);
    EXPECT_TRUE(one.CheckValues());
    EXPECT_EQ(one.GetAsioInputIdV(), -1);
}

// --- modes and lists

TEST_F(IOSelectModelTest, WithoutAJackServerAStoredJackChoiceOpensInWaveModeNamingTheServer) {
    devices_.servers.clear();
    AudioChoice c = stored(IoMode::Asio);
    c.asioDeviceName = QStringLiteral("studio");
    IOSelectModel m(devices_);
    m.Prepare(c);
    EXPECT_EQ(m.mode(), IoMode::Wave);
    EXPECT_TRUE(m.CheckValues());
    EXPECT_TRUE(m.notices().contains(QStringLiteral("\"studio\""))) << m.notices().toStdString();
    EXPECT_EQ(m.asioDeviceEntries(), QStringList{GetText(textid::iosel::kNoJackServer)});
    // The mode stays on offer: a server started later is found on the next opening.
    ASSERT_EQ(m.modeItems().size(), 3u);
}

TEST_F(IOSelectModelTest, WithoutTheSoundServerItsModeIsNotOffered) {
    devices_.session = {};
    IOSelectModel m(devices_);
    m.Prepare(stored(IoMode::Session));
    EXPECT_EQ(m.mode(), IoMode::Wave);
    EXPECT_EQ(m.modeItems().size(), 2u);
    EXPECT_FALSE(m.setMode(IoMode::Session));
    EXPECT_FALSE(m.notices().isEmpty());
}

TEST_F(IOSelectModelTest, ListsFollowTheMicrophonesAndTheWidth) {
    using namespace textid::iosel;
    IOSelectModel one(devices_);
    one.Prepare(stored(IoMode::Session));
    // One microphone may use a mono input; two need two channels.
    EXPECT_EQ(one.sessionInputEntries(),
              (QStringList{"Scarlett 2i2 Analog Stereo", "Built-in Microphone"}));
    EXPECT_EQ(one.assignmentEntries(),
              (QStringList{GetText(kLeftChannel), GetText(kRightChannel)}));
    IOSelectModel two(devices_);
    two.Prepare(stored(IoMode::Session, true));
    EXPECT_EQ(two.sessionInputEntries(), QStringList{"Scarlett 2i2 Analog Stereo"});
    EXPECT_EQ(two.assignmentEntries(),
              (QStringList{GetText(kMeasurementLeft), GetText(kReferenceLeft)}));
    // Outputs: none first, then only those that run at 48 kHz.
    devices_.session.outputs[1].can48 = false;
    IOSelectModel out(devices_);
    out.Prepare(stored(IoMode::Session));
    EXPECT_EQ(out.sessionOutputEntries(),
              (QStringList{GetText(kNoPinkNoise), "Scarlett 2i2 Analog Stereo"}));
    // A mono input hides the assignment.
    one.setSessionInputIndex(1);
    EXPECT_FALSE(one.sessionAssignmentShown());
    one.setSessionInputIndex(0);
    EXPECT_TRUE(one.sessionAssignmentShown());

    // 32 bits lists only the devices that take them, keeping the chosen one by name.
    AudioChoice c = stored(IoMode::Wave);
    c.highRes = false;
    c.waveInName = QStringLiteral("hw:CARD=PCH,DEV=0");
    IOSelectModel wave(devices_);
    wave.Prepare(c);
    EXPECT_EQ(wave.waveInputEntries().size(), 2);
    EXPECT_EQ(wave.waveInputIndex(), 1);
    wave.setHighRes(true);
    EXPECT_EQ(wave.waveInputEntries(),
              QStringList{"Scarlett 2i2 USB, USB Audio (hw:CARD=USB,DEV=0)"});
    EXPECT_EQ(wave.waveInputIndex(), 0);
    EXPECT_EQ(wave.waveOutputEntries().front(), GetText(kNoPinkNoise));
    devices_.waveIn.clear();
    IOSelectModel none(devices_);
    none.Prepare(stored(IoMode::Wave));
    EXPECT_EQ(none.waveInputEntries(), QStringList{GetText(kNotConnected)});
}

TEST_F(IOSelectModelTest, AChosenServerListsItsChannelsWithTheFirstOutputPreselected) {
    devices_.addServer("live", {"live:in_1", "live:in_2"}, {});
    IOSelectModel m(devices_);
    m.Prepare(stored(IoMode::Asio, true));
    m.setAsioDeviceIndex(1);
    EXPECT_EQ(m.asioInputEntries(), (QStringList{"live:in_1", "live:in_2"}));
    // The reference starts on the measurement's channel: the operator chooses it.
    EXPECT_EQ(m.GetAsioInputId(), 0);
    EXPECT_EQ(m.GetAsioInputIdV(), 0);
    EXPECT_EQ(m.asioOutputEntries(), QStringList{GetText(textid::iosel::kNoPinkNoise)});
    EXPECT_EQ(m.GetAsioOutId(), -1);
    m.setAsioDeviceIndex(0);
    EXPECT_EQ(m.GetAsioOutId(), 0);
    m.SetAsioOutId(7);  // not there: none
    EXPECT_EQ(m.GetAsioOutId(), -1);
}

TEST_F(IOSelectModelTest, TheCapabilitySummaryNamesTheNarrowestWidthAndTheRate) {
    devices_.session.inputs[0].can16 = false;  // 24 and 32 bits
    devices_.session.inputs[1].canExclusive = true;
    IOSelectModel m(devices_);
    m.Prepare(stored(IoMode::Session));
    EXPECT_EQ(m.wasDevString(),
              QStringLiteral("Resolution: 24 Bits per sample, Samplerate: 48k samples/s"));
    m.setSessionInputIndex(1);
    EXPECT_EQ(m.wasDevString(), QStringLiteral("Resolution: 16 Bits per sample, Samplerate: 48k "
                                               "samples/s, mono, exclusive"));
}

// --- stored devices that are gone

TEST_F(IOSelectModelTest, AStoredDeviceThatIsGoneFallsBackAndIsNamed) {
    const struct {
        const char* name;
        std::function<void(AudioChoice&)> set;
        std::function<bool(const IOSelectModel&)> fellBack;
        const char* named;
    } cases[] = {
        {"wave input", [](auto& c) { c.waveInName = QStringLiteral("hw:CARD=Babyface,DEV=0"); },
         [](const IOSelectModel& m) { return m.waveInputIndex() == 0; }, "hw:CARD=Babyface,DEV=0"},
        {"wave output", [](auto& c) { c.waveOutName = QStringLiteral("hw:CARD=Babyface,DEV=0"); },
         [](const IOSelectModel& m) { return m.GetWaveOutId() == -1; }, "hw:CARD=Babyface,DEV=0"},
        {"JACK server",
         [](auto& c) {
             c.ioMode = 1;
             c.asioDeviceName = QStringLiteral("studio");
         },
         [](const IOSelectModel& m) {
             return m.asioDeviceIndex() == 0 && m.mode() == IoMode::Asio;
         },
         "\"studio\""},
        {"JACK input channel",
         [](auto& c) {
             c.ioMode = 1;
             c.asioDeviceName = QStringLiteral("default");
             c.asioInputId = 8;
         },
         [](const IOSelectModel& m) { return m.GetAsioInputId() == 0; }, "default, Channel 9"},
        {"JACK output channel",
         [](auto& c) {
             c.ioMode = 1;
             c.asioDeviceName = QStringLiteral("default");
             c.asioOutputId = 5;
         },
         [](const IOSelectModel& m) { return m.GetAsioOutId() == -1; }, "default, Channel 6"},
        {"sound server input",
         [](auto& c) {
             c.ioMode = 2;
             c.wasIn = QStringLiteral("alsa_input.usb-Babyface");
         },
         // The default capture endpoint stands in.
         [](const IOSelectModel& m) { return m.sessionInputIndex() == 0; },
         "alsa_input.usb-Babyface"},
        {"sound server output",
         [](auto& c) {
             c.ioMode = 2;
             c.wasOut = QStringLiteral("alsa_output.usb-Babyface");
         },
         [](const IOSelectModel& m) { return m.GetWasOutId() == -1; }, "alsa_output.usb-Babyface"},
    };
    for (const auto& c : cases) {
        AudioChoice choice;
        c.set(choice);
        IOSelectModel m(devices_);
        m.Prepare(choice);
        EXPECT_TRUE(c.fellBack(m)) << c.name;
        EXPECT_TRUE(m.notices().contains(QLatin1String(c.named)))
            << c.name << ": " << m.notices().toStdString();
        EXPECT_TRUE(m.notices().contains(GetText(textid::iosel::kOtherSelected))) << c.name;
    }
}

TEST_F(IOSelectModelTest, NothingIsNamedOnAFirstRunOrForAnotherModesDevice) {
    IOSelectModel first(devices_);
    first.Prepare(AudioChoice{});
    EXPECT_TRUE(first.notices().isEmpty()) << first.notices().toStdString();
    EXPECT_EQ(first.waveInputIndex(), 0);
    // The sound server measures; the ALSA device it does not use is gone.
    AudioChoice c = stored(IoMode::Session);
    c.waveInName = QStringLiteral("hw:CARD=Babyface,DEV=0");
    IOSelectModel other(devices_);
    other.Prepare(c);
    EXPECT_TRUE(other.notices().isEmpty()) << other.notices().toStdString();
}

TEST_F(IOSelectModelTest, ARescanFindsNewEndpointsAndNamesTheChosenOneWhenItIsGone) {
    AudioChoice c = stored(IoMode::Session);
    c.wasIn = QStringLiteral("alsa_input.pci-0000_00_1f.3.mono");
    IOSelectModel m(devices_);
    m.Prepare(c);
    EXPECT_EQ(m.sessionInputIndex(), 1);
    devices_.session.inputs.erase(devices_.session.inputs.begin() + 1);
    devices_.session.inputs.push_back(
        FakeAudioDevices::endpoint("alsa_input.usb-Babyface", "Babyface Pro"));
    const int before = devices_.rescans;
    m.Rescan();
    EXPECT_EQ(devices_.rescans, before + 1);
    EXPECT_EQ(m.sessionInputEntries(), (QStringList{"Scarlett 2i2 Analog Stereo", "Babyface Pro"}));
    EXPECT_EQ(m.sessionInputIndex(), 0);  // the default endpoint
    EXPECT_TRUE(m.notices().contains(QStringLiteral("alsa_input.pci-0000_00_1f.3.mono")));
}

// --- details and the result

TEST_F(IOSelectModelTest, DetailsAreRevealedInJackModeOnlyAndTakenOverOnlyThen) {
    const std::pair<int, int> sizes[] = {{128, 128},   {256, 256},   {512, 512},  {1024, 1024},
                                         {2048, 2048}, {4096, 4096}, {300, 1024}, {0, 1024}};
    IOSelectModel m(devices_);
    for (const auto& [stored, shown] : sizes) {
        m.SetAsioDetails(false, false, stored);
        EXPECT_EQ(m.MaxAsioSize(), shown) << stored;
    }
    AudioChoice c = stored(IoMode::Wave);
    c.amb = 512;
    m.Prepare(c);
    m.setAsioSizeIndex(0);
    m.setAsioModeOne(true);
    EXPECT_FALSE(m.RevealAsioDetails());  // wave mode
    EXPECT_EQ(m.Result().choice.amb, 512);
    EXPECT_FALSE(m.Result().choice.cbm1);
    m.setMode(IoMode::Asio);
    EXPECT_TRUE(m.RevealAsioDetails());
    EXPECT_TRUE(m.IsAsioDetails());
    EXPECT_EQ(m.Result().choice.amb, 128);
    EXPECT_TRUE(m.Result().choice.cbm1);
}

TEST_F(IOSelectModelTest, AnIncompleteJackChoicePutsTheModeBackToTheWaveDevices) {
    devices_.channels["default"].inputs.clear();
    IOSelectModel m(devices_);
    m.Prepare(stored(IoMode::Asio));
    const IOSelectModel::Confirmed r = m.Result();
    EXPECT_EQ(r.choice.ioMode, static_cast<int>(IoMode::Wave));
    EXPECT_TRUE(r.notice.contains(GetText(textid::iosel::kAsioUnavailable)));
}

// Every value of the stored choice, prepared, confirmed unchanged, stored
// with the audio group and read back by a new settings object, comes back;
// and the dialog's own changes are what is stored.
TEST_F(IOSelectModelTest, EveryChoiceIsStoredAndRestored) {
    AudioChoice wave;
    wave.ioMode = 0;
    wave.waveInName = QStringLiteral("hw:CARD=PCH,DEV=0");
    wave.waveId = 1;
    wave.waveOutName = QStringLiteral("hw:CARD=USB,DEV=0");
    wave.waveOutId = 0;
    wave.highRes = false;
    wave.soundExt = false;
    wave.kanal = true;
    AudioChoice jack = wave;
    jack.ioMode = 1;
    jack.asioDeviceName = QStringLiteral("default");
    jack.asioInputId = 2;
    jack.asioInputIdV = 3;
    jack.asioOutputId = 1;
    jack.amb = 256;
    jack.arar = true;
    jack.cbm1 = true;
    jack.useTwoMics = true;
    AudioChoice session = wave;
    session.ioMode = 2;
    session.wasIn = QStringLiteral("alsa_input.pci-0000_00_1f.3.mono");
    session.wasOut = QStringLiteral("alsa_output.pci-0000_00_1f.3.analog-stereo");
    session.wasKanal = false;
    session.wasExclusive = false;
    const struct {
        const char* name;
        AudioChoice choice;
        bool revealDetails;
    } cases[] = {{"wave", wave, false}, {"JACK", jack, true}, {"sound server", session, false}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("s.ini"));
        {
            ProgramSettings s(std::make_unique<QSettings>(ini, QSettings::IniFormat), {});
            s.set(QStringLiteral("useTwoMics"), c.choice.useTwoMics);
            IOSelectModel m(devices_);
            m.Prepare(c.choice);
            if (c.revealDetails) m.RevealAsioDetails();
            EXPECT_TRUE(m.notices().isEmpty()) << c.name << ": " << m.notices().toStdString();
            ASSERT_TRUE(m.Store(s)) << c.name;
        }
        ProgramSettings back(std::make_unique<QSettings>(ini, QSettings::IniFormat), {});
        back.readGroup('B');
        back.readGroup('C');
        EXPECT_EQ(AudioChoice::Read(back), c.choice) << c.name;
    }

    // What the operator changes is what is stored.
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("s.ini"));
    {
        ProgramSettings s(std::make_unique<QSettings>(ini, QSettings::IniFormat), {});
        IOSelectModel m(devices_);
        m.Prepare(wave);
        m.setMode(IoMode::Session);
        m.setSessionInputIndex(1);
        m.setSessionAssignment(1);
        m.setSessionOutputIndex(1);
        m.setWaveOutputIndex(0);
        ASSERT_TRUE(m.Store(s));
    }
    ProgramSettings back(std::make_unique<QSettings>(ini, QSettings::IniFormat), {});
    back.readGroup('C');
    const AudioChoice r = AudioChoice::Read(back);
    EXPECT_EQ(r.ioMode, 2);
    EXPECT_EQ(r.wasIn, QStringLiteral("alsa_input.pci-0000_00_1f.3.mono"));
    EXPECT_FALSE(r.wasKanal);
    EXPECT_EQ(r.wasOut, QStringLiteral("alsa_output.usb-Scarlett_2i2.analog-stereo"));
    EXPECT_TRUE(r.waveOutName.isEmpty());
    EXPECT_EQ(r.waveOutId, -1);
    EXPECT_EQ(r.waveInName, wave.waveInName);
}

}  // namespace
