/*
 * Checks the program's fixed texts from the data file up to the labels the user sees. Lookups go
 * by id and language. The builders put together names, units and class texts from a filter, period
 * or sample count, and the last test covers how the language is chosen. The current language and
 * Qt's default locale belong to the whole process, so a test that changes one leaves a known state
 * behind for those that follow.
 */
#include "presets/TextTable.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "presets/SettingsStore.h"

namespace sonvera {
namespace {

TEST(TextTable, LooksUpBothLanguages) {
    EXPECT_EQ(GetText(403, kLangEnglish), QStringLiteral("Cancel"));
    EXPECT_EQ(GetText(403, kLangGerman), QStringLiteral("Abbruch"));
    EXPECT_EQ(GetText(996, kLangGerman), QStringLiteral("Passwort anzeigen"));
    // Escaped line breaks arrive as CR LF.
    EXPECT_TRUE(GetText(783, kLangEnglish)
                    .startsWith(QStringLiteral("Sonvera has updated the file\r\n%s\r\n")));
}

// A failed lookup returns a readable message holding the offending number, never an empty text. A
// bad id is reported in the language asked for. A bad language is reported in English, and with
// language 3 the message names the language even for id 5000.
TEST(TextTable, BadIdOrLanguageGivesItsSubstitute) {
    // The first id past the table, whatever its size.
    const QString past = QString::number(kTextCount);
    const struct {
        int id, lang;
        QString expected;
    } cases[] = {
        {kTextCount, kLangEnglish, QStringLiteral("Invalid String ID: ") + past},
        {-1, kLangGerman, QStringLiteral("Ungültiger Textindex -1")},
        {kTextCount, kLangGerman, QStringLiteral("Ungültiger Textindex ") + past},
        {-7, kLangEnglish, QStringLiteral("Invalid String ID: -7")},
        {403, 3, QStringLiteral("Invalid Language: 3")},
        {403, 0, QStringLiteral("Invalid Language: 0")},
        {5000, 3, QStringLiteral("Invalid Language: 3")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetText(c.id, c.lang), c.expected) << c.id;
}

// The calls without a language argument use the one set last. English comes second so that it
// stays set when the test ends.
TEST(TextTable, CurrentLanguageSelectsColumn) {
    SetCurrentLanguage(kLangGerman);
    EXPECT_EQ(GetText(403), QStringLiteral("Abbruch"));
    EXPECT_EQ(PeakLabel(1, 1680), QStringLiteral("LAimpuls"));
    SetCurrentLanguage(kLangEnglish);
    EXPECT_EQ(GetText(403), QStringLiteral("Cancel"));
    EXPECT_EQ(PeakLabel(1, 1680), QStringLiteral("LAimpulse"));
}

// The data file itself: header, one line per id in order, three fields, only
// the four escapes. A malformed line would silently leave its text empty.
TEST(TextTable, DataFileIsWellFormed) {
    QFile f(QStringLiteral(SONVERA_TEXTS_TSV));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Must stop the test on failure, because the loop below indexes lines up to kTextCount. More
    // lines are allowed here, since splitting after a final line break yields an empty last entry.
    ASSERT_GE(lines.size(), kTextCount + 1);
    EXPECT_EQ(lines[0], QByteArray("id\tde\ten"));
    for (int id = 0; id < kTextCount; ++id) {
        const QList<QByteArray> fields = lines[id + 1].split('\t');
        ASSERT_EQ(fields.size(), 3) << "line of id " << id;
        EXPECT_EQ(fields[0].toInt(), id);
        for (int col = 1; col <= 2; ++col) {
            QString text = QString::fromUtf8(fields[col]);
            // Escaped backslashes go first, so that each backslash left over has to start a line
            // break or tab escape. Otherwise the pair itself would match the pattern below, as a
            // backslash followed by something other than r, n or t.
            text.replace(QStringLiteral("\\\\"), QString());
            EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral(R"(\\[^rnt])")))) << id;
            // The pattern needs a character after the backslash, so a lone one at the end of the
            // text takes its own check.
            EXPECT_FALSE(text.endsWith(QLatin1Char('\\'))) << id;
            // Lines are split at LF only, so a file saved with CR LF would carry a CR at the end
            // of its last field.
            EXPECT_FALSE(fields[col].contains('\r')) << id;
        }
    }
    for (qsizetype i = kTextCount + 1; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].isEmpty());
}

TEST(Builders, FilterFragments) {
    const struct {
        int filter;
        const char *name, *unit, *letter;
    } cases[] = {{1, "LAeq", " dB(A)", "A"},
                 {2, "LCeq", " dB(C)", "C"},
                 {4, "Leq", " dB", "Z"},
                 {0, "Leq", " dB", "Z"}};
    // Filter 0 is treated like 4: no letter in the name or unit, and Z as the filter letter.
    for (const auto& c : cases) {
        EXPECT_EQ(QuantityName(c.filter), QString::fromLatin1(c.name));
        EXPECT_EQ(UnitLabel(c.filter), QString::fromLatin1(c.unit));
        EXPECT_EQ(FilterLetter(c.filter), QString::fromLatin1(c.letter));
    }
}

