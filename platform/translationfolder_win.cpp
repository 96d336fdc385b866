// SPDX-License-Identifier: MIT
#include "platform/translationfolder.h"

#include <QCoreApplication>

namespace TranslationFolder {

// The zip has no toolkit folder: the translations come beside the program.
QString toolkit()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
}

} // namespace TranslationFolder
