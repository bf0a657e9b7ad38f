/*
 * Checks the preset handler by way of real files in a temporary folder and a settings store. Most
 * tests write files, let a handler scan the two folders and compare what it returns by id. Ids are
 * plain numbers here: -3 is the built-in preset, -2 the user preset, -1 the current one, and from
 * 0 up they count the files found. The constructor scans once, so files written later need
 * ScanForData to join the list. Input that cannot be read leads to defaults or a message text, not
 * to a missing entry.
 */
#include "presets/SVPreset.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "presets/Crypto.h"
#include "presets/SettingsStore.h"
#include "presets/TextTable.h"

namespace sonvera {
namespace {

class Presets : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        ASSERT_TRUE(QDir().mkpath(supplied()));
        ASSERT_TRUE(QDir().mkpath(user()));
        SetCurrentLanguage(kLangEnglish);
    }
    QString supplied() const { return tmp_.filePath(QStringLiteral("Presets")); }
    QString user() const { return tmp_.filePath(QStringLiteral("SV_PRESETS")); }
    QString path(const QString& dir, const char* name) const {
        return dir + QLatin1Char('/') + QLatin1String(name);
    }

    // Returns void because the ASSERT macros require it. A failed ASSERT leaves this helper only;
    // the calling test runs on.
    static void write(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // Produces what the handler expects of an .svl file: the same ini text as in a .sup file, but
    // encrypted.
    static void writeSvl(const QString& file, const QByteArray& ini) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(ini.constData());
        const auto enc = crypto::encryptPresetFile({p, static_cast<std::size_t>(ini.size())});
        ASSERT_TRUE(enc.has_value());
        write(file, QByteArray(reinterpret_cast<const char*>(enc->data()),
                               static_cast<qsizetype>(enc->size())));
    }

    QTemporaryDir tmp_;
};

// A preset unlike the built-in one, meant to survive a save and a load whole: fractions such as
// 100.25, a negative period and letters outside ASCII. offCheck is off because endDirect would be
// lost on saving otherwise, and isUser is set because saved files carry that mark.
TSVPreset sample() {
    TSVPreset p = DinPreset();
    p.messungen[0] = {1, 2, -3600, 96.5, 100.25, 2};
    p.messungen[1] = {1, 4, 300, 90.0, 101.0, 0};
    p.messungen[2] = {2, 1, 1680, 128.5, 137.0, 1};
    p.vor = QStringLiteral("Grenzwertverordnung §3");
    p.InfoD = QStringLiteral("Österreich (Straße)");
    p.InfoE = QStringLiteral("Austria");
    p.offCheck = false;
    p.endDirect = true;
    p.kalAb = false;
    p.checkH = false;
    p.naKoS = 2;
    p.isUser = true;
    return p;
}

TEST_F(Presets, EmptyFoldersLeaveOnlyTheFixedIds) {
    TSVPresetHandler h(supplied(), user());
    EXPECT_EQ(h.GetPresetCount(), 0);
    const struct {
        int id;
        // Covers both edges of the fixed ids: -4 lies below them, and 0 would be the first file,
        // of which there is none.
        bool valid;
    } ids[] = {{-4, false}, {-3, true}, {-2, true}, {-1, true}, {0, false}};
    for (const auto& c : ids)
        EXPECT_EQ(h.IsValidId(c.id), c.valid) << c.id;
    EXPECT_EQ(h.GetPreset(-3), DinPreset());
    EXPECT_EQ(h.GetInfoById(-3, 0), QStringLiteral("LAeq30min (Fixed)"));
    EXPECT_EQ(h.GetInfoById(-3, 1), QStringLiteral("LAeq10s"));
    EXPECT_EQ(h.GetInfoById(-3, 2), QStringLiteral("LCpeak"));
    // A bad entry number, language or id gives a text that names the bad figure. The second
    // argument of GetPresetText is the language, 1 German and 2 English, whatever the current
    // language is.
    EXPECT_EQ(h.GetInfoById(-3, 3), QStringLiteral("Invalid Preset: 3"));
    EXPECT_EQ(h.GetPresetText(-3, 1), QStringLiteral("Deutschland (DIN15905-5)"));
    EXPECT_EQ(h.GetPresetText(-3, 3), QStringLiteral("Invalid Language Id: 3"));
    EXPECT_EQ(h.GetPresetText(0, 2), QStringLiteral("Invalid Preset Id: 0"));
    EXPECT_EQ(h.GetVorschrift(-3), QStringLiteral("DIN 15905-5"));
    EXPECT_EQ(h.GetVorschrift(7), QStringLiteral("Invalid Preset Id: 7"));
    EXPECT_FALSE(h.IsUserPreset(9));
}

