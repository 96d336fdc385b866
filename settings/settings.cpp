// SPDX-License-Identifier: MIT
#include "settings/settings.h"

#include "settings/inieditor.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

// Reads settings from an INI file opened on first need and stores changes through IniEditor.
// stored() looks first in unsaved, the values the file did not take, then in the cached reader,
// which write() drops once the file has changed. apply() runs each change through both and emits
// changed() once, after the last.
Settings::Settings(QObject *parent)
    : QObject(parent)
{
}

Settings::~Settings() = default;

QString Settings::filePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(folder).filePath(QStringLiteral("Zentiro/zentiro.ini"));
}

QSettings *Settings::file()
{
    // A missing file is looked for again on each call, so one made later is picked up.
    if (!read && QFileInfo::exists(filePath()))
        read = std::make_unique<QSettings>(filePath(), QSettings::IniFormat);
    return read.get();
}

QVariant Settings::stored(const QString &key)
{
    const auto failed = unsaved.constFind(key);
    if (failed != unsaved.constEnd())
        return failed.value();
    QSettings *existing = file();
    return existing ? existing->value(key) : QVariant();
}

bool Settings::write(const QString &key, const QVariant &value)
{
    QString error;
    switch (IniEditor::setValue(filePath(), key, value, &error)) {
    case IniEditor::Outcome::Unchanged:
        return true;
    case IniEditor::Outcome::Written:
        // Read again from the file as it is now.
        read.reset();
        return true;
    case IniEditor::Outcome::Failed:
        break;
    }
    if (!failureReported) {
        failureReported = true;
        QTextStream(stderr) << "zentiro: " << error << '\n';
    }
    return false;
}

void Settings::apply(const SettingChanges &changes)
{
    QStringList changedKeys;
    for (const SettingChanges::Change &change : changes.changes()) {
        // Compared as the program reads it: with no downAfter stored, setting it to its default 3
        // writes nothing.
        if (change.read(stored(change.key)) == change.value)
            continue;
        if (write(change.key, change.value))
            unsaved.remove(change.key);
        else
            unsaved.insert(change.key, change.value);
        // Listed even when the write failed, since unsaved makes the new value hold.
        changedKeys.append(change.key);
    }
    if (!changedKeys.isEmpty())
        emit changed(changedKeys);
}
