// SPDX-License-Identifier: MIT
#include "support/processresources.h"

#include <QDir>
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

} // namespace ProcessResources
