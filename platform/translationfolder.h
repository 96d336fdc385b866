// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TRANSLATIONFOLDER_H
#define ZENTIRO_TRANSLATIONFOLDER_H

#include <QString>

// Where this system keeps the toolkit's own translations: the toolkit's
// folder on Linux, a folder beside the program on Windows, where the zip
// brings them. One file per system implements it.
namespace TranslationFolder {

QString toolkit();

} // namespace TranslationFolder

#endif // ZENTIRO_TRANSLATIONFOLDER_H