TEST_F(Presets, GetInfoForOtherPeriods) {
    TSVPreset p = DinPreset();
    p.messungen[0].Dauer = -2;
    EXPECT_EQ(TSVPresetHandler::GetInfo(p, 0), QStringLiteral("LAeq of the whole measurement"));
    // The sign selects moving or fixed and the amount is turned into minutes: -3600 becomes "60min
    // (Moving)". Weighting 2 supplies the C in LCeq.
    p.messungen[0].Dauer = -3600;
    p.messungen[0].Filter = 2;
    EXPECT_EQ(TSVPresetHandler::GetInfo(p, 0), QStringLiteral("LCeq60min (Moving)"));
    SetCurrentLanguage(kLangGerman);
    EXPECT_EQ(TSVPresetHandler::GetInfo(p, 0), QStringLiteral("LCeq60min (Gleitend)"));
}

TEST_F(Presets, SupFileRoundTripAndListOrder) {
    TSVPresetHandler h(supplied(), user());
    h.SetPreset(-2, sample());
    ASSERT_TRUE(h.SavePresetToFile(path(user(), "b.sup"), -2));
    // Saved after b.sup yet expected before it, which shows that the order comes from the names
    // and not from the time of writing.
    ASSERT_TRUE(h.SavePresetToFile(path(user(), "a.sup"), -3));
    writeSvl(path(supplied(), "z.svl"), PresetToIni(sample()));
    // Holds a valid section, so its extension alone keeps it out of the list.
    write(path(user(), "ignored.txt"), "[Messung 1]\nRot=1\n");
    // The handler was built while the folders were empty; without this call it would still count
    // no presets.
    ASSERT_TRUE(h.ScanForData());

    // Supplied presets first, then user presets, each by name.
    ASSERT_EQ(h.GetPresetCount(), 3);
    TSVPreset expected = sample();
    EXPECT_EQ(h.GetPreset(0), expected);  // from z.svl, written with isUser true
    EXPECT_EQ(h.GetPreset(2), expected);  // b.sup
    TSVPreset din = DinPreset();
    din.isUser = true;  // saved files are marked as user presets
    EXPECT_EQ(h.GetPreset(1), din);
    // An id with no preset behind it gives dashes here, unlike a bad entry number, which gives a
    // message.
    EXPECT_EQ(h.GetInfoById(5, 0), QStringLiteral("---"));
    EXPECT_TRUE(h.IsUserPreset(1));

    h.SetCurrent(2);
    EXPECT_EQ(h.GetPreset(-1), expected);
    // Writing to the built-in id has no effect; the next line still finds the original figures.
    h.SetPreset(-3, sample());
    EXPECT_EQ(h.GetPreset(-3), DinPreset());
}

TEST_F(Presets, MissingKeysTakeFileDefaults) {
    write(path(user(), "only.sup"), "[Messung 1]\r\nRot=100\r\n");
    TSVPresetHandler h(supplied(), user());
    ASSERT_EQ(h.GetPresetCount(), 1);
    // The file sets one value. Section [Messung 1] is entry 0 of messungen, and everything else
    // has to equal the file defaults.
    TSVPreset expected = PresetFileDefaults();
    expected.messungen[0].Rot = 100.0;
    EXPECT_EQ(h.GetPreset(0), expected);
    // There is no [User] section, so the preset does not count as user-made although it lies in
    // the user folder.
    EXPECT_FALSE(h.GetPreset(0).isUser);
    EXPECT_EQ(h.GetVorschrift(0), QStringLiteral("DIN15905-5"));
    EXPECT_EQ(h.GetPresetText(0, 2), QStringLiteral("Information in English Language"));
}

