// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_SETTINGS_H
#define ZENTIRO_SETTINGS_H

#include "settings/setting.h"
#include "settings/settingchanges.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <memory>

class QSettings;

// The user's settings (keys in SettingKeys), in the toolkit's settings format
// in the per-user configuration folder. Nothing is read or written, and no
// file made, until the user sets one: without the file every setting has its
// default. A value set as it already is writes nothing; a changed one
// changes its own line of the file and no other (see IniEditor). A file that
// can't be written is reported once on standard error; the values it could
// not take still hold until the program ends.
class Settings : public QObject
{
    Q_OBJECT

public:
    explicit Settings(QObject *parent = nullptr);
    ~Settings() override;

    // Zentiro/zentiro.ini in the per-user configuration folder.
    static QString filePath();

    template <typename T>
    T value(const Setting<T> &setting)
    {
        return setting.fromStored(stored(setting.key()));
    }

    template <typename T>
    void setValue(const Setting<T> &setting, const typename Setting<T>::Value &value)
    {
        apply(SettingChanges().set(setting, value));
    }

    // Stores what differs from the values now, then tells of it once.
    void apply(const SettingChanges &changes);

signals:
    // The keys whose values changed, in the order they were set.
    void changed(const QStringList &keys);

private:
    // The value the file holds (or the one it failed to take); invalid
    // where there is none.
    QVariant stored(const QString &key);
    // The settings as read from the file; null while there is none.
    QSettings *file();
    bool write(const QString &key, const QVariant &value);

    std::unique_ptr<QSettings> read;
    QHash<QString, QVariant> unsaved;
    bool failureReported = false;
};

#endif // ZENTIRO_SETTINGS_H
