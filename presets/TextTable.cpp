/*
 * Turns embedded tab-separated bytes into two arrays of texts and composes level labels from those
 * texts and fixed fragments. The first lookup with a valid language and id parses the bytes; later
 * ones only index the finished arrays. Functions that take a language ignore the shared current
 * one, while the shorter overloads read it and pass it on. DetectLanguage only returns its choice,
 * so a caller has to hand that to SetCurrentLanguage before the short overloads can follow it.
 */
#include "presets/TextTable.h"

#include <array>
#include <atomic>
#include <cstddef>

#include "engine/EngineConfig.h"
#include "presets/SettingsStore.h"
#include "presets/TextIds.h"

namespace sonvera::embedded {
extern const unsigned char kTextsTsv[];
extern const std::size_t kTextsTsvSize;
}  // namespace sonvera::embedded

namespace sonvera {
namespace {

std::atomic<int> currentLanguage{-1};

// The index is the text id in both arrays, so one id finds the same entry in either language. An
// id without a line in the data keeps its default empty string.
struct Table {
    std::array<QString, kTextCount> german;
    std::array<QString, kTextCount> english;
};

// Undoes the file's escapes: \r, \n, \t and \\. Anything else stays as written.
QString unescape(QByteArrayView field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // A backslash at the very end has no partner to decode and is kept.
        if (c != '\\' || i + 1 == field.size()) {
            out.append(c);
            continue;
        }
        const char next = field[i + 1];
        const char decoded = next == 'r' ? '\r' : next == 'n' ? '\n' : next == 't' ? '\t' : next;
        if (next == 'r' || next == 'n' || next == 't' || next == '\\') {
            out.append(decoded);
            // Consumes the partner too, so an escaped backslash followed by the letter n gives a
            // backslash and an n, not a line break.
            ++i;
        } else {
            out.append(c);
        }
    }
    // Decoding waits for the whole field, because the loop appends a multi-byte UTF-8 character
    // one byte at a time.
    return QString::fromUtf8(out);
}

// Lines "id<TAB>de<TAB>en"; the header and malformed lines are skipped.
Table parse(QByteArrayView data) {
    Table t;
    for (QByteArrayView line : QByteArray::fromRawData(data.data(), data.size()).split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        const qsizetype tab1 = line.indexOf('\t');
        const qsizetype tab2 = tab1 < 0 ? -1 : line.indexOf('\t', tab1 + 1);
        if (tab2 < 0) continue;
        bool ok = false;
        const int id = line.first(tab1).toInt(&ok);
        // The range check keeps the array writes below in bounds. If an id occurs twice, the later
        // line wins.
        if (!ok || id < 0 || id >= kTextCount) continue;
        t.german[id] = unescape(line.sliced(tab1 + 1, tab2 - tab1 - 1));
        // Takes all the rest of the line, further tabs included.
        t.english[id] = unescape(line.sliced(tab2 + 1));
    }
    return t;
}

const Table& table() {
    // A local static is initialised once, even if several threads make the first call together;
    // afterwards the table is only read.
    static const Table t = parse(QByteArrayView(reinterpret_cast<const char*>(embedded::kTextsTsv),
                                                static_cast<qsizetype>(embedded::kTextsTsvSize)));
    return t;
}

QString byFilter(int filter, const char* a, const char* c, const char* other) {
    return QString::fromUtf8(filter == kFilterA ? a : filter == kFilterC ? c : other);
}

}  // namespace

QString GetText(int id, int langId) {
    // The language is checked before the id, so a call with both wrong reports the language.
    if (langId != kLangGerman && langId != kLangEnglish)
        return QStringLiteral("Invalid Language: ") + QString::number(langId);
    if (id < 0 || id >= kTextCount) {
        return langId == kLangGerman ? QStringLiteral("Ungültiger Textindex ") + QString::number(id)
                                     : QStringLiteral("Invalid String ID: ") + QString::number(id);
    }
    return langId == kLangGerman ? table().german[id] : table().english[id];
}

// Before the first SetCurrentLanguage this passes on -1 and returns "Invalid Language: -1".
QString GetText(int id) {
    return GetText(id, CurrentLanguage());
}

