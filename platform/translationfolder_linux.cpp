// SPDX-License-Identifier: MIT
#include "platform/translationfolder.h"

#include <QLibraryInfo>

namespace TranslationFolder {

QString toolkit()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 introduced path() in place of location(), which Qt 5 has; both give the same folder.
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

} // namespace TranslationFolder
