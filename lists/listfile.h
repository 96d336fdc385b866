// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_LISTFILE_H
#define ZENTIRO_LISTFILE_H

#include "lists/listentry.h"
#include "lists/listparser.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

// Reading and writing list files. A save goes to a temporary file beside the
// list and replaces the list only once all of it is written, so a failed or
// interrupted save leaves the previous file whole.
class ListFile
{
public:
    // Larger files are no target lists; a /16 written out is under 2 MB.
    static constexpr qint64 maxBytes = 16 * 1024 * 1024;

    // Writes bytes to a device; the test suite makes it fail halfway.
    using Writer = std::function<qint64(QIODevice &device, const QByteArray &bytes)>;

    // False with a message for the user in error if the file cannot be read
    // or is no text list: a FIFO or a device is refused before it is read.
    // Reading stops past ListParser::maxTargets addresses, with overLimit set.
    static bool read(const QString &path, ParsedList *parsed, QString *error,
                     ListParser::Targets targets = ListParser::Targets::Ipv4);
    static bool write(const QString &path, const QList<ListEntry> &entries, QString *error,
                      const Writer &writer = Writer());
};

#endif // ZENTIRO_LISTFILE_H