TEST_F(Presets, ValuesReadAcrossLocalesAndDamage) {
    // A comma as decimal separator, odd case and blanks, a value that is not a
    // number, and EndDirect while Nach is set.
    write(path(user(), "x.sup"),
          "\xEF\xBB\xBF[messung 1]\nGelb = 94,5\nRot=abc\n[Messung 3]\nDauer=6000\n"
          "[Kalibrierung]\nNach=1\n[Ende]\nEndDirect=1\n[Info]\nInfoD=Gr\xC3\xBC\xC3\x9F"
          "e\n");
    // These bytes are not valid UTF-8 and are therefore read as Latin-1. The literal is split
    // because the e would otherwise be taken as part of the hex escape.
    write(path(user(), "y.sup"),
          "[Info]\nInfoD=Gr\xFC\xDF"
          "e\n");  // Latin-1
    // The length is given because the first byte is zero, and a plain literal would end there. The
    // file still takes an id and holds nothing but defaults.
    write(path(user(), "z.sup"), QByteArray("\x00\xFF\x13garbage[[[=\n=", 16));
    TSVPresetHandler h(supplied(), user());
    ASSERT_EQ(h.GetPresetCount(), 3);
    const TSVPreset x = h.GetPreset(0);
    EXPECT_DOUBLE_EQ(x.messungen[0].Gelb, 94.5);
    // "abc" is no number, so the limit keeps its default of 99.
    EXPECT_DOUBLE_EQ(x.messungen[0].Rot, 99.0);
    EXPECT_EQ(x.messungen[2].Dauer, 6000);
    // Nach=1 switches the check at the end on, and that overrides EndDirect=1 in the same file.
    EXPECT_FALSE(x.endDirect);
    EXPECT_EQ(x.InfoD, QStringLiteral("Grüße"));
    EXPECT_EQ(h.GetPreset(1).InfoD, QStringLiteral("Grüße"));
    EXPECT_EQ(h.GetPreset(2), PresetFileDefaults());
}

TEST_F(Presets, SavedFileKeepsEndDirectOnlyWithoutCheck) {
    TSVPreset p = DinPreset();
    p.offCheck = true;
    p.endDirect = true;
    TSVPresetHandler h(supplied(), user());
    h.SetPreset(-2, p);
    const QString file = path(user(), "e.sup");
    ASSERT_TRUE(h.SavePresetToFile(file, -2));
    // Opened without text mode, so the line ends are compared as they lie in the file: CR and LF.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("[Ende]\r\nEndDirect=0\r\n"));
    EXPECT_TRUE(text.contains("[User]\r\nPreset=1\r\n"));
    // A whole number is written without decimals: 95.0 becomes 95.
    EXPECT_TRUE(text.contains("Gelb=95\r\n"));
    // Saving does not create folders, and an id with no preset behind it writes nothing.
    EXPECT_FALSE(h.SavePresetToFile(path(user(), "no/such/dir.sup"), -2));
    EXPECT_FALSE(h.SavePresetToFile(path(user(), "f.sup"), 4));
}

TEST_F(Presets, DamagedOrForeignSvlKeepsDefaults) {
    write(path(supplied(), "short.svl"), "abc");
    write(path(supplied(), "plain.svl"), PresetToIni(sample()));  // not encrypted
    write(path(supplied(), "empty.svl"), QByteArray());
    TSVPresetHandler h(supplied(), user());
    // Each of the three files still takes an id; a file that cannot be decrypted is listed with
    // the default figures.
    ASSERT_EQ(h.GetPresetCount(), 3);
    for (int id = 0; id < 3; ++id)
        EXPECT_EQ(h.GetPreset(id).messungen, PresetFileDefaults().messungen) << id;
}

TEST_F(Presets, LoadUserPresetByExtension) {
    TSVPresetHandler h(supplied(), user());
    writeSvl(path(user(), "s.svl"), PresetToIni(sample()));
    EXPECT_TRUE(h.LoadUserPreset(path(user(), "s.svl")));
    EXPECT_EQ(h.GetPreset(-2), sample());
    // The text is valid, with a limit of 50 that would show up below had it been loaded; the
    // extension is what refuses it.
    write(path(user(), "other.ini"), "[Messung 1]\nRot=50\n");
    EXPECT_FALSE(h.LoadUserPreset(path(user(), "other.ini")));
    EXPECT_FALSE(h.LoadUserPreset(path(user(), "missing.sup")));
    // A refused load leaves the user preset as the last good one set it.
    EXPECT_EQ(h.GetPreset(-2), sample());
}

