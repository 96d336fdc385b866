// SPDX-License-Identifier: MIT
#include "platform/regularfile.h"

#include "platform/eintr.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

Opened openForReading(const QString &path, QFile *file, QString *reason)
{
    const QByteArray name = QFile::encodeName(path);
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    const int handle = retryOnEintr(
        [&name] { return ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); });
    if (handle < 0) {
        *reason = qt_error_string(errno);
        return Opened::Failed;
    }
    struct stat status {};
    if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(handle);
        return Opened::NotRegular;
    }
    // A plain file never makes a read wait; the flag goes all the same.
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags >= 0)
        ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
    if (!file->open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *reason = file->errorString();
        ::close(handle);
        return Opened::Failed;
    }
    return Opened::File;
}

} // namespace RegularFile
