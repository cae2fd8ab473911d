/*
 * Builds a warning dialog from static texts, margins and one confirm button item, runs it, and
 * returns its result as the user's decision.
 */
#include "dialog/ConfirmTrustModule.h"

#include "dialog/DialogItems.h"
#include "dialog/DialogTemplate.h"
#include "system/StringHelper.h"

namespace Dialog {

bool ConfirmTrustModule::show(const std::wstring& title, const std::wstring& moduleText)
{
    DialogTemplate dialog(title);
    DialogItemStatic* heading = dialog.addItem<DialogItemStatic>(System::toWideString(kHeading));
    heading->warningIcon = true;
    dialog.addItem<DialogItemMargin>(4);
    // The caller's text goes in as its own item, so the frame and strong font set the files apart
    // from the warnings around them.
    DialogItemStatic* files = dialog.addItem<DialogItemStatic>(moduleText);
    files->extraStyle = Platform::DialogWindow::kStyleBorder;
    files->strongFont = true;
    dialog.addItem<DialogItemMargin>(8);
    dialog.addItem<DialogItemStatic>(System::toWideString(kRisk));
    dialog.addItem<DialogItemStatic>(System::toWideString(kAdvice));
    dialog.addItem<DialogItemStatic>(System::toWideString(kDeleteHint));
    dialog.addItem<DialogItemMargin>(8);
    dialog.addItem<DialogItemConfirmButton>(System::toWideString(kTrustButton), System::toWideString(kDeclineButton));
    // No OK button of its own, centred, and Enter answers nothing: only the
    // trust button trusts.
    dialog.okButtonMode = DialogTemplate::kOkButtonNeverCentered;
    // False covers the decline button and closing the dialog alike, so callers must treat it as a
    // refusal.
    return dialog.create();
}

} // namespace Dialog
