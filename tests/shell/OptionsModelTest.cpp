// The models of the options dialog and of the basic settings: every value
// goes from the settings store into the dialog and back into the store
// unchanged, and the dialogs' rules hold (page index, list fall-backs, file
// name rule, path labels, port bounds, password marks, interval clamps).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>

#include "data/Daten.h"
#include "display/DrawModel.h"
#include "network/DMXVal.h"
#include "network/IpHandling.h"
#include "presets/TextTable.h"
#include "shell/GrundeinstellungModel.h"
#include "shell/ProgramSettings.h"
#include "shell/SvpOptionenModel.h"

using namespace sonvera;

namespace {

// Gives each test its own temporary folder, in which store() opens settings files by name and
// restart() writes a store and opens the same file again as a new object. The tests load a model
// with Fill() from a store, a measurement record and an address list, change it through its
// setters, and hand the result back with TakeBack(). What the model shows is then compared with
// what was put in.
class OptionsModelTest : public ::testing::Test {
  protected:
    // Labels are compared as literal English text, such as "Folder: /short", so the language must
    // be fixed before a model builds one.
    void SetUp() override { SetCurrentLanguage(kLangEnglish); }
    // The same name always leads to the same file of this test, which restart() relies on; a new
    // name starts with an empty file.
    std::unique_ptr<ProgramSettings> store(const QString& name) {
        auto s = std::make_unique<ProgramSettings>(
            std::make_unique<QSettings>(dir_.filePath(name), QSettings::IniFormat),
            SettingsContext{});
        // The groups are read here, before the store is handed out, so that a store opened on an
        // existing file already holds what that file contains.
        for (char g : {'A', 'B', 'C', 'D'})
            s->readGroup(g);
        return s;
    }
    // Writes every group the program writes at its close and reads the file
    // back as the next start does.
    std::unique_ptr<ProgramSettings> restart(ProgramSettings& s, const QString& name) {
        // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function
        // that returns a value. The letters written differ from the ones store() reads, so the
        // round trip also checks that both sides meet on the same entries.
        EXPECT_TRUE(s.writeGroup('X'));
        EXPECT_TRUE(s.writeGroup('Y'));
        return store(name);
    }
    // The order matters: the tests name the addresses by position, 0 for eth0 and 1 for wlan0, and
    // the stored mask counts its bits the same way.
    static TIpHandling twoAddresses() {
        TnetInfo a, b;
        a.ipV4 = QStringLiteral("192.168.1.5");
        a.adapter = QStringLiteral("eth0");
        b.ipV4 = QStringLiteral("10.0.0.7");
        b.adapter = QStringLiteral("wlan0");
        return TIpHandling({a, b});
    }

    // Removed with its files when the fixture ends. As gtest builds a new fixture for each test,
    // several tests can use the name s.ini without seeing each other's values.
    QTemporaryDir dir_;
};

// Values unlike every default, as the operator would set them on the pages.
const std::pair<const char*, QVariant> kStored[] = {
    {"Oben", 12},
    {"Mitte", 20},
    {"UntenL", 0},
    {"UntenR", 17},
    {"ShowInfo", false},
    {"AutoFileName", false},
    {"FileName", true},
    {"Dateiname", QStringLiteral("/venue/night.SVM")},
    {"Verzeichnis", QStringLiteral("/venue/files")},
    {"AutoStart", true},
    {"MakeReadOnly", false},
    {"IpPort", 8080},
    {"BlinkMode", 4},
    {"AEMode", 3},
    {"AELimit", -1},
    {"RLZ", 0.25},
    {"recRecordP", true},
    {"recVor", 7},
    {"recNach", 9},
    {"recMax", 90},
    {"clModePre", 2},
    {"clModePost", 1},
    {"clModePreset", 4096 + 4},
    {"usePics", false},
    {"useMyDocuments", true},
    {"CheckStart", false},
    {"CheckSetup", false},
    {"BlockWinExit", true},
    {"OverWritePrompt", false},
    {"DruckLeq", 0x123456},
    {"DruckLeqK", 0x00AA00},
    {"DruckPeak", 0x0000BB},
    {"DruckGitter", 0x404040},
    {"AllowKorrCalc", true},
};

}  // namespace

