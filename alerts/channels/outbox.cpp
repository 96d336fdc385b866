// SPDX-License-Identifier: MIT
#include "alerts/channels/outbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

// Keeps the pending messages on disk as one JSON array. load() replaces entries with what the file
// holds, and save() writes the whole list back, so a change to entries lasts only once save() has
// succeeded. An empty list is stored as no file at all, which load() in turn reads as nothing
// pending.
QString Outbox::pathBeside(const QString &settingsPath)
{
    return QFileInfo(settingsPath).absoluteDir().filePath(QStringLiteral("zentiro-outbox.json"));
}

bool Outbox::load(QString *error)
{
    // Cleared before anything can fail, so no error leaves old entries behind.
    entries.clear();
    QFile existing(file);
    if (!existing.exists())
        return true;
    if (!existing.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取待发消息文件 %1：%2").arg(file, existing.errorString());
        return false;
    }
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(existing.readAll(), &parsed);
    if (parsed.error != QJsonParseError::NoError || !document.isArray()) {
        *error = QStringLiteral("待发消息文件 %1 无法读懂").arg(file);
        return false;
    }
    for (const QJsonValue &value : document.array()) {
        const QJsonObject json = value.toObject();
        Entry entry;
        entry.channelId = json.value(QStringLiteral("channel")).toString();
        entry.attempts = json.value(QStringLiteral("attempts")).toInt();
        // JSON numbers are doubles, which hold whole numbers exactly up to 2^53, far above present
        // times in milliseconds.
        entry.firstMs = qint64(json.value(QStringLiteral("firstMs")).toDouble());
        entry.nextMs = qint64(json.value(QStringLiteral("nextMs")).toDouble());
        // An entry without a channel or with an unreadable message is skipped and the others are
        // kept.
        if (ChannelMessage::fromJson(json.value(QStringLiteral("message")).toObject(), &entry.message)
            && !entry.channelId.isEmpty())
            entries.append(entry);
    }
    return true;
}

bool Outbox::save(QString *error) const
{
    if (entries.isEmpty()) {
        // A file that is already gone counts as success.
        if (!QFile::exists(file) || QFile::remove(file))
            return true;
        *error = QStringLiteral("无法删除待发消息文件 %1").arg(file);
        return false;
    }
    QJsonArray list;
    for (const Entry &entry : entries) {
        list.append(QJsonObject{
            {QStringLiteral("channel"), entry.channelId},
            {QStringLiteral("attempts"), entry.attempts},
            {QStringLiteral("firstMs"), double(entry.firstMs)},
            {QStringLiteral("nextMs"), double(entry.nextMs)},
            {QStringLiteral("message"), entry.message.toJson()},
        });
    }
    // The result is not checked, as a folder that could not be made shows up when the file is
    // opened.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile saved(file);
    const QByteArray text = QJsonDocument(list).toJson();
    // The old file is replaced only by commit(), so a failed or short write leaves it as it was.
    if (!saved.open(QIODevice::WriteOnly) || saved.write(text) != text.size() || !saved.commit()) {
        *error = QStringLiteral("无法保存待发消息文件 %1：%2").arg(file, saved.errorString());
        return false;
    }
    return true;
}
