// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TOOLKITTRANSLATION_H
#define ZENTIRO_TOOLKITTRANSLATION_H

class QCoreApplication;

// The toolkit's own texts (OK and Cancel, the file dialogs) in Chinese like
// the program's captions, from the toolkit's translation where the system
// has it. Installed before the first window.
namespace ToolkitTranslation {

// False when the system has no such translation: the toolkit's texts stay
// English.
bool install(QCoreApplication &application);

} // namespace ToolkitTranslation

#endif // ZENTIRO_TOOLKITTRANSLATION_H
