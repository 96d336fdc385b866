// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_PREFERENCES_H
#define ZENTIRO_PREFERENCES_H

#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

// The user's preferences, in the toolkit's settings format in the per-user
// configuration folder. Nothing is read or written, and no file made, until
// the user sets a preference: without the file every preference is off. A
// value set as it already is writes nothing; a changed one changes its own
// line of the file and no other (see IniEditor). A file that can't be
// written is reported once on standard error.
class Preferences
{
public:
    Preferences();
    ~Preferences();
    Preferences(const Preferences &) = delete;
    Preferences &operator=(const Preferences &) = delete;

    // Zentiro/zentiro.ini in the per-user configuration folder.
    static QString filePath();

    // "启动时打开上次的目标列表": open the list last opened or saved.
    bool openLastList();
    void setOpenLastList(bool open, const QString &currentList);
    QString lastList();
    // Remembers the list just opened or saved, where the preference is on.
    void listUsed(const QString &path);

    // Any other preference by its key; fallback while none is stored.
    QVariant value(const QString &key, const QVariant &fallback);
    // Stores a preference, making the file where there is none yet.
    void setValue(const QString &key, const QVariant &value);

private:
    // The settings as read from the file; null while there is none.
    QSettings *settings();
    void write(const QString &key, const QVariant &value);

    std::unique_ptr<QSettings> stored;
    bool failureReported = false;
};

#endif // ZENTIRO_PREFERENCES_H
