// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_SETTING_H
#define ZENTIRO_SETTING_H

#include <QString>
#include <QVariant>
#include <QtGlobal>

// One setting: its key in the file and its value while none is stored.
// Whatever the file holds is read as the toolkit converts it.
template <typename T>
struct Setting
{
    using Value = T;

    const char *name;
    T defaultValue;

    QString key() const { return QLatin1String(name); }
    T bounded(const T &value) const { return value; }
    T fromStored(const QVariant &stored) const
    {
        return stored.isValid() ? qvariant_cast<T>(stored) : defaultValue;
    }
};

// A number, with the range it is kept in: one out of range is clamped into
// it, one that is no number at all is the default.
template <>
struct Setting<int>
{
    using Value = int;

    const char *name;
    int defaultValue;
    int minimum;
    int maximum;

    QString key() const { return QLatin1String(name); }
    int bounded(int value) const { return qBound(minimum, value, maximum); }
    int fromStored(const QVariant &stored) const
    {
        bool ok = false;
        const int value = stored.toInt(&ok);
        return stored.isValid() && ok ? bounded(value) : defaultValue;
    }
};

#endif // ZENTIRO_SETTING_H
