#include "dialog/AliasDialog.h"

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
        std::lock_guard lock(presenterMutex);
        current = presenter();
    }
    if (!current)
        return false;
    return current(caption_, labels, answer);
}

void AliasDialog::setPresenter(Presenter newPresenter)
{
    std::lock_guard lock(presenterMutex);
    presenter() = std::move(newPresenter);
}

} // namespace Dialog
