#pragma once

// The editing service: holds the open project. One exists at a time; while it
// exists, current() reaches it from anywhere in the process.

#include "edit/Project.h"

#include <array>
#include <cstddef>
#include <functional>
#include <shared_mutex>
#include <utility>

namespace Edit {

class EditService {
public:
    // Throws the program's exception when another edit service exists.
    EditService();
    ~EditService();

    EditService(const EditService&) = delete;
    EditService& operator=(const EditService&) = delete;

    // The edit service that exists now, or null.
    static EditService* current();

    Project& getProject() { return project_; }
    const Project& getProject() const { return project_; }

    // The refresh flags an edit scope carries (EditScope.h).
    static constexpr std::size_t kRefreshFlagCount = 12;
    using RefreshFlags = std::array<bool, kRefreshFlagCount>;
    // Runs the refreshes an edit scope's flags select (rebuilt layers, the
    // undo group, the setting windows, the event hub's lists). Called by the
    // closing scope while it still holds the edit lock exclusively, so it
    // must not take the lock itself. Empty: nothing to refresh yet.
    using RefreshHandler = std::function<void(const RefreshFlags& flags)>;
    void setRefreshHandler(RefreshHandler handler) { refreshHandler_ = std::move(handler); }
    const RefreshHandler& getRefreshHandler() const { return refreshHandler_; }

    // Guards the project: edit scopes hold it exclusively, readers shared.
    std::shared_mutex& getEditLock() { return editLock_; }

private:
    Project project_;
    RefreshHandler refreshHandler_;
    std::shared_mutex editLock_;
};

} // namespace Edit
