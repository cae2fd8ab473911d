/*
 * Fills a list from the current translation service and, after OK, hands the choice back and
 * refreshes the language.
 */
#include "dialog/LanguageDialog.h"

#include "dialog/DialogItems.h"
#include "translate/TranslateService.h"

namespace Dialog {

bool LanguageDialog::show()
{
    Translate::TranslateService* translate = Translate::TranslateService::current();
    if (translate == nullptr)
        return false;
    auto* field = addItem<DialogItemListBox>(L"言語", 0);
    field->entries = translate->getLanguageList();
    field->selectText(translate->getLanguage());
    okButtonMode = kOkButtonAlways;
    if (!create())
        return false;
    const auto index = static_cast<std::size_t>(field->selected);
    // Index 0 and an index outside the list both store the empty text; -1 cast to size_t is huge,
    // so it lands here too.
    translate->setLanguage(index == 0 || index >= field->entries.size() ? std::wstring() : field->entries[index]);
    translate->updateLanguage();
    return true;
}

} // namespace Dialog