TEST_F(Presets, SettingsStoreRoundTrip) {
    const QString ini = tmp_.filePath(QStringLiteral("settings.ini"));
    {
        TSVPresetHandler h(supplied(), user());
        QSettingsStore store(ini);
        // With an empty store the current preset is the built-in one.
        h.GetPresetIntern(store, QStringLiteral("Sonvera"));  // nothing stored yet
        EXPECT_EQ(h.GetPreset(-1), DinPreset());
        EXPECT_EQ(h.GetPresetText(-2, 1), QStringLiteral("Benutzerpreset: "));
        EXPECT_EQ(h.GetPresetText(-2, 2), QStringLiteral("User preset: "));

        TSVPreset current = sample();
        current.kalAb = false;
        h.SetPreset(-1, current);
        TSVPreset user = DinPreset();
        user.messungen[1].Dauer = 20;
        h.SetPreset(-2, user);
        h.SavePresetIntern(store, QStringLiteral("Sonvera"));
        // Puts the values on disk before the block ends. The second handler and store start from
        // nothing, as after a restart, so what they return has come from the file.
        ASSERT_TRUE(store.sync());
    }
    TSVPresetHandler h(supplied(), user());
    QSettingsStore store(ini);
    h.GetPresetIntern(store, QStringLiteral("Sonvera"));
    EXPECT_EQ(h.GetPreset(-1), sample());  // calibration switch kept across restarts
    TSVPreset user = DinPreset();
    user.messungen[1].Dauer = 20;
    user.isUser = true;  // presets from the store count as user-made
    EXPECT_EQ(h.GetPreset(-2), user);
}

TEST_F(Presets, SettingsStoreMissingValues) {
    QSettingsStore store(tmp_.filePath(QStringLiteral("partial.ini")));
    // The key is the name given to GetPresetIntern, then the preset and the entry number counted
    // from 1: "Current1Ro" is the limit of entry 0. A decimal comma is accepted here too.
    store.setValue(QStringLiteral("P/Current1Ro"), QStringLiteral("98,5"));
    // Turns the check at the end off, so that the EndDirect value stored next can stand.
    store.setValue(QStringLiteral("P/CurrentKalNach"), 0);
    store.setValue(QStringLiteral("P/CurrentEndDirect"), 1);
    SetCurrentLanguage(kLangGerman);
    TSVPresetHandler h(supplied(), user());
    h.GetPresetIntern(store, QStringLiteral("P"));
    const TSVPreset c = h.GetPreset(-1);
    EXPECT_DOUBLE_EQ(c.messungen[0].Rot, 98.5);
    EXPECT_EQ(c.messungen[2], PresetFileDefaults().messungen[2]);
    EXPECT_TRUE(c.endDirect);
    EXPECT_TRUE(c.isUser);
    // With no texts stored, vor and InfoD get the German wording and InfoE the English one,
    // although the current language is German.
    EXPECT_EQ(c.vor, QStringLiteral("Eigene Vorgabe"));
    EXPECT_EQ(c.InfoD, QStringLiteral("Eigene Vorgabe"));
    EXPECT_EQ(c.InfoE, QStringLiteral("User defined setting"));
}

TEST(BuiltInPreset, HoldsTheFiguresOfDin15905_5) {
    // Written out here, not taken from the preset: every other test and the
    // display build their expectations from it.
    struct Entry {
        const char* what;
        TPresetMessung
            expected;  // kind, weighting, period or time constant, warning, limit, status
    };
    const Entry entries[] = {
        {"rating level LAeq over fixed 30-minute periods", {1, 1, 1800, 95.0, 99.0, 2}},
        {"short-period level LAeq over 10 s, for information", {1, 1, 10, 95.0, 99.0, 1}},
        {"peak level LCpeak with the peak time constant", {2, 2, 2, 130.0, 135.0, 2}},
    };
    const TSVPreset din = DinPreset();
    // Entry i of the table is compared with messungen[i], so the order of the rows matters.
    for (size_t i = 0; i < std::size(entries); ++i)
        EXPECT_EQ(din.messungen[i], entries[i].expected) << entries[i].what;
    EXPECT_EQ(din.vor, QStringLiteral("DIN 15905-5"));
    EXPECT_EQ(din.naKoS, 0) << "levels are judged in whole dB";
}

}  // namespace
}  // namespace sonvera
