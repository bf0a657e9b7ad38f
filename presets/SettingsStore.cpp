#include "presets/SettingsStore.h"

namespace sonvera {

QSettingsStore::QSettingsStore()
    : settings_(QStringLiteral("Sonvera"), QStringLiteral("Sonvera")) {}

QSettingsStore::QSettingsStore(const QString& iniPath) : settings_(iniPath, QSettings::IniFormat) {}

bool QSettingsStore::contains(const QString& key) const {
    return settings_.contains(key);
}

QVariant QSettingsStore::value(const QString& key, const QVariant& fallback) const {
    return settings_.value(key, fallback);
}

void QSettingsStore::setValue(const QString& key, const QVariant& value) {
    settings_.setValue(key, value);
}

bool QSettingsStore::hasGroup(const QString& group) const {
    settings_.beginGroup(group);
    const bool any = !settings_.allKeys().isEmpty();
    settings_.endGroup();
    return any;
}

bool QSettingsStore::sync() {
    settings_.sync();
    return settings_.status() == QSettings::NoError;
}

}  // namespace sonvera
