#include "platform/UiLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

#include <memory>

namespace Platform {

namespace {

struct ToolkitLanguage {
    std::unique_ptr<QTranslator> translator;
    QLocale locale = QLocale::system();
};

ToolkitLanguage& toolkitLanguage()
{
    static ToolkitLanguage state;
    return state;
}

} // namespace

std::string uiLanguage()
{
    const QLocale system = QLocale::system();
    // The first entry is the language the user wants the interface in; the
    // locale's own name is the fallback when the list is empty.
    const QStringList languages = system.uiLanguages();
    const QString first = languages.isEmpty() ? system.bcp47Name() : languages.front();
    return first.toStdString();
}

bool loadToolkitTranslations(const std::string& language)
{
    ToolkitLanguage& state = toolkitLanguage();
    if (state.translator) {
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::removeTranslator(state.translator.get());
        state.translator.reset();
    }
    // QLocale reads "ja", "ja_JP" and "ja-JP" alike; a name that is no locale
    // ("English", a language file named by its author) gives the C locale.
    const QLocale locale(QString::fromStdString(language));
    if (language.empty() || locale.language() == QLocale::C) {
        state.locale = QLocale::system();
        return false;
    }
    state.locale = locale;
    if (QCoreApplication::instance() == nullptr)
        return false;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    state.translator = std::move(translator);
    return true;
}

std::string toolkitLocaleName()
{
    return toolkitLanguage().locale.name().toStdString();
}

} // namespace Platform
