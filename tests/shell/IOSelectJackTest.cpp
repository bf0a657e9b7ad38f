// The audio configuration's JACK lists from a real server on its dummy
// backend with a tone client: the server, its channels (physical first), the
// stored channels preselected or, when gone, named; and no server at all.
#include <gtest/gtest.h>

#include "presets/TextIds.h"
#include "presets/TextTable.h"
#include "shell/IOSelectModel.h"
#include "tests/support/JackServer.h"

namespace sonvera::test {
namespace {

class IOSelectJackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetCurrentLanguage(kLangEnglish);
        std::string why;
        ASSERT_TRUE(server_.start(why)) << why;
        tone_ = std::make_unique<JackToneClient>(server_.name(), "tone",
                                                 [](int64_t, float& a, float& b) { a = b = 0; });
        ASSERT_TRUE(tone_->ok());
    }
    AudioChoice stored(int input, int reference, int output) const {
        AudioChoice c;
        c.ioMode = static_cast<int>(IoMode::Asio);
        c.useTwoMics = true;
        c.asioDeviceName = QString::fromStdString(server_.name());
        c.asioInputId = input;
        c.asioInputIdV = reference;
        c.asioOutputId = output;
        return c;
    }
    JackServer server_;
    std::unique_ptr<JackToneClient> tone_;
};

TEST_F(IOSelectJackTest, ListsTheServerAndItsChannelsAndPreselectsTheStoredOnes) {
    SystemAudioDevices devices(nullptr);
    IOSelectModel m(devices);
    m.Prepare(stored(2, 3, 1));
    ASSERT_EQ(m.mode(), IoMode::Asio) << m.notices().toStdString();
    EXPECT_EQ(m.asioDeviceEntries(), QStringList{QString::fromStdString(server_.name())});
    EXPECT_EQ(m.asioInputEntries(),
              (QStringList{"system:capture_1", "system:capture_2", "tone:out_1", "tone:out_2"}));
    EXPECT_EQ(m.asioOutputEntries(),
              (QStringList{GetText(textid::iosel::kNoPinkNoise), "system:playback_1",
                           "system:playback_2", "tone:in"}));
    EXPECT_EQ(m.GetAsioInputId(), 2);
    EXPECT_EQ(m.GetAsioInputIdV(), 3);
    EXPECT_EQ(m.GetAsioOutId(), 1);
    EXPECT_TRUE(m.notices().isEmpty()) << m.notices().toStdString();
    EXPECT_TRUE(m.CheckValues());
    // Both microphones on one channel: no OK.
    m.setAsioInputVIndex(2);
    EXPECT_FALSE(m.CheckValues());
}

TEST_F(IOSelectJackTest, AStoredChannelThatIsGoneFallsBackAndIsNamed) {
    SystemAudioDevices devices(nullptr);
    IOSelectModel m(devices);
    m.Prepare(stored(7, 1, 0));
    EXPECT_EQ(m.mode(), IoMode::Asio);
    EXPECT_EQ(m.GetAsioInputId(), 0);
    EXPECT_TRUE(m.notices().contains(QStringLiteral("Channel 8"))) << m.notices().toStdString();
}

TEST_F(IOSelectJackTest, WithoutTheServerTheDialogOpensInWaveModeNamingIt) {
    const AudioChoice c = stored(0, 1, 0);
    tone_.reset();  // a client closes before its server ends
    server_.stop();
    SystemAudioDevices devices(nullptr);
    IOSelectModel m(devices);
    m.Prepare(c);
    EXPECT_EQ(m.mode(), IoMode::Wave);
    EXPECT_EQ(m.asioDeviceEntries(), QStringList{GetText(textid::iosel::kNoJackServer)});
    EXPECT_TRUE(m.notices().contains(c.asioDeviceName)) << m.notices().toStdString();
    // Chosen anyway, it cannot be confirmed.
    m.setMode(IoMode::Asio);
    EXPECT_FALSE(m.CheckValues());
}

}  // namespace
}  // namespace sonvera::test
