/*
 * Routes a request for an alias's name and label to the installed presenter, or to the real dialog
 * when none is set.
 */
#include "dialog/AliasDialog.h"

#include "dialog/InputNameLabelDialog.h"
#include "system/StringHelper.h"

#include <mutex>

namespace Dialog {

namespace {

std::mutex presenterMutex;
AliasDialog::Presenter& presenter()
{
    static AliasDialog::Presenter instance;
    return instance;
}

} // namespace

bool AliasDialog::show(const std::vector<std::wstring>& labels, Answer& answer) const
{
    Presenter current;
    {
        // The lock covers only the copy: the presenter then runs unlocked, so it may itself call
        // setPresenter or show without deadlocking.
        std::lock_guard lock(presenterMutex);
        current = presenter();
    }
    if (!current) {
        DialogTemplate dialog(kTitlePrefix + caption_);
        return InputNameLabelDialog::show(dialog, System::toWideString(kNameField), answer.name, answer.label, labels);
    }
    return current(caption_, labels, answer);
}

void AliasDialog::setPresenter(Presenter newPresenter)
{
    std::lock_guard lock(presenterMutex);
    presenter() = std::move(newPresenter);
}

} // namespace Dialog
