// SPDX-License-Identifier: MIT
#include "platform/regularfile.h"

#include <QFile>
#include <QFileInfo>

// Pipes and devices on Windows have names of their own (\\.\...) that are
// no files to the file system's queries; a path that is a file opens at once.
namespace RegularFile {

Opened openForReading(const QString &path, QFile *file, QString *reason)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return Opened::NotRegular;
    file->setFileName(path);
    if (!file->open(QIODevice::ReadOnly)) {
        *reason = file->errorString();
        return Opened::Failed;
    }
    return Opened::File;
}

} // namespace RegularFile
