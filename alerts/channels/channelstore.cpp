// SPDX-License-Identifier: MIT
#include "alerts/channels/channelstore.h"

#include "settings/inieditor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QSettings>

#include <utility>

namespace {
using Value = std::pair<const char *, QVariant>;

// setPermissions() replaces the whole set, so applying this also takes away what the group and
// others had.
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Reading, writing and removing all build the section's name here, so they agree on it.
QString sectionOf(const QString &id)
{
    return QLatin1String(ChannelStore::sectionPrefix) + id;
}

// Names that are not known are skipped and repeated ones change nothing; an empty list gives 0, no
// change at all.
int changesFrom(const QStringList &names)
{
    int changes = 0;
    for (const QString &name : names) {
        ChannelConfig::Change change;
        if (ChannelConfig::changeFromName(name, &change))
            changes |= change;
    }
    return changes;
}

// Goes through the flags in a fixed order, so the same flags give the same list and an unchanged
// channel gives the same value to save.
QStringList namesOf(int changes)
{
    QStringList names;
    for (const ChannelConfig::Change change :
         {ChannelConfig::Down, ChannelConfig::Up, ChannelConfig::Degraded, ChannelConfig::Normal}) {
        if (changes & change)
            names.append(ChannelConfig::changeName(change));
    }
    return names;
}

// The keys the channel's kind uses, and those every channel has.
QVector<Value> valuesOf(const ChannelConfig &channel)
{
    QVector<Value> values{
        {"name", channel.name},
        {"enabled", channel.enabled},
        {"kind", ChannelConfig::kindName(channel.kind)},
        {"changes", namesOf(channel.changes)},
        {"reminderMinutes", channel.reminderMinutes},
    };
    // The key names must match those read() looks up; recipients, for one, is stored as "to".
    switch (channel.kind) {
    case ChannelConfig::Kind::Webhook:
        values += {{"url", channel.url}, {"headers", channel.headers}, {"secret", channel.secret},
                   {"caFile", channel.caFile}};
        break;
    case ChannelConfig::Kind::DingTalk:
    case ChannelConfig::Kind::Feishu:
        values += {{"url", channel.url}, {"secret", channel.secret}, {"caFile", channel.caFile}};
        break;
    case ChannelConfig::Kind::WeCom:
        values += {{"url", channel.url}, {"caFile", channel.caFile}};
        break;
    case ChannelConfig::Kind::Email:
        values += {{"smtpHost", channel.smtpHost}, {"smtpPort", channel.smtpPort},
                   {"security", ChannelConfig::securityName(channel.security)}, {"user", channel.user},
                   {"password", channel.password}, {"from", channel.from}, {"to", channel.recipients},
                   {"caFile", channel.caFile}};
        break;
    case ChannelConfig::Kind::Command:
        values += {{"program", channel.program}, {"arguments", channel.arguments},
                   {"timeLimitSeconds", channel.timeLimitSeconds}};
        break;
    }
    return values;
}

// A missing value or one that is no number gives fallback, while a number out of range is moved to
// the nearest bound: with 1 to 65535, 70000 becomes 65535 and 0 becomes 1.
int boundedInt(const QVariant &stored, int fallback, int lowest, int highest)
{
    bool ok = false;
    const int value = stored.toInt(&ok);
    return stored.isValid() && ok ? qBound(lowest, value, highest) : fallback;
}

// Trimming lets indented headers and lines ending in a carriage return count too.
bool isSectionLine(const QByteArray &line)
{
    const QByteArray trimmed = line.trimmed();
    return trimmed.startsWith('[') && trimmed.endsWith(']');
}
} // namespace

QVector<ChannelConfig> ChannelStore::load(const QString &path)
{
    QVector<ChannelConfig> channels;
    if (!QFileInfo::exists(path))
        return channels;
    QSettings file(path, QSettings::IniFormat);
    const QString prefix = QLatin1String(sectionPrefix);
    for (const QString &group : file.childGroups()) {
        if (!group.startsWith(prefix))
            continue;
        const QString id = group.mid(prefix.size());
        file.beginGroup(group);
        ChannelConfig::Kind kind;
        // Only tests that the kind can be read; the value is dropped here and read() parses it
        // again.
        const bool known = ChannelConfig::isValidId(id)
            && ChannelConfig::kindFromName(file.value(QStringLiteral("kind")).toString(), &kind);
        // read() opens the group itself, so this one must be closed first, or its keys would be
        // looked up in a group within the group.
        file.endGroup();
        if (known)
            channels.append(read(file, id));
    }
    return channels;
}

