// SPDX-License-Identifier: MIT
#include "app/toolkittranslation.h"

#include "platform/translationfolder.h"

#include <QCoreApplication>
#include <QTranslator>

namespace {
// The program speaks Chinese whatever the system's language.
const char translationName[] = "qtbase_zh_CN";
} // namespace

namespace ToolkitTranslation {

bool install(QCoreApplication &application)
{
    auto *translator = new QTranslator(&application);
    if (!translator->load(QLatin1String(translationName), TranslationFolder::toolkit())) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace ToolkitTranslation