// The values travel from one store through the model into a second store, then through its file
// into a third, and from there into a second model. A value lost at one of these steps shows up as
// a difference at the end.
TEST_F(OptionsModelTest, EveryOptionRoundTripsThroughTheStoreAndARestart) {
    auto before = store(QStringLiteral("before.ini"));
    // A name the store refuses stops the test here, since the later comparison would say nothing
    // about it.
    for (const auto& [name, value] : kStored)
        ASSERT_TRUE(before->set(QLatin1String(name), value)) << name;
    // Kept out of kStored because that table is compared after the restart, while this value is
    // checked only before it.
    before->set(QStringLiteral("showProgress"), false);
    TDaten record;
    // These three settings belong to the measurement record and not to the store, so they are
    // checked on recordAfter further down.
    record.SetDrawInterval(10);
    record.SetMinKorrSpl(-80);
    record.SetMusicKorr(true);
    TIpHandling ips = twoAddresses();
    // Only the second address is switched on, so that swapped positions would be noticed.
    ips.SetIpState(1, true);

    SvpOptionenModel model;
    model.Fill(*before, record, ips);
    // The target store, record and address list are all new, so the chosen values can have reached
    // them only through TakeBack().
    auto after = store(QStringLiteral("after.ini"));
    TDaten recordAfter;
    TIpHandling ipsAfter = twoAddresses();
    model.TakeBack(*after, recordAfter, ipsAfter);
    EXPECT_FALSE(after->getBool(QStringLiteral("showProgress")));  // for this run only

    auto next = restart(*after, QStringLiteral("after.ini"));
    // Compared as text, because an ini file does not keep the type of a value: a number may come
    // back as a string.
    for (const auto& [name, value] : kStored)
        EXPECT_EQ(next->get(QLatin1String(name)).toString(), value.toString()) << name;
    EXPECT_EQ(recordAfter.GetDrawInterval(), 10);
    EXPECT_EQ(recordAfter.GetMinKorrSpl(), -80);
    EXPECT_TRUE(recordAfter.GetMusicKorr());
    EXPECT_EQ(ipsAfter.BindAddresses(), QStringList{QStringLiteral("10.0.0.7")});
    // The choice is stored by address and as the older mask.
    EXPECT_EQ(next->getString(QStringLiteral("UseIpList")), QStringLiteral("10.0.0.7/wlan0"));
    // Position 1 sets bit 1 of the mask, and 1 << 1 is 2.
    EXPECT_EQ(next->getInt(QStringLiteral("UseIps")), 2);

    // Reopened, the dialog shows the same choices (e.g. "Full Screen" with
    // "LEQ reaches Warning Level").
    SvpOptionenModel again;
    again.Fill(*next, recordAfter, ipsAfter);
    EXPECT_EQ(again.index(OptionsList::Front), 3);
    // The list position is not the stored number: AELimit was stored as -1 and is found at
    // position 6.
    EXPECT_EQ(again.index(OptionsList::Threshold), 6);
    EXPECT_EQ(again.rlz(), 0.25);
    EXPECT_TRUE(again.IsIpActive(1));
    EXPECT_FALSE(again.IsIpActive(0));
}

