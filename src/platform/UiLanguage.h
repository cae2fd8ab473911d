#pragma once

#include <string>

namespace Platform {

// The user's preferred user-interface language as a BCP 47 tag ("ja-JP",
// "en-GB", "fr"), taken from the desktop's locale settings (LANGUAGE, then
// LC_ALL / LC_MESSAGES / LANG). "C" when the environment names no language.
// Needs no application object; the answer is read once per process.
std::string uiLanguage();

} // namespace Platform
