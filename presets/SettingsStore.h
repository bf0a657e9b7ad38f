#pragma once
// A small key/value settings store. The program keeps one store per user (the
// native QSettings location); tests point a store at an INI file of their own.
// Keys use '/' to separate groups, e.g. "Presets/CurrentVor".

#include <QSettings>
#include <QString>
#include <QVariant>

namespace sonvera {

class SettingsStore {
  public:
    virtual ~SettingsStore() = default;

    virtual bool contains(const QString& key) const = 0;
    virtual QVariant value(const QString& key, const QVariant& fallback = {}) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    // True when at least one key exists below the group (at any depth).
    virtual bool hasGroup(const QString& group) const = 0;
    // Writes pending changes; false when the backing file could not be written.
    virtual bool sync() = 0;
};

class QSettingsStore final : public SettingsStore {
  public:
    // The per-user native store of the program.
    QSettingsStore();
    // An INI file at the given path.
    explicit QSettingsStore(const QString& iniPath);

    bool contains(const QString& key) const override;
    QVariant value(const QString& key, const QVariant& fallback = {}) const override;
    void setValue(const QString& key, const QVariant& value) override;
    bool hasGroup(const QString& group) const override;
    bool sync() override;

  private:
    mutable QSettings settings_;
};

}  // namespace sonvera
