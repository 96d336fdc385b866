// SPDX-License-Identifier: MIT
#include "support/privatetmpfs.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>

namespace PrivateTmpfs {

// Handles the small tmpfs named by an environment variable: remounts it, tells its block size and
// fills it up to a chosen rest.
QString folder()
{
    return qEnvironmentVariable("ZENTIRO_MOUNTNS_TMPFS");
}

bool remount(const QString &options)
{
    return QProcess::execute(QStringLiteral("mount"),
                             { QStringLiteral("-o"), QStringLiteral("remount,") + options, folder() })
        == 0;
}

qint64 block()
{
    return QStorageInfo(folder()).blockSize();
}

bool fill(const QString &path, int blocksLeft)
{
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray unit(int(block()), 'x');
    // A short or failed write ends the loop.
    while (filler.write(unit) == unit.size()) { }
    // Gives blocks back: ten written with blocksLeft 2 leave a file of eight.
    return filler.resize(qMax<qint64>(0, filler.size() - blocksLeft * unit.size()));
}

} // namespace PrivateTmpfs