// Stored values can lie outside what a list offers. Fill() must then still select an entry, and
// TakeBack() writes the value of that entry, not the odd one that was read.
TEST_F(OptionsModelTest, ListsFallBackForValuesTheyDoNotHold) {
    auto s = store(QStringLiteral("s.ini"));
    TDaten record;
    TIpHandling ips(std::vector<TnetInfo>{});
    struct Case {
        const char* setting;
        QVariant stored;
        OptionsList list;
        int index;
    };
    // Each row gives a stored value and the list position expected for it. The fall-back differs
    // from list to list: an unknown BlinkMode selects the first entry, an unknown AEMode the
    // third. A release time of 0.75 lies between entries, while 0.0 has an entry of its own.
    const Case cases[] = {
        {"AEMode", 7, OptionsList::Front, 2},
        {"AELimit", 4, OptionsList::Threshold, 5},  // the limit itself
        {"RLZ", 0.75, OptionsList::Release, 2},     // 1 s
        {"RLZ", 0.0, OptionsList::Release, 7},      // hold until reset
        {"BlinkMode", 9, OptionsList::Blink, 0},
    };
    // A new model for each row keeps a position selected by an earlier row from satisfying a later
    // one.
    for (const Case& c : cases) {
        s->set(QLatin1String(c.setting), c.stored);
        SvpOptionenModel m;
        m.Fill(*s, record, ips);
        EXPECT_EQ(m.index(c.list), c.index)
            << c.setting << " " << c.stored.toString().toStdString();
    }
    // A field mode outside the list selects the field's own position.
    s->set(QStringLiteral("UntenL"), 99);
    SvpOptionenModel m;
    m.Fill(*s, record, ips);
    // Fields count from 0, so UntenL is field 2. Its fall-back entry has position 2 and also mode
    // 2, hence the same number twice.
    EXPECT_EQ(m.fieldIndex(2), 2);
    EXPECT_EQ(m.fieldMode(2), 2);

    // A storage interval of 15 s selects one minute; confirming stores 60 s.
    record.SetDrawInterval(15);
    m.Fill(*s, record, ips);
    EXPECT_EQ(m.GetSaveInterval(), 60);
    m.TakeBack(*s, record, ips);
    EXPECT_EQ(record.GetDrawInterval(), 60);

    // Remark modes: a value not in the list selects the fourth entry (0).
    m.SetClModes(7, 3);
    // The two modes are judged separately: 7 falls back to 0, while 3 is in the list and stays.
    EXPECT_EQ(m.GetClModePre(), 0);
    EXPECT_EQ(m.GetClModePost(), 3);
    // Minimum correction level: -40 and -80 as they are, anything else -60.
    for (auto [in, out] : {std::pair{-40, -40}, {-80, -80}, {-50, -60}, {0, -60}}) {
        m.SetMinKorrSpl(in);
        EXPECT_EQ(m.GetMinKorrSpl(), out) << in;
    }
}

// Valid pages are 0 to 7, so -1 and 8 are the nearest values outside on either side; both lead to
// page 0.
TEST_F(OptionsModelTest, PageIndexOutsideThePagesShowsTheDisplayPage) {
    SvpOptionenModel m;
    for (auto [in, out] : {std::pair{-1, 0}, {8, 0}, {2, 2}, {7, 7}}) {
        m.Select_Window(in);
        EXPECT_EQ(m.GetSelectedWindowID(), out) << in;
    }
}

TEST_F(OptionsModelTest, FileNameRuleAndAutomaticStart) {
    SvpOptionenModel m;
    m.setAutoFileName(true);
    m.setAutoStart(true);
    EXPECT_TRUE(m.autoStart());
    // The fixed and the automatic name exclude each other. The automatic start survives the change
    // because one of the two still supplies a file name.
    m.setFixedFileName(true);
    EXPECT_FALSE(m.autoFileName());
    EXPECT_TRUE(m.autoStart());
    // Unchecking the fixed name with the automatic name unchecked clears and
    // disables the automatic start.
    m.setFixedFileName(false);
    EXPECT_FALSE(m.autoStartEnabled());
    EXPECT_FALSE(m.autoStart());
    // While the box is disabled, a request to check it has no effect.
    m.setAutoStart(true);
    EXPECT_FALSE(m.autoStart());
    m.setAutoFileName(true);
    EXPECT_FALSE(m.autoStart()) << "re-enabling the box does not check it";
}

