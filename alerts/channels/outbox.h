// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_OUTBOX_H
#define ZENTIRO_OUTBOX_H

#include "alerts/channels/channelmessage.h"

#include <QString>
#include <QVector>

// The messages not yet delivered, each for one channel, in a small JSON
// file beside the settings file, so that they outlive the program. The file
// is replaced whole (QSaveFile) and goes when nothing is pending.
class Outbox
{
public:
    struct Entry
    {
        QString channelId;
        ChannelMessage message;
        int attempts = 0;
        qint64 firstMs = 0;
        // Not to be tried before this time.
        qint64 nextMs = 0;
    };

    explicit Outbox(const QString &path) : file(path) {}

    // "zentiro-outbox.json" in the settings file's folder.
    static QString pathBeside(const QString &settingsPath);

    const QString &path() const { return file; }
    // The entries the file holds; false with a message in error when it
    // can't be read (none are then pending).
    bool load(QString *error);
    bool save(QString *error) const;

    QVector<Entry> entries;

private:
    QString file;
};

#endif // ZENTIRO_OUTBOX_H
