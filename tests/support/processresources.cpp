// SPDX-License-Identifier: MIT
#include "support/processresources.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace ProcessResources {

int threadCount()
{
    // As the kernel keeps a thread's name: the toolkit's "Thread (pooled)",
    // cut to 15 bytes.
    static const QByteArray pooled = QByteArrayLiteral("Thread (pooled");
    const QDir tasks(QStringLiteral("/proc/self/task"));
    int count = 0;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        // A thread that has just ended is no thread of ours any more.
        if (!name.open(QIODevice::ReadOnly))
            continue;
        if (!name.readAll().startsWith(pooled))
            ++count;
    }
    return count;
}

int openFileCount()
{
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    int count = 0;
    for (const QString &descriptor : descriptors.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        // The link names no file ("anon_inode:[eventfd]"): the toolkit makes
        // a path of it below the descriptors' folder.
        const QString target = QFile::symLinkTarget(descriptors.filePath(descriptor));
        if (!target.endsWith(QLatin1String("anon_inode:[eventfd]")))
            ++count;
    }
    return count;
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