TEST_F(OptionsModelTest, LongPathsShowTheirLast64Characters) {
    SvpOptionenModel m;
    // One slash and 99 letters make 100 characters, well over the 64 that a label shows.
    const QString folder = QStringLiteral("/") + QString(99, QLatin1Char('f'));
    ASSERT_EQ(folder.size(), 100);
    m.setDnl(folder);
    EXPECT_EQ(m.showDNL(), QStringLiteral("Folder: ...") + folder.right(64));
    m.setDnl(QStringLiteral("/short"));
    EXPECT_EQ(m.showDNL(), QStringLiteral("Folder: /short"));
    // Exactly 64 characters is the longest path shown whole, without the leading dots.
    m.setFnl(QString(64, QLatin1Char('x')));
    EXPECT_EQ(m.showFNL(), QStringLiteral("File: ") + QString(64, QLatin1Char('x')));
}

TEST_F(OptionsModelTest, PortStaysBindableAndRecordingSecondsInRange) {
    SvpOptionenModel m;
    // Both ends are tested with their neighbours: 0 and -5 rise to 1, 65536 drops to 65535, and
    // values in between stay as they are.
    for (auto [in, out] : {std::pair{0, 1}, {-5, 1}, {65535, 65535}, {65536, 65535}, {81, 81}}) {
        m.setPort(in);
        EXPECT_EQ(m.port(), out) << in;
    }
    // The seconds before and after are held within 1 to 10, so 0 becomes 1 and 11 becomes 10. The
    // maximum length ends at 120.
    m.setRecVor(0);
    m.setRecNach(11);
    m.setRecMax(125);
    EXPECT_EQ(m.recVor(), 1);
    EXPECT_EQ(m.recNach(), 10);
    EXPECT_EQ(m.recMax(), 120);
    // The maximum length moves in steps of ten seconds, so 44 becomes 40, and the label shows the
    // adjusted value.
    m.setRecMax(44);
    EXPECT_EQ(m.recMax(), 40);
    EXPECT_EQ(m.recLabel(2), QStringLiteral("40s maximum length"));
}

TEST_F(OptionsModelTest, AddressStatesAreEditedLocally) {
    TIpHandling ips = twoAddresses();
    auto s = store(QStringLiteral("s.ini"));
    TDaten record;
    SvpOptionenModel m;
    m.Fill(*s, record, ips);
    // The return value tells whether something changed: true for the first call, false when the
    // state is already set or the position does not exist.
    EXPECT_TRUE(m.setIpActive(0, true));
    EXPECT_FALSE(m.setIpActive(0, true));
    EXPECT_FALSE(m.setIpActive(5, true));
    EXPECT_FALSE(m.IsIpActive(5));
    EXPECT_FALSE(ips.GetIpState(0)) << "reaches the address list only on OK";
    TIpHandling none(std::vector<TnetInfo>{});
    // Filling again replaces the earlier addresses instead of adding to them.
    m.Fill(*s, record, none);
    EXPECT_EQ(m.addressCount(), 0);
}

// The sign of the position decides its meaning: zero centres the dialog on the client area, a
// positive value places the left or top edge, a negative one the right or bottom edge. The result
// is then kept inside the work area.
TEST_F(OptionsModelTest, DialogPlacement) {
    const Box client{100, 100, 1100, 800};
    const Box work{0, 0, 1920, 1040};
    struct Case {
        int x, y;
        QPoint at;
    };
    // Boxes are left, top, right, bottom, so the client area is 1000 by 700 and the centred case
    // gives 300, 250. For -1000 and -900 the corner is 1000 - 600 = 400 and 900 - 400 = 500. In
    // the last row 1800 is limited to 1920 - 600 = 1320 and 900 to 1040 - 400 = 640.
    const Case cases[] = {
        {0, 0, {100 + (1000 - 600) / 2, 100 + (700 - 400) / 2}},
        {300, 200, {300, 200}},     // top-left corner there
        {-1000, -900, {400, 500}},  // right and bottom edges there
        {1800, 900, {1320, 640}},   // pulled into the work area
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceOptionsDialog(600, 400, client, c.x, c.y, work), c.at) << c.x << "," << c.y;
    // Larger than the work area: its top-left corner is the work area's.
    EXPECT_EQ(PlaceOptionsDialog(3000, 2000, client, 500, 500, work), QPoint(0, 0));
}

