// SPDX-License-Identifier: MIT
#include "lists/preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {
const char openLastListKey[] = "lists/openLastList";
const char lastListKey[] = "lists/lastList";
} // namespace

Preferences::Preferences() = default;
Preferences::~Preferences() = default;

QString Preferences::filePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(folder).filePath(QStringLiteral("Zentiro/zentiro.ini"));
}

QSettings *Preferences::settings(bool create)
{
    if (!stored && (create || QFileInfo::exists(filePath())))
        stored = std::make_unique<QSettings>(filePath(), QSettings::IniFormat);
    return stored.get();
}

bool Preferences::openLastList()
{
    QSettings *existing = settings(false);
    return existing && existing->value(QLatin1String(openLastListKey)).toBool();
}

QString Preferences::lastList()
{
    QSettings *existing = settings(false);
    return existing ? existing->value(QLatin1String(lastListKey)).toString() : QString();
}

void Preferences::setOpenLastList(bool open, const QString &currentList)
{
    QSettings *chosen = settings(true);
    chosen->setValue(QLatin1String(openLastListKey), open);
    if (open && !currentList.isEmpty())
        chosen->setValue(QLatin1String(lastListKey), QFileInfo(currentList).absoluteFilePath());
    chosen->sync();
}

void Preferences::listUsed(const QString &path)
{
    if (!openLastList())
        return;
    stored->setValue(QLatin1String(lastListKey), QFileInfo(path).absoluteFilePath());
    stored->sync();
}

QVariant Preferences::value(const QString &key, const QVariant &fallback)
{
    QSettings *existing = settings(false);
    return existing ? existing->value(key, fallback) : fallback;
}

void Preferences::setValue(const QString &key, const QVariant &value)
{
    QSettings *chosen = settings(true);
    chosen->setValue(key, value);
    chosen->sync();
}
