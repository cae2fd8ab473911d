/*
 * Collects refresh flags under the edit lock and reports them once, from the destructor body,
 * which runs before the lock member is destroyed.
 */
#include "edit/EditScope.h"

#include "system/Log.h"

#include <exception>

namespace Edit {

// Blocks until the lock is free, so scopes must not nest on one thread.
EditScope::EditScope(EditService& edit) : edit_(edit), lock_(edit.getEditLock()) {}

EditScope::~EditScope()
{
    const EditService::RefreshHandler& handler = edit_.getRefreshHandler();
    if (!handler)
        return;
    try {
        // Called even when no flag was set.
        handler(refreshFlags_);
    } catch (const std::exception& exception) {
        System::Log::error("Edit::EditScope::~EditScope", "edit refresh failed.\n%s", exception.what());
    }
}

void EditScope::setRefreshFlag(std::size_t index)
{
    if (index < refreshFlags_.size())
        refreshFlags_[index] = true;
}

} // namespace Edit