// --- basic settings

TEST_F(OptionsModelTest, BasicSettingsRoundTripAndClamp) {
    auto s = store(QStringLiteral("s.ini"));
    const std::pair<const char*, QVariant> stored[] = {
        {"vuAssign", 3},      {"useTwoMics", true},   {"allowPW", true},      {"forcePW", true},
        {"Precision", 1},     {"kalErinnern", false}, {"offErinnern", false}, {"kalIntervall", 90},
        {"offIntervall", 14}, {"kalOnStart", false},  {"offOnStart", false},
    };
    for (const auto& [name, value] : stored)
        s->set(QLatin1String(name), value);
    GrundeinstellungModel m;
    m.Fill(*s);
    EXPECT_EQ(m.GetMikroanzahl(), 2);
    EXPECT_EQ(m.GetVuAssign(), 3);
    EXPECT_TRUE(m.GetForcePw());
    EXPECT_EQ(m.GetPrecision(), 1);
    EXPECT_FALSE(m.GetEKal());
    EXPECT_FALSE(m.GetEOff());
    EXPECT_EQ(m.GetIntervallK(), 90);
    EXPECT_EQ(m.GetIntervallO(), 14);
    EXPECT_FALSE(m.GetSKal());
    EXPECT_FALSE(m.GetSOff());
    // The number in a box name is not the stored value: assignment 3 marks Vu2.
    EXPECT_TRUE(m.box(BasicBox::Vu2).GetIsSelected());
    EXPECT_TRUE(m.box(BasicBox::Class1).GetIsSelected());

    // From the registry a calibration interval of 500 days shows as 360.
    s->set(QStringLiteral("kalIntervall"), 500);
    s->set(QStringLiteral("offIntervall"), 0);
    m.Fill(*s);
    EXPECT_EQ(m.GetIntervallK(), 360);
    // The two intervals share the lower bound of 1 but not the upper one: 360 for calibration, 133
    // for the other, as the setter shows with 200.
    EXPECT_EQ(m.GetIntervallO(), 1);
    m.SetIntervallO(200);
    EXPECT_EQ(m.GetIntervallO(), 133);
    m.SetMikroanzahl(3);
    EXPECT_EQ(m.GetMikroanzahl(), 2);
}

// click() returns whether the click changed something. A disabled box, or an exclusive one that is
// already marked, returns false and leaves the values alone.
TEST_F(OptionsModelTest, BasicSettingsMarksFollowTheirRules) {
    GrundeinstellungModel m;
    // One microphone: the meter assignment is not offered.
    EXPECT_EQ(m.GetMikroanzahl(), 1);
    EXPECT_FALSE(m.box(BasicBox::Vu1).GetIsEnabled());
    EXPECT_FALSE(m.click(BasicBox::Vu1));
    EXPECT_EQ(m.GetVuAssign(), 2);
    // Choosing two microphones clears the mark for one and makes the meter assignment available,
    // so the click refused above now succeeds.
    EXPECT_TRUE(m.click(BasicBox::Two));
    EXPECT_FALSE(m.box(BasicBox::One).GetIsSelected());
    EXPECT_TRUE(m.click(BasicBox::Vu1));
    EXPECT_EQ(m.GetVuAssign(), 1);
    EXPECT_FALSE(m.box(BasicBox::Vu0).GetIsSelected());

    // Password: force only with allow; a force left over counts as not forced.
    ASSERT_TRUE(m.GetUsePw());
    EXPECT_TRUE(m.click(BasicBox::PwForce));
    EXPECT_TRUE(m.GetForcePw());
    // This click takes the permission away. The force mark stays visible but disabled, and
    // GetForcePw() reports it only together with the permission.
    EXPECT_TRUE(m.click(BasicBox::Pw));
    EXPECT_FALSE(m.box(BasicBox::PwForce).GetIsEnabled());
    EXPECT_TRUE(m.box(BasicBox::PwForce).GetIsSelected());
    EXPECT_FALSE(m.GetForcePw());
    EXPECT_FALSE(m.click(BasicBox::PwForce));

    // Precision: exclusive.
    EXPECT_TRUE(m.click(BasicBox::Class2));
    EXPECT_EQ(m.GetPrecision(), 2);
    EXPECT_FALSE(m.box(BasicBox::ClassOff).GetIsSelected());
    EXPECT_FALSE(m.click(BasicBox::Class2));
    // Two-state marks toggle.
    const bool before = m.GetEKal();
    EXPECT_TRUE(m.click(BasicBox::EKal));
    EXPECT_NE(m.GetEKal(), before);
}

