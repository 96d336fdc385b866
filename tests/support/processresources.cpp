// SPDX-License-Identifier: MIT
#include "support/processresources.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSet>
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

namespace {
// Each open descriptor with what its link names. For what names no file
// ("anon_inode:[eventfd]", "socket:[123]") the toolkit makes a path of it
// below the descriptors' folder.
template<typename Visit>
void forEachDescriptor(Visit visit)
{
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &descriptor : descriptors.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        visit(descriptor.toInt(), QFile::symLinkTarget(descriptors.filePath(descriptor)));
}
} // namespace

int openFileCount()
{
    int count = 0;
    forEachDescriptor([&count](int, const QString &target) {
        if (!target.endsWith(QLatin1String("anon_inode:[eventfd]")))
            ++count;
    });
    return count;
}

QSet<int> openSockets()
{
    QSet<int> sockets;
    forEachDescriptor([&sockets](int descriptor, const QString &target) {
        if (target.contains(QLatin1String("socket:[")))
            sockets.insert(descriptor);
    });
    return sockets;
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
