// SPDX-License-Identifier: MIT
#include "lists/preferences.h"

#include "lists/inieditor.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

namespace {
// Reads and stores preferences in one INI file, opened only when it is first needed. Getters go
// through settings(), which caches the open file, and fall back while there is none; setters go
// through write(), which leaves the change to IniEditor and drops the cache so that the next
// getter reads the new content.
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

QSettings *Preferences::settings()
{
    // A missing file is looked for again on each call, so one made later is picked up. The pointer
    // returned must not be kept across a write, which can delete the object.
    if (!stored && QFileInfo::exists(filePath()))
        stored = std::make_unique<QSettings>(filePath(), QSettings::IniFormat);
    return stored.get();
}

void Preferences::write(const QString &key, const QVariant &value)
{
    QString error;
    switch (IniEditor::setValue(filePath(), key, value, &error)) {
    // The file holds this value already, so the cached settings still match it.
    case IniEditor::Outcome::Unchanged:
        return;
    case IniEditor::Outcome::Written:
        // Read again from the file as it is now.
        stored.reset();
        return;
    case IniEditor::Outcome::Failed:
        break;
    }
    // One flag serves all keys: after the first failure, later ones stay silent for the life of
    // this object.
    if (failureReported)
        return;
    failureReported = true;
    QTextStream(stderr) << "zentiro: " << error << '\n';
}

bool Preferences::openLastList()
{
    QSettings *existing = settings();
    // Without a file or a stored value this is false.
    return existing && existing->value(QLatin1String(openLastListKey)).toBool();
}

QString Preferences::lastList()
{
    QSettings *existing = settings();
    return existing ? existing->value(QLatin1String(lastListKey)).toString() : QString();
}

void Preferences::setOpenLastList(bool open, const QString &currentList)
{
    write(QLatin1String(openLastListKey), open);
    // Switching the preference off leaves the remembered path in the file. The path is stored as
    // absolute, since the next start may have another working directory.
    if (open && !currentList.isEmpty())
        write(QLatin1String(lastListKey), QFileInfo(currentList).absoluteFilePath());
}

void Preferences::listUsed(const QString &path)
{
    // While the preference is off, opening or saving a list writes nothing.
    if (!openLastList())
        return;
    write(QLatin1String(lastListKey), QFileInfo(path).absoluteFilePath());
}

QVariant Preferences::value(const QString &key, const QVariant &fallback)
{
    QSettings *existing = settings();
    return existing ? existing->value(key, fallback) : fallback;
}

void Preferences::setValue(const QString &key, const QVariant &value)
{
    write(key, value);
}
