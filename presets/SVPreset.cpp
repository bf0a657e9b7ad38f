/*
 * Keeps the built-in, user, current and file presets in memory and converts them to and from INI
 * text and settings-store keys. One table, kEntryKeys, names the numeric entry fields for both
 * forms, so readEntry and writeEntry serve both. Reading starts from a complete default preset and
 * replaces only what is present and parses, so damaged input yields defaults instead of an error.
 * The handler's lookups by id go through find(). ScanForData rebuilds the file presets, whose ids
 * are their positions, so such an id holds only until the next scan.
 */
#include "presets/SVPreset.h"

#include <cmath>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QVariant>

#include "engine/EngineConfig.h"
#include "presets/Crypto.h"
#include "presets/SafeSave.h"
#include "presets/SettingsStore.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {
namespace {

// ---------------------------------------------------------------------------
// Reading numbers so that a file moves between locales: floats with a dot or
// a comma, integers in decimal, booleans as integers (non-zero is true).

std::optional<double> parseFloat(QString text) {
    // "95,5" is read as 95.5. A number with a thousands separator, such as "1.234,5", turns into
    // "1.234.5" and fails, so the caller keeps its default.
    text = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Text such as "10.5", or a number beyond 32 bits, gives no value instead of a truncated one.
std::optional<int32_t> parseInt(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return v;
}

std::optional<bool> parseBool(const QString& text) {
    // Numbers are tried first, so "2" is true. Words other than true and false give no value, and
    // the caller's fall-back applies.
    if (auto v = parseInt(text)) return *v != 0;
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true")) return true;
    if (t == QLatin1String("false")) return false;
    return std::nullopt;
}

QString formatFloat(double v) {
    // Fifteen significant digits print 99.5 as "99.5" without binary rounding noise, with a dot in
    // any locale.
    return QString::number(v, 'g', 15);
}

// Text of a file: a byte-order mark selects the encoding, otherwise UTF-8,
// and Latin-1 when the bytes are not valid UTF-8.
QString decodeText(const QByteArray& bytes) {
    // The decoder also removes the mark; left in place, it would precede the first "[" and hide
    // that section header.
    if (auto enc = QStringConverter::encodingForData(bytes)) {
        QStringDecoder dec(*enc);
        return dec.decode(bytes);
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    // decode() returns a lazy result in Qt 6. Assigning it to a QString does the conversion, which
    // has to happen before hasError() is asked.
    const QString s = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : s;
}

// A parsed INI text; section and key names are matched without regard to case
// and the first occurrence of a key wins.
class IniText {
  public:
    explicit IniText(const QString& text) {
        QString section;
        for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
            // Trimming also removes the carriage return left over from splitting CRLF text at the
            // line feed.
            line = line.trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
            if (line.startsWith(QLatin1Char('['))) {
                const qsizetype close = line.indexOf(QLatin1Char(']'));
                // A header without a closing bracket is skipped, and the keys after it still count
                // for the previous section.
                if (close > 0) section = line.sliced(1, close - 1).trimmed().toString();
                continue;
            }
            // Only the first "=" splits the line, so a value may contain more of them. Lines
            // without a key before it are ignored.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq <= 0) continue;
            const QString k = keyOf(section, line.first(eq).trimmed().toString());
            // insert() would overwrite an earlier entry, hence the test.
            if (!values_.contains(k)) values_.insert(k, line.sliced(eq + 1).trimmed().toString());
        }
    }

    // A missing key gives no value, but "InfoD=" gives an empty text, which then replaces the
    // default.
    std::optional<QString> get(const QString& section, const QString& key) const {
        const auto it = values_.constFind(keyOf(section, key));
        if (it == values_.constEnd()) return std::nullopt;
        return *it;
    }

  private:
    static QString keyOf(const QString& section, const QString& key) {
        // The separator keeps section "a" with key "bc" apart from section "ab" with key "c".
        return section.toLower() + QLatin1Char('\x01') + key.toLower();
    }
    QHash<QString, QString> values_;
};

// Field tables shared by the INI file and the settings store. A Binding points
// a key at a member of the preset together with its kind.
enum class Kind { Int, Float, Bool, Text };
// kind decides which member pointer is used; the other one is null. Kinds other than Float are
// handled as integers by readEntry and writeEntry, so a Bool or Text row would need code there
// first.
struct EntryKey {
    const char* iniKey;       // in section "Messung n"
    const char* settingsKey;  // after prefix + n
    Kind kind;
    int32_t TPresetMessung::*intField;
    double TPresetMessung::*floatField;
};
// These names are the stored format: renaming one makes existing files or settings fall back to
// the default for that field. The red limit of the third entry is "Rot" in section "Messung 3" and
// "Current3Ro" in the store.
constexpr EntryKey kEntryKeys[] = {
    {"ART", "ART", Kind::Int, &TPresetMessung::ART, nullptr},
    {"Filter", "Filter", Kind::Int, &TPresetMessung::Filter, nullptr},
    {"Dauer", "Dauer", Kind::Int, &TPresetMessung::Dauer, nullptr},
    {"Gelb", "Ge", Kind::Float, nullptr, &TPresetMessung::Gelb},
    {"Rot", "Ro", Kind::Float, nullptr, &TPresetMessung::Rot},
    {"Status", "S", Kind::Int, &TPresetMessung::Status, nullptr},
};

// Missing or unreadable text leaves the member alone, so m must already hold its default.
void readEntry(TPresetMessung& m, const EntryKey& k, const std::optional<QString>& raw) {
    if (!raw) return;
    if (k.kind == Kind::Float) {
        if (auto v = parseFloat(*raw)) m.*(k.floatField) = *v;
    } else if (auto v = parseInt(*raw)) {
        m.*(k.intField) = *v;
    }
}

QString writeEntry(const TPresetMessung& m, const EntryKey& k) {
    return k.kind == Kind::Float ? formatFloat(m.*(k.floatField))
                                 : QString::number(m.*(k.intField));
}

// The end-directly switch is only meaningful without the check after the measurement.
bool storedEndDirect(const TSVPreset& p) {
    return p.endDirect && !p.offCheck;
}

// A line break inside a text would end the INI value early, and the rest could be read as a key or
// section. The text "a\r\nb" is written with two spaces between the letters.
QString oneLine(QString s) {
    s.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

// Paired by position with the two folders in ScanForData: "svl" for the search folder, "sup" for
// the user's.
const char* kPresetExtensions[] = {"svl", "sup"};

}  // namespace

// ---------------------------------------------------------------------------

TSVPreset DinPreset() {
    TSVPreset p;
    // Fields follow the order ART, Filter, Dauer, Gelb, Rot, Status. The first entry is thus a
    // fixed 30 minutes (1800 s), with its warning level at 95 and its limit at 99.
    p.messungen = {TPresetMessung{1, kFilterA, 1800, 95.0, 99.0, protstatus::kMonitored},
                   TPresetMessung{1, kFilterA, 10, 95.0, 99.0, protstatus::kInformative},
                   TPresetMessung{2, kFilterC, 2, 130.0, 135.0, protstatus::kMonitored}};
    p.vor = QStringLiteral("DIN 15905-5");
    p.InfoD = QStringLiteral("Deutschland (DIN15905-5)");
    p.InfoE = QStringLiteral("Germany (DIN15905-5)");
    p.kalAb = p.offCheck = p.checkH = true;
    p.endDirect = p.isUser = false;
    p.naKoS = 0;
    return p;
}

// Values as in the built-in preset but with placeholder texts, so a file that lacks its names does
// not pass for the built-in preset in the list.
TSVPreset PresetFileDefaults() {
    TSVPreset p = DinPreset();
    p.vor = QStringLiteral("DIN15905-5");
    p.InfoD = QStringLiteral("Deutsche Info");
    p.InfoE = QStringLiteral("Information in English Language");
    return p;
}

// There is no failure result: empty bytes give exactly the defaults. A file holding only
// "Rot=140,5" under "[Messung 3]" changes that one limit to 140.5.
TSVPreset PresetFromIni(const QByteArray& bytes) {
    const IniText ini(decodeText(bytes));
    TSVPreset p = PresetFileDefaults();
    for (int n = 0; n < 3; ++n) {
        // Sections count from 1 and the array from 0.
        const QString section = QStringLiteral("Messung %1").arg(n + 1);
        for (const EntryKey& k : kEntryKeys)
            readEntry(p.messungen[n], k, ini.get(section, QString::fromLatin1(k.iniKey)));
    }
    const QString info = QStringLiteral("Info");
    p.vor = ini.get(info, QStringLiteral("Vorschrift")).value_or(p.vor);
    p.InfoD = ini.get(info, QStringLiteral("InfoD")).value_or(p.InfoD);
    p.InfoE = ini.get(info, QStringLiteral("InfoE")).value_or(p.InfoE);

    auto readBool = [&](const char* section, const char* key, bool fallback) {
        const auto raw = ini.get(QString::fromLatin1(section), QString::fromLatin1(key));
        // The fall-back covers both a missing key and text that is no boolean.
        return raw ? parseBool(*raw).value_or(fallback) : fallback;
    };
    p.offCheck = readBool("Kalibrierung", "Nach", p.offCheck);
    p.kalAb = readBool("Kalibrierung", "Ab", p.kalAb);
    // offCheck must have been read by now, because it overrides whatever the file says about
    // ending directly.
    p.endDirect = !p.offCheck && readBool("Ende", "EndDirect", false);
    p.checkH = readBool("Headroom", "Check", p.checkH);
    p.isUser = readBool("User", "Preset", false);
    if (auto raw = ini.get(QStringLiteral("Nachkomma"), QStringLiteral("Stellen")))
        p.naKoS = parseInt(*raw).value_or(p.naKoS);
    p.fn.clear();
    return p;
}

// Section and key names must match those PresetFromIni looks up; a name changed on one side only
// would silently read back as its default.
QByteArray PresetToIni(const TSVPreset& p) {
    QString out;
    auto section = [&](const QString& name) {
        out += QLatin1Char('[') + name + QStringLiteral("]\r\n");
    };
    auto line = [&](const char* key, const QString& value) {
        out += QString::fromLatin1(key) + QLatin1Char('=') + value + QStringLiteral("\r\n");
    };
    auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    for (int n = 0; n < 3; ++n) {
        section(QStringLiteral("Messung %1").arg(n + 1));
        for (const EntryKey& k : kEntryKeys)
            line(k.iniKey, writeEntry(p.messungen[n], k));
    }
    section(QStringLiteral("Info"));
    line("Vorschrift", oneLine(p.vor));
    line("InfoD", oneLine(p.InfoD));
    line("InfoE", oneLine(p.InfoE));
    section(QStringLiteral("Kalibrierung"));
    line("Nach", flag(p.offCheck));
    line("Ab", flag(p.kalAb));
    section(QStringLiteral("Ende"));
    line("EndDirect", flag(storedEndDirect(p)));
    section(QStringLiteral("Nachkomma"));
    line("Stellen", QString::number(p.naKoS));
    section(QStringLiteral("Headroom"));
    line("Check", flag(p.checkH));
    section(QStringLiteral("User"));
    line("Preset", flag(p.isUser));
    // A byte-order mark tells every reader that the text is UTF-8.
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

// ---------------------------------------------------------------------------

TSVPresetHandler::TSVPresetHandler(const QString& searchDir, const QString& userFileDir)
    : dirLa_(searchDir),
      dirLaU_(userFileDir),
      currentPreset_(DinPreset()),
      userPreset_(DinPreset()),
      dinPreset_(DinPreset()) {
    // Scanning here makes the file presets' ids usable as soon as the object exists.
    ScanForData();
}

// Ids follow the order of loading: the search folder's files by name, then the user folder's. Two
// ".svl" files and one ".sup" file get ids 0, 1 and 2. Returns false when no file was found.
bool TSVPresetHandler::ScanForData() {
    aPreset_.clear();
    QStringList files;
    const QString dirs[] = {dirLa_, dirLaU_};
    for (int i = 0; i < 2; ++i) {
        // QDir takes an empty path as the working directory, which would then be scanned.
        if (dirs[i].isEmpty()) continue;
        const QDir dir(dirs[i]);
        const QString filter = QStringLiteral("*.") + QString::fromLatin1(kPresetExtensions[i]);
        for (const QString& name : dir.entryList({filter}, QDir::Files, QDir::Name))
            files.append(dir.filePath(name));
    }
    for (const QString& path : files) {
        TSVPreset p = PresetFileDefaults();
        // The result is not needed: a file that cannot be read or decrypted still gets its place,
        // filled with defaults.
        loadFile(path, p);
        aPreset_.push_back(p);
    }
    return !aPreset_.empty();
}

// A missing file sets the built-in preset and returns false; an unsupported extension returns
// false and leaves the target untouched. Anything else returns true, even when the content could
// not be read and the target holds defaults.
bool TSVPresetHandler::loadFile(const QString& path, TSVPreset& into) {
    const QFileInfo info(path);
    if (!info.exists()) {
        into = DinPreset();
        return false;
    }
    const QString ext = info.suffix().toLower();
    // ".svo", the older name of a user preset file, holds the same plain text.
    if (ext != QLatin1String("sup") && ext != QLatin1String("svl") && ext != QLatin1String("svo"))
        return false;
    QFile f(path);
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    if (ext == QLatin1String("svl")) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
        // Failed decryption gives empty bytes, which PresetFromIni turns into the default preset.
        const auto plain =
            crypto::decryptPresetFile({data, static_cast<std::size_t>(bytes.size())});
        bytes = plain ? QByteArray(reinterpret_cast<const char*>(plain->data()),
                                   static_cast<qsizetype>(plain->size()))
                      : QByteArray();
    }
    into = PresetFromIni(bytes);
    return true;
}

bool TSVPresetHandler::IsValidId(int presetId) const {
    // Relies on the reserved ids forming one unbroken range from kDinId to kCurrentId.
    return (presetId >= kDinId && presetId <= kCurrentId) ||
           (presetId >= 0 && presetId < GetPresetCount());
}

// Null for an unknown id. A pointer to a file preset becomes invalid when ScanForData clears the
// vector, so use it at once and do not keep it.
const TSVPreset* TSVPresetHandler::find(int presetId) const {
    switch (presetId) {
        case kCurrentId:
            return &currentPreset_;
        case kUserId:
            return &userPreset_;
        case kDinId:
            return &dinPreset_;
        default:
            return presetId >= 0 && presetId < GetPresetCount() ? &aPreset_[presetId] : nullptr;
    }
}

TSVPreset TSVPresetHandler::GetPreset(int presetId) const {
    const TSVPreset* p = find(presetId);
    // An id whose file has since disappeared yields the built-in preset, so callers needing to
    // notice that must ask IsValidId.
    return p ? *p : dinPreset_;
}

void TSVPresetHandler::SetPreset(int presetId, const TSVPreset& newData) {
    // The built-in preset cannot be changed, and rejecting unknown ids here keeps the index below
    // in range. A file preset changes in memory only, until the next scan reads its file again.
    if (presetId == kDinId || !IsValidId(presetId)) return;
    TSVPreset* target = presetId == kCurrentId ? &currentPreset_
                        : presetId == kUserId  ? &userPreset_
                                               : &aPreset_[presetId];
    *target = newData;
}

void TSVPresetHandler::SetCurrent(int presetId) {
    // This is a copy: later edits of the user preset do not reach the current one until it is set
    // again.
    if (const TSVPreset* p = find(presetId)) currentPreset_ = *p;
}

QString TSVPresetHandler::GetPresetText(int presetId, int laId) const {
    const TSVPreset* p = find(presetId);
    if (!p) return QStringLiteral("Invalid Preset Id: ") + QString::number(presetId);
    if (laId == kLangGerman) return p->InfoD;
    if (laId == kLangEnglish) return p->InfoE;
    return QStringLiteral("Invalid Language Id: ") + QString::number(laId);
}

QString TSVPresetHandler::GetVorschrift(int presetId) const {
    const TSVPreset* p = find(presetId);
    return p ? p->vor : QStringLiteral("Invalid Preset Id: ") + QString::number(presetId);
}

// Builds the caption from the entry's own values: 1800 gives "30min " with the word for fixed,
// -300 gives "5min " with the word for moving. Seconds that do not fill a minute are cut off.
QString TSVPresetHandler::GetInfo(const TSVPreset& preset, int entryId) {
    const int lang = CurrentLanguage();
    // Widened first because the magnitude of the smallest int32_t does not fit in an int32_t.
    const auto magnitude = [](int32_t v) { return std::abs(static_cast<long long>(v)); };
    switch (entryId) {
        case 0: {
            const TPresetMessung& m = preset.messungen[0];
            // Has to be tested before the division: as an ordinary period, -2 would come out as a
            // moving "0min".
            if (m.Dauer == kRatingWholeMeasurement)
                return QuantityName(m.Filter) + QLatin1Char(' ') +
                       GetText(textid::label::kWholeMeasurement, lang);
            return QuantityName(m.Filter) + QString::number(magnitude(m.Dauer) / 60) +
                   QStringLiteral("min ") +
                   GetText(m.Dauer <= 0 ? textid::label::kMoving : textid::label::kFixed, lang);
        }
        case 1: {
            const TPresetMessung& m = preset.messungen[1];
            return QuantityName(m.Filter) + QString::number(magnitude(m.Dauer)) + QLatin1Char('s');
        }
        case 2:
            return PeakLabel(preset.messungen[2].Filter, preset.messungen[2].Dauer, lang);
        default:
            return QStringLiteral("Invalid Preset: ") + QString::number(entryId);
    }
}

QString TSVPresetHandler::GetInfoById(int presetId, int entryId) const {
    const TSVPreset* p = find(presetId);
    return p ? GetInfo(*p, entryId) : QString::fromLatin1(kMissingValue);
}

// Tells whether the preset carries the user mark, as saved files do; it does not test for kUserId.
bool TSVPresetHandler::IsUserPreset(int presetId) const {
    const TSVPreset* p = find(presetId);
    return p && p->isUser;
}

bool TSVPresetHandler::LoadUserPreset(const QString& fn) {
    // Tested here because loadFile would replace the user preset with the built-in one for a
    // missing file.
    if (!QFileInfo::exists(fn)) return false;
    return loadFile(fn, userPreset_);
}

bool TSVPresetHandler::SavePresetToFile(const QString& fn, int presetId) const {
    const TSVPreset* p = find(presetId);
    if (!p) return false;
    TSVPreset copy = *p;
    // Marks the written file as user-made, while the preset in memory keeps its own flag.
    copy.isUser = true;
    return SaveFileSafely(fn, PresetToIni(copy)).ok;
}

// ---------------------------------------------------------------------------
// Settings store form: prefix + n + entry key, then prefix + the keys below.
// The calibration switch is stored and read under one name, prefix + "KalAb".

namespace {

// With path "Presets", prefix "User" and name "3Ro" the key is "Presets/User3Ro"; an empty path
// leaves out the slash.
QString joinKey(const QString& keyPath, const QString& prefix, const QString& name) {
    const QString base = keyPath.isEmpty() ? QString() : keyPath + QLatin1Char('/');
    return base + prefix + name;
}

// Entry values go in as text and the switches as 0 or 1; readPreset turns both back through
// strings. isUser and fn are not stored.
void writePreset(SettingsStore& store, const QString& keyPath, const QString& prefix,
                 const TSVPreset& p) {
    auto put = [&](const QString& name, const QVariant& v) {
        store.setValue(joinKey(keyPath, prefix, name), v);
    };
    for (int n = 0; n < 3; ++n) {
        for (const EntryKey& k : kEntryKeys)
            put(QString::number(n + 1) + QString::fromLatin1(k.settingsKey),
                writeEntry(p.messungen[n], k));
    }
    put(QStringLiteral("Vor"), p.vor);
    put(QStringLiteral("infoD"), p.InfoD);
    put(QStringLiteral("infoE"), p.InfoE);
    put(QStringLiteral("KalNach"), p.offCheck ? 1 : 0);
    put(QStringLiteral("EndDirect"), storedEndDirect(p) ? 1 : 0);
    put(QStringLiteral("NaKoS"), p.naKoS);
    put(QStringLiteral("CheckH"), p.checkH ? 1 : 0);
    put(QStringLiteral("KalAb"), p.kalAb ? 1 : 0);
}

TSVPreset readPreset(const SettingsStore& store, const QString& keyPath, const QString& prefix) {
    auto get = [&](const QString& name) -> std::optional<QString> {
        const QString key = joinKey(keyPath, prefix, name);
        // Separates a key that was never written from one stored empty, so an emptied description
        // stays empty.
        if (!store.contains(key)) return std::nullopt;
        return store.value(key).toString();
    };
    auto getBool = [&](const QString& name, bool fallback) {
        const auto raw = get(name);
        return raw ? parseBool(*raw).value_or(fallback) : fallback;
    };
    TSVPreset p = PresetFileDefaults();
    for (int n = 0; n < 3; ++n) {
        for (const EntryKey& k : kEntryKeys)
            readEntry(p.messungen[n], k,
                      get(QString::number(n + 1) + QString::fromLatin1(k.settingsKey)));
    }
    // Missing texts take the user-defined caption instead of the placeholders used for files.
    p.vor = get(QStringLiteral("Vor")).value_or(GetText(textid::measurement::kUserDefinedSetting));
    p.InfoD = get(QStringLiteral("infoD"))
                  .value_or(GetText(textid::measurement::kUserDefinedSetting, kLangGerman));
    p.InfoE = get(QStringLiteral("infoE"))
                  .value_or(GetText(textid::measurement::kUserDefinedSetting, kLangEnglish));
    p.offCheck = getBool(QStringLiteral("KalNach"), true);
    // Needs offCheck from the line before, as in PresetFromIni.
    p.endDirect = !p.offCheck && getBool(QStringLiteral("EndDirect"), false);
    p.checkH = getBool(QStringLiteral("CheckH"), true);
    p.kalAb = getBool(QStringLiteral("KalAb"), true);
    if (auto raw = get(QStringLiteral("NaKoS"))) p.naKoS = parseInt(*raw).value_or(0);
    // Set for both prefixes, so the current preset is marked as user-made after a restart,
    // whatever it was copied from.
    p.isUser = true;
    return p;
}

}  // namespace

// The prefixes keep the two presets apart under one path and must match those in GetPresetIntern.
// File presets and the built-in one are not stored.
void TSVPresetHandler::SavePresetIntern(SettingsStore& store, const QString& keyPath) const {
    writePreset(store, keyPath, QStringLiteral("Current"), currentPreset_);
    writePreset(store, keyPath, QStringLiteral("User"), userPreset_);
}

void TSVPresetHandler::GetPresetIntern(const SettingsStore& store, const QString& keyPath) {
    // Without a stored group, as on a first start, both presets begin as the built-in one, and the
    // user preset gets its own names so the two can be told apart.
    if (store.hasGroup(keyPath)) {
        currentPreset_ = readPreset(store, keyPath, QStringLiteral("Current"));
        userPreset_ = readPreset(store, keyPath, QStringLiteral("User"));
        return;
    }
    currentPreset_ = dinPreset_;
    userPreset_ = dinPreset_;
    userPreset_.InfoD = GetText(textid::measurement::kUserPreset, kLangGerman);
    userPreset_.InfoE = GetText(textid::measurement::kUserPreset, kLangEnglish);
}

}  // namespace sonvera
