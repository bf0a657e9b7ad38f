#include "shell/ProgramSettings.h"

#include <cmath>

namespace sonvera {

namespace {

// The same organisation and application as the presets' own native store.
constexpr const char* kOrganisation = "Sonvera";
constexpr const char* kApplication = "Sonvera";
constexpr const char* kPreviousApplication = "Sonvera2018";

int indexOf(const QString& name) {
    const auto& table = SettingsTable();
    for (size_t i = 0; i < table.size(); ++i) {
        if (name.compare(QLatin1String(table[i].name), Qt::CaseInsensitive) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Converts a stored or given value to the table's type; an invalid QVariant
// when it cannot be read as that type.
QVariant convert(SettingType type, const QVariant& v) {
    bool ok = false;
    switch (type) {
        case SettingType::Bool: {
            const QString s = v.toString().trimmed().toLower();
            if (s == QLatin1String("true")) return true;
            if (s == QLatin1String("false")) return false;
            const int n = v.toInt(&ok);
            return ok ? QVariant(n != 0) : QVariant();
        }
        case SettingType::Int: {
            const int n = v.toInt(&ok);
            return ok ? QVariant(n) : QVariant();
        }
        case SettingType::Float:
        case SettingType::DateTime: {
            const double d = v.toDouble(&ok);
            return ok && std::isfinite(d) ? QVariant(d) : QVariant();
        }
        case SettingType::String:
            return v.canConvert<QString>() ? QVariant(v.toString()) : QVariant();
    }
    return {};
}

bool inGroup(const char* groups, char g) {
    for (const char* c = groups; *c; ++c) {
        if (*c == g) return true;
    }
    return false;
}

}  // namespace

const SettingDef* FindSetting(const QString& name) {
    const int i = indexOf(name);
    return i < 0 ? nullptr : &SettingsTable()[static_cast<size_t>(i)];
}

std::unique_ptr<QSettings> ProgramSettings::NativeStore() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QLatin1String(kOrganisation), QLatin1String(kApplication));
}

std::unique_ptr<QSettings> ProgramSettings::PreviousVersionStore() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QLatin1String(kOrganisation),
                                       QLatin1String(kPreviousApplication));
}

ProgramSettings::ProgramSettings(std::unique_ptr<QSettings> backing, SettingsContext context)
    : settings_(std::move(backing)), context_(std::move(context)) {
    const auto& table = SettingsTable();
    values_.reserve(table.size());
    for (const SettingDef& def : table)
        values_.push_back(defaultOf(def));
}

QVariant ProgramSettings::defaultOf(const SettingDef& def) const {
    const SettingsContext& c = context_;
    const int left = c.workLeft + (c.workWidth - kDefaultWindowWidth) / 2;
    const int top = c.workTop + (c.workHeight - kDefaultWindowHeight) / 2;
    switch (def.dynamic) {
        case DynamicDefault::None:
            break;
        case DynamicDefault::SystemLanguage:
            return c.systemLanguage;
        case DynamicDefault::UserPath:
            return c.userPath;
        case DynamicDefault::PlaceLeft:
            return left;
        case DynamicDefault::PlaceTop:
            return top;
        case DynamicDefault::PlaceRight:
            return left + kDefaultWindowWidth;
        case DynamicDefault::PlaceBottom:
            return top + kDefaultWindowHeight;
        case DynamicDefault::Unset:
            return {};
    }
    switch (def.type) {
        case SettingType::Bool:
            return def.number != 0;
        case SettingType::Int:
            return static_cast<int>(def.number);
        case SettingType::Float:
        case SettingType::DateTime:
            return def.number;
        case SettingType::String:
            return QString::fromUtf8(def.text);
    }
    return {};
}

QVariant ProgramSettings::get(const QString& name) const {
    const int i = indexOf(name);
    return i < 0 ? QVariant() : values_[static_cast<size_t>(i)];
}

bool ProgramSettings::set(const QString& name, const QVariant& value) {
    const int i = indexOf(name);
    if (i < 0) return false;
    const SettingDef& def = SettingsTable()[static_cast<size_t>(i)];
    values_[static_cast<size_t>(i)] = value.isValid() ? convert(def.type, value) : QVariant();
    return true;
}

QString ProgramSettings::storedKey(const QString& name) const {
    if (settings_->contains(name)) return name;
    const QStringList keys = settings_->childKeys();
    for (const QString& k : keys) {
        if (k.compare(name, Qt::CaseInsensitive) == 0) return k;
    }
    return {};
}

QVariant ProgramSettings::readStored(const SettingDef& def) const {
    const QString key = storedKey(QLatin1String(def.name));
    if (key.isEmpty()) return defaultOf(def);
    const QVariant v = convert(def.type, settings_->value(key));
    // A value that cannot be read as its type leaves the default in force.
    return v.isValid() ? v : defaultOf(def);
}

void ProgramSettings::readGroup(char group) {
    const auto& table = SettingsTable();
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].readGroup == group) values_[i] = readStored(table[i]);
    }
}

bool ProgramSettings::writeGroup(char group) {
    const auto& table = SettingsTable();
    for (size_t i = 0; i < table.size(); ++i) {
        if (!inGroup(table[i].writeGroups, group)) continue;
        const QString name = QLatin1String(table[i].name);
        // One spelling: a differently cased older entry gives way to this one.
        const QString old = storedKey(name);
        if (!old.isEmpty() && (old != name || !values_[i].isValid())) settings_->remove(old);
        // An unset window position is stored as no value at all.
        if (!values_[i].isValid()) continue;
        QVariant v = values_[i];
        if (table[i].type == SettingType::Bool) v = v.toBool() ? 1 : 0;
        settings_->setValue(name, v);
    }
    return sync();
}

bool ProgramSettings::writeMarker(const QString& name, const QVariant& value) {
    if (!set(name, value)) return false;
    const SettingDef* def = FindSetting(name);
    QVariant v = get(name);
    if (def->type == SettingType::Bool) v = v.toBool() ? 1 : 0;
    settings_->setValue(QLatin1String(def->name), v);
    return sync();
}

void ProgramSettings::resetAll() {
    const auto& table = SettingsTable();
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].resetAll) values_[i] = defaultOf(table[i]);
    }
}

bool ProgramSettings::storeIsEmpty() const {
    return settings_->allKeys().isEmpty();
}

bool ProgramSettings::contains(const QString& key) const {
    return settings_->contains(key);
}

QVariant ProgramSettings::value(const QString& key, const QVariant& fallback) const {
    return settings_->value(key, fallback);
}

void ProgramSettings::setValue(const QString& key, const QVariant& value) {
    settings_->setValue(key, value);
}

bool ProgramSettings::hasGroup(const QString& group) const {
    settings_->beginGroup(group);
    const bool any = !settings_->allKeys().isEmpty();
    settings_->endGroup();
    return any;
}

bool ProgramSettings::sync() {
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

bool PreviousSettingsOffered(const QSettings& previous, const QSettings& current) {
    return !previous.allKeys().isEmpty() && current.allKeys().isEmpty();
}

bool ImportPreviousSettings(const QSettings& previous, SettingsStore& current) {
    const QStringList keys = previous.allKeys();
    for (const QString& k : keys)
        current.setValue(k, previous.value(k));
    return current.sync();
}

}  // namespace sonvera