// The sign of the period selects the mode: 1800 is fixed, -3600 moving. The value -2 stands for
// the whole measurement and gets no mode suffix even when one is asked for. Up to 60 the label
// counts seconds, above that whole minutes with the rest dropped, so 60 gives 60s, 90 gives 1min
// and 7200 gives 120min.
TEST(Builders, LeqLabel) {
    const struct {
        int filter, period;
        bool withMode;
        int lang;
        const char* expected;
    } cases[] = {
        {1, 1800, true, kLangEnglish, "LAeq30min (Fixed)"},
        {2, 10, false, kLangEnglish, "LCeq10s"},
        {1, -3600, true, kLangEnglish, "LAeq60min (Moving)"},
        {1, -2, true, kLangEnglish, "LAeq of the whole measurement"},
        {1, -2, false, kLangGerman, "LAeq der ganzen Messung"},
        {1, 90, true, kLangEnglish, "LAeq1min (Fixed)"},
        {1, 60, true, kLangEnglish, "LAeq60s (Fixed)"},
        {1, -600, true, kLangEnglish, "LAeq10min (Moving)"},
        {1, -600, true, kLangGerman, "LAeq10min (Gleitend)"},
        {4, 7200, false, kLangEnglish, "Leq120min"},
        {1, 1800, true, kLangGerman, "LAeq30min (Raster)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LeqLabel(c.filter, c.period, c.withMode, c.lang), QString::fromUtf8(c.expected))
            << c.expected;
}

// The sample count selects the ending; 500 matches none and leaves the bare LA. Only the impulse
// ending is shown to differ between the languages.
TEST(Builders, PeakLabel) {
    const struct {
        int filter, samples, lang;
        const char* expected;
    } cases[] = {
        {2, 2, kLangEnglish, "LCpeak"},     {1, 1680, kLangEnglish, "LAimpulse"},
        {1, 1680, kLangGerman, "LAimpuls"}, {4, 6000, kLangGerman, "Lfast"},
        {2, 48000, kLangEnglish, "LCslow"}, {1, 500, kLangEnglish, "LA"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PeakLabel(c.filter, c.samples, c.lang), QString::fromLatin1(c.expected))
            << c.expected;
}

TEST(Builders, AccuracyClassUsesDecimalSeparator) {
    // A default-constructed QLocale copies the current default, which the last line puts back. The
    // checks in between are EXPECTs, so a mismatch does not skip that step.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The words follow the language argument, the decimal separator follows the default locale.
    EXPECT_EQ(AccuracyClassText(2, kLangGerman), QStringLiteral("Klasse 2 (± 1,5 dB)"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(AccuracyClassText(2, kLangEnglish), QStringLiteral("Class 2 (± 1.5 dB)"));
    EXPECT_EQ(AccuracyClassText(1, kLangEnglish), QStringLiteral("Class 1 (±1 dB)"));
    EXPECT_EQ(AccuracyClassText(0, kLangEnglish), QStringLiteral("Not specified"));
    EXPECT_EQ(AccuracyClassText(3, kLangGerman), QStringLiteral("Keine Angabe der Genauigkeit"));
    QLocale::setDefault(saved);
}

TEST(Builders, JoinAndOneLine) {
    EXPECT_EQ(JoinTexts(QString(), QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_EQ(JoinTexts(QStringLiteral("x"), QString()), QStringLiteral("x"));
    EXPECT_EQ(JoinTexts(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a • b"));
    // CR LF, LF and CR each become a single space, and blanks at both ends are dropped.
    EXPECT_EQ(OneLineText(QStringLiteral("  a\r\nb\nc\rd \r\n")), QStringLiteral("a b c d"));
}

TEST(Language, StoredChoiceWinsOverLocale) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Declared after the folder, so the store is destroyed before the folder is removed.
    QSettingsStore store(dir.filePath(QStringLiteral("s.ini")));
    const QLocale german(QLocale::German, QLocale::Austria),
        english(QLocale::English, QLocale::UnitedKingdom);
    // Nothing is stored yet, so the locale decides, by its language and not its country: Austria
    // gives German. French, which has no texts, gives English.
    EXPECT_EQ(DetectLanguage(store, german), kLangGerman);
    EXPECT_EQ(DetectLanguage(store, english), kLangEnglish);
    EXPECT_EQ(DetectLanguage(store, QLocale(QLocale::French, QLocale::France)), kLangEnglish);
    store.setValue(QStringLiteral("Lang"), 2);
    EXPECT_EQ(DetectLanguage(store, german), kLangEnglish);
    store.setValue(QStringLiteral("Lang"), 1);
    EXPECT_EQ(DetectLanguage(store, english), kLangGerman);
    // A damaged value falls back to the system language instead of leaving
    // every text as "Invalid Language".
    store.setValue(QStringLiteral("Lang"), 7);
    EXPECT_EQ(DetectLanguage(store, german), kLangGerman);
}

}  // namespace
}  // namespace sonvera
