// The settings table over a real INI store: defaults, groups, round trips,
// reset and the import of the previous version's settings.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "shell/ProgramSettings.h"

using namespace sonvera;

namespace {

// Each test runs on its own fixture object, so it gets its own temporary folder. An INI file
// written by one test cannot be seen by the next, and the folder is removed with the fixture.
class Settings : public ::testing::Test {
  protected:
    QString ini(const char* name) const { return dir_.filePath(QLatin1String(name)); }
    // Opens a new QSettings object on each call. Objects on the same path in one process see each
    // other's changes, so a test can check the file through a second object while the first is
    // still open.
    std::unique_ptr<QSettings> store(const char* name = "s.ini") const {
        return std::make_unique<QSettings>(ini(name), QSettings::IniFormat);
    }
    // The context holds fixed numbers instead of the real screen and home folder, so the defaults
    // derived from it can be compared exactly.
    ProgramSettings make(const char* name = "s.ini") const {
        SettingsContext c;
        c.userPath = QStringLiteral("/home/u/Documents/Sonvera_2023");
        c.systemLanguage = 1;
        c.workLeft = 0;
        c.workTop = 40;
        c.workWidth = 1920;
        c.workHeight = 1040;
        return ProgramSettings(store(name), c);
    }
    QTemporaryDir dir_;
};

}  // namespace

