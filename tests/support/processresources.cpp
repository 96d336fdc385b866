// SPDX-License-Identifier: MIT
#include "support/processresources.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace {
int countEntries(const char *path)
{
    return int(QDir(QString::fromLatin1(path))
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                   .size());
}
} // namespace

namespace ProcessResources {

int threadCount()
{
    return countEntries("/proc/self/task");
}

int openFileCount()
{
    return countEntries("/proc/self/fd");
}

long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = "VmRSS:";
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace ProcessResources
