// SPDX-License-Identifier: MIT
#include "lists/listfile.h"

#include "lists/listformat.h"
#include "lists/listparser.h"
#include "platform/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// Loads a target list from disk and saves one back. Reading goes through checks that each fail
// with their own message, then hands the raw bytes to ListParser; true means only that the text
// was parsed, so callers must still look at the refused lines and overLimit in *parsed. Writing
// builds the whole text first and commits it as the last step.
bool ListFile::read(const QString &path, ParsedList *parsed, QString *error, ListParser::Targets targets)
{
    QFile file(path);
    const QFileInfo info(path);
    if (info.isDir()) {
        *error = QStringLiteral("无法读取 %1：这是一个文件夹。").arg(path);
        return false;
    }
    QString reason;
    switch (RegularFile::openForReading(path, &file, &reason)) {
    case RegularFile::Opened::File:
        break;
    case RegularFile::Opened::NotRegular:
        *error = QStringLiteral("无法读取 %1：这不是普通文件（例如命名管道或设备），不是目标列表。").arg(path);
        return false;
    case RegularFile::Opened::Failed:
        *error = QStringLiteral("无法读取 %1：%2").arg(path, reason);
        return false;
    }
    // One byte past the limit tells a file that is too large.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("无法读取 %1：%2").arg(path, file.errorString());
        return false;
    }
    // Exactly 16777216 bytes still pass; one more is refused, and the rest of a larger file is
    // never loaded.
    if (bytes.size() > maxBytes) {
        *error = QStringLiteral("%1 太大，不像是目标列表。").arg(path);
        return false;
    }
    // The failures above leave *parsed as it was; a failed parse has already emptied it.
    if (!ListParser::parse(bytes, parsed, ListParser::maxTargets, targets)) {
        *error = QStringLiteral("%1 不是 UTF-8 文本文件，不是目标列表。").arg(path);
        return false;
    }
    return true;
}

bool ListFile::write(const QString &path, const QList<ListEntry> &entries, QString *error,
                     const Writer &writer)
{
    const QByteArray bytes = ListFormat::fileText(entries);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("无法保存 %1：%2").arg(path, file.errorString());
        return false;
    }
    const qint64 written = writer ? writer(file, bytes) : file.write(bytes);
    if (written != bytes.size()) {
        // Taken before cancelWriting, which puts its own message in place of the cause.
        const QString reason = file.errorString();
        file.cancelWriting();
        *error = QStringLiteral("无法保存 %1：%2").arg(path, reason);
        return false;
    }
    // Only here does the new text replace the old list, so a failure still has to be reported.
    if (!file.commit()) {
        *error = QStringLiteral("无法保存 %1：%2").arg(path, file.errorString());
        return false;
    }
    return true;
}