TEST_F(OptionsModelTest, ArtNetEntriesAreTakenOnlyWhenValid) {
    struct Case {
        const char* text;
        bool valid;
    };
    // An address needs exactly four numeric parts from 0 to 255. The rows cover the upper bound on
    // both sides, too few and too many parts, letters, an empty part, empty text and a negative
    // number.
    const Case cases[] = {{"192.168.0.91", true}, {"10.0.0.255", true},  {"10.0.0.256", false},
                          {"10.0.0", false},      {"10.0.0.1.2", false}, {"a.b.c.d", false},
                          {"10..0.1", false},     {"", false},           {"-1.0.0.1", false}};
    for (const Case& c : cases)
        EXPECT_EQ(ValidArtNetAddress(QLatin1String(c.text)), c.valid) << c.text;

    TDMXData dmx;
    SvpOptionenModel m;
    m.FillDmx(dmx);
    EXPECT_EQ(m.dmxIp(), QLatin1String(kDmxDefaultIp));
    EXPECT_EQ(m.dmxPort(), kDmxDefaultPort);
    EXPECT_TRUE(m.setDmxIp(QStringLiteral("2.0.0.10")));
    EXPECT_FALSE(m.setDmxIp(QStringLiteral("2.0.0.256")));
    EXPECT_EQ(m.dmxIp(), QStringLiteral("2.0.0.10")) << "the previous address stays in use";
    // The whole text must be a number; leading digits followed by a letter are refused.
    EXPECT_FALSE(m.setDmxPort(QStringLiteral("64x")));
    EXPECT_TRUE(m.setDmxPort(QStringLiteral("6455")));
    m.setDmxNode(200);
    // 200 is 128 + 72, so dropping the bit worth 128 leaves 72.
    EXPECT_EQ(m.dmxNode(), 72);  // the low 7 bits
    m.setDmxShow(kDmxShowPeak, true);
    m.setDmxShow(kDmxShowLeq, true);
    // Switched off explicitly, so that the check at the end does not depend on the default of this
    // mark.
    m.setDmxShow(kDmxShowLeqK, false);
    m.setDmxUse(true);
    m.TakeBackDmx(dmx);
    // Through the store and a restart, as the program keeps them.
    auto s = store(QStringLiteral("s.ini"));
    // SaveToReg() fills the store; restart() then writes it to the file, which must be the one s
    // was opened on.
    dmx.SaveToReg(s.get());
    auto next = restart(*s, QStringLiteral("s.ini"));
    TDMXData loaded;
    loaded.LoadFromReg(next.get());
    SvpOptionenModel back;
    back.FillDmx(loaded);
    EXPECT_TRUE(back.dmxUse());
    EXPECT_EQ(back.dmxIp(), QStringLiteral("2.0.0.10"));
    EXPECT_EQ(back.dmxPort(), 6455);
    EXPECT_EQ(back.dmxNode(), 72);
    EXPECT_TRUE(back.dmxShow(kDmxShowPeak) && back.dmxShow(kDmxShowLeq));
    EXPECT_FALSE(back.dmxShow(kDmxShowLeqK));
}
