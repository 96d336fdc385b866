// SPDX-License-Identifier: MIT
#include "settings/inieditor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {
// Sets one key of an INI file by editing its text. encode() has QSettings write the value to a
// scratch file and takes the section, name and line from there; setValue() compares that with what
// the real file holds, and if it differs reads the file's bytes, passes them through spliced() and
// saves the result.
bool isSectionLine(const QByteArray &line)
{
    const QByteArray trimmed = line.trimmed();
    return trimmed.startsWith('[') && trimmed.endsWith(']');
}

// The name of a "name=value" line, as the toolkit compares it.
QByteArray keyOfLine(const QByteArray &line)
{
    const int equals = line.indexOf('=');
    // Empty for a line without "=", which never matches a key, as encode() refuses an empty name.
    return equals < 0 ? QByteArray() : line.left(equals).trimmed();
}
} // namespace

IniEditor::Outcome IniEditor::setValue(const QString &path, const QString &key, const QVariant &value,
                                       QString *error)
{
    Encoded encoded;
    if (!encode(key, value, &encoded)) {
        *error = QStringLiteral("无法保存设置：%1").arg(key);
        return Outcome::Failed;
    }
    // Stays empty when there is no file yet; spliced() then returns just the section and its line.
    QByteArray file;
    if (QFileInfo::exists(path)) {
        // Both sides have been read from INI text, so a type lost in writing does not count as a
        // change.
        if (QSettings(path, QSettings::IniFormat).value(key) == encoded.readBack)
            return Outcome::Unchanged;
        QFile existing(path);
        if (!existing.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("无法读取设置文件 %1：%2").arg(path, existing.errorString());
            return Outcome::Failed;
        }
        file = existing.readAll();
        // readAll() may return part of the file on an error; saving that would cut off the user's
        // other lines.
        if (existing.error() != QFileDevice::NoError) {
            *error = QStringLiteral("无法读取设置文件 %1：%2").arg(path, existing.errorString());
            return Outcome::Failed;
        }
    }
    // QSaveFile makes no folders; if this fails, the open below fails and reports it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile saved(path);
    const QByteArray text = spliced(file, encoded);
    // The text goes to a temporary file that takes the old one's place only in commit(), so a
    // failure before then leaves the old file as it was.
    if (!saved.open(QIODevice::WriteOnly) || saved.write(text) != text.size() || !saved.commit()) {
        *error = QStringLiteral("无法保存设置文件 %1：%2").arg(path, saved.errorString());
        return Outcome::Failed;
    }
    return Outcome::Written;
}

// The toolkit writes the value into a file of its own; its lines are taken
// from there, so that they read back as the toolkit reads its own.
bool IniEditor::encode(const QString &key, const QVariant &value, Encoded *encoded)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return false;
    const QString path = folder.filePath(QStringLiteral("one.ini"));
    {
        QSettings one(path, QSettings::IniFormat);
        one.setValue(key, value);
        // Forces the write now, so that status() can tell of its failure.
        one.sync();
        if (one.status() != QSettings::NoError)
            return false;
    }
    encoded->readBack = QSettings(path, QSettings::IniFormat).value(key);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (QByteArray line : file.readAll().split('\n')) {
        // The line is kept without its CR; spliced() adds one where the line it replaces had it.
        if (line.endsWith('\r'))
            line.chop(1);
        if (isSectionLine(line))
            encoded->section = line.trimmed();
        else if (!keyOfLine(line).isEmpty() && encoded->line.isEmpty())
            encoded->line = line;
    }
    encoded->name = keyOfLine(encoded->line);
    // For "log/enabled" set to false these are "[log]" and "enabled", from the line
    // "enabled=false".
    return !encoded->section.isEmpty() && !encoded->name.isEmpty();
}

// Replaces the key's lines in its section, else adds one at the end of the
// section, else adds the section at the end of the file.
QByteArray IniEditor::spliced(const QByteArray &file, const Encoded &encoded)
{
    QByteArrayList lines = file.split('\n');
    bool inSection = false;
    bool replaced = false;
    int lastOfSection = -1;
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray &line = lines[i];
        if (isSectionLine(line)) {
            // A section may occur twice, and a key twice in it: all matches are replaced, so no
            // old value is left to be read.
            inSection = line.trimmed() == encoded.section;
            if (inSection)
                lastOfSection = i;
            continue;
        }
        if (!inSection || line.trimmed().isEmpty())
            continue;
        // Blank lines do not count, so a new key goes right after the section's last text and
        // before the gap to the next section.
        lastOfSection = i;
        if (keyOfLine(line) == encoded.name) {
            // A line that ended in CRLF keeps its CR.
            line = encoded.line + (line.endsWith('\r') ? QByteArray("\r") : QByteArray());
            replaced = true;
        }
    }
    if (replaced)
        return lines.join('\n');
    if (lastOfSection >= 0) {
        lines.insert(lastOfSection + 1, encoded.line);
        return lines.join('\n');
    }
    QByteArray text = file;
    // Without this the new section header would join an unfinished last line. "[a]\nx=1" gains one
    // newline here and another below for a blank line.
    if (!text.isEmpty() && !text.endsWith('\n'))
        text += '\n';
    if (!text.isEmpty())
        text += '\n';
    return text + encoded.section + '\n' + encoded.line + '\n';
}