TEST_F(Settings, DefaultsOnAnEmptyStore) {
    ProgramSettings s = make();
    // Nothing is stored yet, so reading all four groups must leave the defaults as they are.
    for (char g : {'A', 'B', 'C', 'D'})
        s.readGroup(g);
    // The window placement is centred in the work area of make(). The default size is 990 x 720,
    // so Left is (1920 - 990) / 2 = 465 and Top is 40 + (1040 - 720) / 2 = 200. Right and Bottom
    // follow as 465 + 990 = 1455 and 200 + 720 = 920.
    const std::pair<const char*, QVariant> expected[] = {
        {"DisplayLayout", 1},
        {"Lang", 1},
        {"Oben", 2},
        {"Mitte", 1},
        {"UntenL", 3},
        {"UntenR", 4},
        {"WaveID", -1},
        {"IOMode", 0},
        {"RLZ", 1.0},
        {"Linewidth", 2},
        {"Leq", 0x00FF00},
        {"DruckPeak", 0x0000FF},
        {"dLeqP", false},
        {"IamRunning", true},
        {"Messung", 1},
        {"Left", 465},
        {"Top", 200},
        {"Right", 1455},
        {"Bottom", 920},
        {"Verzeichnis", QStringLiteral("/home/u/Documents/Sonvera_2023")},
        {"clModePreset", 4099},
        {"IpPort", 80},
        {"wasExclusive", true},
        {"LastPresetId", -2},
        {"RefVal", 94.0},
        {"GrundEinstellung", false},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(s.get(QLatin1String(name)), value) << name;
    // A known setting can be unset, which differs from an unknown name: get() gives an invalid
    // variant for the latter.
    EXPECT_FALSE(s.isSet(QStringLiteral("protPosX")));
    EXPECT_FALSE(s.get(QStringLiteral("NoSuchValue")).isValid());
    // getInt() gives 0 for an unknown name, which looks the same as a stored 0. Only get() shows
    // the difference.
    EXPECT_EQ(s.getInt(QStringLiteral("NoSuchValue")), 0);
}

TEST_F(Settings, WriteGroupsRoundTripAndReadGroupsOnlyTheirOwn) {
    {
        // The inner block ends the life of the first object, so the values checked further down
        // have to come from the file and not from its memory.
        ProgramSettings s = make();
        s.set(QStringLiteral("Linewidth"), 4);  // C, written at close (X)
        s.set(QStringLiteral("RLZ"), 0.0);      // D, written in Y
        s.set(QStringLiteral("wasIn"), QStringLiteral("alsa_input.usb"));  // written in Z only
        s.set(QStringLiteral("protPosX"), 120);
        s.set(QStringLiteral("useMyDocuments"), true);
        ASSERT_TRUE(s.writeGroup('X'));
        ASSERT_TRUE(s.writeGroup('Y'));
    }
    QSettings raw(ini("s.ini"), QSettings::IniFormat);
    EXPECT_EQ(raw.value(QStringLiteral("useMyDocuments")).toInt(), 1);  // booleans as 0/1
    // The value was set in memory, but group Z is not written in this test, so the key must not
    // appear in the file.
    EXPECT_FALSE(raw.contains(QStringLiteral("wasIn")));
    EXPECT_FALSE(raw.contains(QStringLiteral("protPosY")));      // unset positions stay unset
    EXPECT_FALSE(raw.contains(QStringLiteral("showProgress")));  // never written

    ProgramSettings back = make();
    back.readGroup('D');
    // The file already holds 4, yet reading group D must not touch a setting of group C. The value
    // changes from 2 to 4 only after the read of C below.
    EXPECT_EQ(back.getInt(QStringLiteral("Linewidth")), 2);  // group C not read yet
    EXPECT_EQ(back.getFloat(QStringLiteral("RLZ")), 0.0);
    EXPECT_EQ(back.getInt(QStringLiteral("protPosX")), 120);
    back.readGroup('C');
    EXPECT_EQ(back.getInt(QStringLiteral("Linewidth")), 4);
    EXPECT_TRUE(back.getBool(QStringLiteral("useMyDocuments")));
}

TEST_F(Settings, NamesMatchWithoutCaseAndBadValuesKeepDefaults) {
    {
        // Writes the keys directly, past the settings table, to get spellings and values that
        // ProgramSettings would not produce itself.
        QSettings raw(ini("s.ini"), QSettings::IniFormat);
        raw.setValue(QStringLiteral("LineWidth"), 4);  // the other spelling
        raw.setValue(QStringLiteral("Blinkmode"), 3);
        // Text that does not convert must leave the default of 2, not turn into 0 as a plain
        // QVariant conversion would.
        raw.setValue(QStringLiteral("vuAssign"), QStringLiteral("three"));  // not a number
        raw.setValue(QStringLiteral("ShowInfo"), QStringLiteral("false"));
    }
    ProgramSettings s = make();
    s.readGroup('C');
    EXPECT_EQ(s.getInt(QStringLiteral("Linewidth")), 4);
    EXPECT_EQ(s.getInt(QStringLiteral("BlinkMode")), 3);
    EXPECT_EQ(s.getInt(QStringLiteral("vuAssign")), 2);
    EXPECT_FALSE(s.getBool(QStringLiteral("ShowInfo")));
    // Writing has to replace the key found under the other spelling. If both stayed, a later read
    // without regard to case would have two candidates for one setting.
    ASSERT_TRUE(s.writeGroup('X'));
    QSettings raw(ini("s.ini"), QSettings::IniFormat);
    EXPECT_TRUE(raw.contains(QStringLiteral("Linewidth")));  // one spelling remains
    EXPECT_FALSE(raw.contains(QStringLiteral("LineWidth")));
}

// Every value set here differs from its default, so each check shows clearly whether the setting
// was reset. Left stays at 10 and DisplayLayout at 0, while the others return to their defaults.
TEST_F(Settings, ResetAllRestoresDevicesAndOptionsButNotMarkersOrPlacement) {
    ProgramSettings s = make();
    s.set(QStringLiteral("WaveID"), 3);
    s.set(QStringLiteral("ASIODeviceName"), QStringLiteral("Card"));
    s.set(QStringLiteral("GrundEinstellung"), true);
    s.set(QStringLiteral("Oben"), 4);
    s.set(QStringLiteral("Linewidth"), 1);
    s.set(QStringLiteral("Left"), 10);
    s.set(QStringLiteral("DisplayLayout"), 0);
    s.resetAll();
    EXPECT_EQ(s.getInt(QStringLiteral("WaveID")), -1);
    EXPECT_EQ(s.getString(QStringLiteral("ASIODeviceName")), QString());
    EXPECT_FALSE(s.getBool(QStringLiteral("GrundEinstellung")));
    EXPECT_EQ(s.getInt(QStringLiteral("Oben")), 2);
    EXPECT_EQ(s.getInt(QStringLiteral("Linewidth")), 2);
    EXPECT_EQ(s.getInt(QStringLiteral("Left")), 10);
    EXPECT_EQ(s.getInt(QStringLiteral("DisplayLayout")), 0);
}

TEST_F(Settings, ResetWindowPositionIsRemovedFromTheStore) {
    {
        ProgramSettings s = make();
        s.set(QStringLiteral("KalPosX"), 300);
        // The first write puts 300 into the file. After the reset the second write must remove the
        // key, because merely skipping an unset value would leave the old 300 for the next start
        // to read.
        ASSERT_TRUE(s.writeGroup('Y'));
        s.resetAll();
        EXPECT_FALSE(s.isSet(QStringLiteral("KalPosX")));
        ASSERT_TRUE(s.writeGroup('Y'));
    }
    ProgramSettings back = make();
    back.readGroup('D');
    EXPECT_FALSE(back.isSet(QStringLiteral("KalPosX")));
}

TEST_F(Settings, MarkersAreWrittenAtOnce) {
    ProgramSettings s = make();
    // No writeGroup() follows, so the value found through the second QSettings object can only
    // come from writeMarker() itself.
    ASSERT_TRUE(s.writeMarker(QStringLiteral("IamRunning"), false));
    QSettings raw(ini("s.ini"), QSettings::IniFormat);
    EXPECT_EQ(raw.value(QStringLiteral("IamRunning")).toInt(), 0);
    EXPECT_FALSE(s.writeMarker(QStringLiteral("NoSuchMarker"), 1));
}

TEST_F(Settings, PreviousVersionIsOfferedOnlyToAnEmptyStoreAndCopied) {
    QSettings previous(ini("old.ini"), QSettings::IniFormat);
    QSettings current(ini("s.ini"), QSettings::IniFormat);
    // Both stores are empty here, and a previous store without content gives nothing to offer.
    EXPECT_FALSE(PreviousSettingsOffered(previous, current));
    previous.setValue(QStringLiteral("Linewidth"), 4);
    // A key inside a subgroup is added to show that the import copies more than the flat values
    // like Linewidth.
    previous.setValue(QStringLiteral("Presets/CurrentVor"), QStringLiteral("DIN"));
    EXPECT_TRUE(PreviousSettingsOffered(previous, current));

    ProgramSettings s = make();
    ASSERT_TRUE(ImportPreviousSettings(previous, s));
    s.readGroup('C');
    EXPECT_EQ(s.getInt(QStringLiteral("Linewidth")), 4);
    EXPECT_EQ(s.value(QStringLiteral("Presets/CurrentVor")).toString(), QStringLiteral("DIN"));
    EXPECT_TRUE(s.hasGroup(QStringLiteral("Presets")));
    EXPECT_EQ(previous.value(QStringLiteral("Linewidth")).toInt(), 4);  // the old store stays
    // Brings this object up to date with the file that the import wrote through another QSettings
    // object. The current store is no longer empty, so the offer must not be made a second time.
    current.sync();
    EXPECT_FALSE(PreviousSettingsOffered(previous, current));
}

TEST(SettingsTable, EveryNameIsUniqueAndEveryEntryIsReadOrWritten) {
    const auto& table = SettingsTable();
    for (size_t i = 0; i < table.size(); ++i) {
        // The lookup must lead back to the very same entry. Two entries sharing a name cannot both
        // get their own address back, so a duplicate fails here.
        EXPECT_EQ(FindSetting(QLatin1String(table[i].name)), &table[i]) << table[i].name;
        // A readGroup of '-' means the entry is not read, and an empty writeGroups means it is not
        // written. An entry with both would never meet the store.
        EXPECT_TRUE(table[i].readGroup != '-' || table[i].writeGroups[0] != 0) << table[i].name;
    }
}
