#pragma once

// One change of the project. Opening the scope takes the edit lock
// exclusively with every refresh flag clear; the code inside sets the flags
// of what it changed; closing the scope hands the flags to the edit service's
// refresh handler, still under the lock, and then releases the lock.
//
//     {
//         Edit::EditScope scope(edit);
//         scope.setRefreshFlag(1);
//     }   // refreshes run here

#include "edit/EditService.h"

#include <cstddef>
#include <mutex>
#include <shared_mutex>

namespace Edit {

class EditScope {
public:
    explicit EditScope(EditService& edit);
    // Runs the refreshes; an exception from them is logged and not passed on
    // (a destructor must not throw). The lock is released in every case.
    ~EditScope();
    EditScope(const EditScope&) = delete;
    EditScope& operator=(const EditScope&) = delete;

    // index from 0 to EditService::kRefreshFlagCount - 1; others are ignored.
    void setRefreshFlag(std::size_t index);
    const EditService::RefreshFlags& getRefreshFlags() const { return refreshFlags_; }

private:
    EditService& edit_;
    std::unique_lock<std::shared_mutex> lock_;
    EditService::RefreshFlags refreshFlags_{};
};

} // namespace Edit
