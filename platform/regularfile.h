// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_REGULARFILE_H
#define ZENTIRO_REGULARFILE_H

#include <QString>

class QFile;

// Opening a file the user named, that must be a plain file, for reading. The
// open itself must not wait: a FIFO would hold it until some writer came,
// which may be never. One file per system implements it.
namespace RegularFile {

enum class Opened { File, NotRegular, Failed };

// Opens path read-only into file. NotRegular, with nothing left open, for a
// FIFO, a device or anything else but a plain file; Failed with the system's
// reason when it can't be opened at all.
Opened openForReading(const QString &path, QFile *file, QString *reason);

} // namespace RegularFile

#endif // ZENTIRO_REGULARFILE_H
