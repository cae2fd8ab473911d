#pragma once

#include <string>

namespace Platform {

// The user's preferred user-interface language as a BCP 47 tag ("ja-JP",
// "en-GB", "fr"), taken from the desktop's locale settings (LANGUAGE, then
// LC_ALL / LC_MESSAGES / LANG). "C" when the environment names no language.
// Needs no application object; the answer is read once per process.
std::string uiLanguage();

// Puts the toolkit's own texts (the file dialogs' labels and buttons, the
// folder view's column headers) into the interface's language: a locale name
// ("ja", "en_US", "de-DE"). Loads Qt's translation catalog "qtbase" for it
// from Qt's translations folder, in place of the one loaded before; a
// language without a catalog, or one that names no locale, leaves Qt's
// built-in English texts. The language's locale also formats the dates the
// folder view shows. Without an application object only the locale is
// kept. Returns whether a catalog was loaded. Main thread only.
bool loadToolkitTranslations(const std::string& language);

// The locale name chosen by the last loadToolkitTranslations that named a
// known locale ("ja_JP"), or the desktop's locale before that.
std::string toolkitLocaleName();

} // namespace Platform