// Reads the keys of all kinds, whichever the channel has; those missing come out empty or as their
// default. The file must be at its top level, and load() has checked the id and kind.
ChannelConfig ChannelStore::read(QSettings &file, const QString &id)
{
    ChannelConfig channel;
    file.beginGroup(sectionOf(id));
    auto text = [&file](const char *key) { return file.value(QLatin1String(key)).toString(); };
    auto list = [&file](const char *key) { return file.value(QLatin1String(key)).toStringList(); };
    channel.id = id;
    channel.name = file.value(QStringLiteral("name"), id).toString();
    channel.enabled = file.value(QStringLiteral("enabled"), true).toBool();
    ChannelConfig::kindFromName(text("kind"), &channel.kind);
    // Without the key the default changes stay; a key that is there replaces them, even when it
    // names none.
    if (file.contains(QStringLiteral("changes")))
        channel.changes = changesFrom(list("changes"));
    channel.url = text("url");
    channel.headers = list("headers");
    channel.secret = text("secret");
    channel.caFile = text("caFile");
    channel.smtpHost = text("smtpHost");
    channel.smtpPort = boundedInt(file.value(QStringLiteral("smtpPort")), ChannelConfig::defaultSmtpPort, 1, 65535);
    ChannelConfig::securityFromName(text("security"), &channel.security);
    channel.user = text("user");
    channel.password = text("password");
    channel.from = text("from");
    channel.recipients = list("to");
    channel.program = text("program");
    channel.arguments = list("arguments");
    channel.timeLimitSeconds = boundedInt(file.value(QStringLiteral("timeLimitSeconds")),
                                          ChannelConfig::defaultTimeLimitSeconds, 1,
                                          ChannelConfig::longestTimeLimitSeconds);
    channel.reminderMinutes = boundedInt(file.value(QStringLiteral("reminderMinutes")), 0, 0,
                                         ChannelConfig::longestReminderMinutes);
    file.endGroup();
    return channel;
}

// Works in a fixed order: check the ids, restrict the file, write the channels, and only then
// remove old sections, so a failed write removes nothing. The steps are separate writes: after
// false, channels written earlier stay in the file. With channel1 and channel2 stored, saving
// channel2 and channel3 writes those two and then drops channel1.
bool ChannelStore::save(const QString &path, const QVector<ChannelConfig> &channels, QString *error)
{
    QSet<QString> kept;
    bool secret = false;
    // All ids are checked before the file is touched, since an id becomes part of a section's
    // name.
    for (const ChannelConfig &channel : channels) {
        if (!ChannelConfig::isValidId(channel.id)) {
            *error = QStringLiteral("无效的渠道标识：%1").arg(channel.id);
            return false;
        }
        kept.insert(channel.id);
        secret = secret || channel.hasSecret();
    }
    // Private before the secret is in it, not after.
    if (secret && !makePrivate(path, error))
        return false;
    for (const ChannelConfig &channel : channels) {
        if (!write(path, channel, error))
            return false;
    }
    // load() passes over sections with an unknown kind or an invalid id, so those are never
    // removed here.
    for (const ChannelConfig &old : load(path)) {
        if (!kept.contains(old.id) && !removeSection(path, old.id, error))
            return false;
    }
    return true;
}

// Writes key by key, as in "channel.channel1/url", and stops at the first that fails; the keys
// before it stay written.
bool ChannelStore::write(const QString &path, const ChannelConfig &channel, QString *error)
{
    const QString section = sectionOf(channel.id) + QLatin1Char('/');
    for (const Value &value : valuesOf(channel)) {
        const QString key = section + QLatin1String(value.first);
        if (IniEditor::setValue(path, key, value.second, error) == IniEditor::Outcome::Failed)
            return false;
    }
    return true;
}

// Replacing the file keeps its permissions (QSaveFile), so a file made
// owner-only stays so.
bool ChannelStore::makePrivate(const QString &path, QString *error)
{
    if (!QFileInfo::exists(path)) {
        // Opening a file does not make its directory. A failure here shows up as the failed open
        // below.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile made(path);
        // NewOnly fails if the file has appeared since the check above, so nothing that exists is
        // emptied.
        if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            *error = QStringLiteral("无法保存设置文件 %1：%2").arg(path, made.errorString());
            return false;
        }
    }
    // Reached for a new file, still empty, and for an existing one alike.
    if (!QFile::setPermissions(path, ownerOnly)) {
        *error = QStringLiteral("无法限制设置文件 %1 的权限").arg(path);
        return false;
    }
    return true;
}

// Drops the section's header and lines up to the next section.
bool ChannelStore::removeSection(const QString &path, const QString &id, QString *error)
{
    QFile existing(path);
    if (!existing.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取设置文件 %1：%2").arg(path, existing.errorString());
        return false;
    }
    // The whole line is compared, so removing channel1 leaves "[channel.channel10]" alone.
    const QByteArray header = '[' + sectionOf(id).toUtf8() + ']';
    QByteArrayList kept;
    bool inSection = false;
    // Splitting and joining at the line feed gives back the kept lines byte for byte, with
    // carriage returns and the final line end.
    for (const QByteArray &line : existing.readAll().split('\n')) {
        // Each header decides for the lines after it: the wanted one starts the dropping, any
        // other ends it. Lines before the first header are kept, and a section that occurs twice
        // is dropped both times.
        if (isSectionLine(line))
            inSection = line.trimmed() == header;
        if (!inSection)
            kept.append(line);
    }
    // Closed before the replacement, as some platforms refuse to replace a file that is open.
    existing.close();
    QSaveFile saved(path);
    const QByteArray text = kept.join('\n');
    // Until commit() succeeds the old file stays as it was, so a failed or short write loses
    // nothing.
    if (!saved.open(QIODevice::WriteOnly) || saved.write(text) != text.size() || !saved.commit()) {
        *error = QStringLiteral("无法保存设置文件 %1：%2").arg(path, saved.errorString());
        return false;
    }
    return true;
}

// Takes the lowest free number, so ids of removed channels are used again: with channel1 and
// channel3 taken it gives channel2. The list is finite, so the loop ends.
QString ChannelStore::unusedId(const QVector<ChannelConfig> &channels)
{
    QSet<QString> used;
    for (const ChannelConfig &channel : channels)
        used.insert(channel.id);
    for (int number = 1;; ++number) {
        const QString id = QStringLiteral("channel%1").arg(number);
        if (!used.contains(id))
            return id;
    }
}
