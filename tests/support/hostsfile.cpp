// SPDX-License-Identifier: MIT
#include "support/hostsfile.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {
// Keeps the test's hosts file. mountOver() sets the path and creates the file, which the bind
// mount needs, so it comes before write().
QString path;
const QByteArray localhost("127.0.0.1 localhost\n");
} // namespace

bool HostsFile::mountOver(const QTemporaryDir &folder)
{
    path = folder.filePath(QStringLiteral("hosts"));
    if (!write(QByteArray()))
        return false;
    return QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), path, QStringLiteral("/etc/hosts")})
        == 0;
}

bool HostsFile::write(const QByteArray &lines)
{
    QFile file(path);
    const QByteArray text = localhost + lines;
    // Opening truncates the same file instead of replacing it, so the mount keeps showing it.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}
