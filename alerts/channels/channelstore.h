// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_CHANNELSTORE_H
#define ZENTIRO_CHANNELSTORE_H

#include "alerts/channels/channelconfig.h"

#include <QString>
#include <QVector>

class QSettings;

// The channels in the settings file: each one a section "[channel.ID]" of
// its own (the keys are in docs/alerts.md). Saving changes only the lines
// that differ, each write replacing the file whole (see IniEditor); a file
// that holds a secret is made readable by its owner alone before the secret
// goes in.
class ChannelStore
{
public:
    static constexpr const char *sectionPrefix = "channel.";

    // The channels in the order of their ids; none without the file. A
    // section whose kind is unknown is passed over.
    static QVector<ChannelConfig> load(const QString &path);
    // Makes the file hold exactly these channels; false with a message in
    // error when it could not be written.
    static bool save(const QString &path, const QVector<ChannelConfig> &channels, QString *error);
    // An id no channel in the list has yet ("channel1", "channel2", ...).
    static QString unusedId(const QVector<ChannelConfig> &channels);

private:
    static ChannelConfig read(QSettings &file, const QString &id);
    static bool write(const QString &path, const ChannelConfig &channel, QString *error);
    static bool makePrivate(const QString &path, QString *error);
    static bool removeSection(const QString &path, const QString &id, QString *error);
};

#endif // ZENTIRO_CHANNELSTORE_H
