#include "platform/UiLanguage.h"

#include <QLocale>
#include <QStringList>

namespace Platform {

std::string uiLanguage()
{
    const QLocale system = QLocale::system();
    // The first entry is the language the user wants the interface in; the
    // locale's own name is the fallback when the list is empty.
    const QStringList languages = system.uiLanguages();
    const QString first = languages.isEmpty() ? system.bcp47Name() : languages.front();
    return first.toStdString();
}

} // namespace Platform