int CurrentLanguage() {
    // Relaxed order is enough because the number stands alone: no other data is published through
    // it.
    return currentLanguage.load(std::memory_order_relaxed);
}

void SetCurrentLanguage(int langId) {
    currentLanguage.store(langId, std::memory_order_relaxed);
}

int LanguageFromLocale(const QLocale& locale) {
    return locale.language() == QLocale::German ? kLangGerman : kLangEnglish;
}

int DetectLanguage(const SettingsStore& store, const QLocale& system) {
    bool ok = false;
    const int stored = store.value(QStringLiteral("Lang")).toInt(&ok);
    if (ok && (stored == kLangGerman || stored == kLangEnglish)) return stored;
    // The first preferred user-interface language decides, as the menus follow it.
    const QStringList ui = system.uiLanguages();
    return LanguageFromLocale(ui.isEmpty() ? system : QLocale(ui.first()));
}

QString QuantityName(int filter) {
    return byFilter(filter, "LAeq", "LCeq", "Leq");
}
QString UnitLabel(int filter) {
    return byFilter(filter, " dB(A)", " dB(C)", " dB");
}
QString FilterLetter(int filter) {
    return byFilter(filter, "A", "C", "Z");
}

QString LeqLabel(int filter, int periodSec, bool withMode, int langId) {
    if (periodSec == kRatingWholeMeasurement)
        return QuantityName(filter) + QLatin1Char(' ') +
               GetText(textid::label::kWholeMeasurement, langId);
    // Widened before negation, since the smallest int has no positive counterpart in int. A period
    // of 60 stays "60s", -1800 becomes "30min", and 90 becomes "1min" because the division drops
    // the remainder.
    const long long m = periodSec < 0 ? -static_cast<long long>(periodSec) : periodSec;
    QString label =
        QuantityName(filter) + (m <= 60 ? QString::number(m) + QLatin1Char('s')
                                        : QString::number(m / 60) + QStringLiteral("min"));
    // Zero counts as moving here.
    if (withMode)
        label += QLatin1Char(' ') +
                 GetText(periodSec <= 0 ? textid::label::kMoving : textid::label::kFixed, langId);
    return label;
}

QString PeakLabel(int filter, int timeConstant, int langId) {
    struct Suffix {
        int samples;
        const char* english;
        const char* german;
    };
    static constexpr Suffix kSuffixes[] = {{2, "peak", "peak"},
                                           {1680, "impulse", "impuls"},
                                           {6000, "fast", "fast"},
                                           {48000, "slow", "slow"}};
    QString label = byFilter(filter, "LA", "LC", "L");
    for (const Suffix& s : kSuffixes) {
        // The sample counts differ, so at most one suffix is added: 6000 samples (0.125 s at 48
        // kHz) turn "LA" into "LAfast".
        if (s.samples == timeConstant)
            label += QString::fromLatin1(langId == kLangGerman ? s.german : s.english);
    }
    return label;
}

QString PeakLabel(int filter, int timeConstant) {
    return PeakLabel(filter, timeConstant, CurrentLanguage());
}

QString AccuracyClassText(int accuracyClass, int langId) {
    if (accuracyClass == 1)
        return GetText(textid::label::kClass1, langId) + QStringLiteral(" (±1 dB)");
    if (accuracyClass == 2) {
        // The number is formatted with a dot first; the separator then follows the default locale,
        // not langId.
        const QString number =
            QString::number(1.5, 'f', 1).replace(QLatin1Char('.'), QLocale().decimalPoint());
        return GetText(textid::label::kClass2, langId) + QStringLiteral(" (± ") + number +
               QStringLiteral(" dB)");
    }
    return GetText(textid::label::kClassNotSpecified, langId);
}

QString JoinTexts(const QString& first, const QString& second) {
    if (second.isEmpty()) return first;
    if (first.isEmpty()) return second;
    return first + QStringLiteral(" • ") + second;
}

QString OneLineText(const QString& text) {
    QString s = text.trimmed();
    // The pair goes first, otherwise CR LF would end up as two blanks.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

QString ArtNetNotice() {
    return QStringLiteral("Art-Net™ Designed by and Copyright Artistic Licence Holdings Ltd");
}

}  // namespace sonvera
