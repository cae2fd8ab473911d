#pragma once

// The editing service: holds the open project. One exists at a time; while it
// exists, current() reaches it from anywhere in the process.

#include "edit/Project.h"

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

private:
    Project project_;
};

} // namespace Edit
