#pragma once
// The bilingual text table and the small builders that compose level and unit
// labels. Every operator-visible text is addressed by its id 0..kTextCount-1
// in one of two languages: 1 = German, 2 = English.
//
// The table is compiled into the program (texts.tsv) and read-only; lookups
// never fail and may come from any thread. The current language is written by
// the user-interface thread only.

#include <QLocale>
#include <QString>

namespace sonvera {

class SettingsStore;

inline constexpr int kLangGerman = 1;
inline constexpr int kLangEnglish = 2;
inline constexpr int kTextCount = 1187;

// The entry of that language (possibly empty). A bad id gives
// "Ungültiger Textindex <id>" (German) or "Invalid String ID: <id>" (English);
// another language gives "Invalid Language: <lang>".
QString GetText(int id, int langId);
// The same in the current language.
QString GetText(int id);

// The current language: -1 until start-up has decided, afterwards 1 or 2.
int CurrentLanguage();
void SetCurrentLanguage(int langId);

// Language of the user interface: the stored value "Lang" when it is 1 or 2,
// otherwise German (1) for a German system locale and English (2) for any other.
int LanguageFromLocale(const QLocale& locale);
int DetectLanguage(const SettingsStore& store, const QLocale& system = QLocale::system());

// Fixed fragments.
inline constexpr const char* kMissingValue = "---";
inline constexpr const char* kListSeparator = " \u2022 ";

// Filter codes: 1 = A, 2 = C, anything else = no weighting (Z).
QString QuantityName(int filter);  // "LAeq", "LCeq", "Leq"
QString UnitLabel(int filter);     // " dB(A)", " dB(C)", " dB"
QString FilterLetter(int filter);  // "A", "C", "Z"

// Leq label for a period in seconds (positive fixed, negative moving, -2 the
// whole measurement): "LAeq30min (Fixed)", "LCeq10s", "LAeq of the whole measurement".
QString LeqLabel(int filter, int periodSec, bool withMode, int langId);

// Peak label for a time constant in samples at 48 kHz (2 peak, 1680 impulse,
// 6000 fast, 48000 slow): "LCpeak", "LAimpulse" / "LAimpuls", "LA" for others.
QString PeakLabel(int filter, int timeConstant, int langId);
QString PeakLabel(int filter, int timeConstant);  // current language

// Accuracy class of a sound level meter: "Class 1 (±1 dB)", "Class 2 (± 1,5 dB)"
// (decimal separator of the default locale), otherwise "Not specified".
QString AccuracyClassText(int accuracyClass, int langId);

// "a • b"; either alone when the other is empty.
QString JoinTexts(const QString& first, const QString& second);

// Trimmed, every line break (CR LF, CR or LF) replaced by one blank.
QString OneLineText(const QString& text);

// The trademark notice required beside Art-Net settings.
QString ArtNetNotice();

}  // namespace sonvera
