// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_SETTINGCHANGES_H
#define ZENTIRO_SETTINGCHANGES_H

#include "settings/setting.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

// Values to set together (see Settings::apply), each kept in its range.
class SettingChanges
{
public:
    struct Change
    {
        QString key;
        QVariant value;
        // What the program makes of a stored value (invalid: none stored).
        std::function<QVariant(const QVariant &stored)> read;
    };

    template <typename T>
    SettingChanges &set(const Setting<T> &setting, const typename Setting<T>::Value &value)
    {
        add({setting.key(), QVariant::fromValue(setting.bounded(value)),
             [setting](const QVariant &stored) { return QVariant::fromValue(setting.fromStored(stored)); }});
        return *this;
    }

    const QVector<Change> &changes() const { return list; }
    bool isEmpty() const { return list.isEmpty(); }

private:
    // A key set twice keeps its last value.
    void add(const Change &change);

    QVector<Change> list;
};

#endif // ZENTIRO_SETTINGCHANGES_H
